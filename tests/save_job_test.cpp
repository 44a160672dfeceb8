// The save job over a fixture's files, with a server that records what it is
// sent and answers as it is told: what is skipped, replaced, stopped and
// reported; and the statements of views and triggers.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "base/path.h"
#include "export/sql_definitions.h"
#include "export/sql_rows.h"
#include "export/sql_script.h"
#include "session/save_job.h"
#include "tabledef/trigger_definition.h"
#include "tabledef/view_definition.h"
#include "test_support.h"

namespace tavrin {
namespace {

// A server that keeps every statement; objects listed in `existing` exist,
// statements holding a text of `refusals` fail with that text's reason.
struct ScriptedServer {
  // The save may run several workers, so the connections and the connect callback take this lock
  // for every read or write of the members below; sentHolding does not take it and is only called
  // after run has returned.
  std::mutex mutex;
  // Statements that were accepted, in the order they arrived; a statement refused through refusals
  // is never added, so a test can check that something was not sent.
  std::vector<std::string> sent;
  // Object names that firstValue answers as present; a name not listed here is answered with an
  // empty optional.
  std::set<std::string> existing;
  // Maps a piece of statement text to the reason its statement fails with; the map is walked in
  // key order, so when two keys match one statement the smaller key's reason is returned.
  std::map<std::string, std::string> refusals;
  // Counts calls of the connect callback.
  int connections = 0;

  // Matches anywhere inside each statement, not only at its start, so "DROP" finds any drop
  // statement.
  bool sentHolding(const std::string& text) {
    for (const std::string& s : sent) {
      if (s.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

class ScriptedConnection : public ServerConnection {
 public:
  explicit ScriptedConnection(ScriptedServer& server) : server_(server) {}
  // Refusals are checked before the statement is recorded; the statement kind is ignored, so
  // compound and plain statements are treated alike.
  Status send(std::string_view statement, StatementKind) override {
    std::lock_guard<std::mutex> lock(server_.mutex);
    for (const auto& [text, reason] : server_.refusals) {
      if (statement.find(text) != std::string_view::npos) return ioFailure(reason);
    }
    server_.sent.emplace_back(statement);
    return Ok{};
  }
  // Answers a lookup by finding the text NAME = 'x' in the query for a listed name x; a match
  // returns "BASE TABLE" whatever the object's kind, and no match returns an empty optional, which
  // the tests below expect the job to take as the object not existing.
  Result<std::optional<std::string>> firstValue(std::string_view query) override {
    std::lock_guard<std::mutex> lock(server_.mutex);
    for (const std::string& name : server_.existing) {
      if (query.find("NAME = '" + name + "'") != std::string_view::npos) return std::optional<std::string>("BASE TABLE");
    }
    return std::optional<std::string>();
  }

 private:
  // Every connection refers to the one server of its Saving, which outlives the job because run
  // returns before Saving is destroyed.
  ScriptedServer& server_;
};

// Builds the session from a fixture, sets server mode and installs a connect callback that counts
// connections and hands out connections to this server; the callback captures this, so a Saving
// must not be copied or moved once built.
struct Saving {
  RecoverySession session;
  ScriptedServer server;
  SaveRequest request;

  explicit Saving(const std::string& script) {
    BuildObjectTree(session, test::fixtureData(script));
    request.mode = SaveRequest::Mode::Server;
    request.connect = [this](const ServerAddress&) -> Result<std::unique_ptr<ServerConnection>> {
      std::lock_guard<std::mutex> lock(server.mutex);
      ++server.connections;
      return std::unique_ptr<ServerConnection>(new ScriptedConnection(server));
    };
  }
  // Selects each database folder whose last path component equals the name: its index is appended
  // to databases, while objects is assigned, not appended, so it holds only the objects of the
  // last matching folder.
  void all(const std::string& database) {
    for (size_t d = 0; d < session.databaseFolders.size(); ++d) {
      if (lastComponent(session.databaseFolders[d]) != database) continue;
      request.databases.push_back(d);
      request.objects = objectsOfDatabase(session, d);
    }
  }
  // The default stop flag is a temporary that lives until the end of the full expression holding
  // the call, which covers the whole of job.run; a new SaveJob with the shipped catalogue and
  // empty options is made for each call.
  SaveReport run(const std::atomic<bool>& stop = std::atomic<bool>(false)) {
    SaveJob job(session, test::shippedCatalogue(), {});
    return job.run(request, stop);
  }
};

// Keys each object as its kind, a space and its name, such as "table plain"; operator[] on a
// missing key gives an empty string, so a test expecting a line for an object that was not
// reported fails instead of crashing.
std::map<std::string, std::string> linesByObject(const SaveReport& report) {
  std::map<std::string, std::string> lines;
  for (const SavedObject& o : report.objects) lines[std::string(o.kind) + " " + o.name] = o.line();
  return lines;
}

TEST(SaveJob, SavesEveryObjectInItsOrderAndSaysSo) {
  Saving s("definitions");
  s.all("defs");
  const SaveReport report = s.run();
  EXPECT_TRUE(report.allSaved());
  // rfind with position 0 only matches at the start, so this demands that the very first statement
  // sent creates the database.
  EXPECT_EQ(s.server.sent[0].rfind("CREATE DATABASE IF NOT EXISTS `defs`", 0), 0u);
  // Views after the tables; the view that reads another after it; triggers last.
  auto at = [&](const std::string& text) {
    // Returns the index of the first statement holding the text, or the largest size_t when none
    // does, so a missing left operand makes the EXPECT_LT below fail.
    for (size_t i = 0; i < s.server.sent.size(); ++i) {
      if (s.server.sent[i].find(text) != std::string::npos) return i;
    }
    return size_t(-1);
  };
  EXPECT_LT(at("CREATE TABLE `plain`"), at("VIEW `v_lines`"));
  EXPECT_LT(at("VIEW `v_lines`"), at("VIEW `v_nested`"));
  // The trailing space keeps "TRIGGER items_bi " from also matching items_bi2.
  EXPECT_LT(at("VIEW `v_nested`"), at("TRIGGER items_bi "));
  EXPECT_LT(at("TRIGGER items_bi "), at("TRIGGER items_bi2"));
  EXPECT_EQ(linesByObject(report)["trigger items_au"], "trigger defs.items_au: saved");
}

TEST(SaveJob, LeavesWhatExistsUnlessReplacing) {
  // A new Saving per pass, since the server's records and the report must start empty each time.
  for (bool replace : {false, true}) {
    Saving s("definitions");
    s.all("defs");
    s.request.replace = replace;
    // Two of the objects answer as present on the target.
    s.server.existing = {"plain", "v_lines"};
    const SaveReport report = s.run();
    auto lines = linesByObject(report);
    // Skipped objects count as not saved, so allSaved holds only when they are replaced.
    EXPECT_EQ(report.allSaved(), replace);
    if (replace) {
      EXPECT_TRUE(s.server.sentHolding("DROP TABLE IF EXISTS `plain`"));
      EXPECT_TRUE(s.server.sentHolding("CREATE TABLE `plain`"));
    } else {
      EXPECT_EQ(lines["table plain"], "table defs.plain: skipped: it exists on the target and is left as it is");
      EXPECT_EQ(lines["view v_lines"], "view defs.v_lines: skipped: it exists on the target and is left as it is");
      EXPECT_FALSE(s.server.sentHolding("CREATE TABLE `plain`"));
      // Without replace not even the database or any other object is dropped.
      EXPECT_FALSE(s.server.sentHolding("DROP"));
      EXPECT_EQ(lines["table items"], "table defs.items: saved, 0 rows");
    }
  }
}

TEST(SaveJob, AFailureCostsOnlyItsObjectAndADefinerRefusalSaysWhy) {
  Saving s("definitions");
  s.all("defs");
  // The second refusal matches the view's statement through its quoted name, which holds a space.
  s.server.refusals = {{"CREATE TABLE `audit`", "Table 'audit' is read only"},
                       {"VIEW `v with space`", "Access denied; you need (at least one of) the SUPER, SET USER "
                                               "privilege(s) for this operation"}};
  const SaveReport report = s.run();
  auto lines = linesByObject(report);
  EXPECT_FALSE(report.allSaved());
  EXPECT_EQ(lines["table audit"], "table defs.audit: failed: Table 'audit' is read only");
  // Only a part of the line is checked: the server's reason for a definer refusal is turned into a
  // text naming the definer.
  EXPECT_NE(lines["view v with space"].find("the target refuses the definer"), std::string::npos);
  // A refused table and view do not stop the objects after them, including a view and a trigger.
  EXPECT_EQ(lines["view v_nested"], "view defs.v_nested: saved");
  EXPECT_EQ(lines["trigger plain_bi"], "trigger defs.plain_bi: saved");
}

TEST(SaveJob, ACutConnectionLosesTheDatabaseAndNamesEachObject) {
  Saving s("definitions");
  s.all("defs");
  // Every connection attempt fails, so nothing of the database can be sent.
  s.request.connect = [](const ServerAddress&) -> Result<std::unique_ptr<ServerConnection>> {
    return ioFailure("Can't connect to server on 'nowhere'");
  };
  const SaveReport report = s.run();
  auto lines = linesByObject(report);
  EXPECT_EQ(lines["database defs"], "database defs: failed: Can't connect to server on 'nowhere'");
  // Objects under a database that failed are still reported one by one, with the database as their
  // reason.
  EXPECT_EQ(lines["table items"], "table defs.items: not saved: its database could not be saved");
  EXPECT_EQ(report.objects.size(), 1u + 3u + 4u + 2u);  // the database, tables, views, trigger files
}

TEST(SaveJob, RowsGoInStatementsAndStopLeavesTheRestUnsaved) {
  Saving s("innodb_rows");
  s.all("inno");
  std::atomic<bool> stop{false};
  uint64_t seen = 0;
  size_t tables = 0, lastNumber = 0;
  SaveJob job(s.session, test::shippedCatalogue(), {});
  // The callback sets stop once the table big has sent rows, so the save stops in the middle of
  // that table.
  job.onProgress([&](const SaveProgress& p) {
    seen = p.totalRows;
    tables = p.tables;
    EXPECT_GE(p.tableNumber, lastNumber);  // one worker: the tables in turn
    lastNumber = p.tableNumber;
    if (p.table == "big" && p.tableRows > 0) stop = true;
  });
  // Set after the job is made but before run, which takes the request as it is then.
  s.request.workers = 1;
  // The job is built here rather than through Saving::run so that the progress callback can be
  // attached before it runs.
  const SaveReport report = job.run(s.request, stop);
  EXPECT_TRUE(report.stopped);
  EXPECT_FALSE(report.allSaved());
  auto lines = linesByObject(report);
  // apart_compact is finished before big begins, so the stop does not touch it.
  EXPECT_EQ(lines["table apart_compact"], "table inno.apart_compact: saved, 4 rows");
  EXPECT_NE(lines["table big"].find("table inno.big: not saved: after "), std::string::npos) << lines["table big"];
  // What was sent stays on the server, and the line says so.
  EXPECT_NE(lines["table big"].find("the table stays on the server with the rows sent"), std::string::npos);
  // The progress's table total equals the number of table objects in the request.
  EXPECT_EQ(tables, size_t(std::count_if(s.request.objects.begin(), s.request.objects.end(),
                                         [](const NodeTarget& o) { return o.kind == NodeTarget::Kind::Table; })));
  EXPECT_GT(lastNumber, 1u);
  // A table after the one that was stopped is reported as stopped, not as failed.
  EXPECT_EQ(lines["table unique_key"], "table inno.unique_key: not saved: the save was stopped");
  EXPECT_GT(seen, 0u);
}

// A table read in pieces on every core still goes in full statements: each
// holds rows up to the size a statement may have, the rows of a piece's end
// joined to those of the next piece's start, and every row once in order.
TEST(SaveJob, RowsGoInFullStatementsAcrossPieces) {
  Saving s("innodb_rows");
  s.all("inno");
  // Keeps only the object that is the table big.
  s.request.objects.erase(std::remove_if(s.request.objects.begin(), s.request.objects.end(),
                                         [&](const NodeTarget& o) {
                                           return o.kind != NodeTarget::Kind::Table ||
                                                  s.session.tables[o.index].name != "big";
                                         }),
                          s.request.objects.end());
  s.request.workers = 1;
  EXPECT_EQ(linesByObject(s.run())["table big"], "table inno.big: saved, 120000 rows");
  const std::string prefix = "INSERT INTO `big` (`id`, `label`, `amount`, `created`) VALUES ";
  std::vector<std::string> statements;
  for (const std::string& sent : s.server.sent) {
    if (sent.starts_with(prefix)) statements.push_back(sent);
  }
  ASSERT_GT(statements.size(), 2u);
  size_t nextId = 1;
  for (size_t i = 0; i < statements.size(); ++i) {
    const std::string& statement = statements[i];
    // No statement may be larger than the statement size limit.
    EXPECT_LE(statement.size(), kInsertStatementBytes);
    if (i + 1 < statements.size()) {
      const std::string& next = statements[i + 1];
      // The length of the next statement's first row: the position of its first "),\n(" plus one
      // covers the closing parenthesis, less the prefix; with only one row, find gives npos and
      // min takes size - 1, so the whole row is counted.
      const size_t firstRow = std::min(next.find("),\n("), next.size() - 1) + 1 - prefix.size();
      // A statement is full when adding ",\n" and the next statement's first row would pass the
      // limit: with a limit L, a statement of L - 10 bytes and a next row of 9 bytes gives L + 1,
      // full; a row of 7 bytes gives L - 1, and the check fails.
      EXPECT_GT(statement.size() + 2 + firstRow, kInsertStatementBytes) << "statement " << i << " is not full";
    }
    // Walks each row of the statement: the first starts right after the prefix, the others after
    // each ",\n(".
    for (size_t at = prefix.size(); at != std::string::npos; at = statement.find(",\n(", at + 1)) {
      const size_t row = statement.find('(', at);
      // Each row begins with its id followed by a comma, and the ids must run 1, 2, 3 and so on
      // across all statements, so a lost, doubled or reordered row at a piece's border fails here.
      ASSERT_EQ(statement.substr(row, statement.find(',', row) - row), "(" + std::to_string(nextId)) << i;
      ++nextId;
    }
  }
  // 120001 means each of the 120000 rows was seen exactly once.
  EXPECT_EQ(nextId, 120001u);
}

TEST(SaveJob, AScriptIsWrittenWholeOrNotAtAll) {
  // One output folder serves both passes and the part after the loop, so the script the first pass
  // writes is what later runs find.
  test::ScratchFolder out;
  for (bool stopAtOnce : {false, true}) {
    Saving s("definitions");
    s.all("defs");
    s.request.mode = SaveRequest::Mode::Script;
    s.request.scriptFolder = out.path();
    // force allows an existing script to be written over.
    s.request.force = true;
    // With the flag already set when run starts, no script is written.
    const std::atomic<bool> stop(stopAtOnce);
    const SaveReport report = s.run(stop);
    const std::string path = joinPath(out.path(), "defs.sql");
    if (stopAtOnce) {
      EXPECT_FALSE(report.allSaved());
      // The database line names the script path and says it was not written.
      EXPECT_EQ(linesByObject(report)["database defs"],
                "database defs: not saved: " + path + " was not written: the save was stopped");
      continue;
    }
    EXPECT_TRUE(report.allSaved());
    const std::string text = test::readText(path);
    EXPECT_NE(text.find("SET NAMES utf8mb4;\n"), std::string::npos);
    // Trigger statements are wrapped between DELIMITER lines with ;; as the delimiter.
    EXPECT_NE(text.find("DELIMITER ;;\nCREATE DEFINER=`root`@`localhost` TRIGGER items_bd"), std::string::npos);
    EXPECT_NE(text.rfind("SET SQL_MODE=@OLD_SQL_MODE;\n"), std::string::npos);
  }
  // Without --force an existing script is kept and nothing is saved.
  Saving s("definitions");
  s.all("defs");
  s.request.mode = SaveRequest::Mode::Script;
  s.request.scriptFolder = out.path();
  // The script written by the first pass of the loop.
  const std::string before = test::readText(joinPath(out.path(), "defs.sql"));
  EXPECT_EQ(linesByObject(s.run())["database defs"],
            "database defs: failed: " + joinPath(out.path(), "defs.sql") + " exists already");
  // The refused save leaves the existing script byte for byte as it was.
  EXPECT_EQ(test::readText(joinPath(out.path(), "defs.sql")), before);
}

TEST(SaveStatements, ViewsKeepTheirDefinerAlgorithmAndCheckOption) {
  const std::string file =
      "TYPE=VIEW\nquery=select `d`.`t`.`a` AS `a` from `d`.`t`\nalgorithm=2\ndefiner_user=o\\'k\n"
      "definer_host=%\nsuid=0\nwith_check_option=2\n";
  auto view = storedView(file);
  ASSERT_TRUE(view) << view.reason();
  // The expected text shows the numbers of the file turned into words, the escaped quote of the
  // definer unescaped and the definer quoted with backquotes.
  EXPECT_EQ(createViewStatement("v", *view),
            "CREATE ALGORITHM=TEMPTABLE DEFINER=`o'k`@`%` SQL SECURITY INVOKER VIEW `v` AS select `d`.`t`.`a` AS "
            "`a` from `d`.`t` WITH CASCADED CHECK OPTION");
  // Of the listed names, only t (index 1) is read by the view in database d.
  EXPECT_EQ(viewsReadBy(*view, "d", {"u", "t", "v"}), std::vector<size_t>{1});
  // A view file without a query is refused.
  EXPECT_FALSE(storedView("TYPE=VIEW\nmd5=x\n"));
}

TEST(SaveStatements, TriggersKeepTheirNamesModesAndText) {
  const std::string file =
      "TYPE=TRIGGERS\ntriggers='CREATE DEFINER=`root`@`localhost` TRIGGER `a``b` BEFORE INSERT ON t FOR EACH ROW "
      "SET @x = 1' 'CREATE TRIGGER db.plain AFTER DELETE ON t FOR EACH ROW SET @y = \\'TRIGGER x\\''\n"
      "sql_modes=1411383296 0\n";
  auto triggers = storedTriggers(file);
  ASSERT_TRUE(triggers) << triggers.reason();
  ASSERT_EQ(triggers->size(), 2u);
  // The doubled backquote is undone and the database qualifier dropped from the second name.
  EXPECT_EQ((*triggers)[0].name, "a`b");
  EXPECT_EQ((*triggers)[1].name, "plain");
  EXPECT_EQ((*triggers)[1].statement, "CREATE TRIGGER db.plain AFTER DELETE ON t FOR EACH ROW SET @y = 'TRIGGER x'");
  EXPECT_EQ(sqlModeNames((*triggers)[0].sqlMode),
            "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION");
  // A mode of 0 still counts as a mode that was stored.
  EXPECT_TRUE((*triggers)[1].hasSqlMode);
  EXPECT_EQ(sqlModeNames(0), "");
}

TEST(SaveStatements, AScriptPicksADelimiterTheTriggerDoesNotHold) {
  test::ScratchFolder out;
  const std::string path = joinPath(out.path(), "x.sql");
  // The second argument appears in the script's text, which the check after the second create
  // looks for.
  auto script = ScriptFile::create(path, "here");
  ASSERT_TRUE(script);
  // The body holds ";;", so the delimiter used by the script must be another one.
  const std::string trigger = "CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET @a = ';;'; END";
  ASSERT_TRUE((*script)->execute(trigger, StatementKind::Compound));
  // complete(false) does not replace an existing file; here the file is new, so it succeeds.
  ASSERT_TRUE((*script)->complete(false));
  EXPECT_NE(test::readText(path).find("DELIMITER $$\n" + trigger + "\n$$\nDELIMITER ;\n"), std::string::npos);
  // Not over an existing file unless told to; the file stays as it was.
  auto again = ScriptFile::create(path, "there");
  ASSERT_TRUE(again);
  // The same path exists now, so completing without leave to replace fails.
  EXPECT_FALSE((*again)->complete(false));
  EXPECT_NE(test::readText(path).find("from 'here'"), std::string::npos);
  // No other file is left in the folder by the refused attempt.
  EXPECT_EQ(listFolder(out.path())->size(), 1u);
}

// Statements made apart (where a batch or a piece of a table ended) go out
// filled with the rows of the next while they fit, whole rows only; a
// stream of text and a sender holding statements make the same ones.
TEST(SaveStatements, StatementsMadeApartAreFilledWithTheRowsOfTheNext) {
  // A writer for a table t with a single column a.
  const SqlInsertWriter writer("t", {"a"}, {0}, TimeZone::utc());
  const std::string head(writer.prefix());
  const auto statement = [&](std::vector<std::string> rows) {
    std::string text = head;
    for (size_t i = 0; i < rows.size(); ++i) text += (i ? ",\n" : "") + rows[i];
    return text;
  };
  // A row that leaves room in its statement for `room` more bytes.
  const auto leaving = [&](size_t room) { return "(" + std::string(kInsertStatementBytes - head.size() - room - 2, 'x') + ")"; };
  const struct {
    const char* what;
    std::vector<std::string> statements, expected;
  } cases[] = {
      {"small ones join", {statement({"(1)"}), statement({"(2)", "(3)"}), statement({"(4)"})},
       {statement({"(1)", "(2)", "(3)", "(4)"})}},
      {"a row that does not fit begins the next", {statement({leaving(6)}), statement({"(2)", "(3)"})},
       {statement({leaving(6), "(2)"}), statement({"(3)"})}},
      {"exactly full", {statement({leaving(5)}), statement({"(2)"})}, {statement({leaving(5), "(2)"})}},
      {"a row longer than a statement stands alone",
       {statement({"(1)"}), statement({leaving(0) + "yy"}), statement({"(3)"})},
       {statement({"(1)"}), statement({leaving(0) + "yy"}), statement({"(3)"})}},
  };
  for (const auto& c : cases) {
    std::string expected;
    // Each expected statement is followed by the statement end, as the stream and the filler write
    // them.
    for (const std::string& e : c.expected) expected += e + std::string(kStatementEnd);
    // The text in pieces of one statement and all at once.
    for (bool oneText : {false, true}) {
      std::string streamed, text;
      StatementStream stream(writer, [&](std::string_view part) { streamed += part; });
      for (const std::string& s : c.statements) {
        text += s + std::string(kStatementEnd);
        // std::exchange hands over the text and leaves it empty for the next statement.
        if (!oneText) stream.add(std::exchange(text, {}));
      }
      // Passes what is left: everything when oneText, an empty string otherwise.
      stream.add(text);
      stream.finish();
      EXPECT_EQ(streamed, expected) << c.what << ' ' << oneText;
    }
    std::string sent;
    uint64_t rows = 0;
    // The filler gives each statement without its end together with its row count; returning true
    // lets it go on.
    StatementFiller filler(writer, [&](std::string_view s, uint64_t count) {
      sent += std::string(s) + std::string(kStatementEnd);
      rows += count;
      return true;
    });
    uint64_t given = 0;
    for (const std::string& s : c.statements) {
      // Rows are joined by ",\n", so the number of newlines plus one is the row count, which holds
      // because none of these rows holds a newline.
      const uint64_t count = 1 + uint64_t(std::count(s.begin(), s.end(), '\n'));
      given += count;
      filler.add(s, count);
    }
    filler.finish();
    EXPECT_EQ(sent, expected) << c.what;
    // The row counts are carried over into the joined statements without loss.
    EXPECT_EQ(rows, given) << c.what;
  }
}

}  // namespace
}  // namespace tavrin
