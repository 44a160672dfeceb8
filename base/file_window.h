#pragma once
// Reads a file through a window of its bytes, so that walks over many small
// records do not cost one system call each.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/bytes.h"
#include "base/file.h"

namespace tavrin {

// The first window is small and each next one twice the last, up to the
// window size: a page of rows is read without a megabyte's memory touched
// (each new page of it a fault, slow in a virtual machine), and a long
// walk soon reads a megabyte at a time.
inline constexpr size_t kFirstWindowSize = 64 << 10;

class FileWindow {
 public:
  explicit FileWindow(const ReadOnlyFile& file, size_t windowSize = 1 << 20);

  // Up to `length` bytes at `offset`: fewer at the end of the file. The view
  // stays valid until the next call.
  ByteView view(uint64_t offset, size_t length);
  // Whether the window at hand holds `length` bytes at `offset`.
  bool holds(uint64_t offset, size_t length) const {
    return offset >= windowStart_ && offset + length <= windowStart_ + windowBytes_;
  }

  uint64_t fileSize() const { return file_.size(); }
  // Windows that start before `end` stop there, unless what is asked for
  // goes past it: a walk over one range of the file reads none of the next
  // range's bytes but those its last row needs.
  void readUpTo(uint64_t end) { end_ = end; }

 private:
  const ReadOnlyFile& file_;
  size_t windowSize_;
  size_t nextSize_;  // of the next window
  // Taken once at the largest size the file needs and never cleared: pages
  // are touched only as windows are read into them, and a shorter window
  // after a longer one costs nothing.
  std::unique_ptr<uint8_t[]> window_;
  size_t windowCapacity_ = 0;
  size_t windowBytes_ = 0;  // read into the window at hand
  uint64_t windowStart_ = 0;
  uint64_t end_ = UINT64_MAX;
  std::vector<uint8_t> large_;  // reads longer than the window
};

}  // namespace tavrin
