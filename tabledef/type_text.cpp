/*
 * Turns one parsed column definition into its type as text, in two forms. columnTypeText writes
 * the upper-case form, with CHAR and VARCHAR lengths in characters and decimal scales.
 * serverTypeText writes the server's form, with display widths, unsigned and zerofill, fractional
 * digits and quoted ENUM/SET values. Both return a column's stored data type name first when it
 * has one; otherwise they ask typeName for the base name and stop early when it has none. The
 * unnamed helpers write the parentheses, pick blob/text and geometry names, and use the collation
 * catalogue to turn byte lengths into character counts.
 */
#include "tabledef/type_text.h"

#include "base/text.h"
#include "tabledef/charset.h"
#include "tabledef/definition_file.h"
#include "tabledef/sql_text.h"
#include "tabledef/field_layout.h"

namespace tavrin {

namespace {

// Appends one number in parentheses, so ("varchar", 20) gives "varchar(20)".
std::string withLength(std::string name, uint64_t length) {
  return name + "(" + std::to_string(length) + ")";
}

// Appends two numbers separated by a comma with no space, so ("decimal", 10, 2) gives
// "decimal(10,2)".
std::string withScale(std::string name, int32_t precision, int32_t decimals) {
  return name + "(" + std::to_string(precision) + "," + std::to_string(decimals) + ")";
}

// Geometry subtypes 1 to 7 have their own names; any other value, 0 included, gives the general
// "geometry".
const char* geometryName(int32_t subtype) {
  switch (subtype) {
    case 1: return "point";
    case 2: return "linestring";
    case 3: return "polygon";
    case 4: return "multipoint";
    case 5: return "multilinestring";
    case 6: return "multipolygon";
    case 7: return "geometrycollection";
    default: return "geometry";
  }
}

// The binary collation selects the blob spelling and any other collation the text spelling; Blob
// itself falls to the default pair.
const char* blobName(FieldType type, bool binary) {
  switch (type) {
    case FieldType::TinyBlob: return binary ? "tinyblob" : "tinytext";
    case FieldType::MediumBlob: return binary ? "mediumblob" : "mediumtext";
    case FieldType::LongBlob: return binary ? "longblob" : "longtext";
    default: return binary ? "blob" : "text";
  }
}

// Character lengths: the stored byte length divided by the widest character
// of the column's set. Files without a table collation keep byte lengths.
uint64_t characterLength(const ColumnDefinition& c, int32_t tableCharsetId, const CollationCatalogue& catalogue) {
  // A table charset id of 0 forces width 0. A width of 0 from the catalogue has the same effect:
  // the byte length is kept and no division by zero happens. For example, a utf8mb4 column with
  // fieldLength 80 and 4 bytes per character gives 20.
  const uint32_t width = tableCharsetId == 0 ? 0 : uint32_t(catalogue.maxBytesPerChar(c.charsetId));
  return (width != 0 && c.fieldLength != 0) ? c.fieldLength / width : c.fieldLength;
}

// " unsigned" and " zerofill", as the server adds them to numeric types.
std::string numericAttributes(const ColumnDefinition& c) {
  std::string text;
  if (c.isUnsigned) text += " unsigned";
  if (c.packFlags & PackFlag::Zerofill) text += " zerofill";
  return text;
}

// The values of an ENUM or SET as the server lists them: each a literal in
// its own character set.
std::string valueList(const ColumnDefinition& c) {
  std::string text;
  for (const std::string& value : c.intervalValues) {
    // Commas go only between values and carry no space, so an empty list gives an empty string and
    // the caller writes "enum()".
    if (!text.empty()) text.push_back(',');
    text += quotedLiteral(asUtf8mb3(value));
  }
  return text;
}

std::string temporalText(const ColumnDefinition& c) {
  // Zero fractional digits add no parentheses, so a datetime stays "datetime", while 6 digits give
  // "datetime(6)".
  const uint32_t digits = fractionalDigits(c);
  std::string text = typeName(c);
  if (digits) text = withLength(text, digits);
  // The layouts of MariaDB 5.3 and of servers before 5.6, which the server
  // still reads and names.
  const bool oldLayout =
      c.fieldType == FieldType::Time || c.fieldType == FieldType::DateTime || c.fieldType == FieldType::Timestamp;
  return oldLayout ? text + " /* mariadb-5.3 */" : text;
}

}  // namespace

const char* typeName(const ColumnDefinition& c) {
  // Only the binary collation id counts as binary; it turns char, varchar and the blob family into
  // binary, varbinary and blob names.
  const bool binary = c.charsetId == kBinaryCollation;
  switch (c.fieldType) {
    case FieldType::Decimal:
    case FieldType::NewDecimal: return "decimal";
    case FieldType::Tiny: return "tinyint";
    case FieldType::Short: return "smallint";
    case FieldType::Int24: return "mediumint";
    case FieldType::Long: return "int";
    case FieldType::LongLong: return "bigint";
    case FieldType::Float: return "float";
    case FieldType::Double: return "double";
    case FieldType::Timestamp:
    case FieldType::Timestamp2: return "timestamp";
    case FieldType::Date:
    case FieldType::NewDate: return "date";
    case FieldType::Time:
    case FieldType::Time2: return "time";
    case FieldType::DateTime:
    case FieldType::DateTime2: return "datetime";
    case FieldType::Year: return "year";
    // The old VARCHAR of files written before 5.0.3 is a VARCHAR too.
    case FieldType::Varchar:
    case FieldType::VarString: return binary ? "varbinary" : "varchar";
    case FieldType::String: return binary ? "binary" : "char";
    case FieldType::Bit: return "bit";
    case FieldType::Enum: return "enum";
    case FieldType::Set: return "set";
    case FieldType::TinyBlob:
    case FieldType::Blob:
    case FieldType::MediumBlob:
    case FieldType::LongBlob: return blobName(c.fieldType, binary);
    case FieldType::Geometry: return geometryName(c.geometryType);
    case FieldType::Json: return "json";
    // Callers test for null: columnTypeText then writes "UNKNOWN DATATYPE" and serverTypeText an
    // empty string.
    default: return nullptr;
  }
}

std::string columnTypeText(const ColumnDefinition& c, int32_t tableCharsetId,
                           const CollationCatalogue& catalogue) {
  // A stored data type name takes precedence over the type code and is only upper-cased.
  if (!c.dataTypeName.empty()) return asciiUpper(c.dataTypeName);
  const char* name = typeName(c);
  if (!name) return "UNKNOWN DATATYPE";
  const std::string upper = asciiUpper(name);
  // Only FLOAT and DOUBLE read this flag; DECIMAL always writes both numbers.
  const bool scaled = c.decimals != 0;
  switch (c.fieldType) {
    case FieldType::Decimal:
    // Even a scale of 0 is written, so decimal(10,0) gives "DECIMAL(10,0)".
    case FieldType::NewDecimal: return withScale(upper, c.precision, c.decimals);
    case FieldType::Float:
    // FLOAT or DOUBLE with 0 decimals is written bare; with a scale it uses precision and decimals
    // like DECIMAL.
    case FieldType::Double: return scaled ? withScale(upper, c.precision, c.decimals) : upper;
    case FieldType::Varchar:
    // The length shown is in characters, so a utf8mb4 VARCHAR of 80 bytes is shown as VARCHAR(20).
    case FieldType::VarString: return withLength(upper, characterLength(c, tableCharsetId, catalogue));
    case FieldType::String:
      // A binary CHAR keeps its byte count, so BINARY(16) stays 16.
      return withLength(upper, c.charsetId == kBinaryCollation ? c.fieldLength
                                                                : characterLength(c, tableCharsetId, catalogue));
    // The BIT length is written as stored, without division.
    case FieldType::Bit: return withLength(upper, c.fieldLength);
    case FieldType::Enum:
    // ENUM and SET use the prepared intervalText; when it is empty, the name is written bare.
    case FieldType::Set: return c.intervalText.empty() ? upper : upper + "(" + c.intervalText + ")";
    default: return upper;
  }
}

std::string serverTypeText(const ColumnDefinition& c, int32_t tableCharsetId, const CollationCatalogue& catalogue) {
  // Unlike columnTypeText, the stored name is returned without upper-casing.
  if (!c.dataTypeName.empty()) return c.dataTypeName;
  const char* name = typeName(c);
  if (!name) return {};
  switch (c.fieldType) {
    case FieldType::Tiny:
    case FieldType::Short:
    case FieldType::Int24:
    case FieldType::Long:
    // Integers carry their display width, so an int of length 10 that is unsigned and has zerofill
    // gives "int(10) unsigned zerofill".
    case FieldType::LongLong: return withLength(name, c.fieldLength) + numericAttributes(c);
    case FieldType::Float:
    case FieldType::Double:
      // A declared scale equal to PackFlag::NoDecimals writes the bare name. Any other scale
      // writes fieldLength as the first number, so a double of length 10 with scale 2 gives
      // "double(10,2)".
      return (declaredScale(c) == PackFlag::NoDecimals ? name : withScale(name, int32_t(c.fieldLength), declaredScale(c))) +
             numericAttributes(c);
    case FieldType::Decimal:
    // DECIMAL takes precision and decimals rather than fieldLength.
    case FieldType::NewDecimal: return withScale(name, c.precision, c.decimals) + numericAttributes(c);
    case FieldType::Time:
    case FieldType::Time2:
    case FieldType::DateTime:
    case FieldType::DateTime2:
    case FieldType::Timestamp:
    // All six temporal codes go to temporalText, which adds no unsigned or zerofill.
    case FieldType::Timestamp2: return temporalText(c);
    case FieldType::Year:
    case FieldType::Bit: return withLength(name, c.fieldLength);
    case FieldType::Varchar:
    case FieldType::VarString:
    // Unlike columnTypeText, a binary CHAR also goes through characterLength here.
    case FieldType::String: return withLength(name, characterLength(c, tableCharsetId, catalogue));
    case FieldType::Enum:
    // The values are rebuilt from intervalValues rather than taken from intervalText.
    case FieldType::Set: return std::string(name) + "(" + valueList(c) + ")";
    default: return name;
  }
}

const char* foreignRuleName(ForeignRule rule) {
  switch (rule) {
    case ForeignRule::Restrict: return "RESTRICT";
    case ForeignRule::Cascade: return "CASCADE";
    case ForeignRule::SetNull: return "SET NULL";
    case ForeignRule::NoAction: return "NO ACTION";
    case ForeignRule::SetDefault: return "SET DEFAULT";
  }
  // A value outside the five named rules leaves the switch and gives an empty string.
  return "";
}

}  // namespace tavrin
