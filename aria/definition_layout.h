#pragma once
// The layout of an Aria table's rows as the server lays it out from the
// table's definition: what the index file (.MAI) would say, for reading the
// data file when the index file is gone or unsound.

#include <cstdint>
#include <optional>

#include "aria/aria_state.h"
#include "base/bytes.h"
#include "tabledef/table_definition.h"

namespace tavrin {

// The page size and whether pages carry checksums, as the data file's first
// page (a bitmap) shows them; none where no page size fits it.
struct AriaPageFormat {
  uint16_t blockSize = 0;
  bool pageChecksums = false;
};
std::optional<AriaPageFormat> ariaPageFormatOf(ByteView firstPage, uint64_t fileSize);

// A PAGE table's row layout: the stored columns in the order the rows keep
// them; the counts of the state left at 0 (unknown).
AriaState ariaStateFromDefinition(const TableDefinition& table, AriaPageFormat format);

}  // namespace tavrin
