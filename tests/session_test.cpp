// The recovery session driven through a window without a window: Open and
// its log, the scan, clicks, pages, Stop, refusals while busy, and the CSV
// export. Run under ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "base/path.h"
#include "session/headless_ui.h"
#include "session/recovery.h"
#include "session/scan.h"
#include "session/table_output.h"
#include "session/session_controller.h"
#include "session/texts.h"
#include "test_support.h"

namespace tavrin {
namespace {

// 7:05:09 on 3 March 2024, local time.
std::time_t fixedTime() {
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 are 2024 and March; tm_isdst of -1
  // lets mktime decide on daylight saving.
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 3;
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Puts a zero byte after each byte, which is UTF-16LE only for ASCII text; the log texts compared
// here are ASCII.
std::string utf16(const std::string& text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// Drives a controller through a headless window with a fixed clock, so the log file name is known
// in advance; each Session has its own log folder.
struct Session {
  HeadlessUi ui;
  // ui is declared before controller, so it is built before the controller that is given it.
  SessionController controller{ui, test::shippedCatalogue()};
  test::ScratchFolder logs;

  Session() {
    controller.setClock(fixedTime);
    controller.start();
  }

  // Opens `folder` and waits for the scan.
  void open(const std::string& folder, const std::string& temporary = "/tmp") {
    // Queues the answer the settings question will get; onOpen returns 1 when it handled the
    // command.
    ui.answerSettings({folder, temporary, logs.path()});
    ASSERT_EQ(controller.onOpen(), 1);
    // The scan runs on a worker; this waits for it to end before the tree is read.
    controller.waitForScan();
  }

  // Walks from the first root's first child by child labels; a missing label records a failure and
  // returns kNoNode.
  NodeId node(const std::vector<std::string>& labels) const {
    const ObjectTree& tree = controller.session().tree;
    NodeId at = tree.roots().front();
    at = tree.node(at).children.front();  // the data folder
    for (const std::string& label : labels) {
      at = tree.findChild(at, label);
      if (at == kNoNode) {
        ADD_FAILURE() << "no node " << label;
        return kNoNode;
      }
    }
    return at;
  }

  // The window's selection is set before the controller hears of the click, as a real window would
  // do it.
  void click(NodeId item) {
    ui.select(item);
    ASSERT_EQ(controller.onNodeClicked(item), 1);
  }

  // The name comes from the fixed clock.
  std::string logText() const { return test::readText(logs.path() + "/TavrinMySQLDBRec_log_3-3-2024-7-5-9.txt"); }
};

std::string rowsFolder() { return test::fixtureData("myisam_rows") + "/rows"; }

TEST(Session, OpenScansAndLogs) {
  Session s;
  s.open(rowsFolder());
  EXPECT_FALSE(s.controller.isBusy());
  EXPECT_EQ(s.ui.outputLines(), (std::vector<std::string>{"Finding Database and tables", "Processing ibdata1 File",
                                                           "scanning completed."}));
  EXPECT_EQ(s.ui.messages(), std::vector<std::string>{texts::kScanningCompleted});
  EXPECT_EQ(s.ui.caption(), "Scanning completed for selected database file(s).\r\n");
  EXPECT_FALSE(s.ui.progressShown());
  // The database folder's ibdata1 is in the folder above it: no question asked.
  const std::string oneSession = "\r\n" + std::string(80, '*') + "\r\n" + rowsFolder() +
                                 " File is selected for recovery....\r\n" + "MySql database File Path:\t" +
                                 rowsFolder() + "\r\n" + "Processing ibdata1 File\r\n" +
                                 "Scanning completed for selected database file(s).\r\n";
  // FF FE is the byte order mark of UTF-16LE.
  const std::string byteOrderMark("\xFF\xFE", 2);
  EXPECT_EQ(s.logText(), byteOrderMark + utf16(oneSession));
  // A second Open in the same second appends to the same file, without a
  // second byte order mark; the tree is built again from 1.
  s.open(rowsFolder());
  EXPECT_EQ(s.logText(), byteOrderMark + utf16(oneSession + oneSession));
  EXPECT_EQ(s.controller.session().tree.node(s.node({"rows", "Tables", "binaries"})).itemData, 1);
}

TEST(Session, SettingsAreCheckedAndTheLogMustOpen) {
  Session s;
  test::ScratchFolder empty;
  // Four answers queued, each refused with its own message; the cancel after them ends the
  // question.
  s.ui.answerSettings({empty.path() + "/missing", "/tmp", s.logs.path()});
  s.ui.answerSettings({empty.path(), "/tmp", s.logs.path()});
  s.ui.answerSettings({rowsFolder(), empty.path() + "/missing", s.logs.path()});
  s.ui.answerSettings({rowsFolder(), "/tmp", empty.path() + "/missing"});
  s.ui.cancelSettings();
  // Open returns 1 even though the settings were cancelled in the end.
  EXPECT_EQ(s.controller.onOpen(), 1);
  EXPECT_EQ(s.ui.messages(),
            (std::vector<std::string>{texts::kInvalidDatabasePath, texts::kInvalidDatabaseFolder,
                                      texts::kInvalidTemporaryPath, texts::kInvalidLogPath}));
  EXPECT_FALSE(s.controller.isBusy());

  // A log "folder" that is a file: the error is shown, nothing is scanned.
  const std::string file = empty.write("not-a-folder", "x");
  s.ui.clearCalls();
  // Trailing slashes are accepted and removed from the stored path.
  s.ui.answerSettings({rowsFolder() + "//", "/tmp/", file});
  EXPECT_EQ(s.controller.onOpen(), 1);
  // Waited for in case a worker runs, though the log failure must stop the scan before any table
  // is read.
  s.controller.waitForScan();
  ASSERT_EQ(s.ui.messages().size(), 1u);
  EXPECT_NE(s.ui.messages()[0].find("cannot create the log file"), std::string::npos);
  EXPECT_FALSE(s.controller.isBusy());
  EXPECT_FALSE(s.ui.progressShown());
  EXPECT_EQ(s.controller.settings().databasePath, rowsFolder());
  EXPECT_TRUE(s.controller.session().tables.empty());
}

TEST(Session, TheBrowseQuestionWhenNoIbdataIsFound) {
  test::ScratchFolder top;
  // A database folder holding only a .frm and no ibdata1 anywhere.
  const std::string db = top.makeFolder("db");
  std::filesystem::copy(rowsFolder() + "/lists.frm", db + "/lists.frm");
  Session s;
  // Yes to browsing for ibdata1; the file given does not exist.
  s.ui.answerMessage(MessageAnswer::Yes);
  s.ui.answerOpenFile(top.path() + "/nothing-here");
  s.open(db);
  EXPECT_EQ(s.ui.messages(), (std::vector<std::string>{texts::kBrowseIbdata, texts::kScanningCompleted}));
  EXPECT_NE(s.logText().find(utf16("ibdata1 File cannot be open\r\nManually browse ibdata1 File cannot be open\r\n")),
            std::string::npos);
}

// ibdata1 is asked for only where a table may live in it: a table whose
// .frm has no data file beside it. A whole data folder opens as a database folder does.
TEST(Session, Ibdata1IsAskedForOnlyWhenATableNeedsIt) {
  test::ScratchFolder top;
  const std::string db = top.makeFolder("db");
  // The MyISAM data and index files beside the .frm mean the table needs no ibdata1.
  for (const char* file : {"lists.frm", "lists.MYD", "lists.MYI"}) std::filesystem::copy(rowsFolder() + "/" + file, db + "/" + file);
  Session s;
  s.open(db);
  EXPECT_EQ(s.ui.messages(), std::vector<std::string>{texts::kScanningCompleted});

  Session whole;
  // The folder above, holding the database folder, is opened as a data folder and finds its one
  // table.
  whole.open(top.path());
  EXPECT_EQ(whole.ui.messages(), std::vector<std::string>{texts::kScanningCompleted});
  EXPECT_EQ(whole.controller.session().tables.size(), 1u);
}

// Scan logs go where a desktop program keeps its state, not into the home folder.
TEST(Session, LogsGoToTheStateFolder) {
  test::ScratchFolder state;
  // The variable is restored at the end, or removed if it was not set, so other tests see it as
  // before.
  const char* before = std::getenv("XDG_STATE_HOME");
  const std::string kept = before ? before : "";
  ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  // Asking for the settings also creates the folder.
  EXPECT_EQ(initialScanSettings().logFolder, state.path() + "/tavrin");
  EXPECT_TRUE(std::filesystem::is_directory(state.path() + "/tavrin"));
  if (before) ::setenv("XDG_STATE_HOME", kept.c_str(), 1);
  else ::unsetenv("XDG_STATE_HOME");
}

TEST(Session, TheProgressBarCountsTheDatabaseFoldersScanned) {
  test::ScratchFolder top;
  // A .frm in the top folder makes it one Open accepts; the three subfolders hold one table each.
  std::filesystem::copy(rowsFolder() + "/lists.frm", top.path() + "/lists.frm");  // what Open asks of a folder
  for (const char* name : {"first", "second", "third"}) {
    std::filesystem::copy(rowsFolder() + "/lists.frm", top.makeFolder(name) + "/lists.frm");
  }
  Session s;
  s.ui.answerMessage(MessageAnswer::No);  // no ibdata1 to browse for
  s.open(top.path());
  // Three folders scanned of three; the top folder's own .frm is not counted among the tables.
  EXPECT_EQ(s.ui.progress(), (std::pair<uint64_t, uint64_t>{3, 3}));
  EXPECT_EQ(s.controller.session().tables.size(), 3u);
}

TEST(Session, PagesOf2500RowsWithNextAndPrevious) {
  Session s;
  s.open(rowsFolder());
  s.click(s.node({"rows", "Tables", "pages_fixed"}));
  // Pages hold 1000 rows, so the 2500 rows of this table take three pages.
  EXPECT_EQ(s.ui.gridRows().size(), 1000u);
  EXPECT_EQ(s.ui.caption(), "pages_fixed[1000]");
  // Until the end of the table is reached the total is only a lower bound.
  EXPECT_EQ(s.ui.status(), "pages_fixed: rows 1\u2013" "1,000 of at least 1,000");
  EXPECT_TRUE(s.ui.nextEnabled());
  EXPECT_FALSE(s.ui.previousEnabled());
  EXPECT_EQ(s.ui.gridTitles(), (std::vector<std::string>{"id", "label", "amount"}));

  s.ui.clearCalls();
  s.controller.onNextPage();
  // The caption counts from 0, the status line from 1.
  EXPECT_EQ(s.ui.caption(), "1000 rows to 2000");
  EXPECT_EQ(s.ui.gridRows().front()[0], "1001");
  EXPECT_TRUE(s.ui.previousEnabled());
  s.controller.onNextPage();
  EXPECT_EQ(s.ui.gridRows().size(), 500u);
  // The last page is short, so the end is known: the message says so and Next is turned off.
  EXPECT_EQ(s.ui.messages(), std::vector<std::string>{texts::kNoMoreRecords});
  EXPECT_FALSE(s.ui.nextEnabled());
  EXPECT_EQ(s.ui.caption(), "2000 rows to 2500");
  // Now the total is exact.
  EXPECT_EQ(s.ui.status(), "pages_fixed: rows 2,001\u2013" "2,500 of 2,500");
  s.controller.onPreviousPage();
  EXPECT_EQ(s.ui.caption(), "1000 rows to 2000");
  EXPECT_EQ(s.ui.gridRows().size(), 1000u);
  EXPECT_TRUE(s.ui.nextEnabled());
  EXPECT_TRUE(s.ui.previousEnabled());
  s.controller.onPreviousPage();
  EXPECT_EQ(s.ui.caption(), "0 rows to 1000");
  EXPECT_EQ(s.ui.gridRows().front()[0], "1");
  EXPECT_FALSE(s.ui.previousEnabled());
}

TEST(Session, ExactlyOnePageAndAFewRows) {
  Session s;
  s.open(rowsFolder());
  s.click(s.node({"rows", "Tables", "exactly_1000"}));
  // The reader knows the page ends the table: Next is off; a Next all the same finds nothing.
  EXPECT_FALSE(s.ui.nextEnabled());
  EXPECT_EQ(s.ui.status(), "exactly_1000: rows 1\u2013" "1,000 of 1,000");
  s.ui.clearCalls();
  // Next still works when called and shows an empty page.
  s.controller.onNextPage();
  EXPECT_TRUE(s.ui.gridRows().empty());
  EXPECT_EQ(s.ui.messages(), std::vector<std::string>{texts::kNoMoreRecords});
  EXPECT_EQ(s.ui.caption(), "1000 rows to 1000");

  // Clicking another table starts its own paging.
  s.click(s.node({"rows", "Tables", "every_type"}));
  EXPECT_EQ(s.ui.gridRows().size(), 6u);
  EXPECT_FALSE(s.ui.nextEnabled());
}

// Last walks to the last page, keeping every page's start for Previous;
// First goes back to the first.
TEST(Session, FirstAndLastPages) {
  Session s;
  s.open(rowsFolder());
  s.click(s.node({"rows", "Tables", "pages_fixed"}));
  s.ui.clearCalls();
  // Last reads ahead page by page on the worker, so the test waits for it.
  ASSERT_EQ(s.controller.onLastPage(), 1);
  s.controller.waitForScan();
  EXPECT_EQ(s.ui.caption(), "2000 rows to 2500");
  EXPECT_EQ(s.ui.status(), "pages_fixed: rows 2,001–" "2,500 of 2,500");
  EXPECT_FALSE(s.ui.nextEnabled());
  EXPECT_TRUE(s.ui.previousEnabled());
  s.controller.onPreviousPage();
  EXPECT_EQ(s.ui.gridRows().front()[0], "1001");
  // The earlier page's status says at least 2,000 even after Last has found the end.
  EXPECT_EQ(s.ui.status(), "pages_fixed: rows 1,001–" "2,000 of at least 2,000");
  s.controller.onFirstPage();
  EXPECT_EQ(s.ui.gridRows().front()[0], "1");
  EXPECT_EQ(s.ui.caption(), "0 rows to 1000");
  EXPECT_FALSE(s.ui.previousEnabled());
  EXPECT_TRUE(s.ui.nextEnabled());
  // Moving among known pages says nothing.
  EXPECT_TRUE(s.ui.messages().empty());

  // A last page that is full: Previous after it shows the page before it,
  // whether Next or Last reached it.
  s.click(s.node({"rows", "Tables", "exactly_2000"}));
  // Next on a full last page finds the end only if the reader saw it there: Next is off.
  s.controller.onNextPage();
  EXPECT_EQ(s.ui.gridRows().front()[0], "1001");
  EXPECT_FALSE(s.ui.nextEnabled());
  s.controller.onPreviousPage();
  EXPECT_EQ(s.ui.gridRows().front()[0], "1");
  // Reaching the last page by Last keeps the start of the page before, so Previous goes back to
  // the first.
  ASSERT_EQ(s.controller.onLastPage(), 1);
  s.controller.waitForScan();
  EXPECT_EQ(s.ui.status(), "exactly_2000: rows 1,001–" "2,000 of 2,000");
  s.controller.onPreviousPage();
  EXPECT_EQ(s.ui.gridRows().front()[0], "1");
  EXPECT_FALSE(s.ui.previousEnabled());
}

// A database folder "aria" in `top` with copies of the Aria fixture's tables
// `many` (its third page zeroed: its rows are lost) and `no_key`.
std::string damagedAriaFolder(test::ScratchFolder& top) {
  const std::string db = top.makeFolder("aria");
  for (const char* file : {"many.frm", "many.MAI", "many.MAD", "no_key.frm", "no_key.MAI", "no_key.MAD"}) {
    std::filesystem::copy(test::fixtureData("aria_tables") + "/aria/" + file, db + "/" + file);
  }
  // The copy may not be writable, so the owner's write right is added before the file is changed.
  std::filesystem::permissions(db + "/many.MAD", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  std::fstream data(db + "/many.MAD", std::ios::in | std::ios::out | std::ios::binary);
  // Pages are 8192 bytes, so the offset 2 * 8192 is the start of the third page.
  data.seekp(2 * 8192);
  const std::string zeros(8192, '\0');
  data.write(zeros.data(), std::streamsize(zeros.size()));
  return db;
}

// Damage is said where the user looks: in the status line of the table, and
// in Output with the table's name.
TEST(Session, DamageIsNamedInTheStatusLineAndOutput) {
  test::ScratchFolder top;
  const std::string db = damagedAriaFolder(top);
  Session s;
  s.open(db);
  s.click(s.node({"aria", "Tables", "many"}));
  const std::string said = "many: 1 page passed over: a page that the bitmap counts as one of rows and that is all zeros";
  // The status line starts with the rows read and the number of pages passed over.
  EXPECT_EQ(s.ui.status().rfind("many: rows 1\u2013" "1,000 of at least 1,000; 1 page passed over", 0), 0u) << s.ui.status();
  EXPECT_NE(s.ui.status().find("(see Output)"), std::string::npos) << s.ui.status();
  // The damaged table is marked in the tree, and only that one.
  EXPECT_EQ(s.ui.damagedNodes(), std::vector<NodeId>{s.node({"aria", "Tables", "many"})});
  const auto lines = s.ui.outputLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(said, 0) == 0; }));
}

// Check reads every row of the checked tables on the worker and says each verdict.
TEST(Session, CheckOfTheCheckedTables) {
  test::ScratchFolder top;
  const std::string db = damagedAriaFolder(top);
  Session s;
  s.open(db);
  // A Keys node is not a table, so there is nothing to check and no worker starts.
  EXPECT_EQ(s.controller.onCheck({s.node({"aria", "Tables", "many", "Keys"})}), 1);
  EXPECT_EQ(s.ui.messages().back(), texts::kNothingToCheck);
  const NodeId many = s.node({"aria", "Tables", "many"}), noKey = s.node({"aria", "Tables", "no_key"});
  ASSERT_EQ(s.controller.onCheck({many, noKey}), 1);
  s.controller.waitForScan();
  const auto lines = s.ui.outputLines();
  ASSERT_GE(lines.size(), 3u);
  // The verdicts come in the order the tables were given, before the closing line.
  EXPECT_EQ(lines[lines.size() - 3].rfind("table aria.many: damaged, ", 0), 0u) << lines[lines.size() - 3];
  EXPECT_EQ(lines[lines.size() - 2], "table aria.no_key: sound, 3 rows");
  // The closing message counts the sound tables of those checked: one of two.
  EXPECT_EQ(s.ui.messages().back(), std::string(texts::kCheckCompleted) + "1" + texts::kSoundOf + "2");
  EXPECT_EQ(s.ui.damagedNodes(), std::vector<NodeId>{many});
  EXPECT_EQ(s.ui.progress(), (std::pair<uint64_t, uint64_t>{2, 2}));
}

// The work of several threads at once gives what one thread gives: the
// checks of a database's tables, and every row of a table of many batches
// made into text.
TEST(Session, TablesCheckedAtOnceAndRowsMadeOnEveryCore) {
  // Opened directly, without a window.
  auto recovery = Recovery::open(test::fixtureData("innodb_rows") + "/inno", test::shippedCatalogue());
  ASSERT_TRUE(recovery) << recovery.reason();
  const std::vector<NodeTarget> objects = objectsOfDatabase((*recovery)->session(), 0);
  ASSERT_GT(objects.size(), 20u);
  std::vector<std::string> alone, together;
  for (const NodeTarget& o : objects) alone.push_back((*recovery)->check(o).line);
  (*recovery)->checkEach(objects, 3, [&](size_t i, const Recovery::ObjectCheck& c) {
    EXPECT_EQ(i, together.size());
    together.push_back(c.line);
  });
  EXPECT_EQ(together, alone);

  auto big = (*recovery)->findObject("inno", "Tables", "big", "table");
  ASSERT_TRUE(big);
  std::vector<std::string> texts;
  for (unsigned threads : {1u, 3u}) {
    auto table = (*recovery)->openTable(*big);
    ASSERT_TRUE(table) << table.reason();
    RowsRequest request;
    request.page = 0;
    request.format = RowFormat::Sql;
    request.threads = threads;
    std::string text;
    // The whole table as SQL text, gathered in one string for each thread count.
    auto walked = writeRows(**table, "big", test::shippedCatalogue(), request, [&](std::string_view t) { text += t; });
    ASSERT_TRUE(walked) << walked.reason();
    EXPECT_EQ(walked->rows, 120000u);
    texts.push_back(std::move(text));
  }
  EXPECT_EQ(texts[0], texts[1]);
}

// A table checked alone is read on the cores the other checks leave: the
// same verdict, rows and damage as one thread, and the rows counted as read.
TEST(Session, ATableCheckedOnSeveralThreadsSaysWhatOneSays) {
  const std::string from = test::fixtureData("innodb_rows") + "/inno/big";
  std::vector<uint8_t> ibd = test::readBytes(from + ".ibd");
  // The file must hold more than 60 pages of 16384 bytes for the damage below to fall inside it.
  ASSERT_GT(ibd.size(), 60u * 16384);
  // Pages 20 and 41 are zeroed and one byte of page 33 is changed, so the damage lies in different
  // parts of the table.
  for (size_t page : {20u, 41u}) std::fill(ibd.begin() + ptrdiff_t(page * 16384), ibd.begin() + ptrdiff_t(page * 16384 + 16384), 0);
  ibd[33 * 16384 + 5000] ^= 0x5A;
  test::ScratchFolder folder;
  const std::vector<uint8_t> frm = test::readBytes(from + ".frm");
  folder.write("inno/big.frm", std::string(frm.begin(), frm.end()));
  folder.write("inno/big.ibd", std::string(ibd.begin(), ibd.end()));
  auto recovery = Recovery::open(folder.path() + "/inno", test::shippedCatalogue());
  ASSERT_TRUE(recovery) << recovery.reason();
  auto big = (*recovery)->findObject("inno", "Tables", "big", "table");
  ASSERT_TRUE(big);
  const Recovery::ObjectCheck one = (*recovery)->check(*big, 1);
  EXPECT_EQ(one.line.rfind("table inno.big: damaged, ", 0), 0u) << one.line;
  // rowsChecked adds the rows of each check, so one check gives one table's rows and three give
  // three times as many.
  EXPECT_EQ((*recovery)->rowsChecked(), one.table.rows);
  for (unsigned threads : {2u, 3u}) EXPECT_EQ((*recovery)->check(*big, threads).line, one.line) << threads;
  EXPECT_EQ((*recovery)->rowsChecked(), 3 * one.table.rows);
}

TEST(Session, InnodbPagesThroughTheDictionary) {
  Session s;
  s.open(test::fixtureData("innodb_rows") + "/inno");
  s.click(s.node({"inno", "Tables", "big"}));
  EXPECT_EQ(s.ui.caption(), "big[1000]");
  // Three Nexts reach the fourth page, whose rows start at 3001.
  for (int i = 0; i < 3; ++i) s.controller.onNextPage();
  EXPECT_EQ(s.ui.caption(), "3000 rows to 4000");
  EXPECT_EQ(s.ui.gridRows().front()[0], "3001");
  s.controller.onPreviousPage();
  EXPECT_EQ(s.ui.gridRows().front()[0], "2001");
}

// While a save mode is set, a value kept apart from its InnoDB row goes to
// a numbered file in the temporary folder, in full; the grid shows its path.
TEST(Session, ValuesKeptApartGoToFilesWhileSaving) {
  test::ScratchFolder temporary;
  Session s;
  s.open(test::fixtureData("innodb_rows") + "/inno", temporary.path());
  // A file from an earlier run, numbered 0.
  const std::string existing = temporary.write("blobdata/0", "kept");
  SaveSettings saving;
  saving.saveAsScript = true;
  s.controller.setSaveSettings(saving);
  s.click(s.node({"inno", "Tables", "apart_compact"}));
  const auto rows = s.ui.gridRows();
  ASSERT_FALSE(rows.empty());
  // Each cell holds a path instead of the value.
  const std::string path = rows.front()[1];  // b LONGBLOB, kept apart
  // Numbering goes past the existing file rather than writing over it.
  EXPECT_EQ(path, temporary.path() + "/blobdata/1");  // the file of an earlier run is kept
  EXPECT_EQ(test::readText(existing), "kept");
  const std::string value = test::readText(path);
  EXPECT_EQ(value.substr(0, 8), "0x00FF41");
  // 0x and two hex digits for each of the 60000 bytes of the value.
  EXPECT_EQ(value.size(), 2 + 2 * 3 * 20000u);

  // Once the save has ended the grid shows values as it did before, and writes no file.
  const auto files = [&] {
    // Counts the entries of the value folder.
    return std::distance(std::filesystem::directory_iterator(temporary.path() + "/blobdata"),
                         std::filesystem::directory_iterator());
  };
  const auto written = files();
  test::ScratchFolder out;
  SaveRequest request;
  request.scriptFolder = out.path();
  // The save runs on the worker, after which the save mode no longer applies.
  ASSERT_EQ(s.controller.onSave({s.node({"inno", "Tables", "apart_compact"})}, request), 1);
  s.controller.waitForScan();
  s.click(s.node({"inno", "Tables", "apart_compact"}));
  // The cell no longer starts with the temporary folder, so it holds the value, not a file path.
  EXPECT_NE(s.ui.gridRows().front()[1].rfind(temporary.path(), 0), 0u) << s.ui.gridRows().front()[1];
  EXPECT_EQ(files(), written);
}

TEST(Session, KeysViewsAndTriggers) {
  Session s;
  s.open(test::fixtureData("definitions") + "/defs");
  s.click(s.node({"defs", "Tables", "items", "Keys"}));
  EXPECT_EQ(s.ui.gridTitles(), (std::vector<std::string>{"Column Name", "Data Type", "size", "Allow Nulls", "Key Name"}));
  EXPECT_EQ(s.ui.gridRows(), (std::vector<std::vector<std::string>>{{"id", "INT", "11", "False", "Primary Key"},
                                                                     {"name", "VARCHAR(40)", "40", "True", ""},
                                                                     {"note", "TEXT", "65535", "True", ""}}));
  EXPECT_EQ(s.ui.caption(), "Keys[3]");
  s.click(s.node({"defs", "Tables", "audit"}));
  EXPECT_EQ(s.ui.gridTitles(), (std::vector<std::string>{"id", "what"}));
  // A table with no rows still shows the grid with its column titles.
  EXPECT_TRUE(s.ui.gridShown());

  s.click(s.node({"defs", "Views", "v_lines"}));
  // Views and triggers show their statement in place of the grid.
  EXPECT_FALSE(s.ui.gridShown());
  EXPECT_TRUE(s.ui.definitionShown());
  EXPECT_TRUE(s.ui.gridTitles().empty());
  EXPECT_EQ(s.ui.definitionText().rfind("CREATE ALGORITHM=UNDEFINED", 0), 0u);
  EXPECT_FALSE(s.ui.nextEnabled());
  EXPECT_FALSE(s.ui.previousEnabled());
  EXPECT_EQ(s.ui.caption(), "v_lines");
  s.click(s.node({"defs", "Trigger", "plain"}));
  EXPECT_EQ(s.ui.definitionText().rfind("DELIMITER $$\nCREATE TRIGGER plain_bi", 0), 0u);
  // Clicking a group node loads nothing.
  s.ui.clearCalls();
  s.click(s.node({"defs", "Tables"}));
  // A group node loads nothing but says the process is complete.
  EXPECT_EQ(s.ui.outputLines().back(), texts::kScanningProcessCompleted);
}

// The window hands over its checked nodes; groups and Keys nodes are passed by.
TEST(Session, SaveOfTheCheckedNodesAsAScript) {
  Session s;
  s.open(test::fixtureData("definitions") + "/defs");
  test::ScratchFolder out;
  SaveRequest request;
  request.scriptFolder = out.path();
  const NodeId keys = s.node({"defs", "Tables", "items", "Keys"});
  // A Keys node alone leaves nothing to save, so no worker starts.
  EXPECT_EQ(s.controller.onSave({keys}, request), 1);
  EXPECT_EQ(s.ui.messages().back(), texts::kNothingToSave);
  EXPECT_FALSE(s.controller.isBusy());

  // The group node and the Keys node are passed by; the table and the view are saved.
  const std::vector<NodeId> checked = {s.node({"defs", "Tables"}), s.node({"defs", "Tables", "items"}), keys,
                                       s.node({"defs", "Views", "v_lines"})};
  ASSERT_EQ(s.controller.onSave(checked, request), 1);
  s.controller.waitForScan();
  const std::vector<std::string> lines = s.ui.outputLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3].rfind("table defs.items: saved, ", 0), 0u) << lines[lines.size() - 3];
  EXPECT_EQ(lines[lines.size() - 2].rfind("view defs.v_lines: saved", 0), 0u) << lines[lines.size() - 2];
  EXPECT_EQ(lines.back().rfind(texts::kSaveCompleted + std::string("3") + texts::kObjectsSavedOf + "3", 0), 0u)
      << lines.back();
  EXPECT_NE(test::readText(out.path() + "/defs.sql").find("CREATE TABLE `items`"), std::string::npos);
  EXPECT_FALSE(s.controller.isBusy());
  EXPECT_FALSE(s.ui.progressShown());
  EXPECT_EQ(s.ui.progress(), (std::pair<uint64_t, uint64_t>{1, 1}));  // one table, saved
}

TEST(Session, ReadersSayWhyATableHasNoRows) {
  test::ScratchFolder top;
  const std::string db = top.makeFolder("db");
  // The data file is left out on purpose, so the table has no rows.
  std::filesystem::copy(rowsFolder() + "/lists.frm", db + "/lists.frm");
  std::filesystem::copy(rowsFolder() + "/lists.MYI", db + "/lists.MYI");
  Session s;
  s.open(db);
  s.click(s.node({"db", "Tables", "lists"}));
  // The eight columns come from the .frm, though there are no rows.
  EXPECT_EQ(s.ui.gridTitles().size(), 8u);  // its columns, and no rows
  EXPECT_TRUE(s.ui.gridRows().empty());
  const auto lines = s.ui.outputLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "the data file lists.MYD of the MyISAM table is missing from " + db),
            lines.end());
  // The same reason goes into the log, written as UTF-16.
  EXPECT_NE(s.logText().find(utf16("the data file lists.MYD")), std::string::npos);
  EXPECT_FALSE(s.ui.nextEnabled());
}

// A window whose ibdata1 question waits until the test lets it go, so that
// the scan is still running.
class WaitingUi : public HeadlessUi {
 public:
  // Holds the worker inside the ibdata1 question until release, after telling waitUntilAsked that
  // it got there; other questions are answered as usual.
  MessageAnswer messageBox(const std::string& text, MessageButtons buttons, MessageIcon icon) override {
    if (text == texts::kBrowseIbdata) {
      std::unique_lock<std::mutex> lock(mutex_);
      asked_ = true;
      changed_.notify_all();
      // The predicate makes the wait ignore spurious wakeups and a release that came before the
      // wait.
      changed_.wait(lock, [this] { return released_; });
    }
    return HeadlessUi::messageBox(text, buttons, icon);
  }
  void waitUntilAsked() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return asked_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false, released_ = false;
};

TEST(Session, CommandsAreRefusedWhileBusyAndStopEndsTheScan) {
  test::ScratchFolder top, logs;
  const std::string db = top.makeFolder("db");
  std::filesystem::copy(rowsFolder() + "/lists.frm", db + "/lists.frm");
  WaitingUi ui;
  SessionController controller(ui, test::shippedCatalogue());
  controller.setClock(fixedTime);
  ui.answerSettings({db, "/tmp", logs.path()});
  ASSERT_EQ(controller.onOpen(), 1);
  // The scan is now held in the question, so the session is busy.
  ui.waitUntilAsked();
  EXPECT_TRUE(controller.isBusy());
  // Each command is refused with 0 and says to wait for the running process.
  EXPECT_EQ(controller.onOpen(), 0);
  EXPECT_EQ(controller.onNodeClicked(3), 0);
  EXPECT_EQ(controller.onNextPage(), 0);
  EXPECT_EQ(controller.onPreviousPage(), 0);
  EXPECT_EQ(controller.onExportCsv(), 0);
  const auto refusals = ui.messages();
  EXPECT_EQ(refusals, std::vector<std::string>(5, texts::kWaitForRunningProcess));
  // Queued before onStop asks its question.
  ui.answerMessage(MessageAnswer::Yes);  // "Are you sure to stop the running process?"
  EXPECT_EQ(controller.onStop(), 1);
  // The worker still runs, so the session is still busy until it has ended.
  EXPECT_TRUE(controller.isBusy());
  EXPECT_EQ(controller.onOpen(), 0);
  // The worker leaves the question, sees the stop and ends.
  ui.release();
  controller.waitForScan();
  EXPECT_FALSE(controller.isBusy());
  EXPECT_EQ(ui.outputLines().back(), texts::kScanningStopped);
  // After a stopped scan a new Open runs in full.
  ui.answerSettings({db, "/tmp", logs.path()});
  EXPECT_EQ(controller.onOpen(), 1);
  controller.waitForScan();
  const auto lines = ui.outputLines();
  EXPECT_EQ(lines.back(), "scanning completed.");
  EXPECT_EQ(controller.session().tables.size(), 1u);
}

TEST(Session, CsvOfAPageAndOfAStructure) {
  Session s;
  s.open(test::fixtureData("definitions") + "/defs");
  test::ScratchFolder out;
  EXPECT_EQ(s.controller.onExportCsv(), 1);
  // With nothing selected there is nothing to export.
  EXPECT_EQ(s.ui.messages().back(), texts::kSelectTableToSave);
  s.click(s.node({"defs", "Tables", "items", "Keys"}));
  s.ui.answerSaveFile(out.path() + "/keys.csv");
  EXPECT_EQ(s.controller.onExportCsv(), 1);
  EXPECT_EQ(s.ui.messages().back(), std::string(texts::kFileSaved) + " " + out.path() + "/keys.csv");
  // The export dialog is offered a name made from the node's label.
  EXPECT_EQ(s.ui.calls()[s.ui.calls().size() - 2], "csv export dialog: Keys_.csv");
  // UTF-16 with CRLF line ends and, unlike the log, no byte order mark.
  EXPECT_EQ(test::readText(out.path() + "/keys.csv"),
            utf16("Column Name,Data Type,size,Allow Nulls,Key Name\r\nid,INT,11,False,Primary Key\r\n"
                  "name,VARCHAR(40),40,True,\r\nnote,TEXT,65535,True,\r\n"));
  // A path whose folder does not exist gives the system's error in the message.
  s.ui.answerSaveFile(out.path() + "/missing/folder.csv");
  s.controller.onExportCsv();
  EXPECT_EQ(s.ui.messages().back(), std::string(texts::kFileCannotBeCreated) + "\ncannot create a file beside " +
                                        out.path() + "/missing/folder.csv: No such file or directory");
}

// The whole table, every page of it, as UTF-8 when asked.
TEST(Session, CsvOfAWholeTableAsUtf8) {
  Session s;
  s.open(rowsFolder());
  s.click(s.node({"rows", "Tables", "pages_fixed"}));
  test::ScratchFolder out;
  s.ui.answerCsvExport({out.path() + "/all.csv", true, true});
  // The whole table is written on the worker, so the test waits for it.
  ASSERT_EQ(s.controller.onExportCsv(), 1);
  s.controller.waitForScan();
  EXPECT_FALSE(s.controller.isBusy());
  EXPECT_EQ(s.ui.messages().back(), std::string(texts::kFileSaved) + " " + out.path() + "/all.csv");
  const std::string text = test::readText(out.path() + "/all.csv");
  EXPECT_EQ(text.rfind("id,label,amount\r\n1,", 0), 0u) << text.substr(0, 40);
  // 2501 line ends: the titles plus 2500 rows.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2501);  // the titles and 2,500 rows
}

TEST(Session, NothingIsWrittenIntoTheFolderBeingRecovered) {
  test::ScratchFolder top;
  const std::string db = top.makeFolder("db");
  std::filesystem::copy(rowsFolder() + "/lists.frm", db + "/lists.frm");
  std::filesystem::copy(rowsFolder() + "/lists.MYD", db + "/lists.MYD");
  std::filesystem::copy(rowsFolder() + "/lists.MYI", db + "/lists.MYI");
  const std::vector<uint8_t> data = test::readBytes(db + "/lists.MYD");
  Session s;
  s.open(db);
  s.click(s.node({"db", "Tables", "lists"}));
  // The data file itself, a new file in the folder and a path that reaches the folder through ".."
  // are all refused.
  for (const std::string& target : {db + "/lists.MYD", db + "/new.csv", top.path() + "/db/../db/x.csv"}) {
    s.ui.answerSaveFile(target);
    s.controller.onExportCsv();
    EXPECT_EQ(s.ui.messages().back(),
              std::string(texts::kFileCannotBeCreated) + "\n" + target + texts::kNotIntoDataFolder);
  }
  // The data file is left byte for byte as it was.
  EXPECT_EQ(test::readBytes(db + "/lists.MYD"), data);
  EXPECT_FALSE(std::filesystem::exists(db + "/new.csv"));
}

// A save into a script that exists: the failure is said as one, and the
// scripts are replaced only when the user says so.
TEST(Session, AFailedSaveSaysWhyAndOffersToReplaceTheScript) {
  Session s;
  s.open(test::fixtureData("definitions") + "/defs");
  test::ScratchFolder out;
  SaveRequest request;
  request.scriptFolder = out.path();
  const std::vector<NodeId> items = {s.node({"defs", "Tables", "items"})};
  ASSERT_EQ(s.controller.onSave(items, request), 1);
  s.controller.waitForScan();
  EXPECT_EQ(s.ui.messages().back().rfind(texts::kSaveCompleted, 0), 0u) << s.ui.messages().back();

  ASSERT_EQ(s.controller.onSave(items, request), 1);  // the user says No to replacing
  s.controller.waitForScan();
  const std::string said = s.ui.messages().back();
  // No object is saved, since the script already exists.
  EXPECT_EQ(said.rfind(std::string(texts::kSaveFailed) + "0" + texts::kObjectsSavedOf, 0), 0u) << said;
  EXPECT_NE(said.find("defs.sql exists already"), std::string::npos) << said;
  EXPECT_NE(said.find(texts::kReplaceScripts), std::string::npos) << said;

  // The script is emptied, so finding the table in it later proves it was written again.
  std::filesystem::resize_file(out.path() + "/defs.sql", 0);
  s.ui.answerMessage(MessageAnswer::Yes);
  ASSERT_EQ(s.controller.onSave(items, request), 1);
  s.controller.waitForScan();
  EXPECT_EQ(s.ui.messages().back().rfind(texts::kSaveCompleted, 0), 0u) << s.ui.messages().back();
  EXPECT_NE(test::readText(out.path() + "/defs.sql").find("CREATE TABLE `items`"), std::string::npos);
}

// A window whose Stop question stays open until the test answers it, and
// whose caption tells the test that the save has begun.
class StopQuestionUi : public HeadlessUi {
 public:
  // Counts each caption that starts with the saving text as a batch begun, and wakes waitFor.
  void setCaption(const std::string& text) override {
    HeadlessUi::setCaption(text);
    if (text.rfind(texts::kSaving, 0) != 0) return;
    std::unique_lock lock(mutex_);
    ++batches_;
    changed_.notify_all();
  }
  // Blocks the thread asking to stop until answer is called, after telling waitFor that the
  // question is open.
  MessageAnswer messageBox(const std::string& text, MessageButtons buttons, MessageIcon icon) override {
    if (text == texts::kConfirmStop) {
      std::unique_lock lock(mutex_);
      asked_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return answered_; });
    }
    return HeadlessUi::messageBox(text, buttons, icon);
  }
  // wait with a predicate runs the condition with the lock held, so the condition may read the
  // members directly.
  void waitFor(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, condition);
  }
  int batches() {
    std::lock_guard lock(mutex_);
    return batches_;
  }
  void answer() {
    std::lock_guard lock(mutex_);
    answered_ = true;
    changed_.notify_all();
  }

  // Public so that the test's conditions, run under the lock, can read them.
  std::mutex mutex_;
  std::condition_variable changed_;
  int batches_ = 0;
  bool asked_ = false, answered_ = false;
};

// While Stop's question is open the save waits; after Yes it stops, and
// what it says of itself is that it stopped.
TEST(Session, StopHoldsTheSaveWhileItAsksAndThenStopsIt) {
  test::ScratchFolder logs, out;
  StopQuestionUi ui;
  SessionController controller(ui, test::shippedCatalogue());
  controller.setClock(fixedTime);
  ui.answerSettings({test::fixtureData("aria_tables") + "/aria", "/tmp", logs.path()});
  ASSERT_EQ(controller.onOpen(), 1);
  controller.waitForScan();
  const ObjectTree& tree = controller.session().tree;
  const NodeId tables = tree.findChild(tree.findChild(tree.node(tree.roots().front()).children.front(), "aria"), "Tables");
  SaveRequest request;
  request.scriptFolder = out.path();
  ASSERT_EQ(controller.onSave({tree.findChild(tables, "many")}, request), 1);
  // Waits until the save has begun a batch.
  ui.waitFor([&] { return ui.batches_ >= 1; });
  // onStop is run on its own thread because its question blocks until answered.
  std::thread stop([&] { controller.onStop(); });
  ui.waitFor([&] { return ui.asked_; });
  const int before = ui.batches();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // During the 300 ms the batch already at work may end, but no further batch may start.
  EXPECT_LE(ui.batches(), before + 1);  // the batch at work ends, no other begins
  // Yes is queued before the question is let go, so the question gets it.
  ui.answerMessage(MessageAnswer::Yes);
  ui.answer();
  stop.join();
  controller.waitForScan();
  EXPECT_FALSE(controller.isBusy());
  EXPECT_EQ(ui.messages().back().rfind(texts::kSavingStopped, 0), 0u) << ui.messages().back();
  EXPECT_NE(ui.messages().back().find("table aria.many: not saved"), std::string::npos) << ui.messages().back();
  // The stopped save leaves no script at all.
  EXPECT_FALSE(std::filesystem::exists(out.path() + "/aria.sql"));
}

}  // namespace
}  // namespace tavrin
