#pragma once
// An action of the window: a QAction that also carries the category it is filed under.

#include <QAction>
#include <QString>

class TAction : public QAction {
  Q_OBJECT
  Q_PROPERTY(QString category READ Category WRITE SetCategory)
public:
  explicit TAction(QObject *parent = nullptr);

  QString Category() const { return FCategory; }
  void SetCategory(const QString &category) { FCategory = category; }

private:
  QString FCategory;
};
