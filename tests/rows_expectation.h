#pragma once
// The rows of one walk over a table, and the expectation that reading it in
// pieces on several threads gives the same rows and says the same.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "session/table_rows.h"

namespace tavrin::test {

// Every row of a table in the export form (each value followed by a tab),
// read by one walk; `losses` what it passed over.
std::vector<std::string> allRowsOf(TableRows& table, std::vector<std::string>& losses);
// Expects the table `open` gives, read in pieces of one to a few pages of
// `pageSize` bytes on this thread and on several, to give the rows of one
// walk and say what it says; `what` names the case. Returns what one walk
// passed over.
using TableOpener = std::function<Result<std::unique_ptr<TableRows>>()>;
std::vector<std::string> expectPiecesReadAsOneWalk(const TableOpener& open, size_t pageSize, const std::string& what);

}  // namespace tavrin::test
