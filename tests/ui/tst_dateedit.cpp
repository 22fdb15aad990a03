// The date field: the user's short date form with a four-digit year, typed text on commit
// and on leaving the field, and the calendar's Today, Clear, day pick and Escape.

#include "controls/dateedit.h"
#include "controlstesting.h"
#include "i18n/gnugettext.h"
#include "platform/dateform.h"
#include "platform/platformtexts.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The dialog owns the layout, the field and the button, so the two pointers stay valid as long as
// the form. The button gives the focus somewhere to go when it leaves the field.
struct TForm {
  QDialog Dialog;
  TDateEdit *Date;
  QPushButton *Other;
  TForm() {
    auto *layout = new QVBoxLayout(&Dialog);
    Date = new TDateEdit(&Dialog);
    Other = new QPushButton(QStringLiteral("Other"), &Dialog);
    // Push buttons in a QDialog are auto-default; switched off, a Return that reaches the dialog
    // does not press this one.
    Other->setAutoDefault(false);
    layout->addWidget(Date);
    layout->addWidget(Other);
  }
  // Replaces the text through key events, as a user would. With an empty text the Backspace is the
  // only edit, which is how the row without a date is entered.
  void Type(const QString &text) {
    Date->LineEdit()->setFocus();
    Date->LineEdit()->selectAll();
    QTest::keyClick(Date->LineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(Date->LineEdit(), text);
  }
  // Null as long as the field has no popup, so callers open the calendar first.
  QCalendarWidget *Calendar() const {
    return Date->Popup() ? Date->Popup()->findChild<QCalendarWidget *>() : nullptr;
  }
  // Finds a button by its object name, because its caption changes with the translator.
  QPushButton *PopupButton(const char *name) const {
    return Date->Popup() ? Date->Popup()->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
  }
};
} // namespace

class TestDateEdit : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Runs before every data row: it undoes the locale a previous test left behind, and the last
  // call drops boxes still waiting from it, which would otherwise count against the next test.
  void init() {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    SetResStringTranslator({});
    TBoxRecorder::Take();
  }
  // Also runs after a failed check, which returns early from the test function and skips any reset
  // at its end.
  void cleanup() { SetResStringTranslator({}); }

  void shortFormWithFourDigitYear_data();
  void shortFormWithFourDigitYear();
  void commitReadsTypedText_data();
  void commitReadsTypedText();
  void leavingWithInvalidTextKeepsFocus();
  void calendarButtonsPostAtOnce_data();
  void calendarButtonsPostAtOnce();
  void keyboardOpensPicksAndCancels();
  void typingInTheCalendar_data();
  void typingInTheCalendar();
  void calendarInWindowLanguage_data();
  void calendarInWindowLanguage();
  void emptyFieldNamesItsForm_data();
  void emptyFieldNamesItsForm();
};

// With 5 March, day and month differ, so a swapped order shows. Only the year is widened: the
// American form keeps its single digits, as in 3/5/2012.
void TestDateEdit::shortFormWithFourDigitYear_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("shown"); // 5 March 2012
  QTest::newRow("fr_FR") << "fr_FR"
                         << "05/03/2012";
  QTest::newRow("en_US, two-digit year widened") << "en_US"
                                                 << "3/5/2012";
  QTest::newRow("de_DE, two-digit year widened") << "de_DE"
                                                 << "05.03.2012";
  QTest::newRow("en_GB") << "en_GB"
                         << "05/03/2012";
}

void TestDateEdit::shortFormWithFourDigitYear() {
  QFETCH(QString, locale);
  QFETCH(QString, shown);
  QLocale::setDefault(QLocale(locale));
  TDateEdit field;
  QSignalSpy changed(&field, &TDateEdit::DateChanged);
  field.SetDate(QDate(2012, 3, 5));
  QCOMPARE(field.Text(), shown);
  QCOMPARE(changed.count(), 1);
  QVERIFY(field.DisplayFormat().contains(QStringLiteral("yyyy")));
  // A form that already has a four-digit year must not be widened again.
  QVERIFY(!field.DisplayFormat().contains(QStringLiteral("yyyyy")));
  field.Clear();
  QVERIFY(field.IsEmpty());
  QVERIFY(field.Text().isEmpty());
  // The count runs on from the check above: one signal for setting the date, a second for clearing
  // it.
  QCOMPARE(changed.count(), 2);
}

void TestDateEdit::commitReadsTypedText_data() {
  QTest::addColumn<QString>("typed");
  // An invalid date has two meanings, told apart by the next column: with empty true the commit
  // succeeds and leaves no date, with empty false it is refused.
  QTest::addColumn<QDate>("expected"); // invalid: rejected
  QTest::addColumn<bool>("empty");
  QTest::newRow("a date") << "06/03/2012" << QDate(2012, 3, 6) << false;
  QTest::newRow("without leading zeros") << "6/3/2012" << QDate(2012, 3, 6) << false;
  QTest::newRow("empty text: no date") << "" << QDate() << true;
  QTest::newRow("no such day") << "31/02/2012" << QDate() << false;
  QTest::newRow("not a date") << "tomorrow" << QDate() << false;
  QTest::newRow("half a date") << "06/03" << QDate() << false;
}

void TestDateEdit::commitReadsTypedText() {
  QFETCH(QString, typed);
  QFETCH(QDate, expected);
  QFETCH(bool, empty);
  TForm form;
  // No row expects this date, so a refused commit can be seen to have kept it.
  form.Date->SetDate(QDate(2000, 1, 1));
  QVERIFY(ShowActive(&form.Dialog));
  form.Type(typed);
  const TCommitResult commit = form.Date->Commit();
  // A commit reports nothing itself: its caller does.
  QCOMPARE(TBoxRecorder::Take(), QStringList());
  if (expected.isValid() || empty) {
    QVERIFY2(commit.Taken, qPrintable(commit.Message));
    QCOMPARE(form.Date->IsEmpty(), empty);
    if (!empty) {
      QCOMPARE(*form.Date->Date(), expected);
      // The text is rewritten in the field's form: "6/3/2012" becomes "06/03/2012".
      QCOMPARE(form.Date->Text(), QLocale().toString(expected, form.Date->DisplayFormat()));
    }
  } else {
    QVERIFY(!commit.Taken);
    // A refused commit changes nothing: the old date and the typed text both remain, and the text
    // is selected so that the next key replaces it. The message has no full stop here, while the
    // box shown on leaving the field has one.
    QCOMPARE(commit.Message, QStringLiteral("Invalid Date"));
    QVERIFY(form.Date->IsModified());
    QCOMPARE(*form.Date->Date(), QDate(2000, 1, 1));
    QCOMPARE(form.Date->Text(), typed);
    QCOMPARE(form.Date->LineEdit()->selectedText(), typed);
  }
}

void TestDateEdit::leavingWithInvalidTextKeepsFocus() {
  TForm form;
  QVERIFY(ShowActive(&form.Dialog));
  form.Type(QStringLiteral("32/13/2012"));
  // Tab tries to move the focus to the other button. The box is collected first, since that runs
  // the posted events, and only then is the focus checked.
  QTest::keyClick(form.Date->LineEdit(), Qt::Key_Tab);
  QCOMPARE(TBoxRecorder::Take(), QStringList{QStringLiteral("Invalid Date.")});
  QVERIFY(form.Date->LineEdit()->hasFocus());
  QCOMPARE(form.Date->LineEdit()->selectedText(), QStringLiteral("32/13/2012"));
  // The form starts without a date, and the refused text has not given it one.
  QVERIFY(form.Date->IsEmpty());
  // Corrected, the field lets the focus go and takes the date over.
  form.Type(QStringLiteral("12/11/2012"));
  // Read day first, 12/11/2012 is 12 November.
  QTest::keyClick(form.Date->LineEdit(), Qt::Key_Tab);
  QCOMPARE(TBoxRecorder::Take(), QStringList());
  QVERIFY(form.Other->hasFocus());
  QCOMPARE(*form.Date->Date(), QDate(2012, 11, 12));
}

void TestDateEdit::calendarButtonsPostAtOnce_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QDate>("expected");
  QTest::addColumn<int>("key"); // 0: a click
  // Each of the four ways is paired with both buttons, which makes eight rows. Clear expects an
  // invalid date, meaning an empty field.
  for (const auto &[name, key] : {std::pair{"click", 0},
                                  {"Return", int(Qt::Key_Return)},
                                  {"Enter", int(Qt::Key_Enter)},
                                  {"Space", int(Qt::Key_Space)}}) {
    QTest::addRow("Today, %s", name) << "qn_dateedit_today" << QDate::currentDate() << key;
    QTest::addRow("Clear, %s", name) << "qn_dateedit_clear" << QDate() << key;
  }
}

void TestDateEdit::calendarButtonsPostAtOnce() {
  QFETCH(QString, button);
  QFETCH(QDate, expected);
  QFETCH(int, key);
  // The buttons' texts are looked up when the calendar is built, in the current language.
  SetResStringTranslator([](const QString &text) { return QStringLiteral("<") + text + u'>'; });
  TForm form;
  form.Date->SetDate(QDate(2012, 3, 5));
  QVERIFY(ShowActive(&form.Dialog));
  // Created after the starting date is set, so it counts only what the button does.
  QSignalSpy changed(form.Date, &TDateEdit::DateChanged);
  QTest::mouseClick(form.Date->DropDownButton(), Qt::LeftButton);
  QVERIFY(form.Date->Popup() != nullptr);
  QTRY_VERIFY(form.Date->Popup()->isVisible());
  QCOMPARE(form.Calendar()->selectedDate(), QDate(2012, 3, 5));
  QCOMPARE(form.PopupButton("qn_dateedit_today")->text(), QStringLiteral("<Today>"));
  QCOMPARE(form.PopupButton("qn_dateedit_clear")->text(), QStringLiteral("<Clear>"));

  QPushButton *pressed = form.PopupButton(qPrintable(button));
  if (key == 0) {
    QTest::mouseClick(pressed, Qt::LeftButton);
  } else {
    // The key is sent once the button really holds the focus, as after tabbing to it.
    pressed->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(pressed->hasFocus());
    QTest::keyClick(pressed, Qt::Key(key));
  }
  QTRY_VERIFY(!form.Date->Popup()->isVisible());
  // Exactly one signal: the date goes from the old value to the new one without a step between.
  QCOMPARE(changed.count(), 1);
  QCOMPARE(form.Date->IsEmpty(), !expected.isValid());
  // The date is dereferenced only where one is expected; after Clear there is none.
  if (expected.isValid()) QCOMPARE(*form.Date->Date(), expected);
  QCOMPARE(TBoxRecorder::Take(), QStringList());
}

void TestDateEdit::keyboardOpensPicksAndCancels() {
  TForm form;
  form.Date->SetDate(QDate(2012, 3, 5));
  QVERIFY(ShowActive(&form.Dialog));
  form.Date->LineEdit()->setFocus();
  QSignalSpy changed(form.Date, &TDateEdit::DateChanged);

  // Alt+Down opens; Escape closes without a change.
  QTest::keyClick(form.Date->LineEdit(), Qt::Key_Down, Qt::AltModifier);
  QTRY_VERIFY(form.Date->Popup() && form.Date->Popup()->isVisible());
  // Qt's own object name for the day grid, which takes the calendar's keys. The pointer is used
  // again after the second opening, so the test relies on the popup being kept when it closes.
  QWidget *view = form.Calendar()->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
  QVERIFY(view != nullptr);
  QTest::keyClick(view, Qt::Key_Right);
  // The selection moves in the calendar only; the field still holds 5 March, as the checks after
  // Escape show.
  QCOMPARE(form.Calendar()->selectedDate(), QDate(2012, 3, 6));
  QTest::keyClick(view, Qt::Key_Escape);
  QTRY_VERIFY(!form.Date->Popup()->isVisible());
  QCOMPARE(*form.Date->Date(), QDate(2012, 3, 5));
  QCOMPARE(changed.count(), 0);

  // F4 opens; Enter on a day picks it at once.
  QTest::keyClick(form.Date->LineEdit(), Qt::Key_F4);
  QTRY_VERIFY(form.Date->Popup()->isVisible());
  // Down moves one week. Arriving at 12 March also proves that the second opening started from the
  // field's 5 March and not from the 6 March given up before.
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Return);
  QTRY_VERIFY(!form.Date->Popup()->isVisible());
  QCOMPARE(*form.Date->Date(), QDate(2012, 3, 12));
  QCOMPARE(changed.count(), 1);
  QCOMPARE(form.Date->Text(), QStringLiteral("12/03/2012"));
}

// Digits typed into the open calendar edit the date it shows, in the field's own form
// whatever the window's language; Return takes it, Escape gives up the entry first.
void TestDateEdit::typingInTheCalendar_data() {
  QTest::addColumn<QString>("regional");
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("keys"); // typed as they stand; "<" is Backspace, "!" Escape
  QTest::addColumn<QDate>("picked"); // invalid: nothing picked, the calendar still open
  // Every row starts from 15 July 2020. Parts that are not typed keep their value, so "20" changes
  // the day alone.
  QTest::newRow("the day, from the shown date") << "fr_FR"
                                                << "fr"
                                                << "20" << QDate(2020, 7, 20);
  // Read month first, the same keys would give October; the regional form decides, not the
  // window's language.
  QTest::newRow("day first in an English window") << "fr_FR"
                                                  << "en"
                                                  << "10" << QDate(2020, 7, 10);
  QTest::newRow("the C form, English window") << "C"
                                              << "en"
                                              << "0302" << QDate(2020, 2, 3);
  QTest::newRow("every part") << "fr_FR"
                              << "fr"
                              << "03022021" << QDate(2021, 2, 3);
  // The slash closes the day after one digit, so the 4 goes to the month: 3 April.
  QTest::newRow("a separator ends a part") << "fr_FR"
                                           << "fr"
                                           << "3/4" << QDate(2020, 4, 3);
  // No day has two digits starting with 4, so the 4 is complete and the 5 becomes the month: 4
  // May.
  QTest::newRow("a digit no other can follow ends a part") << "fr_FR"
                                                           << "fr"
                                                           << "45" << QDate(2020, 5, 4);
  // Day 31 is held to the month's last day, which is 29 in February of the leap year 2020.
  QTest::newRow("a day beyond the month's end") << "fr_FR"
                                                << "fr"
                                                << "3102" << QDate(2020, 2, 29);
  // Backspace takes the 2 back, so the 8 starts the day afresh instead of making 28.
  QTest::newRow("backspace") << "fr_FR"
                             << "fr"
                             << "2<8" << QDate(2020, 7, 8);
  // Here the first part is the month: 10 gives October, and the day stays 15.
  QTest::newRow("the month first where the form has it first") << "en_US"
                                                               << "fr"
                                                               << "10" << QDate(2020, 10, 15);
  QTest::newRow("Escape gives up the entry, the calendar stays") << "fr_FR"
                                                                 << "fr"
                                                                 << "20!" << QDate();
}

void TestDateEdit::typingInTheCalendar() {
  QFETCH(QString, regional);
  QFETCH(QString, language);
  QFETCH(QString, keys);
  QFETCH(QDate, picked);
  QLocale::setDefault(QLocale(regional));
  // Set before the form is built, so that the calendar is created in this language.
  UseLanguage(language);
  TForm form;
  form.Date->SetDate(QDate(2020, 7, 15));
  QVERIFY(ShowActive(&form.Dialog));
  form.Date->LineEdit()->setFocus();
  QTest::keyClick(form.Date->LineEdit(), Qt::Key_Down, Qt::AltModifier);
  QTRY_VERIFY(form.Date->Popup() && form.Date->Popup()->isVisible());
  QWidget *view = form.Calendar()->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
  QVERIFY(view != nullptr);
  for (const QChar key : keys) {
    if (key == u'<')
      QTest::keyClick(view, Qt::Key_Backspace);
    else if (key == u'!')
      QTest::keyClick(view, Qt::Key_Escape);
    else
      QTest::keyClicks(view, QString(key));
  }
  // The label shows the date as typed so far and is hidden once Escape has dropped the entry.
  auto *line = form.Calendar()->findChild<QLabel *>(QStringLiteral("qn_dateedit_typed"));
  QVERIFY(line != nullptr);
  QCOMPARE(line->isVisible(), picked.isValid());
  if (picked.isValid()) QCOMPARE(line->text(), TDateForm(QLocale(regional)).Text(picked));
  // Sent in every row. After Escape it takes the date the calendar opened with, 15 July, which the
  // last check expects.
  QTest::keyClick(view, Qt::Key_Return);
  // The language and locale are put back before the remaining checks, because a failing one would
  // return without doing it.
  UseLanguage(QString());
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  QTRY_VERIFY(!form.Date->Popup()->isVisible());
  QCOMPARE(*form.Date->Date(), picked.isValid() ? picked : QDate(2020, 7, 15));
}

// The calendar names months and days in the window's language, whatever the regional
// settings; a French week starts on Monday.
void TestDateEdit::calendarInWindowLanguage_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("month");
  QTest::addColumn<int>("firstDay");
  QTest::newRow("French") << "fr" << QStringLiteral("mars") << int(Qt::Monday);
  QTest::newRow("English") << "en" << QStringLiteral("March") << int(Qt::Sunday);
}

void TestDateEdit::calendarInWindowLanguage() {
  QFETCH(QString, language);
  QFETCH(QString, month);
  QFETCH(int, firstDay);
  // The regional settings are the opposite of the window's language, so a month name or first
  // weekday taken from them would fail the row.
  QLocale::setDefault(
      QLocale(language == QLatin1String("fr") ? QStringLiteral("en_US") : QStringLiteral("fr_FR")));
  UseLanguage(language);
  TForm form;
  form.Date->SetDate(QDate(2012, 3, 5));
  QVERIFY(ShowActive(&form.Dialog));
  form.Date->ShowPopup();
  QTRY_VERIFY(form.Date->Popup()->isVisible());
  // Qt's own object name for the month button in the calendar's navigation bar.
  auto *monthButton =
      form.Calendar()->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
  QVERIFY(monthButton != nullptr);
  QCOMPARE(monthButton->text(), month);
  QCOMPARE(int(form.Calendar()->firstDayOfWeek()), firstDay);
  UseLanguage(QString());
  QLocale::setDefault(QLocale::c());
}

// The empty field shows the form it expects as placeholder and tooltip, its letters in the
// window's language.
void TestDateEdit::emptyFieldNamesItsForm_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<bool>("french");
  QTest::addColumn<QString>("hint");
  // The locale gives the order and the separators, the translator the letters: German dots with
  // French letters make "jj.mm.aaaa".
  QTest::newRow("C, English") << "C" << false << "dd/mm/yyyy";
  QTest::newRow("C, French") << "C" << true << "jj/mm/aaaa";
  QTest::newRow("de_DE, French") << "de_DE" << true << "jj.mm.aaaa";
  QTest::newRow("en_US, English") << "en_US" << false << "mm/dd/yyyy";
}

void TestDateEdit::emptyFieldNamesItsForm() {
  QFETCH(QString, locale);
  QFETCH(bool, french);
  QFETCH(QString, hint);
  QLocale::setDefault(QLocale(locale));
  if (french)
    SetResStringTranslator([](const QString &text) {
      // Only the day and year letters differ in French; every other text, the month's "mm"
      // included, comes back unchanged.
      return text == QLatin1String("dd")     ? QStringLiteral("jj")
             : text == QLatin1String("yyyy") ? QStringLiteral("aaaa")
                                             : text;
    });
  // Built only now, with the locale and the translator already in place, since the hint is checked
  // without any later change of language.
  TForm form;
  QVERIFY(ShowActive(&form.Dialog));
  QCOMPARE(form.Date->LineEdit()->placeholderText(), hint);
  QCOMPARE(form.Date->toolTip(), hint);
  SetResStringTranslator(nullptr);
  QLocale::setDefault(QLocale::c());
}

// This main installs the box recorder, without which the Take() calls above would have nothing to
// report.
QUILLON_CONTROLS_TEST_MAIN(TestDateEdit)
#include "tst_dateedit.moc"
