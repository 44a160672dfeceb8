#pragma once
// A table's rows made into output on several threads while they are read:
// the walk runs on the calling thread and copies its rows into batches;
// formatter threads each turn a batch into its output; one consumer takes
// the outputs in row order. The batches on their way are bounded, so memory
// stays bounded however large the table.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "tabledef/row_batch.h"
#include "tabledef/row_pieces.h"
#include "tabledef/row_values.h"

namespace tavrin {

// A batch is handed to a formatter at about this many bytes of rows, or rows.
inline constexpr size_t kPipelineBatchBytes = 256 << 10;
inline constexpr size_t kPipelineBatchRows = 4096;
inline bool isBatchFull(size_t bytes, size_t rows) {
  return bytes >= kPipelineBatchBytes || rows >= kPipelineBatchRows;
}
inline bool isBatchFull(const RowBatch& batch) { return isBatchFull(batch.bytes(), batch.rows()); }

// Counts rows as a batch holds them, without copying them: output made a
// row at a time is cut where a batch of the same rows would be full, so it
// is the same output.
class BatchMeter {
 public:
  void add(const RowValues& row) {
    if (rows_++ == 0) columns_ = row.size();
    for (size_t i = 0; i < std::min(columns_, row.size()); ++i) bytes_ += row[i].bytes.size();
  }
  bool full() const { return isBatchFull(bytes_, rows_); }
  bool empty() const { return rows_ == 0; }
  void clear() { bytes_ = rows_ = 0; }

 private:
  size_t bytes_ = 0, rows_ = 0, columns_ = 0;
};

// What the walk, the formatters and the consumer share. Outputs are handed
// on by number: a batch of the walk is one number, a piece of a table read
// in pieces one number of one or more parts.
template <class Out>
class RowExchange {
 public:
  explicit RowExchange(size_t maxInFlight) : maxInFlight_(maxInFlight) {}

  // The walk: waits while enough batches are on their way.
  void put(RowBatch batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ || put_ - taken_ < maxInFlight_; });
    if (abandoned_) return;
    waiting_.emplace_back(put_++, std::move(batch));
    changed_.notify_all();
  }
  void endInput() {
    std::lock_guard<std::mutex> lock(mutex_);
    inputEnded_ = true;
    changed_.notify_all();
  }
  // A formatter: the next batch with its number, or false when none will come.
  bool take(size_t& number, RowBatch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ || !waiting_.empty() || inputEnded_; });
    if (abandoned_ || waiting_.empty()) return false;
    number = waiting_.front().first;
    batch = std::move(waiting_.front().second);
    waiting_.pop_front();
    return true;
  }
  void done(size_t number, Out out) { donePart(number, std::move(out), true); }

  // A reader of pieces: the number of the next piece below `count`, waiting
  // while enough are on their way; false when none is left or wanted.
  bool claim(size_t& piece, size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ || put_ - taken_ < maxInFlight_; });
    if (abandoned_ || put_ >= std::min(count, pieceLimit_)) return false;
    piece = put_++;
    return true;
  }
  // A part of piece `number`'s output (none: the piece ends without one).
  // Parts of a piece the consumer has not reached wait while the outputs
  // waiting are many, so that memory stays bounded however long a piece.
  // `lastWanted`: no piece after this one is wanted; what came of them goes.
  void donePart(size_t number, std::optional<Out> out, bool last, bool lastWanted = false) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!last) {
      changed_.wait(lock, [&] {
        return abandoned_ || number == taken_ || number >= pieceLimit_ || outputs_.size() < maxInFlight_;
      });
    }
    if (abandoned_ || number >= pieceLimit_) return;
    outputs_.emplace(std::make_pair(number, parts_[number]++), Part{std::move(out), last});
    if (last) parts_.erase(number);
    if (lastWanted) {
      pieceLimit_ = number + 1;
      outputs_.erase(outputs_.lower_bound({pieceLimit_, 0}), outputs_.end());
    }
    changed_.notify_all();
  }
  // After the pieces: batches of a walk are numbered on from the last piece
  // wanted, their parts counted afresh (a piece dropped may have had some).
  void endPieces() {
    std::lock_guard<std::mutex> lock(mutex_);
    put_ = std::min(put_, pieceLimit_);
    pieceLimit_ = SIZE_MAX;
    parts_.clear();
  }

  // The consumer: the next output in row order, or false at the end.
  bool next(Out& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const auto key = std::make_pair(taken_, part_);
      changed_.wait(lock, [&] { return abandoned_ || outputs_.count(key) || (inputEnded_ && taken_ == put_); });
      if (abandoned_ || !outputs_.count(key)) return false;
      Part part = std::move(outputs_[key]);
      outputs_.erase(key);
      part_ = part.last ? 0 : part_ + 1;
      taken_ += part.last ? 1 : 0;
      changed_.notify_all();
      if (part.out) {
        out = std::move(*part.out);
        return true;
      }
    }
  }
  // Batches and outputs done with go back to be filled again: memory once
  // touched is reused, and no large block is grown afresh for every batch
  // (each new page of it a fault, slow in a virtual machine). All are kept:
  // no more are ever spare than were on their way at once.
  void recycleBatch(RowBatch batch) {
    batch.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    spareBatches_.push_back(std::move(batch));
  }
  RowBatch spareBatch() { return takeSpare(spareBatches_); }
  void recycleOutput(Out out) {
    out.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    spareOutputs_.push_back(std::move(out));
  }
  // A text made new has room for a batch's text from the start: grown by
  // doubling, it would be copied and its memory touched twice over.
  Out spareOutput() {
    Out out = takeSpare(spareOutputs_);
    if constexpr (std::is_same_v<Out, std::string>) out.reserve(2 * kPipelineBatchBytes);
    return out;
  }
  // Ends the work early: nothing more is put, taken or handed on.
  void abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
  }
  bool abandoned() {
    std::lock_guard<std::mutex> lock(mutex_);
    return abandoned_;
  }

 private:
  struct Part {
    std::optional<Out> out;
    bool last = true;
  };
  template <class T>
  T takeSpare(std::vector<T>& spares) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spares.empty()) return T{};
    T spare = std::move(spares.back());
    spares.pop_back();
    return spare;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  const size_t maxInFlight_;
  std::deque<std::pair<size_t, RowBatch>> waiting_;
  std::map<std::pair<size_t, size_t>, Part> outputs_;  // by number and part
  std::map<size_t, size_t> parts_;                     // parts handed on so far, by piece
  std::vector<RowBatch> spareBatches_;
  std::vector<Out> spareOutputs_;
  size_t put_ = 0, taken_ = 0, part_ = 0;
  size_t pieceLimit_ = SIZE_MAX;  // pieces from here on are not wanted
  bool inputEnded_ = false, abandoned_ = false;
};

// Walks the rows into the sink, asking `stopped` between pages.
using PipelineWalk = std::function<WalkEnd(const RowSink& sink, const std::function<bool()>& stopped)>;
// Formatter `formatter` turns a batch into an empty output to fill, so that
// each formatter keeps state of its own.
template <class Out>
using BatchFormat = std::function<void(unsigned formatter, const RowBatch& batch, Out& out)>;

// The same a row at a time: each row added to the output in turn, then the
// output finished (an SQL statement being filled is ended there).
template <class Out>
struct RowsFormat {
  std::function<void(unsigned formatter, const RowValues& row, Out& out)> add;
  std::function<void(unsigned formatter, Out& out)> finish = [](unsigned, Out&) {};

  BatchFormat<Out> forBatches() const {
    return [this](unsigned formatter, const RowBatch& batch, Out& out) {
      batch.forEach([&](const RowValues& row) { add(formatter, row, out); });
      finish(formatter, out);
    };
  }
};

// Runs `walk` on this thread and the formatters on threads of their own
// until the walk ends (or `stopRequested` says yes, or the consumer
// abandons the exchange); the input ends with it.
template <class Out>
WalkEnd feedRowPipeline(RowExchange<Out>& exchange, const PipelineWalk& walk, unsigned formatters,
                        const BatchFormat<Out>& format, const std::function<bool()>& stopRequested) {
  std::vector<std::thread> threads;
  for (unsigned f = 0; f < formatters; ++f) {
    threads.emplace_back([&, f] {
      size_t number = 0;
      for (RowBatch batch; exchange.take(number, batch);) {
        Out out = exchange.spareOutput();
        format(f, batch, out);
        exchange.recycleBatch(std::move(batch));
        exchange.done(number, std::move(out));
      }
    });
  }
  RowBatch batch;
  WalkEnd end = walk([&](const RowValues& row) {
    batch.add(row);
    if (!isBatchFull(batch)) return;
    exchange.put(std::move(batch));
    batch = exchange.spareBatch();
  }, [&] { return exchange.abandoned() || (stopRequested && stopRequested()); });
  if (!batch.empty()) exchange.put(std::move(batch));
  exchange.endInput();
  for (std::thread& t : threads) t.join();
  return end;
}

// Runs `walk` to its end through `formatters` formatters; `consume` runs on
// a thread of its own and takes the outputs by `next` until it is false,
// recycling them when done.
template <class Out>
WalkEnd runRowPipeline(const PipelineWalk& walk, unsigned formatters, const BatchFormat<Out>& format,
                       const std::function<void(RowExchange<Out>&)>& consume,
                       const std::function<bool()>& stopRequested = {}) {
  formatters = std::max(1u, formatters);
  RowExchange<Out> exchange(2 * size_t(formatters) + 2);
  std::thread consumer([&] { consume(exchange); });
  WalkEnd end = feedRowPipeline(exchange, walk, formatters, format, stopRequested);
  consumer.join();
  return end;
}

// The same for a table read in pieces: each of `workers` threads reads a
// piece and makes its rows into output as it reads them (no copy of a row
// is kept), its output cut into parts where a batch would end; where a
// piece leaves its plan, the pieces after it are dropped and the rest of
// the walk goes through the formatters as above.
template <class Out>
WalkEnd runPiecedPipeline(TablePieces& pieces, unsigned workers, const RowsFormat<Out>& format,
                          const std::function<void(RowExchange<Out>&)>& consume,
                          const std::function<bool()>& stopRequested = {}) {
  workers = std::max(1u, workers);
  RowExchange<Out> exchange(2 * size_t(workers) + 2);
  std::thread consumer([&] { consume(exchange); });
  const auto stopped = [&] { return exchange.abandoned() || (stopRequested && stopRequested()); };
  std::vector<PieceEnd> ends(pieces.count());
  std::vector<char> claimed(pieces.count(), 0);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      const std::unique_ptr<PieceReader> reader = pieces.reader();
      std::optional<Out> part;
      BatchMeter meter;
      const auto handOn = [&](size_t piece, bool last, bool lastWanted) {
        if (part) format.finish(w, *part);
        exchange.donePart(piece, std::move(part), last, lastWanted);
        part.reset();
        meter.clear();
      };
      for (size_t piece = 0; !stopped() && exchange.claim(piece, pieces.count());) {
        claimed[piece] = 1;
        PieceEnd end = reader->read(piece, [&](const RowValues& row) {
          if (!part) part = exchange.spareOutput();
          format.add(w, row, *part);
          meter.add(row);
          if (meter.full()) handOn(piece, false, false);
        }, stopped);
        handOn(piece, true, end.stopped || end.resume);
        ends[piece] = std::move(end);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  exchange.endPieces();
  PiecesRead read;
  for (size_t piece = 0; piece < pieces.count(); ++piece) {
    // A piece never begun: the work was stopped first.
    read.stopped = !claimed[piece];
    if (read.stopped || !read.add(std::move(ends[piece]))) break;
  }
  const PipelineWalk rest = [&](const RowSink& sink, const std::function<bool()>& restStopped) {
    return finishPieces(pieces, std::move(read), sink, restStopped);
  };
  WalkEnd end = feedRowPipeline(exchange, rest, workers, format.forBatches(), stopRequested);
  consumer.join();
  return end;
}

// Formatter threads for a machine: one per core (the walk and the consumer
// take less than a core between them).
inline unsigned pipelineFormatters() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace tavrin
