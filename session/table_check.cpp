#include "session/table_check.h"

#include <algorithm>
#include <utility>

#include "render/value_renderer.h"
#include "session/table_rows.h"
#include "tabledef/row_pieces.h"
#include "tabledef/row_pipeline.h"

namespace tavrin {

std::string TableCheck::text() const {
  switch (verdict) {
    case Verdict::Sound: return "sound, " + std::to_string(rows) + " rows";
    case Verdict::Unreadable: return "unreadable: " + reason;
    case Verdict::Damaged:
    case Verdict::Incomplete: break;
  }
  std::string text = (verdict == Verdict::Damaged ? "damaged, " : "incomplete, ") + std::to_string(rows) + " rows read";
  for (const std::string& loss : losses()) text += "; " + loss;
  return text;
}

namespace {

// The rows of a part of the read, which is all a check makes of them.
struct RowCount {
  uint64_t rows = 0;
  void clear() { rows = 0; }
};

// Every row of the table read, on every worker's thread where it reads in
// pieces, each value decoded for the dates and times that no server stores.
// The rows are counted into `rowsRead` (where given) as the parts kept
// come out: a piece that leaves its plan is read again, and counted once.
WalkEnd readEveryRow(TableRows& table, std::vector<ValueRenderer>& workers, std::atomic<uint64_t>* rowsRead) {
  const auto count = [&](uint64_t rows) {
    if (rowsRead) rowsRead->fetch_add(rows, std::memory_order_relaxed);
  };
  const RowsFormat<RowCount> check{[&](unsigned f, const RowValues& row, RowCount& part) {
    workers[f].decode(row);
    ++part.rows;
  }};
  const ReadOptions options{true, false};
  const std::unique_ptr<TablePieces> pieces = workers.size() > 1 ? table.rows().pieces(options, kPieceBytes) : nullptr;
  WalkEnd end;
  if (pieces) {
    end = runPiecedPipeline<RowCount>(*pieces, unsigned(workers.size()), check, [&](RowExchange<RowCount>& parts) {
      for (RowCount part; parts.next(part);) count(part.rows);
    });
  } else {
    // Counted a batch of rows at a time.
    RowCount part;
    end = readAllRows(table.rows(), [&](const RowValues& row) {
      check.add(0, row, part);
      if (part.rows == kPipelineBatchRows) count(std::exchange(part.rows, 0));
    }, options);
    count(part.rows);
  }
  for (const ValueRenderer& w : workers) end.passedOver.merge(w.implausibleValues());
  return end;
}

}  // namespace

TableCheck checkTable(const RecoverySession& session, size_t tableIndex, const CollationCatalogue& catalogue,
                      const std::function<InnodbSystem()>& innodbSystem, std::atomic<uint64_t>* rowsRead,
                      unsigned threads) {
  TableCheck check;
  auto table = TableRows::open(session, tableIndex, catalogue, innodbSystem);
  if (!table) {
    check.verdict = Verdict::Unreadable;
    check.reason = table.reason();
    return check;
  }
  std::vector<ValueRenderer> workers;
  workers.reserve(std::max(1u, threads));
  for (unsigned t = 0; t < std::max(1u, threads); ++t) {
    workers.emplace_back((*table)->definition(), catalogue, TextForm{true, 0, TimeZone::utc()});
  }
  const WalkEnd end = readEveryRow(**table, workers, rowsRead);
  check.rows = end.rows;
  check.damage = end.passedOver;
  check.stop = end.stop;
  if (!check.damage.empty() || end.stoppedEarly()) {
    check.verdict = end.passedOver.onlyMissing() && !end.stoppedEarly() ? Verdict::Incomplete : Verdict::Damaged;
  }
  return check;
}

}  // namespace tavrin
