#include "render/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "tabledef/field_layout.h"

namespace tavrin {

namespace {

// "00", "01", ... "99".
constexpr std::array<char, 200> kTwoDigits = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[size_t(2 * i)] = char('0' + i / 10);
    pairs[size_t(2 * i + 1)] = char('0' + i % 10);
  }
  return pairs;
}();

}  // namespace

char* putDigits(char* p, uint64_t value, uint32_t width) {
  char* q = p + width;
  for (; q - p >= 2; value /= 100) {
    q -= 2;
    std::memcpy(q, &kTwoDigits[2 * (value % 100)], 2);
  }
  if (q > p) *--q = char('0' + value % 10);
  return p + width;
}

namespace {

// The digits of one number, put together on the stack: millions of values
// are written, and none needs the heap. There is room for more digits than
// a DECIMAL or a DOUBLE has; a digit past it is dropped, which no value reaches.
class DigitText {
 public:
  void push(char c) {
    if (size_ < sizeof text_) text_[size_++] = c;
  }
  void append(std::string_view digits) {
    const size_t n = std::min(digits.size(), sizeof text_ - size_);
    std::copy_n(digits.data(), n, text_ + size_);
    size_ += n;
  }
  // `x`, which has at most `width` digits, as `width` digits, zeros in front.
  void appendGroup(uint32_t x, uint32_t width) {
    char buffer[16];
    append(std::string_view(buffer, size_t(putDigits(buffer, x, std::min<uint32_t>(width, sizeof buffer)) - buffer)));
  }
  // `x` without zeros in front.
  void appendNumber(uint32_t x) {
    char buffer[16];
    append(std::string_view(buffer, size_t(std::to_chars(buffer, buffer + sizeof buffer, x).ptr - buffer)));
  }
  void pop() { --size_; }
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[96];
  size_t size_ = 0;
};

// Significant digits and the position of the decimal point, as "d1d2...dn"
// with value 0.d1d2...dn * 10^point.
struct Digits {
  DigitText digits;
  int point = 0;
};

Digits scientific(double magnitude, int precision /* -1: shortest */) {
  char buffer[64];
  auto r = precision < 0 ? std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific)
                         : std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                                         precision - 1);
  // "d.ddde+XX", or "de+XX" for a single digit.
  const std::string_view text(buffer, size_t(r.ptr - buffer));
  const size_t e = text.find('e');
  Digits d;
  d.digits.push(text[0]);
  if (e > 2) d.digits.append(text.substr(2, e - 2));
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  d.point = exponent + 1;
  while (d.digits.view().size() > 1 && d.digits.view().back() == '0') d.digits.pop();
  return d;
}

// The shortest digits that give the value back, or, when those are more than
// `limit`, the value rounded to `limit` significant digits.
Digits significantDigits(double magnitude, int limit) {
  Digits shortest = scientific(magnitude, -1);
  if (int(shortest.digits.view().size()) <= limit) return shortest;
  return scientific(magnitude, limit);
}

constexpr int kFloatDigits = 6;  // FLT_DIG
constexpr int kDoubleDigits = 17;
// Beyond this many integer digits (for whole numbers) or leading zeros, the
// exponent form is used.
constexpr int kMaxPointForFixedForm = 15;  // DBL_DIG
constexpr double kMaxWholeFloat = 1e6;    // 10^kFloatDigits
constexpr double kMaxWholeDouble = 1e15;  // 10^kMaxPointForFixedForm, below 2^53

constexpr uint32_t kPowers[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
constexpr uint32_t kLargestGroup = 999999999;

// What a DECIMAL of this scale shows when it is zero or its bytes are no decimal.
void appendZeroDecimal(std::string& out, int32_t scale) {
  out.push_back('0');
  if (scale > 0) {
    out.push_back('.');
    out.append(size_t(scale), '0');
  }
}

// The digit groups of a stored DECIMAL, front to back. The stored sign bit is
// set for values of at least zero, and a negative value has all its bits
// inverted.
class DecimalGroups {
 public:
  DecimalGroups(ByteView stored, uint32_t size) : size_(size) {
    for (uint32_t i = 0; i < size && i < sizeof bytes_; ++i) bytes_[i] = stored[i];
    negative_ = !(bytes_[0] & 0x80);
    bytes_[0] ^= 0x80;
    mask_ = negative_ ? 0xFFFFFFFF : 0;
  }

  bool negative() const { return negative_; }

  // The next group, of `width` bytes.
  uint32_t next(uint32_t width) {
    const ByteView v(bytes_, size_);
    uint32_t x = 0;
    for (uint32_t i = 0; i < width; ++i) x = x << 8 | v[p_ + i];
    p_ += width;
    // Bytes beyond the group width are sign bits; a 4-byte group needs none.
    const uint32_t widthMask = width == 4 ? 0xFFFFFFFF : (1u << (8 * width)) - 1;
    return (x ^ mask_) & widthMask;
  }

 private:
  uint8_t bytes_[64];
  uint32_t size_;
  bool negative_;
  uint32_t mask_;
  size_t p_ = 0;
};

// A group of nine digits; false when it holds a larger number.
bool readWholeGroup(DecimalGroups& groups, uint32_t& x) {
  x = groups.next(4);
  return x <= kLargestGroup;
}

// The integer digits without zeros in front ("0" when all are), from the
// groups as stored; false when a group holds more digits than it may. The
// first group that is not zero is written as a number, each after it as
// its nine digits.
bool readIntegerDigits(DecimalGroups& groups, uint32_t intg, DigitText& digits) {
  bool leading = true;  // no digit written yet
  const auto put = [&](uint32_t x) {
    if (!leading) {
      digits.appendGroup(x, 9);
    } else if (x) {
      digits.appendNumber(x);
      leading = false;
    }
  };
  if (uint32_t lead = intg % 9; lead > 0) {
    const uint32_t x = groups.next(kDecimalGroupBytes[lead]);
    if (x >= kPowers[lead] * 10) return false;  // one digit more than declared is accepted
    put(x);
  }
  for (uint32_t i = 0; i < intg / 9; ++i) {
    uint32_t x;
    if (!readWholeGroup(groups, x)) return false;
    put(x);
  }
  if (leading) digits.push('0');
  return true;
}

// The `frac` decimals; false when a group holds more digits than it may.
bool readFractionDigits(DecimalGroups& groups, uint32_t frac, DigitText& digits) {
  for (uint32_t i = 0; i < frac / 9; ++i) {
    uint32_t x;
    if (!readWholeGroup(groups, x)) return false;
    digits.appendGroup(x, 9);
  }
  if (uint32_t trail = frac % 9; trail > 0) {
    const uint32_t x = groups.next(kDecimalGroupBytes[trail]);
    if (x >= kPowers[trail]) return false;
    digits.appendGroup(x, trail);
  }
  return true;
}

// The sign, unless the value is zero, the integer digits and the decimals,
// put together on the stack and appended once.
void appendDecimalText(std::string& out, bool negative, std::string_view intDigits, std::string_view fracDigits,
                       int32_t scale) {
  const bool isZero = intDigits == "0" && fracDigits.find_first_not_of('0') == std::string_view::npos;
  DigitText text;
  if (negative && !isZero) text.push('-');
  text.append(intDigits);
  if (scale > 0) {
    text.push('.');
    text.append(fracDigits);
  }
  out += text.view();
}

}  // namespace

void appendInteger(std::string& out, int64_t value) {
  char buffer[24];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, size_t(r.ptr - buffer));
}

void appendUnsigned(std::string& out, uint64_t value) {
  char buffer[24];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, size_t(r.ptr - buffer));
}

void appendFloatExactly(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out.push_back('0');
    return;
  }
  char buffer[32];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, size_t(r.ptr - buffer));
}

void appendReal(std::string& out, double value, bool singlePrecision, int32_t decimals) {
  if (!std::isfinite(value)) {
    out.push_back('0');
    return;
  }
  if (decimals < kNotFixedDecimals) {
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, size_t(r.ptr - buffer));
    return;
  }
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) {
    out.push_back('0');
    return;
  }
  const double magnitude = std::fabs(value);
  // A whole number of no more digits than the type shows (and below the
  // exponent form) is its own shortest digits: its integer text.
  if (magnitude < (singlePrecision ? kMaxWholeFloat : kMaxWholeDouble) && magnitude == std::floor(magnitude)) {
    appendInteger(out, int64_t(magnitude));
    return;
  }
  const Digits d = significantDigits(magnitude, singlePrecision ? kFloatDigits : kDoubleDigits);
  const std::string_view digits = d.digits.view();
  const int len = int(digits.size());
  const bool fixedForm = d.point >= -kMaxPointForFixedForm + 1 && (d.point <= kMaxPointForFixedForm || len > d.point);
  if (fixedForm) {
    if (d.point <= 0) {
      out += "0.";
      out.append(size_t(-d.point), '0');
      out += digits;
    } else if (d.point < len) {
      out += digits.substr(0, size_t(d.point));
      out.push_back('.');
      out += digits.substr(size_t(d.point));
    } else {
      out += digits;
      out.append(size_t(d.point - len), '0');
    }
    return;
  }
  out.push_back(digits[0]);
  if (len > 1) {
    out.push_back('.');
    out += digits.substr(1);
  }
  out.push_back('e');
  appendInteger(out, d.point - 1);
}

void appendDecimal(std::string& out, ByteView stored, int32_t precision, int32_t scale) {
  const uint32_t size = decimalBinarySize(precision, scale);
  // A damaged definition may give a scale of billions: its zero has no more
  // decimals than any DECIMAL.
  if (size == 0 || stored.size() < size || precision > kMaxDecimalPrecision || scale > kMaxDecimalScale) {
    return appendZeroDecimal(out, std::min(scale, kMaxDecimalScale));
  }
  DecimalGroups groups(stored, size);
  DigitText intDigits, fracDigits;
  if (!readIntegerDigits(groups, uint32_t(precision - scale), intDigits) ||
      !readFractionDigits(groups, uint32_t(scale), fracDigits)) {
    return appendZeroDecimal(out, scale);
  }
  appendDecimalText(out, groups.negative(), intDigits.view(), fracDigits.view(), scale);
}

void zeroFill(std::string& out, size_t textStart, uint32_t width) {
  const size_t length = out.size() - textStart;
  if (length < width) out.insert(textStart, width - length, '0');
}

}  // namespace tavrin
