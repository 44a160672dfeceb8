#pragma once
// The rows of an Aria table, whatever its row format: PAGE (the default) by
// its pages, FIXED and DYNAMIC as MyISAM's data files, which they are.

#include <memory>
#include <optional>
#include <string>

#include "aria/aria_state.h"
#include "base/result.h"
#include "myisam/myi_state.h"
#include "tabledef/row_values.h"
#include "tabledef/table_definition.h"

namespace tavrin {

// The index file's account of a FIXED or DYNAMIC table as MyISAM's reader
// takes it: the NULL bits a column of their own before the stored columns.
MyisamState myisamStateOf(const AriaState& state);

// The rows of a data file laid out as `state` says.
Result<std::unique_ptr<RowSource>> openAriaRows(const TableDefinition& table, AriaState state,
                                                const std::string& dataPath);

// The rows of the table's data file, laid out as its index file says; where
// the index file is missing (`missingIndex` says so) or unsound, as the
// table's definition says.
Result<std::unique_ptr<RowSource>> openAriaTable(const TableDefinition& table, const std::optional<std::string>& indexPath,
                                                 const std::string& dataPath, const std::string& missingIndex);

}  // namespace tavrin
