#include "export/insert_pipeline.h"

#include "export/load_data_rows.h"
#include "export/sql_rows.h"
#include "render/value_renderer.h"
#include "tabledef/row_batch.h"
#include "tabledef/row_pipeline.h"

namespace tavrin {

// The statements (or LOAD DATA blocks) of a run of rows (a batch, or a
// part of a piece), each row counted in the statement it ends in.
struct FormattedRows {
  struct Statement {
    std::string text;
    uint64_t rows = 0;
  };
  std::vector<Statement> statements;
  uint64_t unreadable = 0;
  // The statement being filled, and the rows in it so far.
  std::string open;
  uint64_t pending = 0;
};

namespace {

// Makes a formatter's rows into statements; `terminator` is what the
// writer ends each with.
template <class Writer>
class StatementMaker {
 public:
  StatementMaker(ValueRenderer& renderer, Writer& writer, size_t terminator)
      : renderer_(renderer), writer_(writer), terminator_(terminator) {}

  void add(const RowValues& row, FormattedRows& formatted) {
    if (!writer_.addRow(formatted.open, renderer_.decode(row), renderer_.decoder())) ++formatted.unreadable;
    // A statement that is full comes out before the row that did not fit.
    if (!formatted.open.empty()) flush(formatted);
    ++formatted.pending;
  }
  void finish(FormattedRows& formatted) {
    writer_.finish(formatted.open);
    if (!formatted.open.empty()) flush(formatted);
  }

 private:
  void flush(FormattedRows& formatted) const {
    formatted.open.resize(formatted.open.size() - terminator_);
    formatted.statements.push_back({std::move(formatted.open), formatted.pending});
    formatted.open.clear();
    formatted.pending = 0;
  }

  ValueRenderer& renderer_;
  Writer& writer_;
  size_t terminator_;
};

}  // namespace

InsertPipeline::InsertPipeline(const TableDefinition& table, const CollationCatalogue& catalogue,
                               std::string tableName, std::vector<size_t> columns, unsigned formatters, RowsForm form)
    : table_(table),
      catalogue_(catalogue),
      tableName_(std::move(tableName)),
      columns_(std::move(columns)),
      formatters_(std::max(1u, formatters)),
      form_(form) {}

std::vector<std::string> InsertPipeline::names() const {
  std::vector<std::string> names;
  for (size_t i : columns_) names.push_back(table_.columns[i].name);
  return names;
}

std::string InsertPipeline::loadStatement() const {
  return LoadDataWriter::statement(tableName_, names(), ValueDecoder(table_, catalogue_), columns_);
}

PipelineEnd InsertPipeline::run(const Rows& rows, const Send& send, const std::function<bool()>& stopRequested) const {
  const SqlInsertWriter writer(tableName_, names(), columns_, TimeZone::utc());
  return runWith(rows, stopRequested, [&](Exchange& exchange, PipelineEnd& end, std::mutex& endMutex) {
    StatementFiller filler(writer, [&](std::string_view statement, uint64_t count) {
      Status sent = send(statement, count);
      std::lock_guard<std::mutex> lock(endMutex);
      if (!sent) {
        end.failure = sent;
        exchange.abandon();
        return false;
      }
      end.sent += count;
      return true;
    });
    for (FormattedRows f; exchange.next(f);) {
      for (FormattedRows::Statement& s : f.statements) {
        if (!filler.add(std::move(s.text), s.rows)) return;
      }
      std::lock_guard<std::mutex> lock(endMutex);
      end.unreadable += f.unreadable;
    }
    filler.finish();
  });
}

PipelineEnd InsertPipeline::runLoads(const Rows& rows, const Load& load, size_t bytesPerLoad,
                                     const std::function<bool()>& stopRequested) const {
  return runWith(rows, stopRequested, [&](Exchange& exchange, PipelineEnd& end, std::mutex& endMutex) {
    // The blocks of the batch at hand, handed out one at a time.
    FormattedRows batch;
    size_t nextBlock = 0;
    bool inputEnded = false;
    const auto take = [&](std::string& block, uint64_t& rows) {
      while (nextBlock == batch.statements.size()) {
        if (inputEnded || !exchange.next(batch)) {
          inputEnded = true;
          return false;
        }
        nextBlock = 0;
        std::lock_guard<std::mutex> lock(endMutex);
        end.unreadable += batch.unreadable;
      }
      block = std::move(batch.statements[nextBlock].text);
      rows = batch.statements[nextBlock++].rows;
      return true;
    };
    // One load a turn, begun only once it has a block (an empty table, or
    // the rows ending with the load before, needs none): blocks until it
    // holds `bytesPerLoad`, or the rows end.
    std::string first;
    uint64_t firstRows = 0;
    while (take(first, firstRows)) {
      size_t bytes = 0;
      uint64_t rowsOfLoad = 0;
      bool firstGiven = false;
      const Status loaded = load([&](std::string& block, uint64_t& rows) {
        if (!firstGiven) {
          firstGiven = true;
          block = std::move(first);
          rows = firstRows;
        } else if (bytes >= bytesPerLoad || !take(block, rows)) {
          return false;
        }
        bytes += block.size();
        rowsOfLoad += rows;
        return true;
      });
      std::lock_guard<std::mutex> lock(endMutex);
      if (!loaded) {
        end.failure = loaded;
        exchange.abandon();
        return;
      }
      end.sent += rowsOfLoad;
    }
  });
}

PipelineEnd InsertPipeline::runWith(const Rows& rows, const std::function<bool()>& stopRequested,
                                    const std::function<void(Exchange&, PipelineEnd&, std::mutex&)>& sendAll) const {
  PipelineEnd end;
  std::mutex endMutex;
  const std::vector<std::string> names = this->names();
  const TimeZone utc = TimeZone::utc();
  // Each formatter's own.
  std::vector<ValueRenderer> renderers;
  std::vector<LoadDataWriter> loadWriters;
  std::vector<SqlInsertWriter> insertWriters;
  std::vector<StatementMaker<LoadDataWriter>> loadMakers;
  std::vector<StatementMaker<SqlInsertWriter>> insertMakers;
  for (unsigned f = 0; f < formatters_; ++f) {
    renderers.emplace_back(table_, catalogue_, TextForm{true, 0, utc});
    loadWriters.emplace_back(columns_, utc);
    insertWriters.emplace_back(tableName_, names, columns_, utc);
  }
  for (unsigned f = 0; f < formatters_; ++f) {
    // Each statement ends with the kStatementEnd the sender does not send.
    loadMakers.emplace_back(renderers[f], loadWriters[f], 0);
    insertMakers.emplace_back(renderers[f], insertWriters[f], kStatementEnd.size());
  }
  const bool loads = form_ == RowsForm::LoadData;
  const RowsFormat<FormattedRows> format{
      [&](unsigned f, const RowValues& row, FormattedRows& out) {
        loads ? loadMakers[f].add(row, out) : insertMakers[f].add(row, out);
      },
      [&](unsigned f, FormattedRows& out) { loads ? loadMakers[f].finish(out) : insertMakers[f].finish(out); }};
  const auto consume = [&](Exchange& exchange) { sendAll(exchange, end, endMutex); };
  end.walk = rows.pieces ? runPiecedPipeline<FormattedRows>(*rows.pieces, formatters_, format, consume, stopRequested)
                         : runRowPipeline<FormattedRows>(rows.walk, formatters_, format.forBatches(), consume,
                                                         stopRequested);
  return end;
}

}  // namespace tavrin
