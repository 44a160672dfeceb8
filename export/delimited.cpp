#include "export/delimited.h"

#include <cstdint>
#include <cstring>

namespace tavrin {

namespace {

// Sixteen bytes at a time as one vector (SSE2 or NEON, whichever the
// machine has): most values need no escape, and a long text is looked at
// with a few instructions per block instead of a few per byte.
using Block = uint8_t __attribute__((vector_size(16)));

// True when one of the 16 bytes at `p` needs escaping in TSV: a zero byte,
// a tab, a line feed or a backslash.
inline bool blockNeedsEscape(const char* p) {
  Block v;
  std::memcpy(&v, p, sizeof v);
  const Block special = Block(v == 0) | Block(v == '\t') | Block(v == '\n') | Block(v == '\\');
  uint64_t halves[2];
  std::memcpy(halves, &special, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// The escape of a byte that needs one, else null.
const char* tsvEscape(char c) {
  return c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\0' ? "\\0" : nullptr;
}

// Where the first byte that needs an escape may be: the text's end when
// none does, else at or before that byte.
size_t escapeFreeBytes(std::string_view text) {
  size_t i = 0;
  for (; i + sizeof(Block) <= text.size(); i += sizeof(Block)) {
    if (blockNeedsEscape(text.data() + i)) return i;
  }
  // The last bytes, fewer than a block, looked at as one padded with spaces.
  if (i < text.size()) {
    char tail[sizeof(Block)];
    std::memset(tail, ' ', sizeof tail);
    std::memcpy(tail, text.data() + i, text.size() - i);
    if (!blockNeedsEscape(tail)) return text.size();
  }
  return i;
}

}  // namespace

void appendTsvField(std::string& out, std::string_view text) {
  size_t i = escapeFreeBytes(text);
  if (i == text.size()) {
    out.append(text);
    return;
  }
  size_t run = 0;
  for (; i < text.size(); ++i) {
    const char* escaped = tsvEscape(text[i]);
    if (!escaped) continue;
    out.append(text.data() + run, i - run);
    out.append(escaped, 2);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

void appendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace tavrin
