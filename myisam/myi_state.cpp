/*
 * Parses the head of a MyISAM index file into a MyisamState, with no index blocks read. The header
 * gives the options and the offset of the base section; the state section gives row counts, data
 * length and AUTO_INCREMENT; the base gives the row lengths and the counts of keys and columns.
 * Key and unique definitions are walked only to find where the column descriptions start.
 * readMyiState reads a first slice of the file, rereads a longer one when the definitions run past
 * it, and then calls parseMyiState.
 */
#include "myisam/myi_state.h"

#include <algorithm>

#include "base/file.h"

namespace tavrin {

namespace {
constexpr size_t kHeaderSize = 24;
constexpr size_t kStateRowsOffset = 28;
constexpr size_t kStateDataLengthOffset = 68;
constexpr size_t kStateAutoIncrementOffset = 92;
constexpr size_t kBaseSize = 100;
constexpr size_t kKeyDefSize = 12, kSegmentSize = 18, kUniqueDefSize = 4, kColumnDefSize = 7;
// The header, the state and the definitions come before the first index
// block (the key file start); the indexes are not read.
constexpr uint64_t kFirstRead = 64u << 10;
// Caps the second read at 16 MiB, however far the stored key file start lies.
constexpr uint64_t kMaxHeaderRead = 16u << 20;
}  // namespace

Result<MyisamState> parseMyiState(ByteView file) {
  if (file.size() <= kHeaderSize) {
    return damaged("the index file is too short for its header (" + std::to_string(file.size()) + " bytes)");
  }
  if (file[0] != 0xFE || file[1] != 0xFE) return damaged("the index file does not start as a MyISAM index file does");
  MyisamState state;
  state.options = be16(file, 4);
  // CompressRecord is tested first, so a file with both bits set is read as compressed.
  state.recordFormat = (state.options & MyisamOption::CompressRecord) ? MyisamRowFormat::Compressed
                       : (state.options & MyisamOption::PackRecord)   ? MyisamRowFormat::Dynamic
                                                               : MyisamRowFormat::Fixed;
  state.rows = be64(file, kStateRowsOffset);
  state.deletedRows = be64(file, kStateRowsOffset + 8);
  state.dataLength = be64(file, kStateDataLengthOffset);
  state.autoIncrement = be64(file, kStateAutoIncrementOffset);
  // The base section's offset is stored at header bytes 12 and 13; a unique count sits at byte 19.
  const size_t base = be16(file, 12);
  const size_t uniques = file[19];
  if (!file.has(base, kBaseSize)) return damaged("the index file ends inside its table description");
  state.recordLength = be32(file, base + 44);
  state.packedRecordLength = be32(file, base + 48);
  state.minPackLength = be32(file, base + 52);
  state.maxPackLength = be32(file, base + 56);
  const uint32_t fields = be32(file, base + 64);
  state.rowPointerBytes = file[base + 72];
  const size_t keys = file[base + 74];
  state.packBits = be16(file, base + 76);

  size_t p = base + kBaseSize;
  // A key definition: segments, algorithm, flags (2 bytes), block length (2), ...
  for (size_t k = 0; k < keys; ++k) {
    if (!file.has(p, kKeyDefSize)) return damaged("the index file ends inside its key definitions");
    state.keyBlockLengths.push_back(be16(file, p + 4));
    // A key definition's first byte is its segment count; for example, 3 segments advance p by 12
    // + 3 × 18 = 66 bytes.
    p += kKeyDefSize + size_t(file[p]) * kSegmentSize;
  }
  for (size_t u = 0; u < uniques; ++u) {
    if (!file.has(p, kUniqueDefSize)) return damaged("the index file ends inside its unique definitions");
    // A unique definition starts with a 2-byte segment count.
    p += kUniqueDefSize + size_t(be16(file, p)) * kSegmentSize;
  }
  if (!file.has(p, size_t(fields) * kColumnDefSize)) {
    return damaged("the index file ends inside its " + std::to_string(fields) + " column descriptions");
  }
  for (uint32_t i = 0; i < fields; ++i, p += kColumnDefSize) {
    // Each 7-byte descriptor holds type (2 bytes), length (2), NULL bit (1) and NULL byte position
    // (2), in MyisamColumnDef order.
    state.columnDefs.push_back({int16_t(be16(file, p)), be16(file, p + 2), file[p + 4], be16(file, p + 5)});
  }
  return state;
}

Result<MyisamState> readMyiState(const std::string& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return file.failure();
  std::vector<uint8_t> bytes = file->readAt(0, size_t(std::min(file->size(), kFirstRead)));
  const ByteView first(bytes);
  // The base section starts with the 8-byte offset of the first index block, where the definitions
  // end.
  const uint64_t keyFileStart = be64(first, be16(first, 12));
  // A reread happens only when the first read filled all 64 KiB and the definitions reach past it.
  if (keyFileStart > bytes.size() && bytes.size() == kFirstRead) {
    bytes = file->readAt(0, size_t(std::min({file->size(), keyFileStart, kMaxHeaderRead})));
  }
  auto state = parseMyiState(ByteView(bytes));
  if (!state) return state.failure().prefixed(path + ": ");
  return state;
}

}  // namespace tavrin
