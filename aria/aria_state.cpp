/*
 * Parses the fixed header, the state and the table description of an Aria index file into an
 * AriaState, and words the note for a table left open. readAriaState reads at most the first 64
 * KiB of the file and hands them to parseAriaState. That function checks the magic bytes and the
 * row format, reads the state fields at fixed offsets, then reads the base at the offset the
 * header gives. columnDefsStart steps over the variable-length key and unique definitions to reach
 * the column descriptors, which columnDefAt decodes one by one. A short or odd file comes back as
 * a damaged failure, an encrypted table as unsupported.
 */
#include "aria/aria_state.h"

#include <algorithm>

#include "base/file.h"

namespace tavrin {

namespace {

// parseAriaState rejects a file of this size or less before it reads any field.
constexpr size_t kHeaderSize = 24;
constexpr size_t kBaseSize = 135;
// The sizes of a key definition, a unique definition, one key part and one column descriptor, as
// the layout in the header gives them.
constexpr size_t kKeyDefSize = 12, kUniqueDefSize = 4, kSegmentSize = 18, kColumnDefSize = 20;
constexpr uint16_t kEncrypted = 0x0001;  // the base's extra options
// The description's length is kept in 2 bytes: it is never longer.
constexpr uint64_t kLongestDescription = 64 * 1024;

// The parts of the base this reader uses, by their offset in it.
namespace Base {
// Offsets from the start of the base, not from the start of the file.
constexpr size_t RecordLength = 60, PackedRecordLength = 64, MinPackLength = 68, MaxPackLength = 72,
                 MinBlockLength = 76, Fields = 80, FixedNotNullFields = 82, MaxFieldLengths = 86, ExtraOptions = 90,
                 NullBytes = 92, BlockSize = 100, RowPointerBytes = 102, Transactional = 106, PackBytes = 108,
                 Blobs = 110;
}  // namespace Base

AriaColumnDef columnDefAt(ByteView file, size_t p) {
  AriaColumnDef c;
  // The offset's low 16 bits are at p+2 and its high 16 bits at p+16: 0x0010 there and 0x0001 here
  // give 65552.
  c.offset = uint32_t(be16(file, p + 2)) | uint32_t(be16(file, p + 16)) << 16;
  c.type = int16_t(be16(file, p + 4));
  c.length = be16(file, p + 6);
  c.fillLength = be16(file, p + 8);
  c.nullPos = be16(file, p + 10);
  c.emptyPos = be16(file, p + 12);
  c.nullBit = file[p + 14];
  c.emptyBit = file[p + 15];
  return c;
}

// Where the column descriptions start: after the key and unique definitions.
Result<size_t> columnDefsStart(ByteView file, size_t base) {
  size_t p = base + kBaseSize;
  // Byte 18 of the header counts the keys, byte 19 the uniques.
  for (size_t k = 0; k < file[18]; ++k) {
    if (!file.has(p, kKeyDefSize)) return damaged("the index file ends inside its key definitions");
    // A key definition's first byte counts its parts: a key of 2 parts takes 12 + 2 * 18 = 48
    // bytes.
    p += kKeyDefSize + size_t(file[p]) * kSegmentSize;
  }
  for (size_t u = 0; u < file[19]; ++u) {
    if (!file.has(p, kUniqueDefSize)) return damaged("the index file ends inside its unique definitions");
    // A unique's part count is its first 2 bytes.
    p += kUniqueDefSize + size_t(be16(file, p)) * kSegmentSize;
  }
  return p;
}

// Values are copied as stored; AriaPageTable::open checks the page size and the lengths before a
// PAGE table is read.
void readBase(ByteView file, size_t base, AriaState& s) {
  s.recordLength = be32(file, base + Base::RecordLength);
  s.packedRecordLength = be32(file, base + Base::PackedRecordLength);
  s.minPackLength = be32(file, base + Base::MinPackLength);
  s.maxPackLength = be32(file, base + Base::MaxPackLength);
  s.minBlockLength = be32(file, base + Base::MinBlockLength);
  s.fixedNotNullFields = be16(file, base + Base::FixedNotNullFields);
  s.maxFieldLengths = be16(file, base + Base::MaxFieldLengths);
  s.nullBytes = be16(file, base + Base::NullBytes);
  s.blockSize = be16(file, base + Base::BlockSize);
  s.rowPointerBytes = file[base + Base::RowPointerBytes];
  s.transactional = file[base + Base::Transactional] != 0;
  s.packBytes = be16(file, base + Base::PackBytes);
  s.blobs = be16(file, base + Base::Blobs);
}

}  // namespace

std::string notClosedNote(const AriaState& state) {
  // Other code tests whether this note is empty to tell a clean close, and so decides whether to
  // rely on the bitmap and on the index file's row count.
  if (state.openCount == 0 && !state.crashed()) return {};
  return "the table was not closed cleanly (its index file counts " + std::to_string(state.openCount) + " opens" +
         (state.crashed() ? " and marks it crashed" : "") + "): the rows are read as the data file holds them" +
         (state.transactional ? "; changes still only in the aria_log files are not applied, nor are the statements "
                                "the crash cut short undone"
                              : "; rows of a statement the crash cut short may be among them");
}

Result<AriaState> parseAriaState(ByteView file) {
  if (file.size() <= kHeaderSize) {
    return damaged("the index file is too short for its header (" + std::to_string(file.size()) + " bytes)");
  }
  if (file[0] != 0xFE || file[1] != 0xFE || file[2] != 0x09) {
    return damaged("the index file does not start as an Aria index file does");
  }
  AriaState s;
  s.options = be16(file, 4);
  // Checked before the cast, so rowFormat only holds a named format.
  if (file[22] > uint8_t(AriaRowFormat::None)) return damaged("the index file names row format " + std::to_string(file[22]));
  s.rowFormat = AriaRowFormat(file[22]);
  s.openCount = be16(file, 24);
  s.changed = be16(file, 26);
  s.rows = be64(file, 49);
  s.deletedRows = be64(file, 57);
  s.dataLength = be64(file, 97);
  s.autoIncrement = be64(file, 121);
  // The 2 bytes at offset 12 of the header give where the base starts.
  const size_t base = be16(file, 12);
  if (!file.has(base, kBaseSize)) return damaged("the index file ends inside its table description");
  // Checked before anything else in the base is read.
  if (be16(file, base + Base::ExtraOptions) & kEncrypted) return unsupported("the table is encrypted, which is not supported");
  readBase(file, base, s);
  auto p = columnDefsStart(file, base);
  if (!p) return p.failure();
  const size_t fields = be16(file, base + Base::Fields);
  // Every column descriptor must lie within the bytes read: 30 columns need 600 bytes from p.
  if (!file.has(*p, fields * kColumnDefSize)) {
    return damaged("the index file ends inside its " + std::to_string(fields) + " column descriptions");
  }
  for (size_t i = 0; i < fields; ++i) s.columns.push_back(columnDefAt(file, *p + i * kColumnDefSize));
  return s;
}

Result<AriaState> readAriaState(const std::string& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return file.failure();
  // A file shorter than 64 KiB is read whole.
  const std::vector<uint8_t> bytes = file->readAt(0, size_t(std::min(file->size(), kLongestDescription)));
  auto state = parseAriaState(ByteView(bytes));
  // Each failure names the file it came from.
  if (!state) return state.failure().prefixed(path + ": ");
  return state;
}

}  // namespace tavrin
