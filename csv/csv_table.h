#pragma once
// The rows of a table of the CSV storage engine. Its data file (.CSV) holds
// them as text, a line each, every value as the server writes it: numbers
// bare, everything else in double quotes with ", \, newline and carriage
// return escaped by a backslash (\" \\ \n \r); a value is never NULL.
// Its meta file (.CSM, 35 bytes) counts the rows where the table was closed:
//   0 254   1 version (1)   2 rows (8 bytes, little-endian)   10 check point
//   (8)   18 AUTO_INCREMENT (8)   26 forced flushes (8)   34 crashed (1)
//
// Values are handed on as their text (FieldValue::asText), except those
// whose text is their stored bytes (strings, BLOBs, BIT).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/file.h"
#include "base/file_window.h"
#include "base/result.h"
#include "tabledef/row_values.h"
#include "tabledef/table_definition.h"

namespace tavrin {

struct CsvMeta {
  uint64_t rows = 0;
  bool crashed = false;
};

Result<CsvMeta> decodeCsvMeta(ByteView file);

// The values of one line of the data file (its newline left out), unescaped
// into `values`, or why the line is not a row of `columns` values.
Status splitCsvLine(ByteView line, size_t columns, std::vector<std::string>& values);

class CsvTable : public RowSource {
 public:
  // `metaPath` is the meta file where there is one.
  static Result<std::unique_ptr<CsvTable>> open(const TableDefinition& table, const std::string& dataPath,
                                                const std::optional<std::string>& metaPath);

  // RowSource: pages start at a byte position of the data file.
  PageStart firstPage() const override { return {}; }
  WalkEnd read(PageStart start, size_t maxRows, const RowSink& sink, const ReadOptions& options) override;
  size_t largeValueLimit() const override;
  std::optional<uint64_t> bytesToRead() const override { return data_.size(); }

 private:
  CsvTable(const TableDefinition& table, ReadOnlyFile data, std::optional<CsvMeta> meta, std::string metaProblem);
  // The line from `position`, without its newline, and where the next starts.
  ByteView lineAt(uint64_t position, uint64_t& next);
  void handOn(const RowSink& sink);
  // What the walk says once per reading of the whole table: the meta
  // file's state, and a count of rows other than the data file's.
  void reportTableWide(PageStart start, WalkEnd& end);

  const TableDefinition& table_;
  ReadOnlyFile data_;
  FileWindow window_;
  std::optional<CsvMeta> meta_;
  std::string metaProblem_;
  std::vector<std::string> texts_;
  std::vector<uint8_t> line_;  // a line longer than the window reads at once
  RowValues values_;
  std::vector<bool> asText_;  // per column: handed on as text, not as its stored bytes
  uint64_t rowsSoFar_ = 0;
  int64_t walkedTo_ = -1;  // where the walk from the first row has come to; -1 when it did not
};

}  // namespace tavrin
