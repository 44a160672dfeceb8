#pragma once
// The rows of an Aria table of the PAGE row format: its data file (.MAD) is
// pages of the table's block size, numbers in them little-endian.
//
// Page 0 is a bitmap, and so is every page a bitmap's reach away: 3 bits per
// page that follows it (0 unused, 1-4 a page of row heads by how full, 5-6 a
// page of tails, 7 a full tail page or a BLOB page). Other pages:
//   0 LSN (7)   7 type (low 3 bits: 1 head, 2 tail, 3 BLOB; 0x80 compactable)
//   8 directory entries   9 first free entry   10 free bytes (2)   12 data
//   the directory at the page's end, entry i (offset 2, length 2) at
//   size - 4 - 4 (i + 1); a free entry has offset 0
//   the last 4 bytes: CRC-32 of the rest seeded with the page number
//   (PAGE_CHECKSUM=1), else FF FF FF FF
// A BLOB page is the LSN and type, then size - 12 bytes of a value.
//
// A row on a head page: its flags (0x01 a transaction id of 6 bytes follows,
// 0x02 7 bytes, 0x04 6 bytes, 0x08 1 byte, 0x80 extents follow), the count
// of extents and the first extent, the length of the field-length list, a
// checksum byte (CHECKSUM=1), the NULL bits, the bits of empty values, the
// other extents, the columns always stored, the field lengths, the other
// columns present, then the BLOBs. What does not fit on the head page goes
// on in the extents (page 5 bytes, count 2: a tail's directory entry with
// 0x8000, else that many BLOB pages): a field whole, a BLOB from the start
// of an extent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aria/aria_state.h"
#include "base/bytes.h"
#include "base/file.h"
#include "base/result.h"
#include "tabledef/field_layout.h"
#include "tabledef/row_values.h"
#include "tabledef/table_definition.h"

namespace tavrin {

// A page's header and directory.
struct AriaPageHeader {
  uint8_t type = 0;  // 1 head, 2 tail, 3 BLOB; 0 unused
  uint8_t entries = 0;
};

inline constexpr uint8_t kAriaHeadPage = 1, kAriaTailPage = 2, kAriaBlobPage = 3;

// Where a row goes on: BLOB pages from `page`, or with 0x8000 in `count` a
// tail, the entry (count & 0x3FFF) of that page's directory.
struct AriaExtent {
  uint64_t page = 0;
  uint16_t count = 0;
};

AriaPageHeader decodeAriaPageHeader(ByteView page);
// The bytes of directory entry `entry` of a head or tail page; empty for a
// free entry; a failure when the entry points outside the page's data.
Result<ByteView> ariaDirectoryEntry(ByteView page, size_t entry);
// Whether the page's checksum is its bytes'.
bool ariaPageChecksumHolds(ByteView page, uint64_t pageNumber);

class AriaPageTable : public RowSource {
 public:
  // `layoutNote`, where set, says why the layout comes from the table's
  // definition and not from its index file, whose counts are then unknown.
  static Result<std::unique_ptr<AriaPageTable>> open(const TableDefinition& table, AriaState state,
                                                     const std::string& dataPath, std::string layoutNote = {});

  // RowSource: a page start is a head page and the directory entry of its next row.
  PageStart firstPage() const override { return {1, 0}; }
  WalkEnd read(PageStart start, size_t maxRows, const RowSink& sink, const ReadOptions& options) override;
  size_t largeValueLimit() const override;
  std::optional<uint64_t> bytesToRead() const override { return data_->size(); }
  std::optional<uint64_t> nextAutoIncrement() const override { return state_.autoIncrement + 1; }
  // Ranges of pages: every head page stands alone, so ranges read in order
  // are the walk. Not for a table whose state the walk reports first (a
  // layout from the definition, a table not closed).
  std::unique_ptr<TablePieces> pieces(const ReadOptions& options, size_t pieceBytes) override;

 private:
  class RowData;
  class PagePieces;
  class PagePieceReader;

  AriaPageTable(const TableDefinition& table, AriaState state, std::shared_ptr<const ReadOnlyFile> data,
                std::string layoutNote);
  // A table of its own for one thread: the same file, buffers of its own.
  std::unique_ptr<AriaPageTable> readerCopy() const;
  Status readPage(uint64_t number, std::vector<uint8_t>& page) const;
  // What the bitmap says of page `number`: its 3 bits, or none where the bitmap cannot be read.
  std::optional<uint8_t> bitmapPattern(uint64_t number);
  // The bytes that the extents of a row hold, in order, and where each extent starts among them.
  Status gatherExtents(const std::vector<AriaExtent>& extents, std::vector<uint8_t>& bytes, std::vector<size_t>& starts) const;
  // The row at `bytes` of a head page, into the row image and its BLOBs.
  Status decodeRow(ByteView bytes);
  Status decodeColumns(ByteView header, RowData& data, size_t columnsAt);
  const RowValues& values();
  // Head page `number` of a walk that reads on to page `until`: the pages
  // are read in runs, one system call for many.
  Result<ByteView> headPage(uint64_t number, uint64_t until);
  void readHeadPage(uint64_t number, uint64_t until, size_t firstEntry, size_t maxRows, const RowSink& sink,
                    WalkEnd& end);
  void reportTableWide(PageStart start, WalkEnd& end);
  // At the walk's end: the rows the index file counts and the walk did not find.
  void noteMissingRows(uint64_t rowsRead, WalkEnd& end) const;

  const TableDefinition& table_;
  AriaState state_;
  std::shared_ptr<const ReadOnlyFile> data_;  // shared with the copies that read pieces
  std::string layoutNote_;
  uint64_t pageCount_ = 0;
  uint64_t pagesPerBitmap_ = 0;
  std::vector<RecordColumn> plan_;
  std::vector<uint8_t> run_, bitmap_;
  uint64_t runFirst_ = 0, runPages_ = 0;  // the pages `run_` holds
  uint64_t bitmapNumber_ = UINT64_MAX;
  std::vector<uint8_t> image_;                    // the row image being put together
  std::vector<uint8_t> extentBytes_;              // what the row's extents hold
  std::vector<std::pair<uint32_t, ByteView>> blobs_;  // each BLOB's place in the image, and its bytes
  std::vector<uint8_t> bitBytes_;  // BIT values put together from their two places
  RowValues values_;
  uint64_t rowsSoFar_ = 0;
  PageStart walkedTo_{-1, 0};
};

}  // namespace tavrin
