/*
 * Finds every index leaf page of a tablespace by scanning the whole file, grouping the leaves by
 * index id with their chain links, their record format and whether the extent descriptors mark
 * them in use. PageAllocation reads the extent descriptor pages first so that each leaf found can
 * be tagged. Tablespace::leafScan runs the scan at most once per tablespace under a mutex and
 * shares the result. A leaf whose read fails while its header names another tablespace is kept
 * apart as foreign, with the reason.
 */
#include "innodb/leaf_scan.h"

#include "innodb/records.h"

namespace tavrin {

namespace {

constexpr size_t kDescriptorStateOffset = 20;
constexpr uint32_t kExtentFree = 1;

}  // namespace

PageAllocation PageAllocation::read(const Tablespace& space) {
  PageAllocation a;
  // Descriptor pages come every physical page size's pages; extents are counted in logical pages.
  a.pageSize_ = space.physicalPageSize();
  a.extentPages_ = extentPages(space.pageSize());
  const size_t entrySize = extentDescriptorSize(space.pageSize());
  const size_t bitmapBytes = entrySize - kExtentDescriptorBitmapOffset;
  std::vector<uint8_t> page;
  // One descriptor page heads each group of physical-page-size pages, so with 16 KiB pages that is
  // pages 0, 16384, 32768 and so on; a descriptor page that cannot be read or fails its checksum
  // leaves its extents unknown.
  for (uint64_t first = 0; first < space.spacePages(); first += a.pageSize_) {
    if (!space.readPage(first, page)) continue;
    const ByteView p(page);
    const PageChecksum check = space.checksum(first, p);
    if (check != PageChecksum::Sound) continue;
    // Descriptor entries follow one another until they cover the group or would reach the page
    // trailer.
    for (uint64_t extent = 0; extent * a.extentPages_ < a.pageSize_; ++extent) {
      const size_t at = kExtentDescriptorsOffset + extent * entrySize;
      if (!p.has(at, entrySize) || at + entrySize > a.pageSize_ - kFilTrailerSize) break;
      Extent e;
      e.state = be32(p, at + kDescriptorStateOffset);
      e.bitmap = p.sub(at + kExtentDescriptorBitmapOffset, bitmapBytes).copy();
      a.extents_[first + extent * a.extentPages_] = std::move(e);
    }
  }
  return a;
}

bool PageAllocation::inUse(uint64_t page) const {
  // Extents without a sound descriptor count as in use, so no leaf is set aside for lack of
  // allocation data.
  const auto found = extents_.find(page - page % extentPages_);
  if (found == extents_.end()) return true;
  const Extent& e = found->second;
  if (e.state == kExtentFree) return false;
  // Each page has two bits in the bitmap, and a set first bit means the page is free; page 5 of
  // its extent reads bit 10, which is bit 2 of byte 1.
  const uint64_t bit = (page % extentPages_) * 2;
  return !((e.bitmap[bit / 8] >> (bit % 8)) & 1);
}

bool isIndexLeaf(ByteView page, uint64_t number) {
  const FilHeader file = decodeFilHeader(page);
  // The root of a table altered in place is a leaf too while the table is small.
  if ((file.pageType != kIndexPageType && file.pageType != kInstantRootPageType) || file.pageNumber != number) return false;
  return decodeIndexPageHeader(page).level == 0 && hasInfimum(formatOf(page), page);
}

const LeafScan& Tablespace::leafScan() const {
  std::lock_guard<std::mutex> lock(leafScan_->mutex);
  // Built on the first call from any thread; every later call returns the same scan.
  if (!leafScan_->scan) leafScan_->scan = std::make_shared<const LeafScan>(scanLeaves(*this));
  return *leafScan_->scan;
}

LeafScan scanLeaves(const Tablespace& space) {
  LeafScan scan;
  const PageAllocation allocation = PageAllocation::read(space);
  std::vector<uint8_t> buffer;
  PageReadAhead ahead;
  // Holes of a sparse file hold no page: only the runs of data are read.
  for (Tablespace::PageRun run = space.dataPages(0); run.first < run.end; run = space.dataPages(run.end)) {
    for (uint64_t n = run.first; n < run.end; ++n) {
      // Only the start of the page is read, which is enough for the headers that decide whether it
      // is a leaf.
      if (Status read = space.readPageStart(n, kLeafHeaderBytes, buffer, &ahead); !read) {
        const ByteView p(buffer);
        // isIndexLeaf already matched the page number, so an owner check that fails here means the
        // header names another tablespace.
        if (isIndexLeaf(p, n) && !checkPageOwner(p, {space.spaceId(), n, 0})) scan.foreign[n] = read.reason();
        continue;
      }
      const ByteView p(buffer);
      if (!isIndexLeaf(p, n)) continue;
      const FilHeader file = decodeFilHeader(p);
      scan.leaves[decodeIndexPageHeader(p).indexId].push_back(
          {n, file.previousPage, file.nextPage, allocation.inUse(n), formatOf(p)});
    }
  }
  return scan;
}

}  // namespace tavrin
