/*
 * Builds the main window's ribbon, panes, status bar and shortcuts, and passes each user command
 * to the SessionController it owns. The methods under the SessionUi marker are what the session
 * calls back. They may be called from a worker thread, so each one runs its widget work on the
 * window's thread: onWindowThread queues it without waiting, and answerFromWindowThread blocks the
 * caller until the answer is ready. The tree and grid models, the shown page revision, the preset
 * settings and the answer hooks are shared by both paths. A 200 ms timer keeps the Stop button in
 * step with the session's busy flag, and the destructor waits for that flag to clear before the
 * controller goes.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QShortcut>
#include <QDir>
#include <QRadioButton>
#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QSettings>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "export/mariadb_link.h"
#include "session/texts.h"
#include "ui/about_dialog.h"
#include "ui/grid_model.h"
#include "ui/looks.h"
#include "ui/object_tree_view.h"
#include "ui/pane_widths.h"
#include "ui/program_files.h"
#include "ui/record_view.h"
#include "ui/ribbon.h"
#include "ui/save_dialog.h"
#include "ui/scan_settings_dialog.h"
#include "ui/tree_model.h"
#include "ui/window_texts.h"

namespace tavrin::ui {

namespace {

// Four swatches: the look button's picture.
QIcon paletteIcon() {
  // A 2x2 grid of 13 px squares set 15 px apart on a transparent 32 px picture. For example, i = 3
  // gives column 1 and row 1, so the square starts at (17, 17) and ends at 30, which leaves a 2 px
  // margin.
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  const QColor colours[] = {QColor(0, 120, 215), QColor(246, 246, 246), QColor(45, 45, 48), QColor(0, 150, 136)};
  for (int i = 0; i < 4; ++i) {
    p.setBrush(colours[i]);
    p.setPen(QColor(90, 90, 90));
    p.drawRect(2 + (i % 2) * 15, 2 + (i / 2) * 15, 13, 13);
  }
  return QIcon(picture);
}

// QSettings keys. The geometry is written in closeEvent and read in showAsLastTime. The export
// folder is read and written in csvExportDialog, and the open folder in scanSettingsDialog.
constexpr const char* kGeometrySetting = "WindowGeometry";
constexpr const char* kExportFolderSetting = "ExportFolder";
constexpr const char* kOpenFolderSetting = "OpenFolder";

// Columns wider than this are cut; the cell's tip shows the whole value.
constexpr int kWidestColumn = 320;
// The header's resize precision: only about this many rows are measured when the columns are
// fitted, so a large page does not have to be scanned in full.
constexpr int kRowsMeasured = 50;
constexpr int kTreeWidth = 280, kOutputWidth = 300;  // the panes' widths at start
}  // namespace

// Runs f at once on the window's thread and otherwise queues it without waiting. The caller may
// have returned by the time f runs, so every caller captures its values by copy.
template <class F>
void MainWindow::onWindowThread(F&& f) {
  if (QThread::currentThread() == thread()) {
    f();
  } else {
    QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
  }
}

// Blocks the calling thread until the window's thread has run f, so f may capture by reference.
// The result type must be default-constructible, because it is built empty before the queued call
// fills it.
template <class F>
auto MainWindow::answerFromWindowThread(F&& f) -> decltype(f()) {
  if (QThread::currentThread() == thread()) return f();
  decltype(f()) answer{};
  QMetaObject::invokeMethod(this, [&] { answer = f(); }, Qt::BlockingQueuedConnection);
  return answer;
}

// The session is started only after every widget that its callbacks touch has been built.
// refreshCommands needs both stopButton_ and controller_, so it comes last.
MainWindow::MainWindow(const CollationCatalogue& catalogue, QWidget* parent)
    : QMainWindow(parent), treeModel_(new TreeModel(this)), gridModel_(new GridModel(this)) {
  setWindowTitle(texts::text(::tavrin::texts::kCaption));
  // Small enough for a laptop's screen, large enough for every control of the ribbon and the pages.
  setMinimumSize(900, 560);
  // The window itself is the session's user interface; the controller calls back into the
  // SessionUi methods below.
  controller_ = std::make_unique<SessionController>(*this, catalogue);
  buildRibbon();
  buildPanes();
  buildStatusBar();
  addShortcuts();
  // Each time the tree model shows a new tree, the nodes it marks as expanded are opened.
  connect(treeModel_, &TreeModel::shown, this, &MainWindow::expandMarked);
  // The commands' states follow the busy flag, which the worker clears.
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, &MainWindow::refreshCommands);
  poll->start(200);
  controller_->start();
  refreshCommands();
}

// Serving events in 50 ms slices lets the worker's queued and blocking calls return. Without this,
// a blocking call from the worker would never be answered, and the reset that follows could not
// end.
MainWindow::~MainWindow() {
  // The worker may still hand calls over; let them run before it is joined.
  while (controller_->isBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  controller_.reset();
}

// The first group has no title and holds the document commands. The look and about groups follow,
// and the whole ribbon becomes the menu widget.
void MainWindow::buildRibbon() {
  auto* ribbon = new Ribbon(texts::text(texts::kCategory), this);
  QStyle* s = style();
  QHBoxLayout* main = ribbon->addGroup(QString());
  connect(ribbon->addCommand(main, texts::text(texts::kOpen), texts::text(texts::kOpenTip), s->standardIcon(QStyle::SP_DialogOpenButton)),
          &QToolButton::clicked, this, &MainWindow::open);
  stopButton_ = ribbon->addCommand(main, texts::text(texts::kStop), texts::text(texts::kStopTip), s->standardIcon(QStyle::SP_BrowserStop));
  connect(stopButton_, &QToolButton::clicked, this, &MainWindow::stop);
  connect(ribbon->addCommand(main, texts::text(texts::kSave), texts::text(texts::kSaveTip), s->standardIcon(QStyle::SP_DialogSaveButton)),
          &QToolButton::clicked, this, &MainWindow::save);
  connect(ribbon->addCommand(main, texts::text(texts::kCheck), texts::text(texts::kCheckTip),
                             s->standardIcon(QStyle::SP_DialogApplyButton)),
          &QToolButton::clicked, this, &MainWindow::check);
  connect(ribbon->addCommand(main, texts::text(texts::kExportCsv), texts::text(texts::kExportCsvTip),
                             s->standardIcon(QStyle::SP_FileDialogDetailedView)),
          &QToolButton::clicked, this, &MainWindow::exportCsv);
  QHBoxLayout* look = ribbon->addGroup(texts::text(texts::kLookGroup));
  QToolButton* looksButton = ribbon->addCommand(look, texts::text(texts::kLookButton), texts::text(texts::kLookTip), paletteIcon());
  // The menu is parented to its button, so it is deleted along with the button.
  auto* menu = new QMenu(looksButton);
  for (const Look& l : looks()) {
    QAction* action = menu->addAction(l.name);
    action->setCheckable(true);
    action->setChecked(l.id == savedLook());
    // The actions are not in an exclusive group, so the checks are kept exclusive by hand. The
    // look is applied to the whole application at once and saved, so that savedLook returns it
    // from then on.
    connect(action, &QAction::triggered, this, [menu, action, id = l.id] {
      for (QAction* other : menu->actions()) other->setChecked(other == action);
      applyLook(id);
      saveLook(id);
    });
  }
  looksButton->setMenu(menu);
  // InstantPopup makes a click anywhere on the button open the menu, instead of needing the arrow.
  looksButton->setPopupMode(QToolButton::InstantPopup);
  QHBoxLayout* about = ribbon->addGroup(texts::text(texts::kAboutGroup));
  connect(ribbon->addCommand(about, texts::text(texts::kHelp), texts::text(texts::kHelpTip), s->standardIcon(QStyle::SP_DialogHelpButton)),
          &QToolButton::clicked, this, &MainWindow::help);
  connect(ribbon->addCommand(about, texts::text(texts::kAbout), texts::text(texts::kAboutTip),
                             s->standardIcon(QStyle::SP_MessageBoxInformation)),
          &QToolButton::clicked, this, &MainWindow::about);
  setMenuWidget(ribbon);
}

void MainWindow::buildPanes() {
  auto* centre = new QWidget(this);
  auto* column = new QVBoxLayout(centre);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QFrame(centre);
  bar->setFrameShape(QFrame::StyledPanel);
  bar->setAutoFillBackground(true);
  // The ToolTipBase role takes the look's base colour (see palette in looks.cpp), so the caption
  // bar follows whichever look is applied.
  bar->setBackgroundRole(QPalette::ToolTipBase);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(6, 3, 6, 3);
  auto* picture = new QLabel(bar);
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
  caption_ = new QLabel(bar);
  caption_->setTextFormat(Qt::PlainText);
  barRow->addWidget(picture);
  barRow->addWidget(caption_, 1);
  column->addWidget(bar);
  recordView_ = new RecordView(gridModel_, centre);
  // The paging buttons only tell the session; the page and the buttons' states come back through
  // showRecords.
  connect(recordView_, &RecordView::previousPressed, this, [this] { controller_->onPreviousPage(); });
  connect(recordView_, &RecordView::nextPressed, this, [this] { controller_->onNextPage(); });
  connect(recordView_, &RecordView::firstPressed, this, [this] { controller_->onFirstPage(); });
  connect(recordView_, &RecordView::lastPressed, this, [this] { controller_->onLastPage(); });
  connect(recordView_, &RecordView::deletedToggled, this, [this](bool shown) { controller_->onShowDeleted(shown); });
  column->addWidget(recordView_, 1);
  setCentralWidget(centre);

  auto* treeDock = new QDockWidget(texts::text(texts::kTreePane), this);
  // A stable object name lets Qt tell the docks apart when a window's state is saved and restored.
  treeDock->setObjectName("objects");
  tree_ = new ObjectTreeView(treeDock);
  tree_->setModel(treeModel_);
  connect(tree_, &ObjectTreeView::labelClicked, this, &MainWindow::treeClicked);
  tree_->setFocus(Qt::OtherFocusReason);  // the arrows move in the tree from the start
  treeDock->setWidget(tree_);
  addDockWidget(Qt::LeftDockWidgetArea, treeDock);

  auto* outputDock = new QDockWidget(texts::text(texts::kOutputPane), this);
  outputDock->setObjectName("output");
  output_ = new QListWidget(outputDock);
  // Long lines (a table's damage, a save's failure) wrap instead of being cut off.
  output_->setWordWrap(true);
  // Adjust lays the items out again on every resize, so wrapped lines wrap again to the new width.
  output_->setResizeMode(QListView::Adjust);
  output_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  output_->setContextMenuPolicy(Qt::NoContextMenu);
  outputDock->setWidget(output_);
  addDockWidget(Qt::RightDockWidgetArea, outputDock);
  resizeDocks({treeDock, outputDock}, {kTreeWidth, kOutputWidth}, Qt::Horizontal);
  new PaneWidths(this, {treeDock, outputDock}, {kTreeWidth, kOutputWidth});
}

// Window-wide shortcuts. The paging keys first check the matching button, so they obey the same
// limits that showRecords sets on the buttons.
void MainWindow::addShortcuts() {
  const auto add = [this](const QKeySequence& keys, auto slot) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this, slot);
  };
  add(QKeySequence::Open, [this] { open(); });
  add(QKeySequence::Save, [this] { save(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { exportCsv(); });
  add(QKeySequence::HelpContents, [this] { help(); });
  add(QKeySequence(Qt::Key_Escape), [this] { stop(); });
  add(QKeySequence(Qt::Key_PageUp), [this] {
    if (recordView_->previous()->isEnabled()) controller_->onPreviousPage();
  });
  add(QKeySequence(Qt::Key_PageDown), [this] {
    if (recordView_->next()->isEnabled()) controller_->onNextPage();
  });
  add(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] {
    if (recordView_->first()->isEnabled()) controller_->onFirstPage();
  });
  add(QKeySequence(Qt::CTRL | Qt::Key_End), [this] {
    if (recordView_->last()->isEnabled()) controller_->onLastPage();
  });
}

// Left to right: the caption, the session's status text, and the progress bar, which takes the
// remaining width.
void MainWindow::buildStatusBar() {
  auto* title = new QLabel(texts::text(::tavrin::texts::kCaption), this);
  progress_ = new QProgressBar(this);
  // A 0..0 range shows Qt's busy indicator instead of a filled amount.
  progress_->setRange(0, 0);  // moves while work runs
  progress_->setMaximumHeight(17);
  progress_->setTextVisible(false);
  progress_->hide();
  status_ = new QLabel(this);
  statusBar()->addWidget(title);
  statusBar()->addWidget(status_);
  statusBar()->addWidget(progress_, 1);
  statusBar()->setContextMenuPolicy(Qt::NoContextMenu);
}

void MainWindow::showAsLastTime() {
  // restoreGeometry fails when nothing was saved or the saved bytes are unusable; in that case the
  // window fills the primary screen's free area.
  if (restoreGeometry(QSettings().value(kGeometrySetting).toByteArray())) {
    show();
    return;
  }
  // Without a window manager a maximized window keeps its first size.
  if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
  showMaximized();
}

void MainWindow::refreshCommands() { stopButton_->setEnabled(controller_->isBusy()); }

// A click on an index that maps to no node, such as kNoNode, is ignored.
void MainWindow::treeClicked(const QModelIndex& index) {
  const NodeId node = treeModel_->nodeAt(index);
  if (node != kNoNode) controller_->onNodeClicked(node);
}

void MainWindow::open() {
  // Only a result of 1 from the controller renames the window; any other result leaves the title
  // as it was. For example, the folder /data gives "/data — " followed by the caption.
  if (controller_->onOpen() != 1) return;
  // The title names the folder open, as a desktop program's names its document.
  const std::string& folder = controller_->settings().databasePath;
  if (!folder.empty()) {
    setWindowTitle(QString::fromStdString(folder) + " \u2014 " + texts::text(::tavrin::texts::kCaption));
  }
}

void MainWindow::stop() {
  controller_->onStop();
  refreshCommands();
}

// Refuses while the session is busy or nothing is checked. It then asks for the target and sends
// either a script folder or a server address with its connect function.
void MainWindow::save() {
  if (!checkedItemsReady(texts::kSelectToSave)) return;
  const CheckTree& checks = treeModel_->checks();
  SaveDialog::MessageHook hook;
  // With an answer hook installed, the dialog's notices go through messageBox, so they are
  // recorded and answered by the hook rather than shown as modal boxes.
  if (answerMessage_) hook = [this](const std::string& text) { messageBox(text, MessageButtons::Ok, MessageIcon::Information); };
  SaveDialog dialog(testMariadbConnection, hook, this);
  if (prepareSaveDialog_) prepareSaveDialog_(dialog);
  const std::optional<SaveSettings> settings = dialog.ask();
  if (!settings) return;
  // The chosen settings are stored with the controller before the save is requested.
  controller_->setSaveSettings(*settings);
  SaveRequest request;
  if (settings->saveAsScript) {
    request.mode = SaveRequest::Mode::Script;
    request.scriptFolder = settings->folder;
  } else {
    request.mode = SaveRequest::Mode::Server;
    request.address = settings->server;
    request.connect = connectMariadb;
  }
  controller_->onSave(checks.checkedItems(), std::move(request));
}

void MainWindow::exportCsv() { controller_->onExportCsv(); }

// The busy check comes first, so a running job gets the wait message even when nothing is checked.
// noneChecked picks the message for the command, for example kSelectToSave or kSelectToCheck.
bool MainWindow::checkedItemsReady(const char* noneChecked) {
  if (controller_->isBusy()) {
    messageBox(::tavrin::texts::kWaitForRunningProcess, MessageButtons::Ok, MessageIcon::Information);
    return false;
  }
  if (treeModel_->checks().checkedCount() == 0) {
    messageBox(noneChecked, MessageButtons::Ok, MessageIcon::Information);
    return false;
  }
  return true;
}

void MainWindow::check() {
  if (checkedItemsReady(texts::kSelectToCheck)) controller_->onCheck(treeModel_->checks().checkedItems());
}

void MainWindow::help() {
  if (controller_->isBusy()) {
    messageBox(texts::kStopToContinue, MessageButtons::Ok, MessageIcon::Information);
    return;
  }
  // The manual opens in a window of our own: a desktop without a browser
  // set up for it would otherwise show nothing at all.
  const QString manual = manualPath();
  // When the manual is missing, its expected path is appended to the message so the user can see
  // where it was looked for.
  if (!QFileInfo::exists(manual)) {
    messageBox(texts::text(texts::kManualMissing).toStdString() + manual.toStdString(), MessageButtons::Ok,
               MessageIcon::Warning);
    return;
  }
  // The viewer is built once and kept as a child of the window; later calls reload the page and
  // bring it to the front.
  if (!manual_) {
    manual_ = new QTextBrowser(this);
    // The Qt::Window flag makes the child a top-level window of its own, while it is still owned
    // and deleted by the main window.
    manual_->setWindowFlag(Qt::Window);
    manual_->setWindowTitle(texts::text(texts::kManualTitle));
    manual_->setOpenExternalLinks(true);
    manual_->resize(980, 760);  // the pictures at their size
  }
  manual_->setSource(QUrl::fromLocalFile(manual));
  manual_->show();
  manual_->raise();
  manual_->activateWindow();
}

void MainWindow::about() {
  if (controller_->isBusy()) {
    messageBox(texts::kStopToContinue, MessageButtons::Ok, MessageIcon::Information);
    return;
  }
  AboutDialog dialog(this);
  dialog.exec();
}

// Refuses while busy and then asks for confirmation. The log path is shown and the geometry is
// saved only on the way to accepting the close.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (controller_->isBusy()) {
    messageBox(texts::kStopToClose, MessageButtons::Ok, MessageIcon::Information);
    event->ignore();
    return;
  }
  // Any answer other than Yes keeps the window open; this includes an answer hook that replies No.
  if (messageBox(texts::kConfirmClose, MessageButtons::YesNo, MessageIcon::Question) != MessageAnswer::Yes) {
    event->ignore();
    return;
  }
  const std::string& log = controller_->logFilePath();
  if (!log.empty() && QFileInfo::exists(QString::fromStdString(log))) {
    messageBox(texts::text(texts::kLogFilePath).toStdString() + log, MessageButtons::Ok, MessageIcon::Information);
  }
  QSettings().setValue(kGeometrySetting, saveGeometry());
  event->accept();
}

// SessionUi ---------------------------------------------------------------

void MainWindow::appendOutputLine(const std::string& text) {
  // The text is copied into the lambda because it may run after the caller has returned. Scrolling
  // to the bottom keeps the newest line in view.
  onWindowThread([this, text] {
    output_->addItem(QString::fromStdString(text));
    output_->scrollToBottom();
  });
}

void MainWindow::clearOutput() {
  onWindowThread([this] { output_->clear(); });
}

void MainWindow::showTree(std::shared_ptr<const ObjectTree> tree) {
  // The shared pointer is copied too, which keeps the tree alive until the model has taken it.
  onWindowThread([this, tree] { treeModel_->show(tree); });
}

// The nodes the session's tree marks expanded open as it is shown.
void MainWindow::expandMarked() {
  const ObjectTree& tree = treeModel_->tree();
  NodeId lastExpanded = kNoNode;
  // Ids are walked in ascending order, so lastExpanded ends as the highest expanded id. For
  // example, with nodes 0 and 3 expanded it is 3, and the current index goes to the first child of
  // node 3.
  for (NodeId id = 0; size_t(id) < tree.size(); ++id) {
    if (!tree.node(id).expanded) continue;
    tree_->expand(treeModel_->indexOf(id));
    lastExpanded = id;
  }
  // The arrows start at the first node under the last one opened (the
  // first database), without loading or selecting it.
  if (lastExpanded != kNoNode && !tree.node(lastExpanded).children.empty() && !tree_->currentIndex().isValid()) {
    // NoUpdate moves only the current index and leaves the selection empty, so nothing is marked
    // as chosen.
    tree_->selectionModel()->setCurrentIndex(treeModel_->indexOf(tree.node(lastExpanded).children.front()),
                                             QItemSelectionModel::NoUpdate);
  }
}

void MainWindow::selectTreeNode(NodeId node) {
  onWindowThread([this, node] { tree_->setCurrentIndex(treeModel_->indexOf(node)); });
}

NodeId MainWindow::selectedTreeNode() {
  // The worker waits here for the answer. It gets kNoNode when the tree has no current index that
  // maps to a node.
  return answerFromWindowThread([this] { return treeModel_->nodeAt(tree_->currentIndex()); });
}

void MainWindow::markTreeNodeDamaged(NodeId node) {
  onWindowThread([this, node] { treeModel_->markDamaged(node); });
}

void MainWindow::setTreeBusy(bool busy) {
  onWindowThread([this, busy] {
    // A disabled tree loses the focus; it gets it back, so that the arrows go on moving in it.
    // The tree has the keyboard at start; while the window is not active
    // (a dialog over it) the focus it will get back is what counts.
    if (busy) treeHadFocus_ = focusWidget() == tree_ || !focusWidget();
    tree_->setEnabled(!busy);
    if (busy) {
      // Qt's override cursors stack, so calls with busy set to true and then false must come in
      // pairs for the wait cursor to go away.
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
      if (treeHadFocus_) tree_->setFocus(Qt::OtherFocusReason);
    }
  });
}

void MainWindow::showRecords(const RecordViewState& view) {
  onWindowThread([this, view] {
    // The grid is reloaded only when the revision changes. For example, with revision 7 shown, a
    // state that also carries 7 updates only the buttons and the definition, so the column widths
    // and the scroll position stay as they are.
    if (view.pageRevision != shownPageRevision_) {
      shownPageRevision_ = view.pageRevision;
      showPage(view.page);
    }
    recordView_->grid()->setVisible(view.gridShown);
    recordView_->definition()->setVisible(view.definitionShown);
    recordView_->definition()->setPlainText(QString::fromStdString(view.definition));
    // First goes where Previous leads, Last where Next does.
    for (QPushButton* back : {recordView_->first(), recordView_->previous()}) {
      back->setVisible(view.pagingShown);
      back->setEnabled(view.previousEnabled);
    }
    for (QPushButton* on : {recordView_->next(), recordView_->last()}) {
      on->setVisible(view.pagingShown);
      on->setEnabled(view.nextEnabled);
    }
    recordView_->deleted()->setVisible(view.pagingShown);
    const QSignalBlocker quiet(recordView_->deleted());  // the session set it; no need to hear back
    recordView_->deleted()->setChecked(view.deletedShown);
  });
}

// Columns are fitted from the first rows and then capped: a column measured at 500 px is cut to
// 320.
void MainWindow::showPage(const GridPage& page) {
  gridModel_->setPage(page);
  QHeaderView* header = recordView_->grid()->horizontalHeader();
  header->setResizeContentsPrecision(kRowsMeasured);
  recordView_->grid()->resizeColumnsToContents();
  for (int c = 0; c < header->count(); ++c) {
    if (header->sectionSize(c) > kWidestColumn) header->resizeSection(c, kWidestColumn);
  }
}

void MainWindow::showProgress(bool shown) {
  onWindowThread([this, shown] {
    // Each show or hide starts over in the busy mode, so a previous job's counts are not left on
    // screen.
    progress_->setRange(0, 0);  // moves until told how far the work is
    progress_->setVisible(shown);
    // Stop follows the busy flag at once, without waiting for the next tick of the 200 ms timer.
    refreshCommands();
  });
}

void MainWindow::setProgress(uint64_t done, uint64_t total) {
  onWindowThread([this, done, total] {
    // The total is capped at INT32_MAX because QProgressBar takes int. A done count above the
    // total is held at the total; for example, 120 of 100 shows a full bar.
    progress_->setRange(0, int(std::min<uint64_t>(total, INT32_MAX)));
    progress_->setValue(int(std::min(done, total)));
  });
}

void MainWindow::setStatus(const std::string& text) {
  onWindowThread([this, text] { status_->setText(QString::fromStdString(text)); });
}

void MainWindow::setCaption(const std::string& text) {
  onWindowThread([this, text] { caption_->setText(QString::fromStdString(text)); });
}

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon) {
  // Information and any value outside the listed cases both end on the Information icon.
  switch (icon) {
    case MessageIcon::None: return QMessageBox::NoIcon;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: break;
  }
  return QMessageBox::Information;
}

}  // namespace

MessageAnswer MainWindow::messageBox(const std::string& text, MessageButtons buttons, MessageIcon icon) {
  // A worker's notice does not wait for its OK: the window's thread may be
  // waiting for that worker to end (the session joins it at the next command).
  if (buttons == MessageButtons::Ok && QThread::currentThread() != thread()) {
    onWindowThread([this, text, icon] {
      // Every message is recorded, whichever path shows it and whether or not a hook answers it.
      shownMessages_.push_back(text);
      if (answerMessage_) {
        answerMessage_(text);
        return;
      }
      auto* box = new QMessageBox(boxIcon(icon), texts::text(::tavrin::texts::kCaption), texts::text(text),
                                  QMessageBox::Ok, this);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
    });
    return MessageAnswer::Ok;
  }
  // The caller blocks until this has run, so text can be captured by reference. Yes and No map to
  // themselves, and any other result of exec maps to Ok.
  return answerFromWindowThread([this, &text, buttons, icon] {
    shownMessages_.push_back(text);
    if (answerMessage_) return answerMessage_(text);
    QMessageBox box(boxIcon(icon), texts::text(::tavrin::texts::kCaption), texts::text(text),
                    buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    const int answer = box.exec();
    return answer == QMessageBox::Yes ? MessageAnswer::Yes
           : answer == QMessageBox::No ? MessageAnswer::No
                                       : MessageAnswer::Ok;
  });
}

std::optional<ScanSettings> MainWindow::scanSettingsDialog(const ScanSettings& initial) {
  return answerFromWindowThread([this, &initial]() -> std::optional<ScanSettings> {
    // The preset is used once: the first call returns it and clears it, and later calls show the
    // dialog.
    if (preset_) {
      std::optional<ScanSettings> chosen = std::move(preset_);
      preset_.reset();
      return chosen;
    }
    // The folder opened last, where the session proposes none of its own.
    QSettings stored;
    ScanSettings proposed = initial;
    // The stored folder is proposed only when the session gives none. It is written back only
    // after the dialog is accepted, so a cancel leaves it unchanged.
    if (proposed.databasePath.empty()) proposed.databasePath = stored.value(kOpenFolderSetting).toString().toStdString();
    ScanSettingsDialog dialog(proposed, this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const ScanSettings chosen = dialog.settings();
    stored.setValue(kOpenFolderSetting, QString::fromStdString(chosen.databasePath));
    return chosen;
  });
}

std::string MainWindow::openFileDialog() {
  return answerFromWindowThread([this] {
    // A hook that gives no file and a cancelled dialog both result in an empty path.
    if (answerFile_) return answerFile_().value_or(std::string());
    return QFileDialog::getOpenFileName(this).toStdString();
  });
}

std::optional<CsvExportChoice> MainWindow::csvExportDialog(const std::string& defaultName) {
  return answerFromWindowThread([this, &defaultName]() -> std::optional<CsvExportChoice> {
    // The CSV hook answers the whole question. A file hook gives only the path, leaving the other
    // fields of the choice at their defaults.
    if (answerCsvExport_) return answerCsvExport_();
    if (answerFile_) {
      const std::optional<std::string> path = answerFile_();
      return path ? std::optional<CsvExportChoice>(CsvExportChoice{*path}) : std::nullopt;
    }
    CsvExportChoice choice;
    // What goes in the file, and how: the page shown as UTF-16 (as always), or more.
    QDialog options(this);
    options.setWindowTitle(texts::text(texts::kExportCsvTitle));
    // Each choice in a box of its own: the arrows choose within it, Tab goes to the next.
    const auto group = [&options](const char* title, const char* first, const char* second) {
      auto* box = new QGroupBox(texts::text(title), &options);
      auto* column = new QVBoxLayout(box);
      auto* a = new QRadioButton(texts::text(first), box);
      auto* b = new QRadioButton(texts::text(second), box);
      // The first option in each box starts checked, so the defaults are the shown page and
      // UTF-16.
      a->setChecked(true);
      column->addWidget(a);
      column->addWidget(b);
      // Only the second button is returned, since its checked state alone tells which of the two
      // was chosen.
      return std::pair{box, b};
    };
    const auto [what, whole] = group(texts::kExportRows, texts::kExportPage, texts::kExportWholeTable);
    const auto [how, utf8] = group(texts::kExportEncoding, texts::kExportUtf16, texts::kExportUtf8);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &options);
    connect(buttons, &QDialogButtonBox::accepted, &options, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &options, &QDialog::reject);
    auto* layout = new QVBoxLayout(&options);
    for (QWidget* w : std::initializer_list<QWidget*>{what, how, buttons}) layout->addWidget(w);
    if (options.exec() != QDialog::Accepted) return std::nullopt;
    choice.wholeTable = whole->isChecked();
    choice.utf8 = utf8->isChecked();

    QSettings settings;
    // The folder falls back to the home folder when none is stored; after an accepted choice, the
    // chosen file's folder is stored.
    const QString folder = settings.value(kExportFolderSetting, QDir::homePath()).toString();
    QFileDialog files(this);
    files.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets .csv added.
    files.setDefaultSuffix("csv");
    files.setNameFilter(texts::text(texts::kCsvFiles));
    files.setDirectory(folder);
    files.selectFile(QString::fromStdString(defaultName) + ".csv");
    // A cancelled dialog or an empty selection gives no choice, and the stored folder is left as
    // it was.
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = files.selectedFiles().front();
    settings.setValue(kExportFolderSetting, QFileInfo(chosen).absolutePath());
    choice.path = chosen.toStdString();
    return choice;
  });
}

}  // namespace tavrin::ui
