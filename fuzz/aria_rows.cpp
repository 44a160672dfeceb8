// The rows of an Aria table of each row format (PAGE by its pages and
// bitmaps, DYNAMIC and FIXED as MyISAM's), each rendered. The input: a byte
// that picks one of the definitions below, two bytes (little-endian) with
// the length of the index file's image, that image (.MAI), then the data
// file's (.MAD).
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "aria/aria_table.h"
#include "fuzz_support.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr const char* kTables[] = {"every_type", "every_type_fixed"};
  static fuzz::MemoryFile dataFile("fuzz.MAD");
  const ByteView in(data, size);
  if (size < 3) return 0;
  const TableDefinition& table = fuzz::definition(kTables[in[0] % std::size(kTables)]);
  const size_t indexLength = le16(in, 1);
  auto state = parseAriaState(in.sub(3, indexLength));
  if (!state) return 0;
  auto rows = openAriaRows(table, std::move(*state), dataFile.hold(in.sub(3 + indexLength)));
  if (!rows) return 0;
  fuzz::renderAllRows(**rows, table, {}, 64);
  return 0;
}
