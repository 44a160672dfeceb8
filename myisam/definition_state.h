#pragma once
// The layout of a MyISAM table's rows as the server lays it out from the
// table's definition: what the index (.MYI) file would say, for reading the
// data file when the index file is gone or unsound.

#include "base/result.h"
#include "myisam/myi_state.h"
#include "tabledef/table_definition.h"

namespace tavrin {

// The row format, lengths and column descriptions of the table's rows; the
// counts and lengths of the data file are left at 0 (unknown). Whether the
// rows are compressed only the data file says. Aria's FIXED and DYNAMIC
// rows are laid out the same, but for a few rules of their own.
enum class RowLayoutRules { Myisam, Aria };
Result<MyisamState> stateFromDefinition(const TableDefinition& table, RowLayoutRules rules = RowLayoutRules::Myisam);

// The column descriptions alone, in row-image order: the bytes before the
// first column (the NULL bits) one column of their own; `packed` for rows
// that are not of fixed length.
std::vector<MyisamColumnDef> columnDefsFromDefinition(const TableDefinition& table, bool packed, RowLayoutRules rules);

}  // namespace tavrin
