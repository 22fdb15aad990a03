// The spin field: the bounding rule, clamping against rejection, the validation handler,
// steps that stop at the bounds, and what a rejection does to the focus.

#include "controls/spinedit.h"
#include "controlstesting.h"

#include <QAccessible>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <memory>

namespace {
using TType = TSpinEdit::TValueType;

// Test data columns hold plain doubles, which cannot say "no bound", so the tables use NaN for it.
// The check needs isnan, as NaN compares unequal even to itself.
std::optional<double> Bound(double v) {
  return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

// A window with the field under test and a button to move the focus to.
struct TForm {
  // The dialog owns the layout, the field and the button as their parent, so the two raw pointers
  // below stay valid as long as the form does and must not be deleted.
  QDialog Dialog;
  TSpinEdit *Spin;
  QPushButton *Other;
  TForm() {
    auto *layout = new QVBoxLayout(&Dialog);
    Spin = new TSpinEdit(&Dialog);
    Other = new QPushButton(QStringLiteral("Other"), &Dialog);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter in the field
    // could then press this one.
    Other->setAutoDefault(false);
    layout->addWidget(Spin);
    layout->addWidget(Other);
  }
  // Replaces the text through key events rather than setText(), which would clear the line edit's
  // modified flag and so not pass for a user's edit. Show the form with ShowActive() first where a
  // test goes on to check the focus, since hasFocus() is true only in the active window.
  void Type(const QString &text) {
    Spin->LineEdit()->setFocus();
    Spin->LineEdit()->selectAll();
    if (text.isEmpty()) {
      // Clearing is an edit even when the field held nothing.
      QTest::keyClick(Spin->LineEdit(), Qt::Key_1);
      // Takes out the 1 that has just replaced the selection, which leaves the field empty but
      // edited. The keyClicks() below then has nothing to send.
      QTest::keyClick(Spin->LineEdit(), Qt::Key_Backspace);
    }
    QTest::keyClicks(Spin->LineEdit(), text);
  }
};
} // namespace

// Qt Test calls each private slot as a test. One with a twin named with _data runs once for each
// row the twin adds, and QFETCH reads the columns of the current row by name, so names and types
// must agree on both sides.
class TestSpinEdit : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Runs before every test and every data row. The default locale is global to the process and
  // floatModeUsesUserSeparator() changes it; taking the recorded boxes keeps those of one row from
  // being counted in the next.
  void init() {
    QLocale::setDefault(QLocale::c());
    TBoxRecorder::Take();
  }

  void commitAppliesBoundsAndChecks_data();
  void commitAppliesBoundsAndChecks();
  void leavingTheFieldValidates_data();
  void leavingTheFieldValidates();
  void handlerSeesDisplayedEntry_data();
  void handlerSeesDisplayedEntry();
  void stepsStopAtBounds_data();
  void stepsStopAtBounds();
  void refusedStepReportsOnce_data();
  void refusedStepReportsOnce();
  void floatModeUsesUserSeparator();
  void valueTypeSwitchKeepsValue();
  void startsWithoutValue();
  void screenReaderPressSteps_data();
  void screenReaderPressSteps();
  void longNumberShowsItsStart();
};

// Each row gives the bounds (NaN for none), whether invalid input is raised, the typed text and
// the outcome. The column "shown" is read only in accepted rows, so rejected ones leave it empty.
void TestSpinEdit::commitAppliesBoundsAndChecks_data() {
  QTest::addColumn<bool>("isFloat");
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<bool>("raise");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("shown");   // the text after an accepted commit
  QTest::addColumn<QString>("message"); // the rejection's message; null: accepted
  const double unset = qQNaN();
  // Left null on purpose: the test tells acceptance by isNull(), so an empty but non-null message
  // still means a rejection.
  const QString accepted;
  const QString outOfBounds = QStringLiteral("Value out of bounds");
  const QString invalid = QStringLiteral("Invalid numeric value");

  QTest::newRow("interval, inside") << false << 0.0 << 10.0 << true << "5"
                                    << "5" << accepted;
  QTest::newRow("interval, above, clamped") << false << 0.0 << 10.0 << false << "50"
                                            << "10" << accepted;
  QTest::newRow("interval, below, clamped") << false << 0.0 << 10.0 << false << "-3"
                                            << "0" << accepted;
  QTest::newRow("interval, above, raised") << false << 150.0 << 400.0 << true << "500"
                                           << "" << outOfBounds;
  QTest::newRow("interval, below, raised") << false << 150.0 << 400.0 << true << "149"
                                           << "" << outOfBounds;
  // Bounds are inclusive: 400 passes with a maximum of 400 even though raising is on.
  QTest::newRow("interval, on the bound") << false << 150.0 << 400.0 << true << "400"
                                          << "400" << accepted;
  // A maximum below the minimum switches both bounds off instead of refusing everything: 50 is
  // above the maximum of 5 and is still taken, as is -100 in the next row.
  QTest::newRow("max below min: no bounds") << false << 10.0 << 5.0 << true << "50"
                                            << "50" << accepted;
  QTest::newRow("max below min: none below") << false << 10.0 << 5.0 << true << "-100"
                                             << "-100" << accepted;
  // Equal bounds do not pin the field to one value. They count as no interval, so 7 passes with 5
  // and 5.
  QTest::newRow("max equal to min: no bounds") << false << 5.0 << 5.0 << true << "7"
                                               << "7" << accepted;
  // One bound alone is enforced without the other: 100 is raised to the minimum of 150, while 1000
  // in the next row has nothing above to stop it.
  QTest::newRow("min alone, below") << false << 150.0 << unset << false << "100"
                                    << "150" << accepted;
  QTest::newRow("min alone, above") << false << 150.0 << unset << true << "1000"
                                    << "1000" << accepted;
  QTest::newRow("max alone, above, raised") << false << unset << 10.0 << true << "11"
                                            << "" << outOfBounds;
  QTest::newRow("max alone, below") << false << unset << 10.0 << true << "-1000"
                                    << "-1000" << accepted;
  QTest::newRow("empty counts as 0") << false << unset << unset << true << ""
                                     << "0" << accepted;
  // The 0 that an empty entry stands for is moved into the interval even with raising on: 0 is
  // below 5, so the field takes 5 and reports nothing.
  QTest::newRow("empty, interval above 0") << false << 5.0 << 10.0 << true << ""
                                           << "5" << accepted;
  // Here the 0 lies above the interval, so the nearer bound is the maximum, -5.
  QTest::newRow("empty, interval below 0") << false << -10.0 << -5.0 << true << ""
                                           << "-5" << accepted;
  QTest::newRow("empty, min alone above 0") << false << 150.0 << unset << false << ""
                                            << "150" << accepted;
  QTest::newRow("no number, raised") << false << 0.0 << 10.0 << true << "abc"
                                     << "" << invalid;
  QTest::newRow("lone minus, raised") << false << unset << unset << true << "-"
                                      << "" << invalid;
  // With raising off a text that is no number is still rejected, only without words. The literal
  // "" gives an empty, non-null message, which sends the row to the rejection branch.
  QTest::newRow("no number, not raised: silent") << false << 0.0 << 10.0 << false << "abc"
                                                 << ""
                                                 << "";
  QTest::newRow("fraction in integer mode") << false << unset << unset << true << "2.5"
                                            << "" << invalid;
  // What counts is the value and not the spelling: 2.0 is whole, so it is taken and rewritten as
  // 2, while 2.5 above is refused.
  QTest::newRow("whole number with a point") << false << unset << unset << true << "2.0"
                                             << "2" << accepted;
  // In integer mode a fractional minimum is rounded up to the first whole number inside the
  // interval: 1.5 gives 2. The maximum in the next row is rounded down, 9.5 to 9, so that clamping
  // cannot leave the interval.
  QTest::newRow("integer, fractional min") << false << 1.5 << 9.5 << false << "1"
                                           << "2" << accepted;
  QTest::newRow("integer, fractional max") << false << 1.5 << 9.5 << false << "10"
                                           << "9" << accepted;
  QTest::newRow("integer, fractional max raised") << false << 1.5 << 9.5 << true << "10"
                                                  << "" << outOfBounds;
  // No whole number lies between 2.3 and 2.7, so rounding inwards has no result. The expected
  // values of this row and the next fit the crossed bound rounded to the nearest whole number: 2.7
  // gives 3, which is what was typed, and 2.4 gives 2.
  QTest::newRow("integer, no whole number between") << false << 2.3 << 2.7 << true << "3"
                                                    << "3" << accepted;
  QTest::newRow("integer, none between, clamped") << false << 2.3 << 2.4 << false << "3"
                                                  << "2" << accepted;
  // This is 2^63 - 1. A double would round it to 2^63, so the row fails if the entry passes
  // through a double on its way to the value.
  QTest::newRow("largest integer kept exactly")
      << false << unset << unset << true << "9223372036854775807"
      << "9223372036854775807" << accepted;
  // One more than the largest signed 64-bit integer: reported as an invalid number, not as out of
  // bounds, and not wrapped round.
  QTest::newRow("integer beyond 64 bits")
      << false << unset << unset << true << "9223372036854775808"
      << "" << invalid;
  QTest::newRow("float, inside") << true << 0.5 << 2.5 << true << "0.75"
                                 << "0.75" << accepted;
  QTest::newRow("float, above, clamped") << true << 0.5 << 2.5 << false << "3"
                                         << "2.5" << accepted;
  QTest::newRow("float, above, raised") << true << 0.5 << 2.5 << true << "2.51"
                                        << "" << outOfBounds;
  // The bounds are the wrong way round and so do not apply. An accepted entry is written back in
  // the field's own form, here with a capital E.
  QTest::newRow("float, no bounds") << true << 2.5 << 0.5 << true << "1e-5"
                                    << "1E-5" << accepted;
}

// Commits directly, without moving the focus, so that the result can be checked apart from the
// message box and the focus handling that leavingTheFieldValidates() covers.
void TestSpinEdit::commitAppliesBoundsAndChecks() {
  QFETCH(bool, isFloat);
  QFETCH(double, min);
  QFETCH(double, max);
  QFETCH(bool, raise);
  QFETCH(QString, typed);
  QFETCH(QString, shown);
  QFETCH(QString, message);

  TForm form;
  form.Spin->SetValueType(isFloat ? TType::Float : TType::Integer);
  form.Spin->SetMinValue(Bound(min));
  form.Spin->SetMaxValue(Bound(max));
  form.Spin->SetRaiseOnInvalidInput(raise);
  QVERIFY(ShowActive(&form.Dialog));
  form.Type(typed);
  // The field must let any text in while it is typed, "abc" and "-" included; a validator that
  // swallowed keys would fail here, before the commit.
  QCOMPARE(form.Spin->Text(), typed);

  const TCommitResult commit = form.Spin->Commit();
  QCOMPARE(TBoxRecorder::Take(), QStringList()); // a commit leaves the report to its caller
  // isNull() and not isEmpty(), because a silent rejection has an empty message.
  if (message.isNull()) {
    QVERIFY2(commit.Taken, qPrintable(commit.Message));
    QCOMPARE(form.Spin->Text(), shown);
    QVERIFY(form.Spin->HasValue());
    QVERIFY(!form.Spin->IsModified());
    // Integers are compared as 64-bit values, since a comparison through doubles could not tell
    // the largest integer from its neighbours.
    if (isFloat)
      QCOMPARE(form.Spin->Value(), shown.toDouble());
    else
      QCOMPARE(form.Spin->IntValue(), shown.toLongLong());
  } else {
    QVERIFY(!commit.Taken);
    QCOMPARE(commit.Message, message);
    // The entry stays as typed, selected, with the focus in the field, and still pending.
    QCOMPARE(form.Spin->Text(), typed);
    QVERIFY(form.Spin->LineEdit()->hasFocus());
    QCOMPARE(form.Spin->LineEdit()->selectedText(), typed);
    QVERIFY(form.Spin->IsModified());
  }
}

// The field starts at 3 with bounds 0 and 10. The boxes show the commit's message with a full stop
// added.
void TestSpinEdit::leavingTheFieldValidates_data() {
  QTest::addColumn<bool>("raise");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QStringList>("boxes");
  QTest::addColumn<bool>("focusStays");
  QTest::addColumn<QString>("shown");

  QTest::newRow("clamped without a message") << false << "50" << QStringList() << false << "10";
  QTest::newRow("out of bounds") << true << "50" << QStringList{"Value out of bounds."} << true
                                 << "50";
  QTest::newRow("no number") << true << "x1" << QStringList{"Invalid numeric value."} << true
                             << "x1";
  // Silence does not let the user out: no box appears, yet the focus is held just as with a
  // message.
  QTest::newRow("no number, silent") << false << "x1" << QStringList() << true << "x1";
  QTest::newRow("accepted") << true << "7" << QStringList() << false << "7";
}

void TestSpinEdit::leavingTheFieldValidates() {
  QFETCH(bool, raise);
  QFETCH(QString, typed);
  QFETCH(QStringList, boxes);
  QFETCH(bool, focusStays);
  QFETCH(QString, shown);

  TForm form;
  form.Spin->SetMinValue(0);
  form.Spin->SetMaxValue(10);
  form.Spin->SetRaiseOnInvalidInput(raise);
  form.Spin->SetValue(3);
  QVERIFY(ShowActive(&form.Dialog));
  form.Type(typed);
  // Tab makes the focus leave as a user would, which is what sets the validation off.
  QTest::keyClick(form.Spin->LineEdit(), Qt::Key_Tab);
  QCOMPARE(TBoxRecorder::Take(), boxes);
  QCOMPARE(form.Spin->LineEdit()->hasFocus(), focusStays);
  // The button must be the very next stop, so the field's own step buttons may not take part in
  // the tab order.
  QCOMPARE(form.Other->hasFocus(), !focusStays);
  QCOMPARE(form.Spin->Text(), shown);
  if (focusStays) {
    QCOMPARE(form.Spin->LineEdit()->selectedText(), typed);
    // The text and the value part company here: the field shows the rejected entry, such as 50,
    // while its value is still 3.
    QCOMPARE(form.Spin->IntValue(), 3); // the value stays what it was
  }
}

// "typed" is the raw entry and "seen" is what the handler receives, after an empty entry has been
// filled in and a number clamped to 2 and 10.
void TestSpinEdit::handlerSeesDisplayedEntry_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("seen");
  QTest::addColumn<bool>("errorIn");
  QTest::addColumn<QStringList>("boxes");
  QTest::addColumn<bool>("accepted");

  // The handler rejects numbers above 8 with a text of its own.
  QTest::newRow("clamped before the handler")
      << "50"
      << "10" << false << QStringList{"Above eight."} << false;
  QTest::newRow("accepted by the handler") << "4"
                                           << "4" << false << QStringList() << true;
  // The handler leaves the error it was given in place and adds no text, so the entry is rejected
  // without a box.
  QTest::newRow("no number comes in flagged") << "z"
                                              << "z" << true << QStringList() << false;
  // Empty counts as 0, which the minimum raises to 2, and the handler sees that 2 instead of an
  // empty text.
  QTest::newRow("empty entry as displayed") << ""
                                            << "2" << false << QStringList() << true;
}

void TestSpinEdit::handlerSeesDisplayedEntry() {
  QFETCH(QString, typed);
  QFETCH(QString, seen);
  QFETCH(bool, errorIn);
  QFETCH(QStringList, boxes);
  QFETCH(bool, accepted);

  TForm form;
  form.Spin->SetMinValue(2);
  form.Spin->SetMaxValue(10);
  QString seenText;
  bool seenError = false;
  // Starts as a text that is not empty, so that the isEmpty() check below proves the handler was
  // called and was given an empty error text.
  QString seenErrorText = QStringLiteral("unset");
  TSpinEdit *seenSender = nullptr;
  int calls = 0;
  form.Spin->SetOnValidate(
      [&](TSpinEdit *sender, const QString &display, QString &errorText, bool &error) {
        ++calls;
        seenSender = sender;
        seenText = display;
        seenError = error;
        seenErrorText = errorText;
        // The error flag is looked at first to keep an error that came in; toInt() would give 0
        // for "z" and tell nothing.
        if (!error && display.toInt() > 8) {
          error = true;
          errorText = QStringLiteral("Above eight");
        }
      });
  QVERIFY(ShowActive(&form.Dialog));
  form.Type(typed);
  QTest::keyClick(form.Spin->LineEdit(), Qt::Key_Tab);
  QCOMPARE(TBoxRecorder::Take(), boxes);
  // Leaving the field validates once. A second call, for instance when the focus is put back after
  // a rejection, would show here.
  QCOMPARE(calls, 1);
  QCOMPARE(seenSender, form.Spin);
  QCOMPARE(seenText, seen);
  QCOMPARE(seenError, errorIn);
  QVERIFY(seenErrorText.isEmpty());
  QCOMPARE(form.Spin->IsModified(), !accepted);
  QCOMPARE(form.Spin->LineEdit()->hasFocus(), !accepted);
  // After a rejection the raw entry remains: with 50 typed the handler saw 10, but the field still
  // shows 50.
  QCOMPARE(form.Spin->Text(), accepted ? seen : typed);
}

// "action" is the object name of a step button, the name of a key, or "wheel" followed by a signed
// number of notches.
void TestSpinEdit::stepsStopAtBounds_data() {
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<int>("start");
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("expected");
  const double unset = qQNaN();

  QTest::newRow("up button") << 0.0 << 25.0 << 3 << "qn_spin_up" << 4;
  QTest::newRow("down button") << 0.0 << 25.0 << 3 << "qn_spin_down" << 2;
  QTest::newRow("fast up button") << 0.0 << 25.0 << 3 << "qn_spin_fastup" << 13;
  QTest::newRow("fast down button") << 0.0 << 25.0 << 13 << "qn_spin_fastdown" << 3;
  // A step that would overshoot lands on the bound instead of being dropped: 20 + 10 would be 30,
  // so the value becomes 25.
  QTest::newRow("fast up stops at max") << 0.0 << 25.0 << 20 << "qn_spin_fastup" << 25;
  QTest::newRow("fast down stops at min") << 0.0 << 25.0 << 5 << "qn_spin_fastdown" << 0;
  QTest::newRow("up at max stays") << 0.0 << 25.0 << 25 << "qn_spin_up" << 25;
  QTest::newRow("key up") << 0.0 << 25.0 << 3 << "Up" << 4;
  QTest::newRow("key down at min stays") << 0.0 << 25.0 << 0 << "Down" << 0;
  QTest::newRow("page up stops at max") << 0.0 << 25.0 << 20 << "PageUp" << 25;
  QTest::newRow("page down") << 0.0 << 25.0 << 20 << "PageDown" << 10;
  QTest::newRow("wheel up") << 0.0 << 25.0 << 24 << "wheel+2" << 25;
  QTest::newRow("wheel down") << 0.0 << 25.0 << 5 << "wheel-2" << 3;
  // With the minimum above the maximum there is no interval, so 28 + 10 gives 38, past both
  // numbers.
  QTest::newRow("no interval: fast up free") << 30.0 << 25.0 << 28 << "qn_spin_fastup" << 38;
  QTest::newRow("max alone stops a step") << unset << 25.0 << 20 << "PageUp" << 25;
}

void TestSpinEdit::stepsStopAtBounds() {
  QFETCH(double, min);
  QFETCH(double, max);
  QFETCH(int, start);
  QFETCH(QString, action);
  QFETCH(int, expected);

  TForm form;
  form.Spin->SetMinValue(Bound(min));
  form.Spin->SetMaxValue(Bound(max));
  // With raising on, a step handled like a typed entry past the bound would bring up a message.
  // The rows therefore show that steps are stopped at the bound and not refused.
  form.Spin->SetRaiseOnInvalidInput(true);
  form.Spin->SetValue(start);
  QVERIFY(ShowActive(&form.Dialog));
  form.Spin->LineEdit()->setFocus();
  // Created after SetValue(), so that setting the start value is not counted.
  QSignalSpy changed(form.Spin, &TSpinEdit::ValueChanged);

  if (action.startsWith(u"qn_spin_")) {
    auto *button = form.Spin->findChild<QWidget *>(action);
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  } else if (action.startsWith(u"wheel")) {
    // Drops the word "wheel" and keeps the sign: "wheel-2" gives -2.
    const int notches = action.mid(5).toInt();
    const QPoint at = form.Spin->rect().center();
    // Qt measures the wheel in eighths of a degree and a usual notch is 15 degrees, hence 120 for
    // each; positive turns go up.
    QWheelEvent wheel(at, form.Spin->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form.Spin->LineEdit(), &wheel);
  } else {
    const Qt::Key key = action == u"Up"       ? Qt::Key_Up
                        : action == u"Down"   ? Qt::Key_Down
                        : action == u"PageUp" ? Qt::Key_PageUp
                                              : Qt::Key_PageDown;
    QTest::keyClick(form.Spin->LineEdit(), key);
  }
  // Each step is taken over at once: no pending entry, no message.
  QCOMPARE(form.Spin->IntValue(), expected);
  QCOMPARE(form.Spin->Text(), QString::number(expected));
  QVERIFY(!form.Spin->IsModified());
  // A wheel turn of two notches counts as one change, 5 to 3 with a single signal, and a step that
  // stays at its bound sends none.
  QCOMPARE(changed.count(), expected == start ? 0 : 1);
  QCOMPARE(TBoxRecorder::Take(), QStringList());
}

void TestSpinEdit::refusedStepReportsOnce_data() {
  QTest::addColumn<QString>("action");
  QTest::newRow("button held down") << "qn_spin_up";
  QTest::newRow("key") << "Up";
  QTest::newRow("wheel") << "wheel";
}

// The value starts at 8, the highest the handler accepts, so a single step up to 9 lies within the
// bounds and is refused by the handler alone.
void TestSpinEdit::refusedStepReportsOnce() {
  QFETCH(QString, action);
  TForm form;
  form.Spin->SetMinValue(0);
  form.Spin->SetMaxValue(25);
  form.Spin->SetValue(8);
  form.Spin->SetOnValidate(
      [](TSpinEdit *, const QString &display, QString &errorText, bool &error) {
        if (display.toInt() > 8) {
          error = true;
          errorText = QStringLiteral("Above eight");
        }
      });
  QVERIFY(ShowActive(&form.Dialog));
  form.Spin->LineEdit()->setFocus();
  QSignalSpy changed(form.Spin, &TSpinEdit::ValueChanged);

  // Looked up for the key and the wheel as well, since all three rows check below that the button
  // is not down.
  auto *button = form.Spin->findChild<QToolButton *>(QStringLiteral("qn_spin_up"));
  QVERIFY(button != nullptr);
  if (action == u"qn_spin_up") {
    // Pressed without a release, so that auto-repeat would go on stepping if the refusal did not
    // end the press.
    QTest::mousePress(button, Qt::LeftButton);
  } else if (action == u"wheel") {
    const QPoint at = form.Spin->rect().center();
    QWheelEvent wheel(at, form.Spin->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form.Spin->LineEdit(), &wheel);
  } else {
    QTest::keyClick(form.Spin->LineEdit(), Qt::Key_Up);
  }
  // One box; the stepped text stays pending and selected in the field, which keeps its
  // value; a held button is not pressed and does not repeat (its delay is 400 ms).
  QCOMPARE(TBoxRecorder::Take(), QStringList{QStringLiteral("Above eight.")});
  QVERIFY(!button->isDown());
  // Longer than the repeat delay, so a button still repeating would have had time to bring up a
  // second box, which the next line would find.
  QTest::qWait(600);
  QCOMPARE(TBoxRecorder::Take(), QStringList());
  QCOMPARE(form.Spin->IntValue(), 8);
  QCOMPARE(form.Spin->Text(), QStringLiteral("9"));
  QVERIFY(form.Spin->IsModified());
  QCOMPARE(form.Spin->LineEdit()->selectedText(), QStringLiteral("9"));
  QVERIFY(form.Spin->LineEdit()->hasFocus());
  QCOMPARE(changed.count(), 0);
  // Balances the simulated press, so that no mouse button stays down for later tests.
  if (action == u"qn_spin_up") QTest::mouseRelease(button, Qt::LeftButton);
}

void TestSpinEdit::floatModeUsesUserSeparator() {
  // Set before the form is built, so that the field is made under the French locale; init() sets
  // the C locale again for the next test.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  TForm form;
  form.Spin->SetValueType(TType::Float);
  form.Spin->SetValue(2.5);
  QCOMPARE(form.Spin->Text(), QStringLiteral("2,5"));
  QVERIFY(ShowActive(&form.Dialog));
  // The comma of the locale and the plain point are both read as the decimal separator, and either
  // entry is shown again with the comma.
  for (const QString &typed : {QStringLiteral("1,25"), QStringLiteral("1.25")}) {
    form.Type(typed);
    QVERIFY(form.Spin->Commit().Taken);
    QCOMPARE(form.Spin->Value(), 1.25);
    QCOMPARE(form.Spin->Text(), QStringLiteral("1,25"));
  }
  // Steps of 1 keep the fraction.
  QTest::keyClick(form.Spin->LineEdit(), Qt::Key_Up);
  QCOMPARE(form.Spin->Value(), 2.25);
  QCOMPARE(form.Spin->Text(), QStringLiteral("2,25"));
}

void TestSpinEdit::valueTypeSwitchKeepsValue() {
  TSpinEdit spin;
  spin.SetValueType(TType::Float);
  spin.SetValue(2.75);
  spin.SetValueType(TType::Integer);
  // Switching to integers rounds to the nearest whole number and does not cut off: 2.75 becomes 3.
  QCOMPARE(spin.IntValue(), 3);
  QCOMPARE(spin.Text(), QStringLiteral("3"));
  // Whole numbers beyond a double's 53 bits stay exact in integer mode.
  spin.SetIntValue(9007199254740993);
  QCOMPARE(spin.IntValue(), qint64(9007199254740993));
  QCOMPARE(spin.Text(), QStringLiteral("9007199254740993"));
  spin.SetValueType(TType::Float);
  // Going back to float mode is where the precision is lost: the value becomes the nearest double,
  // 2^53, one less than before.
  QCOMPARE(spin.Value(), 9007199254740992.0);
}

void TestSpinEdit::startsWithoutValue() {
  TSpinEdit spin;
  QVERIFY(!spin.HasValue());
  QVERIFY(spin.Text().isEmpty());
  QVERIFY(spin.LineEdit()->alignment() & Qt::AlignRight);
  // Committing an untouched field takes nothing over.
  QVERIFY(spin.Commit().Taken);
  QVERIFY(!spin.HasValue());
  spin.SetValue(150);
  QVERIFY(spin.HasValue());
  QCOMPARE(spin.Text(), QStringLiteral("150"));
}

// A number longer than the field shows its sign and leading digits once the field is left,
// and its whole text as the tooltip; one that fits has no tooltip.
void TestSpinEdit::longNumberShowsItsStart() {
  QLocale::setDefault(QLocale::c());
  TForm form;
  // Narrow enough that the number typed below does not fit.
  form.Spin->setFixedWidth(90);
  form.Spin->SetValueType(TType::Float);
  QVERIFY(ShowActive(&form.Dialog));
  form.Type(QStringLiteral("-1234567890.125"));
  // The text has 15 characters: the sign, ten digits, the point and three decimals.
  QCOMPARE(form.Spin->LineEdit()->cursorPosition(), 15); // while typing, at its end
  form.Other->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(form.Other->hasFocus());
  QCOMPARE(form.Spin->Text(), QStringLiteral("-1234567890.125"));
  // With the cursor at 0 the line edit scrolls back to its start, so the sign and leading digits
  // are what can be seen.
  QCOMPARE(form.Spin->LineEdit()->cursorPosition(), 0);
  QCOMPARE(form.Spin->LineEdit()->toolTip(), QStringLiteral("-1234567890.125"));
  form.Spin->SetValue(7);
  // The tooltip has to follow the value set from code too; otherwise the long number would remain
  // as the tooltip of a 7.
  QCOMPARE(form.Spin->LineEdit()->toolTip(), QString());
}

// A screen reader names the field after its label and each button after its step, hears
// "empty" while the text is, and presses a button to step once (the mouse never clicks).
void TestSpinEdit::screenReaderPressSteps_data() {
  // All rows start from 50, so each button's direction and size can be read from the result, such
  // as 40 for a fast step down.
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("name");
  QTest::addColumn<qint64>("value");
  // The cast is needed: the column is declared as qint64, and Qt Test requires the type of the
  // data to match it exactly.
  QTest::newRow("fast down") << u"qn_spin_fastdown"_qs << u"Decrease by 10"_qs << qint64(40);
  QTest::newRow("down") << u"qn_spin_down"_qs << u"Decrease by 1"_qs << qint64(49);
  QTest::newRow("up") << u"qn_spin_up"_qs << u"Increase by 1"_qs << qint64(51);
  QTest::newRow("fast up") << u"qn_spin_fastup"_qs << u"Increase by 10"_qs << qint64(60);
}

void TestSpinEdit::screenReaderPressSteps() {
  QFETCH(QString, button);
  QFETCH(QString, name);
  QFETCH(qint64, value);
  TForm form;
  form.Spin->SetValue(50);
  form.Spin->NameAfterLabel(u"&Between"_qs);
  // The ampersand that marks the label's shortcut key must not be part of the name that is read
  // out.
  QCOMPARE(form.Spin->LineEdit()->accessibleName(), u"Between"_qs);
  // The field holds 50 at this point, so there is nothing to describe; "empty" appears only after
  // the text is cleared below.
  QCOMPARE(form.Spin->LineEdit()->accessibleDescription(), QString());
  auto *part = form.Spin->findChild<QToolButton *>(button);
  QVERIFY(part);
  QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(part);
  QVERIFY(reader && reader->actionInterface());
  QCOMPARE(reader->text(QAccessible::Name), name);
  // Goes through the accessibility interface, with no mouse event and with the form not even
  // shown. The value is read on the next line, so the step has to be done by the time the call
  // returns.
  reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QCOMPARE(form.Spin->IntValue(), value);
  QVERIFY(TBoxRecorder::Take().isEmpty());
  form.Type(QString());
  QCOMPARE(form.Spin->LineEdit()->accessibleDescription(), u"empty"_qs);
}

QUILLON_CONTROLS_TEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
