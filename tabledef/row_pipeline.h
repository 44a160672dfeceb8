#pragma once
// A table's rows made into output on several threads while they are read:
// the walk runs on the calling thread and copies its rows into batches;
// formatter threads each turn a batch into its output; one consumer takes
// the outputs in row order. The batches on their way are bounded, so memory
// stays bounded however large the table.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "tabledef/row_batch.h"
#include "tabledef/row_values.h"

namespace tavrin {

// A batch is handed to a formatter at about this many bytes of rows, or rows.
inline constexpr size_t kPipelineBatchBytes = 256 << 10;
inline constexpr size_t kPipelineBatchRows = 4096;
inline bool isBatchFull(const RowBatch& batch) {
  return batch.bytes() >= kPipelineBatchBytes || batch.rows() >= kPipelineBatchRows;
}

// What the walk, the formatters and the consumer share.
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
  void done(size_t number, Out out) {
    std::lock_guard<std::mutex> lock(mutex_);
    outputs_.emplace(number, std::move(out));
    changed_.notify_all();
  }
  // The consumer: the output of the next batch in row order, or false at the end.
  bool next(Out& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ || outputs_.count(taken_) || (inputEnded_ && taken_ == put_); });
    if (abandoned_ || !outputs_.count(taken_)) return false;
    out = std::move(outputs_[taken_]);
    outputs_.erase(taken_++);
    changed_.notify_all();
    return true;
  }
  // Batches and outputs done with go back to be filled again: memory once
  // touched is reused, and no large block is grown afresh for every batch.
  void recycleBatch(RowBatch batch) {
    batch.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (spareBatches_.size() < maxInFlight_) spareBatches_.push_back(std::move(batch));
  }
  RowBatch spareBatch() { return takeSpare(spareBatches_); }
  void recycleOutput(Out out) {
    out.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (spareOutputs_.size() < maxInFlight_) spareOutputs_.push_back(std::move(out));
  }
  Out spareOutput() { return takeSpare(spareOutputs_); }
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
  std::map<size_t, Out> outputs_;
  std::vector<RowBatch> spareBatches_;
  std::vector<Out> spareOutputs_;
  size_t put_ = 0, taken_ = 0;
  bool inputEnded_ = false, abandoned_ = false;
};

// Walks the rows into the sink, asking `stopped` between pages.
using PipelineWalk = std::function<WalkEnd(const RowSink& sink, const std::function<bool()>& stopped)>;

// Runs `walk` to its end (or until `stopRequested` says yes or the consumer
// abandons the exchange). Formatter `f` (of `formatters`) calls
// `format(f, batch, out)` with an empty output to fill, so that each keeps
// state of its own; `consume` runs on a thread of its own and takes the
// outputs by `next` until it is false, recycling them when done.
template <class Out>
WalkEnd runRowPipeline(const PipelineWalk& walk, unsigned formatters,
                       const std::function<void(unsigned formatter, const RowBatch& batch, Out& out)>& format,
                       const std::function<void(RowExchange<Out>&)>& consume,
                       const std::function<bool()>& stopRequested = {}) {
  formatters = std::max(1u, formatters);
  RowExchange<Out> exchange(2 * size_t(formatters) + 2);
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
  std::thread consumer([&] { consume(exchange); });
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
  consumer.join();
  return end;
}

// Formatter threads for a machine: one per core (the walk and the consumer
// take less than a core between them).
inline unsigned pipelineFormatters() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace tavrin
