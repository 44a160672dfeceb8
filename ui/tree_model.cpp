/*
 * Presents a shared, immutable ObjectTree to Qt views. Each index carries its NodeId as internal
 * id, so parent and row lookups go straight to the tree's nodes. Check states live in checks_ and
 * damage marks in damagedNodes_; show replaces the tree and clears both inside one model reset.
 * Later changes to either emit dataChanged only for the rows they touch.
 */
#include "ui/tree_model.h"

#include <algorithm>

#include <QApplication>
#include <QStyle>

namespace tavrin::ui {

namespace {
// Only marked for translation here; it is translated when the tooltip is built.
constexpr const char* kDamagedTip = QT_TRANSLATE_NOOP("TreeModel", "(damaged: see Output)");
}  // namespace

TreeModel::TreeModel(QObject* parent)
    : QAbstractItemModel(parent), tree_(std::make_shared<const ObjectTree>()) {
  QStyle* style = QApplication::style();
  folder_ = style->standardIcon(QStyle::SP_DirIcon);
  keys_ = style->standardIcon(QStyle::SP_FileDialogDetailedView);
  views_ = style->standardIcon(QStyle::SP_FileDialogContentsView);
  triggers_ = style->standardIcon(QStyle::SP_BrowserReload);
  table_ = style->standardIcon(QStyle::SP_FileIcon);
  database_ = style->standardIcon(QStyle::SP_DriveHDIcon);
  damaged_ = style->standardIcon(QStyle::SP_MessageBoxWarning);
}

void TreeModel::markDamaged(NodeId node) {
  // kNoNode and a node already marked change nothing and emit nothing.
  if (node == kNoNode || !damagedNodes_.insert(node).second) return;
  const QModelIndex at = indexOf(node);
  if (at.isValid()) emit dataChanged(at, at, {Qt::DecorationRole, Qt::ToolTipRole});
}

void TreeModel::show(std::shared_ptr<const ObjectTree> tree) {
  beginResetModel();
  // A null tree is shown as an empty one.
  tree_ = tree ? std::move(tree) : std::make_shared<const ObjectTree>();
  checks_.clear();
  damagedNodes_.clear();
  // Passes each node's parent to checks_, one call per node in id order.
  for (NodeId id = 0; size_t(id) < tree_->size(); ++id) checks_.insert(tree_->node(id).parent);
  endResetModel();
  // Emitted after the reset has ended, so listeners see the new rows.
  emit shown();
}

NodeId TreeModel::nodeAt(const QModelIndex& index) const {
  // The invalid index, the invisible root, maps to kNoNode.
  return index.isValid() ? NodeId(index.internalId()) : kNoNode;
}

QModelIndex TreeModel::indexOf(NodeId node) const {
  // Ids out of range give the invalid index. The row is the node's stored row, which must match
  // its place among its siblings.
  if (node < 0 || size_t(node) >= tree_->size()) return {};
  return createIndex(tree_->node(node).row, 0, quintptr(node));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  // An invalid parent means the top level, whose rows are the roots.
  const std::vector<NodeId>& siblings = parent.isValid() ? tree_->node(nodeAt(parent)).children : tree_->roots();
  if (size_t(row) >= siblings.size()) return {};
  return createIndex(row, 0, quintptr(siblings[size_t(row)]));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
  const NodeId node = nodeAt(child);
  if (node == kNoNode) return {};
  return indexOf(tree_->node(node).parent);
}

int TreeModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 has children.
  if (parent.column() > 0) return 0;
  return int((parent.isValid() ? tree_->node(nodeAt(parent)).children : tree_->roots()).size());
}

int TreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TreeModel::data(const QModelIndex& index, int role) const {
  const NodeId node = nodeAt(index);
  if (node == kNoNode) return {};
  const TreeNode& n = tree_->node(node);
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(n.label);
    case Qt::ToolTipRole:
      // A damaged node's tooltip is its label followed by the translated note.
      return QString::fromStdString(n.label) + (damagedNodes_.contains(node) ? QString(" ") + QCoreApplication::translate("TreeModel", kDamagedTip) : QString());
    case Qt::DecorationRole: return iconFor(node);
    case Qt::CheckStateRole:
      switch (checks_.state(node)) {
        case CheckState::Checked: return Qt::Checked;
        case CheckState::Mixed: return Qt::PartiallyChecked;
        case CheckState::Unchecked: return Qt::Unchecked;
      }
      // Reached only for a state outside the three cases.
      return {};
    default: return {};
  }
}

// A click on a box sets the opposite of the node's own check, whatever a
// mixed box shows.
bool TreeModel::setData(const QModelIndex& index, const QVariant&, int role) {
  const NodeId node = nodeAt(index);
  if (role != Qt::CheckStateRole || node == kNoNode) return false;
  // The value sent is ignored: the node's own check is flipped.
  setChecked(node, !checks_.record(node).checked);
  return true;
}

void TreeModel::setChecked(NodeId node, bool checked) {
  // The callback emits for each node whose check changed, so every row a check spreads to is
  // redrawn.
  checks_.setCheck(node, checked, [this](NodeId changed) {
    const QModelIndex at = indexOf(changed);
    if (at.isValid()) emit dataChanged(at, at, {Qt::CheckStateRole});
  });
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Every valid item can be checked, selected and used.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QIcon TreeModel::iconFor(NodeId node) const {
  const TreeNode& n = tree_->node(node);
  // The damage icon wins over the node's kind.
  if (damagedNodes_.contains(node)) return damaged_;
  if (n.itemData == ItemData::Keys) return keys_;
  // A node with positive itemData and a parent takes its icon from its parent's group: views,
  // triggers, or table for any other group.
  if (n.itemData > 0 && n.parent != kNoNode) {
    const int32_t group = tree_->node(n.parent).itemData;
    return group == ItemData::ViewsGroup ? views_ : group == ItemData::TriggersGroup ? triggers_ : table_;
  }
  // A database: the child of the data folder, itself the child of a root.
  const NodeId parent = n.parent;
  // Example: root, then the data folder, then a database at the third level. Roots and every other
  // node get the folder icon.
  if (parent != kNoNode && tree_->node(parent).parent != kNoNode && tree_->node(tree_->node(parent).parent).parent == kNoNode) {
    return database_;
  }
  return folder_;
}

}  // namespace tavrin::ui
