/*
 * Turns decoded rows into LOAD DATA lines kept in a block held between calls, and builds the
 * statement those blocks go with. addRow hands a block over once it reaches kLoadDataBlockBytes,
 * before adding the next row. finish hands over what remains, so the caller must call it after the
 * last row or those rows are lost.
 */
#include "export/load_data_rows.h"

#include "render/value_text.h"
#include "tabledef/sql_text.h"

namespace tavrin {

LoadDataWriter::LoadDataWriter(std::vector<size_t> columns, TimeZone zone)
    : columns_(std::move(columns)), zone_(std::move(zone)) {}

std::string LoadDataWriter::statement(const std::string& table, const std::vector<std::string>& names,
                                      const ValueDecoder& decoder, const std::vector<size_t>& columns) {
  std::string targets, sets;
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnFormat& f = decoder.format(columns[i]);
    const std::string name = quoteIdentifier(names[i]);
    const std::string variable = "@v" + std::to_string(i);
    std::string set;
    // A column with bits loads through its variable, e.g. @v2 and SET `b` = CAST(@v2 AS UNSIGNED);
    // columns needing neither conversion load straight into their name.
    if (f.bits > 0) set = "CAST(" + variable + " AS UNSIGNED)";
    else if (f.valuesAreText && !f.textIsStoredBytes) set = "CONVERT(" + variable + " USING utf8mb4)";
    targets += (i ? ", " : "") + (set.empty() ? name : variable);
    if (!set.empty()) sets += (sets.empty() ? " SET " : ", ") + name + " = " + set;
  }
  return "LOAD DATA LOCAL INFILE 'rows' INTO TABLE " + quoteIdentifier(table) + " CHARACTER SET binary (" + targets +
         ")" + sets;
}

bool LoadDataWriter::addRow(std::string& out, const DecodedRow& row, const ValueDecoder& decoder) {
  // As INSERT statements are filled: a full block goes before the row that finds it full.
  if (block_.size() >= kLoadDataBlockBytes) finish(out);
  bool whole = true;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i) block_.push_back('\t');
    const size_t column = columns_[i];
    if (!appendLoadField(block_, row.values[column], decoder.format(column), zone_)) {
      block_ += "\\N";
      whole = false;
    }
  }
  block_.push_back('\n');
  return whole;
}

void LoadDataWriter::finish(std::string& out) {
  if (block_.empty()) return;
  // An empty `out` takes the block by swap, not copy, and the new block gets a quarter more room
  // than the limit, since a block can pass it by a row.
  if (out.empty()) {
    out.swap(block_);
    block_.clear();
    block_.reserve(kLoadDataBlockBytes + kLoadDataBlockBytes / 4);
  } else {
    out += block_;
    block_.clear();
  }
}

}  // namespace tavrin
