/*
 * Makes the record view's children and places them by hand. The constructor builds the grid, the
 * text box, the four paging buttons and the deleted-rows toggle. It hides all of them but the text
 * box and forwards their clicks and toggles as the view's own signals. resizeEvent sets every
 * child's geometry from layoutFor.
 */
#include "ui/record_view.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

#include "ui/grid_model.h"
#include "ui/window_texts.h"

namespace tavrin::ui {

namespace {
// Height of the strip left free under the grid.
constexpr int kStrip = 35;
constexpr int kButtonWidth = 50, kButtonHeight = 25;
// A button's top lies 31 pixels above the bottom edge; being 25 high, it ends 6 pixels above it.
constexpr int kButtonTop = 31;                      // above the bottom edge
// Left of the right edge: First, Previous, Next, Last.
constexpr int kFirstLeft = 230, kPreviousLeft = 175, kNextLeft = 120, kLastLeft = 65;
// The toggle starts 370 pixels left of the right edge and, 130 wide, ends 10 pixels left of First.
constexpr int kDeletedLeft = 370, kDeletedWidth = 130;
}  // namespace

RecordView::RecordView(GridModel* model, QWidget* parent)
    : QWidget(parent),
      grid_(new QTableView(this)),
      definition_(new QPlainTextEdit(this)),
      first_(new QPushButton(this)),
      previous_(new QPushButton(this)),
      next_(new QPushButton(this)),
      last_(new QPushButton(this)),
      deleted_(new QCheckBox(this)) {
  // 380 pixels keeps the toggle's left edge at least 10 pixels inside the view.
  setMinimumWidth(kDeletedLeft + 10);  // every control of the strip in sight
  grid_->setModel(model);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setShowGrid(true);
  grid_->setWordWrap(false);
  // Rows are 6 pixels taller than a line of the grid's font.
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont bold = grid_->horizontalHeader()->font();
  bold.setBold(true);
  grid_->horizontalHeader()->setFont(bold);
  grid_->hide();
  definition_->setReadOnly(true);
  definition_->setLineWrapMode(QPlainTextEdit::NoWrap);
  const auto button = [this](QPushButton* b, QStyle::StandardPixmap icon, const char* text) {
    b->setIcon(style()->standardIcon(icon));
    b->setToolTip(texts::text(text));
    b->setAccessibleName(texts::text(text));
    b->hide();
  };
  button(first_, QStyle::SP_MediaSkipBackward, texts::kFirst);
  button(previous_, QStyle::SP_ArrowLeft, texts::kPrevious);
  button(next_, QStyle::SP_ArrowRight, texts::kNext);
  button(last_, QStyle::SP_MediaSkipForward, texts::kLast);
  deleted_->setText(texts::text(texts::kDeletedToggle));
  deleted_->setToolTip(texts::text(texts::kDeletedToggleTip));
  deleted_->hide();
  connect(deleted_, &QCheckBox::toggled, this, &RecordView::deletedToggled);
  connect(previous_, &QPushButton::clicked, this, &RecordView::previousPressed);
  connect(next_, &QPushButton::clicked, this, &RecordView::nextPressed);
  connect(first_, &QPushButton::clicked, this, &RecordView::firstPressed);
  connect(last_, &QPushButton::clicked, this, &RecordView::lastPressed);
}

RecordView::Layout RecordView::layoutFor(QSize size) {
  const int cx = size.width(), cy = size.height();
  // Example: in an 800 by 600 view, First lands at (570, 569) with size 50 by 25.
  const auto button = [&](int left) { return QRect(cx - left, cy - kButtonTop, kButtonWidth, kButtonHeight); };
  // The text box and the grid share the top-left corner; the grid is only 35 pixels shorter.
  return {QRect(0, 0, cx, cy),     QRect(0, 0, cx, cy - kStrip), button(kFirstLeft), button(kPreviousLeft),
          button(kNextLeft),       button(kLastLeft),
          QRect(cx - kDeletedLeft, cy - kButtonTop, kDeletedWidth, kButtonHeight)};
}

void RecordView::resizeEvent(QResizeEvent* event) {
  // Children get a place only here, so none has one before the first resize event.
  const Layout l = layoutFor(event->size());
  definition_->setGeometry(l.definition);
  grid_->setGeometry(l.grid);
  first_->setGeometry(l.first);
  previous_->setGeometry(l.previous);
  next_->setGeometry(l.next);
  last_->setGeometry(l.last);
  deleted_->setGeometry(l.deleted);
}

}  // namespace tavrin::ui
