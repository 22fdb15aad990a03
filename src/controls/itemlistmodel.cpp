/*
 * Maps a view's rows to items and back. Both setters swap their data and recount inside a model
 * reset, so the stored row count that bounds index and data fits what is shown. The reset also
 * clears a view's selection and current index, which the caller has to set again.
 */
#include "controls/itemlistmodel.h"

#include <algorithm>
#include <limits>

TItemListModel::TItemListModel(QObject *parent) : QAbstractListModel(parent) {}

void TItemListModel::SetItems(TItemList items) {
  beginResetModel();
  FItems = std::move(items);
  // The old rows are indexes into the former items, so they go before the count.
  FRows.reset();
  CountRows();
  endResetModel();
}

void TItemListModel::SetRows(std::shared_ptr<const TMatchRows> rows) {
  beginResetModel();
  FRows = std::move(rows);
  CountRows();
  endResetModel();
}

int TItemListModel::RowOf(qsizetype item) const {
  if (!FRows) return item >= 0 && item < rowCount() ? int(item) : -1;
  // The binary search relies on ascending rows: with 2, 5, 9, item 5 gives row 1, while item 6
  // stops at 9 and gives -1.
  const auto at = std::lower_bound(FRows->begin(), FRows->end(), item);
  return at != FRows->end() && *at == item ? int(at - FRows->begin()) : -1;
}

void TItemListModel::CountRows() {
  // A view addresses rows with int: more items than that cannot be shown.
  const qsizetype count = FRows ? qsizetype(FRows->size()) : FItems.Count();
  FRowCount =
      count > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(count);
}

int TItemListModel::rowCount(const QModelIndex &parent) const {
  // The list is flat, so a row has no rows below it.
  return parent.isValid() ? 0 : FRowCount;
}

QModelIndex TItemListModel::index(int row, int column, const QModelIndex &parent) const {
  if (row < 0 || column != 0 || parent.isValid() || row >= FRowCount) return {};
  return createIndex(row, 0);
}

QVariant TItemListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= FRowCount) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return FItems.String(ItemOf(index.row()));
  if (role == Qt::AccessibleDescriptionRole && FDescriber) return FDescriber(ItemOf(index.row()));
  return {};
}

Qt::ItemFlags TItemListModel::flags(const QModelIndex &index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
