/*
 * Checks the byte readers of base/bytes.h. It covers fixed-width little- and big-endian integers,
 * widths chosen at run time, reads and slices that run past a view's end, and trimming of trailing
 * spaces.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/bytes.h"

namespace tavrin {
namespace {

TEST(Bytes, IntegersOfEveryWidthAndOrder) {
  const uint8_t b[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  ByteView v(b, sizeof b);
  EXPECT_EQ(le16(v, 0), 0x0201);
  EXPECT_EQ(le24(v, 1), 0x040302u);
  EXPECT_EQ(le32(v, 0), 0x04030201u);
  EXPECT_EQ(le64(v, 0), 0x0807060504030201ull);
  EXPECT_EQ(be16(v, 0), 0x0102);
  EXPECT_EQ(be24(v, 0), 0x010203u);
  EXPECT_EQ(be32(v, 4), 0x05060708u);
  EXPECT_EQ(be40(v, 0), 0x0102030405ull);
  EXPECT_EQ(be48(v, 0), 0x010203040506ull);
  EXPECT_EQ(be56(v, 0), 0x01020304050607ull);
  EXPECT_EQ(be64(v, 0), 0x0102030405060708ull);
}

// Every width, whole or cut short by the view's end, and at an offset.
TEST(Bytes, NumbersOfAWidthKnownOnlyWhenReading) {
  const uint8_t b[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  for (size_t width = 0; width <= 9; ++width) {
    for (size_t size = 0; size <= sizeof b; ++size) {
      const ByteView v(b, size);
      uint64_t le = 0, be = 0;
      // Expects at most 8 bytes and at most the bytes after offset 1. For example, width 5 with
      // size 3 reads two bytes: 0x0302 little-endian and 0x0203 big-endian.
      const size_t taken = std::min({width, size_t(8), size > 1 ? size - 1 : 0});
      for (size_t i = 0; i < taken; ++i) {
        le |= uint64_t(b[1 + i]) << (8 * i);
        be = be << 8 | b[1 + i];
      }
      EXPECT_EQ(leN(v, 1, width), le) << width << ' ' << size;
      EXPECT_EQ(beN(v, 1, width), be) << width << ' ' << size;
    }
  }
}

TEST(Bytes, NothingIsReadOutsideTheView) {
  const uint8_t b[] = {0xFF, 0xFF, 0xFF};
  ByteView v(b, 2);
  EXPECT_FALSE(v.has(1, 2));
  EXPECT_FALSE(v.has(3, 0));
  EXPECT_TRUE(v.has(2, 0));
  // An offset plus SIZE_MAX must not wrap around into a true result.
  EXPECT_FALSE(v.has(1, SIZE_MAX));
  // A read that runs past the end gives 0, not the bytes it could reach; an out-of-range index
  // also gives 0, and sub shortens to what is left.
  EXPECT_EQ(le24(v, 0), 0u);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(v.sub(1, 100).size(), 1u);
  EXPECT_EQ(v.sub(5).size(), 0u);
}

TEST(Bytes, TrailingSpacesAreLeftOff) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"        ", ""}, {"a", "a"}, {"a         ", "a"}, {" a b ", " a b"},
      {"abcdefgh        ", "abcdefgh"}, {"abcdefg x       ", "abcdefg x"}, {std::string("a\0  ", 4), std::string("a\0", 2)},
  };
  // Only spaces are trimmed; a zero byte before them stays part of the text.
  for (const auto& [bytes, kept] : cases) {
    EXPECT_EQ(withoutTrailingSpaces(ByteView(bytes)).chars(), kept) << '"' << bytes << '"';
  }
}

}  // namespace
}  // namespace tavrin
