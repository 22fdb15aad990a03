#pragma once
// The list box's model: a read-only list model over the items of a list selector, all of
// them or those a filter shows; it shares the items and copies no text until a row is shown.

#include "match/itemmatcher.h"
#include "setup/itemlist.h"

#include <QAbstractListModel>
#include <functional>
#include <memory>

class TItemListModel : public QAbstractListModel {
  Q_OBJECT
public:
  explicit TItemListModel(QObject *parent = nullptr);

  // Replaces the items; every item is shown.
  void SetItems(TItemList items);
  const TItemList &Items() const { return FItems; }

  // Shows only the given items (ascending item indexes), or every item for nullptr.
  void SetRows(std::shared_ptr<const TMatchRows> rows);
  // The item a row shows, and the row that shows an item (-1 when it is hidden).
  qsizetype ItemOf(int row) const { return FRows ? (*FRows)[size_t(row)] : row; }
  int RowOf(qsizetype item) const;

  // What a screen reader says of an item besides its text (its accessible description).
  using TDescriber = std::function<QString(qsizetype item)>;
  void SetDescriber(TDescriber describer) { FDescriber = std::move(describer); }

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  // The view asks for an index of every row twice when it lays them out: without the
  // base class's checks through the virtual row and column counts, against the row count
  // kept at hand.
  QModelIndex index(int row, int column = 0,
                    const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
  void CountRows();

  TItemList FItems;
  std::shared_ptr<const TMatchRows> FRows;
  int FRowCount = 0;
  TDescriber FDescriber;
};
