// The window as a person uses it, drawn off screen: the record view's layout,
// the commands refused while a scan runs, paging by clicks, the scan
// settings dialog's checks and the CSV export of the grid.

#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSplashScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>

#include "export/grid_csv.h"
#include "export/mariadb_link.h"
#include "session/scan.h"
#include "session/texts.h"
#include "test_support.h"
#include "ui/about_dialog.h"
#include "ui/grid_model.h"
#include "ui/looks.h"
#include "ui/main_window.h"
#include "ui/object_tree_view.h"
#include "ui/record_view.h"
#include "ui/save_dialog.h"
#include "ui/single_instance.h"
#include "ui/splash.h"
#include "ui/scan_settings_dialog.h"
#include "ui/tree_model.h"
#include "ui/window_texts.h"

namespace tavrin::ui {

namespace {

// Waits (running the event loop) until the session is idle again and what
// its worker handed to the window was done.
bool waitIdle(MainWindow& window) {
  // QTest::qWaitFor keeps running the event loop and polls the flag until it drops or 20000 ms
  // pass. On a timeout it returns false, so callers wrap this in QVERIFY and the test fails
  // instead of hanging. The processEvents after waitForScan handles events queued while waiting,
  // before the test reads any widget.
  if (!QTest::qWaitFor([&] { return !window.controller().isBusy(); }, 20000)) return false;
  window.controller().waitForScan();
  QCoreApplication::processEvents();
  return true;
}

// Opens `folder` without its dialog and waits for the scan to end.
void openFolder(MainWindow& window, const std::string& folder) {
  // Starts from initialScanSettings so that only the database path differs from the defaults.
  // presetSettings followed by open() then scans without showing the settings dialog.
  ScanSettings settings = initialScanSettings();
  settings.databasePath = folder;
  window.presetSettings(settings);
  window.open();
  // QVERIFY returns only from this helper when it fails. The failure is recorded, but the calling
  // test goes on to its next line.
  QVERIFY(waitIdle(window));
}

// Clicks the label of a node as a person does.
void clickNode(MainWindow& window, NodeId node) {
  // visualRect is only meaningful once the row has been scrolled into view and laid out, so the
  // steps run in this order: scroll, process events, then measure.
  const QModelIndex index = window.treeModel()->indexOf(node);
  window.treeView()->scrollTo(index);
  QCoreApplication::processEvents();  // the view scrolls on its next layout
  const QRect where = window.treeView()->visualRect(index);
  // Clicking the centre of the item's rectangle lands on its label, not on its check box, so the
  // node is selected and loaded.
  QTest::mouseClick(window.treeView()->viewport(), Qt::LeftButton, {}, where.center());
}

// Clicks the check box of a node.
void clickBox(MainWindow& window, NodeId node) {
  ObjectTreeView* view = window.treeView();
  const QModelIndex index = window.treeModel()->indexOf(node);
  view->scrollTo(index);
  QCoreApplication::processEvents();
  // Builds a style option the way the view draws a checkable item. The style can then report where
  // the check indicator sits inside the item's rectangle.
  QStyleOptionViewItem option;
  option.initFrom(view);
  option.rect = view->visualRect(index);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
  // Clicking the indicator's centre toggles the check. It does not select the node, which
  // checkBoxClickChecksWithoutLoading relies on when it expects nothing to load.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}

// Fills the save dialog when it shows: `fill` sets its fields, then OK is pressed.
void answerSaveDialog(MainWindow& window, std::function<void(SaveDialog&)> fill) {
  // The hook runs when the window is about to show its save dialog. singleShot(0) with the dialog
  // as context defers `fill` until the dialog's own event loop runs, and the timer is dropped if
  // the dialog is destroyed first. That context also keeps the captured reference valid.
  window.prepareSaveDialogWith([fill](SaveDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&dialog, fill] {
      fill(dialog);
      dialog.okButton()->click();  // a server's OK tests the connection, and closes once it answers
      // This QVERIFY returns only from the timer lambda, so a failure here is recorded while the
      // window's save goes on.
      QVERIFY(!dialog.isVisible());
    });
  });
}

// The first cell's text fingerprints which page is shown. Tests compare it before and after
// paging. On an empty grid the index is invalid and this yields an empty string.
QString firstCell(MainWindow& window) {
  return window.recordView()->grid()->model()->index(0, 0).data().toString();
}

}  // namespace

// QTest runs each private slot as a test case, in declaration order. initTestCase runs once before
// all of them.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Settings the window keeps go to a test folder of their own, empty at the start.
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // Removes values left by an earlier run of these tests, so remembered folders and save modes
    // start from nothing.
    QSettings().clear();
  }
  void recordViewLayoutFollowsItsSize();
  void commandsRefusedWhileAScanRuns();
  void pagingByClicks();
  void deletedRowsOnRequest();
  void lostTablesInTheTree();
  void scanSettingsDialogChecks();
  void definitionsFileOfTheOpenDialog();
  void csvExportOfTheGrid();
  void checkBoxClickChecksWithoutLoading();
  void saveOfTheCheckedTablesAsAScript();
  void saveIntoAServer();
  void oneCopyAndAStaleLockTakenOver();
  void stopAndCloseAskFirst();
  void aboutDialogLinksAndKeys();
  void splashGivesWayToDialogs();
  void keyboardLoadsTablesAndPages();
  void helpShowsTheManual();
  void openProposesTheFolderOpenedLast();
  void panesRecoverWhenTheWindowGrows();
  void placeholdersAreNotTakenForValues();
  void saveDialogStartsAsTheSaveBeforeLeftIt();
};

// Expected layout: the grid takes all but the bottom 35 px, and the definition view covers the
// whole widget. The four paging buttons are 50x25, 55 px apart, with the last ending 15 px from
// the right edge and their tops 31 px above the bottom. For 800x600: the grid is 800x565, buttons
// sit at y=569, First at x=570 and Last at x=735, ending at 785.
void WindowTest::recordViewLayoutFollowsItsSize() {
  GridModel model;
  RecordView view(&model);
  // One size smaller and one larger than the first, so the layout must be recomputed on every
  // resize rather than fixed at the first show.
  for (const QSize size : {QSize(800, 600), QSize(400, 200), QSize(1500, 1000)}) {
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.grid()->geometry(), QRect(0, 0, size.width(), size.height() - 35));
    QCOMPARE(view.definition()->geometry(), QRect(0, 0, size.width(), size.height()));
    const int w = size.width(), top = size.height() - 31;
    QCOMPARE(view.first()->geometry(), QRect(w - 230, top, 50, 25));
    QCOMPARE(view.previous()->geometry(), QRect(w - 175, top, 50, 25));
    QCOMPARE(view.next()->geometry(), QRect(w - 120, top, 50, 25));
    QCOMPARE(view.last()->geometry(), QRect(w - 65, top, 50, 25));
  }
}

// A folder without ibdata1 makes the scan ask whether to look for one; while
// it asks, the scan is running and every other command refuses.
void WindowTest::commandsRefusedWhileAScanRuns() {
  // Only a .frm is copied into a fresh folder, so the folder has no ibdata1 and the scan stops to
  // ask about it.
  test::ScratchFolder folder;
  const std::string db = folder.makeFolder("rows");
  std::filesystem::copy(test::fixtureData("myisam_rows") + "/rows/lists.frm", db + "/lists.frm");
  MainWindow window(test::shippedCatalogue());
  window.show();
  bool stopEnabled = false;
  // Runs for every message box. Only inside the ibdata question are commands tried; every other
  // message is answered Ok so the scan can finish.
  window.answerMessagesWith([&](const std::string& text) {
    if (text == ::tavrin::texts::kBrowseIbdata) {
      window.open();
      window.save();
      window.help();
      window.about();
      window.close();
      // Read while the question is open, this shows the scan counts as running at that moment.
      stopEnabled = window.stopButton()->isEnabled();
      return MessageAnswer::No;
    }
    return MessageAnswer::Ok;
  });
  openFolder(window, db);
  // One expected message per refused call, in call order: open and save wait for the running
  // process, help and about ask to stop first, close asks to stop before closing. Then the scan
  // completes after the No.
  const std::vector<std::string> expected = {
      ::tavrin::texts::kBrowseIbdata,          ::tavrin::texts::kWaitForRunningProcess,
      ::tavrin::texts::kWaitForRunningProcess, texts::kStopToContinue,
      texts::kStopToContinue,                  texts::kStopToClose,
      ::tavrin::texts::kScanningCompleted,
  };
  // Compares the counts first so the indexed loop below never reads past the end of shownMessages.
  QCOMPARE(QStringList(window.shownMessages().size(), {}).size(), QStringList(expected.size(), {}).size());
  for (size_t i = 0; i < expected.size(); ++i) QCOMPARE(window.shownMessages()[i], expected[i]);
  QVERIFY(stopEnabled);
  // The close from inside the question was refused, so the window is still up.
  QVERIFY(window.isVisible());
  // QTRY_VERIFY retries for up to five seconds, since the stop button is disabled only as the end
  // of the scan is handled.
  QTRY_VERIFY(!window.stopButton()->isEnabled());
}

void WindowTest::pagingByClicks() {
  MainWindow window(test::shippedCatalogue());
  // Any question the scan asks is answered No, so no run waits on a person.
  window.answerMessagesWith([](const std::string&) { return MessageAnswer::No; });
  window.resize(1000, 700);
  window.show();
  openFolder(window, test::fixtureData("myisam_rows") + "/rows");
  const NodeId table = tableNode(window.treeModel()->tree(), "pages_dynamic");
  QVERIFY(table != kNoNode);
  clickNode(window, table);
  QVERIFY(waitIdle(window));
  // One page holds 1000 rows. Next is enabled below, so this table has more rows than one page.
  QCOMPARE(window.recordView()->grid()->model()->rowCount(), 1000);
  const QString first = firstCell(window);
  QVERIFY(!window.recordView()->previous()->isEnabled());
  QVERIFY(window.recordView()->next()->isEnabled());
  QTest::mouseClick(window.recordView()->next(), Qt::LeftButton);
  QVERIFY(waitIdle(window));
  // A different first cell shows the next page replaced the grid's contents.
  QVERIFY(firstCell(window) != first);
  QVERIFY(window.recordView()->previous()->isEnabled());
  QTest::mouseClick(window.recordView()->previous(), Qt::LeftButton);
  QVERIFY(waitIdle(window));
  QCOMPARE(firstCell(window), first);

  // Last walks to the end on the worker; First comes back.
  QTest::mouseClick(window.recordView()->last(), Qt::LeftButton);
  QVERIFY(waitIdle(window));
  // On the last page Next and Last are disabled and First is enabled; on the first page the
  // reverse holds, as checked at the end.
  QVERIFY(!window.recordView()->next()->isEnabled());
  QVERIFY(!window.recordView()->last()->isEnabled());
  QVERIFY(window.recordView()->first()->isEnabled());
  QVERIFY(firstCell(window) != first);
  QTest::mouseClick(window.recordView()->first(), Qt::LeftButton);
  QVERIFY(waitIdle(window));
  QCOMPARE(firstCell(window), first);
  QVERIFY(!window.recordView()->first()->isEnabled());
  QVERIFY(window.recordView()->last()->isEnabled());
}

// The toggle beside the paging buttons shows the deleted rows of the table
// clicked last, marked apart from live ones, and the live ones again.
void WindowTest::deletedRowsOnRequest() {
  MainWindow window(test::shippedCatalogue());
  window.answerMessagesWith([](const std::string&) { return MessageAnswer::No; });
  window.resize(1000, 700);
  window.show();
  openFolder(window, test::fixtureData("myisam_deleted") + "/gone");
  clickNode(window, tableNode(window.treeModel()->tree(), "fixed"));
  QVERIFY(waitIdle(window));
  QAbstractItemModel* grid = window.recordView()->grid()->model();
  // The live rows of this fixture fill 417 grid rows; its deleted rows, shown below, fill 83.
  QCOMPARE(grid->rowCount(), 417);
  QVERIFY(window.recordView()->deleted()->isVisible());
  // Live rows carry no foreground colour: GridModel::data returns an empty QVariant for that role
  // unless the page is deleted.
  QVERIFY(!grid->data(grid->index(0, 0), Qt::ForegroundRole).isValid());

  QTest::mouseClick(window.recordView()->deleted(), Qt::LeftButton);
  QVERIFY(waitIdle(window));
  QCOMPARE(grid->rowCount(), 83);
  QCOMPARE(grid->data(grid->index(0, 0)).toString(), QString("NULL"));  // its bytes were overwritten
  QCOMPARE(grid->data(grid->index(0, 2)).toString(), QString("code 9"));
  // Deleted pages colour every cell dark red, per GridModel::data.
  QCOMPARE(grid->data(grid->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkRed));
  // GridModel::headerData prefixes each deleted row's number with a multiplication sign, so row 0
  // reads as the sign followed by 1.
  QCOMPARE(grid->headerData(0, Qt::Vertical).toString(), QString("\u00D7" "1"));
  QVERIFY(window.captionBar()->text().contains("deleted rows"));

  // The same button toggles back to the live rows, which show again from their first row.
  QTest::mouseClick(window.recordView()->deleted(), Qt::LeftButton);
  QVERIFY(waitIdle(window));
  QCOMPARE(grid->rowCount(), 417);
  QCOMPARE(grid->data(grid->index(0, 2)).toString(), QString("code 1"));
}

// A table dropped from the system tablespace shows under lost+found, named
// by its index; clicking it says how to give its definition.
void WindowTest::lostTablesInTheTree() {
  MainWindow window(test::shippedCatalogue());
  window.answerMessagesWith([](const std::string&) { return MessageAnswer::No; });
  window.resize(1000, 700);
  window.show();
  openFolder(window, test::fixtureData("lost_tables") + "/gone");
  const ObjectTree& tree = window.treeModel()->tree();
  NodeId lost = kNoNode;
  // Walks every node and keeps the last one labelled lost+found; no match leaves kNoNode, which
  // the next check catches.
  for (size_t n = 0; n < tree.size(); ++n) {
    if (tree.node(NodeId(n)).label == "lost+found") lost = NodeId(n);
  }
  QVERIFY(lost != kNoNode);
  const NodeId tables = tree.findChild(lost, "Tables");
  // The fixture loses exactly one table, and it appears under the Tables child of lost+found.
  QCOMPARE(int(tree.node(tables).children.size()), 1);
  const NodeId table = tree.node(tables).children.front();
  QVERIFY(QString::fromStdString(tree.node(table).label).startsWith("index_"));
  clickNode(window, table);
  QVERIFY(waitIdle(window));
  QString output;
  // Joins all output lines with newlines so that the failure message below prints the whole
  // output.
  for (int i = 0; i < window.outputList()->count(); ++i) output += window.outputList()->item(i)->text() + "\n";
  QVERIFY2(output.contains("give --definitions FILE.sql"), qPrintable(output));
}

// A folder that is not a database folder is refused with the session's
// message, and the dialog comes back with what was typed.
void WindowTest::scanSettingsDialogChecks() {
  MainWindow window(test::shippedCatalogue());
  window.show();
  std::vector<QString> seen;
  window.answerMessagesWith([](const std::string&) { return MessageAnswer::Ok; });
  int round = 0;
  // open() blocks in the dialog's modal loop, and timers still fire inside it. `fill` therefore
  // polls every 20 ms until the dialog is the active modal widget. Round 0 records the field,
  // types a bad path and accepts, then waits for the dialog to come back. Round 1 records what it
  // shows and cancels.
  std::function<void()> fill = [&] {
    auto* dialog = qobject_cast<ScanSettingsDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(20, fill);
      return;
    }
    seen.push_back(dialog->databaseEdit()->text());
    if (round++ == 0) {
      dialog->databaseEdit()->setText("/nonexistent/folder");
      dialog->accept();
      QTimer::singleShot(20, fill);
    } else {
      dialog->reject();
    }
  };
  QTimer::singleShot(20, fill);
  window.open();
  // Exactly two showings: the first and the one after the refusal.
  QCOMPARE(int(seen.size()), 2);
  QCOMPARE(seen[0], QString());
  QCOMPARE(seen[1], QString("/nonexistent/folder"));
  QCOMPARE(window.shownMessages().back(), std::string(::tavrin::texts::kInvalidDatabasePath));
  // The refused path started no scan.
  QVERIFY(!window.controller().isBusy());
}

// Tables whose .frm is gone come with the CREATE TABLE statements of the
// file the Open dialog names, and read as the .frm would have them read.
void WindowTest::definitionsFileOfTheOpenDialog() {
  test::ScratchFolder scratch;
  const std::string sakila = test::realFixtures() + "/mysql-5.5.35-sakila";
  const std::string folder = scratch.path() + "/sakila";
  // Only actor.ibd is copied, with no .frm, so the table's columns can come only from schema.sql.
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(sakila + "/actor.ibd", folder + "/actor.ibd");
  const std::string schema = scratch.path() + "/schema.sql";
  {
    // The stream is closed at the end of this block, so the file is complete on disk before the
    // scan reads it.
    std::ofstream out(schema);
    out << "CREATE TABLE `actor` (\n  `actor_id` smallint(5) unsigned NOT NULL AUTO_INCREMENT,\n"
           "  `first_name` varchar(45) NOT NULL,\n  `last_name` varchar(45) NOT NULL,\n"
           "  `last_update` timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP,\n  PRIMARY KEY (`actor_id`)\n"
           ") ENGINE=InnoDB DEFAULT CHARSET=utf8;\n";
  }
  MainWindow window(test::shippedCatalogue());
  window.answerMessagesWith([](const std::string&) { return MessageAnswer::Ok; });
  window.resize(1000, 700);
  window.show();
  std::function<void()> fill = [&] {
    auto* dialog = qobject_cast<ScanSettingsDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(20, fill);
      return;
    }
    dialog->databaseEdit()->setText(QString::fromStdString(folder));
    dialog->definitionsEdit()->setText(QString::fromStdString(schema));
    dialog->accept();
  };
  QTimer::singleShot(20, fill);
  window.open();
  QVERIFY(waitIdle(window));
  const NodeId actor = tableNode(window.treeModel()->tree(), "actor");
  // On failure this prints the last message shown, or an empty string when there was none.
  QVERIFY2(actor != kNoNode, window.shownMessages().empty() ? "" : window.shownMessages().back().c_str());
  clickNode(window, actor);
  QVERIFY(waitIdle(window));
  // Column 1 is first_name in the given CREATE TABLE, so reading the right value there shows the
  // columns were laid out by that statement.
  QCOMPARE(window.recordView()->grid()->model()->data(window.recordView()->grid()->model()->index(0, 1)).toString(),
           QString("PENELOPE"));
  bool said = false;
  for (int i = 0; i < window.outputList()->count(); ++i) {
    // Or-ed over every line, since the note may be anywhere in the output.
    said |= window.outputList()->item(i)->text().contains(".actor is read by the CREATE TABLE of ");
  }
  QVERIFY(said);
}

void WindowTest::csvExportOfTheGrid() {
  test::ScratchFolder out;
  const std::string file = out.path() + "/lists.csv";
  MainWindow window(test::shippedCatalogue());
  window.answerMessagesWith([](const std::string&) { return MessageAnswer::Ok; });
  // Every file dialog is answered with this path, so exportCsv writes there without asking a
  // person.
  window.answerFileDialogsWith([&] { return std::optional<std::string>(file); });
  window.resize(1000, 700);
  window.show();
  openFolder(window, test::fixtureData("myisam_rows") + "/rows");
  clickNode(window, tableNode(window.treeModel()->tree(), "lists"));
  QVERIFY(waitIdle(window));
  QVERIFY(window.recordView()->grid()->model()->rowCount() > 0);
  window.exportCsv();
  QVERIFY(waitIdle(window));
  // The confirmation is the saved text, one space, then the full path.
  QCOMPARE(QString::fromStdString(window.shownMessages().back()),
           QString(::tavrin::texts::kFileSaved) + " " + QString::fromStdString(file));
  // The file holds the grid's page, titles and rows, as the export writes it.
  const GridPage& page = window.controller().currentPage();
  QVERIFY(!page.rows.empty());
  // Equal row counts tie the controller's current page to what the grid shows.
  QCOMPARE(int(page.rows.size()), window.recordView()->grid()->model()->rowCount());
  // The expected text comes from gridCsv on that same page, so the file must match the export
  // function's own output rather than fixed text.
  QVERIFY(test::readText(file) == gridCsv(page.titles, page.rows));
}

void WindowTest::checkBoxClickChecksWithoutLoading() {
  MainWindow window(test::shippedCatalogue());
  window.answerMessagesWith([](const std::string&) { return MessageAnswer::No; });
  window.resize(1000, 700);
  window.show();
  openFolder(window, test::fixtureData("definitions") + "/defs");
  const NodeId items = tableNode(window.treeModel()->tree(), "items");
  const QString caption = window.captionBar()->text();
  clickBox(window, items);
  QVERIFY(waitIdle(window));
  // The model's own check state and what the view reads through CheckStateRole must agree.
  QCOMPARE(window.treeModel()->checks().state(items), CheckState::Checked);
  QCOMPARE(window.treeModel()->indexOf(items).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  const NodeId tables = window.treeModel()->tree().node(items).parent;
  // The parent Tables node shows partly checked, as only some of its children are checked.
  QCOMPARE(window.treeModel()->indexOf(tables).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
  QCOMPARE(window.captionBar()->text(), caption);  // nothing was loaded
  // The grid stays empty: no table had been loaded before the click, and the click loaded none.
  QCOMPARE(window.recordView()->grid()->model()->rowCount(), 0);
}

void WindowTest::saveOfTheCheckedTablesAsAScript() {
  test::ScratchFolder out;
  MainWindow window(test::shippedCatalogue());
  window.answerMessagesWith([](const std::string&) { return MessageAnswer::Ok; });
  window.show();
  openFolder(window, test::fixtureData("definitions") + "/defs");
  // With nothing checked, save refuses with kSelectToSave before any dialog.
  window.save();
  QCOMPARE(window.shownMessages().back(), std::string(texts::kSelectToSave));
  // Checks the table through the model directly; checking by click is covered by
  // checkBoxClickChecksWithoutLoading.
  window.treeModel()->setChecked(tableNode(window.treeModel()->tree(), "items"), true);
  answerSaveDialog(window, [&](SaveDialog& dialog) {
    dialog.scriptMode()->click();
    // The folder chooser is answered with the scratch path, and Browse fills the folder field
    // through it.
    dialog.answerFolderWith([&] { return std::optional<std::string>(out.path()); });
    dialog.browseButton()->click();
  });
  window.save();
  QVERIFY(waitIdle(window));
  // The script is named after the database folder, `defs`, with .sql added.
  QVERIFY(test::readText(out.path() + "/defs.sql").find("CREATE TABLE `items`") != std::string::npos);
  const QString last = window.outputList()->item(window.outputList()->count() - 1)->text();
  QVERIFY2(last.startsWith(::tavrin::texts::kSaveCompleted), qPrintable(last));
}

// Against a throw-away server whose socket the environment names.
void WindowTest::saveIntoAServer() {
  const QByteArray socket = qgetenv("TAVRIN_TEST_SOCKET");
  // Skips unless the environment names the socket of a server the test may write to.
  if (socket.isEmpty()) QSKIP("no server: TAVRIN_TEST_SOCKET names a throw-away server's socket");
  MainWindow window(test::shippedCatalogue());
  window.answerMessagesWith([](const std::string&) { return MessageAnswer::Ok; });
  window.show();
  openFolder(window, test::fixtureData("definitions") + "/defs");
  window.treeModel()->setChecked(tableNode(window.treeModel()->tree(), "items"), true);
  answerSaveDialog(window, [&](SaveDialog& dialog) {
    dialog.serverMode()->click();
    dialog.socket()->setText(QString::fromUtf8(socket));
    // setText does not emit textEdited, which Qt emits only for edits a user makes. The signal is
    // sent by hand so code listening to edits sees the socket.
    dialog.socket()->textEdited(dialog.socket()->text());
    // Test Connection is expected to add kConnectionSuccessful to the shown messages, as checked
    // below.
    dialog.testButton()->click();
  });
  window.save();
  QVERIFY(waitIdle(window));
  const std::vector<std::string>& messages = window.shownMessages();
  QVERIFY(std::find(messages.begin(), messages.end(), ::tavrin::texts::kConnectionSuccessful) != messages.end());
  // Connects on its own as root through the same socket to confirm the save created defs.items.
  ServerAddress address;
  address.server = "localhost";
  address.socket = socket.toStdString();
  address.user = "root";
  auto connection = connectMariadb(address);
  // On failure the connection result carries a reason, which is printed.
  QVERIFY2(connection, connection ? "" : connection.reason().c_str());
  auto made = (*connection)->firstValue("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'defs' "
                                       "AND TABLE_NAME = 'items'");
  QVERIFY(made);
  // value_or("") turns a NULL result into an empty string so the comparison fails with a readable
  // value.
  QCOMPARE(QString::fromStdString(made->value_or("")), QString("1"));
}

// A lock left by a copy that crashed is taken over; a live copy's is not.
void WindowTest::oneCopyAndAStaleLockTakenOver() {
  // The process id in the name keeps concurrent runs of this test from sharing a lock file.
  const QString name = "tavrin-window-test-" + QString::number(QCoreApplication::applicationPid());
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  QVERIFY(QDir().mkpath(folder));
  {
    // Writes a lock file in QLockFile's format by hand, before any SingleInstance exists.
    QFile stale(folder + "/" + name + ".lock");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // The format QLockFile writes: a process that is long gone.
    stale.write("2147483646\ntavrin-repair\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  }
  // `first` lives to the end of the function, so its lock is held while `second` tries to claim
  // the same name.
  SingleInstance first(name);
  QVERIFY(first.claim());
  SingleInstance second(name);
  QVERIFY(!second.claim());
}

// Stop asks before it stops a scan; Close asks, then names the log of the
// session and closes the window (the program ends with it).
void WindowTest::stopAndCloseAskFirst() {
  test::ScratchFolder folder;
  const std::string db = folder.makeFolder("rows");
  std::filesystem::copy(test::fixtureData("myisam_rows") + "/rows/lists.frm", db + "/lists.frm");
  MainWindow window(test::shippedCatalogue());
  window.show();
  MessageAnswer closeAnswer = MessageAnswer::No;
  window.answerMessagesWith([&](const std::string& text) {
    if (text == ::tavrin::texts::kBrowseIbdata) {
      // stop() is expected to ask kConfirmStop, which is answered Yes below, so the scan ends as
      // stopped.
      window.stop();  // asked while the scan waits for this answer
      return MessageAnswer::No;
    }
    if (text == ::tavrin::texts::kConfirmStop) return MessageAnswer::Yes;
    if (text == texts::kConfirmClose) return closeAnswer;
    return MessageAnswer::Ok;
  });
  openFolder(window, db);
  const QString last = window.outputList()->item(window.outputList()->count() - 1)->text();
  QCOMPARE(last, QString(::tavrin::texts::kScanningStopped));
  QVERIFY(!window.stopButton()->isEnabled());

  // The first close is answered No, so the window must stay visible and kConfirmClose is the last
  // message.
  window.close();
  QVERIFY(window.isVisible());
  QCOMPARE(window.shownMessages().back(), std::string(texts::kConfirmClose));
  closeAnswer = MessageAnswer::Yes;
  window.close();
  QVERIFY(!window.isVisible());
  const std::string log = window.controller().logFilePath();
  QVERIFY(!log.empty() && std::filesystem::exists(log));
  // After the confirmed close, the last message names the session's log file, which the test then
  // deletes.
  QCOMPARE(window.shownMessages().back(), texts::kLogFilePath + log);
  std::filesystem::remove(log);
}

void WindowTest::aboutDialogLinksAndKeys() {
  QList<QUrl> opened;
  // The opener callback records each URL instead of handing it to the desktop.
  AboutDialog dialog(nullptr, [&](const QUrl& url) { opened.append(url); });
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QStringList tips;
  for (QToolButton* link : dialog.links()) {
    tips.append(link->toolTip());
    link->click();
  }
  // Tips and URLs are compared in the order links() returns the buttons.
  QCOMPARE(tips, QStringList({texts::kWebsiteTip, texts::kSupportTip, texts::kSalesTip}));
  QCOMPARE(opened, QList<QUrl>({QUrl(texts::kWebsiteUrl), QUrl(texts::kSupportUrl), QUrl(texts::kSalesUrl)}));
  // None of Escape, Return or Enter closes the dialog; only the OK button below does, and with
  // Accepted.
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(&dialog, key);
    QVERIFY(dialog.isVisible());
  }
  dialog.okButton()->click();
  QVERIFY(!dialog.isVisible());
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// The arrows and Enter in the tree load what they reach, and keep working
// after a load; Page Down and Page Up turn the pages.
void WindowTest::keyboardLoadsTablesAndPages() {
  MainWindow window(test::shippedCatalogue());
  window.answerMessagesWith([](const std::string&) { return MessageAnswer::No; });
  window.resize(1000, 700);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  openFolder(window, test::fixtureData("myisam_rows") + "/rows");
  // The window title starts with the opened folder's path.
  QVERIFY(window.windowTitle().startsWith(QString::fromStdString(test::fixtureData("myisam_rows") + "/rows")));
  QVERIFY(window.minimumWidth() > 0);
  const ObjectTree& tree = window.treeModel()->tree();
  const NodeId first = tableNode(tree, "pages_dynamic");
  clickNode(window, first);
  QVERIFY(waitIdle(window));
  // Focus stays in the tree after a load, so the arrow keys that follow still reach it.
  QVERIFY(window.treeView()->hasFocus());
  const QString shown = window.captionBar()->text();
  // Down moves to the next node and loads it, which changes the caption. Up brings back the first
  // table's caption.
  QTest::keyClick(window.treeView(), Qt::Key_Down);
  QVERIFY(waitIdle(window));
  const QString below = window.captionBar()->text();
  QVERIFY2(below != shown, qPrintable(below));
  QVERIFY(window.treeView()->hasFocus());
  QTest::keyClick(window.treeView(), Qt::Key_Up);
  QVERIFY(waitIdle(window));
  QCOMPARE(window.captionBar()->text(), shown);

  const QString top = firstCell(window);
  // Page Down and Page Up are sent to the window, not the grid, and still turn the grid's pages.
  QTest::keyClick(&window, Qt::Key_PageDown);
  QVERIFY(waitIdle(window));
  QVERIFY(firstCell(window) != top);
  QTest::keyClick(&window, Qt::Key_PageUp);
  QVERIFY(waitIdle(window));
  QCOMPARE(firstCell(window), top);
}

// Help shows the manual in a window of the program's own, whatever the desktop offers.
void WindowTest::helpShowsTheManual() {
  MainWindow window(test::shippedCatalogue());
  window.show();
  window.help();
  // manualWindow must exist and be visible after help(), whatever the platform offers for opening
  // files.
  QVERIFY(window.manualWindow() && window.manualWindow()->isVisible());
  QVERIFY(window.manualWindow()->toPlainText().contains("Tavrin MySQL Database Repair"));
  QVERIFY(window.manualWindow()->toPlainText().contains("Open"));
  // Its pictures are found beside it.
  for (const char* picture : {"pictures/reading.png", "pictures/damaged.png", "pictures/lost.png"}) {
    // Each relative picture path must resolve to a valid, non-null image through the manual's
    // document.
    const QVariant image = window.manualWindow()->document()->resource(QTextDocument::ImageResource, QUrl(picture));
    QVERIFY2(image.isValid() && !image.value<QImage>().isNull(), picture);
  }
}

// Open proposes the folder opened last, in this run or an earlier one.
void WindowTest::openProposesTheFolderOpenedLast() {
  const std::string rows = test::fixtureData("myisam_rows") + "/rows";
  QString proposed;
  // Two windows in turn, as if the program ran twice. The second dialog can know the folder only
  // from what the first stored. `proposed` keeps the last round's value.
  for (int round = 0; round < 2; ++round) {
    MainWindow window(test::shippedCatalogue());
    window.answerMessagesWith([](const std::string&) { return MessageAnswer::Ok; });
    window.show();
    std::function<void()> fill = [&] {
      auto* dialog = qobject_cast<ScanSettingsDialog*>(QApplication::activeModalWidget());
      if (!dialog) {
        QTimer::singleShot(20, fill);
        return;
      }
      proposed = dialog->databaseEdit()->text();
      dialog->databaseEdit()->setText(QString::fromStdString(rows));
      dialog->accept();
    };
    QTimer::singleShot(20, fill);
    window.open();
    QVERIFY(waitIdle(window));
  }
  QCOMPARE(proposed, QString::fromStdString(rows));
}

void WindowTest::splashGivesWayToDialogs() {
  QWidget window;
  window.show();
  // QPointer becomes null if the splash deletes itself, so the check below covers both a hidden
  // and a deleted splash.
  QPointer<QSplashScreen> splash = showSplash(&window);
  QVERIFY(splash && splash->isVisible());
  QMessageBox box(QMessageBox::Information, "t", "a question", QMessageBox::Ok, &window);
  // open() shows the box without blocking, so the wait below can watch the splash.
  box.open();
  QTRY_VERIFY_WITH_TIMEOUT(!splash || !splash->isVisible(), 500);  // well before its own 2 seconds
  box.close();
}

// Made narrow, the window squeezes its panes; grown again, it gives them
// back their widths, and the paging buttons stay clear of the grid.
void WindowTest::panesRecoverWhenTheWindowGrows() {
  MainWindow window(test::shippedCatalogue());
  window.resize(1400, 800);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // The two dock panes are found by their object names, objects and output.
  auto* tree = window.findChild<QDockWidget*>("objects");
  auto* output = window.findChild<QDockWidget*>("output");
  // Dock sizes settle only after layout runs, so each size check retries.
  QTRY_VERIFY(tree->width() >= 270 && output->width() >= 290);
  window.resize(900, 560);
  // At 900 px wide the two panes together must give up room, dropping below 540 px.
  QTRY_VERIFY(tree->width() + output->width() < 540);
  window.resize(1400, 800);
  QTRY_VERIFY(tree->width() >= 270 && output->width() >= 290);
  const QRect grid = window.recordView()->grid()->geometry();
  // Checks the leftmost and rightmost paging buttons and the deleted toggle: none may overlap the
  // grid or start left of the view.
  for (QWidget* button : {static_cast<QWidget*>(window.recordView()->first()), static_cast<QWidget*>(window.recordView()->last()),
                          static_cast<QWidget*>(window.recordView()->deleted())}) {
    QVERIFY(!button->geometry().intersects(grid));
    QVERIFY(button->geometry().left() >= 0);
  }
}

// In every look, a field's placeholder is drawn apart from a typed value.
void WindowTest::placeholdersAreNotTakenForValues() {
  for (const Look& look : looks()) {
    applyLook(look.id);
    const QPalette p = QApplication::palette();
    // QColor::lightness runs from 0 to 255. The placeholder must differ by at least 60 from both
    // the text and the background colour.
    const int text = p.color(QPalette::Text).lightness(), base = p.color(QPalette::Base).lightness();
    const int hint = p.color(QPalette::PlaceholderText).lightness();
    QVERIFY2(std::abs(hint - text) >= 60 && std::abs(hint - base) >= 60, look.name);
  }
  // Restores the default look so tests that follow see the usual palette.
  applyLook(kDefaultLook);
}

// The save dialog starts in the mode, with the server or folder, of the save
// before; never with its password.
void WindowTest::saveDialogStartsAsTheSaveBeforeLeftIt() {
  // Starts with no stored settings, so the first dialog shows its defaults: server mode, with
  // localhost as the server.
  QSettings().clear();
  test::ScratchFolder folder;
  const auto answered = [](std::function<void(SaveDialog&)> fill) {
    // The dialog's connection tester always reports Ok, so OK closes it without any server.
    SaveDialog dialog([](const ServerAddress&) -> Status { return Ok{}; }, [](const std::string&) {});
    // Fires once ask() runs the dialog's loop. The references it captures stay valid because ask()
    // blocks inside this scope.
    QTimer::singleShot(0, &dialog, [&] {
      fill(dialog);
      dialog.okButton()->click();
    });
    return dialog.ask();
  };
  // Like a person's typing, this sets the text and emits textEdited, which setText alone never
  // emits.
  const auto typed = [](QLineEdit* field, const QString& text) {
    field->setText(text);
    field->textEdited(text);
  };
  QVERIFY(answered([&](SaveDialog& d) {
    QVERIFY(d.serverMode()->isChecked());
    QCOMPARE(d.server()->text(), QString("localhost"));
    d.scriptMode()->click();
    typed(d.folder(), QString::fromStdString(folder.path()));
  }));
  // The second dialog opens in script mode with the folder of the first save, then switches to
  // server mode with a server and a password.
  QVERIFY(answered([&](SaveDialog& d) {
    QVERIFY(d.scriptMode()->isChecked());
    QCOMPARE(d.folder()->text(), QString::fromStdString(folder.path()));
    d.serverMode()->click();
    typed(d.server(), "db.example");
    typed(d.password(), "secret");
  }));
  // The third dialog keeps the server and the user root but starts with an empty password field.
  QVERIFY(answered([&](SaveDialog& d) {
    QVERIFY(d.serverMode()->isChecked());
    QCOMPARE(d.server()->text(), QString("db.example"));
    QCOMPARE(d.user()->text(), QString("root"));
    QVERIFY(d.password()->text().isEmpty());
  }));
  // Clears again so the settings written here are not left behind.
  QSettings().clear();
}

}  // namespace tavrin::ui

QTEST_MAIN(tavrin::ui::WindowTest)
#include "window_test.moc"
