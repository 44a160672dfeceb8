#include "session/table_output.h"

#include "export/delimited.h"
#include "export/sql_rows.h"
#include "render/value_renderer.h"
#include "tabledef/row_pipeline.h"

namespace tavrin {

namespace {

char separator(RowFormat format) { return format == RowFormat::Tsv ? '\t' : ','; }

// What escapes or quotes a text value in the format.
auto fieldWriter(RowFormat format) { return format == RowFormat::Tsv ? appendTsvField : appendCsvField; }

const char* lineEnd(RowFormat format) { return format == RowFormat::Tsv ? "\n" : "\r\n"; }

// The display form shows markers for large values; the export form every value whole.
TextForm gridForm(TableRows& table, bool exportForm, const TimeZone& zone) {
  return TextForm{exportForm, exportForm ? 0 : table.largeValueLimit(), zone};
}

Failure pastTheLastPage(uint64_t page, uint64_t pages) {
  return missing("page " + std::to_string(page) + " is past the last page of rows (" + std::to_string(pages) + ")");
}

// A row's text in the form the request asks for: one formatter's renderer
// and, for SQL, its INSERT writer (which fills a statement over many rows).
class RowTextMaker {
 public:
  RowTextMaker(TableRows& table, const CollationCatalogue& catalogue, const RowsRequest& request,
               const std::string& tableName)
      : format_(request.format),
        renderer_(table.definition(), catalogue, textForm(table, request)),
        inserts_(tableName, columnNames(table, renderer_), renderer_.columns(), request.zone) {}

  // What the text starts with: the column names, or the statements an SQL script starts with.
  Result<std::string> head(TableRows& table) const {
    if (format_ == RowFormat::Sql) {
      if (Status named = inserts_.checkNames(); !named) return named.failure();
      return inserts_.preamble();
    }
    std::string line;
    for (size_t n = 0; n < renderer_.columns().size(); ++n) {
      if (n) line.push_back(separator(format_));
      fieldWriter(format_)(line, table.definition().columns[renderer_.columns()[n]].name);
    }
    return line + lineEnd(format_);
  }
  void add(const RowValues& row, std::string& out) {
    if (format_ == RowFormat::Sql) {
      inserts_.addRow(out, renderer_.decode(row), renderer_.decoder());
      return;
    }
    renderer_.appendDelimited(row, separator(format_), out, fieldWriter(format_));
    out += lineEnd(format_);
  }
  // Ends the statement being filled.
  void finish(std::string& out) {
    if (format_ == RowFormat::Sql) inserts_.finish(out);
  }
  const DamageReport& implausibleValues() const { return renderer_.implausibleValues(); }
  const SqlInsertWriter& inserts() const { return inserts_; }

 private:
  // SQL statements carry every value in full.
  static TextForm textForm(TableRows& table, const RowsRequest& request) {
    const bool full = request.full || request.format == RowFormat::Sql;
    return TextForm{full, full ? 0 : table.largeValueLimit(), request.zone};
  }
  static std::vector<std::string> columnNames(TableRows& table, const ValueRenderer& renderer) {
    std::vector<std::string> names;
    for (size_t i : renderer.columns()) names.push_back(table.definition().columns[i].name);
    return names;
  }

  RowFormat format_;
  ValueRenderer renderer_;
  SqlInsertWriter inserts_;
};

ReadOptions readOptions(const RowsRequest& request) {
  return ReadOptions{request.full || request.format == RowFormat::Sql, request.deleted};
}

// Every row made into text by the makers while the table is read, written
// in row order: in batches through the makers' threads, or a table that can
// be read in pieces read by every maker's thread, each making the text of
// the rows it reads. One maker works on this thread, its text cut where a
// batch would end: the same text for any number of makers.
WalkEnd writeAllRows(TableRows& table, std::vector<RowTextMaker>& makers, const RowsRequest& request,
                     const std::function<void(std::string_view)>& write) {
  const ReadOptions options = readOptions(request);
  const std::unique_ptr<TablePieces> pieces = table.rows().pieces(options, kPieceBytes);
  const RowsFormat<std::string> format{
      [&](unsigned f, const RowValues& row, std::string& text) { makers[f].add(row, text); },
      [&](unsigned f, std::string& text) { makers[f].finish(text); }};
  if (makers.size() > 1) {
    const auto consume = [&](RowExchange<std::string>& texts) {
      for (std::string text; texts.next(text);) {
        write(text);
        texts.recycleOutput(std::move(text));
      }
    };
    if (pieces) return runPiecedPipeline<std::string>(*pieces, unsigned(makers.size()), format, consume);
    const auto walk = [&](const RowSink& sink, const std::function<bool()>& stopped) {
      return readAllRows(table.rows(), sink, options, stopped);
    };
    return runRowPipeline<std::string>(walk, unsigned(makers.size()), format.forBatches(), consume);
  }
  std::string text;
  BatchMeter meter;
  const auto writePart = [&] {
    if (meter.empty()) return;
    format.finish(0, text);
    write(text);
    text.clear();
    meter.clear();
  };
  const RowSink sink = [&](const RowValues& row) {
    format.add(0, row, text);
    meter.add(row);
    if (meter.full()) writePart();
  };
  WalkEnd end = pieces ? readPiecesInOrder(*pieces, sink, writePart, {}) : readAllRows(table.rows(), sink, options);
  writePart();
  return end;
}

// Every row as INSERT statements, each filled with the rows at the start of
// the next as it is written: a batch or a piece of the table ends the
// statement its maker fills.
WalkEnd writeAllStatements(TableRows& table, std::vector<RowTextMaker>& makers, const RowsRequest& request,
                           const std::function<void(std::string_view)>& write) {
  StatementStream statements(makers[0].inserts(), write);
  WalkEnd end = writeAllRows(table, makers, request, [&](std::string_view text) { statements.add(text); });
  statements.finish();
  return end;
}

// One page of rows, a row's text written at a time.
Result<WalkEnd> writePage(TableRows& table, RowTextMaker& maker, const RowsRequest& request,
                          const std::function<void(std::string_view)>& write) {
  std::string text;
  auto walked = readPageNumber(table.rows(), request.page, [&](const RowValues& row) {
    text.clear();
    maker.add(row, text);
    write(text);
  }, readOptions(request));
  text.clear();
  maker.finish(text);
  write(text);
  return walked;
}

}  // namespace

Result<WalkEnd> writeRows(TableRows& table, const std::string& tableName, const CollationCatalogue& catalogue,
                          const RowsRequest& request, const std::function<void(std::string_view)>& write) {
  // Every page on every core (or the threads asked for); one page as it is read.
  std::vector<RowTextMaker> makers;
  const unsigned formatters = request.page != 0 ? 1 : request.threads ? request.threads : pipelineFormatters();
  for (unsigned f = 0; f < formatters; ++f) makers.emplace_back(table, catalogue, request, tableName);
  auto head = makers[0].head(table);
  if (!head) return head.failure();
  write(*head);
  auto walked = request.page != 0                ? writePage(table, makers[0], request, write)
                : request.format == RowFormat::Sql ? Result<WalkEnd>(writeAllStatements(table, makers, request, write))
                                                   : Result<WalkEnd>(writeAllRows(table, makers, request, write));
  if (walked) {
    for (const RowTextMaker& maker : makers) walked->passedOver.merge(maker.implausibleValues());
  }
  return walked;
}

Result<WalkEnd> readPageNumber(RowSource& rows, uint64_t wanted, const RowSink& sink, const ReadOptions& read) {
  PageWalk walk(rows);
  const RowSink skip = [](const RowValues&) {};
  while (walk.pages() < wanted) {
    const bool isWanted = walk.pages() + 1 == wanted;
    if (!walk.next(kRowsPerPage, isWanted ? sink : skip, read)) break;
    const WalkEnd& page = walk.last();
    if (page.stoppedEarly() || (isWanted && (wanted == 1 || page.rows > 0))) return walk.walked();
    if (isWanted || page.atEnd) return pastTheLastPage(wanted, page.rows > 0 ? walk.pages() : walk.pages() - 1);
  }
  // The walk ended on a loop before the page.
  if (walk.walked().stoppedEarly()) return walk.walked();
  return pastTheLastPage(wanted, walk.pages());
}

GridRows readGridRows(TableRows& table, const CollationCatalogue& catalogue, PageStart start, const ReadOptions& read,
                      const TimeZone& zone, const CellsHook& each) {
  GridRows page;
  ValueRenderer renderer(table.definition(), catalogue, gridForm(table, read.fullValues, zone));
  page.end = table.read(start, kRowsPerPage, [&](const RowValues& values) {
    renderer.render(values, page.rows.emplace_back());
    if (each) each(values, renderer.columns(), page.rows.back());
  }, read);
  page.end.passedOver.merge(renderer.implausibleValues());
  return page;
}

std::vector<std::string> gridTitles(const TableDefinition& definition) {
  std::vector<std::string> titles;
  for (size_t column : shownColumns(definition)) titles.push_back(definition.columns[column].name);
  return titles;
}

Result<GridPage> gridPageNumber(TableRows& table, const CollationCatalogue& catalogue, uint64_t number,
                                bool exportForm, const TimeZone& zone, WalkEnd& end) {
  GridPage page;
  page.titles = gridTitles(table.definition());
  ValueRenderer renderer(table.definition(), catalogue, gridForm(table, exportForm, zone));
  auto walked = readPageNumber(table.rows(), number, [&](const RowValues& values) {
    renderer.render(values, page.rows.emplace_back());
  }, ReadOptions{exportForm, false});
  if (!walked) return walked.failure();
  end = std::move(*walked);
  end.passedOver.merge(renderer.implausibleValues());
  return page;
}

}  // namespace tavrin
