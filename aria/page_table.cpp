/*
 * Reads the rows of a PAGE-format Aria data file as row images shaped like MyISAM's, which the
 * record plan then turns into values. A walk goes page by page and skips the bitmap page that
 * opens each group of pagesPerBitmap_ pages. Each head page is checked against its checksum and
 * its bitmap, and then decodeRow decodes its directory entries. decodeRow copies the columns
 * stored in the row header, follows the row's extents through gatherExtents to tail and BLOB
 * pages, and fills image_ and blobs_. values() must be called after each decodeRow, because it
 * reads those buffers. A walk can resume inside a page, and pieces() splits the pages into ranges,
 * each read by its own copy of the table.
 */
#include "aria/page_table.h"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "base/bytes.h"
#include "myisam/myi_state.h"
#include "tabledef/row_pieces.h"

namespace tavrin {

namespace {

// Directory offsets below this are refused, because rows start after the page header.
constexpr size_t kPageHeaderSize = 12;
constexpr size_t kChecksumSize = 4;
constexpr size_t kDirectoryEntrySize = 4;
constexpr size_t kExtentSize = 7;
// In an extent's count, the top bit marks a tail: one directory entry of a tail page, whose number
// is the low 14 bits. Without that bit, the low 14 bits count whole BLOB pages.
constexpr uint16_t kTailBit = 0x8000, kCountMask = 0x3FFF;
// Flags in a row's first byte. The first four each add a fixed number of header bytes that
// decodeRow skips, and the last one says the row goes on in extents.
constexpr uint8_t kRowTransactionId = 0x01, kRowVersionPointer = 0x02, kRowDeleteTransactionId = 0x04,
                  kRowNullsExtended = 0x08, kRowExtents = 0x80;
constexpr size_t kLongestRow = 1u << 30;  // what the extents of one row may hold: more is damage

// A count or length of the row header: one byte under 255, else 255 and two bytes big-endian.
std::optional<size_t> headerNumber(ByteView row, size_t& at) {
  if (!row.has(at, 1)) return std::nullopt;
  if (row[at] != 0xFF) return row[at++];
  if (!row.has(at, 3)) return std::nullopt;
  const size_t value = be16(row, at + 1);
  at += 3;
  return value;
}

// An extent: a page (5 bytes) and a count (2), little-endian.
AriaExtent extentAt(ByteView row, size_t at) {
  return {leN(row, at, 5), le16(row, at + 5)};
}

void storeLittleEndian(uint8_t* to, uint64_t value, size_t bytes) {
  // Writes the low `bytes` bytes of value, lowest first: 300 in 2 bytes is 2C 01.
  for (size_t i = 0; i < bytes && i < sizeof(value); ++i) to[i] = uint8_t(value >> (8 * i));
}

}  // namespace

AriaPageHeader decodeAriaPageHeader(ByteView page) {
  // The page type is the low 3 bits of byte 7, and the number of directory entries is byte 8; a
  // page too short for either gives 0.
  return {uint8_t(page.has(7, 1) ? page[7] & 7 : 0), uint8_t(page.has(8, 1) ? page[8] : 0)};
}

Result<ByteView> ariaDirectoryEntry(ByteView page, size_t entry) {
  const size_t at = page.size() - kChecksumSize - kDirectoryEntrySize * (entry + 1);
  // The directory runs backward from just before the checksum: with 8192-byte pages, entry 0 is at
  // 8184 and entry 1 at 8180. A page too small for the header, the checksum and every entry up to
  // this one is damaged.
  if (page.size() < kPageHeaderSize + kChecksumSize + kDirectoryEntrySize * (entry + 1)) {
    return damaged("the page's directory is larger than the page");
  }
  const size_t offset = le16(page, at), length = le16(page, at + 2);
  // Offset 0 marks a free entry left by a deleted row: it gives an empty view, not a failure, and
  // callers skip it.
  if (offset == 0) return ByteView();
  // A row must lie between the page header and this entry's own slot, and be at least one byte
  // long.
  if (offset < kPageHeaderSize || offset + length > at || length == 0) {
    return damaged("directory entry " + std::to_string(entry) + " points outside the page's rows (offset " +
                   std::to_string(offset) + ", length " + std::to_string(length) + ")");
  }
  return page.sub(offset, length);
}

bool ariaPageChecksumHolds(ByteView page, uint64_t pageNumber) {
  const size_t body = page.size() - kChecksumSize;
  // Seeded with the low 32 bits of the page number, over all but the last 4 bytes, which hold the
  // stored checksum.
  uint32_t crc = uint32_t(crc32(uLong(uint32_t(pageNumber)), page.data(), uInt(body)));
  // The values the server keeps for pages without a checksum are never one.
  if (crc >= 0xFFFFFFFEu) crc = 0xFFFFFFFDu;
  return crc == le32(page, body);
}

constexpr const char* kPiecesTooShort = "the row's pieces hold fewer bytes than its fields";

// The bytes of a row after its always-stored columns and field lengths: the
// rest of the head piece, then what its extents hold, in order.
class AriaPageTable::RowData {
 public:
  // starts holds the offset in extents at which each extent's bytes begin, as gatherExtents
  // records them; it is held by reference, so it must outlive this object.
  RowData(ByteView head, ByteView extents, const std::vector<size_t>& starts)
      : head_(head), extents_(extents), starts_(starts) {}

  // A field whole: in the head while everything so far was and it fits
  // there. None when the pieces run out first (kPiecesTooShort): asked for
  // every field of every row, so no reason is built on the way.
  std::optional<ByteView> field(size_t n) {
    // Once a field has gone to the extents, every later field goes there too, even a short one
    // that would fit in what is left of the head.
    if (!inExtents_ && head_.size() - at_ >= n) return fromHead(n);
    inExtents_ = true;
    return fromExtents(n);
  }

  // A BLOB: in the head where it fits whole there, else from an extent's start.
  std::optional<ByteView> blob(size_t n) {
    if (!inExtents_ && head_.size() - at_ >= n) return fromHead(n);
    // A BLOB in the extents begins at an extent boundary. With starts {0, 100, 8280} and position
    // 120, it is read from 8280; past the last start, only a zero-length BLOB can be read.
    if (inExtents_) {
      const auto next = std::lower_bound(starts_.begin(), starts_.end(), position_);
      position_ = next == starts_.end() ? extents_.size() : *next;
    }
    inExtents_ = true;
    return fromExtents(n);
  }

 private:
  ByteView fromHead(size_t n) {
    const ByteView v = head_.sub(at_, n);
    at_ += n;
    return v;
  }
  std::optional<ByteView> fromExtents(size_t n) {
    // None when fewer than n bytes remain, and nothing is consumed then.
    if (extents_.size() - position_ < n) return std::nullopt;
    const ByteView v = extents_.sub(position_, n);
    position_ += n;
    return v;
  }

  ByteView head_;
  size_t at_ = 0;
  ByteView extents_;
  const std::vector<size_t>& starts_;
  size_t position_ = 0;
  bool inExtents_ = false;
};

Result<std::unique_ptr<AriaPageTable>> AriaPageTable::open(const TableDefinition& table, AriaState state,
                                                           const std::string& dataPath, std::string layoutNote) {
  // These checks run before the data file is opened. Each failure is damaged, so openAriaTable
  // falls back to the definition's layout.
  if (state.blockSize < 1024 || state.blockSize % 1024 != 0) {
    return damaged("the index file names the page size " + std::to_string(state.blockSize));
  }
  // The state's row may be at most one byte longer than the definition's record.
  if (state.recordLength == 0 || state.recordLength > table.recordLength + 1 || state.nullBytes > state.recordLength) {
    return damaged("the index file does not describe the rows of this table: its rows are " +
                   std::to_string(state.recordLength) + " bytes long, the definition's " +
                   std::to_string(table.recordLength));
  }
  for (const AriaColumnDef& c : state.columns) {
    // nullPos and emptyPos are checked against at least one byte, so a column in a table with no
    // NULL or empty bits may keep position 0.
    if (c.offset + c.length > state.recordLength || c.nullPos >= std::max<uint16_t>(state.nullBytes, 1) ||
        c.emptyPos >= std::max<uint16_t>(state.packBytes, 1)) {
      return damaged("the index file describes a column outside the row");
    }
    if (c.type == MyisamColumnType::Varchar && c.fillLength != 1 && c.fillLength != 2) {
      return damaged("the index file gives a VARCHAR " + std::to_string(c.fillLength) + " length bytes");
    }
    // Each stored column is one of the definition's, where the definition puts it.
    const bool described = std::any_of(table.columns.begin(), table.columns.end(), [&](const ColumnDefinition& d) {
      // A virtual column is stored nowhere, so it never matches; a match needs the same row offset
      // and the same stored length.
      return !d.isVirtual && d.recordOffset() == c.offset && packLength(d) == c.length;
    });
    if (!described) {
      return damaged("the index file does not describe the rows of this table: it keeps a column of " +
                     std::to_string(c.length) + " bytes at byte " + std::to_string(c.offset) +
                     " of the row, where the definition has none");
    }
  }
  auto data = ReadOnlyFile::open(dataPath);
  if (!data) return data.failure();
  // The file is held behind a shared pointer, so readerCopy can give each piece reader the same
  // open file.
  return std::unique_ptr<AriaPageTable>(new AriaPageTable(
      table, std::move(state), std::make_shared<const ReadOnlyFile>(std::move(*data)), std::move(layoutNote)));
}

AriaPageTable::AriaPageTable(const TableDefinition& table, AriaState state, std::shared_ptr<const ReadOnlyFile> data,
                             std::string layoutNote)
    : table_(table), state_(std::move(state)), data_(std::move(data)), layoutNote_(std::move(layoutNote)) {
  // A partial page at the end of the file is not counted.
  pageCount_ = data_->size() / state_.blockSize;
  // Each page takes 3 bits, so 6 bytes cover 16 pages, and the bitmap page itself adds one. With
  // 8192-byte pages that is (8188 / 6) * 16 + 1 = 21825, so the bitmaps are pages 0, 21825, 43650
  // and so on.
  pagesPerBitmap_ = uint64_t((state_.blockSize - kChecksumSize) / 6) * 16 + 1;
  // plan_ holds one entry per definition column, and values_ and bitBytes_ are sized once here, so
  // values() writes into them without growing them.
  for (const ColumnDefinition& c : table_.columns) plan_.push_back(recordColumn(c));
  values_.resize(plan_.size());
  bitBytes_.resize(plan_.size() * kMaxBitBytes);
}

size_t AriaPageTable::largeValueLimit() const {
  // As MyISAM's: BLOB/TEXT values from this size on show a marker.
  constexpr size_t kDisplayLimit = 1000;
  return kDisplayLimit;
}

Status AriaPageTable::readPage(uint64_t number, std::vector<uint8_t>& page) const {
  page.resize(state_.blockSize);
  // A short read is reported the same way as a page past the end.
  if (number >= pageCount_ || data_->readAt(number * state_.blockSize, page.data(), page.size()) != page.size()) {
    return damaged("page " + std::to_string(number) + " is past the end of the data file");
  }
  return Ok{};
}

std::optional<uint8_t> AriaPageTable::bitmapPattern(uint64_t number) {
  const uint64_t bitmap = number - number % pagesPerBitmap_;
  // The bitmap is cached by its page number. bitmapNumber_ is set even when the read or the check
  // fails, so a bad bitmap is not read again for each of its pages.
  if (bitmap != bitmapNumber_) {
    bitmapNumber_ = bitmap;
    // A bitmap that fails its checksum (or, without checksums, lacks the
    // mark that ends every bitmap) says nothing of its pages.
    constexpr uint32_t kNoChecksumBitmap = 0xFFFFFFFE;
    if (!readPage(bitmap, bitmap_) ||
        !(state_.options & AriaOption::PageChecksum ? ariaPageChecksumHolds(ByteView(bitmap_), bitmap)
                                                     : le32(ByteView(bitmap_), bitmap_.size() - kChecksumSize) ==
                                                           kNoChecksumBitmap)) {
      // An empty bitmap_ makes every pattern below none.
      bitmap_.clear();
    }
  }
  // Pages are counted from the one after the bitmap: page 5 past bitmap 0 is bit 12, which is byte
  // 1 shifted right by 4. Page 3 is bit 6, and its 3 bits run on into byte 1, which is why 2 bytes
  // are read.
  const uint64_t bit = (number - bitmap - 1) * 3;
  const ByteView bits(bitmap_);
  if (!bits.has(size_t(bit / 8), 2)) return std::nullopt;
  return uint8_t((le16(bits, size_t(bit / 8)) >> (bit % 8)) & 7);
}

Status AriaPageTable::gatherExtents(const std::vector<AriaExtent>& extents, std::vector<uint8_t>& bytes,
                                    std::vector<size_t>& starts) const {
  bytes.clear();
  starts.clear();
  std::vector<uint8_t> page;
  for (const AriaExtent& e : extents) {
    // An all-zero extent ends the list.
    if (e.page == 0 && e.count == 0) break;  // room kept for extents not used
    // Recorded before each extent's bytes are appended, so RowData::blob can find where each
    // extent starts.
    starts.push_back(bytes.size());
    if (e.count & kTailBit) {
      if (Status read = readPage(e.page, page); !read) return read;
      if (decodeAriaPageHeader(ByteView(page)).type != kAriaTailPage) {
        return damaged("the row goes on on page " + std::to_string(e.page) + ", which is not a page of tails");
      }
      // The low 14 bits name the directory entry on the tail page, and that entry's whole slot is
      // appended.
      auto tail = ariaDirectoryEntry(ByteView(page), e.count & kCountMask);
      if (!tail) return tail.failure().prefixed("page " + std::to_string(e.page) + ": ");
      if (tail->empty()) return damaged("the row goes on in a free entry of page " + std::to_string(e.page));
      bytes.insert(bytes.end(), tail->data(), tail->data() + tail->size());
      continue;
    }
    const size_t pages = e.count & kCountMask;
    for (size_t k = 0; k < pages; ++k) {
      if (Status read = readPage(e.page + k, page); !read) return read;
      if (decodeAriaPageHeader(ByteView(page)).type != kAriaBlobPage) {
        return damaged("the row goes on on page " + std::to_string(e.page + k) + ", which is not a BLOB page");
      }
      // A BLOB page's bytes after its 8-byte header and before its checksum are all appended.
      bytes.insert(bytes.end(), page.begin() + 8, page.end() - kChecksumSize);
      // Checked after each page, so a damaged page count stops within one page of the limit.
      if (bytes.size() > kLongestRow) return damaged("the row's pieces are longer than any row");
    }
  }
  return Ok{};
}

Status AriaPageTable::decodeRow(ByteView row) {
  if (row.empty()) return damaged("an empty row");
  const uint8_t flags = row[0];
  // Flags 0x81 (a transaction id and extents) put the extent count at byte 7.
  size_t at = 1 + (flags & kRowTransactionId ? 6 : 0) + (flags & kRowVersionPointer ? 7 : 0) +
              (flags & kRowDeleteTransactionId ? 6 : 0) + (flags & kRowNullsExtended ? 1 : 0);
  std::vector<AriaExtent> extents;
  size_t extentCount = 0;
  if (flags & kRowExtents) {
    const auto count = headerNumber(row, at);
    // A row with extents keeps its first extent here, and the rest after the NULL and empty bits.
    if (!count || *count == 0 || !row.has(at, kExtentSize)) return damaged("the row's extents are cut short");
    extentCount = *count;
    extents.push_back(extentAt(row, at));
    at += kExtentSize;
  }
  size_t lengthsLength = 0;
  // Only a table with field lengths keeps the total length of the row's field-length list here.
  if (state_.maxFieldLengths != 0) {
    const auto n = headerNumber(row, at);
    if (!n) return damaged("the row's header is cut short");
    lengthsLength = *n;
  }
  // A row's checksum byte, when the table keeps one, is skipped unread.
  if (state_.options & AriaOption::Checksum) ++at;
  const ByteView nullBits = row.sub(at, state_.nullBytes);
  const ByteView emptyBits = row.sub(at + state_.nullBytes, state_.packBytes);
  at += state_.nullBytes + state_.packBytes;
  if (!row.has(at, (extentCount > 0 ? extentCount - 1 : 0) * kExtentSize)) return damaged("the row's extents are cut short");
  for (size_t i = 1; i < extentCount; ++i, at += kExtentSize) extents.push_back(extentAt(row, at));
  if (nullBits.size() != state_.nullBytes || emptyBits.size() != state_.packBytes) {
    return damaged("the row's header is cut short");
  }
  // The image is zeroed first, so an empty column reads as zeros. It begins with the row's NULL
  // bits, since the columns' offsets count from there.
  image_.assign(state_.recordLength, 0);
  copyBytes(image_.data(), nullBits.data(), nullBits.size());
  std::vector<size_t> starts;
  // Extents are read in full before any field, so a row that leads to a bad tail page or BLOB page
  // fails as a whole.
  if (Status gathered = gatherExtents(extents, extentBytes_, starts); !gathered) return gathered;
  // The first fixedNotNullFields columns follow the header whole and in order.
  for (size_t i = 0; i < state_.fixedNotNullFields && i < state_.columns.size(); ++i) {
    const AriaColumnDef& c = state_.columns[i];
    if (!row.has(at, c.length)) return damaged("the row is shorter than its columns always stored");
    copyBytes(image_.data() + c.offset, row.data() + at, c.length);
    at += c.length;
  }
  if (!row.has(at, lengthsLength)) return damaged("the row's field lengths are cut short");
  const ByteView lengths = row.sub(at, lengthsLength);
  // The rest of the head after the field lengths, and then the gathered extent bytes, supply every
  // later column in stored order.
  RowData data(row.sub(at + lengthsLength), ByteView(extentBytes_), starts);
  blobs_.clear();
  // Each column that keeps a length takes the next one from the list, in column order.
  size_t lengthAt = 0;
  for (size_t i = state_.fixedNotNullFields; i < state_.columns.size(); ++i) {
    const AriaColumnDef& c = state_.columns[i];
    // A NULL column keeps its zeros and takes no length.
    if (c.nullBit && (nullBits[c.nullPos] & c.nullBit)) continue;
    const bool empty = c.emptyBit && (emptyBits[c.emptyPos] & c.emptyBit);
    uint8_t* to = image_.data() + c.offset;
    // A length from the list of field lengths: `bytes` of it, little-endian.
    const auto length = [&](size_t bytes) -> std::optional<size_t> {
      if (!lengths.has(lengthAt, bytes)) return std::nullopt;
      lengthAt += bytes;
      return size_t(leN(lengths, lengthAt - bytes, bytes));
    };
    switch (c.type) {
      case MyisamColumnType::SkipEndSpace: {
        // A CHAR is filled with spaces, then its n stored bytes are copied over its start; an
        // empty CHAR stays all spaces.
        std::fill(to, to + c.length, uint8_t(' '));
        if (empty) break;
        // The length takes 2 bytes when the column is over 255 bytes long, as
        // ariaStateFromDefinition counts it.
        const auto n = length(c.length > 255 ? 2 : 1);
        if (!n || *n > c.length) return damaged("the length of a CHAR value is damaged");
        auto value = data.field(*n);
        if (!value) return damaged(kPiecesTooShort);
        copyBytes(to, value->data(), value->size());
        break;
      }
      case MyisamColumnType::Varchar: {
        if (empty) break;
        const auto n = length(c.fillLength == 1 ? 1 : 2);
        if (!n || *n + c.fillLength > c.length) return damaged("the length of a VARCHAR value is damaged");
        auto value = data.field(*n);
        if (!value) return damaged(kPiecesTooShort);
        // The image gets the VARCHAR's length in fillLength bytes, ahead of the value's bytes.
        storeLittleEndian(to, uint32_t(*n), c.fillLength);
        copyBytes(to + c.fillLength, value->data(), value->size());
        break;
      }
      case MyisamColumnType::Blob: {
        if (empty) break;
        // A BLOB's slot is its length bytes plus 8 more. Only the length goes into the image; the
        // value's bytes go to blobs_ by offset. A slot of 8 bytes or less, or one with more than 4
        // length bytes, is damaged.
        const size_t lengthBytes = c.length > 8 ? c.length - 8u : 0u;
        const auto n = length(lengthBytes);
        if (!n || lengthBytes == 0 || lengthBytes > 4) return damaged("the length of a BLOB value is damaged");
        auto value = data.blob(*n);
        if (!value) return damaged(kPiecesTooShort);
        storeLittleEndian(to, uint32_t(*n), lengthBytes);
        blobs_.emplace_back(c.offset, *value);
        break;
      }
      default: {
        if (empty) break;  // all zeros
        // Every other type is stored at its full length.
        auto value = data.field(c.length);
        if (!value) return damaged(kPiecesTooShort);
        copyBytes(to, value->data(), value->size());
      }
    }
  }
  return Ok{};
}

const RowValues& AriaPageTable::values() {
  const ByteView image(image_);
  for (size_t i = 0; i < plan_.size(); ++i) {
    FieldValue& v = values_[i];
    // A BLOB value from recordValue is replaced by the bytes decodeRow kept for that offset. Those
    // bytes point into run_ or extentBytes_, so they must be read before the next decodeRow.
    v = recordValue(plan_[i], image, bitBytes_.data() + i * kMaxBitBytes);
    if (v.isNull || plan_[i].take != RecordColumn::Take::Blob) continue;
    for (const auto& [offset, bytes] : blobs_) {
      if (offset == plan_[i].offset) v.bytes = bytes;
    }
  }
  return values_;
}

Result<ByteView> AriaPageTable::headPage(uint64_t number, uint64_t until) {
  // Head pages are read in runs of up to 256 KiB, and never past `until`, so a piece's reader
  // stops at the end of its range; with 8192-byte pages a run is 32 pages.
  constexpr size_t kRunBytes = 256 << 10;
  if (number < runFirst_ || number >= runFirst_ + runPages_) {
    // A run is at least one page, even when number is at or past until.
    const uint64_t wanted = std::clamp<uint64_t>(std::min(until, pageCount_) - std::min(number, pageCount_), 1,
                                                 std::max<uint64_t>(1, kRunBytes / state_.blockSize));
    run_.resize(size_t(wanted) * state_.blockSize);
    runFirst_ = number;
    // A read that fails part way gives the pages before the failure; the
    // next page starts a run of its own.
    runPages_ = number < pageCount_ ? data_->readAt(number * state_.blockSize, run_.data(), run_.size()) /
                                          state_.blockSize
                                    : 0;
  }
  // This fails when the run read fewer pages than needed, or none past the end of the file.
  // runPages_ is zeroed so that the next call reads again.
  if (number >= runFirst_ + runPages_) {
    runPages_ = 0;
    return damaged("page " + std::to_string(number) + " is past the end of the data file");
  }
  return ByteView(run_).sub(size_t(number - runFirst_) * state_.blockSize, state_.blockSize);
}

// The rows of head page `number` from directory entry `entry`, until
// `maxRows` are read; where the walk stopped is in `end.next`.
void AriaPageTable::readHeadPage(uint64_t number, uint64_t until, size_t entry, size_t maxRows, const RowSink& sink,
                                 WalkEnd& end) {
  const Place page = atPage(data_->path(), number);
  // Unless the walk stops inside this page, it resumes at entry 0 of the next page.
  end.next = {int64_t(number + 1), 0};
  const Result<ByteView> read = headPage(number, until);
  if (!read) {
    end.passedOver.passOver("a page that cannot be read (" + read.reason() + ")", page, "page");
    return;
  }
  const ByteView p = *read;
  // An all-zero page is reported only when its bitmap pattern is 1 to 4; otherwise it is passed
  // over without a note.
  if (isAllZero(p)) {
    // A page the bitmap counts as one of rows that is all zeros lost its rows.
    const std::optional<uint8_t> pattern = bitmapPattern(number);
    if (pattern && *pattern >= 1 && *pattern <= 4) {
      end.passedOver.passOver("a page that the bitmap counts as one of rows and that is all zeros", page, "page");
    }
    return;
  }
  const AriaPageHeader header = decodeAriaPageHeader(p);
  // Tail pages, BLOB pages and any other non-head pages are skipped without a note.
  if (header.type != kAriaHeadPage) return;
  if ((state_.options & AriaOption::PageChecksum) && !ariaPageChecksumHolds(p, number)) {
    end.passedOver.passOver("a page of rows that fails its checksum", page, "page");
    return;
  }
  // A page the bitmap counts free holds no rows, whatever is left on it; a
  // table not closed cleanly may have its bitmap behind its pages.
  if (header.entries > 0 && notClosedNote(state_).empty() && bitmapPattern(number) == uint8_t(0)) {
    end.passedOver.passOver("a page of rows that the bitmap counts free", page, "page");
    return;
  }
  for (; entry < header.entries; ++entry) {
    // The limit is checked before each entry, so the resume point is this page and the first entry
    // not yet read.
    if (end.rows == maxRows) {
      end.next = {int64_t(number), int64_t(entry)};
      return;
    }
    auto row = ariaDirectoryEntry(p, entry);
    // A free entry is not decoded. A bad directory entry or a bad row is noted, and the walk goes
    // on to the next entry.
    Status decoded = row ? (row->empty() ? Status(Ok{}) : decodeRow(*row)) : Status(row.failure());
    if (!decoded) {
      end.passedOver.passOver("a row that cannot be read (" + decoded.reason() + ")", page);
      continue;
    }
    if (row->empty()) continue;  // a free entry: a row deleted
    sink(values());
    ++end.rows;
  }
}

WalkEnd AriaPageTable::read(PageStart start, size_t maxRows, const RowSink& sink, const ReadOptions& options) {
  WalkEnd end;
  end.next = start;
  if (options.deletedOnly) {
    end.atEnd = true;
    end.stop = unsupported("deleted rows are read from fixed-length MyISAM and Aria rows only; deleting a row of "
                           "PAGE format frees its entry of the page's directory, which said where it was and how long");
    return end;
  }
  // Each bitmap page is stepped over, and the resume point moves past it.
  for (uint64_t number = uint64_t(start.page); number < pageCount_ && end.rows < maxRows; ++number) {
    if (number % pagesPerBitmap_ == 0) {
      end.next = {int64_t(number + 1), 0};
      continue;
    }
    // Only the first page starts at the caller's entry.
    readHeadPage(number, pageCount_, number == uint64_t(start.page) ? size_t(start.position) : 0, maxRows, sink, end);
    // readHeadPage leaves end.next on its own page only when maxRows stopped it there.
    if (end.next.page == int64_t(number)) break;  // stopped inside the page
  }
  end.atEnd = uint64_t(end.next.page) >= pageCount_;
  reportTableWide(start, end);
  return end;
}

void AriaPageTable::reportTableWide(PageStart start, WalkEnd& end) {
  // A walk from the first page resets the count and gives the table-wide notes once.
  if (start == firstPage()) {
    rowsSoFar_ = 0;
    walkedTo_ = start;
    if (!layoutNote_.empty()) {
      end.passedOver.passOver(layoutNote_ + "; the layout of the rows comes from the table's definition", {},
                              "index file");
    }
    if (const std::string note = notClosedNote(state_); !note.empty()) end.passedOver.note(note);
  }
  // The count carries over only while each call starts where the last one ended. Any other start
  // breaks the chain, and rowsSoFar_ is not compared with the index file's count until a walk
  // starts again from the first page.
  if (walkedTo_ != start) {
    walkedTo_ = {-1, 0};
    return;
  }
  rowsSoFar_ += end.rows;
  walkedTo_ = end.next;
  if (end.atEnd) noteMissingRows(rowsSoFar_, end);
}

void AriaPageTable::noteMissingRows(uint64_t rowsRead, WalkEnd& end) const {
  // The index file's row count is used only when the layout came from the index file and the table
  // was closed cleanly; a shortfall is reported as passed-over rows.
  const bool trusted = layoutNote_.empty() && notClosedNote(state_).empty();
  if (trusted && rowsRead < state_.rows) {
    end.passedOver.passOver("the index file counts " + std::to_string(state_.rows) + " rows, the data file gave " +
                                std::to_string(rowsRead),
                            {}, "row", state_.rows - rowsRead);
  }
}

// The pages after the first bitmap cut into ranges of `perPiece`.
class AriaPageTable::PagePieces : public TablePieces {
 public:
  PagePieces(AriaPageTable& table, uint64_t perPiece) : table_(table), perPiece_(perPiece) {}
  // The ceiling of the pages after page 0 divided by perPiece: 100 pages with 32 per piece give
  // (99 + 31) / 32 = 4 ranges.
  size_t count() const override { return size_t((table_.pageCount_ - 1 + perPiece_ - 1) / perPiece_); }
  std::unique_ptr<PieceReader> reader() const override;
  // After the last range, the walk's end: what the index file counts.
  WalkEnd readRest(const std::optional<PieceResume>&, uint64_t rowsSoFar, const RowSink&,
                   const std::function<bool()>&) override {
    WalkEnd end;
    end.next = {int64_t(table_.pageCount_), 0};
    end.atEnd = true;
    // The missing-row check uses the row total the caller gathered from all the pieces.
    table_.noteMissingRows(rowsSoFar, end);
    return end;
  }

 private:
  friend class PagePieceReader;
  AriaPageTable& table_;
  const uint64_t perPiece_;
};

class AriaPageTable::PagePieceReader : public PieceReader {
 public:
  PagePieceReader(const PagePieces& pieces, std::unique_ptr<AriaPageTable> reader)
      : pieces_(pieces), reader_(std::move(reader)) {}
  PieceEnd read(size_t piece, const RowSink& sink, const std::function<bool()>& stopped) override {
    // Piece k covers pages from 1 + k * perPiece up to the next piece's first page or the end of
    // the file.
    const uint64_t first = 1 + piece * pieces_.perPiece_;
    const uint64_t end = std::min(first + pieces_.perPiece_, reader_->pageCount_);
    PieceEnd read;
    WalkEnd rows;
    for (uint64_t number = first; number < end; ++number) {
      if (stopped && stopped()) {
        read.stopped = true;
        break;
      }
      // Bitmap pages are skipped, and until is the piece's end, so page runs never read into the
      // next range; the number of rows is not limited.
      if (number % reader_->pagesPerBitmap_ != 0) reader_->readHeadPage(number, end, 0, SIZE_MAX, sink, rows);
    }
    read.rows = rows.rows;
    read.passedOver = std::move(rows.passedOver);
    return read;
  }

 private:
  const PagePieces& pieces_;
  std::unique_ptr<AriaPageTable> reader_;
};

std::unique_ptr<PieceReader> AriaPageTable::PagePieces::reader() const {
  // Each reader gets its own copy of the table, with its own buffers and caches, and shares the
  // open data file.
  return std::make_unique<PagePieceReader>(*this, table_.readerCopy());
}

std::unique_ptr<TablePieces> AriaPageTable::pieces(const ReadOptions& options, size_t pieceBytes) {
  // Null leaves the whole walk to read(). That happens when deleted rows are asked for, when the
  // layout came from the definition, when the table was not closed cleanly, or when the pages
  // after the first fit in one piece.
  if (options.deletedOnly || !layoutNote_.empty() || !notClosedNote(state_).empty()) return nullptr;
  const uint64_t perPiece = std::max<uint64_t>(1, pieceBytes / state_.blockSize);
  if (pageCount_ <= 1 + perPiece) return nullptr;
  return std::make_unique<PagePieces>(*this, perPiece);
}

std::unique_ptr<AriaPageTable> AriaPageTable::readerCopy() const {
  // The copy shares the data file and the definition reference, and copies the state.
  return std::unique_ptr<AriaPageTable>(new AriaPageTable(table_, state_, data_, layoutNote_));
}

}  // namespace tavrin
