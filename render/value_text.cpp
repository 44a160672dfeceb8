/*
 * Writes a decoded Value as text in three forms: the grid or export text, an SQL literal, and a
 * LOAD DATA field. Each entry point switches on the value's kind, and numbers, dates and times all
 * go through appendPlainText, so their digits are the same in every form; the SQL form only adds
 * quotes around dates and times. String text goes either as its decoded UTF-8 or as hex of its
 * stored bytes tagged with the column's character set, as textGoesAsUtf8 settles. External values
 * have no literal or field, so those two functions return false and append nothing.
 */
#include "render/value_text.h"

#include "base/text.h"
#include "render/number_text.h"
#include "render/temporal_text.h"
#include "tabledef/charset.h"
#include "tabledef/sql_text.h"

namespace tavrin {

namespace {

// A threshold in stored bytes: in the display form, a binary String value at least this long shows
// kBinaryMarker instead of its hex.
constexpr size_t kBinaryDisplayLimit = 100;

// Two uppercase digits per byte, high nibble first: byte 0xA7 gives "A7". Empty input appends
// nothing.
void appendHex(std::string& out, ByteView bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
}

// Writes exactly `width` digits, most significant first; bits above the width are dropped.
// Example: bits 5, width 4 gives "0101"; width 0 writes nothing.
void appendBits(std::string& out, uint64_t bits, uint32_t width) {
  for (uint32_t i = width; i > 0; --i) out.push_back((bits >> (i - 1)) & 1 ? '1' : '0');
}

// A zero integer skips the zone conversion and prints a default CalendarTime. fromUtc is given
// only the integer, so the fraction is copied from v.time afterwards.
void appendTimestampText(std::string& out, const Value& v, const ColumnFormat& f, const TimeZone& zone) {
  CalendarTime t;
  if (v.integer != 0) {
    t = zone.fromUtc(v.integer);
    t.microsecond = v.time.microsecond;
  }
  appendDateTime(out, t, f.digits);
}

// Numbers, dates and times: the same text in every form.
void appendPlainText(std::string& out, const Value& v, const ColumnFormat& f, const TimeZone& zone) {
  // Remembered so that zeroFill pads only this value's text, not what `out` already held, such as
  // earlier cells of the row.
  const size_t start = out.size();
  switch (v.kind) {
    case ValueKind::Signed: appendInteger(out, v.integer); break;
    case ValueKind::Unsigned: appendUnsigned(out, v.unsignedInteger); break;
    case ValueKind::Float: appendReal(out, v.real, true, f.scale); break;
    case ValueKind::Double: appendReal(out, v.real, false, f.scale); break;
    case ValueKind::Number: out += v.text; break;
    case ValueKind::Year: appendYear(out, uint32_t(v.unsignedInteger), f.twoDigitYear); break;
    case ValueKind::Date: appendDate(out, v.time); break;
    case ValueKind::Time: appendTime(out, v.time, f.digits); break;
    case ValueKind::DateTime: appendDateTime(out, v.time, f.digits); break;
    case ValueKind::Timestamp: appendTimestampText(out, v, f, zone); break;
    case ValueKind::Bits: appendBits(out, v.unsignedInteger, f.bits); break;
    // Kinds without a case append nothing; every caller handles Null, External, Text, Binary and
    // Geometry before reaching here.
    default: break;
  }
  if (f.zerofillWidth) zeroFill(out, start, f.zerofillWidth);
}

// Applies only to the display form, only to BLOB/TEXT columns and only with a nonzero limit. The
// comparison uses the stored byte count, not the length of the decoded text.
bool isLarge(const Value& v, const ColumnFormat& f, const TextForm& form) {
  return !form.exportForm && f.shape == ColumnShape::Blob && form.largeValueLimit &&
         v.stored.size() >= form.largeValueLimit;
}

// Text goes into a script as UTF-8 (the script says SET NAMES utf8mb4) where
// that gives the stored bytes back exactly: the UTF-8 sets, and ASCII in the
// sets that hold it as is. Anything else goes as its stored bytes in hex
// with the column's character set, so that no byte is changed on the way.
bool textGoesAsUtf8(const Value& v, const ColumnFormat& f) {
  // Names and forms made from the bytes (ENUM, SET, JSON, UUID, INET), and columns with no
  // character set, always go as UTF-8.
  if (!f.textIsStoredBytes || f.charset.empty()) return true;
  // Stored bytes that are not valid UTF-8 would not survive being quoted as UTF-8, so they go as
  // hex instead.
  if (f.encoding == ColumnFormat::Encoding::Utf8) return isValidUtf8(v.stored.chars());
  if (f.encoding == ColumnFormat::Encoding::Wide) return false;
  // A single byte of 0x80 or above sends the whole value as hex; pure ASCII goes as UTF-8.
  for (size_t i = 0; i < v.stored.size(); ++i) {
    if (v.stored[i] >= 0x80) return false;
  }
  return true;
}

}  // namespace

void appendValueText(std::string& out, const Value& v, const ColumnFormat& f, const TextForm& form) {
  switch (v.kind) {
    case ValueKind::Null: out += kNullText; return;
    case ValueKind::External: out += kExternalBlobMarker; return;
    case ValueKind::Text:
      if (isLarge(v, f, form)) out += kLargeBlobMarker;
      else out += v.text;
      return;
    case ValueKind::Binary:
      if (isLarge(v, f, form)) {
        out += kLargeBlobMarker;
      } else if (!form.exportForm && f.shape == ColumnShape::String && v.stored.size() >= kBinaryDisplayLimit) {
        out += kBinaryMarker;
      } else if (!v.stored.empty()) {
        out += "0x";
        appendHex(out, v.stored);
      }
      return;
    case ValueKind::Geometry:
      // The display form always shows the marker for geometry. The export form shows hex, or
      // nothing when there are no bytes.
      if (!form.exportForm) {
        out += kSpatialMarker;
      } else if (!v.stored.empty()) {
        out += "0x";
        appendHex(out, v.stored);
      }
      return;
    default: appendPlainText(out, v, f, form.zone); return;
  }
}

namespace {

// A FLOAT with a fixed number of decimals is stored rounded to them, and its
// text gives it back; any other needs more digits than it shows.
void appendFloatValue(std::string& out, const Value& v, const ColumnFormat& f, const TimeZone& zone) {
  // The value is narrowed to float before it is written, so the digits come from the FLOAT, not
  // from its double copy.
  if (f.scale >= kNotFixedDecimals) appendFloatExactly(out, float(v.real));
  else appendPlainText(out, v, f, zone);
}

}  // namespace

bool appendSqlLiteral(std::string& out, const Value& v, const ColumnFormat& f, const TimeZone& zone) {
  switch (v.kind) {
    case ValueKind::Null: out += "NULL"; return true;
    case ValueKind::External: return false;
    case ValueKind::Text:
      if (textGoesAsUtf8(v, f)) {
        appendQuotedLiteral(out, v.text);
      } else {
        // Example: charset "latin1" gives _latin1 X'...'. Hex of the stored bytes lets the server
        // take them unchanged in the column's character set.
        out += "_" + f.charset + " X'";
        appendHex(out, v.stored);
        out.push_back('\'');
      }
      return true;
    case ValueKind::Binary:
    case ValueKind::Geometry:
      // Binary and geometry both go as hex; an empty value gives X''.
      out += "X'";
      appendHex(out, v.stored);
      out.push_back('\'');
      return true;
    case ValueKind::Bits:
      // Pads the bits to the column's width: BIT(3) holding 5 gives b'101'.
      out += "b'";
      appendBits(out, v.unsignedInteger, f.bits);
      out.push_back('\'');
      return true;
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::DateTime:
    case ValueKind::Timestamp:
    case ValueKind::Year: {
      out.push_back('\'');
      appendPlainText(out, v, f, zone);
      out.push_back('\'');
      return true;
    }
    // Only FLOAT takes this path; DOUBLE falls to the default plain text.
    case ValueKind::Float: appendFloatValue(out, v, f, zone); return true;
    default: appendPlainText(out, v, f, zone); return true;
  }
}

namespace {

// Only these four bytes are escaped. Every other byte, including bytes of 0x80 and above, is
// copied, since the field is read as CHARACTER SET binary. Example: a tab inside "a\tb" becomes
// backslash followed by t.
void appendLoadEscaped(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default: out.push_back(c);
    }
  }
}

}  // namespace

bool appendLoadField(std::string& out, const Value& v, const ColumnFormat& f, const TimeZone& zone) {
  switch (v.kind) {
    // \N sets a NULL apart from an empty string, which writes nothing.
    case ValueKind::Null: out += "\\N"; return true;
    case ValueKind::External: return false;
    // Strings stored as text keep their stored bytes; names and forms made from the bytes go as
    // their decoded text.
    case ValueKind::Text: appendLoadEscaped(out, f.textIsStoredBytes ? v.stored.chars() : v.text); return true;
    case ValueKind::Binary:
    case ValueKind::Geometry: appendLoadEscaped(out, v.stored.chars()); return true;
    // The number in decimal: a BIT value of 5 writes "5".
    case ValueKind::Bits: out += std::to_string(v.unsignedInteger); return true;
    case ValueKind::Float: appendFloatValue(out, v, f, zone); return true;
    default: appendPlainText(out, v, f, zone); return true;
  }
}

}  // namespace tavrin
