#pragma once
// What an Aria index file (.MAI) says about its table: the header, the state
// the server last wrote (row counts, whether it was closed), the base (the
// row format, page size, the shape of a stored row) and one descriptor per
// stored column. Its numbers are big-endian.
//
//   0 header (24): 0 magic FE FE 09 03   4 options   6 header length
//     8 state length   10 base length   12 base position   14 key parts
//     16 unique key parts   18 keys   19 uniques   21 full-text keys
//     22 data file type
//   24 state: 24 open count   26 changed flags   49 rows   57 deleted
//     97 data file length   121 AUTO_INCREMENT
//   base position: the base (135), the keys (12 bytes each, then 18 per
//     part), the uniques (4, then 18 per part), then 20 bytes per column

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"

namespace tavrin {

enum class AriaRowFormat : uint8_t { Fixed = 0, Dynamic = 1, Compressed = 2, Page = 3, None = 4 };

namespace AriaOption {
inline constexpr uint16_t PackRecord = 0x0001;
inline constexpr uint16_t Checksum = 0x0020;  // each row keeps a checksum byte
inline constexpr uint16_t PageChecksum = 0x0800;
}  // namespace AriaOption

// The changed flags of the state.
namespace AriaChanged {
inline constexpr uint16_t Crashed = 0x0002;
inline constexpr uint16_t CrashedOnRepair = 0x0004;
inline constexpr uint16_t InRepair = 0x0400;
}  // namespace AriaChanged

struct AriaColumnDef {
  int16_t type = 0;  // how it is stored: MyISAM's codes (MyisamColumnType)
  uint32_t offset = 0;   // in the row image
  uint16_t length = 0;   // bytes in the row image (a BLOB: its length bytes and 8)
  uint16_t fillLength = 0;  // a VARCHAR: its length bytes
  uint16_t nullPos = 0;
  uint16_t emptyPos = 0;  // in the row's bits of empty values
  uint8_t nullBit = 0;    // 0: never NULL
  uint8_t emptyBit = 0;   // 0: never empty
};

struct AriaState {
  uint16_t options = 0;
  AriaRowFormat rowFormat = AriaRowFormat::Page;
  uint16_t openCount = 0;  // not 0: the table was not closed (a crash, or a copy of a running server's)
  uint16_t changed = 0;
  uint64_t rows = 0;
  uint64_t deletedRows = 0;
  uint64_t dataLength = 0;
  uint64_t autoIncrement = 0;
  uint32_t recordLength = 0;        // the row image
  uint32_t packedRecordLength = 0;  // a fixed-length row in the data file
  uint32_t minPackLength = 0;
  uint32_t maxPackLength = 0;
  uint32_t minBlockLength = 0;
  uint16_t fixedNotNullFields = 0;  // the first columns, always stored whole
  uint16_t maxFieldLengths = 0;     // 0: a row keeps no field lengths
  uint16_t nullBytes = 0;
  uint16_t packBytes = 0;  // the row's bits of empty values (a dynamic row's pack bits)
  uint16_t blockSize = 0;
  uint16_t blobs = 0;
  uint8_t rowPointerBytes = 0;
  bool transactional = false;
  std::vector<AriaColumnDef> columns;  // in the order their values are stored

  bool crashed() const {
    return (changed & (AriaChanged::Crashed | AriaChanged::CrashedOnRepair | AriaChanged::InRepair)) != 0;
  }
};

// What to say of a table that was not closed cleanly; empty for one that was.
std::string notClosedNote(const AriaState& state);

Result<AriaState> parseAriaState(ByteView file);
Result<AriaState> readAriaState(const std::string& path);

}  // namespace tavrin
