/*
 * Turns mouse and key input on the tree into labelClicked only where a load is meant. A left press
 * remembers its index if it fell on the label. The release emits only if it ends on that same
 * label, after the base view has handled it. A key emits after the base view has moved the current
 * item.
 */
#include "ui/object_tree_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace tavrin::ui {

ObjectTreeView::ObjectTreeView(QWidget* parent) : QTreeView(parent) {
  setHeaderHidden(true);
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setContextMenuPolicy(Qt::NoContextMenu);
}

// Builds the item's style option as the view paints it, with the check indicator forced on, and
// asks the style where the box is. Any point inside the item's rectangle but outside that box
// counts as the label. A point outside visualRect, such as the indentation, never does.
bool ObjectTreeView::onLabel(const QModelIndex& index, QPoint point) {
  if (!index.isValid() || !visualRect(index).contains(point)) return false;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
  return !box.contains(point);
}

void ObjectTreeView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // A persistent index keeps pointing at the same item if rows change between press and release;
  // any button but the left one clears it.
  pressedOnLabel_ = event->button() == Qt::LeftButton && onLabel(index, event->position().toPoint())
                        ? QPersistentModelIndex(index)
                        : QPersistentModelIndex();
  QTreeView::mousePressEvent(event);
}

void ObjectTreeView::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const bool labelClick = pressedOnLabel_.isValid() && index == pressedOnLabel_ &&
                          onLabel(index, event->position().toPoint());
  pressedOnLabel_ = QPersistentModelIndex();
  // The base release runs first, so selection and any check toggle are done before the current
  // index is set and the load is asked for.
  QTreeView::mouseReleaseEvent(event);
  if (labelClick) {
    setCurrentIndex(index);
    emit labelClicked(index);
  }
}

void ObjectTreeView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex before = currentIndex();
  QTreeView::keyPressEvent(event);
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Space toggles the check without moving the current item, so it emits nothing; Enter emits even
  // when nothing moved.
  if (currentIndex().isValid() && (enter || currentIndex() != before)) emit labelClicked(currentIndex());
}

}  // namespace tavrin::ui
