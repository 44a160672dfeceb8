#include "export/delimited.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tavrin {

namespace {

// True when one of the 8 bytes of `word` needs escaping in TSV: a zero
// byte, a tab, a line feed or a backslash.
inline bool hasTsvSpecial(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  return hasZero(word) | hasZero(word ^ (kOnes * '\t')) | hasZero(word ^ (kOnes * '\n')) |
         hasZero(word ^ (kOnes * '\\'));
}

// The escape of a byte that needs one, else null.
const char* tsvEscape(char c) {
  return c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\0' ? "\\0" : nullptr;
}

}  // namespace

void appendTsvField(std::string& out, std::string_view text) {
  // Most values need no escape: they are looked at a word at a time (the
  // last few bytes padded with a byte that needs none) and copied whole.
  size_t i = 0;
  for (uint64_t word; i < text.size(); i += 8) {
    word = 0x0101010101010101ULL;
    std::memcpy(&word, text.data() + i, std::min<size_t>(8, text.size() - i));
    if (hasTsvSpecial(word)) break;
  }
  if (i >= text.size()) {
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
