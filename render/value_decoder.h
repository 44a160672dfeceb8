#pragma once
// Turns the stored bytes of a row's columns into typed values, once per row:
// integers from their widths, dates and times from each of their layouts,
// text from each character set, DECIMAL digits, ENUM and SET names, JSON.

#include <string>
#include <string_view>
#include <vector>

#include "render/value.h"
#include "tabledef/collation_catalogue.h"
#include "tabledef/row_values.h"
#include "tabledef/table_definition.h"

namespace tavrin {

// How a column's values are written out beyond their kind.
enum class ColumnShape : uint8_t {
  Plain,     // numbers, dates and times, BIT, ENUM, SET, UUID, INET
  String,    // CHAR, VARCHAR and their binary kin
  Blob,      // BLOB/TEXT and JSON
  Geometry,
};
struct ColumnFormat {
  ColumnShape shape = ColumnShape::Plain;
  uint32_t zerofillWidth = 0;  // ZEROFILL: pad numbers with zeros to this width
  int32_t scale = 0;           // FLOAT and DOUBLE: declared decimals, or "none"
  uint32_t digits = 0;         // fractional seconds
  uint32_t bits = 0;           // BIT width
  bool twoDigitYear = false;   // YEAR(2)
  // Text that is the column's stored bytes in `charset` (CHAR, VARCHAR,
  // TEXT), not a name or a form made of them (ENUM, SET, JSON, UUID, INET).
  bool textIsStoredBytes = false;
  // Values of kind Text: strings, and the names or forms above. The others
  // are numbers, dates and times, BIT, or bytes (binary strings, geometry).
  bool valuesAreText = false;
  std::string charset;
  // How the character set holds text, settled once per column.
  enum class Encoding { Utf8, Wide, Other } encoding = Encoding::Other;
};

class ValueDecoder {
 public:
  ValueDecoder(const TableDefinition& table, const CollationCatalogue& catalogue);
  ~ValueDecoder();
  ValueDecoder(ValueDecoder&&) noexcept;

  // The values of one row (one per table column); `row` reuses its storage.
  void decode(const RowValues& stored, DecodedRow& row) const;
  // The value of one column, to be used at once: text that is already
  // UTF-8 as stored is taken where it is (valid while the stored bytes are),
  // other text is put in `arena` (emptied first; valid until it changes).
  void decodeOne(size_t column, const FieldValue& stored, Value& value, std::string& arena) const;
  const ColumnFormat& format(size_t column) const;
  size_t columnCount() const;

 private:
  struct Column;
  // Decodes into `v`; text is appended to `arena`.
  void decodeValue(const Column& c, const FieldValue& stored, Value& v, std::string& arena) const;
  // A value kept as the server writes it as text (FieldValue::asText);
  // false when the text is its stored bytes, or is not what it should be.
  bool decodeText(const Column& c, std::string_view text, Value& v, std::string& arena) const;
  // Text that is its own UTF-8, taken as stored; false for any other value.
  static bool takeStoredText(const Column& c, ByteView b, Value& v);
  // CHAR text without the spaces that pad it.
  static void appendUnpadded(const Column& c, ByteView b, std::string& arena);
  std::vector<Column> columns_;
};

}  // namespace tavrin
