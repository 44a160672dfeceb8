/*
 * PiecesRead gathers the ends of pieces in order until one stops or leaves its plan.
 * readPiecesInOrder reads them that way on one thread. finishPieces then either ends the walk as
 * stopped or hands the rest to the table's own walk through readRest.
 */
#include "tabledef/row_pieces.h"

#include <utility>

namespace tavrin {

bool PiecesRead::add(PieceEnd piece) {
  end.rows += piece.rows;
  end.passedOver.merge(piece.passedOver);
  // Overwritten by each piece, which is why callers stop adding once this returns false.
  stopped = piece.stopped;
  resume = piece.resume;
  return !stopped && !resume;
}

WalkEnd readPiecesInOrder(TablePieces& pieces, const RowSink& sink, const std::function<void()>& pieceDone,
                          const std::function<bool()>& stopped) {
  const std::unique_ptr<PieceReader> reader = pieces.reader();
  PiecesRead read;
  for (size_t piece = 0; piece < pieces.count(); ++piece) {
    const bool goesOn = read.add(reader->read(piece, sink, stopped));
    // Called for the piece that ended the run too, before leaving the loop.
    pieceDone();
    if (!goesOn) break;
  }
  return finishPieces(pieces, std::move(read), sink, stopped);
}

WalkEnd finishPieces(TablePieces& pieces, PiecesRead read, const RowSink& sink,
                     const std::function<bool()>& stopped) {
  // A stopped read is not resumed. It ends at once, with the reason "stopped" and atEnd set.
  if (read.stopped) {
    read.end.stop = ioFailure("stopped");
    read.end.atEnd = true;
    return std::move(read.end);
  }
  // Taken before read.end is moved, since readRest needs the count of rows so far.
  const uint64_t rows = read.end.rows;
  return joinWalks(std::move(read.end), pieces.readRest(read.resume, rows, sink, stopped));
}

}  // namespace tavrin
