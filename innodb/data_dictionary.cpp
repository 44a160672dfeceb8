/*
 * Rebuilds, from the rows of the mysql schema's dictionary tables in mysql.ibd, a JSON description
 * of each base table shaped like its SDI. `readDataDictionary` collects the SDI definitions of the
 * mysql tables, `readTable` reads each dictionary table through InnodbTable with those definitions
 * and turns every row into an object of its columns, `readTables` groups the child rows by their
 * parent's id, and `describe` attaches names, columns, indexes, foreign keys, partitions and the
 * tablespace file to each table row. A dictionary table that cannot be read adds a line to
 * `problems` and yields no rows. Only an unreadable or empty `tables` fails the whole read.
 */
#include "innodb/data_dictionary.h"

#include <algorithm>

#include "base/text.h"
#include "innodb/innodb_table.h"
#include "innodb/sdi.h"
#include "tabledef/sdi_definition.h"

namespace tavrin {

namespace {

constexpr uint64_t kBaseTable = 1;  // mysql.tables.type: 'BASE TABLE'
using Rows = std::vector<JsonValue>;

JsonValue number(uint64_t value) {
  JsonValue v;
  v.kind = JsonValue::Kind::Number;
  v.text = std::to_string(value);
  return v;
}

JsonValue text(std::string value) {
  JsonValue v;
  v.kind = JsonValue::Kind::String;
  v.text = std::move(value);
  return v;
}

JsonValue flag(bool value) {
  JsonValue v;
  v.kind = JsonValue::Kind::Boolean;
  v.boolean = value;
  return v;
}

JsonValue array(Rows items) {
  JsonValue v;
  v.kind = JsonValue::Kind::Array;
  v.items = std::move(items);
  return v;
}

// Makes `object` an object and appends the pair without checking whether the key is already there.
void set(JsonValue& object, std::string key, JsonValue value) {
  object.kind = JsonValue::Kind::Object;
  object.keys.push_back(std::move(key));
  object.items.push_back(std::move(value));
}

// A missing or non-unsigned member reads as 0, so rows lacking their grouping column all land in
// group 0.
uint64_t numberOf(const JsonValue& row, std::string_view key) {
  const JsonValue* v = row.find(key);
  return v && v->asUnsigned() ? *v->asUnsigned() : 0;
}

std::string textOf(const JsonValue& row, std::string_view key) {
  const JsonValue* v = row.find(key);
  return v ? v->text : std::string();
}

// Only the presence of the NAME_null member that addValue writes counts; the flag's value is not
// read.
bool isNull(const JsonValue& row, std::string_view key) { return row.find(std::string(key) + "_null") != nullptr; }

// A value of a dictionary table as its SDI writes it: integers and enum
// positions as numbers, text as text; NULL as the flag NAME_null.
void addValue(JsonValue& row, const ColumnDefinition& c, const FieldValue& value) {
  if (value.isNull) {
    set(row, c.name + "_null", flag(true));
    return;
  }
  const ByteView bytes = value.bytes;
  switch (c.fieldType) {
    case FieldType::Tiny:
    case FieldType::Short:
    case FieldType::Int24:
    case FieldType::Long:
    case FieldType::LongLong:
    case FieldType::Enum:
    case FieldType::Set: {
      uint64_t n = 0;
      // Little-endian, at most 8 bytes: the bytes 0x2C 0x01 give 0x012C, that is 300.
      for (size_t i = std::min<size_t>(bytes.size(), 8); i-- > 0;) n = n << 8 | bytes[i];
      set(row, c.name, number(n));
      return;
    }
    case FieldType::Varchar:
    case FieldType::String:
    case FieldType::VarString:
    case FieldType::TinyBlob:
    case FieldType::Blob:
    case FieldType::MediumBlob:
    case FieldType::LongBlob: set(row, c.name, text(std::string(bytes.chars()))); return;
    // Nothing is set, so the column is absent from the object and numberOf or textOf read it as 0
    // or empty text.
    default: return;  // times the description does not need
  }
}

// `problems` refers to the dictionary's own list, so the dictionary must outlive every read made
// through this source.
struct DictionarySource {
  std::string path;
  std::map<std::string, std::string> definitions;  // the SDI of each dictionary table, by name
  const CollationCatalogue& catalogue;
  std::vector<std::string>& problems;
};

// Every row of dictionary table `name`, each as an object of its columns.
Rows readTable(const DictionarySource& source, const std::string& name) {
  const auto json = source.definitions.find(name);
  // A missing or unreadable table is reported and read as empty, so the description goes on
  // without its rows.
  if (json == source.definitions.end()) {
    source.problems.push_back("mysql." + name + ": mysql.ibd keeps no definition of it");
    return {};
  }
  auto def = dictionaryTableDefinition(json->second, source.catalogue);
  if (!def) {
    source.problems.push_back("mysql." + name + ": " + def.reason());
    return {};
  }
  auto table = InnodbTable::open(*def, "mysql/" + name, source.path, {}, source.catalogue);
  if (!table) {
    source.problems.push_back("mysql." + name + ": " + table.reason());
    return {};
  }
  Rows rows;
  const WalkEnd end = readAllRows(**table, [&](const RowValues& values) {
    JsonValue row;
    for (size_t i = 0; i < values.size() && i < def->columns.size(); ++i) addValue(row, def->columns[i], values[i]);
    rows.push_back(std::move(row));
  }, ReadOptions{true, false});
  // Rows read before a stop are kept; what was passed over or where the walk ended is only
  // reported.
  for (const std::string& line : lossLines(end.passedOver, end.stop)) {
    source.problems.push_back("mysql." + name + ": " + line);
  }
  return rows;
}

// Rows grouped by one of their columns, each group in the order of another.
std::map<uint64_t, Rows> groupedBy(Rows rows, std::string_view key, std::string_view order) {
  // Sorting before grouping leaves each group in `order`; being stable, it keeps the read order of
  // equal positions: ordinal positions 3, 1, 2 of one table come out 1, 2, 3.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const JsonValue& a, const JsonValue& b) { return numberOf(a, order) < numberOf(b, order); });
  std::map<uint64_t, Rows> groups;
  for (JsonValue& row : rows) groups[numberOf(row, key)].push_back(std::move(row));
  return groups;
}

// The dictionary's tables read once, grouped as the descriptions need them.
struct Tables {
  std::map<uint64_t, std::string> schemaNames, tablespaceNames, tablespaceFiles;
  std::map<uint64_t, Rows> columns, valueNames, indexes, indexElements, foreignKeys, foreignKeyElements, partitions,
      partitionValues, partitionIndexes;
};

Tables readTables(const DictionarySource& source) {
  Tables t;
  // A repeated id keeps the last name read here, while tablespaceFiles uses emplace and keeps the
  // first file.
  for (const JsonValue& row : readTable(source, "schemata")) t.schemaNames[numberOf(row, "id")] = textOf(row, "name");
  for (const JsonValue& row : readTable(source, "tablespaces")) t.tablespaceNames[numberOf(row, "id")] = textOf(row, "name");
  for (const JsonValue& row : readTable(source, "tablespace_files")) {
    t.tablespaceFiles.emplace(numberOf(row, "tablespace_id"), textOf(row, "file_name"));
  }
  t.columns = groupedBy(readTable(source, "columns"), "table_id", "ordinal_position");
  t.valueNames = groupedBy(readTable(source, "column_type_elements"), "column_id", "element_index");
  t.indexes = groupedBy(readTable(source, "indexes"), "table_id", "ordinal_position");
  t.indexElements = groupedBy(readTable(source, "index_column_usage"), "index_id", "ordinal_position");
  t.foreignKeys = groupedBy(readTable(source, "foreign_keys"), "table_id", "id");
  t.foreignKeyElements = groupedBy(readTable(source, "foreign_key_column_usage"), "foreign_key_id", "ordinal_position");
  t.partitions = groupedBy(readTable(source, "table_partitions"), "table_id", "number");
  t.partitionValues = groupedBy(readTable(source, "table_partition_values"), "partition_id", "list_num");
  t.partitionIndexes = groupedBy(readTable(source, "index_partitions"), "partition_id", "index_id");
  return t;
}

const Rows& rowsOf(const std::map<uint64_t, Rows>& groups, uint64_t id) {
  // A static empty list lets a missing id return a reference like a found one.
  static const Rows kNone;
  const auto found = groups.find(id);
  return found == groups.end() ? kNone : found->second;
}

// Each id's place in its list, as the SDI's "_opx" members name it.
std::map<uint64_t, uint64_t> placesOf(const Rows& rows) {
  std::map<uint64_t, uint64_t> places;
  // Indexes come from the sorted group, so a place matches the element's position in the arrays
  // columnsOf and indexesOf emit; a repeated id keeps its last place.
  for (size_t i = 0; i < rows.size(); ++i) places[numberOf(rows[i], "id")] = i;
  return places;
}

uint64_t placeOf(const std::map<uint64_t, uint64_t>& places, uint64_t id) {
  const auto found = places.find(id);
  // An id outside the table's list gets UINT64_MAX as its place.
  return found == places.end() ? UINT64_MAX : found->second;
}

JsonValue columnsOf(const Tables& t, uint64_t tableId) {
  // A copy, since the grouped rows are shared and const.
  Rows columns = rowsOf(t.columns, tableId);
  for (JsonValue& column : columns) {
    // The SDI keeps the binary default and the value names in base64.
    for (size_t i = 0; i < column.keys.size(); ++i) {
      // Only a present default is re-encoded; a NULL default has default_value_null instead and is
      // left alone.
      if (column.keys[i] == "default_value") column.items[i].text = base64Encoded(column.items[i].text);
    }
    Rows names;
    for (const JsonValue& element : rowsOf(t.valueNames, numberOf(column, "id"))) {
      JsonValue name;
      set(name, "name", text(base64Encoded(textOf(element, "name"))));
      set(name, "index", number(numberOf(element, "element_index")));
      names.push_back(std::move(name));
    }
    // Only columns with value names (ENUM or SET elements) get an elements array.
    if (!names.empty()) set(column, "elements", array(std::move(names)));
  }
  return array(std::move(columns));
}

JsonValue indexesOf(const Tables& t, uint64_t tableId, const std::map<uint64_t, uint64_t>& columnPlaces) {
  Rows indexes = rowsOf(t.indexes, tableId);
  for (JsonValue& index : indexes) {
    Rows elements = rowsOf(t.indexElements, numberOf(index, "id"));
    // A column with id 42 that is third by ordinal position gets column_opx 2.
    for (JsonValue& element : elements) set(element, "column_opx", number(placeOf(columnPlaces, numberOf(element, "column_id"))));
    set(index, "elements", array(std::move(elements)));
  }
  return array(std::move(indexes));
}

JsonValue foreignKeysOf(const Tables& t, uint64_t tableId, const std::map<uint64_t, uint64_t>& columnPlaces) {
  Rows keys = rowsOf(t.foreignKeys, tableId);
  for (JsonValue& key : keys) {
    set(key, "referenced_table_schema_name", text(textOf(key, "referenced_table_schema")));
    Rows elements = rowsOf(t.foreignKeyElements, numberOf(key, "id"));
    for (JsonValue& element : elements) set(element, "column_opx", number(placeOf(columnPlaces, numberOf(element, "column_id"))));
    set(key, "elements", array(std::move(elements)));
  }
  return array(std::move(keys));
}

// A partition with its values, its parts of the indexes (each naming its
// tablespace) and its sub-partitions.
JsonValue partitionOf(const Tables& t, JsonValue partition, const Rows& all, const std::map<uint64_t, uint64_t>& indexPlaces) {
  const uint64_t id = numberOf(partition, "id");
  Rows values = rowsOf(t.partitionValues, id);
  // null_value is true exactly when value_utf8 was stored as NULL.
  for (JsonValue& value : values) set(value, "null_value", flag(isNull(value, "value_utf8")));
  set(partition, "values", array(std::move(values)));
  Rows indexes = rowsOf(t.partitionIndexes, id);
  for (JsonValue& index : indexes) {
    set(index, "index_opx", number(placeOf(indexPlaces, numberOf(index, "index_id"))));
    const auto space = t.tablespaceNames.find(numberOf(index, "tablespace_id"));
    // An unknown tablespace id leaves tablespace_ref out.
    if (space != t.tablespaceNames.end()) set(index, "tablespace_ref", text(space->second));
  }
  set(partition, "indexes", array(std::move(indexes)));
  Rows subpartitions;
  for (const JsonValue& sub : all) {
    // Sub-partitions are looked up in the table's partition list; each is described with an empty
    // list, so the nesting stops one level down.
    if (!isNull(sub, "parent_partition_id") && numberOf(sub, "parent_partition_id") == id) {
      subpartitions.push_back(partitionOf(t, sub, {}, indexPlaces));
    }
  }
  set(partition, "subpartitions", array(std::move(subpartitions)));
  return partition;
}

JsonValue partitionsOf(const Tables& t, uint64_t tableId, const std::map<uint64_t, uint64_t>& indexPlaces) {
  const Rows& all = rowsOf(t.partitions, tableId);
  Rows partitions;
  for (const JsonValue& p : all) {
    // Only partitions without a parent start a tree here; the others appear as sub-partitions.
    if (isNull(p, "parent_partition_id")) partitions.push_back(partitionOf(t, p, all, indexPlaces));
  }
  return array(std::move(partitions));
}

// A table of the dictionary as its SDI would describe it.
JsonValue describe(const Tables& t, JsonValue table) {
  const uint64_t id = numberOf(table, "id");
  const auto schema = t.schemaNames.find(numberOf(table, "schema_id"));
  set(table, "schema_ref", text(schema == t.schemaNames.end() ? std::string() : schema->second));
  const std::map<uint64_t, uint64_t> columnPlaces = placesOf(rowsOf(t.columns, id));
  const std::map<uint64_t, uint64_t> indexPlaces = placesOf(rowsOf(t.indexes, id));
  set(table, "columns", columnsOf(t, id));
  set(table, "indexes", indexesOf(t, id, columnPlaces));
  set(table, "foreign_keys", foreignKeysOf(t, id, columnPlaces));
  set(table, "partitions", partitionsOf(t, id, indexPlaces));
  // A file is named only when the table has a tablespace id and that id has a file row.
  if (!isNull(table, "tablespace_id")) {
    const auto file = t.tablespaceFiles.find(numberOf(table, "tablespace_id"));
    if (file != t.tablespaceFiles.end()) set(table, "tablespace_file", text(file->second));
  }
  return table;
}

}  // namespace

const JsonValue* DataDictionary::find(std::string_view schema, std::string_view table) const {
  // Keys are the lower-cased "schema/table" that readDataDictionary stores, so a lookup ignores
  // ASCII case.
  const auto found = tables.find(asciiLower(std::string(schema) + "/" + std::string(table)));
  return found == tables.end() ? nullptr : &found->second;
}

std::vector<std::string> DataDictionary::innodbTablesOf(std::string_view schema) const {
  constexpr uint64_t kVisible = 1;  // mysql.tables.hidden
  std::vector<std::string> names;
  for (const auto& [key, table] : tables) {
    // The schema must match exactly, while the engine is compared lower-cased.
    if (textOf(table, "schema_ref") == schema && asciiLower(textOf(table, "engine")) == "innodb" &&
        numberOf(table, "hidden") == kVisible) {
      names.push_back(textOf(table, "name"));
    }
  }
  return names;
}

Result<DataDictionary> readDataDictionary(const std::string& path, const CollationCatalogue& catalogue) {
  auto space = Tablespace::open(path);
  if (!space) return space.failure();
  auto records = readSdi(*space);
  if (!records) return records.failure();
  DataDictionary dictionary;
  DictionarySource source{path, {}, catalogue, dictionary.problems};
  for (const SdiRecord& record : *records) {
    // Only table records of the mysql schema give definitions; a repeated name keeps the first
    // record.
    if (record.type != kSdiTypeTable) continue;
    auto identity = sdiTableIdentity(record.json);
    if (identity && identity->schema == "mysql") source.definitions.emplace(identity->name, record.json);
  }
  const Rows tables = readTable(source, "tables");
  // Without any table rows nothing can be described, so this is the one failure; its reason is the
  // first problem met, if any.
  if (tables.empty()) {
    const std::string why = dictionary.problems.empty() ? "it describes no table" : dictionary.problems.front();
    return damaged(path + ": no table of the data dictionary can be read (" + why + ")");
  }
  const Tables t = readTables(source);
  for (const JsonValue& table : tables) {
    // Rows whose type is not a base table are skipped.
    if (numberOf(table, "type") != kBaseTable) continue;
    JsonValue described = describe(t, table);
    const std::string key = asciiLower(textOf(described, "schema_ref") + "/" + textOf(described, "name"));
    // Two tables with the same lower-cased key keep the first one read.
    dictionary.tables.emplace(key, std::move(described));
  }
  return dictionary;
}

}  // namespace tavrin
