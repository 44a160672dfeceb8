#pragma once
// The rows of a table as multi-row INSERT statements, or as the data of
// LOAD DATA, made by several threads at once while the rows are read and
// sent: a table that can be read in pieces is read and formatted piece by
// piece on every formatter's thread; any other is walked on one thread
// that copies its rows into batches for the formatters. One sender hands
// the statements on in row order.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tabledef/collation_catalogue.h"
#include "tabledef/row_pieces.h"
#include "tabledef/row_pipeline.h"
#include "tabledef/row_values.h"
#include "tabledef/table_definition.h"

namespace tavrin {

struct FormattedRows;

struct PipelineEnd {
  WalkEnd walk;
  uint64_t sent = 0;        // rows of the statements `send` took
  uint64_t unreadable = 0;  // rows sent with NULL for a value kept apart that could not be read
  Status failure = Ok{};    // the first refusal of `send`; nothing is sent after it
};

enum class RowsForm { Insert, LoadData };

class InsertPipeline {
 public:
  using Walk = PipelineWalk;
  // The rows to send: the table's pieces where it can be read in pieces,
  // else (or for what follows a piece that left its plan) the walk.
  struct Rows {
    Walk walk;
    std::unique_ptr<TablePieces> pieces;
  };
  // Takes one statement (without a terminator), or one load's data, holding `rows` rows.
  using Send = std::function<Status(std::string_view statement, uint64_t rows)>;

  // `columns` index the table's columns that the statements give values for.
  InsertPipeline(const TableDefinition& table, const CollationCatalogue& catalogue, std::string tableName,
                 std::vector<size_t> columns, unsigned formatters, RowsForm form = RowsForm::Insert);

  // The LOAD DATA statement that each load of the data goes with.
  std::string loadStatement() const;

  // Runs the walk to its end, or until `stopRequested` says yes or a
  // statement is refused.
  PipelineEnd run(const Rows& rows, const Send& send, const std::function<bool()>& stopRequested) const;

  // The LOAD DATA form: `load` runs one LOAD DATA whose data it takes from
  // `next` as the server asks for it (false: the load has all it gets), so
  // that rows are read, formatted and loaded at once. A load takes blocks
  // until it holds `bytesPerLoad`; loads follow until the rows end.
  using NextBlock = std::function<bool(std::string& block, uint64_t& rows)>;
  using Load = std::function<Status(const NextBlock& next)>;
  PipelineEnd runLoads(const Rows& rows, const Load& load, size_t bytesPerLoad,
                       const std::function<bool()>& stopRequested) const;

 private:
  using Exchange = RowExchange<FormattedRows>;
  std::vector<std::string> names() const;
  PipelineEnd runWith(const Rows& rows, const std::function<bool()>& stopRequested,
                      const std::function<void(Exchange&, PipelineEnd&, std::mutex&)>& sendAll) const;

  const TableDefinition& table_;
  const CollationCatalogue& catalogue_;
  std::string tableName_;
  std::vector<size_t> columns_;
  unsigned formatters_;
  RowsForm form_;
};

}  // namespace tavrin
