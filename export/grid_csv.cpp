/*
 * Builds the bytes of a CSV grid one line at a time. Each line's cells are joined by commas
 * through appendCsvField and ended by CR LF. The line is then either appended as UTF-8 or
 * re-encoded through appendUtf16Le. gridCsvTitles shortens each title before writing its line,
 * gridCsvRows writes cells unchanged, and gridCsv joins the two, so a file built in pieces takes
 * the titles' line once, before any rows.
 */
#include "export/grid_csv.h"

#include <algorithm>

#include "base/text.h"
#include "export/delimited.h"

namespace tavrin {

namespace {

constexpr size_t kTitleUnits = 127;

// The first 127 UTF-16 units of a UTF-8 title, as UTF-8.
std::string shortTitle(const std::string& title) {
  size_t units = 0;
  for (size_t i = 0; i < title.size();) {
    // A byte whose sequence length reads as 0 still advances one byte and counts as one unit, so
    // the loop always moves on.
    const size_t length = std::max<size_t>(utf8SequenceLength(std::string_view(title).substr(i)), 1);
    // A 4-byte sequence needs two UTF-16 units; when only one unit of room is left, the cut falls
    // before it rather than inside the pair.
    const size_t needed = length == 4 ? 2 : 1;
    if (units + needed > kTitleUnits) return title.substr(0, i);
    units += needed;
    i += length;
  }
  return title;
}

void appendLine(std::string& out, const std::vector<std::string>& cells, CsvEncoding encoding) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    // Commas go only between cells, so a row with no cells becomes a bare CR LF line.
    if (i) line.push_back(',');
    appendCsvField(line, cells[i]);
  }
  line += "\r\n";
  if (encoding == CsvEncoding::Utf8) out += line;
  else appendUtf16Le(out, line);
}

}  // namespace

std::string gridCsvTitles(const std::vector<std::string>& titles, CsvEncoding encoding) {
  std::string out;
  std::vector<std::string> shortened;
  for (const std::string& t : titles) shortened.push_back(shortTitle(t));
  appendLine(out, shortened, encoding);
  return out;
}

std::string gridCsvRows(const std::vector<std::vector<std::string>>& rows, CsvEncoding encoding) {
  std::string out;
  for (const auto& row : rows) appendLine(out, row, encoding);
  return out;
}

std::string gridCsv(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows,
                    CsvEncoding encoding) {
  return gridCsvTitles(titles, encoding) + gridCsvRows(rows, encoding);
}

}  // namespace tavrin
