/*
 * Rebuilds, from a table definition, the AriaState an index file would give for a PAGE table, and
 * finds the data file's page size from its first page. ariaPageFormatOf tests each page size
 * against the trailer of the bitmap that opens the file. ariaStateFromDefinition takes MyISAM's
 * column layout for the definition and adapts the column types. It then counts the empty bits and
 * field lengths, and sorts the columns with storedBefore into the order the rows store them.
 */
#include "aria/definition_layout.h"

#include <zlib.h>

#include <algorithm>

#include "myisam/definition_state.h"

namespace tavrin {

namespace {

constexpr uint32_t kNoChecksumBitmap = 0xFFFFFFFE;  // the end of a bitmap page without a checksum
constexpr size_t kPageSuffix = 4;
constexpr size_t kBlobPageHeader = 8;

// Columns stored whole and never NULL first, in row order, then the other
// fixed-length ones, zero-packed ones, CHAR and VARCHAR by length, BLOBs.
bool storedBefore(const AriaColumnDef& a, const AriaColumnDef& b) {
  using namespace MyisamColumnType;
  // A Check column sorts as a plain fixed-length column.
  const auto kind = [](const AriaColumnDef& c) { return c.type == Check ? Normal : c.type; };
  const int16_t ka = kind(a), kb = kind(b);
  const bool aAlways = ka == Normal && !a.nullBit, bAlways = kb == Normal && !b.nullBit;
  // Fixed-length columns that are never NULL come before every other column, and among themselves
  // they sort by offset.
  if (aAlways || bAlways) return aAlways && bAlways ? a.offset < b.offset : aAlways;
  if (ka == kb) return a.offset < b.offset;
  if (ka == Normal || kb == Normal) return ka == Normal;
  if (ka == SkipZero || kb == SkipZero) return ka == SkipZero;
  // Among the non-BLOB kinds left, the shorter column comes first; a BLOB always comes after a
  // non-BLOB.
  if (ka != Blob && kb != Blob && a.length != b.length) return a.length < b.length;
  if (ka == Blob || kb == Blob) return kb == Blob;
  return a.offset < b.offset;
}

}  // namespace

std::optional<AriaPageFormat> ariaPageFormatOf(ByteView firstPage, uint64_t fileSize) {
  // 8192 is tried first, and a file whose size fits several page sizes takes the first one that
  // matches: a file of 24576 bytes fits 8192, 1024, 2048 and 4096.
  for (const uint16_t size : {8192, 1024, 2048, 4096, 16384, 32768}) {
    if (fileSize % size != 0 || !firstPage.has(0, size)) continue;
    const uint32_t end = le32(firstPage, size - kPageSuffix);
    if (end == kNoChecksumBitmap) return AriaPageFormat{size, false};
    // A bitmap with checksums ends with the CRC of the rest of the page, seeded with 0, which is
    // the bitmap's own page number.
    uint32_t crc = uint32_t(crc32(0, firstPage.data(), uInt(size - kPageSuffix)));
    // A CRC that would equal the mark or lie above it is stored as one below the mark.
    if (crc >= kNoChecksumBitmap) crc = kNoChecksumBitmap - 1;
    if (crc == end) return AriaPageFormat{size, true};
  }
  return std::nullopt;
}

AriaState ariaStateFromDefinition(const TableDefinition& table, AriaPageFormat format) {
  using namespace MyisamColumnType;
  AriaState state;
  state.rowFormat = AriaRowFormat::Page;
  state.blockSize = format.blockSize;
  state.options = (table.createOptions & AriaOption::Checksum) |
                  (format.pageChecksums ? AriaOption::PageChecksum : 0);
  state.transactional = table.options.transactional != 1;
  state.nullBytes = uint16_t(table.nullBytes);
  std::vector<MyisamColumnDef> defs = columnDefsFromDefinition(table, true, RowLayoutRules::Aria);
  // The NULL bits are no column of an Aria row.
  if (table.nullBytes > 0 && !defs.empty()) defs.erase(defs.begin());
  // Offsets start after the NULL bytes, which open the row image.
  uint32_t offset = table.nullBytes, packed = 0;
  for (const MyisamColumnDef& d : defs) {
    AriaColumnDef c;
    // Columns MyISAM marks SkipPreSpace are kept as Normal.
    c.type = d.type == SkipPreSpace ? Normal : d.type;
    // A fixed-length value is never split over pages: one longer than a page goes as a CHAR.
    if (c.type == Normal && d.length > format.blockSize - kBlobPageHeader - kPageSuffix) c.type = SkipEndSpace;
    c.offset = offset;
    c.length = d.length;
    c.fillLength = d.length;
    c.nullBit = uint8_t(d.nullBit);
    c.nullPos = d.nullPos;
    offset += d.length;
    // Normal and Check columns keep no empty bit, and those that are never NULL are counted among
    // the columns stored whole first.
    if (c.type == Normal || c.type == Check) {
      state.fixedNotNullFields += !c.nullBit;
    } else {
      // The n-th of the other columns gets bit n of the empty bits: the tenth (packed 9) is byte
      // 1, bit 0x02.
      c.emptyPos = uint16_t(packed / 8);
      c.emptyBit = uint8_t(1 << (packed % 8));
      ++packed;
      if (c.type == Blob) {
        ++state.blobs;
        // A BLOB's field length is its slot less the pointer bytes, which leaves its length bytes.
        state.maxFieldLengths += c.length - kBlobPointerBytes;
      } else if (c.type == SkipEndSpace) {
        // A CHAR's length takes 2 bytes when the column is over 255 bytes long.
        state.maxFieldLengths += c.length > 255 ? 2 : 1;
      } else if (c.type == Varchar) {
        // The slot includes the length bytes: 256 bytes hold 255 data bytes after 1 length byte,
        // so a slot of 257 bytes or more needs 2 length bytes.
        c.fillLength = c.length >= 257 ? 2 : 1;
        state.maxFieldLengths += c.fillLength;
      }
    }
    state.columns.push_back(c);
  }
  // Rounded up, so 9 empty bits take 2 bytes.
  state.packBytes = uint16_t((packed + 7) / 8);
  state.recordLength = offset;
  // A stable sort, so ties keep the definition's order; the first fixedNotNullFields entries are
  // then the fixed-length columns that are never NULL.
  std::stable_sort(state.columns.begin(), state.columns.end(), storedBefore);
  return state;
}

}  // namespace tavrin
