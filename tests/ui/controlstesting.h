#pragma once
// What the controls' tests share: a test main that runs under the application object (so an
// error that ends an event is caught and shown as a box), and a recorder of those boxes.

#include "app/application.h"

#include <QStringList>
#include <QTest>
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

// Shows a window and waits until it is active, so that focus changes happen as on screen.
inline bool ShowActive(QWidget *window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

#define QUILLON_CONTROLS_TEST_MAIN(TestObject)                                               \
  int main(int argc, char **argv) {                                                          \
    TApplication app(argc, argv);                                                            \
    TApplication::SetTitle(QStringLiteral("Quillon"));                                       \
    TBoxRecorder::Install();                                                                 \
    TestObject test;                                                                         \
    QTEST_SET_MAIN_SOURCE_PATH                                                               \
    return QTest::qExec(&test, argc, argv);                                                  \
  }
