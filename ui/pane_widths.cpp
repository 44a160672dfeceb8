/*
 * Watches the main window's events. A resize that widens the window schedules giveBackWidths. A
 * mouse release on the window, that is on its separators, schedules takeWidthsAsWanted. Both run
 * from a zero timer, after Qt has applied the event to the layout.
 */
#include "ui/pane_widths.h"

#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

namespace tavrin::ui {

PaneWidths::PaneWidths(QMainWindow* window, QVector<QDockWidget*> panes, QVector<int> widths)
    : QObject(window), window_(window), panes_(std::move(panes)), wanted_(std::move(widths)) {
  window_->installEventFilter(this);
}

bool PaneWidths::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      // windowWidth_ starts at 0, so the first resize also schedules a give-back.
      if (window_->width() > windowWidth_) QTimer::singleShot(0, this, &PaneWidths::giveBackWidths);
      windowWidth_ = window_->width();
      break;
    case QEvent::MouseButtonRelease:
      // The window's own mouse events are those of its separators: the user
      // has set the panes' widths.
      QTimer::singleShot(0, this, &PaneWidths::takeWidthsAsWanted);
      break;
    default: break;
  }
  return false;
}

void PaneWidths::takeWidthsAsWanted() {
  for (int i = 0; i < panes_.size(); ++i) {
    if (!panes_[i]->isFloating() && panes_[i]->isVisible()) wanted_[i] = panes_[i]->width();
  }
}

void PaneWidths::giveBackWidths() {
  QWidget* centre = window_->centralWidget();
  // room is what the centre can spare above its minimum size hint, handed out in pane order.
  // Example: a centre 600 wide with a least width of 200 gives room 400. A pane wanting 300 at 100
  // gets 200, and a second wanting 250 at 50 gets the last 200.
  int room = centre ? centre->width() - centre->minimumSizeHint().width() : 0;
  QList<QDockWidget*> docks;
  QList<int> widths;
  for (int i = 0; i < panes_.size(); ++i) {
    QDockWidget* pane = panes_[i];
    const int missing = wanted_[i] - pane->width();
    if (pane->isFloating() || !pane->isVisible() || missing <= 0 || room <= 0) continue;
    const int given = std::min(missing, room);
    room -= given;
    docks.push_back(pane);
    widths.push_back(pane->width() + given);
  }
  if (!docks.isEmpty()) window_->resizeDocks(docks, widths, Qt::Horizontal);
}

}  // namespace tavrin::ui
