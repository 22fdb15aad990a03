#pragma once
// What the controls' tests share: a test main that runs under the application object (so an
// error that ends an event is caught and shown as a box), and a recorder of those boxes.

#include "app/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

// The texts of the error boxes shown since the last Take().
class TBoxRecorder {
public:
  static QStringList &Boxes() {
    static QStringList boxes;
    return boxes;
  }
  static void Install() {
    TApplication::SetErrorPresenter(
        [](const QString &, const QString &text) { Boxes().append(text); });
  }
  // The boxes shown so far, after the events already posted (deferred boxes) have run.
  static QStringList Take() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QStringList boxes = Boxes();
    Boxes().clear();
    return boxes;
  }
};

// While it lives, the error boxes are the application's real ones: each takes the keyboard
// from the window and gives it back when closed, as on screen. Each box is closed with
// Return once it is the active window, and its text recorded; the recorder takes over again
// afterwards.
class TBoxAnswerer {
public:
  TBoxAnswerer() {
    TApplication::SetErrorPresenter(nullptr);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isActiveWindow()) return;
      FTexts.append(box->text());
      QWidget *focus = QApplication::focusWidget();
      QTest::keyClick(focus != nullptr && focus->window() == box ? focus : box, Qt::Key_Return);
    });
    FTimer.start(10);
  }
  ~TBoxAnswerer() { TBoxRecorder::Install(); }
  TBoxAnswerer(const TBoxAnswerer &) = delete;
  TBoxAnswerer &operator=(const TBoxAnswerer &) = delete;
  // The texts of the boxes closed so far.
  QStringList Texts() const { return FTexts; }

private:
  QTimer FTimer;
  QStringList FTexts;
};

// Shows a window and waits until it is active, so that focus changes happen as on screen.
inline bool ShowActive(QWidget *window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

#define QUILLON_CONTROLS_TEST_MAIN(TestObject)                                                     \
  int main(int argc, char **argv) {                                                                \
    TApplication app(argc, argv);                                                                  \
    TApplication::SetTitle(QStringLiteral("Quillon"));                                             \
    TBoxRecorder::Install();                                                                       \
    TestObject test;                                                                               \
    QTEST_SET_MAIN_SOURCE_PATH                                                                     \
    return QTest::qExec(&test, argc, argv);                                                        \
  }
