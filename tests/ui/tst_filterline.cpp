// Filtering a list box from the keyboard: what typing, the arrows, Space, Backspace and
// Escape show and select, and which keys reach the window.

#include "controls/filterline.h"
#include "controls/listbox.h"
#include "controlstesting.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// Expected lists in the tests follow this order. Accents and shared letters matter: "bre" is found
// in Brest, Saint-Brévin and Bréal, "nan" in Nantes alone, and "l" in Bréal before Le
// Relecq-Kerhuon.
const QStringList Towns{QStringLiteral("Brest"),  QStringLiteral("Saint-Brévin"),
                        QStringLiteral("Rennes"), QStringLiteral("Bréal"),
                        QStringLiteral("Nantes"), QStringLiteral("Le Relecq-Kerhuon")};

// A list with its filter line under it and a default button, as in the window.
struct TListWindow {
  // Must stay the first member: the initialisers below pass its address as parent, and as parent
  // it deletes the three widgets.
  QDialog Dialog;
  TListBox *List = new TListBox(&Dialog);
  TFilterLine *Line = new TFilterLine(&Dialog);
  QPushButton *Ok = new QPushButton(QStringLiteral("Ok"), &Dialog);

  // Both modes start with Brest, item 0, selected and current. That is why Brest turns up in
  // expected selections of rows that never choose it.
  explicit TListWindow(bool multi) {
    auto *layout = new QVBoxLayout(&Dialog);
    layout->addWidget(List);
    layout->addWidget(Line);
    layout->addWidget(Ok);
    Ok->setDefault(true);
    Line->SetCountText(QStringLiteral("%1 selected"));
    Line->Attach(List);
    List->SetMultiSelect(multi);
    List->SetItems(TItemList::FromStrings(Towns));
    List->SetSelected(0, true);
    List->SetCurrentItem(0);
    // A given size leaves the layout a fixed height to share out, which the height test relies on.
    Dialog.resize(200, 300);
  }

  // Keys go where the focus is, as on screen: "<Down>", "<Up>", "<Space>", "<Esc>", "<BS>",
  // "<Return>", "<C-Space>", "<C-A>" (with Ctrl) or text typed character by character; "<List>"
  // puts the focus in the list.
  void Press(const QStringList &keys) {
    // Each entry goes to the widget focused when its turn comes. A text of several characters goes
    // whole to that widget, even if its first character opens the filter and moves the focus.
    for (const QString &key : keys) {
      if (key == QStringLiteral("<List>")) {
        List->setFocus();
        continue;
      }
      QWidget *target = QApplication::focusWidget();
      // On failure this returns from Press alone: the failure is recorded, but the calling test
      // goes on to its own comparisons.
      QVERIFY(target);
      static const QHash<QString, Qt::Key> named{{QStringLiteral("<Down>"), Qt::Key_Down},
                                                 {QStringLiteral("<Up>"), Qt::Key_Up},
                                                 {QStringLiteral("<Space>"), Qt::Key_Space},
                                                 {QStringLiteral("<Esc>"), Qt::Key_Escape},
                                                 {QStringLiteral("<BS>"), Qt::Key_Backspace},
                                                 {QStringLiteral("<Return>"), Qt::Key_Return}};
      static const QHash<QString, Qt::Key> withControl{{QStringLiteral("<C-Space>"), Qt::Key_Space},
                                                       {QStringLiteral("<C-A>"), Qt::Key_A}};
      // A name found in neither table is typed as it stands, so a misspelt "<Dwon>" would enter
      // six characters into the filter.
      if (named.contains(key))
        QTest::keyClick(target, named.value(key));
      else if (withControl.contains(key))
        QTest::keyClick(target, withControl.value(key), Qt::ControlModifier);
      else
        QTest::keyClicks(target, key);
    }
  }

  // Rows on display are not item numbers: with "ren" typed, row 0 is item 2, Rennes, so ShownItem
  // translates before the text is read.
  QStringList Shown() const {
    QStringList shown;
    for (int row = 0; row < List->ShownCount(); ++row)
      shown << List->Item(List->ShownItem(row));
    return shown;
  }
  // Works on the whole list, not on what is displayed, so choices hidden by the filter are
  // reported too. They come in list order, whatever order they were chosen in.
  QStringList Selected() const {
    QStringList selected;
    for (const qsizetype i : List->SelectedIndexes())
      selected << List->Item(i);
    return selected;
  }
};

} // namespace

// Each test builds its own window, and keys() builds one per data row, so no selection or filter
// text carries over from one case to the next.
class TestFilterLine : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void keys_data() {
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("shown"); // empty: every item
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<bool>("open");

    // Means "every item" only in rows that end with the filter closed. With the filter open, an
    // empty list means that no item is shown.
    const QStringList all;
    // The text is looked for anywhere in the item, which brings in Saint-Brévin, and the first
    // match in list order becomes the choice.
    QTest::newRow("one: first match selected")
        << false << QStringList{"bre"} << QStringList{"Brest", "Saint-Brévin", "Bréal"}
        << QStringList{"Brest"} << true;
    // Two steps go from Brest over Saint-Brévin to Bréal; the third finds no further match and
    // stays there.
    QTest::newRow("one: Down selects the next match")
        << false << QStringList{"bre", "<Down>", "<Down>", "<Down>"}
        << QStringList{"Brest", "Saint-Brévin", "Bréal"} << QStringList{"Bréal"} << true;
    QTest::newRow("one: accents and case ignored")
        << false << QStringList{"BREV"} << QStringList{"Saint-Brévin"}
        << QStringList{"Saint-Brévin"} << true;
    // The text becomes "le r", which Le Relecq-Kerhuon contains with its space.
    QTest::newRow("one: Space is typed")
        << false << QStringList{"le", "<Space>", "r"} << QStringList{"Le Relecq-Kerhuon"}
        << QStringList{"Le Relecq-Kerhuon"} << true;
    QTest::newRow("one: no match keeps the earlier choice")
        << false << QStringList{"zz"} << QStringList{} << QStringList{"Brest"} << true;
    QTest::newRow("one: a match, then none, keeps the match")
        << false << QStringList{"nan", "z"} << QStringList{} << QStringList{"Nantes"} << true;
    QTest::newRow("one: the kept choice shows again once the filter closes")
        << false << QStringList{"nan", "z", "<Esc>"} << all << QStringList{"Nantes"} << false;
    QTest::newRow("one: Escape keeps the choice")
        << false << QStringList{"nan", "<Esc>"} << all << QStringList{"Nantes"} << false;
    // "le" selects Le Relecq-Kerhuon, "l" goes back to Bréal, the first item with that letter, and
    // the empty text closes the filter with Bréal still chosen.
    QTest::newRow("one: each shorter text selects its first match, empty closes")
        << false << QStringList{"le", "<BS>", "<BS>"} << all << QStringList{"Bréal"} << false;
    // The "n" makes "ren", found in Rennes alone. Were it a new filter, Nantes and others would
    // show as well.
    QTest::newRow("one: typing in the list adds to an open filter")
        << false << QStringList{"re", "<List>", "n"} << QStringList{"Rennes"}
        << QStringList{"Rennes"} << true;
    QTest::newRow("one: Escape in the list closes an open filter")
        << false << QStringList{"nan", "<List>", "<Esc>"} << all << QStringList{"Nantes"} << false;
    QTest::newRow("one: typing after closing starts afresh")
        << false << QStringList{"re", "<Esc>", "nan"} << QStringList{"Nantes"}
        << QStringList{"Nantes"} << true;

    // Typing leaves the selection alone here: Brest stays chosen though hidden, and Ctrl+Space
    // acts on the current item, the first match.
    QTest::newRow("multi: selection kept, Ctrl+Space adds")
        << true << QStringList{"ren", "<C-Space>"} << QStringList{"Rennes"}
        << QStringList{"Brest", "Rennes"} << true;
    QTest::newRow("multi: Down moves without selecting")
        << true << QStringList{"bre", "<Down>", "<Down>", "<C-Space>"}
        << QStringList{"Brest", "Saint-Brévin", "Bréal"} << QStringList{"Brest", "Bréal"} << true;
    QTest::newRow("multi: Ctrl+Space takes a selected item off")
        << true << QStringList{"bre", "<C-Space>"} << QStringList{"Brest", "Saint-Brévin", "Bréal"}
        << QStringList{} << true;
    QTest::newRow("multi: Space is typed, nothing toggled")
        << true << QStringList{"le", "<Space>", "rel"} << QStringList{"Le Relecq-Kerhuon"}
        << QStringList{"Brest"} << true;
    // Nantes is added under one filter and Rennes under the next; three Backspaces then empty
    // "ren" and so close it. The result is in list order, not in order of choice.
    QTest::newRow("multi: hidden choices survive Escape")
        << true
        << QStringList{"nan", "<C-Space>", "<Esc>", "ren", "<C-Space>", "<BS>", "<BS>", "<BS>"}
        << all << QStringList{"Brest", "Rennes", "Nantes"} << false;
    // Nantes is chosen first and then hidden by "bre". Ctrl+A adds the three matches, leaves
    // Nantes selected and does not touch Rennes or Le Relecq-Kerhuon, which are hidden and were
    // not chosen.
    QTest::newRow("multi: Ctrl+A selects the items shown, the hidden kept")
        << true << QStringList{"nan", "<C-Space>", "<Esc>", "bre", "<C-A>"}
        << QStringList{"Brest", "Saint-Brévin", "Bréal"}
        << QStringList{"Brest", "Saint-Brévin", "Bréal", "Nantes"} << true;
    QTest::newRow("multi: Ctrl+A in the list without a filter selects every item")
        << true << QStringList{"<C-A>"} << all << Towns << false;
    QTest::newRow("one: Ctrl+Space keeps the single choice")
        << false << QStringList{"bre", "<C-Space>"} << QStringList{"Brest", "Saint-Brévin", "Bréal"}
        << QStringList{"Brest"} << true;
  }
  void keys() {
    QFETCH(bool, multi);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, selected);
    QFETCH(bool, open);
    TListWindow window(multi);
    QVERIFY(ShowActive(&window.Dialog));
    window.List->setFocus();
    window.Press(keys);
    // An empty expectation stands for all towns only when the filter ends closed; with it open the
    // comparison is with a truly empty list.
    QCOMPARE(window.Shown(), shown.isEmpty() && !open ? Towns : shown);
    QCOMPARE(window.Selected(), selected);
    QCOMPARE(window.Line->isVisible(), open);
    // The keyboard stays in the filter while it is open, and is back in the list after.
    QCOMPARE(QApplication::focusWidget(),
             open ? static_cast<QWidget *>(window.Line->LineEdit()) : window.List);
    // The count belongs to multiple selection; a single choice shows none even while the filter is
    // open.
    QCOMPARE(window.Line->CountLabel()->isVisible(), open && multi);
    if (open && multi)
      QCOMPARE(window.Line->CountLabel()->text(),
               QStringLiteral("%1 selected").arg(selected.size()));
  }

  // The filter line takes its height from the list and gives it back.
  void lineTakesItsHeightFromTheList() {
    TListWindow window(false);
    QVERIFY(ShowActive(&window.Dialog));
    window.List->setFocus();
    const QSize dialog = window.Dialog.size();
    const int closed = window.List->height();
    window.Press({QStringLiteral("b")});
    // The layout is redone from the event loop, so the new height has to be waited for, here and
    // when the line closes.
    QTRY_VERIFY(window.List->height() < closed);
    QCOMPARE(window.Dialog.size(), dialog);
    window.Press({QStringLiteral("<BS>")});
    QTRY_COMPARE(window.List->height(), closed);
  }

  // Return in the filter presses the default button; Escape closes the filter first and
  // only a second Escape reaches the window.
  void windowKeys() {
    TListWindow window(true);
    QVERIFY(ShowActive(&window.Dialog));
    window.List->setFocus();
    // Nothing in this window is connected to Ok, so the click is counted and the dialog stays up
    // with its filter open for the Escape steps.
    QSignalSpy clicked(window.Ok, &QPushButton::clicked);
    QSignalSpy rejected(&window.Dialog, &QDialog::rejected);
    window.Press({QStringLiteral("nan"), QStringLiteral("<Return>")});
    QCOMPARE(clicked.count(), 1);
    window.Press({QStringLiteral("<Esc>")});
    QCOMPARE(rejected.count(), 0);
    QVERIFY(window.Dialog.isVisible());
    window.Press({QStringLiteral("<Esc>")});
    QCOMPARE(rejected.count(), 1);
  }

  // A text that matches no item is said under it and the line grows by the message; both
  // are back once the text matches again. Return is still
  // the window's (it decides what to answer).
  void noMatchIsSaid_data() {
    QTest::addColumn<bool>("multi");
    QTest::newRow("one") << false;
    QTest::newRow("multi") << true;
  }
  void noMatchIsSaid() {
    QFETCH(bool, multi);
    TListWindow window(multi);
    window.Line->SetNoMatchText(QStringLiteral("No item matches"));
    QVERIFY(ShowActive(&window.Dialog));
    window.List->setFocus();
    window.Press({QStringLiteral("nan")});
    QTRY_VERIFY(window.Line->isVisible());
    // Both heights are taken with the filter open on a match, so that the later growth is due to
    // the message alone.
    const int line = window.Line->height();
    const int list = window.List->height();
    QVERIFY(!window.Line->MessageLabel()->isVisible());
    QVERIFY(!window.Line->ShowsNoItem());
    // Makes "nanzz"; the two Backspaces further down bring back "nan" and its match.
    window.Press({QStringLiteral("zz")});
    QVERIFY(window.Line->ShowsNoItem());
    QVERIFY(window.Line->MessageLabel()->isVisible());
    QCOMPARE(window.Line->MessageLabel()->text(), QStringLiteral("No item matches"));
    QTRY_VERIFY(window.Line->height() > line);
    // The whole message shows.
    QLabel *said = window.Line->MessageLabel();
    // The label wraps, so the height its text needs depends on the width it was given.
    QVERIFY(said->height() >= said->heightForWidth(said->width()));
    QSignalSpy clicked(window.Ok, &QPushButton::clicked);
    window.Press({QStringLiteral("<Return>")});
    QCOMPARE(clicked.count(), 1);
    window.Press({QStringLiteral("<BS>"), QStringLiteral("<BS>")});
    QVERIFY(!window.Line->ShowsNoItem());
    QVERIFY(!said->isVisible());
    QTRY_COMPARE(window.Line->height(), line);
    QTRY_COMPARE(window.List->height(), list);
  }
};

QUILLON_CONTROLS_TEST_MAIN(TestFilterLine)
#include "tst_filterline.moc"
