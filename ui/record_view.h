#pragma once
// The record view: the grid of a page of rows (or a table's structure) with
// the paging buttons (First, Previous, Next, Last) under it at the right, or the text of
// a view or trigger in the same place. It only draws; the session decides
// what is shown and what is enabled.

#include <QWidget>

class QCheckBox;
class QPushButton;
class QTableView;
class QPlainTextEdit;

namespace tavrin::ui {

class GridModel;

class RecordView : public QWidget {
  Q_OBJECT
 public:
  explicit RecordView(GridModel* model, QWidget* parent = nullptr);

  QTableView* grid() const { return grid_; }
  QPlainTextEdit* definition() const { return definition_; }
  QPushButton* first() const { return first_; }
  QPushButton* previous() const { return previous_; }
  QPushButton* next() const { return next_; }
  QPushButton* last() const { return last_; }
  QCheckBox* deleted() const { return deleted_; }

  // The places of the children in a view of `size`: the text box fills it;
  // the grid leaves a strip of 35 pixels under it for the paging buttons
  // and, left of them, the toggle of deleted rows.
  struct Layout {
    QRect definition, grid, first, previous, next, last, deleted;
  };
  static Layout layoutFor(QSize size);

 signals:
  void firstPressed();
  void previousPressed();
  void nextPressed();
  void lastPressed();
  void deletedToggled(bool shown);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTableView* grid_;
  QPlainTextEdit* definition_;
  QPushButton* first_;
  QPushButton* previous_;
  QPushButton* next_;
  QPushButton* last_;
  QCheckBox* deleted_;
};

}  // namespace tavrin::ui
