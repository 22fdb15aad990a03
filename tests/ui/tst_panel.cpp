// Panels and the window's alignment: top panels stacking in order, the bottom bar, the
// client filling the rest, hidden panels taking no space, right-anchored fields,
// right-aligned buttons with margins, and the flat top bevel; all by the panels' layout.

#include "controls/panel.h"
#include "controlstesting.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>

namespace {
TPanel *AddPanel(QWidget *host, const char *name, const char *align, int height, bool visible,
                 bool bevel = true) {
  auto *panel = new TPanel(host);
  panel->setObjectName(QLatin1String(name));
  panel->setProperty("qnAlign", QString::fromLatin1(align));
  panel->setGeometry(0, 0, 174, height);
  panel->SetTopBevel(bevel);
  panel->setVisible(visible);
  return panel;
}

// The window's seven panels at their design heights, with a button bar.
struct TWindow {
  QDialog Dialog;
  TPanel *Title, *Period, *Date, *Range, *Memo, *List, *Bottom;
  QPushButton *Ok, *Cancel;
  QWidget *Field; // anchored left, top and right in the date section
  TWindow() {
    Title = AddPanel(&Dialog, "PanTopFrmEditRoot", "top", 41, true, false);
    Period = AddPanel(&Dialog, "PanPeriod", "top", 51, false);
    Date = AddPanel(&Dialog, "PanDate", "top", 28, false);
    Range = AddPanel(&Dialog, "PanRange", "top", 50, false);
    Memo = AddPanel(&Dialog, "PanMemo", "top", 135, false);
    List = AddPanel(&Dialog, "PanList", "client", 152, false);
    Bottom = AddPanel(&Dialog, "PanBottom", "bottom", 28, true, false);
    Field = new QWidget(Date);
    Field->setGeometry(50, 4, 123, 21);
    Field->setProperty("qnAnchorRight", true);
    // Created in tab order, Ok first: their design places say Cancel is the rightmost.
    Ok = new QPushButton(QStringLiteral("&Ok"), Bottom);
    Ok->setGeometry(46, 3, 61, 22);
    Ok->setProperty("qnAlign", QStringLiteral("right"));
    Ok->setProperty("qnMargins", QRect(3, 3, 3, 3));
    Cancel = new QPushButton(QStringLiteral("&Cancel"), Bottom);
    Cancel->setGeometry(110, 3, 61, 22);
    Cancel->setProperty("qnAlign", QStringLiteral("right"));
    Cancel->setProperty("qnMargins", QRect(0, 3, 3, 3));
    Dialog.resize(174, 485);
    InstallChildAlignment(&Dialog);
  }
};

// Runs the layouts that changes asked for.
void LayOut() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}
} // namespace

class TestPanel : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void panelsStackAndFill_data();
  void panelsStackAndFill();
  void layoutFollowsRunTimeChanges();
  void anchoredFieldAndButtonsFollowWidth_data();
  void anchoredFieldAndButtonsFollowWidth();
  void bevelAndMarginBoundTheInnerArea();
  void sizeHintsStackTheShownChildren();
};

void TestPanel::panelsStackAndFill_data() {
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QRect>("section"); // the shown section's place
  QTest::newRow("none") << "" << QRect();
  QTest::newRow("period") << "PanPeriod" << QRect(0, 41, 174, 51);
  QTest::newRow("date") << "PanDate" << QRect(0, 41, 174, 28);
  QTest::newRow("memo") << "PanMemo" << QRect(0, 41, 174, 135);
  QTest::newRow("list fills the rest") << "PanList" << QRect(0, 41, 174, 485 - 41 - 28);
}

void TestPanel::panelsStackAndFill() {
  QFETCH(QString, shown);
  QFETCH(QRect, section);
  TWindow w;
  if (!shown.isEmpty()) w.Dialog.findChild<TPanel *>(shown)->show();
  QVERIFY(ShowActive(&w.Dialog));
  QCOMPARE(w.Title->geometry(), QRect(0, 0, 174, 41));
  QCOMPARE(w.Bottom->geometry(), QRect(0, 457, 174, 28));
  if (!shown.isEmpty()) QCOMPARE(w.Dialog.findChild<TPanel *>(shown)->geometry(), section);
  QCOMPARE(w.Cancel->geometry(), QRect(110, 3, 61, 22));
  QCOMPARE(w.Ok->geometry(), QRect(46, 3, 61, 22));
}

void TestPanel::layoutFollowsRunTimeChanges() {
  TWindow w;
  w.Date->show();
  w.List->show();
  QVERIFY(ShowActive(&w.Dialog));
  QCOMPARE(w.Date->geometry(), QRect(0, 41, 174, 28));
  QCOMPARE(w.List->geometry(), QRect(0, 69, 174, 457 - 69));

  // A taller title pushes the sections down; the list gives up the space. The layout runs
  // on the next pass of the event loop, as every Qt layout does.
  w.Title->setFixedHeight(80);
  LayOut();
  QCOMPARE(w.Date->geometry(), QRect(0, 80, 174, 28));
  QCOMPARE(w.List->geometry(), QRect(0, 108, 174, 457 - 108));

  // A hidden section takes no space; one shown later sits in its order.
  w.Date->hide();
  LayOut();
  QCOMPARE(w.List->geometry(), QRect(0, 80, 174, 457 - 80));
  w.Range->show();
  w.Period->show();
  LayOut();
  QCOMPARE(w.Period->geometry(), QRect(0, 80, 174, 51));
  QCOMPARE(w.Range->geometry(), QRect(0, 131, 174, 50));
  QCOMPARE(w.List->geometry(), QRect(0, 181, 174, 457 - 181));

  // The window's own resizing.
  w.Dialog.resize(300, 400);
  QCOMPARE(w.Bottom->geometry(), QRect(0, 372, 300, 28));
  QCOMPARE(w.Range->geometry(), QRect(0, 131, 300, 50));
  QCOMPARE(w.List->geometry(), QRect(0, 181, 300, 372 - 181));
}

void TestPanel::anchoredFieldAndButtonsFollowWidth_data() {
  QTest::addColumn<int>("width");
  QTest::newRow("design width") << 174;
  QTest::newRow("wider") << 400;
  QTest::newRow("narrower") << 150;
}

void TestPanel::anchoredFieldAndButtonsFollowWidth() {
  QFETCH(int, width);
  TWindow w;
  w.Date->show();
  w.Dialog.resize(width, 200);
  QVERIFY(ShowActive(&w.Dialog));
  // The field keeps its left edge and its 1-pixel distance to the right edge.
  QCOMPARE(w.Field->geometry(), QRect(50, 4, width - 1 - 50, 21));
  // Cancel 3 pixels from the right edge, Ok 3 pixels left of it; only the space left of
  // Ok changes.
  QCOMPARE(w.Cancel->geometry(), QRect(width - 3 - 61, 3, 61, 22));
  QCOMPARE(w.Ok->geometry(), QRect(width - 3 - 61 - 3 - 61, 3, 61, 22));
}

void TestPanel::bevelAndMarginBoundTheInnerArea() {
  TPanel panel;
  panel.SetColor(QColor(0xF7, 0xF7, 0xEF));
  panel.SetTopBevel(true);
  panel.SetInnerMargin(1);
  panel.resize(174, 152);
  auto *filling = new QWidget(&panel);
  filling->setProperty("qnAlign", QStringLiteral("client"));
  auto *placed = new QWidget(&panel); // placed by coordinates: the margin does not bind it
  placed->setGeometry(0, 2, 10, 10);
  InstallChildAlignment(&panel);
  QCOMPARE(panel.InnerRect(), QRect(0, 2, 174, 150));
  QCOMPARE(filling->geometry(), QRect(1, 3, 172, 148));
  QCOMPARE(placed->geometry(), QRect(0, 2, 10, 10));
  // A hidden panel lays out when it is asked to (or shown).
  panel.SetTopBevel(false);
  AlignChildren(&panel);
  QCOMPARE(filling->geometry(), QRect(1, 1, 172, 150));
  panel.SetTopBevel(true);

  // The bevel: a shadow line over a highlight line, then the panel's colour.
  filling->hide();
  placed->hide();
  const QImage image = panel.grab().toImage();
  const QColor shadow = image.pixelColor(10, 0);
  QVERIFY(shadow.lightness() < 200);
  QCOMPARE(image.pixelColor(10, 1), QColor(Qt::white));
  QCOMPARE(image.pixelColor(10, 2), QColor(0xF7, 0xF7, 0xEF));

  // With the parent's colour, the parent shows through.
  QWidget parent;
  parent.setAutoFillBackground(true);
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(10, 200, 30));
  parent.setPalette(palette);
  parent.resize(50, 50);
  auto *child = new TPanel(&parent);
  child->SetColor(Qt::white);
  child->SetParentColor(true);
  child->setGeometry(0, 0, 50, 50);
  QCOMPARE(parent.grab().toImage().pixelColor(25, 25), QColor(10, 200, 30));
}

// The layout asks for what its shown children ask for: the heights of the top and bottom
// ones, one above the other, and the wider of them and the middle band; a top child whose
// height depends on its width (wrapped text) makes the layout's height depend on it too.
void TestPanel::sizeHintsStackTheShownChildren() {
  TWindow w;
  w.Date->show();
  auto *layout = qobject_cast<TAlignLayout *>(w.Dialog.layout());
  QVERIFY(layout != nullptr);
  QCOMPARE(layout->sizeHint().height(), 41 + 28 + 28);
  QCOMPARE(layout->minimumSize().height(), 41 + 28 + 28);
  QVERIFY(!layout->hasHeightForWidth());
  QCOMPARE(layout->RightAlignedWidth(), 0);
  QCOMPARE(RightAlignedWidth(w.Bottom), 3 + 61 + 3 + 0 + 61 + 3);

  QWidget host;
  auto *title = new QLabel(QStringLiteral("A title long enough to wrap onto several lines"), &host);
  title->setWordWrap(true);
  title->setProperty("qnAlign", QStringLiteral("top"));
  auto *rest = new QWidget(&host);
  rest->setProperty("qnAlign", QStringLiteral("client"));
  InstallChildAlignment(&host);
  // Its design height is fixed; a title that grows with its text takes the fixed height off.
  title->setMinimumHeight(0);
  title->setMaximumHeight(QWIDGETSIZE_MAX);
  auto *hosted = qobject_cast<TAlignLayout *>(host.layout());
  QVERIFY(hosted->hasHeightForWidth());
  const int narrow = hosted->heightForWidth(60);
  QVERIFY2(narrow > hosted->heightForWidth(600), qPrintable(QString::number(narrow)));
  host.resize(60, 300);
  AlignChildren(&host);
  QCOMPARE(title->height(), narrow);
  QCOMPARE(rest->geometry(), QRect(0, narrow, 60, 300 - narrow));

  // A panel whose client wraps its text has a height for its width too, as a top child of
  // the window would take it.
  TPanel panel;
  panel.SetTopBevel(true);
  auto *text = new QLabel(title->text(), &panel);
  text->setWordWrap(true);
  text->setProperty("qnAlign", QStringLiteral("client"));
  InstallChildAlignment(&panel);
  QVERIFY(panel.hasHeightForWidth());
  QCOMPARE(panel.heightForWidth(60), TPanel::BevelWidth + text->heightForWidth(60));
  QVERIFY(panel.heightForWidth(60) > panel.heightForWidth(600));
}

QUILLON_CONTROLS_TEST_MAIN(TestPanel)
#include "tst_panel.moc"
