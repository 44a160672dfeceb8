#pragma once
// The record grid as a CSV file: UTF-16 little-endian without a byte order
// mark (or, when asked, UTF-8), CR LF line ends, the column titles first,
// values quoted as RFC 4180 says when they hold a comma, a quote, CR or LF.

#include <string>
#include <vector>

namespace tavrin {

enum class CsvEncoding { Utf16Le, Utf8 };

// The file's bytes. A title keeps at most 127 UTF-16 units.
std::string gridCsv(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows,
                    CsvEncoding encoding = CsvEncoding::Utf16Le);
// The same in pieces, for a file written as its rows are read: the titles' line, then the rows' lines.
std::string gridCsvTitles(const std::vector<std::string>& titles, CsvEncoding encoding);
std::string gridCsvRows(const std::vector<std::vector<std::string>>& rows, CsvEncoding encoding);

}  // namespace tavrin
