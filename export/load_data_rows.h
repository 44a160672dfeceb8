#pragma once
// Rows as the data of LOAD DATA LOCAL INFILE, the server's fastest way in:
// one line a row, tab-separated fields with the statement's default
// escapes, read as CHARACTER SET binary so that no conversion touches a
// string's stored bytes. Columns whose values are UTF-8 text (ENUM, SET,
// JSON, UUID, INET, strings of a set the reader converts) go through a
// variable and CONVERT, BIT columns through their number.
//   LOAD DATA LOCAL INFILE 'rows' INTO TABLE `t` CHARACTER SET binary
//   (`id`, @v1) SET `kind` = CONVERT(@v1 USING utf8mb4)

#include <string>
#include <vector>

#include "render/time_zone.h"
#include "render/value.h"
#include "render/value_decoder.h"

namespace tavrin {

// A block of rows grows to about this size before it is loaded.
inline constexpr size_t kLoadDataBlockBytes = 1 << 20;

class LoadDataWriter {
 public:
  // `columns` index the table's columns that the rows give, named by `names`.
  LoadDataWriter(std::vector<size_t> columns, TimeZone zone);

  // The statement that loads a block into `table`.
  static std::string statement(const std::string& table, const std::vector<std::string>& names,
                               const ValueDecoder& decoder, const std::vector<size_t>& columns);

  // Adds one row; a block that is full is appended to `out`. A value kept
  // apart that could not be read is loaded as NULL, and false returned.
  bool addRow(std::string& out, const DecodedRow& row, const ValueDecoder& decoder);
  // Appends the block of the rows not yet written.
  void finish(std::string& out);

 private:
  std::vector<size_t> columns_;
  TimeZone zone_;
  std::string block_;
};

}  // namespace tavrin
