#include "ui/grid_model.h"

#include <QColor>
#include <QFont>

#include "ui/window_texts.h"

namespace tavrin::ui {

void GridModel::setPage(GridPage page) {
  beginResetModel();
  page_ = std::move(page);
  endResetModel();
}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(page_.rows.size()); }

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(page_.titles.size()); }

QVariant GridModel::data(const QModelIndex& index, int role) const {
  // Deleted rows stand apart from live ones wherever they are looked at.
  if (role == Qt::ForegroundRole) return page_.deleted ? QVariant(QColor(Qt::darkRed)) : QVariant();
  if (role == Qt::FontRole && page_.deleted) {
    QFont font;
    font.setItalic(true);
    return font;
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const auto& row = page_.rows[size_t(index.row())];
  if (size_t(index.column()) >= row.size()) return {};
  const std::string& cell = row[size_t(index.column())];
  // A long value shows its start in the cell and the whole in its tip.
  if (role == Qt::ToolTipRole && cell.size() < 60) {
    return page_.deleted ? QVariant(texts::text(texts::kDeletedRowTip)) : QVariant();
  }
  return QString::fromStdString(cell);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // A deleted row's number is crossed: "×12".
  if (orientation == Qt::Vertical) return page_.deleted ? QVariant(QStringLiteral("\u00D7%1").arg(section + 1)) : section + 1;
  if (size_t(section) >= page_.titles.size()) return {};
  return QString::fromStdString(page_.titles[size_t(section)]);
}

}  // namespace tavrin::ui
