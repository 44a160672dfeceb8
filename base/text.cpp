#include "base/text.h"

#include <bit>
#include <cstring>

namespace tavrin {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Which of the 8 bytes of `word` (in memory order) is the first with its high bit set; one is.
size_t firstHighByte(uint64_t word) {
  const uint64_t highs = word & kHighBits;
  return size_t(std::endian::native == std::endian::little ? std::countr_zero(highs) : std::countl_zero(highs)) / 8;
}

// Where the run of ASCII bytes from `i` ends, looked at two words and then
// a word at a time: most text is ASCII, much of it long.
size_t asciiRunEnd(const char* p, size_t i, size_t n) {
  for (uint64_t a, b; i + 16 <= n; i += 16) {
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    if ((a | b) & kHighBits) break;
  }
  for (uint64_t word; i + 8 <= n; i += 8) {
    std::memcpy(&word, p + i, 8);
    if (word & kHighBits) return i + firstHighByte(word);
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

}  // namespace

size_t asciiLength(std::string_view text) { return asciiRunEnd(text.data(), 0, text.size()); }

size_t validUtf8Length(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(p[i]);
    if (lead < 0x80) {
      i = asciiRunEnd(p, i + 1, n);
      continue;
    }
    // Two bytes, the most common sequence of text that is not ASCII (the
    // accented Latin letters, Greek, Cyrillic, Hebrew, Arabic); from 0xC2 on
    // none is overlong.
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < n && (static_cast<unsigned char>(p[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    const size_t length = utf8SequenceLength(text.substr(i));
    if (length == 0) break;
    i += length;
  }
  return i;
}

}  // namespace tavrin
