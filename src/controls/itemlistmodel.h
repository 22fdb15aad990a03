#pragma once
// The list box's model: a read-only list model over the items of a list selector; it
// shares the items and copies no text until a row is shown.

#include "setup/itemlist.h"

#include <QAbstractListModel>

class TItemListModel : public QAbstractListModel {
  Q_OBJECT
public:
  explicit TItemListModel(QObject *parent = nullptr);

  void SetItems(TItemList items);
  const TItemList &Items() const { return FItems; }

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
  TItemList FItems;
};
