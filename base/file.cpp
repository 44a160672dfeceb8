/*
 * Opens files only for reading and reads them at absolute offsets with pread, so one ReadOnlyFile
 * can serve several threads without a shared file position. The length taken by fstat at open
 * bounds readAll and dataFrom, even if the file changes later. Every read adds its byte count to
 * one process-wide atomic total that progress reports read. dataFrom asks the system for the next
 * stored run, so scans can skip the holes of sparse files.
 */
#include "base/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

// ENOENT becomes `missing`, so callers can tell an absent file from one that cannot be read.
Failure openFailure(const std::string& what, int error) {
  std::string reason = what + ": " + std::strerror(error);
  return error == ENOENT ? missing(std::move(reason)) : ioFailure(std::move(reason));
}

Result<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
  // Without blocking: a FIFO or a device named like a data file must not
  // stall the open; it is refused below as no regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return openFailure("cannot open " + path + " for reading", errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // errno is saved before close, which may overwrite it.
    int error = errno;
    ::close(fd);
    return openFailure("cannot read " + path, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return ioFailure(path + " is not a regular file");
  }
  return ReadOnlyFile(fd, path, uint64_t(st.st_size));
}

ReadOnlyFile::ReadOnlyFile(int fd, std::string path, uint64_t size)
    : fd_(fd), path_(std::move(path)), size_(size) {}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), size_(other.size_) {
  // At -1 the moved-from object's destructor does not close the descriptor its new owner now
  // holds.
  other.fd_ = -1;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    size_ = other.size_;
    other.fd_ = -1;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {
std::atomic<uint64_t> bytesRead{0};
}  // namespace

size_t ReadOnlyFile::readAt(uint64_t offset, uint8_t* buffer, size_t count) const {
  size_t done = 0;
  while (done < count) {
    // pread may return fewer bytes than asked, so the loop reads on. EINTR retries, while 0 (end
    // of file) or an error stops it. For example, 4096 bytes asked with 1000 left in the file
    // gives 1000, then 0, and the call returns 1000.
    ssize_t n = ::pread(fd_, buffer + done, count - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  // Relaxed ordering is enough: the counter is only a total and orders no other memory.
  bytesRead.fetch_add(done, std::memory_order_relaxed);
  return done;
}

uint64_t ReadOnlyFile::bytesReadByAll() { return bytesRead.load(std::memory_order_relaxed); }

std::vector<uint8_t> ReadOnlyFile::readAt(uint64_t offset, size_t count) const {
  std::vector<uint8_t> bytes(count);
  bytes.resize(readAt(offset, bytes.data(), count));
  return bytes;
}

Result<std::vector<uint8_t>> ReadOnlyFile::readAll(uint64_t limit) const {
  if (size_ > limit) {
    return unsupported(path_ + " is " + std::to_string(size_) + " bytes long, more than the " +
                std::to_string(limit) + " bytes such a file can hold");
  }
  std::vector<uint8_t> bytes = readAt(0, size_t(size_));
  // A file that shrank after it was opened yields fewer bytes than its recorded size.
  if (bytes.size() != size_) {
    return ioFailure("cannot read " + path_ + ": got " + std::to_string(bytes.size()) + " of " +
                std::to_string(size_) + " bytes");
  }
  return bytes;
}

ReadOnlyFile::Run ReadOnlyFile::dataFrom(uint64_t offset) const {
  if (offset >= size_) return {size_, size_};
  // The file's own offset is moved, and nothing reads by it: every read is a pread.
  const off_t data = ::lseek(fd_, off_t(offset), SEEK_DATA);
  // ENXIO means no data at or after the offset. Any other error gives the whole rest of the file,
  // as the header promises.
  if (data < 0) return errno == ENXIO ? Run{size_, size_} : Run{offset, size_};
  const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
  const uint64_t start = std::min<uint64_t>(uint64_t(data), size_);
  // A failed SEEK_HOLE returns -1, and is taken to mean data runs to the end. Both ends are
  // clipped to the size recorded at open.
  return {start, hole <= data ? size_ : std::min<uint64_t>(uint64_t(hole), size_)};
}

Result<std::vector<uint8_t>> readSmallFile(const std::string& path, uint64_t limit) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return file.failure();
  return file->readAll(limit);
}

}  // namespace tavrin
