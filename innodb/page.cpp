/*
 * Reads the pages of an InnoDB tablespace and decodes their headers: the file header, the index
 * page header, segment inodes and the space flags of page 0. Tablespace::open takes its geometry
 * from page 0, or guesses it when page 0 is damaged, and ofFoundPages builds a tablespace over
 * pages found at scattered offsets of a file. readPage fetches raw bytes through readRaw, which
 * serves them from the found pages, a read-ahead window or the file. It then refuses encrypted and
 * MySQL-compressed pages, inflates page-compressed ones, unzips compressed index pages, and checks
 * that the header names this space and page number. checksum checks the page's bytes as they lie
 * on disk.
 */
#include "innodb/page.h"

#include <algorithm>

#include "innodb/page_carver.h"
#include "innodb/page_zip.h"
#include "innodb/space_geometry.h"

namespace tavrin {

namespace {
constexpr uint32_t kMinPageSize = 4096;

// Pages this tool cannot turn into plain ones, with the reason.
Status refusedPage(ByteView raw, uint64_t number, bool spaceEncrypted, bool fullCrc32) {
  // The first page is never encrypted; in ibdata1 its key version's bytes hold the flush LSN.
  if (number != 0 && isEncryptedPage(raw, spaceEncrypted, fullCrc32)) return unsupported(kEncryptedPageReason);
  if (decodeFilHeader(raw).pageType == kMysqlCompressedPageType) {
    return unsupported("the page is compressed by MySQL's page compression (COMPRESSION=), which this tool does not read");
  }
  return Ok{};
}
}  // namespace

FilHeader decodeFilHeader(ByteView p) {
  FilHeader h;
  h.checksum = be32(p, FIL_PAGE_SPACE_OR_CHKSUM);
  h.pageNumber = be32(p, FIL_PAGE_OFFSET);
  h.previousPage = be32(p, FIL_PAGE_PREV);
  h.nextPage = be32(p, FIL_PAGE_NEXT);
  h.lsn = be64(p, FIL_PAGE_LSN);
  h.pageType = be16(p, FIL_PAGE_TYPE);
  h.flushLsn = be64(p, FIL_PAGE_FILE_FLUSH_LSN);
  h.spaceId = be32(p, FIL_PAGE_SPACE_ID);
  return h;
}

IndexPageHeader decodeIndexPageHeader(ByteView p) {
  const ByteView header = p.sub(PAGE_HEADER);
  IndexPageHeader h;
  h.directorySlots = be16(header, PAGE_N_DIR_SLOTS);
  h.heapTop = be16(header, PAGE_HEAP_TOP);
  const uint16_t heap = be16(header, PAGE_N_HEAP);
  // The top bit of the heap count flags the compact record format, and the low 15 bits hold the
  // count.
  h.heapRecords = heap & 0x7FFF;
  h.compact = heap & 0x8000;
  h.recordCount = be16(header, PAGE_N_RECS);
  h.maxTransactionId = be64(header, PAGE_MAX_TRX_ID);
  h.level = be16(header, PAGE_LEVEL);
  h.indexId = be64(header, PAGE_INDEX_ID);
  // On the root of a table altered in place, the bits above the low three of this field give the
  // core field count; for example 0x0029 gives 5.
  h.instantCoreFields = be16(header, PAGE_DIRECTION) >> 3;
  return h;
}

SegmentHeader decodeLeafSegmentHeader(ByteView root) {
  const size_t at = PAGE_HEADER + PAGE_BTR_SEG_LEAF;
  // The leaf segment header gives the space id, the inode page number and the inode's byte offset
  // within that page.
  return {be32(root, at), be32(root, at + 4), be16(root, at + 8)};
}

Result<uint64_t> segmentPagesUsed(ByteView inodePage, size_t offset, uint32_t pageSize) {
  const uint32_t extent = extentPages(pageSize);
  // An inode has one fragment slot per half extent, which is 32 slots for 64-page extents.
  const size_t fragmentSlots = extent / 2;
  const ByteView inode = inodePage.sub(offset, FSEG_FRAG_ARR + fragmentSlots * 4);
  // The size test rejects an inode that does not fit whole in its page, and no inode can start
  // inside the file header.
  if (offset < kFilHeaderSize || inode.size() != FSEG_FRAG_ARR + fragmentSlots * 4) {
    return damaged("the segment inode at byte " + std::to_string(offset) + " is not inside its page");
  }
  // An inode in use has the magic number and a nonzero segment id in its first 8 bytes.
  if (be32(inode, FSEG_MAGIC_N) != kSegmentInodeMagic || be64(inode, 0) == 0) {
    return damaged("no segment inode in use at byte " + std::to_string(offset));
  }
  const uint64_t notFullUsed = be32(inode, FSEG_NOT_FULL_N_USED);
  const uint64_t notFullExtents = be32(inode, FSEG_NOT_FULL);
  if (notFullUsed > notFullExtents * extent) {
    return damaged("the segment inode counts more used pages than its extents hold");
  }
  // Full extents count whole, not-full extents count their used pages, and each occupied fragment
  // slot adds one; 2 full 64-page extents, 10 used pages and 3 fragments give 141.
  uint64_t pages = uint64_t(be32(inode, FSEG_FULL)) * extent + notFullUsed;
  for (size_t slot = 0; slot < fragmentSlots; ++slot) {
    if (be32(inode, FSEG_FRAG_ARR + slot * 4) != kNoPage) ++pages;
  }
  return pages;
}

SpaceFlags decodeSpaceFlags(uint32_t flags) {
  SpaceFlags f;
  uint32_t shift = 0;
  if (flags & 0x10) {
    // full_crc32: the page size in bits 0-3, the algorithm of page compression
    // in bits 5-7; no compressed (KEY_BLOCK_SIZE) pages.
    shift = flags & 0xF;
    f.fullCrc32 = true;
    f.pageCompression = (flags >> 5) & 0x7;
  } else {
    shift = (flags >> 6) & 0xF;  // 0 means the default 16 KiB
  }
  // Shifts 3 to 7 give 4 KiB to 64 KiB; any other value, 0 included, keeps the struct's default
  // page size.
  if (shift >= 3 && shift <= 7) f.pageSize = 512u << shift;
  f.physicalSize = f.pageSize;
  const uint32_t zipShift = f.fullCrc32 ? 0 : (flags >> 1) & 0xF;
  if (zipShift != 0) {
    f.compressed = true;
    // The physical size is 512 << zipShift, so a shift of 4 gives 8 KiB, and it never exceeds the
    // logical page; a shift above 5 keeps the logical size.
    if (zipShift <= 5) f.physicalSize = std::min(f.pageSize, 512u << zipShift);
  }
  return f;
}

FspHeader decodeFspHeader(ByteView p) {
  FspHeader h;
  h.spaceId = be32(p, kFilHeaderSize);
  h.size = be32(p, kFilHeaderSize + 8);
  h.freeLimit = be32(p, kFilHeaderSize + 12);
  h.flags = be32(p, kFilHeaderSize + 16);
  return h;
}

Status checkPageOwner(ByteView page, const PageOwner& owner) {
  // A page with an all-zero file header passes the owner test for any place.
  if (isAllZero(page.sub(0, kFilHeaderSize))) return Ok{};
  const FilHeader file = decodeFilHeader(page);
  const bool indexPage = file.pageType == kIndexPageType || file.pageType == kInstantRootPageType;
  const uint64_t index = indexPage ? decodeIndexPageHeader(page).indexId : 0;
  const bool here = file.pageNumber == owner.pageNumber;
  const bool ourSpace = !owner.spaceId || file.spaceId == *owner.spaceId;
  // An owner index id of 0, or a page that is not an index page, skips the index test; an owner
  // without a space id skips the space test.
  const bool ourIndex = owner.indexId == 0 || !indexPage || index == owner.indexId;
  if (here && ourSpace && ourIndex) return Ok{};
  const std::string claim = "tablespace " + std::to_string(file.spaceId) + (indexPage ? ", index " + std::to_string(index) : "");
  const std::string where = "page " + std::to_string(owner.pageNumber);
  // The page sits at the right number but claims another space or index; otherwise the message
  // names the page number it really holds.
  if (here) return damaged(where + " belongs to " + claim);
  return damaged(where + " holds page " + std::to_string(file.pageNumber) + " of " + claim);
}

Result<Tablespace> Tablespace::open(const std::string& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return file.failure();
  Tablespace space(std::move(*file));
  // Reads the smallest page size first to learn the flags, then reads page 0 again at the physical
  // size they give.
  std::vector<uint8_t> first = space.file_.readAt(0, kMinPageSize);
  if (first.size() < kMinPageSize) return damaged(path + " is too short for a tablespace");
  first = space.file_.readAt(0, decodeSpaceFlags(decodeFspHeader(ByteView(first)).flags).physicalSize);
  SpaceGeometry geometry = firstPageGeometry(ByteView(first));
  // With sound geometry, the encryption information is looked for just past page 0's extent
  // descriptors; otherwise the geometry is guessed from the first probe bytes and page 0's damage
  // is kept for later failures.
  if (!geometry.damage) {
    space.encrypted_ = namesEncryption(ByteView(first), kFilHeaderSize + extentDescriptorsEnd(geometry.flags.pageSize,
                                                                                               geometry.flags.physicalSize));
  } else {
    geometry = guessGeometry(ByteView(space.file_.readAt(0, kProbeBytes)), geometry);
    space.firstPageDamage_ = geometry.damage->at(space.placeOf(0));
  }
  const SpaceFlags& flags = geometry.flags;
  space.pageSize_ = flags.pageSize;
  space.physicalSize_ = flags.physicalSize;
  space.compressed_ = flags.compressed;
  space.fullCrc32_ = flags.fullCrc32;
  space.pageCompression_ = {flags.fullCrc32, flags.pageCompression};
  space.spaceId_ = geometry.spaceId;
  space.spaceSize_ = geometry.size;
  return space;
}

Tablespace Tablespace::ofFoundPages(ReadOnlyFile file, uint32_t spaceId, uint32_t pageSize, bool fullCrc32,
                                    std::map<uint64_t, FoundPage> pages) {
  Tablespace space(std::move(file));
  space.pageSize_ = space.physicalSize_ = pageSize;
  space.fullCrc32_ = fullCrc32;
  space.pageCompression_ = {fullCrc32, 0};
  space.spaceId_ = spaceId;
  space.found_ = std::move(pages);
  return space;
}

uint64_t Tablespace::pageCount() const {
  // With found pages, the count runs up to the highest found page number, even where pages below
  // it were not found.
  if (!found_.empty()) return found_.rbegin()->first + 1;
  return file_.size() / physicalSize_;
}

uint64_t Tablespace::spacePages() const {
  // The size recorded on page 0 caps the count, so pages past it in a longer file are never
  // scanned.
  return spaceSize_ ? std::min<uint64_t>(*spaceSize_, pageCount()) : pageCount();
}

Tablespace::PageRun Tablespace::dataPages(uint64_t from) const {
  const uint64_t end = spacePages();
  // Runs are made of consecutive found page numbers; found pages 3, 4, 5 and 9 give [3,6) from 0,
  // then [9,10).
  if (from >= end) return {end, end};
  if (!found_.empty()) {
    auto page = found_.lower_bound(from);
    if (page == found_.end()) return {end, end};
    const uint64_t first = page->first;
    uint64_t last = first;
    while (++page != found_.end() && page->first == last + 1) ++last;
    return {first, last + 1};
  }
  // The file's next data region decides the run, so the holes of a sparse file are skipped.
  const ReadOnlyFile::Run run = file_.dataFrom(from * physicalSize_);
  // A page is visited when any of its bytes are data.
  const uint64_t first = std::max(from, run.start / physicalSize_);
  // The end rounds up, so a run ending partway into a page still covers that page.
  return {std::min(first, end), std::min((run.end + physicalSize_ - 1) / physicalSize_, end)};
}

Status Tablespace::owned(uint64_t number, ByteView page) const {
  if (Status owner = checkPageOwner(page, {spaceId_, number, 0}); !owner) return owner.failure().prefixed(path() + " ");
  return Ok{};
}

Status Tablespace::readPage(uint64_t number, std::vector<uint8_t>& buffer, PageReadAhead* ahead) const {
  if (Status read = readRaw(number, physicalSize_, buffer, ahead); !read) return read;
  const ByteView raw(buffer);
  // Refusal comes before decompression because neither an encrypted nor a MySQL-compressed page
  // can be decoded here.
  if (Status plain = refusedPage(raw, number, encrypted_, fullCrc32_); !plain) return atPage(number, plain);
  std::vector<uint8_t> page;
  if (isPageCompressed(raw, pageCompression_)) {
    if (Status inflated = inflateCompressedPage(raw, pageSize_, pageCompression_, page); !inflated) {
      return atPage(number, inflated);
    }
  } else {
    const uint16_t type = decodeFilHeader(raw).pageType;
    // In an uncompressed space, and for pages other than index pages in a compressed one, the raw
    // bytes are the page and are only owner-checked.
    if (!compressed_ || (type != kIndexPageType && type != kInstantRootPageType)) return owned(number, raw);
    if (Status unzipped = decompressIndexPage(raw, pageSize_, page); !unzipped) return atPage(number, unzipped);
  }
  // The decoded page replaces the raw bytes, so the buffer then holds a full logical page.
  buffer = std::move(page);
  return owned(number, ByteView(buffer));
}

Status Tablespace::atPage(uint64_t number, Status status) const {
  if (status) return status;
  return status.failure().at(placeOf(number));
}

Status Tablespace::readPageStart(uint64_t number, size_t bytes, std::vector<uint8_t>& buffer,
                                 PageReadAhead* ahead) const {
  // The records of a compressed page start in its stream: the whole page is needed.
  if (!compressed_) {
    // A partial read is kept only when the page is neither page-compressed nor refused; otherwise
    // the whole page is read and decoded, then cut back to `bytes`.
    if (Status read = readRaw(number, bytes, buffer, ahead); !read) return read;
    const ByteView start(buffer);
    if (!isPageCompressed(start, pageCompression_) && refusedPage(start, number, encrypted_, fullCrc32_)) {
      return owned(number, start);
    }
  }
  // This full read goes without the read-ahead window.
  if (Status read = readPage(number, buffer); !read) return read;
  if (buffer.size() > bytes) buffer.resize(bytes);
  return Ok{};
}

Status Tablespace::readRaw(uint64_t number, size_t bytes, std::vector<uint8_t>& buffer, PageReadAhead* ahead) const {
  if (number >= pageCount()) {
    return damaged("page " + std::to_string(number) + " is past the end of " + file_.path());
  }
  bytes = std::min<size_t>(bytes, physicalSize_);
  if (!found_.empty()) return readFound(number, bytes, buffer);
  // A window that holds the bytes serves them; on a miss the page is read directly from the file.
  if (ahead && ahead->read(file_, number, physicalSize_, bytes, buffer)) return Ok{};
  buffer.resize(bytes);
  if (file_.readAt(number * physicalSize_, buffer.data(), bytes) != bytes) {
    return ioFailure("cannot read page " + std::to_string(number) + " of " + file_.path());
  }
  return Ok{};
}

bool PageReadAhead::copyHeld(const ReadOnlyFile& file, uint64_t offset, size_t bytes, std::vector<uint8_t>& buffer) {
  // Only a window over the same file can serve a copy.
  if (file_ != &file || !window_->holds(offset, bytes)) return false;
  const ByteView page = window_->view(offset, bytes);
  buffer.assign(page.data(), page.data() + page.size());
  return true;
}

bool PageReadAhead::read(const ReadOnlyFile& file, uint64_t number, uint32_t pageSize, size_t bytes,
                         std::vector<uint8_t>& buffer) {
  const uint64_t offset = number * pageSize;
  // The other window is tried first, so a page it already holds is not read again.
  if (other_ && other_->copyHeld(file, offset, bytes, buffer)) return true;
  if (file_ != &file) {
    window_.emplace(file);
    file_ = &file;
  }
  // A page right after the last one read extends the run; after a jump the window serves the page
  // only if it already holds it, and otherwise the caller reads directly.
  const bool follows = number == last_ + 1;
  last_ = number;
  if (!follows && !window_->holds(offset, bytes)) return false;
  window_->view(offset, bytes);  // a run read anew where the page is not at hand
  // Not held after a short read: the page alone says why.
  return copyHeld(file, offset, bytes, buffer);
}

Status Tablespace::readFound(uint64_t number, size_t bytes, std::vector<uint8_t>& buffer) const {
  const auto page = found_.find(number);
  if (page == found_.end()) return missing("page " + std::to_string(number) + " was not found in " + file_.path());
  // A found page is read from its recorded offset at the full physical size, then cut to the bytes
  // asked for.
  buffer = readCarvedPage(file_, {page->second.offset, physicalSize_, page->second.zeroBlocks});
  if (buffer.size() != physicalSize_) return ioFailure("cannot read page " + std::to_string(number) + " of " + file_.path());
  buffer.resize(bytes);
  return Ok{};
}

PageChecksum Tablespace::checksum(uint64_t number, ByteView page) const {
  std::vector<uint8_t> raw;
  // With page compression, a page compressed whole is checked from its raw bytes, and any other
  // page falls through to the usual tests.
  if (pageCompression_.algorithm != 0) {
    // A page compressed whole in full_crc32 carries its checksum as written.
    if (!readRaw(number, physicalSize_, raw)) return PageChecksum::Mismatch;
    if (isPageCompressed(ByteView(raw), pageCompression_)) return checkFullCrc32CompressedPage(ByteView(raw), pageSize_);
  }
  // A compressed page's checksum covers its bytes on disk, so the raw page is read again instead
  // of using the decoded `page`.
  if (!compressed_) return checkPageChecksum(page, fullCrc32_);
  if (!readRaw(number, physicalSize_, raw)) return PageChecksum::Mismatch;
  return checkCompressedPageChecksum(ByteView(raw));
}

}  // namespace tavrin
