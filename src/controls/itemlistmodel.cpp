#include "controls/itemlistmodel.h"

#include <limits>

TItemListModel::TItemListModel(QObject *parent) : QAbstractListModel(parent) {}

void TItemListModel::SetItems(TItemList items) {
  beginResetModel();
  FItems = std::move(items);
  endResetModel();
}

int TItemListModel::rowCount(const QModelIndex &parent) const {
  if (parent.isValid())
    return 0;
  // A view addresses rows with int: more items than that cannot be shown.
  const qsizetype count = FItems.Count();
  return count > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(count);
}

QVariant TItemListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= FItems.Count())
    return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return FItems.String(index.row());
  return {};
}

Qt::ItemFlags TItemListModel::flags(const QModelIndex &index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
