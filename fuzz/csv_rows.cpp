// The rows of a CSV engine table, each value parsed from its text and
// rendered: the input is the data file (.CSV), read by the definition of a
// table of every column type.
#include <cstddef>
#include <cstdint>

#include "csv/csv_table.h"
#include "fuzz_support.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile dataFile("fuzz.CSV");
  const TableDefinition& table = fuzz::definition("every_type");
  auto rows = CsvTable::open(table, dataFile.hold(ByteView(data, size)), std::nullopt);
  if (!rows) return 0;
  fuzz::renderAllRows(**rows, table, {});
  return 0;
}
