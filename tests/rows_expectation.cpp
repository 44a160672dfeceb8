/*
 * Renders the rows of a table as tab-ended lines and checks that reading it in pieces gives the
 * same lines and losses as one walk. allRowsOf reads the whole table through one renderer and
 * keeps what the walk passed over as losses. piecedRowsOf splits the rows into pieces of a byte
 * size and either reads them in order on this thread or hands them to the pipeline's formatters.
 * expectPiecesReadAsOneWalk opens the table anew for the one walk and for each pieced case, and
 * compares both the lines and the losses.
 */
#include "rows_expectation.h"

#include <gtest/gtest.h>

#include "render/value_renderer.h"
#include "tabledef/row_pipeline.h"
#include "test_support.h"

namespace tavrin::test {

namespace {

// A row's values in the export form, each followed by a tab.
std::string rowLine(ValueRenderer& renderer, const RowValues& row) {
  std::vector<std::string> cells;
  renderer.render(row, cells);
  std::string line;
  for (const std::string& cell : cells) line += cell + '\t';
  return line;
}

// The rows of a table read in pieces of about `pieceBytes` bytes of pages by
// `threads` threads (0: the pieces in order on this thread), as allRowsOf
// gives them; {"no pieces"} when the table is not read in pieces.
std::vector<std::string> piecedRowsOf(TableRows& table, size_t pieceBytes, unsigned threads,
                                      std::vector<std::string>& losses) {
  const std::unique_ptr<TablePieces> pieces = table.rows().pieces(ReadOptions{true, false}, pieceBytes);
  // Returning one marker line makes the later comparison with the one walk fail instead of
  // matching an empty result.
  if (!pieces) return {"no pieces"};
  std::vector<std::unique_ptr<ValueRenderer>> renderers;
  // Each thread index gets its own renderer; max(1u, threads) still makes index 0 when threads is
  // 0, which the in-order read uses.
  for (unsigned t = 0; t < std::max(1u, threads); ++t) {
    renderers.push_back(std::make_unique<ValueRenderer>(table.definition(), shippedCatalogue(), TextForm{true, 0, {}}));
  }
  const auto line = [&](unsigned t, const RowValues& row) { return rowLine(*renderers[t], row); };
  using Lines = std::vector<std::string>;
  Lines rows;
  WalkEnd end;
  if (threads == 0) {
    end = readPiecesInOrder(*pieces, [&](const RowValues& row) { rows.push_back(line(0, row)); }, [] {}, {});
  } else {
    end = runPiecedPipeline<Lines>(
        *pieces, threads,
        RowsFormat<Lines>{[&](unsigned t, const RowValues& row, Lines& out) { out.push_back(line(t, row)); }},
        [&](RowExchange<Lines>& outputs) {
          // next hands out each batch of lines in row order, so appending them rebuilds the walk's
          // order.
          for (Lines out; outputs.next(out);) rows.insert(rows.end(), out.begin(), out.end());
        });
  }
  losses = end.passedOver.lines();
  return rows;
}

}  // namespace

std::vector<std::string> allRowsOf(TableRows& table, std::vector<std::string>& losses) {
  ValueRenderer renderer(table.definition(), shippedCatalogue(), TextForm{true, 0, {}});
  std::vector<std::string> rows;
  const WalkEnd end = readAllRows(table.rows(), [&](const RowValues& row) { rows.push_back(rowLine(renderer, row)); },
                                  ReadOptions{true, false});
  losses = end.passedOver.lines();
  return rows;
}

std::vector<std::string> expectPiecesReadAsOneWalk(const TableOpener& open, size_t pageSize, const std::string& what) {
  auto table = open();
  EXPECT_TRUE(table) << what << ": " << (table ? "" : table.reason());
  if (!table) return {};
  std::vector<std::string> losses;
  const std::vector<std::string> rows = allRowsOf(**table, losses);
  // Cases: one and three pages a piece on this thread, then one page a piece on three threads and
  // four on two.
  for (const auto& [pagesPerPiece, threads] : {std::pair<size_t, unsigned>{1, 0}, {3, 0}, {1, 3}, {4, 2}}) {
    auto again = open();
    EXPECT_TRUE(again) << what;
    if (!again) continue;
    std::vector<std::string> piecedLosses;
    EXPECT_TRUE(piecedRowsOf(**again, pagesPerPiece * pageSize, threads, piecedLosses) == rows)
        << what << ", " << pagesPerPiece << " pages a piece on " << threads << " threads";
    EXPECT_EQ(piecedLosses, losses) << what << ", " << pagesPerPiece << " pages a piece on " << threads << " threads";
  }
  return losses;
}

}  // namespace tavrin::test
