/*
 * Lists the InnoDB indexes whose pages findLostIndexes turns up in a file or folder, one text line
 * or JSON object per index on out, with a summary on err. With --read SPACE:INDEX it instead
 * writes the rows of one such index, read through the CREATE TABLE that matched it. lostCommand
 * loads the collation catalogue and the optional definitions script and passes the script, or
 * null, to the search. It then hands the report either to readLostIndex or to lineOf and jsonOf.
 * The key that the text lines print for --read comes from keyOf, the same function readLostIndex
 * matches against, so the two stay in step.
 */
#include "cli/lost_command.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"
#include "session/lost_tables.h"
#include "session/table_output.h"

namespace tavrin::cli {

namespace {

// Decimal "SPACE:INDEX", e.g. space 12 index 345 gives "12:345"; readLostIndex compares it as a
// plain string, so "012:345" would not match.
std::string keyOf(const CarvedIndex& index) {
  return std::to_string(index.spaceId) + ":" + std::to_string(index.indexId);
}

// After the counts comes one of three endings: the matched table with a ready --read command for
// its rows, the search's reason for no match when definitions were given, or a hint to give them.
// The matched branch dereferences definitions, so a table must only be found when a script was
// passed.
std::string lineOf(const LostIndex& lost, const DefinitionsScript* definitions, const std::string& source) {
  const CarvedIndex& index = lost.index;
  std::string line = lost.file + " space " + std::to_string(index.spaceId) + " index " + std::to_string(index.indexId) +
                     ": " + std::to_string(index.pages.size()) + " pages, " + std::to_string(index.leaves()) +
                     " leaves, " + std::to_string(index.records()) + " records";
  if (lost.table) {
    // An empty database name leaves the table unqualified, with no leading dot.
    const std::string database = lost.table->database.empty() ? "" : lost.table->database + ".";
    return line + ": table " + database + lost.table->name + " (the CREATE TABLE of " +
           definitions->placeOf(*lost.table) + "); its rows: " + kProgram + " lost " + source + " --definitions " +
           definitions->path + " --read " + keyOf(index);
  }
  if (definitions) return line + ": " + lost.why;
  return line + ": give --definitions FILE.sql to find its table";
}

// Holds the same facts as lineOf. table and why are written as null rather than left out, and a
// matched index carries definition in place of why.
std::string jsonOf(const LostIndex& lost, const DefinitionsScript* definitions) {
  const CarvedIndex& index = lost.index;
  JsonObject o;
  o.add("file", lost.file).add("space", uint64_t(index.spaceId)).add("index", uint64_t(index.indexId));
  o.add("pages", uint64_t(index.pages.size())).add("leaves", uint64_t(index.leaves()));
  o.add("records", uint64_t(index.records()));
  if (lost.table) {
    const std::string database = lost.table->database.empty() ? "" : lost.table->database + ".";
    return o.add("table", database + lost.table->name).add("definition", definitions->placeOf(*lost.table)).text();
  }
  o.addNull("table");
  if (definitions) o.add("why", lost.why);
  else o.addNull("why");
  return o.text();
}

// The rows of the index --read names (SPACE:INDEX), by the table that fits it.
Status readLostIndex(const Invocation& a, const LostReport& report, const DefinitionsScript* definitions,
                     const CollationCatalogue& catalogue, std::ostream& out, std::ostream& err) {
  // The first index whose key equals --read as written is the one read.
  const std::string& wanted = a.option("--read");
  const auto lost = std::find_if(report.indexes.begin(), report.indexes.end(),
                                 [&](const LostIndex& l) { return keyOf(l.index) == wanted; });
  // The order of checks matters: an unknown key is reported before a missing --definitions, and a
  // known key without a table reports the search's reason.
  if (lost == report.indexes.end()) return missing("no index " + wanted + " (SPACE:INDEX) with leaves in " + a.arguments[0]);
  if (!definitions) return damaged("--read needs --definitions, whose CREATE TABLE reads the rows");
  if (!lost->table) return missing("index " + wanted + ": " + lost->why);
  auto rows = openLostTable(*lost, lost->table->definition, catalogue);
  if (!rows) return rows.failure();
  RowsRequest request;
  request.page = 0;
  request.full = true;
  request.deleted = a.has("--deleted");
  // Any other --format leaves request.format at its default; checkLostOptions has already refused
  // values other than tsv, csv or sql with --read.
  if (a.has("--format") && a.option("--format") == "csv") request.format = RowFormat::Csv;
  if (a.has("--format") && a.option("--format") == "sql") request.format = RowFormat::Sql;
  request.zone = TimeZone::utc();
  // Rows stream to out as writeRows produces them, and out is flushed before a failure is
  // returned, so rows already written are not held back in a buffer.
  auto walked = writeRows(**rows, lost->table->name, catalogue, request, [&](std::string_view text) { out << text; });
  out.flush();
  if (!walked) return walked.failure();
  // Every loss is printed on err. Even one makes the command fail with their count, although the
  // rows that could be read were written.
  const std::vector<std::string> losses = lossLines(walked->passedOver, walked->stop);
  for (const std::string& loss : losses) err << kProgram << ": " << printable(loss) << '\n';
  if (!losses.empty()) return damaged(std::to_string(losses.size()) + " losses while reading index " + wanted);
  return Ok{};
}

}  // namespace

// Allowed: no --format at all; with --read one of tsv, csv or sql; without --read only json.
Status checkLostOptions(const Invocation& a) {
  if (!a.has("--format")) return Ok{};
  const std::string& format = a.option("--format");
  if (a.has("--read")) {
    if (format != "tsv" && format != "csv" && format != "sql") return damaged("--format of --read is tsv, csv or sql");
  } else if (format != "json") {
    return damaged("--format is json, or with --read tsv, csv or sql");
  }
  return Ok{};
}

Status lostCommand(const Invocation& a, const std::string& exeFolder, std::ostream& out, std::ostream& err) {
  const CollationCatalogue catalogue = loadCatalogue(exeFolder, err);
  std::optional<DefinitionsScript> definitions;
  if (a.has(kDefinitions)) {
    auto read = loadDefinitionsScript(a.option(kDefinitions), catalogue);
    // A script that cannot be read fails the whole command, prefixed with the option name; notes
    // from a script that loads are only warnings.
    if (!read) return read.failure().prefixed(kDefinitions + ": ");
    for (const std::string& note : read->notes) err << kProgram << ": warning: " << printable(note) << '\n';
    definitions = std::move(*read);
  }
  // Null without --definitions; lineOf, jsonOf and readLostIndex all branch on this.
  const DefinitionsScript* script = definitions ? &*definitions : nullptr;
  // The search is given a stop flag that stays false, so nothing here asks it to end early.
  const std::atomic<bool> never{false};
  auto report = findLostIndexes(a.arguments[0], script, catalogue, never, terminalProgress(err));
  if (!report) return report.failure();
  // --read skips both the listing and the summary.
  if (a.has("--read")) return readLostIndex(a, *report, script, catalogue, out, err);
  const bool json = a.has("--format") && a.option("--format") == "json";
  for (const LostIndex& lost : report->indexes) {
    out << (json ? jsonOf(lost, script) : printable(lineOf(lost, script, a.arguments[0]))) << '\n';
  }
  // The summary goes to err so that out holds only the list. The >> 20 gives whole MiB rounded
  // down, e.g. 3,670,016 bytes shows as 3 MiB.
  err << kProgram << ": " << report->pagesFound << " index pages of " << report->indexes.size()
      << " indexes with leaves in " << (report->bytesRead >> 20) << " MiB";
  if (report->liveIndexes) err << "; " << report->liveIndexes << " indexes of live tables left out";
  err << '\n';
  // Only finding no index page at all fails, and it does so after the summary is printed; any page
  // found counts as success, whatever was listed.
  if (report->pagesFound == 0) return missing("no InnoDB index page in " + a.arguments[0]);
  return Ok{};
}

}  // namespace tavrin::cli
