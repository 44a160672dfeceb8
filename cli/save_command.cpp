/*
 * Saves recovered databases, tables and views either as SQL script files in a folder or straight
 * into a MariaDB server. saveCommand opens the data folder and builds a SaveRequest: selectObjects
 * chooses what to save, then checkScriptFolder or serverAddress with a test connection prepares
 * the target. The save then runs with Ctrl-C and SIGTERM routed to stopRequested and a
 * SaveProgressLine drawing on stderr. Each object's line goes to out, and the command fails if any
 * object was not saved whole or the save was stopped. checkSaveOptions refuses the option mixes
 * the rest takes for granted, such as --server or --socket without --user.
 */
#include "cli/save_command.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "base/output_file.h"
#include "base/path.h"
#include "base/text.h"
#include "cli/progress_line.h"
#include "export/mariadb_link.h"
#include "session/save_job.h"
#include "tabledef/definition_file.h"

namespace tavrin::cli {

namespace {

// Set by Ctrl-C or a termination request; the save stops between statements
// and writes no script cut short.
std::atomic<bool> stopRequested{false};

// Only sets the flag; the save itself decides where it stops.
extern "C" void requestStop(int) { stopRequested.store(true); }

constexpr const char* kSystemSchemas[] = {"mysql", "performance_schema", "sys"};

// An exact comparison, so a name cased differently from these is not treated as a system schema.
bool isSystemSchema(const std::string& name) {
  return std::find(std::begin(kSystemSchemas), std::end(kSystemSchemas), name) != std::end(kSystemSchemas);
}

// A table named on the command line brings its triggers with it.
void addTableWithTriggers(const RecoverySession& s, size_t table, std::vector<NodeTarget>& objects) {
  // A trigger belongs to the table when it lies in the table's database folder and its file name
  // up to the last dot equals the table name, e.g. orders.TRG in the shop folder goes with orders.
  // A name with no dot is compared whole, since substr up to npos takes everything.
  objects.push_back({NodeTarget::Kind::Table, table});
  const std::string& folder = s.databaseFolders[size_t(s.tables[table].databaseIndex)];
  for (size_t t = 0; t < s.triggers.size(); ++t) {
    const TriggerEntry& trigger = s.triggers[t];
    const std::string stem = trigger.fileName.substr(0, trigger.fileName.rfind('.'));
    if (trigger.folderPath == folder && stem == s.tables[table].name) objects.push_back({NodeTarget::Kind::Trigger, t});
  }
}

// The database is recorded as well as each of its objects.
void addDatabase(const RecoverySession& s, size_t database, SaveRequest& request) {
  request.databases.push_back(database);
  for (const NodeTarget& o : objectsOfDatabase(s, database)) request.objects.push_back(o);
}

// Every database but the system schemas; one database whole; or the named
// tables and views of one.
Status selectObjects(const Recovery& recovery, const std::vector<std::string>& args, SaveRequest& request) {
  const RecoverySession& s = recovery.session();
  // With only SOURCE, every database folder outside the system schemas is saved. The database
  // argument is looked up before any table name, so an unknown database fails even when tables are
  // named.
  if (args.size() == 1) {
    for (size_t d = 0; d < s.databaseFolders.size(); ++d) {
      if (!isSystemSchema(objectNameFromFileName(lastComponent(s.databaseFolders[d])))) addDatabase(s, d, request);
    }
    return Ok{};
  }
  auto database = recovery.findDatabase(args[1]);
  if (!database) return database.failure();
  if (args.size() == 2) {
    addDatabase(s, *database, request);
    return Ok{};
  }
  // Each further name is tried as a table first, then as a view, so a name that is both resolves
  // to the table. The first name that is neither fails the whole selection.
  for (size_t i = 2; i < args.size(); ++i) {
    auto table = recovery.findObject(args[1], "Tables", args[i], "table");
    if (table) {
      addTableWithTriggers(s, table->index, request.objects);
      continue;
    }
    auto view = recovery.findObject(args[1], "Views", args[i], "view");
    if (!view) return missing("no table or view " + args[i] + " in database " + args[1]);
    request.objects.push_back(*view);
  }
  return Ok{};
}

// The script files that would be replaced, refused before anything is
// written unless --force is given.
Status checkScriptFolder(const Invocation& a, const RecoverySession& s, const SaveRequest& request) {
  // options.at needs --script present; saveRequest calls this only when it is given.
  const std::string& folder = a.options.at("--script");
  if (!isDirectory(folder)) return missing("--script: " + folder + " is not a folder");
  if (liesWithin(joinPath(folder, "x.sql"), s.dataPath)) {
    return ioFailure("--script: " + folder + " lies in the folder being read, and nothing is written there");
  }
  if (a.has("--force")) return Ok{};
  // The folders come from whole databases and from single objects alike; an empty folder is
  // skipped, and the first existing script ends the check with its path.
  std::vector<std::string> folders;
  for (size_t d : request.databases) folders.push_back(s.databaseFolders[d]);
  for (const NodeTarget& o : request.objects) folders.push_back(databaseFolderOf(s, o));
  for (const std::string& databaseFolder : folders) {
    if (databaseFolder.empty()) continue;
    const std::string path = scriptPathOf(folder, objectNameFromFileName(lastComponent(databaseFolder)), databaseFolder);
    if (pathExists(path)) return ioFailure(path + " exists already; --force replaces it");
  }
  return Ok{};
}

Result<ServerAddress> serverAddress(const Invocation& a) {
  auto password = serverPassword(a);
  if (!password) return password.failure();
  ServerAddress address;
  // Unset values default to localhost and "3306", and a socket is set only when given. --user is
  // taken as present, which checkSaveOptions ensures for any server save.
  address.server = a.has("--server") ? a.options.at("--server") : "localhost";
  address.port = a.has("--port") ? a.options.at("--port") : "3306";
  if (a.has("--socket")) address.socket = a.options.at("--socket");
  address.user = a.options.at("--user");
  address.password = *password;
  return address;
}

// Long saves show that they move: "saving shop.orders: table 3 of 10,
// 120,000 rows, 45,000 rows/s, 38 MiB/s, 2 min 10 s left" on the terminal.
class SaveProgressLine {
 public:
  SaveProgressLine(std::ostream& err, std::optional<uint64_t> bytesToRead)
      : line_(std::make_shared<ProgressLine>(err)), read_(bytesToRead) {}
  // Both rates are averaged over the whole save, since the seconds count from when the line was
  // made, not from the current table's start.
  void operator()(const SaveProgress& p) const {
    line_->show(std::string("saving ") + printable(p.database + "." + p.table) + ": table " +
                std::to_string(p.tableNumber) + " of " + std::to_string(p.tables) + ", " +
                groupedDigits(p.totalRows) + " rows" + commaParts({rateText(p.totalRows, line_->seconds(), "rows")}) +
                read_.text(line_->seconds()));
  }
  void clear() const { line_->clear(); }

 private:
  std::shared_ptr<ProgressLine> line_;  // shared with the copy the save keeps
  ReadRate read_;
};

Result<SaveRequest> saveRequest(const Invocation& a, const Recovery& recovery) {
  SaveRequest request;
  if (Status selected = selectObjects(recovery, a.arguments, request); !selected) return selected.failure();
  request.replace = a.has("--replace");
  if (a.has("--deleted-into")) request.deletedSuffix = a.option("--deleted-into");
  // A script save returns here with no server settings filled in.
  if (a.has("--script")) {
    if (Status checked = checkScriptFolder(a, recovery.session(), request); !checked) return checked.failure();
    request.scriptFolder = a.options.at("--script");
    request.force = a.has("--force");
    return request;
  }
  auto address = serverAddress(a);
  if (!address) return address.failure();
  request.mode = SaveRequest::Mode::Server;
  request.address = std::move(*address);
  // The connect function is stored so the save opens its own connections; the connection made
  // below only proves the address works and is not kept in the request.
  request.connect = connectMariadb;
  request.outOfBinaryLog = a.has("--no-binary-log");
  // Said once here, rather than once per database.
  auto connection = connectMariadb(request.address);
  if (!connection) return connection.failure().prefixed("cannot connect to " + request.address.server + ": ");
  return request;
}

}  // namespace

Status checkSaveOptions(const Invocation& a) {
  if (Status definitions = checkDefinitionsOptions(a); !definitions) return definitions;
  // --socket alone counts as a server save. Exactly one of --script and a server must be given, so
  // both or neither is refused.
  const bool server = a.has("--server") || a.has("--socket");
  if (a.has("--script") == server) return damaged("give either --script DIR or --server HOST");
  if (server && !a.has("--user")) return damaged("--user is needed");
  if (!server && (a.has("--user") || a.has("--port") || a.has("--password-file") || a.has("--no-binary-log"))) {
    return damaged("--user, --port, --password-file and --no-binary-log go with --server");
  }
  if (server && a.has("--force")) return damaged("--force goes with --script");
  if (a.has("--deleted-into") && a.option("--deleted-into").empty()) {
    return damaged("--deleted-into needs a SUFFIX, which the deleted rows' tables are named by");
  }
  if (a.has("--port")) {
    const std::string& port = a.option("--port");
    // At most five digits are allowed before stoul, so the conversion cannot overflow; 0 or 70000
    // is then refused by the range test.
    const bool digits = !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), ::isdigit);
    if (!digits || std::stoul(port) < 1 || std::stoul(port) > 65535) {
      return damaged("--port must be a number from 1 to 65535");
    }
  }
  return Ok{};
}

Status saveCommand(const Invocation& a, const std::string& exeFolder, std::ostream& out, std::ostream& err) {
  const CollationCatalogue catalogue = loadCatalogue(exeFolder, err);
  auto recovery = openFolder(a, catalogue, err);
  if (!recovery) return recovery.failure();
  warnPassedOver(**recovery, err);
  auto request = saveRequest(a, **recovery);
  if (!request) return request.failure();
  // An empty selection, e.g. a folder holding only system schemas, fails before any signal handler
  // is installed.
  if (request->objects.empty() && request->databases.empty()) return missing("nothing to save in " + a.arguments[0]);
  // Handlers are in place only around the save and are reset to the default right after, so Ctrl-C
  // outside the save ends the program at once.
  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);
  const SaveProgressLine progress(err, bytesToReadShown(**recovery, request->objects));
  const SaveReport report = (*recovery)->save(*request, stopRequested, progress);
  // Cleared before the warnings and object lines are printed, so they start on a clean line.
  progress.clear();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  warnOf(**recovery, err);
  for (const std::string& note : report.notes) err << kProgram << ": note: " << note << '\n';
  size_t notSaved = 0;
  for (const SavedObject& o : report.objects) {
    out << o.line() << '\n';
    if (o.outcome != SaveOutcome::Saved) ++notSaved;
  }
  out.flush();
  // All saved means success; otherwise a stop is reported as such, ahead of the count of objects
  // not saved whole.
  if (report.allSaved()) return Ok{};
  if (report.stopped) return ioFailure("the save was stopped");
  return damaged(std::to_string(notSaved) + " of " + std::to_string(report.objects.size()) +
                 " objects were not saved whole");
}

}  // namespace tavrin::cli
