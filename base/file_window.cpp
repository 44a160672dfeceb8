/*
 * Serves views from one reused buffer and reads again only when a request falls outside it.
 * Windows double from kFirstWindowSize up to the window size, and stop at the readUpTo end and at
 * the file's end.
 */
#include "base/file_window.h"

#include <algorithm>

namespace tavrin {

FileWindow::FileWindow(const ReadOnlyFile& file, size_t windowSize)
    : file_(file), windowSize_(windowSize), nextSize_(std::min(windowSize, kFirstWindowSize)) {}

ByteView FileWindow::view(uint64_t offset, size_t length) {
  if (offset >= file_.size()) return {};
  length = size_t(std::min<uint64_t>(length, file_.size() - offset));
  if (holds(offset, length)) {
    return ByteView(window_.get() + (offset - windowStart_), length);
  }
  // An oversized request goes to a separate vector, leaving the window and its position untouched.
  if (length > windowSize_) {
    large_ = file_.readAt(offset, length);
    return ByteView(large_);
  }
  // No larger than what is left of the file: a small table's walk fills no megabyte.
  uint64_t wanted = std::min<uint64_t>(std::max(length, nextSize_), file_.size() - offset);
  nextSize_ = std::min(2 * nextSize_, windowSize_);
  // With end_ at 100 KiB, offset at 90 KiB, length 2 KiB and nextSize_ 64 KiB, the read shrinks to
  // 10 KiB.
  if (offset < end_) wanted = std::min(wanted, std::max<uint64_t>(length, end_ - offset));
  if (wanted > windowCapacity_) {
    // The buffer is sized once to the full window, or to the file if that is shorter.
    windowCapacity_ = size_t(std::min<uint64_t>(windowSize_, file_.size()));
    window_ = std::make_unique_for_overwrite<uint8_t[]>(windowCapacity_);
  }
  windowBytes_ = file_.readAt(offset, window_.get(), size_t(wanted));
  windowStart_ = offset;
  // A short read can leave fewer bytes than asked.
  return ByteView(window_.get(), std::min(length, windowBytes_));
}

}  // namespace tavrin
