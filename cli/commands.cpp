/*
 * Dispatches the command line. run drops --quiet, answers --help and --version, finds the command
 * in a table built per call, parses the arguments and options against that entry, and runs its
 * action. Each handler opens the folder through the shared helpers, finds its object, and writes
 * its result to out and its warnings or losses to err. It returns a Status, which run turns into
 * the exit code. The table's lambdas hold references to the executable folder and both streams, so
 * the table lives only within run.
 */
#include "cli/commands.h"

#include "cli/check_command.h"
#include "cli/command_support.h"
#include "cli/lost_command.h"
#include "cli/progress_line.h"
#include "cli/save_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <stdlib.h>
#include <unistd.h>

#include "base/file.h"
#include "base/output_file.h"
#include "base/path.h"
#include "base/text.h"
#include "export/delimited.h"
#include "export/grid_csv.h"
#include "export/mariadb_link.h"
#include "session/headless_ui.h"
#include "session/save_options.h"
#include "session/session_controller.h"
#include "session/structure_view.h"
#include "session/table_output.h"
#include "session/texts.h"
#include "tabledef/collation_catalogue.h"

namespace tavrin::cli {

namespace {


// The text printed for --help, -h or help, to out, with the success exit code.
constexpr const char* kHelp = R"(tavrin-recover: recovers MySQL and MariaDB tables from the files of a data folder,
without a server. Files are only read, never changed.

Usage:
  tavrin-recover list FOLDER
      The object tree of the folder: each database with its tables (each with
      its "Keys" node), views and triggers, one node per line, indented by
      level.
  tavrin-recover structure FOLDER DATABASE TABLE [--sql] [--time-zone ZONE]
      The columns of a table, read from its .frm file: a heading line, then one
      line per column with its name, data type, size, whether it allows NULL
      and its key ("Primary Key" or "Unique Key"), separated by tabs.
      --sql prints instead the table's CREATE TABLE statement, ended by ";",
      as MariaDB's SHOW CREATE TABLE writes it: every column with its type,
      character set, default and attributes, every key, CHECK constraint and
      table option, and the AUTO_INCREMENT value kept in the table's data
      files (an InnoDB table needs MariaDB 10.2.4 or later to keep it).
      TIMESTAMP defaults are written in the local time zone, or in ZONE.
  tavrin-recover view FOLDER DATABASE VIEW
      The CREATE VIEW statement of a view.
  tavrin-recover trigger FOLDER DATABASE TABLE
      The triggers of a table (its .TRG file), as a script for a MySQL client.
  tavrin-recover rows FOLDER DATABASE TABLE [--page N | --all] [--full]
                 [--deleted] [--format tsv|csv|sql] [--ibdata FILE]
                 [--time-zone ZONE] [--threads N]
      The rows of a MyISAM or InnoDB table: a line with the column names, then
      one line per row. Rows come in pages of 1000, in the order of the data
      file (MyISAM) or of the primary key (InnoDB): --page N gives the N-th
      page (the first by default), --all every row. --deleted gives instead
      the rows that were deleted but are still on the table's pages: an
      InnoDB table's not yet purged, a fixed-length MyISAM table's (the
      values whose bytes or NULL flag the link of deleted rows overwrote are
      shown as NULL, and said to be). An InnoDB table is read with the dictionary of
      the system tablespace ibdata1, looked for beside the databases or, when
      FOLDER is one database folder, in the folder above it; --ibdata names
      it. Without it, a table with its own .ibd file is read by its
      definition alone.
      Values are shown as the server's client shows them; binary strings and
      BLOBs as 0x and hexadecimal, BIT values as their bits. Without --full,
      large values show a marker ("0x<Binarydata>" for binary strings of 100
      bytes or more, "Large Blob Data" for BLOB/TEXT values of 1000 bytes or
      more, "Large Size Blob Data" for InnoDB values kept apart from their
      row, "Spatial Data" for GEOMETRY); --full gives every value in full.
      --format tsv (the default) separates values by tabs and escapes them as
      the client's batch mode does (\0 \t \n \\); --format csv writes
      RFC 4180; --format sql writes INSERT statements (many rows each, every
      value in full) that give the rows back to a server. NULL is written
      NULL. TIMESTAMP values are shown in the local
      time zone, or in ZONE: an IANA name (Europe/Berlin), UTC or +HH:MM.
      Rows, pages and values passed over because they are damaged are
      counted and named on stderr after the rows; when damage stops the
      walk, the rows before it are written and the reason follows them.
      A page past the last one is named on stderr. With --all the rows are
      made into text on every core while they are read; --threads N uses N
      threads for it (1: reading and writing on one thread).
  tavrin-recover scan FOLDER [--log-folder DIR]
      Runs an Open and its scan as the window does and prints the lines of
      its output pane. The scan log (TavrinMySQLDBRec_log_....txt) is written
      to DIR, by default $XDG_STATE_HOME/tavrin (~/.local/state/tavrin;
      else the desktop folder, else the home folder, else the current
      folder); stderr names it. FOLDER is a database folder (it
      holds a .frm, .ibd or .sdi file) or a whole data folder, as the
      window's Open asks.
  tavrin-recover export-csv FOLDER DATABASE TABLE OUT.csv [--page N] [--force]
                 [--time-zone ZONE]
      Writes the N-th page of rows (the first by default), as the window
      shows it, to OUT.csv exactly as the window's export does: UTF-16
      little-endian, CR LF line ends, the column names first, values quoted
      as RFC 4180 says where needed. An existing OUT.csv is replaced only
      with --force; nothing is written into the folder being read. The file
      is written beside OUT.csv under another name and then renamed.
  tavrin-recover test-connection [--server HOST] [--port N] [--socket PATH]
                 --user USER [--password-file FILE]
      Tests a connection to a MySQL or MariaDB server as the save options
      do (server localhost and port 3306 unless given; a socket path may
      be given too) and prints "Connection is successful", or the server's
      reason. The password is taken from the environment variable
      TAVRIN_PASSWORD or the first line of FILE, never from the command
      line; it may be empty.
  tavrin-recover save FOLDER [DATABASE [OBJECT...]]
                 (--script DIR [--force] | --server HOST [--port N]
                 [--socket PATH] --user USER [--password-file FILE]
                 [--no-binary-log]) [--replace] [--deleted-into SUFFIX]
                 [--ibdata FILE]
      Saves tables with their rows, views and triggers: every database of
      FOLDER but the system schemas (mysql, performance_schema, sys, saved
      only when named), one DATABASE whole, or its tables and views named
      as OBJECT (a table with its triggers). Per database, the database is
      made if it is missing, then each table and its rows, the views in the
      order they read each other, and the triggers last, so that they do not
      fire on the saved rows. Views and triggers keep their definer.
      --script writes DIR/DATABASE.sql per database, which a plain
      "mariadb < DIR/DATABASE.sql" loads; an existing file is replaced only
      with --force. --server sends the same statements to a server (port
      3306 unless given; a socket path may be given too), several tables at
      once; the password comes as for test-connection, or from a prompt on a
      terminal. An object that exists on the server is left as it is and
      reported, unless --replace is given: then it is dropped and made
      again (in a script, each object is preceded by its DROP).
      --no-binary-log keeps what a --server save does out of the server's
      binary log (SET SQL_LOG_BIN=0, which needs the SUPER or BINLOG ADMIN
      privilege): faster where the log is on, but a replica of the server
      does not get the saved objects. Where the server refuses, a note says
      so and the save goes into the log as usual.
      --deleted-into SUFFIX saves also each table's rows that were deleted
      but are still in its files (as rows --deleted reads them) into a table
      of its name plus SUFFIX (orders_deleted for _deleted), made without
      keys, since a value of a key may have been deleted more than once.
      One line per object says what became of it: saved (with its rows),
      skipped, failed, or not saved, and why. Ctrl-C stops between
      statements; a script cut short is not written. The exit status is 0
      only when every object was saved whole.
  tavrin-recover check FOLDER [DATABASE [TABLE]] [--ibdata FILE]
                 [--format text|json]
      Reads every table of FOLDER (of DATABASE, or one TABLE) whole, values
      kept apart from their rows included, and every view and trigger file,
      and prints one line each: "sound" with the rows read, "damaged" with
      the rows read and each thing passed over with where and why, or
      "unreadable" and why. Files the scan could not place are named too.
      The exit status is 0 only when everything is sound. --format json
      prints one JSON object a line instead: "kind" (table, view, triggers
      or file), "database", "name" (a file's "path"), "verdict" (sound,
      damaged, incomplete or unreadable), a table's "rows" and "losses"
      (lines as above), the same in "damage" apart for counting ("kind":
      passed over, missing, note or stopped; "count" and "unit"; "reason";
      where the first is: "file", "page", "byte", "part"), and "reason"
      where it cannot be read.
  tavrin-recover lost SOURCE [--definitions FILE.sql [--read SPACE:INDEX [--deleted]
                 [--format tsv|csv|sql]]] [--format json]
      The InnoDB indexes whose pages SOURCE holds: a file of any kind (a disk
      image, a partition, a carved file, a tablespace) scanned at every 512
      bytes for index pages of 4 to 64 KiB whose checksum is sound, or a
      folder's ibdata1 and .ibd files. One line per index with leaf pages:
      the file, its tablespace and index ids, its pages, leaves and records,
      and with --definitions the table whose CREATE TABLE fits its records.
      A page found twice counts once, the newer kept. --read SPACE:INDEX
      writes the rows of that index as rows --all --full does, read by the
      CREATE TABLE that fits it, their TIMESTAMP values in UTC. Without
      --read, --format json prints one JSON object an index instead:
      "file", "space", "index", "pages", "leaves", "records", and "table"
      with its "definition" where one fits, else "why" (null without
      --definitions).
  tavrin-recover --help
      This text.
  --quiet (with any command)
      No progress line. Long commands (save, check, lost, and list or rows of
      lost+found) draw one on stderr while they run, redrawn in place, only
      when stderr is a terminal.
  tavrin-recover --version
      The program's version.

FOLDER is one database folder, or a data folder whose sub-folders are the
databases (as the server keeps them). DATABASE, TABLE and VIEW are names as
"list" shows them: as the server names them, not as their files are named.
COMMAND --help shows this text too.

Every command that reads tables (list, structure, rows, check, save) takes
  --definitions FILE.sql [--definitions-first]
      The CREATE TABLE statements of FILE (a dump, a schema file, SHOW CREATE
      TABLE texts) define the tables whose .frm is gone, matched by name; with
      --definitions-first also the tables whose .frm is there. A definition
      that does not fit the table's pages is refused with where it does not.

Exit status: 0 on success, 1 when the folder, the object or a file cannot be
found or read (the reason is printed on stderr), 2 for a wrong command line.
)";

void printTsvRow(const StructureRow& row, std::ostream& out) {
  std::string line;
  // Tabs go between fields and none after the last; each field is appended through appendTsvField.
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) line.push_back('\t');
    appendTsvField(line, row[i]);
  }
  // The row is built whole and then written with one trailing newline.
  out << line << '\n';
}

void printTree(const ObjectTree& tree, NodeId node, int depth, std::ostream& out) {
  // Two spaces per level, so a node at depth 2 is indented by four. Children follow their parent,
  // depth first.
  out << std::string(size_t(depth) * 2, ' ') << printable(tree.node(node).label) << '\n';
  for (NodeId child : tree.node(node).children) printTree(tree, child, depth + 1, out);
}

// What the walk passed over and why it stopped early, on stderr after the
// rows; the last line is the command's failure.
Status reportLosses(WalkEnd walked, std::ostream& err) {
  // lossLines turns the passed-over counts and any stop into lines; with neither, the walk is a
  // success.
  const std::vector<std::string> losses = lossLines(walked.passedOver, walked.stop);
  if (losses.empty()) return Ok{};
  // All lines but the last go to stderr here. The last becomes the failure, which run prints. With
  // three lines, two are printed and the third is returned.
  for (size_t i = 0; i + 1 < losses.size(); ++i) err << kProgram << ": " << printable(losses[i]) << '\n';
  return damaged(losses.back());
}

Status listCommand(const Invocation& a, const std::string& exeFolder, std::ostream& out, std::ostream& err) {
  const CollationCatalogue catalogue = loadCatalogue(exeFolder, err);
  auto recovery = openFolder(a, catalogue, err);
  if (!recovery) return recovery.failure();
  // list takes only FOLDER, so openFolder never looks for lost tables here. list always looks, so
  // lost+found shows in its tree.
  if (Status looked = lookForLostTables(**recovery, err); !looked) return looked;
  const ObjectTree& tree = (*recovery)->session().tree;
  for (NodeId root : tree.roots()) printTree(tree, root, 0, out);
  // Warnings come after the tree, so stdout holds only the tree.
  warnOf(**recovery, err);
  // Each table index is passed, and noteDefinedBy prints only those defined from elsewhere.
  for (size_t t = 0; t < (*recovery)->session().tables.size(); ++t) {
    noteDefinedBy(**recovery, NodeTarget{NodeTarget::Kind::Table, t}, err);
  }
  warnPassedOver(**recovery, err);
  const size_t passed = (*recovery)->passedOver().size();
  // Passed-over files make list fail after the tree is printed: 1 gives "1 file was passed over",
  // 3 gives "3 files were passed over".
  if (passed) return damaged(std::to_string(passed) + (passed == 1 ? " file was" : " files were") + " passed over");
  return Ok{};
}

Status viewCommand(const Invocation& a, const std::string& exeFolder, std::ostream& out, std::ostream& err) {
  const CollationCatalogue catalogue = loadCatalogue(exeFolder, err);
  auto recovery = openFolder(a, catalogue, err);
  if (!recovery) return recovery.failure();
  // arguments[1] and [2] exist, because the command table asks for exactly three arguments.
  auto target = (*recovery)->findObject(a.arguments[1], "Views", a.arguments[2], "view");
  if (!target) return target.failure();
  auto text = (*recovery)->viewText(*target);
  if (!text) return text.failure();
  // The view text gets a newline added.
  out << *text << '\n';
  return Ok{};
}

Status triggerCommand(const Invocation& a, const std::string& exeFolder, std::ostream& out, std::ostream& err) {
  const CollationCatalogue catalogue = loadCatalogue(exeFolder, err);
  auto recovery = openFolder(a, catalogue, err);
  if (!recovery) return recovery.failure();
  auto target = (*recovery)->findObject(a.arguments[1], "Trigger", a.arguments[2], "trigger file of table");
  if (!target) return target.failure();
  auto text = (*recovery)->triggerText(*target);
  if (!text) return text.failure();
  // The trigger text is written as it is, with no newline added.
  out << *text;
  return Ok{};
}

// The zone named by --time-zone, else the local one.
Result<TimeZone> timeZoneOption(const Invocation& a) {
  // Without --time-zone the local zone is used; a bad name fails with the option's name in front.
  if (!a.has("--time-zone")) return TimeZone::local();
  auto zone = TimeZone::named(a.option("--time-zone"));
  if (!zone) return zone.failure().prefixed("--time-zone: ");
  return zone;
}

RowsRequest rowsRequest(const Invocation& a, TimeZone zone) {
  RowsRequest r;
  r.zone = std::move(zone);
  // --all sets page 0. --page would override it, but checkRowsOptions refuses both together.
  if (a.has("--all")) r.page = 0;
  // stoull cannot fail here, because checkPageOption lets through only 1 to 15 digits, and 15
  // digits fit in 64 bits.
  if (a.has("--page")) r.page = std::stoull(a.option("--page"));
  r.full = a.has("--full");
  r.deleted = a.has("--deleted");
  // Any other format, or none, keeps the request's default format.
  if (a.has("--format") && a.option("--format") == "csv") r.format = RowFormat::Csv;
  if (a.has("--format") && a.option("--format") == "sql") r.format = RowFormat::Sql;
  // At most three digits, checked by checkRowsOptions, so stoul and the unsigned cast keep the
  // value.
  if (a.has("--threads")) r.threads = unsigned(std::stoul(a.option("--threads")));
  return r;
}

Status checkPageOption(const Invocation& a) {
  if (a.has("--page")) {
    const std::string& page = a.option("--page");
    // Digits only, at most 15 of them so stoull stays in range, and not zero: "", "0", "-1" and
    // "1e3" are all refused.
    if (page.empty() || page.size() > 15 || page.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(page) == 0) {
      return damaged("--page needs a page number from 1");
    }
  }
  return Ok{};
}

Status checkRowsOptions(const Invocation& a) {
  // The checks run in this order, and the first failure is the one reported.
  if (a.has("--all") && a.has("--page")) return damaged("--page and --all exclude each other");
  if (Status definitions = checkDefinitionsOptions(a); !definitions) return definitions;
  if (Status page = checkPageOption(a); !page) return page;
  if (a.has("--format")) {
    const std::string& format = a.option("--format");
    if (format != "tsv" && format != "csv" && format != "sql") return damaged("--format is tsv, csv or sql");
  }
  if (a.has("--threads")) {
    const std::string& threads = a.option("--threads");
    // Digits only, one to three of them and not zero, so 1 to 999 pass and "0" or "1000" fail.
    if (threads.empty() || threads.size() > 3 || threads.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(threads) == 0) {
      return damaged("--threads is a number from 1 to 999");
    }
  }
  return Ok{};
}

// The columns of a table, or with --sql its CREATE TABLE statement.
Status structureCommand(const Invocation& a, const std::string& exeFolder, std::ostream& out, std::ostream& err) {
  // The zone is checked before the folder is opened, so a bad --time-zone fails at once.
  auto zone = timeZoneOption(a);
  if (!zone) return zone.failure();
  const CollationCatalogue catalogue = loadCatalogue(exeFolder, err);
  auto recovery = openFolder(a, catalogue, err);
  if (!recovery) return recovery.failure();
  auto target = (*recovery)->findObject(a.arguments[1], "Tables", a.arguments[2], "table");
  if (!target) return target.failure();
  noteDefinedBy(**recovery, *target, err);
  // Without --sql, the table's definition gives the columns table, heading row first.
  if (!a.has("--sql")) {
    auto def = (*recovery)->definition(*target);
    if (!def) return def.failure();
    printTsvRow(kStructureHeadings, out);
    for (const StructureRow& row : (*recovery)->structure(*def)) printTsvRow(row, out);
    return Ok{};
  }
  auto statement = (*recovery)->createTable(*target, *zone);
  // Warnings go out before the failure check, so they show even when no statement can be made.
  warnOf(**recovery, err);
  if (!statement) return statement.failure();
  // A statement without its counter is still printed; the reason goes to stderr as a warning.
  if (statement->noCounter) err << kProgram << ": warning: " << printable(statement->noCounter->reason) << '\n';
  out << statement->text << ";\n";
  // When counterLeftOut is set, its status becomes the command's result, but only after the
  // statement has been printed.
  if (statement->counterLeftOut) return *statement->counterLeftOut;
  return Ok{};
}

Status rowsCommand(const Invocation& a, const std::string& exeFolder, std::ostream& out, std::ostream& err) {
  auto zone = timeZoneOption(a);
  if (!zone) return zone.failure();
  // The zone is moved into the request and not read after this.
  const RowsRequest request = rowsRequest(a, std::move(*zone));
  const CollationCatalogue catalogue = loadCatalogue(exeFolder, err);
  auto recovery = openFolder(a, catalogue, err);
  if (!recovery) return recovery.failure();
  auto target = (*recovery)->findObject(a.arguments[1], "Tables", a.arguments[2], "table");
  if (!target) return target.failure();
  noteDefinedBy(**recovery, *target, err);
  auto table = (*recovery)->openTable(*target);
  // Warnings from opening the table are printed even when it fails to open.
  warnOf(**recovery, err);
  if (!table) return table.failure();
  // Each piece of text from writeRows goes straight to out as it comes.
  auto walked = writeRows(**table, (*recovery)->nameOf(*target), catalogue, request,
                          [&](std::string_view text) { out << text; });
  // Rows already written are flushed before any failure or loss goes to stderr.
  out.flush();
  if (!walked) return walked.failure();
  return reportLosses(std::move(*walked), err);
}

Status scanCommand(const Invocation& a, const std::string& exeFolder, std::ostream& out, std::ostream& err) {
  HeadlessUi ui;
  const CollationCatalogue catalogue = loadCatalogue(exeFolder, err);
  SessionController controller(ui, catalogue);
  // The controller is started before open; a refused open returns before any scan is waited for.
  controller.start();
  ScanSettings settings = initialScanSettings();
  // The folder is made absolute before it goes into the settings, and the same path is named in a
  // refusal.
  settings.databasePath = absoluteFolder(a.arguments[0]);
  if (a.has("--log-folder")) settings.logFolder = a.option("--log-folder");
  // The window's refusal, and on the command line the folder it is about.
  if (Status opened = controller.open(settings); !opened) return damaged(opened.reason() + " (" + settings.databasePath + ")");
  // Blocks until the scan is done, so the output pane holds every line before it is printed.
  controller.waitForScan();
  for (const std::string& line : ui.outputLines()) out << line << '\n';
  err << kProgram << ": the scan log is " << controller.logFilePath() << '\n';
  // After its lines and path are printed, the command's status is whether the scan log was
  // written.
  return controller.logWritten();
}

// Page N of a table as the grid shows it, in a CSV file.
Status exportCsvCommand(const Invocation& a, const std::string& exeFolder, std::ostream& err) {
  // The output path is the fourth argument, after FOLDER DATABASE TABLE.
  const std::string& target = a.arguments[3];
  auto zone = timeZoneOption(a);
  if (!zone) return zone.failure();
  // An existing target is refused before the folder is opened, unless --force is given.
  if (pathExists(target) && !a.has("--force")) return ioFailure(target + " exists; --force replaces it");
  const CollationCatalogue catalogue = loadCatalogue(exeFolder, err);
  auto recovery = openFolder(a, catalogue, err);
  if (!recovery) return recovery.failure();
  auto table = (*recovery)->findObject(a.arguments[1], "Tables", a.arguments[2], "table");
  if (!table) return table.failure();
  // The recovery may refuse the target path; it is asked before the table is opened.
  if (Status refused = (*recovery)->mayWrite(target); !refused) return refused;
  auto rows = (*recovery)->openTable(*table);
  if (!rows) return rows.failure();
  WalkEnd walked;
  // Page 1 is used without --page, and checkPageOption has already validated any number given.
  // gridPageNumber records in walked what it passed over.
  auto page = gridPageNumber(**rows, catalogue, a.has("--page") ? std::stoull(a.option("--page")) : 1, false, *zone,
                             walked);
  if (!page) return page.failure();
  // Losses are reported only after the file has been written.
  if (Status written = writeFileAtomically(target, gridCsv(page->titles, page->rows)); !written) return written;
  return reportLosses(std::move(walked), err);
}

// A headless save options dialog: its messages are the command's output.
class CommandLineSaveUi : public SaveOptionsUi {
 public:
  // The fields are never shown; the command line gives every value.
  void showFields(const SaveDialogFields&) override {}
  // Messages are kept in order, and testConnectionCommand takes the last one as the test's result.
  void message(const std::string& text) override { messages.push_back(text); }
  // No folder is ever chosen on the command line.
  std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }
  void close(bool) override {}
  std::vector<std::string> messages;
};

Status testConnectionCommand(const Invocation& a, std::ostream& out) {
  auto password = serverPassword(a);
  if (!password) return password.failure();
  CommandLineSaveUi ui;
  SaveOptionsController dialog(ui, testMariadbConnection);
  // show fills the fields with the dialog's defaults, which the options below override one by one.
  dialog.show();
  ServerAddress address = dialog.fields().server;
  if (a.has("--server")) address.server = a.options.at("--server");
  if (a.has("--port")) address.port = a.options.at("--port");
  if (a.has("--socket")) address.socket = a.options.at("--socket");
  // The user and password always come from the command line and serverPassword; checkUserOption
  // makes sure --user is there.
  address.user = a.options.at("--user");
  address.password = *password;
  dialog.editServer(address);
  // The test runs through the dialog, as the save options do; its message is collected by the ui.
  const bool passed = dialog.testConnection();
  // With no message, the reason or output is empty.
  const std::string said = ui.messages.empty() ? "" : ui.messages.back();
  // A failed test returns the dialog's last message as the failure; a passed test prints it to
  // out.
  if (!passed) return ioFailure(said);
  out << said << '\n';
  return Ok{};
}

// test-connection cannot run without --user.
Status checkUserOption(const Invocation& a) { return a.has("--user") ? Status(Ok{}) : Status(damaged("--user is needed")); }

// A command of the command line: its arguments, its options and what it does.
struct Command {
  // E.g. check has 1 and moreArguments 2, so FOLDER, FOLDER DATABASE or FOLDER DATABASE TABLE are
  // accepted.
  size_t arguments;  // at least these; as many as `moreArguments` allows beyond
  std::string usage;
  // A flag is stored with an empty value; only its presence is read.
  std::vector<std::string> flags;        // options without a value
  // The word after one of these is always taken as its value.
  std::vector<std::string> valueOptions;  // options followed by a value
  // Runs after parsing and option checks have both passed; its Status sets the exit code.
  std::function<Status(const Invocation&)> action;
  // Whether the options go together; a failure is a wrong command line.
  std::function<Status(const Invocation&)> checkOptions = [](const Invocation&) { return Status(Ok{}); };
  // Extra arguments allowed beyond arguments; the default 0 fixes the count exactly.
  size_t moreArguments = 0;
};

std::map<std::string, Command> commandTable(const std::string& exeFolder, std::ostream& out, std::ostream& err) {
  // Each action captures exeFolder, out and err by reference, so the map must not outlive them.
  // save's 1 required argument plus SIZE_MAX - 1 extra adds up to exactly SIZE_MAX, so the bound
  // in parseInvocation does not overflow and any number of objects passes.
  return {
      {"list", {1, "list FOLDER" + kDefinitionsUsage, {kDefinitionsFirst}, {kDefinitions},
                [&](auto& a) { return listCommand(a, exeFolder, out, err); }, checkDefinitionsOptions}},
      {"structure", {3, "structure FOLDER DATABASE TABLE [--sql] [--time-zone ZONE]" + kDefinitionsUsage,
                     {"--sql", kDefinitionsFirst}, {"--time-zone", kDefinitions},
                     [&](auto& a) { return structureCommand(a, exeFolder, out, err); }, checkDefinitionsOptions}},
      {"view", {3, "view FOLDER DATABASE VIEW", {}, {}, [&](auto& a) { return viewCommand(a, exeFolder, out, err); }}},
      {"trigger", {3, "trigger FOLDER DATABASE TABLE", {}, {},
                   [&](auto& a) { return triggerCommand(a, exeFolder, out, err); }}},
      {"scan", {1, "scan FOLDER [--log-folder DIR]", {}, {"--log-folder"},
                [&](auto& a) { return scanCommand(a, exeFolder, out, err); }}},
      {"export-csv", {4, "export-csv FOLDER DATABASE TABLE OUT.csv [--page N] [--force] [--time-zone ZONE]", {"--force"},
                      {"--page", "--time-zone"},
                      [&](auto& a) { return exportCsvCommand(a, exeFolder, err); }, checkPageOption}},
      {"rows", {3, "rows FOLDER DATABASE TABLE [--page N | --all] [--full] [--deleted] [--format tsv|csv|sql] "
                   "[--ibdata FILE] [--time-zone ZONE] [--threads N]" + kDefinitionsUsage,
                {"--all", "--full", "--deleted", kDefinitionsFirst},
                {"--page", "--format", "--ibdata", "--time-zone", "--threads", kDefinitions},
                [&](auto& a) { return rowsCommand(a, exeFolder, out, err); }, checkRowsOptions}},
      {"test-connection", {0, "test-connection [--server HOST] [--port N] [--socket PATH] --user USER "
                              "[--password-file FILE]",
                           {}, {"--server", "--port", "--socket", "--user", "--password-file"},
                           [&](auto& a) { return testConnectionCommand(a, out); }, checkUserOption}},
      {"lost", {1, "lost SOURCE [--definitions FILE.sql [--read SPACE:INDEX [--deleted] [--format tsv|csv|sql]]] "
                   "[--format json]",
                {"--deleted"}, {kDefinitions, "--read", "--format"},
                [&](auto& a) { return lostCommand(a, exeFolder, out, err); }, checkLostOptions}},
      {"check", {1, "check FOLDER [DATABASE [TABLE]] [--ibdata FILE] [--format text|json]" + kDefinitionsUsage,
                 {kDefinitionsFirst}, {"--ibdata", "--format", kDefinitions},
                 [&](auto& a) { return checkCommand(a, exeFolder, out, err); }, checkFormatOption, 2}},
      {"save", {1, "save FOLDER [DATABASE [OBJECT...]] (--script DIR [--force] | --server HOST [--port N] "
                   "[--socket PATH] --user USER [--password-file FILE] [--no-binary-log]) [--replace] "
                   "[--deleted-into SUFFIX] "
                   "[--ibdata FILE]" + kDefinitionsUsage,
                {"--force", "--replace", "--no-binary-log", kDefinitionsFirst},
                {"--script", "--server", "--port", "--socket", "--user", "--password-file", "--ibdata", kDefinitions,
                 "--deleted-into"},
                [&](auto& a) { return saveCommand(a, exeFolder, out, err); }, checkSaveOptions, SIZE_MAX - 1}},
  };
}

// The arguments and options of a command line, or what is wrong with it.
Status parseInvocation(const Command& c, const std::vector<std::string>& args, Invocation& invocation) {
  // True when a is one of the list's names, compared exactly.
  auto named = [](const std::vector<std::string>& list, const std::string& a) {
    return std::find(list.begin(), list.end(), a) != list.end();
  };
  // Index 0 is the command's name and is skipped.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (named(c.flags, a)) {
      // A repeated option keeps its last value.
      invocation.options[a] = "";
    } else if (named(c.valueOptions, a)) {
      if (i + 1 == args.size()) return damaged(a + " needs a value");
      // The next word becomes the value even when it starts with a dash.
      invocation.options[a] = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return damaged("unknown option " + a);
    } else {
      invocation.arguments.push_back(a);
    }
  }
  // The count is checked only after every word is read, so an unknown option is reported before a
  // wrong count.
  if (invocation.arguments.size() < c.arguments || invocation.arguments.size() > c.arguments + c.moreArguments) {
    return damaged("wrong number of arguments");
  }
  // Only a well-formed line reaches the command's own option checks.
  return c.checkOptions(invocation);
}

}  // namespace

int run(const std::vector<std::string>& given, const std::string& executableFolder, std::ostream& out,
        std::ostream& err) {
  // --quiet goes with any command: it only turns the progress line off.
  std::vector<std::string> args;
  // --quiet is removed wherever it stands, so it never counts as an argument or an unknown option.
  std::copy_if(given.begin(), given.end(), std::back_inserter(args), [](const std::string& a) { return a != "--quiet"; });
  // Quiet exactly when at least one --quiet was removed.
  setQuiet(args.size() != given.size());
  if (args.empty()) {
    err << kProgram << ": a command is needed (see " << kProgram << " --help)\n";
    return kUsage;
  }
  const std::string& command = args[0];
  // --help or -h anywhere on the line wins over the command and its arguments, even an unknown
  // command.
  const bool helpAsked = std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
  if (helpAsked || command == "help") {
    out << kHelp;
    return kOk;
  }
  // --version counts only as the first word; after a command, it is an unknown option.
  if (command == "--version") {
    out << kProgram << ' ' << TAVRIN_VERSION << '\n';
    return kOk;
  }
  // Built on each run, with its lambdas bound to this call's streams and folder.
  const std::map<std::string, Command> commands = commandTable(executableFolder, out, err);
  auto it = commands.find(command);
  if (it == commands.end()) {
    err << kProgram << ": unknown command " << command << " (see " << kProgram << " --help)\n";
    return kUsage;
  }
  Invocation invocation;
  if (const Status wrong = parseInvocation(it->second, args, invocation); !wrong) {
    // A wrong command line prints its reason with the command's usage and exits with kUsage.
    err << kProgram << ": " << wrong.reason() << "; usage: " << kProgram << ' ' << it->second.usage << '\n';
    return kUsage;
  }
  // The action runs only after parsing and every option check have passed.
  const Status status = it->second.action(invocation);
  if (!status) {
    // A failing action prints its reason, made printable, and exits with kFailed.
    err << kProgram << ": " << printable(status.reason()) << '\n';
    return kFailed;
  }
  return kOk;
}

}  // namespace tavrin::cli
