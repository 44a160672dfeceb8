/*
 * Runs the check command: opens the folder, gathers the files the scan passed over and the objects
 * to check, then prints one line per file and per object, as text or JSON. The passed-over files
 * are printed first, and each counts as unsound. The recovery then checks the objects and calls
 * back once per verdict. Meanwhile a progress line on stderr is cleared before each output line
 * and redrawn after it. The command fails when any file or object is not sound, and says how many.
 */
#include "cli/check_command.h"

#include "base/json.h"
#include "base/text.h"
#include "cli/progress_line.h"

namespace tavrin::cli {

namespace {

// The objects of every database, of one, or one table.
Result<std::vector<NodeTarget>> checkedObjects(const Recovery& recovery, const std::vector<std::string>& args) {
  // args[0] is FOLDER, so three arguments are FOLDER DATABASE TABLE and two are FOLDER DATABASE;
  // one means the whole folder.
  if (args.size() == 3) {
    auto table = recovery.findObject(args[1], "Tables", args[2], "table");
    if (!table) return table.failure();
    return std::vector<NodeTarget>{*table};
  }
  if (args.size() == 2) {
    auto database = recovery.findDatabase(args[1]);
    if (!database) return database.failure();
    return objectsOfDatabase(recovery.session(), *database);
  }
  std::vector<NodeTarget> objects;
  // Every database folder's objects, in folder order, appended into one list.
  for (size_t d = 0; d < recovery.session().databaseFolders.size(); ++d) {
    for (const NodeTarget& o : objectsOfDatabase(recovery.session(), d)) objects.push_back(o);
  }
  return objects;
}

// The files the scan could not place, in the folder or in the one database.
Result<std::vector<PassedOver>> passedOverIn(const Recovery& recovery, const std::vector<std::string>& args) {
  if (args.size() == 1) return recovery.passedOver();
  // With a table named, passed-over files are left out of both the report and the count.
  if (args.size() == 3) return std::vector<PassedOver>{};
  auto database = recovery.findDatabase(args[1]);
  if (!database) return database.failure();
  return recovery.passedOver(*database);
}

const char* verdictName(Verdict v) {
  switch (v) {
    case Verdict::Sound: return "sound";
    case Verdict::Damaged: return "damaged";
    case Verdict::Incomplete: return "incomplete";
    case Verdict::Unreadable: return "unreadable";
  }
  // Reached only for a value outside the four enumerators, which is then reported as unreadable.
  return "unreadable";
}

// One reason's damage apart: how many of what, why, and where the first is.
JsonObject jsonOf(const DamageReport::Entry& e) {
  JsonObject o;
  o.add("kind", DamageReport::kindName(e.kind));
  // count and unit go together, and only when the entry has a unit; file, page, byte and part of
  // the first place each appear only when known.
  if (!e.unit.empty()) o.add("count", uint64_t(e.count)).add("unit", e.unit);
  o.add("reason", e.reason);
  if (!e.firstAt.file.empty()) o.add("file", e.firstAt.file);
  if (e.firstAt.page) o.add("page", *e.firstAt.page);
  if (e.firstAt.byte) o.add("byte", *e.firstAt.byte);
  if (!e.firstAt.part.empty()) o.add("part", e.firstAt.part);
  return o;
}

std::vector<JsonObject> jsonDamage(const TableCheck& check) {
  std::vector<JsonObject> damage;
  for (const DamageReport::Entry& e : check.damage.entries()) damage.push_back(jsonOf(e));
  // A walk stopped early adds one last entry of kind "stopped" with its reason, after every
  // counted entry.
  if (check.stop) damage.push_back(JsonObject().add("kind", "stopped").add("reason", check.stop->reason));
  return damage;
}

// One JSON object per line: an object's verdict with its counts and losses,
// as lines and apart.
std::string jsonLine(const Recovery::ObjectCheck& c) {
  JsonObject o;
  o.add("kind", c.kind).add("database", c.database).add("name", c.name).add("verdict", verdictName(c.table.verdict));
  // Rows, losses and damage are added only for a table that could be read at all; views, triggers
  // and unreadable tables carry just their verdict and any reason.
  if (std::string_view(c.kind) == "table" && c.table.verdict != Verdict::Unreadable) {
    o.add("rows", uint64_t(c.table.rows)).add("losses", c.table.losses()).add("damage", jsonDamage(c.table));
  }
  if (!c.table.reason.empty()) o.add("reason", c.table.reason);
  if (!c.definedBy.empty()) o.add("defined_by", c.definedBy);
  return o.text();
}

std::string jsonLine(const PassedOver& p) {
  return JsonObject().add("kind", "file").add("path", p.path).add("verdict", "unreadable").add("reason", p.reason).text();
}

}  // namespace

Status checkFormatOption(const Invocation& a) {
  // A wrong --format fails before the definitions options are looked at; either failure is a wrong
  // command line.
  if (a.has("--format") && a.option("--format") != "text" && a.option("--format") != "json") {
    return damaged("--format is text or json");
  }
  return checkDefinitionsOptions(a);
}

Status checkCommand(const Invocation& a, const std::string& exeFolder, std::ostream& out, std::ostream& err) {
  const CollationCatalogue catalogue = loadCatalogue(exeFolder, err);
  auto recovery = openFolder(a, catalogue, err);
  if (!recovery) return recovery.failure();
  auto passed = passedOverIn(**recovery, a.arguments);
  if (!passed) return passed.failure();
  auto objects = checkedObjects(**recovery, a.arguments);
  if (!objects) return objects.failure();
  // Any --format other than json prints the text lines; checkFormatOption lets only text through
  // besides json.
  const bool json = a.has("--format") && a.option("--format") == "json";
  size_t unsound = 0;
  for (const PassedOver& p : *passed) {
    out << (json ? jsonLine(p) : printable(p.path + ": unreadable: " + p.reason)) << '\n';
    ++unsound;
  }
  const ReadRate read(bytesToReadShown(**recovery, *objects));  // before the line's clock starts
  ProgressLine progress(err);
  // Tables are checked several at once; the line names the one whose
  // verdict comes next, and the rows all have read so far: "checking
  // shop.orders: 3 of 10, 1,200,000 rows, 450,000 rows/s, 38 MiB/s, 20 s left".
  size_t next = 0;
  // now is true after each verdict and false from the recovery's other callback; once next reaches
  // the end, nothing is drawn.
  const auto showProgress = [&](bool now) {
    if (next == objects->size()) return;
    const NodeTarget& o = (*objects)[next];
    // The next object's database and name, made printable, and its position counting from 1: index
    // 2 of 10 shows "3 of 10".
    std::string text = "checking " + printable((*recovery)->databaseOf(o) + "." + (*recovery)->nameOf(o)) + ": " +
                       std::to_string(next + 1) + " of " + std::to_string(objects->size());
    // Counts and rates appear only once some row has been read, so the first line shows just the
    // name and position.
    if (const uint64_t rows = (*recovery)->rowsChecked(); rows > 0) {
      text += ", " + groupedDigits(rows) + " rows" + commaParts({rateText(rows, progress.seconds(), "rows")}) +
              read.text(progress.seconds());
    }
    progress.show(text, now);
  };
  showProgress(true);
  (*recovery)->checkEach(
      *objects, 0,
      [&](size_t i, const Recovery::ObjectCheck& check) {
        // The progress line is cleared first so that warnings and the verdict line are not written
        // over it.
        progress.clear();
        warnOf(**recovery, err);
        out << (json ? jsonLine(check) : printable(check.line)) << '\n';
        if (progressShown()) out.flush();  // before the progress line is drawn again
        if (!check.sound) ++unsound;
        // The object after the one just reported becomes the name on the redrawn line.
        next = i + 1;
        showProgress(true);
      },
      {}, [&] { showProgress(false); });
  out.flush();
  // Passed-over files count as unsound, so a folder with only sound tables still fails when the
  // scan skipped a file.
  if (unsound == 0) return Ok{};
  // E.g. 1 damaged table among 10 objects plus 1 passed-over file: "2 of 11 objects and files are
  // not sound".
  return damaged(std::to_string(unsound) + " of " + std::to_string(objects->size() + passed->size()) +
                 (passed->empty() ? " objects" : " objects and files") + " are not sound");
}

}  // namespace tavrin::cli
