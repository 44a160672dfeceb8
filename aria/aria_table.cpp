/*
 * Chooses how an Aria table's data file is read: from its index file where that file can be
 * parsed, and from the table's definition where it cannot. openAriaTable reads the state with
 * readAriaState and hands it to openAriaRows. That function sends PAGE rows to AriaPageTable, and
 * FIXED or DYNAMIC rows to MyisamTable through myisamStateOf. A missing index file, or a damaged
 * failure from either step, sends the table to openByDefinition with the reason, and that reason
 * becomes the reader's note. Other failures are returned with the index file's path in front.
 */
#include "aria/aria_table.h"

#include <algorithm>

#include "aria/definition_layout.h"
#include "aria/page_table.h"
#include "base/file.h"
#include "myisam/definition_state.h"
#include "myisam/myisam_table.h"

namespace tavrin {

namespace {

// The rows of a table whose index file is missing or unsound (`why`): laid
// out as the definition says, in the row format it names.
Result<std::unique_ptr<RowSource>> openByDefinition(const TableDefinition& table, const std::string& dataPath,
                                                    std::string why) {
  // These are the definition's row-format codes, not AriaRowFormat's values.
  constexpr uint8_t kRowFormatFixed = 1, kRowFormatDynamic = 2;
  const uint8_t format = table.options.rowFormat;
  // Only these definitions go through MyISAM's reader; every other one is read as PAGE rows.
  if ((format == kRowFormatFixed || format == kRowFormatDynamic) && table.options.transactional != 2) {
    auto state = stateFromDefinition(table, RowLayoutRules::Aria);
    if (!state) return state.failure();
    auto rows = MyisamTable::open(table, std::move(*state), dataPath, std::move(why));
    if (!rows) return rows.failure();
    return std::unique_ptr<RowSource>(std::move(*rows));
  }
  auto data = ReadOnlyFile::open(dataPath);
  if (!data) return data.failure();
  // The largest page size ariaPageFormatOf tries, so the first page is whole for any size it
  // tests; a shorter file is read whole.
  constexpr size_t kLargestPage = 32768;
  std::vector<uint8_t> first(std::min<uint64_t>(kLargestPage, data->size()));
  if (data->readAt(0, first.data(), first.size()) != first.size()) return damaged(dataPath + ": it cannot be read");
  const auto pages = ariaPageFormatOf(ByteView(first), data->size());
  if (!pages) {
    return damaged(why + "; and the data file " + dataPath + " does not start with a bitmap page of any page size");
  }
  // A state built from the definition leaves the row counts at 0, and the non-empty note `why`
  // keeps the reader from comparing rows against them.
  auto rows = AriaPageTable::open(table, ariaStateFromDefinition(table, *pages), dataPath, std::move(why));
  if (!rows) return rows.failure();
  return std::unique_ptr<RowSource>(std::move(*rows));
}

}  // namespace

MyisamState myisamStateOf(const AriaState& state) {
  MyisamState m;
  // Any format other than DYNAMIC maps to MyISAM's FIXED; only FIXED and DYNAMIC reach this
  // function from openAriaRows.
  m.recordFormat = state.rowFormat == AriaRowFormat::Dynamic ? MyisamRowFormat::Dynamic : MyisamRowFormat::Fixed;
  m.options = state.options;
  m.rows = state.rows;
  m.deletedRows = state.deletedRows;
  m.dataLength = state.dataLength;
  m.autoIncrement = state.autoIncrement;
  m.recordLength = state.recordLength;
  m.packedRecordLength = state.packedRecordLength;
  m.minPackLength = state.minPackLength;
  m.maxPackLength = state.maxPackLength;
  m.packBits = state.packBytes;
  m.rowPointerBytes = state.rowPointerBytes;
  std::vector<AriaColumnDef> columns = state.columns;
  // Aria lists its columns in stored order; sorting them by offset puts them back in row order,
  // and columns with equal offsets keep the order they were listed in.
  std::stable_sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
  // The NULL bytes open the row image, so they become a plain column of that length: with 2 NULL
  // bytes, a 2-byte column comes first, then the columns at offsets 2, 6 and so on.
  if (state.nullBytes > 0) m.columnDefs.push_back({MyisamColumnType::Normal, state.nullBytes, 0, 0});
  for (const AriaColumnDef& c : columns) m.columnDefs.push_back({c.type, c.length, c.nullBit, c.nullPos});
  m.notClosedNote = notClosedNote(state);
  return m;
}

Result<std::unique_ptr<RowSource>> openAriaRows(const TableDefinition& table, AriaState state,
                                                const std::string& dataPath) {
  switch (state.rowFormat) {
    case AriaRowFormat::Page: {
      auto rows = AriaPageTable::open(table, std::move(state), dataPath);
      if (!rows) return rows.failure();
      return std::unique_ptr<RowSource>(std::move(*rows));
    }
    case AriaRowFormat::Fixed:
    case AriaRowFormat::Dynamic: {
      auto rows = MyisamTable::open(table, myisamStateOf(state), dataPath);
      if (!rows) return rows.failure();
      return std::unique_ptr<RowSource>(std::move(*rows));
    }
    // The failure is unsupported, not damaged, so openAriaTable does not retry the table by its
    // definition.
    case AriaRowFormat::Compressed: return unsupported("the table was compressed by aria_pack, which is not supported");
    case AriaRowFormat::None: break;
  }
  return unsupported("the table keeps no rows of a format that is read");
}

Result<std::unique_ptr<RowSource>> openAriaTable(const TableDefinition& table, const std::optional<std::string>& indexPath,
                                                 const std::string& dataPath, const std::string& missingIndex) {
  if (!indexPath) return openByDefinition(table, dataPath, missingIndex);
  auto state = readAriaState(*indexPath);
  // Only a failure of kind Damaged falls back to the definition; an encrypted table's unsupported
  // failure is returned with the path in front.
  if (!state && state.kind() == ErrorKind::Damaged) return openByDefinition(table, dataPath, state.reason());
  if (!state) return state.failure();
  auto rows = openAriaRows(table, std::move(*state), dataPath);
  if (rows) return rows;
  // Damage the reader finds, such as a state that does not fit the definition, also falls back,
  // with the index path in front of the reason.
  if (rows.kind() == ErrorKind::Damaged) return openByDefinition(table, dataPath, *indexPath + ": " + rows.reason());
  return rows.failure().prefixed(*indexPath + ": ");
}

}  // namespace tavrin
