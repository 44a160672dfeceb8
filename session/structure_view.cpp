/*
 * Builds the structure view's rows for a table: one per column it shows, then one per foreign key,
 * listing the key's columns and what they refer to.
 */
#include "session/structure_view.h"

#include "tabledef/type_text.h"

namespace tavrin {

namespace {
// Joins names with ", " and puts no separator before the first, so {a, b} gives "a, b" and an
// empty list gives an empty string.
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}
}  // namespace

std::vector<StructureRow> structureRows(const TableDefinition& table, const CollationCatalogue& catalogue) {
  std::vector<StructureRow> rows;
  for (const ColumnDefinition& c : table.columns) {
    // System-hidden columns get no row.
    if (c.isSystemHidden()) continue;
    // A column in both keys is labelled Primary Key.
    rows.push_back({c.name, columnTypeText(c, table.tableCharsetId, catalogue), std::to_string(c.fieldLength),
                    c.nullable ? "True" : "False",
                    c.inPrimaryKey ? "Primary Key" : c.inUniqueKey ? "Unique Key" : ""});
  }
  // A foreign key after the columns: its columns, and what they refer to.
  for (const ForeignKeyDefinition& key : table.foreignKeys) {
    // The referenced database is prefixed only when it is named.
    std::string refers = key.name + ": " + (key.referencedDatabase.empty() ? "" : key.referencedDatabase + ".") +
                         key.referencedTable + " (" + listed(key.referencedColumns) + ")";
    // Restrict is left unstated; only other rules are added after the reference.
    if (key.onDelete != ForeignRule::Restrict) refers += std::string(" ON DELETE ") + foreignRuleName(key.onDelete);
    if (key.onUpdate != ForeignRule::Restrict) refers += std::string(" ON UPDATE ") + foreignRuleName(key.onUpdate);
    rows.push_back({listed(key.columns), "FOREIGN KEY", "", "", refers});
  }
  return rows;
}

}  // namespace tavrin
