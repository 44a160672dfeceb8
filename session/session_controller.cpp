/*
 * Drives a recovery session from user interface events and reports on it through SessionUi and a
 * per-scan log. Open checks and takes the settings, then runs the scan on a worker thread. A click
 * on a tree node shows keys, a trigger or view text, or the first page of a table. The paging
 * handlers keep a stack of page starts, so Previous can go back and Next and Last can go on.
 * Export, check and save run through startWork on the same worker. busy_ is set while any of this
 * runs, and every handler first asks refusedWhileBusy, which joins a worker that has finished.
 * Stop sets the recovery stop flag, which the worker notices at its next step.
 */
#include "session/session_controller.h"

#include <algorithm>
#include <ctime>
#include <set>

#include <sys/stat.h>

#include "base/output_file.h"
#include "base/path.h"
#include "base/text.h"
#include "export/grid_csv.h"
#include "session/structure_view.h"
#include "session/table_output.h"
#include "session/texts.h"

namespace tavrin {

namespace {

// Log lines end in CR LF; output lines don't carry it.
constexpr const char* kCrLf = "\r\n";
// Width of the row of stars that separates one scan from the next in the log.
constexpr size_t kLogStars = 80;

// Gives "label[count]"; for example, a table of 42 rows is captioned "orders[42]".
std::string caption(const std::string& label, long long count) { return label + "[" + std::to_string(count) + "]"; }

std::string rangeCaption(int64_t from, int64_t to) {
  return std::to_string(from) + " rows to " + std::to_string(to);
}

}  // namespace

SessionController::SessionController(SessionUi& ui, const CollationCatalogue& catalogue)
    : ui_(ui), catalogue_(catalogue), recovery_(catalogue) {}

// Stops and joins the worker before members go away, because every worker lambda captures this.
SessionController::~SessionController() {
  recovery_.requestStop();
  waitForScan();
}

// Closes the log so that nothing is written to it until a scan opens a new one.
void SessionController::start() {
  ui_.appendOutputLine(texts::kInitialOutputLine);
  ui_.setCaption(texts::kInitialCaption);
  log_.close();
}

void SessionController::waitForScan() {
  if (worker_.joinable()) worker_.join();
}

void SessionController::joinFinishedWorker() {
  // Called while not busy: the worker has completed the session lists, or
  // was stopped and ends at its next file.
  waitForScan();
}

// Sends the same line to the output pane and to the log, adding CR LF only for the log.
void SessionController::report(const std::string& line) {
  ui_.appendOutputLine(line);
  log_.write(line + kCrLf);
}

// When idle, joins any finished worker so that worker_ can be given a new thread, and reports not
// refused. Handlers return 0 when refused and 1 when they acted.
bool SessionController::refusedWhileBusy() {
  if (!isBusy()) {
    joinFinishedWorker();
    return false;
  }
  ui_.messageBox(texts::kWaitForRunningProcess, MessageButtons::Ok, MessageIcon::Information);
  return true;
}

// ---- Open and the scan ----

int SessionController::onOpen() {
  // The dialog is shown again, filled with the user's input, until the settings are taken or the
  // dialog is cancelled; cancelling still returns 1.
  if (refusedWhileBusy()) return 0;
  const ScanSettings initial = initialScanSettings();
  ScanSettings proposed = initial;
  while (true) {
    std::optional<ScanSettings> chosen = ui_.scanSettingsDialog(proposed);
    if (!chosen) return 1;
    SettingsCheck check = checkScanSettings(*chosen);
    // A check problem becomes a damaged status, so both kinds of refusal share the message box
    // below.
    const Status taken = check.problem ? Status(damaged(*check.problem)) : takeSettings(check.settings);
    if (taken) break;
    ui_.messageBox(taken.reason(), MessageButtons::Ok, MessageIcon::Information);
    proposed = *chosen;  // the dialog stays open with the user's input
  }
  if (Status begun = beginScan(); !begun) ui_.messageBox(begun.reason(), MessageButtons::Ok, MessageIcon::Information);
  return 1;
}

// Same flow as onOpen without dialogs: each failure comes back as a Status instead of a message
// box.
Status SessionController::open(const ScanSettings& chosen) {
  if (isBusy()) return ioFailure(texts::kWaitForRunningProcess);
  joinFinishedWorker();
  SettingsCheck check = checkScanSettings(chosen);
  if (check.problem) return damaged(*check.problem);
  if (Status taken = takeSettings(check.settings); !taken) return taken;
  return beginScan();
}

// Definitions load before settings_ is replaced, so a failure leaves the earlier settings in
// place.
Status SessionController::takeSettings(const ScanSettings& checked) {
  if (Status definitions = recovery_.useDefinitions(checked.definitionsPath, false); !definitions) return definitions;
  settings_ = checked;
  return Ok{};
}

// busy_ is set first, so no handler runs while the view is cleared and the log opened. If the log
// can't be opened, busy_ is cleared again and no thread starts.
Status SessionController::beginScan() {
  busy_.store(1, std::memory_order_release);
  recovery_.clearStop();
  ui_.showTree(nullptr);
  setDefinition("");
  view_.previousEnabled = false;
  view_.nextEnabled = false;
  publishRecords();
  ui_.setCaption(settings_.databasePath);
  ui_.showProgress(true);

  const std::string logPath = joinPath(settings_.logFolder, logFileName(clock_()));
  if (Status opened = log_.open(logPath); !opened) {
    // Without a log there is no scan; the session is free again.
    ui_.showProgress(false);
    busy_.store(0, std::memory_order_release);
    return opened;
  }
  log_.write(std::string(kCrLf) + std::string(kLogStars, '*') + kCrLf);
  const std::string selected = settings_.databasePath + texts::kFileSelected;
  ui_.appendOutputLine(selected);
  log_.write(selected + kCrLf);
  // The worker starts last, once settings_ and the open log that runScan uses are in place.
  worker_ = std::thread([this] { runScan(); });
  return Ok{};
}

// Returns 0 when nothing runs. While the question is open, asking_ holds save progress callbacks
// in waitWhileAsked, so the worker doesn't go on until the user has answered.
int SessionController::onStop() {
  if (!isBusy()) return 0;
  {
    const std::lock_guard lock(askMutex_);
    asking_ = true;
  }
  const bool stop =
      ui_.messageBox(texts::kConfirmStop, MessageButtons::YesNo, MessageIcon::Question) == MessageAnswer::Yes;
  // The worker ends at its next file (a save: its next batch) and clears the
  // busy flag then: until it has, the session lists are its own.
  if (stop) recovery_.requestStop();
  {
    const std::lock_guard lock(askMutex_);
    asking_ = false;
  }
  askEnded_.notify_all();
  return 1;
}

// Blocks the calling worker until no stop question is open; it returns at once when none is.
void SessionController::waitWhileAsked() {
  std::unique_lock lock(askMutex_);
  askEnded_.wait(lock, [this] { return !asking_; });
}

void SessionController::clearTableStore() {
  table_.reset();
  pageStarts_.clear();
}

void SessionController::clearView() {
  ui_.clearOutput();
  ui_.showTree(nullptr);
  clearTableStore();
  changePage().clear();
  setDefinition("");
  publishRecords();
}

// Hands the interface its own copy of the tree, so later changes to session_.tree don't reach what
// is shown.
void SessionController::showTree() { ui_.showTree(std::make_shared<const ObjectTree>(session_.tree)); }

// A Missing failure isn't reported, since a candidate that isn't there is expected; warnings are
// reported whether or not the file was used.
bool SessionController::loadSystemTablespace(const std::string& path) {
  const Status used = recovery_.useSystemTablespace(path);
  if (!used && used.kind() != ErrorKind::Missing) report(used.reason());
  for (const std::string& warning : recovery_.takeWarnings()) report(warning);
  return bool(used);
}

// Runs on the worker. It scans the database folder, loads a system tablespace, then looks for lost
// tables. A stop after the folder scan skips the last two steps.
void SessionController::runScan() {
  clearView();
  const std::string dataPath = stripTrailingSeparators(settings_.databasePath);
  if (!dataPath.empty()) log_.write(texts::kDatabaseFilePath + dataPath + kCrLf);
  ui_.appendOutputLine(texts::kFindingDatabases);
  recovery_.scan(dataPath, [this](size_t done, size_t total) { ui_.setProgress(done, total); });
  showTree();
  for (const PassedOver& p : session_.passedOver) report(p.path + texts::kPassedOver + p.reason);
  if (recovery_.stopFlag()) return finishScan(true);

  report(texts::kProcessingIbdata);
  bool loaded = false;
  // Once one candidate has loaded, the rest are passed over.
  for (const std::string& path : systemTablespaceCandidates(session_)) {
    if (!loaded) loaded = loadSystemTablespace(path);
  }
  // The user is asked to browse only when no candidate loaded, no stop was asked for, and some
  // table needs the system tablespace.
  if (!loaded && !recovery_.stopFlag() && anyTableNeedsSystemTablespace(session_)) {
    log_.write(std::string(texts::kIbdataCannotOpen) + kCrLf);
    if (ui_.messageBox(texts::kBrowseIbdata, MessageButtons::YesNo, MessageIcon::None) == MessageAnswer::Yes) {
      const std::string chosen = ui_.openFileDialog();
      if (!chosen.empty() && !loadSystemTablespace(chosen)) {
        log_.write(std::string(texts::kBrowsedIbdataCannotOpen) + kCrLf);
      }
    }
  }
  if (!recovery_.stopFlag()) lookForLostTables();
  finishScan(recovery_.stopFlag());
}

// Progress is given in MiB (shifted by 20): a 3 GiB total shows as 3072. When nothing is found,
// the tree isn't rebuilt.
void SessionController::lookForLostTables() {
  auto found = recovery_.findLostTables([this](uint64_t done, uint64_t total) {
    ui_.setProgress(size_t(done >> 20), size_t(total >> 20));
  });
  if (!found) return report(found.reason());
  if (*found == 0) return;
  showTree();
  report(std::to_string(*found) + (*found == 1 ? texts::kLostTableFound : texts::kLostTablesFound));
}

void SessionController::finishScan(bool stopped) {
  // A failed log write goes only to the output, since the log itself can't take it.
  if (Status written = log_.written(); !written) ui_.appendOutputLine(written.reason());
  if (stopped) {
    report(texts::kScanningStopped);
    ui_.showProgress(false);
    busy_.store(0, std::memory_order_release);
    return;
  }
  // Here busy_ is cleared before the completion message box; on a stop it is cleared only after
  // the stop is reported.
  busy_.store(0, std::memory_order_release);
  ui_.appendOutputLine(texts::kScanningCompletedLine);
  ui_.messageBox(texts::kScanningCompleted, MessageButtons::Ok, MessageIcon::Information);
  ui_.showProgress(false);
  const std::string done = std::string(texts::kScanningCompleted) + ".\r\n";
  ui_.setCaption(done);
  log_.write(done);
}

// ---- Clicks ----

int SessionController::onNodeClicked(NodeId item) {
  // When busy, the tree selection goes back to the node whose content is shown before the click is
  // refused.
  if (isBusy()) ui_.selectTreeNode(lastClickedItem_);  // the selection goes back to the loaded node
  if (refusedWhileBusy()) return 0;
  // The click is handled on the calling thread, holding busy_ until the end.
  busy_.store(1, std::memory_order_release);
  lastClickedItem_ = item;
  setDefinition("");
  // A node id outside the tree gives an empty label.
  const std::string label = size_t(item) < session_.tree.size() ? session_.tree.node(item).label : std::string();
  ui_.setCaption(label);
  report(texts::kPleaseWaitWhile + label + texts::kFolderIsScanning);
  ui_.showProgress(true);
  view_.gridShown = true;
  view_.definitionShown = false;
  ui_.setTreeBusy(true);
  table_.reset();
  pageStarts_.clear();
  view_.pagingShown = true;
  view_.nextEnabled = true;
  view_.previousEnabled = false;
  lastPageStart_ = PageStart{};

  changePage().clear();
  publishRecords();
  setDefinition("");

  const NodeTarget target = resolveNode(session_, item);
  switch (target.kind) {
    case NodeTarget::Kind::Keys: showStructure(item); break;
    case NodeTarget::Kind::Trigger: showDefinitionText(recovery_.triggerText(target)); break;
    case NodeTarget::Kind::View: showDefinitionText(recovery_.viewText(target)); break;
    case NodeTarget::Kind::Table: loadTable(target, label); break;
    case NodeTarget::Kind::None: break;
  }

  // Shows with no rows, such as text views or failed loads, leave both paging buttons off.
  if (view_.page.rows.empty()) {
    view_.previousEnabled = false;
    view_.nextEnabled = false;
  }
  publishRecords();
  ui_.showProgress(false);
  busy_.store(0, std::memory_order_release);
  ui_.setTreeBusy(false);
  report(texts::kScanningProcessCompleted);
  return 1;
}

// Headings are set even when the definition fails, so an empty grid still shows its columns. The
// caption appears only for more than one row: three rows give "label[3]", and one row gives an
// empty caption.
void SessionController::showStructure(NodeId keysNode) {
  auto definition = recovery_.definition(resolveNode(session_, keysNode));
  changePage().titles.assign(kStructureHeadings.begin(), kStructureHeadings.end());
  if (!definition) {
    report(definition.reason());
    return;
  }
  const std::vector<StructureRow> rows = recovery_.structure(*definition);
  for (const StructureRow& row : rows) changePage().rows.emplace_back(row.begin(), row.end());
  const std::string label = session_.tree.node(keysNode).label;
  ui_.setCaption(rows.size() > 1 ? caption(label, long(rows.size())) : "");
}

// Switches to the text view even on failure, so the failure shows in place of a stale grid.
void SessionController::showDefinitionText(const Result<std::string>& text) {
  view_.gridShown = false;
  view_.definitionShown = true;
  if (!text) {
    report(text.reason());
    return;
  }
  setDefinition(*text);
}

void SessionController::loadTable(const NodeTarget& table, const std::string& label) {
  auto definition = recovery_.definition(table);
  if (!definition) {
    report(definition.reason());
    return;
  }
  tableLabel_ = label;
  // Damage is counted afresh for each table loaded.
  tableDamage_ = DamageReport();
  changePage().titles = gridTitles(*definition);
  if (const std::string by = recovery_.definedBy(table); !by.empty()) {
    report(recovery_.databaseOf(table) + "." + recovery_.nameOf(table) + texts::kReadBy + by);
  }
  auto rows = recovery_.openTable(table, std::move(*definition));
  size_t count = 0;
  if (!rows) {
    report(rows.reason());
  } else {
    table_ = std::move(*rows);
    count = readFirstPage();
  }
  // table_ was reset by the click, so a table that failed to open leaves Next off.
  view_.nextEnabled = table_ && !lastPageRead_;
  ui_.setCaption(caption(deletedShown_ ? label + texts::kDeletedRowsOf : label, long(count)));
  showTableStatus();
}

// The stack starts as just the first page's start; a full first page pushes the next start, giving
// depth 2. The range covers the rows read, from 0 to count.
size_t SessionController::readFirstPage() {
  pageStarts_.clear();
  pageStarts_.push_back(table_->firstPage());
  lastPageStart_ = PageStart{};
  lastStackDepth_ = 0;
  const size_t count = readPage(table_->firstPage(), true);
  rangeFrom_ = 0;
  rangeTo_ = int64_t(count);
  view_.previousEnabled = false;
  view_.nextEnabled = !lastPageRead_;
  return count;
}

void SessionController::showRange() {
  // For example, "100 rows to 200", with the deleted-rows text added when deleted rows are shown.
  ui_.setCaption(rangeCaption(rangeFrom_, rangeTo_) + (deletedShown_ ? texts::kDeletedRowsOf : ""));
  showTableStatus();
}

void SessionController::showTableStatus() {
  const auto number = [](int64_t n) { return groupedDigits(uint64_t(n)); };
  std::string text = tableLabel_ + (deletedShown_ ? texts::kDeletedRowsOf : "") + ": ";
  if (rangeTo_ == 0) {
    text += texts::kStatusNoRows;
  } else {
    // The range is shown 1-based: rangeFrom_ 100 and rangeTo_ 150 read "101–150". The total is
    // exact only once the last page has been read; otherwise it is a lower bound.
    text += texts::kStatusRows + number(rangeFrom_ + 1) + "\u2013" + number(rangeTo_) +
            (lastPageRead_ ? texts::kStatusOf : texts::kStatusOfAtLeast) + number(rangeTo_);
  }
  if (const std::vector<std::string> damage = tableDamage_.lines(); !damage.empty()) {
    // Damage that is only missing data doesn't mark the tree node.
    if (!tableDamage_.onlyMissing()) ui_.markTreeNodeDamaged(lastClickedItem_);
    text += "; " + damage.front() + (damage.size() > 1 ? texts::kStatusMoreDamage : "") + texts::kStatusSeeOutput;
  }
  ui_.setStatus(text);
}

// Replaces the page with the rows read from start. Kept-apart values go to files only in export
// form. A full page pushes the next start when pushNext is set.
size_t SessionController::readPage(PageStart start, bool pushNext) {
  pageFull_ = false;
  changePage().rows.clear();
  if (!table_) return 0;
  GridRows read = readGridRows(*table_, catalogue_, start, ReadOptions{exportForm_, deletedShown_}, timeZone_,
                               [&](const RowValues& values, const std::vector<size_t>& shown, std::vector<std::string>& cells) {
                                 if (exportForm_) extractKeptApart(values, shown, cells);
                               });
  changePage().rows = std::move(read.rows);
  changePage().deleted = deletedShown_;
  const WalkEnd& end = read.end;
  const size_t row = view_.page.rows.size();
  noteDamage(end);
  // A short page, the end of the walk, or an early stop all mean no page follows.
  lastPageRead_ = end.atEnd || end.stoppedEarly() || row < kRowsPerPage;
  if (row == kRowsPerPage) {
    pageFull_ = true;
    if (pushNext) pageStarts_.push_back(end.next);
  }
  return row;
}

void SessionController::noteDamage(const WalkEnd& end) {
  // Output names the table, so that a line of damage says whose it is.
  for (const std::string& line : lossLines(end.passedOver, end.stop)) report(tableLabel_ + ": " + line);
  tableDamage_.merge(end.passedOver);
}

// Writes each shown kept-apart value to its own numbered file in the temporary folder and puts the
// file's path in the cell. shown maps each cell index to a value index; indices out of range are
// passed over.
void SessionController::extractKeptApart(const RowValues& values, const std::vector<size_t>& shown,
                                         std::vector<std::string>& row) {
  const std::string folder = joinPath(settings_.temporaryPath, texts::kKeptApartFolder);
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] >= values.size() || !values[shown[i]].keptApart) continue;
    ::mkdir(folder.c_str(), 0755);
    // Numbers go on past files of an earlier run: nothing is written over.
    std::string path;
    do {
      // The counter moves past every existing name, so after files 0 to 4 from an earlier run the
      // next value goes to "5".
      path = joinPath(folder, std::to_string(extracted_++));
    } while (pathExists(path));
    if (Status written = writeFileAtomically(path, row[i], false); !written) {
      report(written.reason());  // the value stays in the grid
      continue;
    }
    row[i] = path;
  }
}

// The revision rises only when pageChanged_ is set, so a repeat publish of the same page keeps its
// revision.
void SessionController::publishRecords() {
  if (pageChanged_) ++view_.pageRevision;
  pageChanged_ = false;
  ui_.showRecords(view_);
}

// ---- Pages ----

int SessionController::onShowDeleted(bool shown) {
  // The new setting takes effect by reloading the node last clicked; with none loaded, only the
  // view flag is published.
  if (refusedWhileBusy()) return 0;
  deletedShown_ = shown;
  view_.deletedShown = shown;
  if (lastClickedItem_ == kNoNode) {
    publishRecords();
    return 1;
  }
  return onNodeClicked(lastClickedItem_);
}

// The top of the stack is the start of the page after the one shown, or the end marker. Next reads
// from that start and pushes the start after it when the page is full.
int SessionController::onNextPage() {
  if (refusedWhileBusy()) return 0;
  busy_.store(1, std::memory_order_release);
  ui_.showProgress(true);
  const size_t depth = pageStarts_.size();
  if (depth < 2) {
    view_.nextEnabled = false;
  } else if (const PageStart s = pageStarts_.back();
             (depth == lastStackDepth_ && s == lastPageStart_) || s.page == kEndOfPages.page) {
    // The same depth and start as the last page read, or an end marker on top, mean nothing
    // follows; the marker is pushed so Previous can take it off like a page start.
    pageStarts_.push_back(kEndOfPages);
    ui_.messageBox(texts::kNoMoreRecords, MessageButtons::Ok, MessageIcon::Information);
    view_.nextEnabled = false;
  } else {
    view_.previousEnabled = true;
    lastPageStart_ = s;
    lastStackDepth_ = depth;
    const size_t rows = readPage(s, true);
    publishRecords();
    // A page that came back short or not full ends the table, so the end marker goes on top.
    if (rows < kRowsPerPage || !pageFull_) {
      pageStarts_.push_back(kEndOfPages);
      ui_.messageBox(texts::kNoMoreRecords, MessageButtons::Ok, MessageIcon::Information);
      view_.nextEnabled = false;
    } else if (lastPageRead_) {
      // A full page that the reader knows ends the table: Next goes no
      // further. The end marker takes the place of the next page's start,
      // so that Previous still finds the shown page's start under it.
      pageStarts_.back() = kEndOfPages;
      view_.nextEnabled = false;
    }
    // The range moves on by the rows read: 0–100 followed by a full page becomes 100–200.
    rangeFrom_ = rangeTo_;
    rangeTo_ += int64_t(rows);
    showRange();
  }
  publishRecords();
  ui_.showProgress(false);
  busy_.store(0, std::memory_order_release);
  return 1;
}

// Steps back one page by rebuilding the stack. With [p0, p1, p2] and p1 shown, p2 is popped, p1 is
// kept on top over p0, and p0 is read. The result is [p0, p1], and Previous turns off.
int SessionController::onPreviousPage() {
  if (refusedWhileBusy()) return 0;
  busy_.store(1, std::memory_order_release);
  ui_.showProgress(true);
  const size_t depth = pageStarts_.size();
  if (depth <= 1) {
    view_.previousEnabled = false;
  } else {
    view_.nextEnabled = true;
    view_.previousEnabled = true;
    // The top is the start of the page after the one shown (or the end
    // marker); below it the shown page's start, and below that the start of
    // the page to show.
    if (depth > 2) pageStarts_.pop_back();
    else lastStackDepth_ = 2;
    const PageStart x = pageStarts_.back();
    pageStarts_.pop_back();
    const PageStart y = pageStarts_.back();
    pageStarts_.push_back(x);
    if (pageStarts_.size() == 2) view_.previousEnabled = false;
    lastPageStart_ = y;
    const size_t rows = readPage(y, false);
    publishRecords();
    // Every page before the shown one is full, so the range steps back by exactly kRowsPerPage.
    rangeFrom_ -= int64_t(kRowsPerPage);
    rangeTo_ = rangeFrom_ + int64_t(rows);
    lastPageRead_ = false;  // pages follow it
    showRange();
  }
  publishRecords();
  ui_.showProgress(false);
  busy_.store(0, std::memory_order_release);
  return 1;
}

// Does nothing more than return 1 when no table is loaded or the first page is already shown.
int SessionController::onFirstPage() {
  if (refusedWhileBusy()) return 0;
  if (!table_ || !view_.previousEnabled) return 1;
  busy_.store(1, std::memory_order_release);
  ui_.showProgress(true);
  readFirstPage();
  showRange();
  publishRecords();
  ui_.showProgress(false);
  busy_.store(0, std::memory_order_release);
  return 1;
}

int SessionController::onLastPage() {
  if (refusedWhileBusy()) return 0;
  // A next page start has to be on the stack, or there is nothing to walk.
  if (!table_ || !view_.nextEnabled || pageStarts_.size() < 2) return 1;
  startWork([this] { runLastPage(); });
  return 1;
}

// Runs on the worker. from is the row offset of the page whose start is on top, starting at
// rangeTo_. Example: 0–100 shown, the next page has 100 rows and the one after it 30. The walk
// pushes one start, from becomes 200, the 30-row page ends the walk, and 200–230 is shown.
void SessionController::runLastPage() {
  // Counts its way through the pages after the one shown, keeping each
  // page's start for Previous, then shows the last page that has rows.
  int64_t from = rangeTo_;
  bool emptyAfter = false;  // the page after the last one read has no rows
  const ReadOptions options{false, deletedShown_};
  while (!recovery_.stopFlag()) {
    // Rows are only counted here; the empty callback keeps no values.
    const WalkEnd end = table_->read(pageStarts_.back(), kRowsPerPage, [](const RowValues&) {}, options);
    noteDamage(end);
    if (end.rows == 0) {
      // An empty page has its start dropped, and from steps back to the last full page, which
      // becomes the page shown.
      pageStarts_.pop_back();
      from -= int64_t(kRowsPerPage);
      emptyAfter = true;
      break;
    }
    if (end.rows < kRowsPerPage || end.atEnd || end.stoppedEarly()) break;
    pageStarts_.push_back(end.next);
    from += int64_t(kRowsPerPage);
    ui_.setCaption(texts::kWalkingToTheEnd + tableLabel_ + ": " + std::to_string(from) + " rows");
  }
  const PageStart start = pageStarts_.back();
  lastPageStart_ = start;
  lastStackDepth_ = pageStarts_.size();
  const size_t rows = readPage(start, true);
  // A page that isn't full gets the end marker pushed. A full page known to be last has the next
  // start it just pushed replaced by the marker.
  if (!pageFull_) {
    pageStarts_.push_back(kEndOfPages);
  } else if (lastPageRead_ || emptyAfter) {
    pageStarts_.back() = kEndOfPages;
    lastPageRead_ = true;
  }
  view_.previousEnabled = pageStarts_.size() > 2;
  // After a stop, the walk may end before the last page, so Next stays on.
  view_.nextEnabled = !lastPageRead_;  // after Stop the walk may have ended short of the end
  rangeFrom_ = from;
  rangeTo_ = from + int64_t(rows);
  showRange();
  publishRecords();
  ui_.showProgress(false);
  busy_.store(0, std::memory_order_release);
}

// ---- CSV export ----

int SessionController::onExportCsv() {
  // Needs a loaded tree, a selected node and a grid with headings; with no headings it returns
  // without a message.
  if (refusedWhileBusy()) return 0;
  if (session_.tree.size() == 0) {
    ui_.messageBox(texts::kSelectDatabaseFirst, MessageButtons::Ok, MessageIcon::Information);
    return 1;
  }
  const NodeId selected = ui_.selectedTreeNode();
  if (selected == kNoNode || size_t(selected) >= session_.tree.size()) {
    ui_.messageBox(texts::kSelectTableToSave, MessageButtons::Ok, MessageIcon::Information);
    return 1;
  }
  if (view_.page.titles.empty()) return 1;
  const std::string label = session_.tree.node(selected).label;
  const std::optional<CsvExportChoice> choice = ui_.csvExportDialog(label + "_");
  if (!choice) return 1;
  if (std::string refusal = outputRefusal(choice->path); !refusal.empty()) {
    ui_.messageBox(refusal, MessageButtons::Ok, MessageIcon::Information);
    return 1;
  }
  const CsvEncoding encoding = choice->utf8 ? CsvEncoding::Utf8 : CsvEncoding::Utf16Le;
  // Without a whole-table choice or an open table, only the page as shown is written.
  if (!choice->wholeTable || !table_) {
    const Status written = writeFileAtomically(choice->path, gridCsv(view_.page.titles, view_.page.rows, encoding));
    sayHowTheExportEnded(written, choice->path);
    return 1;
  }
  // The worker clears busy_ itself once the export has ended.
  startWork([this, path = choice->path, encoding] {
    sayHowTheExportEnded(exportWholeTable(path, encoding), path);
    ui_.showProgress(false);
    busy_.store(0, std::memory_order_release);
  });
  return 1;
}

// Reads the table from its first page whatever page is shown, appending each batch to the file.
// The file is committed only after the last batch, so a stop or a write failure returns before any
// commit.
Status SessionController::exportWholeTable(const std::string& path, CsvEncoding encoding) {
  auto file = OutputFile::create(path);
  if (!file) return file.failure();
  if (Status s = file->append(gridCsvTitles(view_.page.titles, encoding)); !s) return s;
  uint64_t rows = 0;
  for (PageStart start = table_->firstPage();;) {
    if (recovery_.stopFlag()) return ioFailure(texts::kExportStopped);
    GridRows read = readGridRows(*table_, catalogue_, start, ReadOptions{false, deletedShown_}, timeZone_);
    if (Status s = file->append(gridCsvRows(read.rows, encoding)); !s) return s;
    rows += read.rows.size();
    ui_.setCaption(texts::kExporting + tableLabel_ + ": " + std::to_string(rows) + " rows");
    // The end of the walk, an early stop or an empty batch ends the export.
    if (read.end.atEnd || read.end.stoppedEarly() || read.rows.empty()) break;
    start = read.end.next;
  }
  return file->commit(true);
}

void SessionController::sayHowTheExportEnded(const Status& written, const std::string& path) {
  if (written) {
    ui_.messageBox(std::string(texts::kFileSaved) + " " + path, MessageButtons::Ok, MessageIcon::Information);
  } else {
    ui_.messageBox(std::string(texts::kFileCannotBeCreated) + "\n" + written.reason(), MessageButtons::Ok,
                   MessageIcon::Warning);
  }
}

std::string SessionController::outputRefusal(const std::string& path) const {
  const Status may = recovery_.mayWrite(path);
  return may ? std::string() : may.reason();
}

// ---- Checking ----

namespace {

// The objects that a save or a check takes; group and Keys nodes are passed by.
bool isObject(const NodeTarget& target) {
  return target.kind == NodeTarget::Kind::Table || target.kind == NodeTarget::Kind::View ||
         target.kind == NodeTarget::Kind::Trigger;
}

}  // namespace

// Every work function given here has to clear busy_ and hide the progress bar when it ends; each
// one in this file does.
void SessionController::startWork(std::function<void()> work) {
  busy_.store(1, std::memory_order_release);
  recovery_.clearStop();
  ui_.showProgress(true);
  worker_ = std::thread(std::move(work));
}

// Node ids are kept beside their targets so that a damaged table can be marked in the tree.
int SessionController::onCheck(const std::vector<NodeId>& checked) {
  if (refusedWhileBusy()) return 0;
  std::vector<std::pair<NodeId, NodeTarget>> objects;
  for (NodeId node : checked) {
    const NodeTarget target = resolveNode(session_, node);
    if (isObject(target)) objects.emplace_back(node, target);
  }
  if (objects.empty()) {
    ui_.messageBox(texts::kNothingToCheck, MessageButtons::Ok, MessageIcon::Information);
    return 1;
  }
  startWork([this, objects = std::move(objects)]() mutable { runCheck(std::move(objects)); });
  return 1;
}

// Runs on the worker. checkEach calls back with the index of each object it finishes and stops
// when the flag is set. done below the object count means the check was stopped.
void SessionController::runCheck(std::vector<std::pair<NodeId, NodeTarget>> objects) {
  size_t done = 0, sound = 0;
  ui_.setProgress(0, objects.size());
  // Several tables are read at once; the caption names the one whose verdict comes next.
  const auto showNext = [&](size_t i) {
    if (i == objects.size()) return;
    const NodeTarget& target = objects[i].second;
    ui_.setCaption(texts::kChecking + recovery_.databaseOf(target) + "." + recovery_.nameOf(target));
  };
  std::vector<NodeTarget> targets;
  for (const auto& object : objects) targets.push_back(object.second);
  showNext(0);
  recovery_.checkEach(targets, 0, [&](size_t i, const Recovery::ObjectCheck& checked) {
    report(checked.line);
    if (checked.sound) ++sound;
    else if (targets[i].kind == NodeTarget::Kind::Table) ui_.markTreeNodeDamaged(objects[i].first);
    ui_.setProgress(++done, objects.size());
    showNext(i + 1);
  }, [this] { return recovery_.stopFlag().load(); });
  // Example: 5 objects, stopped after 3 of which 2 are sound, gives the stopped text, "2" sound of
  // "3", checked of "5".
  const std::string summary = std::string(done < objects.size() ? texts::kCheckStopped : texts::kCheckCompleted) +
                              std::to_string(sound) + texts::kSoundOf + std::to_string(done) +
                              (done < objects.size() ? texts::kCheckedOf + std::to_string(objects.size()) : "");
  report(summary);
  ui_.setCaption(summary);
  ui_.showProgress(false);
  // busy_ is cleared before the final message box; the icon is a warning unless every object was
  // sound.
  busy_.store(0, std::memory_order_release);
  ui_.messageBox(summary, MessageButtons::Ok,
                 sound == objects.size() ? MessageIcon::Information : MessageIcon::Warning);
}

// ---- Saving ----

int SessionController::onSave(const std::vector<NodeId>& checked, SaveRequest request) {
  // The request's object list is replaced by the checked nodes that resolve to tables, views or
  // triggers.
  if (refusedWhileBusy()) return 0;
  request.objects.clear();
  for (NodeId node : checked) {
    const NodeTarget target = resolveNode(session_, node);
    if (isObject(target)) request.objects.push_back(target);
  }
  if (request.objects.empty()) {
    ui_.messageBox(texts::kNothingToSave, MessageButtons::Ok, MessageIcon::Information);
    return 1;
  }
  startWork([this, request = std::move(request)]() mutable { runSave(std::move(request)); });
  return 1;
}

// Runs on the worker. The bar counts distinct database.table pairs begun, out of the number of
// tables asked for; when the save wasn't stopped, the bar is filled at the end.
void SessionController::runSave(SaveRequest request) {
  // The bar counts the tables begun; the caption, the rows of the one at work.
  const uint64_t tables = uint64_t(std::count_if(request.objects.begin(), request.objects.end(),
                                                 [](const NodeTarget& t) { return t.kind == NodeTarget::Kind::Table; }));
  std::set<std::string> begun;
  ui_.setProgress(0, tables);
  // Called by one connection at a time.
  const auto progress = [&](const SaveProgress& p) {
    waitWhileAsked();
    if (begun.insert(p.database + "." + p.table).second) ui_.setProgress(begun.size(), tables);
    showSaveProgress(p);
  };
  SaveReport saved = recovery_.save(request, recovery_.stopFlag(), progress);
  if (!saved.stopped) ui_.setProgress(tables, tables);
  for (const std::string& note : saved.notes) report(note);
  for (const SavedObject& object : saved.objects) report(object.line());
  // The final message waits until any stop question is answered.
  waitWhileAsked();
  sayHowTheSaveEnded(saved, request);
  // The grid goes back to its display form: values no longer go to files.
  exportForm_ = false;
  ui_.showProgress(false);
  busy_.store(0, std::memory_order_release);
}

void SessionController::showSaveProgress(const SaveProgress& p) {
  ui_.setCaption(texts::kSaving + p.database + "." + p.table + ": " + std::to_string(p.tableRows) + " rows");
}

// A full success is reported once. Otherwise up to ten failed lines are shown: with 13 failures,
// 10 lines and "3" more. Replacing existing scripts is offered only in script mode, unforced and
// not stopped.
void SessionController::sayHowTheSaveEnded(const SaveReport& saved, SaveRequest& request) {
  size_t whole = 0;
  std::vector<const SavedObject*> failed;
  bool scriptsExist = false;
  for (const SavedObject& object : saved.objects) {
    if (object.outcome == SaveOutcome::Saved) {
      ++whole;
      continue;
    }
    failed.push_back(&object);
    scriptsExist |= object.detail.ends_with(texts::kScriptExists);
  }
  const std::string counts = std::to_string(whole) + texts::kObjectsSavedOf + std::to_string(saved.objects.size()) +
                             ", " + std::to_string(saved.rows) + " rows";
  if (saved.allSaved()) {
    const std::string summary = texts::kSaveCompleted + counts;
    report(summary);
    ui_.setCaption(summary);
    ui_.messageBox(summary, MessageButtons::Ok, MessageIcon::Information);
    return;
  }
  const std::string head = (saved.stopped ? std::string(texts::kSavingStopped) + " " : std::string(texts::kSaveFailed)) + counts;
  report(head);
  ui_.setCaption(head);
  std::string text = head + ".";
  constexpr size_t kLinesShown = 10;
  for (size_t i = 0; i < failed.size() && i < kLinesShown; ++i) text += "\n" + failed[i]->line();
  if (failed.size() > kLinesShown) text += "\n" + std::to_string(failed.size() - kLinesShown) + texts::kMoreInOutput;
  if (!scriptsExist || request.mode != SaveRequest::Mode::Script || request.force || saved.stopped) {
    ui_.messageBox(text, MessageButtons::Ok, MessageIcon::Warning);
    return;
  }
  if (ui_.messageBox(text + "\n\n" + texts::kReplaceScripts, MessageButtons::YesNo, MessageIcon::Warning) !=
      MessageAnswer::Yes) {
    return;
  }
  // The retry is forced, so its own call here can't offer again: there is at most one retry.
  request.force = true;
  recovery_.clearStop();
  SaveReport again = recovery_.save(request, recovery_.stopFlag(), [this](const SaveProgress& p) {
    waitWhileAsked();
    showSaveProgress(p);
  });
  for (const SavedObject& object : again.objects) report(object.line());
  waitWhileAsked();
  sayHowTheSaveEnded(again, request);
}

}  // namespace tavrin
