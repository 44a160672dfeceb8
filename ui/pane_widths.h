#pragma once
// Keeps the side panes of a main window at the widths the user gave them.
// A window made narrow squeezes its panes; when it grows again, Qt gives all
// the room to the centre and the panes stay squeezed. This gives each pane
// back the width it had, as far as the centre keeps its least width.

#include <QObject>
#include <QVector>

class QDockWidget;
class QMainWindow;

namespace tavrin::ui {

class PaneWidths : public QObject {
  Q_OBJECT
 public:
  // Watches `panes` of `window`, which want `widths` until the user moves a
  // separator.
  PaneWidths(QMainWindow* window, QVector<QDockWidget*> panes, QVector<int> widths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void giveBackWidths();
  void takeWidthsAsWanted();

  QMainWindow* window_;
  QVector<QDockWidget*> panes_;
  QVector<int> wanted_;  // per pane: the width it had when the user last set it
  int windowWidth_ = 0;
};

}  // namespace tavrin::ui
