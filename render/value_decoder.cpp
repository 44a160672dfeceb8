/*
 * Turns a table's stored column bytes, or the text form some values arrive in, into Values. The
 * constructor classifies each column once into a Layout and a ColumnFormat, so decoding a value is
 * a switch on precomputed state. decodeOne decodes a single value into an arena it clears first.
 * decode fills a whole DecodedRow: it appends every column's text to one shared arena and points
 * the text views at it only after the last column, because the arena may move while it grows.
 * decodeValue tries, in order, the external marker, the text form, the number layouts, the date
 * and time layouts, then the rest.
 */
#include "render/value_decoder.h"

#include <charconv>

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>

#include "render/mysql_json.h"
#include "render/number_text.h"
#include "render/temporal_text.h"
#include "tabledef/charset.h"
#include "tabledef/field_layout.h"

namespace tavrin {

namespace {

// How a column's bytes are decoded: the numbers first, then the dates and
// times, then the rest (the decoder goes by these groups).
enum class Layout {
  // The order matters: decodeValue sends every layout up to OldDecimal to decodeNumber and every
  // layout up to Timestamp2 to decodeTemporal by comparing with <=. A new number layout must go
  // before OldDecimal and a new date or time layout before Timestamp2, or it reaches the wrong
  // decoder.
  Unknown, SignedInteger, UnsignedInteger, Float, Double, Decimal, OldDecimal, Year, Date, OldDate,
  TimeNumber, TimeCount, Time2, DateTimeNumber, DateTimeCount, DateTime2, TimestampSeconds,
  TimestampCount, Timestamp2, Bit, Enum, Set, Char, Varchar, Blob, Geometry, Json, Inet4, Inet6, Uuid,
};

// Plugin types (INET4, INET6, UUID) win over the field type. TIME, DATETIME and TIMESTAMP split on
// isHighResolutionTemporal. Any unlisted type gets Unknown, which decodeValue turns into an empty
// Text value.
Layout layoutOf(const ColumnDefinition& c) {
  switch (c.pluginType()) {
    case PluginType::Inet4: return Layout::Inet4;
    case PluginType::Inet6: return Layout::Inet6;
    case PluginType::Uuid: return Layout::Uuid;
    case PluginType::None: break;
  }
  const bool counted = isHighResolutionTemporal(c);
  switch (c.fieldType) {
    case FieldType::Tiny:
    case FieldType::Short:
    case FieldType::Int24:
    case FieldType::Long:
    case FieldType::LongLong: return c.isUnsigned ? Layout::UnsignedInteger : Layout::SignedInteger;
    case FieldType::Float: return Layout::Float;
    case FieldType::Double: return Layout::Double;
    case FieldType::NewDecimal: return Layout::Decimal;
    case FieldType::Decimal: return Layout::OldDecimal;
    case FieldType::Year: return Layout::Year;
    case FieldType::NewDate: return Layout::Date;
    case FieldType::Date: return Layout::OldDate;
    case FieldType::Time: return counted ? Layout::TimeCount : Layout::TimeNumber;
    case FieldType::Time2: return Layout::Time2;
    case FieldType::DateTime: return counted ? Layout::DateTimeCount : Layout::DateTimeNumber;
    case FieldType::DateTime2: return Layout::DateTime2;
    case FieldType::Timestamp: return counted ? Layout::TimestampCount : Layout::TimestampSeconds;
    case FieldType::Timestamp2: return Layout::Timestamp2;
    case FieldType::Bit: return Layout::Bit;
    case FieldType::Enum: return Layout::Enum;
    case FieldType::Set: return Layout::Set;
    case FieldType::String:
    case FieldType::VarString: return Layout::Char;
    case FieldType::Varchar: return Layout::Varchar;
    case FieldType::TinyBlob:
    case FieldType::Blob:
    case FieldType::MediumBlob:
    case FieldType::LongBlob: return Layout::Blob;
    case FieldType::Geometry: return Layout::Geometry;
    case FieldType::Json: return Layout::Json;
    default: return Layout::Unknown;
  }
}

// Only CHAR/VARCHAR, BLOB/JSON and GEOMETRY get their own shape; every number, date, ENUM, SET,
// BIT and plugin type is Plain.
ColumnShape shapeOf(Layout layout) {
  switch (layout) {
    case Layout::Char:
    case Layout::Varchar: return ColumnShape::String;
    case Layout::Blob:
    case Layout::Json: return ColumnShape::Blob;
    case Layout::Geometry: return ColumnShape::Geometry;
    default: return ColumnShape::Plain;
  }
}

// No number is shown wider than this (the server's widest display width); a
// damaged definition may claim a ZEROFILL width of gigabytes.
constexpr uint32_t kMaxDisplayWidth = 255;

void setTime(Value& v, ValueKind kind, const CalendarTime& t) {
  v.kind = kind;
  v.time = t;
}

}  // namespace

// Holds &definition, so the TableDefinition given to the constructor must outlive the decoder.
struct ValueDecoder::Column {
  const ColumnDefinition* definition = nullptr;
  Layout layout = Layout::Unknown;
  ColumnFormat format;
  // Filled from packLength; used as the byte count of integers, ENUM and SET, and the counted
  // TIME, DATETIME and TIMESTAMP layouts.
  uint32_t width = 0;  // bytes of fixed-size values
  bool binary = false;
  bool uuidAlwaysReversed = false;
  // A space is the byte 0x20, and that byte is never part of another
  // character (all sets but UCS-2, UTF-16 and UTF-32).
  bool spaceIsOneByte = true;
  // Text of a character set (not binary) whose spaces are one byte.
  bool textOfOneByteSpaces = false;
  // Replaced by the constructor with a decoder for the column's character set.
  TextDecoder decoder{""};
};

// The no-copy path: the Value's text views the stored bytes themselves, with CHAR's trailing
// spaces cut off, while v.stored keeps the full bytes. It is refused for binary, wide-charset and
// non-string columns, and whenever isOwnText rejects the bytes; decodeValue then converts them
// into the arena. Only decodeOne uses this path.
bool ValueDecoder::takeStoredText(const Column& c, ByteView b, Value& v) {
  if (!c.textOfOneByteSpaces) return false;
  const ByteView text = c.layout == Layout::Char ? withoutTrailingSpaces(b) : b;
  if (!c.decoder.isOwnText(text)) return false;
  v.kind = ValueKind::Text;
  v.stored = b;
  v.text = text.chars();
  return true;
}

// A 0x20 byte may be half of a wide character, so wide sets are decoded first and trimmed
// afterwards, never below `start`. Example: the arena holds "ab" (start 2) and "  " is appended;
// the last non-space is at 1, which is below start, so the arena goes back to "ab".
void ValueDecoder::appendUnpadded(const Column& c, ByteView b, std::string& arena) {
  if (c.spaceIsOneByte) {
    c.decoder.decodeAppend(withoutTrailingSpaces(b), arena);
    return;
  }
  const size_t start = arena.size();
  c.decoder.decodeAppend(b, arena);
  const size_t last = arena.find_last_not_of(' ');
  arena.resize(last == std::string::npos || last < start ? start : last + 1);
}

// One Column per table column, in the table's order, so column indexes here match table.columns.
ValueDecoder::ValueDecoder(const TableDefinition& table, const CollationCatalogue& catalogue) {
  for (const ColumnDefinition& c : table.columns) {
    Column column;
    column.definition = &c;
    column.layout = layoutOf(c);
    column.width = packLength(c);
    column.binary = c.charsetId == kBinaryCollation;
    column.uuidAlwaysReversed = uuidAlwaysReversed(table.serverVersion);
    const std::string charset = catalogue.charsetName(c.charsetId);
    column.decoder = TextDecoder(charset);
    column.spaceIsOneByte = !isWideCharset(charset);
    // Enables takeStoredText only for non-binary CHAR, VARCHAR and BLOB of sets with one-byte
    // spaces.
    column.textOfOneByteSpaces = column.spaceIsOneByte && !column.binary &&
                                 (column.layout == Layout::Char || column.layout == Layout::Varchar ||
                                  column.layout == Layout::Blob);
    ColumnFormat& f = column.format;
    f.shape = shapeOf(column.layout);
    const bool number = column.layout == Layout::SignedInteger || column.layout == Layout::UnsignedInteger ||
                        column.layout == Layout::Float || column.layout == Layout::Double ||
                        column.layout == Layout::Decimal;
    // ZEROFILL counts only for integers, FLOAT, DOUBLE and DECIMAL; a width of 4000000000 from a
    // damaged definition becomes 255.
    f.zerofillWidth = number && (c.packFlags & PackFlag::Zerofill) ? std::min(c.fieldLength, kMaxDisplayWidth) : 0;
    f.scale = declaredScale(c);
    f.digits = fractionalDigits(c);
    // decodeValue reads (bits + 7) / 8 bytes of a BIT: BIT(10) takes 2 bytes.
    f.bits = c.fieldType == FieldType::Bit ? std::min(c.fieldLength, kMaxBitWidth) : 0;
    f.twoDigitYear = c.fieldType == FieldType::Year && c.fieldLength == 2;
    // JSON shares the Blob shape but is left out by the layout test, since its text is produced,
    // not stored.
    f.textIsStoredBytes = (f.shape == ColumnShape::String || column.layout == Layout::Blob) && !column.binary;
    f.valuesAreText = f.textIsStoredBytes || column.layout == Layout::Enum || column.layout == Layout::Set ||
                      column.layout == Layout::Json || column.layout == Layout::Inet4 ||
                      column.layout == Layout::Inet6 || column.layout == Layout::Uuid;
    f.charset = charset;
    // UTF-8 is tested first, so a set counts as Wide only if it is not UTF-8.
    f.encoding = isUtf8Charset(charset)   ? ColumnFormat::Encoding::Utf8
                 : isWideCharset(charset) ? ColumnFormat::Encoding::Wide
                                          : ColumnFormat::Encoding::Other;
    columns_.push_back(std::move(column));
  }
}

ValueDecoder::~ValueDecoder() = default;
ValueDecoder::ValueDecoder(ValueDecoder&&) noexcept = default;

const ColumnFormat& ValueDecoder::format(size_t column) const { return columns_[column].format; }
size_t ValueDecoder::columnCount() const { return columns_.size(); }

// Flattened: the per-value steps are small and run for every value of every row.
[[gnu::flatten]] void ValueDecoder::decodeOne(size_t column, const FieldValue& stored, Value& v, std::string& arena) const {
  arena.clear();
  v.kind = ValueKind::Null;
  v.stored = {};
  if (stored.isNull) return;
  const Column& c = columns_[column];
  // External values and values given as text never take the no-copy path.
  if (!stored.asText && !stored.external && takeStoredText(c, stored.bytes, v)) return;
  decodeValue(c, stored, v, arena);
  // Set only after decodeValue, once the arena has stopped growing; kinds without text get an
  // empty view.
  v.text = arena;
}

// Columns past the end of `stored` come out NULL, and extra stored values are ignored.
void ValueDecoder::decode(const RowValues& stored, DecodedRow& row) const {
  row.values.resize(columns_.size());
  row.arena.clear();
  row.textSpans.clear();
  for (size_t i = 0; i < columns_.size(); ++i) {
    Value& v = row.values[i];
    // Each kind sets the fields it uses; only the kind and bytes are reset.
    v.kind = ValueKind::Null;
    v.stored = {};
    if (i >= stored.size() || stored[i].isNull) continue;
    // The offset is taken before decoding, and a span is recorded only for Text and Number, the
    // kinds whose text is built in the arena.
    const size_t start = row.arena.size();
    decodeValue(columns_[i], stored[i], v, row.arena);
    if (v.kind == ValueKind::Text || v.kind == ValueKind::Number) row.textSpans.push_back({i, start});
  }
  // The arena has its final place now: text values point into it, each up
  // to where the next one starts.
  const std::string_view arena = row.arena;
  // Example: column 0 appends "ab" and column 2 appends "xyz", giving spans (0,0) and (2,2) and
  // the arena "abxyz"; column 0 gets substr(0, 2) and column 2 gets substr(2, 3).
  for (size_t k = 0; k < row.textSpans.size(); ++k) {
    const auto [column, start] = row.textSpans[k];
    const size_t end = k + 1 < row.textSpans.size() ? row.textSpans[k + 1].second : arena.size();
    row.values[column].text = arena.substr(start, end - start);
  }
}

namespace {

// Integers are little-endian over `width` bytes. Signed values are sign-extended by shifting the
// top byte up to bit 63 and back: with width 3 the shift is 40, so FF FF FF becomes -1.
bool decodeNumber(Layout layout, ByteView b, uint32_t width, const ColumnDefinition& d, Value& v, std::string& arena) {
  switch (layout) {
    case Layout::SignedInteger: {
      const unsigned shift = 64 - 8 * width;
      v.kind = ValueKind::Signed;
      v.integer = int64_t(leN(b, 0, width) << shift) >> shift;
      return true;
    }
    case Layout::UnsignedInteger:
      v.kind = ValueKind::Unsigned;
      v.unsignedInteger = leN(b, 0, width);
      return true;
    // The four bytes are reinterpreted through memcpy as a float's bits, then widened to double.
    case Layout::Float: {
      float f;
      const uint32_t raw = uint32_t(leN(b, 0, 4));
      std::memcpy(&f, &raw, 4);
      v.kind = ValueKind::Float;
      v.real = f;
      return true;
    }
    case Layout::Double: {
      const uint64_t raw = leN(b, 0, 8);
      std::memcpy(&v.real, &raw, 8);
      v.kind = ValueKind::Double;
      return true;
    }
    case Layout::Decimal:
      v.kind = ValueKind::Number;
      // The text comes from the definition's precision and scale and goes into the arena; a
      // Number's text is always arena text.
      appendDecimal(arena, b, d.precision, d.decimals);
      return true;
    case Layout::OldDecimal: {
      // Digits as text, padded with spaces in front.
      const std::string_view text = b.chars();
      // A value of only spaces gives a Number with empty text.
      const size_t first = text.find_first_not_of(' ');
      v.kind = ValueKind::Number;
      if (first != std::string_view::npos) arena += text.substr(first);
      return true;
    }
    default: return false;
  }
}

// Returns false for every non-temporal layout, so decodeValue goes on to its final switch.
bool decodeTemporal(Layout layout, ByteView b, uint32_t width, uint32_t digits, Value& v) {
  switch (layout) {
    case Layout::Year:
      v.kind = ValueKind::Year;
      v.unsignedInteger = yearFromStored(b[0]);
      return true;
    case Layout::Date: setTime(v, ValueKind::Date, dateFromNewDate(uint32_t(leN(b, 0, 3)))); return true;
    case Layout::OldDate: setTime(v, ValueKind::Date, dateFromNumber(uint32_t(leN(b, 0, 4)))); return true;
    case Layout::TimeNumber: {
      const uint32_t raw = uint32_t(leN(b, 0, 3));
      // The 3-byte value is sign-extended by shifting: 0xFFFFFF becomes -1, which timeFromNumber
      // shows as negative 00:00:01.
      setTime(v, ValueKind::Time, timeFromNumber(int32_t(raw << 8) >> 8));
      return true;
    }
    case Layout::TimeCount: setTime(v, ValueKind::Time, timeFromCount(b.sub(0, width), digits)); return true;
    case Layout::Time2: setTime(v, ValueKind::Time, timeFromBinary(b, digits)); return true;
    case Layout::DateTimeNumber: setTime(v, ValueKind::DateTime, dateTimeFromNumber(leN(b, 0, 8))); return true;
    case Layout::DateTimeCount: setTime(v, ValueKind::DateTime, dateTimeFromCount(b.sub(0, width), digits)); return true;
    case Layout::DateTime2: setTime(v, ValueKind::DateTime, dateTimeFromBinary(b, digits)); return true;
    case Layout::TimestampSeconds:
      v.kind = ValueKind::Timestamp;
      v.integer = int64_t(leN(b, 0, 4));
      // Only whole seconds are stored here, so the microseconds are cleared.
      v.time.microsecond = 0;
      return true;
    case Layout::TimestampCount: {
      static constexpr uint32_t kScale[kMaxFractionalDigits + 1] = {1000000, 100000, 10000, 1000, 100, 10, 1};
      v.kind = ValueKind::Timestamp;
      v.integer = int64_t(be32(b, 0));
      // Whole seconds come first, in 4 big-endian bytes; the remaining width - 4 bytes count units
      // of 10^-digits. With 3 digits, a stored 123 gives 123 * 1000 = 123000 microseconds.
      v.time.microsecond = uint32_t(beN(b, 4, width - 4) * kScale[digits]);
      return true;
    }
    case Layout::Timestamp2:
      v.kind = ValueKind::Timestamp;
      v.integer = int64_t(be32(b, 0));
      v.time.microsecond = timestampMicroseconds(b.sub(4), digits);
      return true;
    default: return false;
  }
}

// ENUM: the number of its name, from 1; SET: a bit per name.
void decodeNames(Layout layout, ByteView b, uint32_t width, const ColumnDefinition& d, std::string& arena) {
  // An ENUM of 0 or past the name list gives empty text. In a SET, bit i selects name i, for at
  // most 64 names: 5 (bits 0 and 2) with names a, b, c gives "a,c". Commas are placed by comparing
  // with `start`, so text already in the arena is not followed by one.
  const uint64_t stored = leN(b, 0, width);
  if (layout == Layout::Enum) {
    if (stored >= 1 && stored <= d.intervalValues.size()) arena += d.intervalValues[stored - 1];
    return;
  }
  const size_t start = arena.size();
  for (size_t i = 0; i < d.intervalValues.size() && i < 64; ++i) {
    if (!(stored >> i & 1)) continue;
    if (arena.size() > start) arena.push_back(',');
    arena += d.intervalValues[i];
  }
}

void appendUuid(ByteView b, bool alwaysReversed, std::string& arena) {
  // Stored with the five groups in reverse order where the server reverses
  // them, so that time-based values sort by time.
  static constexpr char kDigits[] = "0123456789abcdef";
  static constexpr uint8_t kSwapped[16] = {12, 13, 14, 15, 10, 11, 8, 9, 6, 7, 0, 1, 2, 3, 4, 5};
  // Fewer than 16 bytes append nothing and leave an empty text.
  if (b.size() < 16) return;
  const bool swapped = uuidGroupsReversed(b, alwaysReversed);
  for (size_t i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups of hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) arena.push_back('-');
    const uint8_t byte = b[swapped ? kSwapped[i] : i];
    arena.push_back(kDigits[byte >> 4]);
    arena.push_back(kDigits[byte & 15]);
  }
}

void appendAddress(ByteView b, int family, std::string& arena) {
  char text[INET6_ADDRSTRLEN];
  const size_t bytes = family == AF_INET ? 4 : 16;
  // Only the first 4 or 16 bytes are read; too few bytes, or a failing inet_ntop, leave the text
  // empty.
  if (b.size() >= bytes && inet_ntop(family, b.data(), text, sizeof text)) arena += text;
}

}  // namespace

// Text that decodeText declines (strings, BIT, GEOMETRY, Unknown) falls through and is decoded as
// if it were stored bytes.
void ValueDecoder::decodeValue(const Column& c, const FieldValue& stored, Value& v, std::string& arena) const {
  const ColumnDefinition& d = *c.definition;
  const ByteView b = stored.bytes;
  v.stored = b;
  if (stored.external) {
    v.kind = ValueKind::External;
    return;
  }
  if (stored.asText && decodeText(c, b.chars(), v, arena)) return;
  if (c.layout <= Layout::OldDecimal && decodeNumber(c.layout, b, c.width, d, v, arena)) return;
  if (c.layout <= Layout::Timestamp2 && decodeTemporal(c.layout, b, c.width, c.format.digits, v)) return;
  // Preset so that layouts which only append to the arena (ENUM, SET, strings, plugin types) end
  // up as Text.
  v.kind = ValueKind::Text;
  switch (c.layout) {
    case Layout::Bit:
      v.kind = ValueKind::Bits;
      v.unsignedInteger = beN(b, 0, (c.format.bits + 7) / 8);
      break;
    case Layout::Enum:
    case Layout::Set: decodeNames(c.layout, b, c.width, d, arena); break;
    case Layout::Char:
    case Layout::Varchar:
    case Layout::Blob:
      if (c.binary) {
        v.kind = ValueKind::Binary;
      } else {
        // CHAR comes back without the spaces that pad it.
        if (c.layout == Layout::Char) appendUnpadded(c, b, arena);
        else c.decoder.decodeAppend(b, arena);
      }
      break;
    case Layout::Geometry: v.kind = ValueKind::Geometry; break;
    case Layout::Json:
      // Damaged JSON is kept as its bytes, so that nothing is lost.
      if (!appendMysqlJson(arena, b)) v.kind = ValueKind::Binary;
      break;
    case Layout::Inet4: appendAddress(b, AF_INET, arena); break;
    case Layout::Inet6: appendAddress(b, AF_INET6, arena); break;
    case Layout::Uuid: appendUuid(b, c.uuidAlwaysReversed, arena); break;
    default: break;
  }
}

namespace {

// The number at the start of `text`, and the rest of the text after it.
template <class Number>
bool takeNumber(std::string_view& text, Number& n) {
  // from_chars takes no leading whitespace or '+'; an out-of-range number counts as a failure, and
  // the text is then kept as Text. `text` moves forward only on success.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc()) return false;
  text.remove_prefix(size_t(end - text.data()));
  return true;
}

bool takeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// ".ffffff" after the seconds: its digits as microseconds.
bool takeFraction(std::string_view& text, uint32_t& microsecond) {
  microsecond = 0;
  if (!takeChar(text, '.')) return text.empty();
  uint32_t scale = 100000;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    microsecond += uint32_t(c - '0') * scale;
    scale /= 10;
  }
  return text.size() <= 6;
}

// "2024-02-29", "2024-02-29 23:59:59.5", "-838:59:59.000" as the server writes them.
bool takeDate(std::string_view& text, CalendarTime& t) {
  return takeNumber(text, t.year) && takeChar(text, '-') && takeNumber(text, t.month) && takeChar(text, '-') &&
         takeNumber(text, t.day);
}

bool takeClock(std::string_view& text, CalendarTime& t) {
  return takeNumber(text, t.hour) && takeChar(text, ':') && takeNumber(text, t.minute) && takeChar(text, ':') &&
         takeNumber(text, t.second) && takeFraction(text, t.microsecond);
}

}  // namespace

// Returns true for every layout it handles, even when parsing fails, because `read` then keeps the
// original text as Text. A parse counts only if it uses up the whole text. Returns false only for
// layouts whose text is their stored bytes.
bool ValueDecoder::decodeText(const Column& c, std::string_view text, Value& v, std::string& arena) const {
  std::string_view rest = text;
  // Text that is not what its column writes is kept as it is, so that nothing is lost.
  const auto read = [&](ValueKind kind, bool parsed) {
    v.kind = parsed && rest.empty() ? kind : ValueKind::Text;
    if (v.kind == ValueKind::Text) arena += text;
    return true;
  };
  float f = 0;
  switch (c.layout) {
    case Layout::SignedInteger: return read(ValueKind::Signed, takeNumber(rest, v.integer));
    case Layout::UnsignedInteger: return read(ValueKind::Unsigned, takeNumber(rest, v.unsignedInteger));
    case Layout::Year: return read(ValueKind::Year, takeNumber(rest, v.unsignedInteger));
    case Layout::Float: {
      // Parsed as a float, so range and rounding are single precision before the value is widened.
      const bool parsed = takeNumber(rest, f);
      v.real = f;
      return read(ValueKind::Float, parsed);
    }
    case Layout::Double: return read(ValueKind::Double, takeNumber(rest, v.real));
    case Layout::Decimal:
    case Layout::OldDecimal: v.kind = ValueKind::Number; arena += text; return true;
    case Layout::Date:
    // Cleared so the clock fields, which a date never sets, read as zero.
    case Layout::OldDate: v.time = {}; return read(ValueKind::Date, takeDate(rest, v.time));
    case Layout::TimeNumber:
    case Layout::TimeCount:
    case Layout::Time2:
      v.time = {};
      // The sign is taken before the clock, since the hour is parsed as an unsigned field.
      v.time.negative = takeChar(rest, '-');
      return read(ValueKind::Time, takeClock(rest, v.time));
    // A TIMESTAMP as text is the writer's local time, whose zone the file does not say: shown as written.
    case Layout::DateTimeNumber:
    case Layout::DateTimeCount:
    case Layout::DateTime2:
    case Layout::TimestampSeconds:
    case Layout::TimestampCount:
    case Layout::Timestamp2:
      v.time = {};
      return read(ValueKind::DateTime, takeDate(rest, v.time) && takeChar(rest, ' ') && takeClock(rest, v.time));
    case Layout::Enum:
    // ENUM and SET text goes through the column's character set decoder; JSON and the plugin types
    // below are copied as they are.
    case Layout::Set: v.kind = ValueKind::Text; c.decoder.decodeAppend(ByteView(text), arena); return true;
    case Layout::Json:
    case Layout::Inet4:
    case Layout::Inet6:
    case Layout::Uuid: v.kind = ValueKind::Text; arena += text; return true;
    default: return false;  // the text is the stored bytes
  }
}

}  // namespace tavrin
