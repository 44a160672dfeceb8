#pragma once
// A table read in pieces, each on whichever thread takes it: the pieces in
// order hold the rows a walk from the first page would hand on, in the same
// order. A piece follows the table's own links from page to page and checks
// them against the plan it was cut from; where they part, the piece ends
// there and the walk goes on from that point on one thread, as it would
// have without pieces, so damage is met and told just as a walk meets it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "tabledef/row_values.h"

namespace tavrin {

// About this many bytes of pages make a piece: enough that a piece costs
// little to hand out and is read in one run, few enough that the rows of
// the pieces in flight stay small.
inline constexpr size_t kPieceBytes = 1 << 20;

// Where the walk goes on after a piece that left its plan: only the table
// that cut the pieces knows what the numbers mean.
struct PieceResume {
  int64_t page = 0;
  int64_t previous = 0;
  size_t planned = 0;  // the pages of the plan read before it
};

struct PieceEnd {
  size_t rows = 0;
  DamageReport passedOver;
  bool stopped = false;               // `stopped` said yes between two pages
  std::optional<PieceResume> resume;  // the piece left its plan: the walk goes on from here
};

// Reads pieces on one thread; each thread has one of its own.
class PieceReader {
 public:
  virtual ~PieceReader() = default;
  // The rows of piece `piece`, asking `stopped` between pages.
  virtual PieceEnd read(size_t piece, const RowSink& sink, const std::function<bool()>& stopped) = 0;
};

class TablePieces {
 public:
  virtual ~TablePieces() = default;
  virtual size_t count() const = 0;
  virtual std::unique_ptr<PieceReader> reader() const = 0;
  // The walk after the last piece (`resume` empty) or from where a piece
  // left its plan, to the table's end: on the calling thread. `rowsSoFar`:
  // the rows the pieces before it gave.
  virtual WalkEnd readRest(const std::optional<PieceResume>& resume, uint64_t rowsSoFar, const RowSink& sink,
                           const std::function<bool()>& stopped) = 0;
};

// The walk's end of pieces read in order: the rows and what they passed
// over; `stopped` when one was stopped. Where one left its plan, `resume`
// says where the walk goes on.
struct PiecesRead {
  WalkEnd end;
  bool stopped = false;
  std::optional<PieceResume> resume;
  // Adds the end of the next piece; false when no piece after it counts.
  bool add(PieceEnd piece);
};

// Every row of `pieces` on the calling thread: `pieceDone` after each piece.
WalkEnd readPiecesInOrder(TablePieces& pieces, const RowSink& sink, const std::function<void()>& pieceDone,
                          const std::function<bool()>& stopped);

// The rest of the walk after the pieces: the table's own walk to its end.
WalkEnd finishPieces(TablePieces& pieces, PiecesRead read, const RowSink& sink,
                     const std::function<bool()>& stopped);

}  // namespace tavrin
