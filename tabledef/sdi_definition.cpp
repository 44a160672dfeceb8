/*
 * Turns a table's serialized dictionary information (SDI), a JSON document, into a
 * TableDefinition: its columns, default row image, keys, foreign keys and partitioning clause,
 * and, for InnoDB tables, the clustered index's stored field order and each partition's root page.
 * The public entry points parse the document with parseTableDocument, check that it holds a
 * "Table" dd_object, and pass that object to tableOf. tableOf then calls readTableOptions,
 * partitionClause, readColumns, readDefaults, keyOf, markKeyColumns, foreignKeysOf and
 * readClusteredIndex in that order. ColumnPlaces is built once by readColumns and maps each
 * dictionary column position (column_opx) to a definition column or a system field name; the key,
 * clustered-index and instant-column readers all share it. Small accessors such as numberOf,
 * flagOf and textOf turn absent or mistyped JSON members into zero, false or empty text instead of
 * failing.
 */
#include "tabledef/sdi_definition.h"

#include <algorithm>
#include <optional>

#include "base/json.h"
#include "base/text.h"
#include "tabledef/charset.h"
#include "tabledef/definition_file.h"
#include "tabledef/sql_text.h"
#include "tabledef/field_layout.h"

namespace tavrin {

namespace {

// dd::Column::enum_hidden_type
constexpr uint64_t kVisible = 1, kHiddenBySe = 2, kHiddenBySql = 3, kHiddenByUser = 4;
// dd::Index::enum_index_type
constexpr uint64_t kPrimaryIndex = 1, kUniqueIndex = 2, kFulltextIndex = 4, kSpatialIndex = 5;
constexpr uint64_t kDescendingElement = 3;  // dd::Index_element::enum_index_element_order
// A key element length of this value means the element covers the whole column, not a prefix;
// storedIndexOf also uses it as the fallback when an element has no length.
constexpr uint64_t kWholeColumn = 0xFFFFFFFF;
// No field takes more of a row image: a VARCHAR of 65,535 bytes and its length.
constexpr uint32_t kMaxFieldBytes = 65537;  // an element's length when it holds all of its column

// dd::Column::enum_column_types, from 1: each the server's field type.
constexpr FieldType kDdColumnTypes[] = {
    FieldType::Decimal,    FieldType::Tiny,       FieldType::Short,      FieldType::Long,     FieldType::Float,
    FieldType::Double,     FieldType::Null,       FieldType::Timestamp,  FieldType::LongLong, FieldType::Int24,
    FieldType::Date,       FieldType::Time,       FieldType::DateTime,   FieldType::Year,     FieldType::NewDate,
    FieldType::Varchar,    FieldType::Bit,        FieldType::Timestamp2, FieldType::DateTime2, FieldType::Time2,
    FieldType::NewDecimal, FieldType::Enum,       FieldType::Set,        FieldType::TinyBlob, FieldType::MediumBlob,
    FieldType::LongBlob,   FieldType::Blob,       FieldType::VarString,  FieldType::String,   FieldType::Geometry,
    FieldType::Json};

// MySQL 8's own collations are not in the catalogue, which is MariaDB's:
// each stands for the collation of its character set there that compares alike.
int32_t catalogueCollation(uint64_t id) {
  // Collation ids from kFirstUca900 to kLastUca900 are mapped as one block, so the binary one
  // among them has to be tested first or the range would take it.
  constexpr uint64_t kFirstUca900 = 255, kLastUca900 = 323, kUca900Binary = 309, kUtf8mb3Tolower = 76;
  constexpr int32_t kUtf8mb4General = 45, kUtf8mb4Binary = 46, kUtf8mb3General = 33;
  if (id == kUca900Binary) return kUtf8mb4Binary;
  // For example, id 260 lies inside 255..323 and becomes 45, while 309 has already returned 46 on
  // the line above.
  if (id >= kFirstUca900 && id <= kLastUca900) return kUtf8mb4General;
  if (id == kUtf8mb3Tolower) return kUtf8mb3General;
  // Any other id passes through, masked to 31 bits so that the cast to int32_t never yields a
  // negative value.
  return int32_t(id & 0x7FFFFFFF);
}

// Returns `fallback` both when the key is missing and when its value is not an unsigned number, so
// callers cannot tell the two apart; callers pass kVisible for "hidden" and UINT64_MAX for
// "column_opx", which their later range checks reject.
uint64_t numberOf(const JsonValue& object, std::string_view key, uint64_t fallback = 0) {
  const JsonValue* v = object.find(key);
  const std::optional<uint64_t> n = v ? v->asUnsigned() : std::nullopt;
  return n ? *n : fallback;
}

// The dictionary writes some flags as booleans and others as 0 or 1.
bool flagOf(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  if (!v) return false;
  // A non-boolean value goes through numberOf, so anything that asUnsigned does not read as a
  // nonzero number counts as false.
  return v->kind == JsonValue::Kind::Boolean ? v->boolean : numberOf(object, key) != 0;
}

// A value that is not a string yields empty text, just as a missing key does.
std::string textOf(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  return v && v->kind == JsonValue::Kind::String ? v->text : std::string();
}

// Returns a pointer into `object`, valid only while that JSON value lives; it is null when the key
// is absent or not an array, and several callers treat that as having no entries.
const std::vector<JsonValue>* arrayOf(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  return v && v->kind == JsonValue::Kind::Array ? &v->items : nullptr;
}

// The value of `key` in the dictionary's "key=value;key=value;" lists.
std::optional<std::string> property(std::string_view list, std::string_view key) {
  // Walks items separated by ';'; a trailing ';' ends the loop because start then equals the size.
  // Items without '=' are skipped, and the first item whose key matches wins.
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view item = list.substr(start, end - start);
    const size_t equals = item.find('=');
    // For "id=155;root=4;" and the key "root", the second item matches and "4" is returned; the
    // key "ro" matches nothing, since the whole text before '=' must equal it.
    if (equals != std::string_view::npos && item.substr(0, equals) == key) return std::string(item.substr(equals + 1));
    start = end + 1;
  }
  return std::nullopt;
}

// A missing key, any non-digit character, or a value already past UINT32_MAX before the next digit
// makes the result 0, so 0 stands for absent and for invalid alike.
uint64_t numericProperty(std::string_view list, std::string_view key) {
  const std::optional<std::string> text = property(list, key);
  uint64_t value = 0;
  for (char c : text.value_or("")) {
    // The bound is checked before multiplying, so value never exceeds UINT32_MAX * 10 + 9 and the
    // uint64_t cannot overflow.
    if (c < '0' || c > '9' || value > UINT32_MAX) return 0;
    value = value * 10 + uint64_t(c - '0');
  }
  return value;
}

// An index's engine data names its root page and id: "id=155;root=4;...".
void collectIndexIds(const JsonValue& value, std::vector<uint64_t>& ids) {
  // Recurses into every member and array item of the whole document, not just the indexes; the i <
  // keys.size() test keeps items that have no key, such as array elements, from being read as
  // keyed members.
  for (size_t i = 0; i < value.items.size(); ++i) {
    const JsonValue& item = value.items[i];
    const bool engineData = i < value.keys.size() && value.keys[i] == "se_private_data";
    // Only engine data that names a root counts, which selects the index entries; an id that
    // numericProperty cannot read is pushed as 0.
    if (engineData && item.kind == JsonValue::Kind::String && property(item.text, "root")) {
      ids.push_back(numericProperty(item.text, "id"));
    }
    collectIndexIds(item, ids);
  }
}

// Only columns hidden by the storage engine and carrying one of these three names are system
// fields; a user column named DB_ROW_ID stays an ordinary column.
bool isSystemField(const std::string& name, uint64_t hidden) {
  return hidden == kHiddenBySe && (name == "DB_ROW_ID" || name == "DB_TRX_ID" || name == "DB_ROLL_PTR");
}

// Maps the dictionary's hidden kinds to invisibility levels: user-hidden 1, engine-hidden 2,
// SQL-hidden 3; visible and unknown codes give 0.
uint8_t invisibilityOf(uint64_t hidden) {
  switch (hidden) {
    case kHiddenByUser: return 1;
    case kHiddenBySe: return 2;
    case kHiddenBySql: return 3;
    default: return 0;
  }
}

// Auto-increment takes precedence over any CURRENT_TIMESTAMP option, and prefix matching also
// accepts forms with a precision suffix such as CURRENT_TIMESTAMP(3).
uint8_t uniregCheckOf(const JsonValue& c) {
  if (flagOf(c, "is_auto_increment")) return Unireg::NextNumber;
  const bool defaultNow = textOf(c, "default_option").starts_with("CURRENT_TIMESTAMP");
  const bool updateNow = textOf(c, "update_option").starts_with("CURRENT_TIMESTAMP");
  return defaultNow && updateNow ? Unireg::DefaultAndUpdateNow
         : defaultNow            ? Unireg::DefaultNow
         : updateNow             ? Unireg::UpdateNow
                                 : 0;
}

// ENUM and SET names: base64 of their bytes in the column's character set.
Status readValueNames(ColumnDefinition& c, const JsonValue& column, const CollationCatalogue& catalogue) {
  // A column with no "elements" array gets no value names and succeeds.
  const std::vector<JsonValue>* elements = arrayOf(column, "elements");
  if (!elements) return Ok{};
  // The decoder is chosen from c.charsetId, so columnOf must set the collation before it calls
  // this.
  const TextDecoder decoder(catalogue.charsetName(c.charsetId));
  for (const JsonValue& element : *elements) {
    const std::optional<std::string> bytes = base64Decoded(textOf(element, "name"));
    // One bad name fails the column and, through columnOf, the whole table.
    if (!bytes) return damaged("a value name of column " + c.name + " is not base64");
    c.intervalValues.push_back(decoder.decode(ByteView(*bytes)));
  }
  // intervalText is built from all of the decoded names at once, after the loop.
  c.intervalText = quotedList(c.intervalValues);
  return Ok{};
}

void readNumericDetails(ColumnDefinition& c, const JsonValue& column) {
  // numeric_scale_null means the dictionary stored no scale; FLOAT and DOUBLE then keep their
  // defaults, and NoDecimals goes into their pack flags.
  const bool scaled = !flagOf(column, "numeric_scale_null");
  const uint64_t scale = numberOf(column, "numeric_scale");
  if (c.fieldType == FieldType::NewDecimal || c.fieldType == FieldType::Decimal) {
    // DECIMAL always takes its precision and scale, capped at kMaxDecimalPrecision and at
    // PackFlag::NoDecimals so that the scale fits the decimals bits.
    c.precision = int32_t(std::min<uint64_t>(numberOf(column, "numeric_precision"), kMaxDecimalPrecision));
    c.decimals = int32_t(std::min<uint64_t>(scale, PackFlag::NoDecimals));
  } else if ((c.fieldType == FieldType::Float || c.fieldType == FieldType::Double) && scaled) {
    c.precision = int32_t(std::min<uint64_t>(numberOf(column, "numeric_precision"), UINT16_MAX));
    // Capped one below NoDecimals, because that value marks a float that has no scale.
    c.decimals = int32_t(std::min<uint64_t>(scale, PackFlag::NoDecimals - 1));
  }
  // A BIT's flags have no decimals: those bits say whether its bits are all kept in its bytes.
  if (c.fieldType == FieldType::Bit) return;
  // Example: a DOUBLE(10,2) puts 2 into the decimals bits, while a DOUBLE without a scale puts
  // NoDecimals there.
  const uint16_t declared = scaled ? uint16_t(c.decimals) : PackFlag::NoDecimals;
  // The shift places the count in the pack flags' decimals bits, ORed with any Zerofill bit set
  // earlier.
  c.packFlags |= uint16_t(declared << PackFlag::DecimalsShift);
}

// `index` is the column's position among the definition's columns, not among the dictionary's,
// because system fields are left out before this is called.
Result<ColumnDefinition> columnOf(const JsonValue& column, size_t index, const CollationCatalogue& catalogue) {
  ColumnDefinition c;
  c.name = textOf(column, "name");
  const uint64_t type = numberOf(column, "type");
  // Type codes start at 1, so 0 (also what a missing "type" reads as) and any code past the table
  // are refused.
  if (type < 1 || type > std::size(kDdColumnTypes)) {
    return unsupported("column " + c.name + " has the type code " + std::to_string(type) +
                       ", which the data dictionary does not define");
  }
  c.fieldType = kDdColumnTypes[type - 1];
  c.fieldIndex = int32_t(index);
  // Clamped so that a value too large for 32 bits becomes UINT32_MAX rather than wrapping.
  c.fieldLength = uint32_t(std::min<uint64_t>(numberOf(column, "char_length"), UINT32_MAX));
  c.nullable = flagOf(column, "is_nullable");
  c.isUnsigned = flagOf(column, "is_unsigned");
  if (flagOf(column, "is_zerofill")) c.packFlags |= PackFlag::Zerofill;
  // Each collation id goes through catalogueCollation, so a collation the catalogue lacks lands on
  // one it has.
  c.charsetId = catalogueCollation(numberOf(column, "collation_id"));
  c.isVirtual = flagOf(column, "is_virtual");
  c.generationExpression = textOf(column, "generation_expression_utf8");
  c.comment = textOf(column, "comment");
  // A missing "hidden" reads as kVisible and so gives invisibility 0.
  c.invisibility = invisibilityOf(numberOf(column, "hidden", kVisible));
  c.uniregCheck = uniregCheckOf(column);
  c.noDefault = flagOf(column, "has_no_default");
  const std::string options = textOf(column, "options");
  // The geometry subtype comes from the column's options list; a missing or unreadable one gives
  // 0.
  if (c.fieldType == FieldType::Geometry) c.geometryType = int32_t(numericProperty(options, "geom_type"));
  readNumericDetails(c, column);
  // Value names are read last because their decoder needs the charsetId set above.
  if (Status names = readValueNames(c, column, catalogue); !names) return names.failure();
  return c;
}

// Columns added or dropped in place from MySQL 8.0.29 on keep versions of
// the row that the record walk does not decode.
Status refuseInstantColumns(const std::vector<JsonValue>& columns) {
  const std::string refusal =
      "the table had columns added or dropped in place (instantly) by MySQL 8.0.29 or later, whose row versions are "
      "not supported";
  // A single column carrying either marker refuses the whole table, before any definition is
  // built.
  for (const JsonValue& column : columns) {
    const std::string engine = textOf(column, "se_private_data");
    if (property(engine, "version_added") || property(engine, "version_dropped")) return unsupported(refusal);
  }
  return Ok{};
}

// Where each of the dictionary's columns (by position, as index elements
// name them) went: a column of the definition or a system field.
struct ColumnPlaces {
  // Indexed by dictionary column position: the definition's column index, or -1 for a system
  // field.
  std::vector<int32_t> column;
  // Parallel to `column`: the system field's name, or empty for a definition column.
  std::vector<std::string> systemName;
  // Unlike the two vectors above, this one is indexed by definition column, so its size ends equal
  // to def.columns.size().
  std::vector<const JsonValue*> source;  // the JSON of each column of the definition
};

// Appends to def.columns in dictionary order, so a definition index and its dictionary position
// differ only by the system fields seen so far; the pointers in `source` point into `columns` and
// are valid only while that JSON lives.
Result<ColumnPlaces> readColumns(const std::vector<JsonValue>& columns, TableDefinition& def,
                                 const CollationCatalogue& catalogue) {
  ColumnPlaces places;
  for (const JsonValue& column : columns) {
    const std::string name = textOf(column, "name");
    // Example: the columns a, DB_TRX_ID, DB_ROLL_PTR and b give column {0,-1,-1,1}, systemName
    // {"", DB_TRX_ID, DB_ROLL_PTR, ""} and source {a,b}.
    if (isSystemField(name, numberOf(column, "hidden", kVisible))) {
      places.column.push_back(-1);
      places.systemName.push_back(name);
      continue;
    }
    // def.engineCode is read just below, so readTableOptions has to run before readColumns.
    auto c = columnOf(column, def.columns.size(), catalogue);
    if (!c) return c.failure();
    // InnoDB keeps every bit of a BIT in its bytes; MyISAM the odd bits among the NULL bits.
    if (c->fieldType == FieldType::Bit && def.engineCode == kEngineInnodb) c->packFlags |= PackFlag::BitAsChar;
    places.column.push_back(int32_t(def.columns.size()));
    places.systemName.emplace_back();
    places.source.push_back(&column);
    def.columns.push_back(std::move(*c));
  }
  return places;
}

// The row image of the defaults, laid out as the server's own: the NULL
// bits, then each column's default value as its field stores it (the
// dictionary keeps those bytes in base64).
void readDefaults(TableDefinition& def, const std::vector<const JsonValue*>& source) {
  // Other engines keep this row image as their rows: fixed-length rows
  // reserve the first bit for the deleted mark.
  const bool reserved = def.engineCode != kEngineInnodb && !(def.createOptions & CreateOption::PackRecord);
  // The loop below relies on the def.nullBytes and the per-column nullByte and nullMask that this
  // call sets.
  placeNullBits(def, reserved ? 1 : 0);
  std::vector<uint8_t> record(def.nullBytes, 0);
  for (size_t i = 0; i < def.columns.size(); ++i) {
    ColumnDefinition& c = def.columns[i];
    // An oversized column stops the layout and records the problem in def.extrasProblem instead of
    // failing the table; recordLength and defaultRecord are then left as they were.
    if (packLength(c) > kMaxFieldBytes) {
      def.extrasProblem = damaged("column " + c.name + " is longer than any column can be");
      return;
    }
    // Positions are 1-based: with 2 null bytes, the first column starts at 3.
    c.recordPosition = int32_t(record.size() + 1);
    // A NULL default sets the column's null bit, but its value bytes are still appended, so every
    // column keeps its full pack length.
    if (c.nullable && flagOf(*source[i], "default_value_null")) record[c.nullByte] |= c.nullMask;
    std::string bytes = base64Decoded(textOf(*source[i], "default_value")).value_or("");
    // A missing or non-base64 default becomes empty and is zero-filled, and a longer one is cut,
    // so each field takes exactly packLength(c) bytes.
    bytes.resize(packLength(c), '\0');
    record.insert(record.end(), bytes.begin(), bytes.end());
  }
  // Example: 1 null byte plus fields of 4 and 10 bytes gives a record length of 15.
  def.recordLength = uint32_t(record.size());
  def.defaultRecord = std::move(record);
}

// Primary and unique indexes both mark the key unique; plain and unknown index types carry no
// flag.
uint16_t keyFlagsOf(uint64_t type) {
  switch (type) {
    case kPrimaryIndex:
    case kUniqueIndex: return KeyFlag::Unique;
    case kFulltextIndex: return KeyFlag::Fulltext;
    case kSpatialIndex: return KeyFlag::Spatial;
    default: return 0;
  }
}

KeyDefinition keyOf(const JsonValue& index, const ColumnPlaces& places) {
  KeyDefinition key;
  key.name = textOf(index, "name");
  key.comment = textOf(index, "comment");
  const uint64_t type = numberOf(index, "type");
  key.flags = keyFlagsOf(type);
  if (!key.comment.empty()) key.flags |= KeyFlag::HasComment;
  if (type == kFulltextIndex) key.algorithm = uint8_t(KeyAlgorithm::Fulltext);
  if (type == kSpatialIndex) key.algorithm = uint8_t(KeyAlgorithm::Rtree);
  // A missing is_visible reads as false, so a key that lacks the flag is treated as ignored.
  key.ignored = !flagOf(index, "is_visible");
  // The dereference relies on tableOf having checked that every index has an "elements" array.
  for (const JsonValue& element : *arrayOf(index, "elements")) {
    const uint64_t at = numberOf(element, "column_opx", UINT64_MAX);
    // Hidden elements, out-of-range positions and system fields are dropped, so a key's parts list
    // only definition columns.
    if (flagOf(element, "hidden") || at >= places.column.size() || places.column[at] < 0) continue;
    KeyPartDefinition part;
    // fieldNumber is 1-based: definition column 0 becomes field 1.
    part.fieldNumber = uint16_t(places.column[at] + 1);
    part.length = uint16_t(std::min<uint64_t>(numberOf(element, "length"), UINT16_MAX));
    // Any order other than descending, including a missing one, leaves partFlags untouched.
    if (numberOf(element, "order") == kDescendingElement) part.partFlags = KeyPartDefinition::kDescending;
    key.parts.push_back(part);
  }
  // partCount is clamped to 255, while `parts` keeps every element.
  key.partCount = uint8_t(std::min<size_t>(key.parts.size(), UINT8_MAX));
  return key;
}

// The index whose records hold the transaction ids: the clustered one.
const JsonValue* clusteredIndexOf(const std::vector<JsonValue>& indexes, const ColumnPlaces& places) {
  // The first index in dictionary order that has a DB_TRX_ID element is chosen; hidden elements
  // are not skipped here.
  for (const JsonValue& index : indexes) {
    const std::vector<JsonValue>* elements = arrayOf(index, "elements");
    if (!elements) continue;
    for (const JsonValue& element : *elements) {
      const uint64_t at = numberOf(element, "column_opx", UINT64_MAX);
      if (at < places.systemName.size() && places.systemName[at] == "DB_TRX_ID") return &index;
    }
  }
  return nullptr;
}

// The fields of the clustered index in record order: its elements, then any
// stored column they leave out (the full-text document id is one).
// A partitioned table's index names no root: each partition's tree has its own.
Result<StoredClusteredIndex> storedIndexOf(const JsonValue& index, const ColumnPlaces& places,
                                           const TableDefinition& def, bool partitioned) {
  StoredClusteredIndex stored;
  const std::string engine = textOf(index, "se_private_data");
  // A missing or unreadable root reads as 0.
  stored.rootPage = uint32_t(numericProperty(engine, "root"));
  stored.indexId = numericProperty(engine, "id");
  // A partitioned table may have root 0 here, since storedPartitionsOf supplies each partition's
  // root.
  if (stored.rootPage == 0 && !partitioned) return damaged("the clustered index names no root page");
  // whole[i] records that column i already has a full-column field, so a column listed again is
  // stored only once.
  std::vector<bool> whole(def.columns.size(), false);
  bool transactionId = false, rollPointer = false;
  for (const JsonValue& element : *arrayOf(index, "elements")) {
    const uint64_t at = numberOf(element, "column_opx", UINT64_MAX);
    if (at >= places.column.size()) return damaged("the clustered index names a column the table does not have");
    StoredIndexField field;
    field.column = places.column[at];
    field.systemName = places.systemName[at];
    if (field.column < 0) {
      // keyFields is the number of fields pushed before DB_TRX_ID, which are the clustered key's
      // own fields.
      if (field.systemName == "DB_TRX_ID") stored.keyFields = stored.fields.size();
      transactionId |= field.systemName == "DB_TRX_ID";
      rollPointer |= field.systemName == "DB_ROLL_PTR";
    } else {
      const uint64_t length = numberOf(element, "length", kWholeColumn);
      const ColumnDefinition& c = def.columns[size_t(field.column)];
      // Virtual columns are skipped before the whole/prefix bookkeeping, and the tail loop below
      // passes over them as well.
      if (c.isVirtual) continue;  // computed when read, kept in no record
      // A visible element with an explicit length that isPrefixPart accepts becomes a prefix field
      // without marking the column whole, so the column is still appended in full later.
      if (!flagOf(element, "hidden") && length != kWholeColumn && isPrefixPart(c, uint32_t(length))) {
        field.prefixLength = uint32_t(length);
      } else if (whole[size_t(field.column)]) {
        continue;
      } else {
        whole[size_t(field.column)] = true;
      }
    }
    stored.fields.push_back(std::move(field));
  }
  if (!transactionId || !rollPointer) {
    return damaged("the clustered index lacks the transaction id or roll pointer");
  }
  for (size_t i = 0; i < def.columns.size(); ++i) {
    // Appends, in definition order, every stored column that no element covered in full: for
    // elements (id, DB_TRX_ID, DB_ROLL_PTR) over the columns id, a and b, the fields end id,
    // DB_TRX_ID, DB_ROLL_PTR, a, b.
    if (!whole[i] && !def.columns[i].isVirtual) stored.fields.push_back({int32_t(i), {}, 0});
  }
  return stored;
}

// Returns nullopt for an odd length or any non-hex character; empty input gives an empty byte
// vector.
std::optional<std::vector<uint8_t>> hexBytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigitValue(hex[i]), low = hexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(uint8_t(high << 4 | low));
  }
  return bytes;
}

// Columns added instantly before MySQL 8.0.29 ("instant_col" in the table's
// engine data) come last among the clustered index's fields, each with the
// default its records lack ("default=HEX" or "default_null=1" in its own).
Status readOldInstantColumns(const JsonValue& table, const ColumnPlaces& places, StoredClusteredIndex& stored) {
  // A table without instant_col in its engine data is left untouched.
  if (!property(textOf(table, "se_private_data"), "instant_col")) return Ok{};
  for (size_t i = 0; i < stored.fields.size(); ++i) {
    const int32_t column = stored.fields[i].column;
    // System fields have no dictionary JSON, so they read as not added.
    const std::string engine = column < 0 ? std::string() : textOf(*places.source[size_t(column)], "se_private_data");
    const std::optional<std::string> hex = property(engine, "default");
    const bool added = hex || property(engine, "default_null");
    if (!added) {
      // Once an added column has been seen, every later field must be added too, which keeps the
      // instant columns a contiguous tail.
      if (stored.instantFields > 0) return damaged("a column added instantly comes before one that was not");
      continue;
    }
    // instantFields is the index of the first added field; for fields id, DB_TRX_ID, DB_ROLL_PTR,
    // a, c with only c added, it is 4.
    if (stored.instantFields == 0) stored.instantFields = i;
    if (!hex) {
      // A default_null column gets an empty default; there is one entry per added field, in field
      // order.
      stored.instantDefaults.emplace_back();
      continue;
    }
    auto bytes = hexBytes(*hex);
    if (!bytes) return damaged("the default of column " + places.source[size_t(column)]->find("name")->text + " is not hexadecimal");
    stored.instantDefaults.emplace_back(std::move(*bytes));
  }
  if (stored.instantFields == 0) return damaged("the table had columns added instantly, and no column says which");
  return Ok{};
}

void readTableOptions(TableDefinition& def, const JsonValue& table) {
  TableOptions& o = def.options;
  o.engineName = textOf(table, "engine");
  o.comment = textOf(table, "comment");
  const std::string options = textOf(table, "options");
  // The table's own row_format is the one in use; row_type is the one its CREATE TABLE asked for.
  o.rowFormat = uint8_t(numericProperty(options, "row_type"));
  o.keyBlockSize = uint16_t(numericProperty(options, "key_block_size"));
  o.avgRowLength = uint32_t(numericProperty(options, "avg_row_length"));
  o.statsSamplePages = uint16_t(numericProperty(options, "stats_sample_pages"));
  o.statsAutoRecalc = uint8_t(numericProperty(options, "stats_auto_recalc"));
  // The engine code derived from the name is what readColumns, readDefaults and tableOf test
  // against kEngineInnodb.
  def.engineCode = storageEngineCode(o.engineName);
  if (numericProperty(options, "pack_record") != 0) def.createOptions |= CreateOption::PackRecord;
  def.tableCharsetId = catalogueCollation(numberOf(table, "collation_id"));
  def.serverVersion = uint32_t(numberOf(table, "mysql_version_id"));
  // Set for every table read here, whatever the table's other options say.
  def.newTemporalFormat = true;
}

// The dictionary's rules: 1 NO ACTION, 2 RESTRICT, 3 CASCADE, 4 SET NULL, 5 SET DEFAULT.
ForeignRule foreignRuleOf(uint64_t rule) {
  // Code 2 and any unknown code fall to RESTRICT.
  switch (rule) {
    case 1: return ForeignRule::NoAction;
    case 3: return ForeignRule::Cascade;
    case 4: return ForeignRule::SetNull;
    case 5: return ForeignRule::SetDefault;
    default: return ForeignRule::Restrict;
  }
}

// The table's foreign keys, by name; a key's columns by their places among
// the definition's columns.
std::vector<ForeignKeyDefinition> foreignKeysOf(const JsonValue& table, const std::vector<JsonValue>& columns) {
  std::vector<ForeignKeyDefinition> keys;
  const std::vector<JsonValue>* listed = arrayOf(table, "foreign_keys");
  if (!listed) return keys;
  const std::string schema = textOf(table, "schema_ref");
  for (const JsonValue& key : *listed) {
    ForeignKeyDefinition f;
    f.name = textOf(key, "name");
    const std::string referencedSchema = textOf(key, "referenced_table_schema_name");
    // The referenced database is kept only when it differs from the table's own schema, so a
    // reference within the same schema stays unqualified.
    if (referencedSchema != schema) f.referencedDatabase = referencedSchema;
    f.referencedTable = textOf(key, "referenced_table_name");
    f.onDelete = foreignRuleOf(numberOf(key, "delete_rule"));
    f.onUpdate = foreignRuleOf(numberOf(key, "update_rule"));
    const std::vector<JsonValue>* elements = arrayOf(key, "elements");
    for (size_t i = 0; elements && i < elements->size(); ++i) {
      const JsonValue& element = (*elements)[i];
      const uint64_t at = numberOf(element, "column_opx", UINT64_MAX);
      // An element naming a column past the list is dropped together with its referenced column,
      // which keeps the two lists the same length.
      if (at >= columns.size()) continue;
      // Names are taken from the dictionary's column list, whose positions count system fields
      // too.
      f.columns.push_back(textOf(columns[at], "name"));
      f.referencedColumns.push_back(textOf(element, "referenced_column_name"));
    }
    keys.push_back(std::move(f));
  }
  // Sorting by name gives a fixed order, whatever order the dictionary lists the keys in.
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return keys;
}

// dd::Table::enum_partition_type (and enum_subpartition_type, its first
// seven), from 1: the PARTITION BY method each stands for.
constexpr const char* kPartitionMethods[] = {"HASH",        "KEY ALGORITHM = 1",        "KEY",
                                             "LINEAR HASH", "LINEAR KEY ALGORITHM = 1", "LINEAR KEY",
                                             "RANGE",       "LIST",                     "RANGE  COLUMNS",
                                             "LIST  COLUMNS", "KEY",                    "LINEAR KEY"};
constexpr uint64_t kListPartitioning = 8, kListColumnsPartitioning = 10;
constexpr uint64_t kDefaultByNumber = 3, kNotDefault = 1, kNoDefaultGiven = 0;  // enum_default_partitioning

// An unknown method code yields nullopt, which partitionClause turns into an unsupported error.
std::optional<std::string> partitionMethod(uint64_t type, const std::string& expression) {
  if (type < 1 || type > std::size(kPartitionMethods)) return std::nullopt;
  const std::string method = kPartitionMethods[type - 1];
  // The COLUMNS methods take their column list without a space, as the server writes them.
  return method + (method.ends_with("COLUMNS") ? "(" : " (") + expression + ")";
}

// A partition's VALUES: LESS THAN for a range, IN for a list, each value
// list by its list number, a list of several columns in parentheses.
std::string partitionValues(const JsonValue& partition, uint64_t type) {
  const std::vector<JsonValue>* values = arrayOf(partition, "values");
  // A partition with no values gets no VALUES text.
  if (!values || values->empty()) return {};
  std::vector<std::vector<std::string>> lists;
  for (const JsonValue& v : *values) {
    // list_num is clamped to the number of values so that a bad number cannot grow `lists` without
    // bound; gaps in the numbering leave empty lists.
    const size_t list = size_t(std::min<uint64_t>(numberOf(v, "list_num"), values->size()));
    if (lists.size() <= list) lists.resize(list + 1);
    // MAXVALUE takes precedence over NULL, which takes precedence over the value text.
    lists[list].push_back(flagOf(v, "max_value") ? "MAXVALUE" : flagOf(v, "null_value") ? "NULL" : textOf(v, "value_utf8"));
  }
  const bool isList = type == kListPartitioning || type == kListColumnsPartitioning;
  std::string text;
  for (const std::vector<std::string>& list : lists) {
    std::string joined;
    for (const std::string& v : list) joined += (joined.empty() ? "" : ",") + v;
    // Only LIST COLUMNS wraps a list of several values in parentheses.
    const bool parenthesized = type == kListColumnsPartitioning && list.size() > 1;
    text += (text.empty() ? "" : ",") + (parenthesized ? "(" + joined + ")" : joined);
  }
  // Example: the values 10 and MAXVALUE in one RANGE COLUMNS list give " VALUES LESS THAN
  // (10,MAXVALUE)", while a lone MAXVALUE drops the parentheses.
  if (!isList) return text == "MAXVALUE" ? " VALUES LESS THAN MAXVALUE" : " VALUES LESS THAN (" + text + ")";
  return " VALUES IN (" + text + ")";
}

std::string partitionOptions(const JsonValue& partition) {
  // The engine name is written as the dictionary gives it, and a non-empty comment is quoted with
  // quotedLiteral.
  std::string text = " ENGINE = " + textOf(partition, "engine");
  if (const std::string comment = textOf(partition, "comment"); !comment.empty()) text += " COMMENT = " + quotedLiteral(comment);
  return text;
}

// The PARTITION BY clause as MariaDB's .frm keeps it, from the table's
// partitioning: its method, the count where the partitions are the
// default ones, else each with its values and sub-partitions.
Result<std::string> partitionClause(const JsonValue& table, const std::vector<JsonValue>& partitions) {
  const uint64_t type = numberOf(table, "partition_type");
  auto method = partitionMethod(type, textOf(table, "partition_expression_utf8"));
  if (!method) return unsupported("the table is partitioned by method " + std::to_string(type) + ", which is not known");
  std::string clause = " PARTITION BY " + *method;
  const uint64_t subType = numberOf(table, "subpartition_type");
  const uint64_t subDefault = numberOf(table, "default_subpartitioning");
  // Callers pass a non-empty list, so front() is the first partition, whose sub-partitions supply
  // the count below.
  const std::vector<JsonValue>* firstSubs = arrayOf(partitions.front(), "subpartitions");
  if (subType != 0) {
    auto subMethod = partitionMethod(subType, textOf(table, "subpartition_expression_utf8"));
    if (!subMethod) return unsupported("the table is sub-partitioned by method " + std::to_string(subType) + ", which is not known");
    clause += "\nSUBPARTITION BY " + *subMethod;
    // SUBPARTITIONS n is written only when sub-partitioning is by number, using the first
    // partition's sub-partition count.
    if (subDefault == kDefaultByNumber && firstSubs) clause += "\nSUBPARTITIONS " + std::to_string(firstSubs->size());
  }
  const uint64_t partitionDefault = numberOf(table, "default_partitioning");
  // Partitions are listed one by one when they were given explicitly, when no default is recorded,
  // or when the sub-partitions were given explicitly; otherwise only the method and perhaps a
  // count are written.
  const bool listed = partitionDefault == kNotDefault || partitionDefault == kNoDefaultGiven ||
                      (subType != 0 && subDefault == kNotDefault);
  if (!listed) {
    if (partitionDefault == kDefaultByNumber) clause += "\nPARTITIONS " + std::to_string(partitions.size());
    return clause;
  }
  for (size_t i = 0; i < partitions.size(); ++i) {
    const JsonValue& p = partitions[i];
    clause += std::string(i == 0 ? "\n(" : ",\n ") + "PARTITION " + quoteIdentifier(textOf(p, "name")) + partitionValues(p, type);
    const std::vector<JsonValue>* subs = arrayOf(p, "subpartitions");
    // Sub-partitions given explicitly carry the engine and comment, and the partition itself then
    // gets none.
    if (subType != 0 && subDefault == kNotDefault && subs) {
      for (size_t k = 0; k < subs->size(); ++k) {
        clause += std::string(k == 0 ? "\n (" : ",\n  ") + "SUBPARTITION " + quoteIdentifier(textOf((*subs)[k], "name")) +
                  partitionOptions((*subs)[k]);
      }
      clause += ")";
    } else {
      clause += partitionOptions(p);
    }
  }
  return clause + ")";
}

// The name of a partition's data file after "TABLE#p#", from the name of
// its tablespace ("db/TABLE#p#p0#sp#p0sp0"), else from its own name.
std::string partitionFileName(const JsonValue& index, const std::string& name, const std::string& parent) {
  // Example: the tablespace "db/t#p#p0#sp#p0sp0" gives "p0#sp#p0sp0"; the marker is found
  // case-insensitively, but the returned text keeps its case.
  const std::string space = textOf(index, "tablespace_ref");
  const size_t marker = asciiLower(space).find("#p#");
  if (marker != std::string::npos) return space.substr(marker + 3);
  return parent.empty() ? name : parent + "#sp#" + name;
}

// Each leaf partition in the order of the definition, where its tree of
// the clustered index (the index at `clustered` among the table's) starts.
std::vector<StoredPartition> storedPartitionsOf(const std::vector<JsonValue>& partitions, size_t clustered) {
  std::vector<StoredPartition> stored;
  auto add = [&](const JsonValue& p, const std::string& parent) {
    StoredPartition s;
    s.name = textOf(p, "name");
    // The file name starts as the partition path and is replaced by partitionFileName when the
    // clustered index's entry is found.
    s.fileName = parent.empty() ? s.name : parent + "#sp#" + s.name;
    const std::vector<JsonValue>* indexes = arrayOf(p, "indexes");
    for (size_t i = 0; indexes && i < indexes->size(); ++i) {
      const JsonValue& index = (*indexes)[i];
      // Only the entry whose index_opx equals the clustered index's position is read; without one,
      // the root and id stay at their defaults.
      if (numberOf(index, "index_opx", UINT64_MAX) != clustered) continue;
      const std::string engine = textOf(index, "se_private_data");
      s.rootPage = uint32_t(numericProperty(engine, "root"));
      s.indexId = numericProperty(engine, "id");
      s.fileName = partitionFileName(index, s.name, parent);
    }
    stored.push_back(std::move(s));
  };
  for (const JsonValue& p : partitions) {
    const std::vector<JsonValue>* subs = arrayOf(p, "subpartitions");
    // A partition with sub-partitions is not a leaf: each of its sub-partitions is added in its
    // place, under the parent's name.
    if (!subs || subs->empty()) {
      add(p, {});
      continue;
    }
    for (const JsonValue& sub : *subs) add(sub, textOf(p, "name"));
  }
  return stored;
}

// InnoDB's account of the clustered index: its fields, where its tree (each
// partition's) starts, the columns added instantly.
Status readClusteredIndex(TableDefinition& def, const JsonValue& table, const std::vector<JsonValue>& indexes,
                          const ColumnPlaces& places) {
  const std::vector<JsonValue>* partitions = arrayOf(table, "partitions");
  const bool partitioned = partitions && !partitions->empty();
  // The clustered index is found through ColumnPlaces, so readColumns must already have run.
  const JsonValue* clustered = clusteredIndexOf(indexes, places);
  if (!clustered) return damaged("the table's definition names no clustered index");
  auto stored = storedIndexOf(*clustered, places, def, partitioned);
  if (!stored) return stored.failure();
  // Instant columns are read after the field list is complete, because their positions are field
  // indexes.
  if (Status instant = readOldInstantColumns(table, places, *stored); !instant) return instant;
  stored->sharedTablespaceFile = textOf(table, "tablespace_file");  // only the data dictionary names it
  def.clusteredIndex = std::move(*stored);
  // The clustered index's position is recovered by pointer subtraction, which works because
  // clusteredIndexOf returns a pointer into `indexes`.
  if (partitioned) def.storedPartitions = storedPartitionsOf(*partitions, size_t(clustered - indexes.data()));
  return Ok{};
}

Result<TableDefinition> tableOf(const JsonValue& table, const CollationCatalogue& catalogue) {
  const std::vector<JsonValue>* columns = arrayOf(table, "columns");
  const std::vector<JsonValue>* indexes = arrayOf(table, "indexes");
  if (!columns || !indexes) return damaged("the table's definition lacks its columns or indexes");
  // Checking every index's elements up front lets keyOf and storedIndexOf dereference them
  // directly.
  for (const JsonValue& index : *indexes) {
    if (!arrayOf(index, "elements")) return damaged("index " + textOf(index, "name") + " lacks its elements");
  }
  // Tables with the newer instant columns are refused before any work is done.
  if (Status instant = refuseInstantColumns(*columns); !instant) return instant.failure();
  TableDefinition def;
  readTableOptions(def, table);
  const std::vector<JsonValue>* partitions = arrayOf(table, "partitions");
  const bool partitioned = partitions && !partitions->empty();
  if (partitioned) {
    auto clause = partitionClause(table, *partitions);
    if (!clause) return clause.failure();
    def.options.partitioning = std::move(*clause);
  }
  auto places = readColumns(*columns, def, catalogue);
  if (!places) return places.failure();
  // readDefaults needs the columns in place, and it may record a problem without failing the
  // table.
  readDefaults(def, places->source);
  for (const JsonValue& index : *indexes) {
    // Hidden indexes are left out of the keys, but they still take part in finding the clustered
    // index below.
    if (!flagOf(index, "hidden")) def.keys.push_back(keyOf(index, *places));
  }
  // markKeyColumns runs only once every key is in place.
  markKeyColumns(def);
  def.foreignKeys = foreignKeysOf(table, *columns);
  if (def.engineCode != kEngineInnodb) return def;  // rows laid out as the row image
  if (Status stored = readClusteredIndex(def, table, *indexes, *places); !stored) return stored.failure();
  return def;
}

}  // namespace

namespace {

// The document and its table object, which must be there.
struct SdiDocument {
  JsonValue root;
  // Points into `root`, and lives as long as it does.
  const JsonValue* table = nullptr;
};

Result<SdiDocument> parseTableDocument(std::string_view json) {
  auto root = parseJson(json);
  if (!root) return root.failure().prefixed("the table's definition: ");
  SdiDocument document{std::move(*root)};
  document.table = document.root.find("dd_object");
  // Requires both the "Table" type marker and a dd_object that is a JSON object.
  if (textOf(document.root, "dd_object_type") != "Table" || !document.table ||
      document.table->kind != JsonValue::Kind::Object) {
    return damaged("the SDI record holds no table's definition");
  }
  return document;
}

SdiTable identityOf(const JsonValue& table) {
  SdiTable result;
  result.name = textOf(table, "name");
  result.schema = textOf(table, "schema_ref");
  // A missing "hidden" counts as visible; any other value marks the table internal.
  result.internal = numberOf(table, "hidden", kVisible) != kVisible;
  return result;
}

}  // namespace

// Only parses the document and names the table, without building its definition.
Result<SdiTable> sdiTableIdentity(std::string_view json) {
  auto document = parseTableDocument(json);
  if (!document) return document.failure();
  return identityOf(*document->table);
}

Result<SdiTable> definitionFromSdi(std::string_view json, const CollationCatalogue& catalogue) {
  auto document = parseTableDocument(json);
  if (!document) return document.failure();
  return definitionFromDdObject(*document->table, catalogue);
}

Result<SdiTable> definitionFromDdObject(const JsonValue& table, const CollationCatalogue& catalogue) {
  SdiTable result = identityOf(table);
  // The server's own tables are named, not read.
  if (result.internal) return result;
  auto def = tableOf(table, catalogue);
  if (!def) return def.failure();
  result.definition = std::move(*def);
  return result;
}

// Unlike definitionFromSdi, this builds the definition even for internal tables.
Result<TableDefinition> dictionaryTableDefinition(std::string_view json, const CollationCatalogue& catalogue) {
  auto document = parseTableDocument(json);
  if (!document) return document.failure();
  return tableOf(*document->table, catalogue);
}

// Parses without the Table check, so any SDI document yields the ids of every index entry that
// names a root, in document order.
Result<std::vector<uint64_t>> sdiIndexIds(std::string_view json) {
  auto document = parseJson(json);
  if (!document) return document.failure();
  std::vector<uint64_t> ids;
  collectIndexIds(*document, ids);
  return ids;
}

}  // namespace tavrin
