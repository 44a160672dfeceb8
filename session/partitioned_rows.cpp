/*
 * Chains the row sources of a table's partitions into one, reading them in vector order and moving
 * on to the next when one ends. A page start carries its partition's index in the bits above 32
 * and the partition's own page in the low 32 bits. Partitions with no row source are skipped while
 * reading and are reported once, when a walk starts at the first page. When one partition stops
 * early, its remaining rows are recorded as passed over and the walk goes on with the next.
 */
#include "session/partitioned_rows.h"

#include <algorithm>

namespace tavrin {

namespace {

constexpr int kPartitionShift = 32;
constexpr int64_t kInnerPageMask = 0xFFFFFFFF;

PageStart outer(size_t partition, PageStart inner) {
  // Any bits of the inner page above the low 32 are dropped. For example, partition 2 with inner
  // page 7 gives 2 << 32 | 7 = 8589934599.
  return {int64_t(partition) << kPartitionShift | (inner.page & kInnerPageMask), inner.position};
}

}  // namespace

PartitionedRows::PartitionedRows(std::vector<Partition> partitions) : partitions_(std::move(partitions)) {}

// Returns partitions_.size() when no readable partition remains at or after `index`.
size_t PartitionedRows::readableFrom(size_t index) const {
  while (index < partitions_.size() && !partitions_[index].rows) ++index;
  return index;
}

PageStart PartitionedRows::startOf(size_t index) const {
  const size_t readable = readableFrom(index);
  // kEndOfPages when no partition can be read at all.
  return readable < partitions_.size() ? outer(readable, partitions_[readable].rows->firstPage()) : kEndOfPages;
}

PageStart PartitionedRows::firstPage() const { return startOf(0); }

const RowSource* PartitionedRows::firstReadable() const {
  const size_t readable = readableFrom(0);
  return readable < partitions_.size() ? partitions_[readable].rows.get() : nullptr;
}

WalkEnd PartitionedRows::read(PageStart start, size_t maxRows, const RowSink& sink, const ReadOptions& options) {
  WalkEnd end;
  // Every partition without rows must carry a `problem`, because it is dereferenced here. A walk
  // that starts again from the first page reports them again.
  if (start == firstPage()) {
    // Partitions that cannot be read are told once, with the first page.
    for (const Partition& p : partitions_) {
      if (p.rows) continue;
      if (p.problem->kind == ErrorKind::Missing) {
        end.passedOver.missing(p.problem->reason, inPart("partition " + p.name), "partition");
      } else {
        end.passedOver.passOver("a partition that cannot be read (" + p.problem->reason + ")", inPart("partition " + p.name), "partition");
      }
    }
  }
  // kEndOfPages maps past the last partition, so the loop ends at once with atEnd set.
  size_t index = start == kEndOfPages ? partitions_.size() : size_t(uint64_t(start.page) >> kPartitionShift);
  PageStart inner{start.page & kInnerPageMask, start.position};
  while (true) {
    if (index >= partitions_.size() || !partitions_[index].rows) {
      end.atEnd = true;
      end.next = kEndOfPages;
      return end;
    }
    const Partition& p = partitions_[index];
    // Only the rows still allowed by maxRows are asked of this partition.
    WalkEnd part = p.rows->read(inner, maxRows - end.rows, sink, options);
    end.rows += part.rows;
    end.passedOver.merge(part.passedOver);
    if (part.stoppedEarly()) {
      // The other partitions are still read: only this one's rest is lost.
      end.passedOver.passOver("the rest of a partition (" + part.stop->reason + ")", inPart("partition " + p.name), "partition");
    } else if (!part.atEnd) {
      end.next = outer(index, part.next);
      return end;
    }
    // The partition is done, whether it ended or was cut short. The inner start is reset to the
    // next readable partition's first page, or left empty when none remains.
    index = readableFrom(index + 1);
    inner = index < partitions_.size() ? partitions_[index].rows->firstPage() : PageStart{};
    // The budget ran out exactly at a partition boundary, so `next` points at the start of the
    // following readable partition, and atEnd is set only when there is none.
    if (end.rows == maxRows) {
      end.next = startOf(index);
      end.atEnd = index >= partitions_.size();
      return end;
    }
  }
}

// Taken from the first readable partition alone, and 0 when none can be read.
size_t PartitionedRows::largeValueLimit() const {
  const RowSource* first = firstReadable();
  return first ? first->largeValueLimit() : 0;
}

// The largest value any readable partition reports; empty when none reports one.
std::optional<uint64_t> PartitionedRows::nextAutoIncrement() const {
  std::optional<uint64_t> next;
  for (const Partition& p : partitions_) {
    if (!p.rows) continue;
    const std::optional<uint64_t> own = p.rows->nextAutoIncrement();
    if (own && (!next || *own > *next)) next = own;
  }
  return next;
}

std::vector<uint16_t> PartitionedRows::keyBlockSizes() const {
  const RowSource* first = firstReadable();
  return first ? first->keyBlockSizes() : std::vector<uint16_t>{};
}

std::optional<uint64_t> PartitionedRows::bytesToRead() const {
  uint64_t total = 0;
  for (const Partition& partition : partitions_) {
    if (!partition.rows) continue;  // not read at all
    const std::optional<uint64_t> bytes = partition.rows->bytesToRead();
    if (!bytes) return std::nullopt;
    total += *bytes;
  }
  return total;
}

}  // namespace tavrin
