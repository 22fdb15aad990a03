// The floor of the start-up benchmark: the least a Qt Widgets dialog of the same kind
// costs to start, paint and close. A title label, a list view with a handful of items and
// two buttons; Escape closes it. It reads no file and writes none.

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

int main(int argc, char **argv) {
  QApplication app(argc, argv);

  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Selector"));
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint);

  auto *title = new QLabel(QStringLiteral("Choisissez les stations"), &dialog);
  auto *model = new QStringListModel({QStringLiteral("Brest"), QStringLiteral("Rennes"),
                                      QStringLiteral("Nantes"), QStringLiteral("Quimper"),
                                      QStringLiteral("Lorient"), QStringLiteral("Vannes")},
                                     &dialog);
  auto *list = new QListView(&dialog);
  list->setModel(model);
  list->setCurrentIndex(model->index(0));
  auto *ok = new QPushButton(QStringLiteral("Ok"), &dialog);
  auto *cancel = new QPushButton(QStringLiteral("Annuler"), &dialog);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(title);
  layout->addWidget(list);
  layout->addLayout(buttons);
  dialog.resize(250, 300);

  // A dialog's Escape rejects it, which ends exec().
  dialog.exec();
  return 0;
}
