#pragma once
// MySQL 8's data dictionary: the tables of mysql.ibd (mysql.tables,
// columns, indexes, foreign_keys, table_partitions, ...) that describe
// every table of the server, also those whose own tablespace keeps no copy
// of the definition (a partitioned table whose first partition is gone).
//
// The dictionary tables are read by the definitions that mysql.ibd's own
// SDI keeps, and each table described is put together as the "dd_object"
// JSON that a table's SDI record holds, so that one reader makes the
// definitions of both.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "tabledef/collation_catalogue.h"

namespace tavrin {

struct DataDictionary {
  // The dd_object of each base table, by "schema/table" in lower case. A
  // table kept in a shared tablespace (mysql.ibd, a general tablespace)
  // also names its file as the dictionary does, relative to the data
  // folder or whole, in the member "tablespace_file", which no SDI has.
  std::map<std::string, JsonValue> tables;
  // What of the dictionary could not be read, each with its reason.
  std::vector<std::string> problems;

  const JsonValue* find(std::string_view schema, std::string_view table) const;
  // The user tables of the storage engine InnoDB in `schema`, by name.
  std::vector<std::string> innodbTablesOf(std::string_view schema) const;
};

// The dictionary of the mysql.ibd at `path`; fails only when none of it
// can be read.
Result<DataDictionary> readDataDictionary(const std::string& path, const CollationCatalogue& catalogue);

}  // namespace tavrin
