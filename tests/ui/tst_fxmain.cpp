// The Selector window: how the request sets it up (the section shown, the size, limits and
// border, the focus order, the title, the design's texts, fonts and colours, the icons, the
// centring on the screen), and how Ok, Cancel and a close request end it (the bytes of
// in.data, the fields' rejections, the keys).

#include "controls/action.h"
#include "controls/dateedit.h"
#include "controls/filterline.h"
#include "controls/listbox.h"
#include "controls/memo.h"
#include "controls/panel.h"
#include "controls/spinedit.h"
#include "controlstesting.h"
#include "i18n/gnugettext.h"
#include "platform/errors.h"
#include "platform/helperthreads.h"
#include "selector/fxmain.h"
#include "selector/fxmainform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>
#include <numeric>

namespace {

// A working directory of its own holding the request, for the life of one window.
class TWorkDir {
public:
  // Must be made before the window: a TFrmMain built without arguments takes its request from
  // out.data in the current directory. The lines are joined with CR LF, with none after the last,
  // and an empty request gives an empty file.
  explicit TWorkDir(const QStringList &request, bool withRequest = true) {
    // Read before the switch, since the destructor has to return there.
    FPrevious = QDir::currentPath();
    QDir::setCurrent(FDir.path());
    if (withRequest) {
      QFile file(FDir.filePath(QStringLiteral("out.data")));
      if (file.open(QIODevice::WriteOnly))
        file.write(request.join(QStringLiteral("\r\n")).toUtf8());
    }
  }
  // Runs before FDir is destroyed, so the process has left the folder by the time it is removed.
  ~TWorkDir() { QDir::setCurrent(FPrevious); }
  bool Valid() const { return FDir.isValid(); }

  // A full path, so it stays right whatever the current directory is. One test also puts a folder
  // at this place to make writing fail.
  QString AnswerPath() const { return FDir.filePath(QStringLiteral("in.data")); }
  // True for anything that stands at the path, a folder included.
  bool HasAnswer() const { return QFileInfo::exists(AnswerPath()); }
  // A missing file reads as "<no answer>", which keeps it apart from an answer that was written
  // but is empty; some requests expect the latter.
  QByteArray Answer() const {
    QFile file(AnswerPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no answer>");
  }
  // Plants an earlier answer, so that a test can tell whether the window replaced it whole or left
  // it alone. Opening for writing cuts off any former content.
  void WriteAnswer(const QByteArray &bytes) const {
    QFile file(AnswerPath());
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  }

private:
  // Deletes the folder with its request and answer when the object goes.
  QTemporaryDir FDir;
  QString FPrevious;
};

// Numbers start at 1 while list indexes start at 0: "Item 250" is item 249. The starting selection
// tests count on this.
QStringList Items(int count) {
  QStringList items;
  for (int i = 1; i <= count; ++i)
    items << QStringLiteral("Item %1").arg(i);
  return items;
}

// The names that FocusedControl reports; any other widget is passed over on the way up to its
// parents.
const QStringList ControlNames = {
    QStringLiteral("DateEditFrom"), QStringLiteral("DateEditTo"),  QStringLiteral("DateEditDate"),
    QStringLiteral("SpinEditMin"),  QStringLiteral("SpinEditMax"), QStringLiteral("ListBox"),
    QStringLiteral("BtnOk"),        QStringLiteral("BtnCancel"),   QStringLiteral("Memo")};

// The design control that holds the focus (the field around a focused inner editor).
QString FocusedControl() {
  // A date or spin field gives the focus to an editor inside it, so the search climbs from the
  // focused widget to the first named control: the editor within DateEditFrom reports
  // "DateEditFrom".
  for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (ControlNames.contains(w->objectName())) return w->objectName();
  }
  // Reached when nothing has the focus, or when it is on something outside the known controls, so
  // that a stray stop in the Tab order shows up in a comparison.
  return QStringLiteral("<none>");
}

// isVisibleTo tells whether a panel would show if the window did, so this works on windows never
// put on screen. Calling Form() makes the sections that were not yet made.
QStringList VisibleSections(const TFrmMain &window) {
  QStringList shown;
  for (const TPanel *panel :
       {window.Form().PanPeriod, window.Form().PanDate, window.Form().PanRange,
        window.Form().PanMemo, window.Form().PanList}) {
    if (panel->isVisibleTo(&window)) shown << panel->objectName();
  }
  return shown;
}

// Types into a field as the user does: into its editor, replacing what it holds.
void TypeInto(QWidget *field, const QString &text) {
  QLineEdit *edit = field->findChild<QLineEdit *>();
  // Moving the focus makes the field left behind commit its entry, which the range tests use when
  // they type into both fields.
  edit->setFocus(Qt::TabFocusReason);
  // Without this the typed text would be put into the starting value instead of replacing it.
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

// Compiles the program's French catalogue into a folder and reads texts from there.
bool UseFrenchCatalogue(const QTemporaryDir &catalogues) {
  // Gettext looks for a language's texts in <language>/LC_MESSAGES, so the folders have to exist
  // before msgfmt writes there. The caller keeps the temporary folder alive for as long as it
  // needs the texts.
  if (!QDir().mkpath(catalogues.filePath(QStringLiteral("fr/LC_MESSAGES")))) return false;
  // Anything but 0 is a failure, including the negative values that execute returns when msgfmt
  // cannot be started or crashes.
  const int status = QProcess::execute(
      QStringLiteral("msgfmt"),
      {QStringLiteral("-o"), catalogues.filePath(QStringLiteral("fr/LC_MESSAGES/default.mo")),
       QStringLiteral(QUILLON_SOURCE_DIR "/locale/fr.po")});
  SetCatalogueDirectory(catalogues.path());
  return status == 0;
}

// What a window grab shows at a point.
QColor PixelAt(QWidget *widget, QPoint at) {
  // grab() paints the widget into a picture, so the window need not be on screen.
  return widget->grab().toImage().pixelColor(at);
}

} // namespace

// The tests up to the icons and centring mostly hand the request to the constructor and look at
// the window made from it. Those from okWritesTheAnswer on mostly put the request in a TWorkDir,
// show the window, drive it by keys and mouse, and read in.data back. Each test makes its own
// windows, while the locale, the catalogue folder, the language and the recorded boxes are shared
// by the process.
class TestFrmMain : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Runs before each test and each data row. It undoes the locale set by rangeEntries and a
  // catalogue folder left by a failed test, and empties the record of message boxes. The current
  // language is not reset here, so tests that change it put it back themselves.
  void init() {
    QLocale::setDefault(QLocale::c());
    SetCatalogueDirectory(QString());
    TBoxRecorder::Take();
  }

  // Sizes are those of the whole window, frame included. An empty section means that no panel
  // shows.
  void setUpShapesTheWindow_data() {
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QSize>("outerSize");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QSize>("minOuter"); // invalid: no limits
    QTest::addColumn<QSize>("maxOuter");

    // Eighty of the widest letters, to go well past the maximum width of a list window.
    const QString longItem(80, u'W');
    // Little content gets the minimum, 150 x 200.
    QTest::newRow("multi.list, three short items")
        << QStringList{"type=multi.list", "list=Red;Green;Blue"} << "PanList" << QSize(150, 200)
        << false << QSize(150, 200) << QSize(400, 550);
    // Many short items reach the maximum height, 550, while the width stays at its minimum.
    QTest::newRow("list, 30 items")
        << QStringList{"type=list", "list=" + Items(30).join(u';')} << "PanList" << QSize(150, 550)
        << false << QSize(150, 200) << QSize(400, 550);
    // The other way round: the width stops at 400, and two items leave the height at 200.
    QTest::newRow("list, an item wider than the maximum")
        << QStringList{"type=list", "list=a;" + longItem} << "PanList" << QSize(400, 200) << false
        << QSize(150, 200) << QSize(400, 550);
    // A width below the minimum replaces both width limits, so only the height can still be
    // changed.
    QTest::newRow("list, title.width below the minimum")
        << QStringList{"type=list", "list=a;b", "title.width=140"} << "PanList" << QSize(140, 200)
        << false << QSize(140, 200) << QSize(140, 550);
    // A width above the maximum raises the maximum to 600; the minimum stays at 150.
    QTest::newRow("list, title.width above the maximum")
        << QStringList{"type=list", "list=a;b", "title.width=600"} << "PanList" << QSize(600, 200)
        << false << QSize(150, 200) << QSize(600, 550);
    QTest::newRow("period") << QStringList{"type=period", "period.from=NA", "period.to=31/12/2012"}
                            << "PanPeriod" << QSize(182, 150) << true << QSize() << QSize();
    QTest::newRow("date") << QStringList{"type=date", "date=05/03/2012"} << "PanDate"
                          << QSize(182, 127) << true << QSize() << QSize();
    // The window is 39 pixels higher than the date window above, 166 against 127, which is what a
    // title of 80 adds to the usual 41.
    QTest::newRow("date, title.height=80")
        << QStringList{"type=date", "date=NA", "title.height=80"} << "PanDate" << QSize(182, 166)
        << true << QSize() << QSize();
    QTest::newRow("range") << QStringList{"type=range", "range.min=1", "range.max=10"} << "PanRange"
                           << QSize(182, 149) << true << QSize() << QSize();
    QTest::newRow("memo") << QStringList{"type=memo", "memo=text"} << "PanMemo" << QSize(182, 234)
                          << true << QSize() << QSize();
    // The requested width changes nothing in the height, still 234.
    QTest::newRow("memo, title.width=300")
        << QStringList{"type=memo", "memo=", "title.width=300"} << "PanMemo" << QSize(300, 234)
        << true << QSize() << QSize();
    // The type is compared with its letter case: "List" matches no section, and the window keeps
    // the design size and can be resized.
    QTest::newRow("type in other letter case") << QStringList{"type=List", "list=a"} << ""
                                               << QSize(182, 515) << false << QSize() << QSize();
    QTest::newRow("no type") << QStringList{"title=Hello"} << "" << QSize(182, 515) << false
                             << QSize() << QSize();
  }

  void setUpShapesTheWindow() {
    QFETCH(QStringList, request);
    QFETCH(QString, section);
    QFETCH(QSize, outerSize);
    QFETCH(bool, fixed);
    QFETCH(QSize, minOuter);
    QFETCH(QSize, maxOuter);

    // Never shown in this test: the size, limits and panels have to be right once the constructor
    // returns.
    TFrmMain window(request);
    QCOMPARE(VisibleSections(window), section.isEmpty() ? QStringList() : QStringList{section});
    QCOMPARE(QSize(window.OuterWidth(), window.OuterHeight()), outerSize);
    QCOMPARE(window.SingleBorder(), fixed);
    const QSize frame(TFrmMain::FrameWidth, TFrmMain::FrameHeight);
    if (fixed) {
      // A fixed window is one whose smallest and largest sizes are both its present size.
      QCOMPARE(window.minimumSize(), window.size());
      QCOMPARE(window.maximumSize(), window.size());
    } else if (minOuter.isValid()) {
      // Qt's limits hold for the client area, so the frame is added before comparing with the
      // outer sizes of the data.
      QCOMPARE(window.minimumSize() + frame, minOuter);
      QCOMPARE(window.maximumSize() + frame, maxOuter);
    } else {
      // No limits but one: never narrower or lower than the buttons need to be whole.
      QCOMPARE(window.minimumSize() + frame, QSize(131, 28) + frame);
      QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    // The panels: title at the top, the section right below it, the button bar at the bottom
    // with the buttons at the right edge, 61 x 22 with gaps of 3 pixels.
    const int clientWidth = window.width();
    // Read from the panel, since title.height and a long title change it.
    const int titleHeight = window.Form().PanTopFrmEditRoot->height();
    QCOMPARE(window.Form().PanTopFrmEditRoot->geometry(), QRect(0, 0, clientWidth, titleHeight));
    QCOMPARE(window.Form().PanBottom->geometry(), QRect(0, window.height() - 28, clientWidth, 28));
    if (!section.isEmpty()) {
      const auto *shown = window.findChild<TPanel *>(section);
      QCOMPARE(shown->y(), titleHeight);
      QCOMPARE(shown->width(), clientWidth);
      // A list takes the height left between the title and the buttons. Any other section has its
      // own height, and the window is the sum of the three parts.
      if (section == u"PanList")
        QCOMPARE(shown->height(), window.height() - titleHeight - 28);
      else
        QCOMPARE(window.height(), titleHeight + shown->height() + 28);
    }
    // In a client area 174 wide, Cancel starts at 174 - 3 - 61 = 110 and Ok at 110 - 3 - 61 = 46.
    // The least width of 131 is two buttons and three gaps, and the bar's 28 is a button of 22
    // with 3 above and below.
    QCOMPARE(window.Form().BtnCancel->geometry(), QRect(clientWidth - 3 - 61, 3, 61, 22));
    QCOMPARE(window.Form().BtnOk->geometry(), QRect(clientWidth - 3 - 61 - 3 - 61, 3, 61, 22));
  }

  void widerWindowWidensTheFields() {
    TFrmMain window(QStringList{"type=range", "range.min=0", "range.max=9", "title.width=300"});
    // Fields keep their left edge (the design's 50, or further right where "Between" needs
    // the width, both alike) and a 1-pixel gap to the right; labels stay put.
    for (TSpinEdit *field : {window.Form().SpinEditMin, window.Form().SpinEditMax}) {
      QVERIFY(field->x() >= 50);
      QCOMPARE(field->x(), window.Form().SpinEditMin->x());
      // right() is the last column inside the field, one less than x plus width. With the window's
      // last column at width() - 1, this leaves exactly one column free.
      QCOMPARE(field->geometry().right(), window.width() - 2);
    }
    QCOMPARE(window.Form().cxLabel3->pos(), QPoint(2, 6));
    // Labels are placed from the left, so the extra width of 300 does not move them.
    QCOMPARE(window.Form().cxLabel2->pos(), QPoint(2, 27));

    // A list window follows the user's resizing within its limits.
    TFrmMain list(QStringList{"type=list", "list=a;b;c"});
    // Shown first, so that the resizes below are laid out at once as they would be for the user.
    QVERIFY(ShowActive(&list));
    list.resize(250, 300);
    QCOMPARE(list.Form().ListBox->width(), 250 - 2);
    // The button's last column is 246, which leaves columns 247 to 249 as the gap of 3.
    QCOMPARE(list.Form().BtnCancel->geometry().right(), 250 - 4);
    // Far beyond the limits on purpose: the window has to stop at its maximum by itself.
    list.resize(1000, 1000);
    QCOMPARE(QSize(list.OuterWidth(), list.OuterHeight()), QSize(400, 550));
    list.hide();
  }

  // Each order begins with the control that has the focus when the window opens. For a memo that
  // is Ok, and the memo itself comes last.
  void focusOrder_data() {
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("list") << QStringList{"type=list", "list=a;b"}
                          << QStringList{"ListBox", "BtnOk", "BtnCancel"};
    QTest::newRow("multi.list") << QStringList{"type=multi.list", "list=a;b"}
                                << QStringList{"ListBox", "BtnOk", "BtnCancel"};
    QTest::newRow("period") << QStringList{"type=period", "period.from=NA", "period.to=NA"}
                            << QStringList{"DateEditFrom", "DateEditTo", "BtnOk", "BtnCancel"};
    QTest::newRow("date") << QStringList{"type=date", "date=NA"}
                          << QStringList{"DateEditDate", "BtnOk", "BtnCancel"};
    QTest::newRow("range") << QStringList{"type=range", "range.min=1", "range.max=5"}
                           << QStringList{"SpinEditMin", "SpinEditMax", "BtnOk", "BtnCancel"};
    QTest::newRow("memo") << QStringList{"type=memo", "memo=x"}
                          << QStringList{"BtnOk", "BtnCancel", "Memo"};
    QTest::newRow("none") << QStringList{"type=nothing"} << QStringList{"BtnOk", "BtnCancel"};
  }

  void focusOrder() {
    QFETCH(QStringList, request);
    QFETCH(QStringList, order);
    TFrmMain window(request);
    QVERIFY(ShowActive(&window));
    QCOMPARE(FocusedControl(), order.first());
    QStringList forward{FocusedControl()};
    // As many Tabs as there are stops, so the chain has to close on the first one. For a list this
    // gives ListBox, BtnOk, BtnCancel, ListBox; an extra stop would shift the sequence.
    for (qsizetype i = 0; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      forward << FocusedControl();
    }
    QCOMPARE(forward, order + QStringList{order.first()});
    QStringList backward{FocusedControl()};
    for (qsizetype i = 0; i < order.size(); ++i) {
      // Shift+Tab reaches a widget as the Backtab key, still with Shift held.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      backward << FocusedControl();
    }
    QStringList reversed(order.rbegin(), order.rend());
    // Going back from the first stop visits the last one next, so the expected sequence is the
    // first stop followed by the whole order reversed.
    QCOMPARE(backward, QStringList{order.first()} + reversed);
    window.hide();
  }

  // The field names one control of the section shown and is empty where there is none. It has to
  // be one of the five names that madeSections looks for.
  void shownAsWhenEverySectionIsMade_data() {
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("field");
    QTest::newRow("period") << QStringList{"type=period", "period.from=NA", "period.to=31/12/2012"}
                            << QStringLiteral("DateEditFrom");
    QTest::newRow("date.us") << QStringList{"type=date", "date=05/03/2012", "lang=us"}
                             << QStringLiteral("DateEditDate");
    QTest::newRow("range") << QStringList{"type=range", "range.min=0.5", "range.max=2.5"}
                           << QStringLiteral("SpinEditMin");
    QTest::newRow("memo") << QStringList{"type=memo", "memo=first words"} << QStringLiteral("Memo");
    QTest::newRow("list") << QStringList{"type=list", "list=Brest;Rennes"}
                          << QStringLiteral("ListBox");
    QTest::newRow("none.us") << QStringList{"type=nothing", "lang=us"} << QString();
  }

  // A window makes the controls of the section it shows only; one whose other sections are
  // made as well (they stay hidden) shows the same: the same controls in the same places, the
  // same faces resolved, the same picture. The title, the buttons and the shown field resolve
  // the design's faces.
  void shownAsWhenEverySectionIsMade() {
    QFETCH(QStringList, request);
    QFETCH(QString, field);
    // Form() must not be called on this window: the call would make the remaining sections, and
    // the two windows would no longer differ. Its controls are looked up with findChild instead.
    TFrmMain alone(QStringList{request} << QStringLiteral("title=Choisissez"));
    TFrmMain complete(QStringList{request} << QStringLiteral("title=Choisissez"));
    // Called for its effect alone: it makes the sections that the request does not show.
    complete.Form();

    // Looks for one control from each of the five sections, so the length of the result is the
    // number of sections made.
    const auto madeSections = [](const TFrmMain &window) {
      QStringList made;
      for (const char *name : {"DateEditFrom", "DateEditDate", "SpinEditMin", "Memo", "ListBox"})
        if (window.findChild<QWidget *>(QLatin1StringView(name)) != nullptr)
          made << QLatin1StringView(name);
      return made;
    };
    QCOMPARE(madeSections(alone), field.isEmpty() ? QStringList() : QStringList{field});
    QCOMPARE(madeSections(complete).size(), 5);

    // Every control shown: its class, name, place in the window and resolved face.
    const auto shown = [](const TFrmMain &window) {
      QStringList controls;
      // The search goes down through all levels, so the editors inside the fields are compared as
      // well. The order of the children counts too, as the lists are compared as they stand.
      for (const QWidget *w : window.findChildren<QWidget *>()) {
        // Leaves out the extra sections of the complete window, which exist there but are hidden.
        if (!w->isVisibleTo(&window)) continue;
        // Gives the face that the system really picked, not the one asked for.
        const QFontInfo face(w->font());
        // Positions are turned into window coordinates, so that a control is compared by where it
        // appears and not by its place in its parent.
        const QRect place(w->mapTo(&window, QPoint(0, 0)), w->size());
        controls << QStringLiteral("%1 %2 %3,%4 %5x%6 %7 %8px")
                        .arg(QLatin1StringView(w->metaObject()->className()), w->objectName())
                        .arg(place.x())
                        .arg(place.y())
                        .arg(place.width())
                        .arg(place.height())
                        .arg(face.family())
                        .arg(face.pixelSize());
      }
      return controls;
    };
    QCOMPARE(shown(alone), shown(complete));
    QCOMPARE(alone.grab().toImage(), complete.grab().toImage());

    // The design's face is resolved in the same way before comparing, so the test also holds on a
    // machine without Tahoma or Verdana, where both sides get the same substitute.
    const auto sameFace = [](const QWidget *widget, const QString &family, int pixelSize) {
      QFont design(family);
      design.setPixelSize(pixelSize);
      const QFontInfo resolved(widget->font()), expected(design);
      return resolved.family() == expected.family() && resolved.pixelSize() == expected.pixelSize();
    };
    QVERIFY(sameFace(alone.findChild<QWidget *>(QStringLiteral("LblTitle")),
                     QStringLiteral("Tahoma"), 11));
    QVERIFY(sameFace(alone.findChild<QWidget *>(QStringLiteral("BtnOk")), QStringLiteral("Verdana"),
                     11));
    // The labels and the list: the toolkit's face at 8 points.
    QFont eightPoints = QApplication::font();
    eightPoints.setPointSize(8);
    QList<QWidget *> inEightPoints;
    // The title is left out because it has a face of its own, checked above.
    for (QLabel *label : alone.findChildren<QLabel *>())
      if (label->isVisibleTo(&alone) && label->objectName() != QStringLiteral("LblTitle"))
        inEightPoints << label;
    if (field == QStringLiteral("ListBox")) inEightPoints << alone.findChild<QWidget *>(field);
    // Guards the loop below against passing with nothing to check: apart from the memo and the
    // window without a section, there has to be at least one label or list.
    QCOMPARE(inEightPoints.isEmpty(), field.isEmpty() || field == QStringLiteral("Memo"));
    for (const QWidget *widget : inEightPoints) {
      QCOMPARE(widget->font().pointSize(), 8);
      QCOMPARE(QFontInfo(widget->font()).family(), QFontInfo(eightPoints).family());
      QCOMPARE(QFontInfo(widget->font()).pointSize(), 8);
    }
    // The face is checked on the field's inner widget, where the text is shown, not on the frame
    // around it.
    if (!field.isEmpty() && field != QStringLiteral("ListBox"))
      QVERIFY(sameFace(alone.findChild<QWidget *>(field)->findChild<QWidget *>(),
                       QStringLiteral("Verdana"), 11));
  }

  // scrollExtra is how many pixels the scroll width goes beyond the widest item: none for
  // multi.list, 5 for list.
  void listSetUp_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<int>("scrollExtra");
    QTest::newRow("multi.list") << "multi.list" << true << 0;
    QTest::newRow("list") << "list" << false << 5;
  }

  void listSetUp() {
    QFETCH(QString, type);
    QFETCH(bool, multi);
    QFETCH(int, scrollExtra);
    TFrmMain window(QStringList{"type=" + type, "list=Red;Green and more;Blue"});
    TListBox *list = window.Form().ListBox;
    QCOMPARE(list->MultiSelect(), multi);
    QCOMPARE(list->Items().ToStringList(), QStringList({"Red", "Green and more", "Blue"}));
    // Without list.selected the first item starts out selected, in both modes.
    QCOMPARE(list->SelectedIndexes(), std::vector<qsizetype>{0});
    // The widest item is measured with the list's own TextWidth, so the expected scroll width does
    // not depend on the fonts installed.
    int widest = 0;
    for (const QString &item : list->Items().ToStringList())
      widest = qMax(widest, list->TextWidth(item));
    QCOMPARE(list->ScrollWidth(), widest + scrollExtra);
    QCOMPARE(list->font().pointSize(), 8);
  }

  // Each block has its own scope, so one window is gone before the next is made.
  void fieldsSetUp() {
    {
      TFrmMain window(QStringList{"type=period", "period.from=NA", "period.to=31/12/2012"});
      QVERIFY(window.Form().DateEditFrom->IsEmpty());
      // Request dates are written day first: 31/12/2012 is the last day of December.
      QCOMPARE(window.Form().DateEditTo->Date(), std::optional<QDate>(QDate(2012, 12, 31)));
    }
    {
      TFrmMain window(QStringList{"type=range", "range.type=1", "range.min=0.5", "range.max=2.5"});
      // Both fields carry both bounds; only their starting values differ, the lower bound in one
      // and the upper bound in the other.
      for (TSpinEdit *field : {window.Form().SpinEditMin, window.Form().SpinEditMax}) {
        QCOMPARE(field->ValueType(), TSpinEdit::TValueType::Float);
        QCOMPARE(field->MinValue(), std::optional<double>(0.5));
        QCOMPARE(field->MaxValue(), std::optional<double>(2.5));
      }
      QCOMPARE(window.Form().SpinEditMin->Value(), 0.5);
      QCOMPARE(window.Form().SpinEditMax->Value(), 2.5);
    }
    {
      // The same keys with range.type 0 give whole numbers.
      TFrmMain window(QStringList{"type=range", "range.type=0", "range.min=1", "range.max=10"});
      QCOMPARE(window.Form().SpinEditMax->ValueType(), TSpinEdit::TValueType::Integer);
      QCOMPARE(window.Form().SpinEditMin->IntValue(), 1);
      QCOMPARE(window.Form().SpinEditMax->IntValue(), 10);
    }
    {
      TFrmMain window(QStringList{"type=memo", "memo=first words"});
      QCOMPARE(window.Form().Memo->Text(), QStringLiteral("first words"));
    }
  }

  void designWithoutSetUp() {
    // No request at all: an empty title, no section, the design size, nothing in the fields.
    TFrmMain window(QStringList{});
    QCOMPARE(window.Form().LblTitle->text(), QString());
    QVERIFY(VisibleSections(window).isEmpty());
    // This is the client size. The rows without a section in setUpShapesTheWindow expect 182 x 515
    // outside, so the frame accounts for 8 and 30 pixels.
    QCOMPARE(window.size(), QSize(174, 485));
    QCOMPARE(window.Form().ListBox->Count(), 0);
    QVERIFY(window.Form().DateEditDate->IsEmpty());
    // The lower field starts with the design's 150, while the upper one has no value at all.
    QCOMPARE(window.Form().SpinEditMin->IntValue(), 150);
    QVERIFY(!window.Form().SpinEditMax->HasValue());

    QCOMPARE(window.windowTitle(), QStringLiteral("Selector"));
    // CustomizeWindowHint switches off the usual title bar buttons, so that only the hints given
    // with it count: here a title, but no close, system menu, minimise or maximise button.
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinMaxButtonsHint));

    // family() returns the name asked for, so this holds even where Verdana is not installed.
    QCOMPARE(window.font().family(), QStringLiteral("Verdana"));
    QCOMPARE(window.font().pixelSize(), 11);
    QCOMPARE(window.Form().BtnOk->font().pixelSize(), 11);
    QCOMPARE(window.Form().LblTitle->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(window.Form().LblTitle->font().pixelSize(), 11);
    for (QLabel *label : {window.Form().LbleEditFrom, window.Form().LbleEditTo,
                          window.Form().cxLabel1, window.Form().cxLabel3, window.Form().cxLabel2})
      QCOMPARE(label->font().pointSize(), 8);

    QCOMPARE(window.Form().BtnOk->text(), QStringLiteral("&Ok"));
    QCOMPARE(window.Form().BtnCancel->text(), QStringLiteral("&Cancel"));
    QCOMPARE(window.Form().BtnOk->toolTip(),
             QStringLiteral("Confirm modification and close the dialog box"));
    QCOMPARE(window.Form().BtnCancel->toolTip(),
             QStringLiteral("Cancel modification and close the dialog box"));
    QVERIFY(window.Form().BtnOk->isDefault());
    // The actions sit in no widget and have no shortcut, so no key triggers them directly. Alt+O
    // and Alt+C work through the marked letters in the buttons' texts.
    for (TAction *action : {window.ActModalOk, window.ActModalCancel}) {
      QCOMPARE(action->parent(), window.ActionList);
      QCOMPARE(action->Category(), QStringLiteral("Action Modal"));
      QVERIFY(action->associatedObjects().isEmpty());
      QVERIFY(action->shortcut().isEmpty());
    }
    // The actions carry the same texts as the buttons; comparing the two keeps them from drifting
    // apart.
    QCOMPARE(window.ActModalOk->text(), window.Form().BtnOk->text());
    QCOMPARE(window.ActModalCancel->toolTip(), window.Form().BtnCancel->toolTip());

    // Each field is named by its label; no label takes the focus.
    QCOMPARE(window.Form().LbleEditFrom->buddy(), window.Form().DateEditFrom);
    // The buddy is also where an accelerator in the label's text would send the focus.
    QCOMPARE(window.Form().cxLabel2->buddy(), window.Form().SpinEditMax);
    for (QLabel *label : window.findChildren<QLabel *>())
      QCOMPARE(label->focusPolicy(), Qt::NoFocus);
  }

  void colours() {
    TFrmMain window(QStringList{"type=date", "date=NA"});
    const QColor windowColour(247, 247, 239);
    // A point at the right edge of the title, beyond the text of a short or empty title.
    QCOMPARE(PixelAt(&window, QPoint(window.width() - 1, 20)), QColor(Qt::white));
    // Between the label and the field of the date section, and left of the buttons.
    QCOMPARE(PixelAt(&window, QPoint(46, window.Form().PanDate->y() + 14)), windowColour);
    QCOMPARE(PixelAt(&window, QPoint(10, window.Form().PanBottom->y() + 14)), windowColour);
    // The section's flat top bevel: a darker line over a light one.
    const QColor bevel = PixelAt(&window, QPoint(46, window.Form().PanDate->y()));
    // The window colour has a lightness of 243, the mean of 247 and 239, so the line has to be
    // below 203. The margin leaves the exact shade to the style.
    QVERIFY2(bevel.lightness() < windowColour.lightness() - 40, qPrintable(bevel.name()));
  }

  // "&O" underlines the O, while "&&" shows a single ampersand and underlines nothing.
  void titleShowsTheAcceleratorMark_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("plain"); // what shows, without the underline
    QTest::addColumn<bool>("underlined");
    QTest::newRow("accelerator") << "&Ok then"
                                 << "Ok then" << true;
    QTest::newRow("double ampersand") << "Salt && pepper"
                                      << "Salt & pepper" << false;
    QTest::newRow("no mark") << "Plain"
                             << "Plain" << false;
  }

  void titleShowsTheAcceleratorMark() {
    QFETCH(QString, title);
    QFETCH(QString, plain);
    QFETCH(bool, underlined);
    TFrmMain window(QStringList{"title=" + title});
    TTitleLabel *label = window.Form().LblTitle;
    // The text stays as the request has it, for the translation pass.
    QCOMPARE(label->text(), title);

    // The label is drawn without its window background, so that the white fill stays behind the
    // text just as in the reference picture.
    QImage shown(label->size(), QImage::Format_ARGB32);
    shown.fill(Qt::white);
    label->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage reference(label->size(), QImage::Format_ARGB32);
    reference.fill(Qt::white);
    {
      QPainter painter(&reference);
      painter.setFont(label->font());
      painter.setPen(label->palette().color(QPalette::WindowText));
      // Plain text drawn with the label's own font, colour, alignment and wrapping. Any difference
      // between the two pictures can then only come from the accelerator mark.
      painter.drawText(label->contentsRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       plain);
    }
    // With no mark to draw, both pictures must match pixel for pixel.
    if (!underlined) {
      QCOMPARE(shown, reference);
      return;
    }
    // The same text, plus dark pixels under the first letter only.
    int extra = 0;
    // Each differing pixel has to be darker than in the reference, lie within the width of the
    // first letter and not be above the baseline. The 2 extra columns allow for an underline that
    // reaches slightly past the letter.
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        if (shown.pixel(x, y) == reference.pixel(x, y)) continue;
        QVERIFY2(qGray(shown.pixel(x, y)) < qGray(reference.pixel(x, y)), "the mark only adds ink");
        QVERIFY2(x < label->fontMetrics().horizontalAdvance(u'O') + 2,
                 qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
        QVERIFY(y > label->fontMetrics().ascent() - 1);
        ++extra;
      }
    }
    // Without this the test would pass when no mark is drawn at all, since the loop would find
    // nothing to object to.
    QVERIFY(extra > 0);
  }

  // Without title.height the title panel grows to the wrapped title, the window with it,
  // within the work area; with it the panel keeps that height. A title that is cut ends
  // with "…" and shows whole as the title's tooltip; the window's description always holds it.
  void longTitle_data() {
    // repeats is how often the phrase of the title is repeated; elided tells whether the end of
    // the title is cut.
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<bool>("grows");
    QTest::addColumn<bool>("elided");
    const QStringList date{"type=date", "date=NA"};
    QTest::newRow("wraps and grows") << date << 6 << true << false;
    QTest::newRow("fits the design's three lines") << date << 1 << false << false;
    // A fixed height of 41 leaves no room for six phrases, so the title is cut instead of the
    // panel growing.
    QTest::newRow("title.height holds")
        << (date + QStringList{"title.height=41"}) << 6 << false << true;
    // Both happen at once: the panel grows as far as the work area allows, and what still does not
    // fit is cut.
    QTest::newRow("taller than the work area") << date << 400 << true << true;
    QTest::newRow("list") << QStringList{"type=multi.list", "list=a;b;c"} << 6 << true << false;
  }
  void longTitle() {
    QFETCH(QStringList, request);
    QFETCH(int, repeats);
    QFETCH(bool, grows);
    QFETCH(bool, elided);
    // trimmed() drops the blank after the last phrase, as the tooltip and the description are
    // compared with this exact text.
    const QString title =
        QStringLiteral("A title of many words that wrap ").repeated(repeats).trimmed();
    // The same request with a one-word title gives the heights to compare with, so no pixel
    // heights have to be written down here.
    TFrmMain shortTitle(request + QStringList{"title=Short"});
    TFrmMain window(request + QStringList{"title=" + title});
    const TFrmMainForm &form = window.Form();
    const int grown =
        form.PanTopFrmEditRoot->height() - shortTitle.Form().PanTopFrmEditRoot->height();
    QCOMPARE(grown > 0, grows);
    // The window grew by what the panel did, up to the work area; the sections kept theirs.
    const int area = window.screen()->availableGeometry().height();
    // The short-titled window's height is allowed as well, for a screen so low that even that
    // window exceeds the work area.
    QVERIFY(window.OuterHeight() <=
            std::max(area - TFrmMain::FrameHeight, shortTitle.OuterHeight()));
    // Window and panel grow by the same amount only while the limit is not reached, so the sum is
    // checked below it alone.
    if (window.OuterHeight() < area - TFrmMain::FrameHeight)
      QCOMPARE(window.OuterHeight(), shortTitle.OuterHeight() + grown);
    for (TPanel *section : {form.PanDate, form.PanList})
      if (section->isVisibleTo(&window)) {
        QCOMPARE(section->height(), section == form.PanDate ? shortTitle.Form().PanDate->height()
                                                            : shortTitle.Form().PanList->height());
        QCOMPARE(section->y(), form.PanTopFrmEditRoot->height());
      }
    // A cut title has its whole text in the tooltip; one that shows whole has no tooltip. The
    // height check in between makes sure that "not cut" really means that all wrapped lines fit.
    QCOMPARE(form.LblTitle->Elided(), elided);
    if (!elided)
      QVERIFY(form.LblTitle->height() >= form.LblTitle->WrappedHeight(form.LblTitle->width()));
    QCOMPARE(form.LblTitle->toolTip(), elided ? title : QString());
    QCOMPARE(window.accessibleDescription(), title);
  }

  void titleIsTranslatedButNotTheFields() {
    // A French catalogue built from the program's own.
    QTemporaryDir catalogues;
    QVERIFY(QDir().mkpath(catalogues.filePath(QStringLiteral("fr/LC_MESSAGES"))));
    const int status = QProcess::execute(
        QStringLiteral("msgfmt"),
        {QStringLiteral("-o"), catalogues.filePath(QStringLiteral("fr/LC_MESSAGES/default.mo")),
         QStringLiteral(QUILLON_SOURCE_DIR "/locale/fr.po")});
    // Compared with 0 here, so that a missing or failing msgfmt ends the test before texts are
    // compared with a catalogue that is not there.
    QCOMPARE(status, 0);
    SetCatalogueDirectory(catalogues.path());

    // "Date:" serves as both title and list item. The title is translated, while the item, which
    // would be written as the answer, stays as it was sent.
    TFrmMain window(QStringList{"type=list", "title=Date:", "list=Date:;To:"});
    QCOMPARE(window.windowTitle(), GetText(QStringLiteral("Selector")));
    // Rules out a GetText that found no translation and gave the English text back, in which case
    // the comparison above would prove nothing.
    QVERIFY(window.windowTitle() != QStringLiteral("Selector"));
    QCOMPARE(window.Form().LblTitle->text(), GetText(QStringLiteral("Date:")));
    QVERIFY(window.Form().LblTitle->text() != QStringLiteral("Date:"));
    QCOMPARE(window.Form().ListBox->Items().ToStringList(), QStringList({"Date:", "To:"}));
    QCOMPARE(window.ActModalOk->Category(), QStringLiteral("Action Modal"));

    // A French window whose other sections are made only after an English one came.
    TFrmMain later(QStringList{"type=memo"});
    // Taken before the English window is made, while French is still the current language.
    const QString frenchFrom = GetText(QStringLiteral("From:"));
    QVERIFY(frenchFrom != QStringLiteral("From:"));

    // "us" asks for English: the designed texts stay.
    TFrmMain englishWindow(QStringList{"type=list", "title=Date:", "lang=us"});
    QCOMPARE(englishWindow.windowTitle(), QStringLiteral("Selector"));
    QCOMPARE(englishWindow.Form().LbleEditFrom->text(), QStringLiteral("From:"));
    // Each window's sections come in its own language; the current one stays.
    QCOMPARE(later.Form().LbleEditFrom->text(), frenchFrom);
    // Making the French window's remaining sections used French for a moment; afterwards the
    // language of the window made last is current again.
    QCOMPARE(GetCurrentLanguage(), QStringLiteral("en"));
    // init() resets the folder but not the language, which the English window changed, so French
    // is put back here for the tests that follow.
    SetCatalogueDirectory(QString());
    UseLanguage(QStringLiteral("fr"));
  }

  // The three rows are a day that is no number, a period without its end, and a bound that is no
  // number. A missing date is refused, unlike "NA", which means no date.
  void unreadableRequestValueLeavesTheConstructor_data() {
    QTest::addColumn<QStringList>("request");
    QTest::newRow("date") << QStringList{"type=date", "date=ab/03/2012"};
    QTest::newRow("period end") << QStringList{"type=period", "period.from=NA"};
    QTest::newRow("range bound") << QStringList{"type=range", "range.min=x", "range.max=2"};
  }

  void unreadableRequestValueLeavesTheConstructor() {
    QFETCH(QStringList, request);
    // The exception leaves the constructor, so no window exists afterwards and nothing needs
    // closing.
    QVERIFY_THROWS_EXCEPTION(EConvertError, TFrmMain{request});
  }

  void icons() {
    TFrmMain window(QStringList{});
    // Drawn once the window has painted, so that its picture does not delay the window.
    window.show();
    // Null until the first paint is over, hence the wait.
    QTRY_VERIFY(!window.windowIcon().isNull());
    QVERIFY(!window.windowIcon().pixmap(32).isNull());
    // A path starting with ":/" is a resource built into the program, so this also shows that the
    // picture was compiled in.
    QVERIFY(!QIcon(QStringLiteral(":/quillon/quillon.svg")).pixmap(48).isNull());
    // The two are different pictures.
    QVERIFY(window.windowIcon().pixmap(48).toImage() !=
            QIcon(QStringLiteral(":/quillon/quillon.svg")).pixmap(48).toImage());
  }

  void centredOnTheScreen() {
    TFrmMain window(QStringList{"type=list", "list=a;b"});
    // Taken before showing, to check at the end that placing the window did not resize it.
    const QSize size = window.size();
    QVERIFY(ShowActive(&window));
    // Lets the events that follow the showing run before the position is read.
    QTest::qWait(20);
    const QRect area = window.screen()->availableGeometry();
    // The frame is centred, not the client area. Centres are whole pixels, so odd and even sizes
    // can differ by one.
    const QPoint offset = window.frameGeometry().center() - area.center();
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
    QCOMPARE(window.size(), size);
    window.hide();
  }

  // --- Ok, Cancel and closing ---

  void okWritesTheAnswer_data() {
    // Each value in the answer ends with CR LF. An answer of a lone CR LF is one empty value; an
    // empty answer means the file was written with nothing in it.
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("multi.list, first item selected at the start")
        << QStringList{"type=multi.list", "list=Red;Green;Blue"} << QByteArray("Red\r\n");
    QTest::newRow("list without a list key: one empty item")
        << QStringList{"type=list"} << QByteArray("\r\n");
    // One missing date makes the whole period NA, even though the other one was given.
    QTest::newRow("period, one date missing")
        << QStringList{"type=period", "period.from=NA", "period.to=31/12/2012"}
        << QByteArray("NA\r\nNA\r\n");
    // The dates are written earliest first, and without leading zeros: 05/03/2012 becomes
    // 5/3/2012.
    QTest::newRow("period, later date first")
        << QStringList{"type=period", "period.from=10/04/2012", "period.to=05/03/2012"}
        << QByteArray("5/3/2012\r\n10/4/2012\r\n");
    QTest::newRow("date") << QStringList{"type=date", "date=05/03/2012"}
                          << QByteArray("5/3/2012\r\n");
    QTest::newRow("date NA") << QStringList{"type=date", "date=NA"} << QByteArray("NA\r\n");
    QTest::newRow("range, whole numbers")
        << QStringList{"type=range", "range.min=1", "range.max=10"} << QByteArray("1\r\n10\r\n");
    QTest::newRow("range, real numbers")
        << QStringList{"type=range", "range.type=1", "range.min=0.5", "range.max=2.5"}
        << QByteArray("0.5\r\n2.5\r\n");
    // The fields hold 10 and 5, and the answer puts the smaller one first.
    QTest::newRow("range, bounds the wrong way round")
        << QStringList{"type=range", "range.min=10", "range.max=5"} << QByteArray("5\r\n10\r\n");
    // The request names Blue before Red, but the answer follows the order of the list.
    QTest::newRow("multi.list, starting selection in list order")
        << QStringList{"type=multi.list", "list=Red;Green;Blue", "list.selected=Blue;Red"}
        << QByteArray("Red\r\nBlue\r\n");
    // A single choice can take just one of the two names: Green, which comes first in the list,
    // not Blue, which comes first in the request.
    QTest::newRow("list, one starting selection")
        << QStringList{"type=list", "list=Red;Green;Blue", "list.selected=Blue;Green"}
        << QByteArray("Green\r\n");
    QTest::newRow("range, starting values")
        << QStringList{"type=range", "range.min=1", "range.max=10", "range.value.min=3",
                       "range.value.max=7"}
        << QByteArray("3\r\n7\r\n");
    // -5 is raised to 1 and 50 lowered to 10.
    QTest::newRow("range, starting values brought into the bounds")
        << QStringList{"type=range", "range.min=1", "range.max=10", "range.value.min=-5",
                       "range.value.max=50"}
        << QByteArray("1\r\n10\r\n");
    // 2.6 becomes 3; the upper field has no starting value of its own and keeps its bound, 10.
    QTest::newRow("range, whole numbers round a starting value")
        << QStringList{"type=range", "range.min=1", "range.max=10", "range.value.min=2.6"}
        << QByteArray("3\r\n10\r\n");
    QTest::newRow("range, real starting value")
        << QStringList{"type=range", "range.type=1", "range.min=0.5", "range.max=2.5",
                       "range.value.max=1.25"}
        << QByteArray("0.5\r\n1.25\r\n");
    // With a minimum of 10 above a maximum of 5 there is no interval to hold the 20 in. The lower
    // field keeps 20, the upper one 5, and the answer is written smaller first.
    QTest::newRow("range, no bound in force leaves a starting value")
        << QStringList{"type=range", "range.min=10", "range.max=5", "range.value.min=20"}
        << QByteArray("5\r\n20\r\n");
    QTest::newRow("memo") << QStringList{"type=memo", "memo=some words"}
                          << QByteArray("some words\r\n");
    QTest::newRow("empty memo") << QStringList{"type=memo"} << QByteArray("\r\n");
    // No section matches "Date", so Ok has no value to write. The file is still made, and it is
    // empty.
    QTest::newRow("type in other letter case")
        << QStringList{"type=Date", "date=05/03/2012"} << QByteArray("");
    QTest::newRow("no request") << QStringList() << QByteArray("");
  }

  void okWritesTheAnswer() {
    QFETCH(QStringList, request);
    QFETCH(QByteArray, answer);
    TWorkDir dir(request);
    dir.WriteAnswer(QByteArray(64, 'x')); // a longer earlier answer is replaced whole
    // Built without arguments, so it reads the request that dir wrote to the current directory.
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    QTest::mouseClick(window.Form().BtnOk, Qt::LeftButton);
    // Comparing with an empty list also shows the text of an unexpected box in the failure
    // message.
    QCOMPARE(TBoxRecorder::Take(), QStringList());
    QCOMPARE(dir.Answer(), answer);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.CloseReason(), TCloseReason::Answered);
  }

  // The first paint of a list whose rows hold emoji takes their images from the helpers that
  // drew them ahead: beside the search for the widest item, or after it for a very long list.
  void firstPaintTakesRowsDrawnAhead_data() {
    // The second count is the list's own threshold, so the row stays on the right side of it if
    // that number changes.
    QTest::addColumn<int>("count");
    QTest::newRow("drawn beside the search") << 300;
    QTest::newRow("drawn after the search") << int(TListBox::RowsAheadAfterWidestItems);
  }

  void firstPaintTakesRowsDrawnAhead() {
    QFETCH(int, count);
    QStringList items;
    items.reserve(count);
    for (int i = 1; i <= count; ++i)
      items << QStringLiteral("Reef %1 \U0001F420").arg(i);
    TFrmMain window(QStringList{"type=list", "list=" + items.join(u';')});
    items.clear();
    TListBox *list = window.Form().ListBox;
    // Only notes that a paint has come; returning false lets the event go on to the list.
    struct TFirstPaint : QObject {
      bool Seen = false;
      bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) Seen = true;
        return false;
      }
    } first;
    // A list paints in its viewport, so the filter goes there and not on the list itself.
    list->viewport()->installEventFilter(&first);
    QVERIFY(ShowActive(&window));
    QTRY_VERIFY(first.Seen);
    list->viewport()->removeEventFilter(&first);
    const QWidget *area = list->viewport();
    // The number of rows in view, from the row at the top edge to the one at the bottom edge. It
    // needs a list long enough to fill the viewport, which both counts give.
    const int shown =
        list->indexAt(QPoint(3, area->height() - 1)).row() - list->indexAt(QPoint(3, 1)).row() + 1;
    // Also catches points that hit no row: both rows would then be -1 and the sum would come to 1.
    QVERIFY(shown > 1);
    // Every row shown came from an image; without helpers (one core, the plain paths) none
    // was drawn ahead.
    QVERIFY(list->RowsDrawnFromImages() >= shown || !list->PrerenderedRows());
    // Rows are expected from the helpers only where the list uses images and there is a helper
    // thread to draw them. Otherwise the test asks that fewer rows than shown were drawn ahead.
    const bool ahead = list->PrerenderedRows() && HelperThreadCount(1) > 0;
    QCOMPARE(list->RowsDrawnAhead() >= shown, ahead);
  }

  // The first starting selection is where the keyboard starts; the window's first paint
  // already shows it in view, with every starting selection in view selected, also late in
  // a long list.
  void startingSelectionIsCurrentAndInView_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("selected");
    // Item numbers counted from 0 and in rising order, whatever order the request names them in:
    // "Item 250;Item 2;Item 260" gives 1, 249 and 259.
    QTest::addColumn<std::vector<qsizetype>>("expected");
    QTest::newRow("multi, short") << "multi.list" << 300 << "Item 250;Item 2;Item 260"
                                  << std::vector<qsizetype>{1, 249, 259};
    QTest::newRow("single, short") << "list" << 300 << "Item 280" << std::vector<qsizetype>{279};
    // The first in list order decides where the window starts: "Item 200", item 199, is the
    // current one although the request names it last.
    QTest::newRow("multi, long, late") << "multi.list" << 30000 << "Item 29990;Item 29993;Item 200"
                                       << std::vector<qsizetype>{199, 29989, 29992};
    // The last item of the list is among the choices, so the view cannot scroll as far as it likes
    // below the current row.
    QTest::newRow("multi, long, at the end")
        << "multi.list" << 30000 << "Item 29998;Item 30000" << std::vector<qsizetype>{29997, 29999};
    QTest::newRow("single, long, late")
        << "list" << 30000 << "Item 29000" << std::vector<qsizetype>{28999};
  }

  void startingSelectionIsCurrentAndInView() {
    QFETCH(QString, type);
    QFETCH(int, count);
    QFETCH(QString, selected);
    QFETCH(std::vector<qsizetype>, expected);
    // The keys are joined into one request here, as these texts come from the data and not from a
    // file.
    TFrmMain window(QStringList{"type=" + type, "list=" + Items(count).join(u';'),
                                "list.selected=" + selected});
    TListBox *list = window.Form().ListBox;
    // What the list's first paint shows: its rows from the top one, the current one and
    // the rows the view's selection marks.
    struct TFirstPaint : QObject {
      TListBox *List;
      bool Seen = false;
      int Top = -1, Bottom = -1, Current = -1;
      // Rows the view's selection holds at that moment, a separate matter from the item numbers
      // that SelectedIndexes returns.
      std::vector<qsizetype> Marked;
      explicit TFirstPaint(TListBox *list) : List(list) {}
      bool eventFilter(QObject *, QEvent *event) override {
        // Later paints are ignored; a list that corrected itself in a second paint would still
        // fail. The filter runs before the list handles the event, so this is the state that the
        // first paint starts from.
        if (event->type() == QEvent::Paint && !Seen) {
          Seen = true;
          QWidget *area = List->viewport();
          Top = List->indexAt(QPoint(3, 1)).row();
          Bottom = List->indexAt(QPoint(3, area->height() - 1)).row();
          Current = List->currentIndex().row();
          // An invalid top row is -1, which ends the loop before it starts.
          for (int row = Top; row >= 0 && row <= Bottom; ++row)
            if (List->selectionModel()->isSelected(List->model()->index(row, 0)))
              Marked.push_back(row);
        }
        return false;
      }
    } first(list);
    list->viewport()->installEventFilter(&first);
    QVERIFY(ShowActive(&window));
    QTRY_VERIFY(first.Seen);
    list->viewport()->removeEventFilter(&first);

    // Covers the choices outside the view as well, which the rows noted at the first paint cannot
    // show.
    QCOMPARE(list->SelectedIndexes(), expected);
    // The keyboard starts at the first choice in list order.
    QCOMPARE(list->CurrentItem(), expected.front());
    QVERIFY2(first.Top >= 0 && first.Top <= first.Current && first.Current <= first.Bottom,
             qPrintable(QStringLiteral("rows %1 to %2 shown, current %3")
                            .arg(first.Top)
                            .arg(first.Bottom)
                            .arg(first.Current)));
    QCOMPARE(first.Current, int(expected.front()));
    // Keeps the expected items that lay between the top and bottom rows. Comparing the whole list
    // finds both a choice left unmarked and a marked row that was not chosen.
    std::vector<qsizetype> inView;
    for (const qsizetype item : expected)
      if (item >= first.Top && item <= first.Bottom) inView.push_back(item);
    QCOMPARE(first.Marked, inView);
    // The current row is drawn selected.
    const QRect row = list->visualRect(list->currentIndex());
    // The row has to be in view with its full height, not merely touched by an edge.
    QVERIFY(list->viewport()->rect().contains(row));
    // Taken near the right edge of the row, past the short item text, so that the background is
    // measured and not a letter.
    const QColor drawn =
        PixelAt(list->viewport(), QPoint(list->viewport()->width() - 4, row.center().y()));
    // The colours of the active window are the ones to expect, since ShowActive made it active.
    const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
    // (within the rounding of the grab's colour depth)
    QVERIFY2(std::abs(drawn.red() - highlight.red()) <= 2 &&
                 std::abs(drawn.green() - highlight.green()) <= 2 &&
                 std::abs(drawn.blue() - highlight.blue()) <= 2,
             qPrintable(drawn.name() + QStringLiteral(" for ") + highlight.name()));
  }

  // how names the action that the test carries out; a word it does not know would end up
  // triggering the action object.
  void okFromTheKeyboardAndTheList_data() {
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("answer");
    const QStringList list{"type=list", "list=Red;Green;Blue"};
    QTest::newRow("Enter in the list, after moving down")
        << list << "down enter" << QByteArray("Green\r\n");
    QTest::newRow("double click on an item") << list << "double click" << QByteArray("Blue\r\n");
    // A double click takes the place of the starting choice even where several items may be
    // chosen: the answer is Blue alone, without Red.
    QTest::newRow("double click, multi.list")
        << QStringList{"type=multi.list", "list=Red;Green;Blue"} << "double click"
        << QByteArray("Blue\r\n");
    QTest::newRow("Alt+O") << QStringList{"type=date", "date=05/03/2012"} << "alt+o"
                           << QByteArray("5/3/2012\r\n");
    QTest::newRow("Enter in a date field")
        << QStringList{"type=date", "date=05/03/2012"} << "enter" << QByteArray("5/3/2012\r\n");
    QTest::newRow("Enter on Ok, memo")
        << QStringList{"type=memo", "memo=m"} << "enter" << QByteArray("m\r\n");
    // Nothing is moved before the action is triggered, so the answer is the starting choice.
    QTest::newRow("the action") << list << "action" << QByteArray("Red\r\n");
  }

  void okFromTheKeyboardAndTheList() {
    QFETCH(QStringList, request);
    QFETCH(QString, how);
    QFETCH(QByteArray, answer);
    TWorkDir dir(request);
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    // Whatever has the focus when the window opens: the list, the date field or, for a memo, Ok.
    QWidget *focus = QApplication::focusWidget();
    if (how == u"down enter") {
      QTest::keyClick(focus, Qt::Key_Down);
      QTest::keyClick(focus, Qt::Key_Return);
    } else if (how == u"double click") {
      QListView *list = window.Form().ListBox;
      // Row 2 is the third item, Blue.
      const QRect item = list->visualRect(list->model()->index(2, 0));
      // The plain click comes first, as from a real mouse, so the item is chosen when the double
      // click arrives on the same spot.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
    } else if (how == u"alt+o") {
      // An accelerator presses the button for a moment before it clicks.
      QTest::keyClick(focus, Qt::Key_O, Qt::AltModifier);
      QTRY_VERIFY(!window.isVisible());
    } else if (how == u"enter") {
      QTest::keyClick(focus, Qt::Key_Return);
    } else {
      window.ActModalOk->trigger();
    }
    QCOMPARE(TBoxRecorder::Take(), QStringList());
    QCOMPARE(dir.Answer(), answer);
    QCOMPARE(window.CloseReason(), TCloseReason::Answered);
  }

  // While the filter shows no item, neither Return nor Ok answers: the window stays and the
  // filter line says so, in the window's language; the earlier choice answers once the
  // filter is closed.
  void filterShowingNoItemAnswersNothing_data() {
    // The same behaviour is checked for both kinds of list, each time in another language, so that
    // the message's translation is covered as well.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("list, French") << "list"
                                  << "fr"
                                  << "Aucun élément ne correspond" << QByteArray("Red\r\n");
    QTest::newRow("multi.list, English") << "multi.list"
                                         << "us"
                                         << "No item matches" << QByteArray("Red\r\n");
  }
  void filterShowingNoItemAnswersNothing() {
    QFETCH(QString, type);
    QFETCH(QString, lang);
    QFETCH(QString, message);
    QFETCH(QByteArray, answer);
    QTemporaryDir catalogues;
    // Has to come before the window, which takes its texts while it is being made.
    QVERIFY(UseFrenchCatalogue(catalogues));
    TWorkDir dir({"type=" + type, "lang=" + lang, "list=Red;Green;Blue"});
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    // "r" is found in Red and in Green, so the filter opens with matches. The heights noted next
    // are those without the message.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("r"));
    const int line = window.Form().FilterLine->height();
    const int list = window.Form().ListBox->height();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zz"));
    QLabel *said = window.Form().FilterLine->MessageLabel();
    QVERIFY(said->isVisible());
    QCOMPARE(said->text(), message);
    // The whole message shows under the text; the list gives up the height it takes.
    QTRY_VERIFY(window.Form().FilterLine->height() > line);
    // What the filter line gains the list loses, so the sum of the two heights does not change.
    // Waiting is needed because the layout follows later.
    QTRY_COMPARE(window.Form().ListBox->height() + window.Form().FilterLine->height(), list + line);
    QVERIFY2(said->height() >= said->heightForWidth(said->width()),
             qPrintable(QStringLiteral("%1 %2 %3 line %4 edit %5")
                            .arg(said->height())
                            .arg(said->heightForWidth(said->width()))
                            .arg(said->width())
                            .arg(window.Form().FilterLine->height())
                            .arg(window.Form().FilterLine->LineEdit()->height())));
    // Three ways to answer, one after the other: Return in the filter, the action, and a click on
    // Ok. None of them may write the file or close the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    window.ActModalOk->trigger();
    QTest::mouseClick(window.Form().BtnOk, Qt::LeftButton);
    QVERIFY(window.isVisible());
    QVERIFY(!dir.HasAnswer());
    QCOMPARE(window.CloseReason(), TCloseReason::Open);
    // The focus is still in the filter's text, even after the click on Ok, so the user can correct
    // it at once.
    QCOMPARE(QApplication::focusWidget(), window.Form().FilterLine->LineEdit());
    // Closing the filter brings back the list with the choice made before, Red, and the next
    // Return answers with it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!said->isVisibleTo(&window));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(dir.Answer(), answer);
    // One row asks for English, and the language outlives the window, so French is put back.
    SetCatalogueDirectory(QString());
    UseLanguage(QStringLiteral("fr"));
  }

  // The filter's count shows whole, in French too, and neither it nor the text beside it
  // moves as the number grows; at the narrowest window the count takes a row of its own.
  void filterCountStaysWholeAndStill_data() {
    // The width is text because it goes straight into the request. beside tells whether the count
    // shares a row with the text.
    QTest::addColumn<QString>("width");
    QTest::addColumn<bool>("beside");
    QTest::newRow("narrowest window") << "150" << false;
    QTest::newRow("wide window") << "400" << true;
  }
  void filterCountStaysWholeAndStill() {
    QFETCH(QString, width);
    QFETCH(bool, beside);
    QTemporaryDir catalogues;
    QVERIFY(UseFrenchCatalogue(catalogues));
    // 1500 items that all contain "item", so that up to 1000 can be selected while the filter is
    // open.
    TWorkDir dir({"type=multi.list", "title.width=" + width, "list=" + Items(1500).join(u';')});
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    TListBox *list = window.Form().ListBox;
    TFilterLine *line = window.Form().FilterLine;
    // Typed into the list, whose typing opens the filter.
    QTest::keyClicks(list, QStringLiteral("item"));
    QLabel *count = line->CountLabel();
    QLineEdit *edit = line->LineEdit();
    QTRY_VERIFY(count->isVisible());
    // The panel lays the list out again around the line once it has grown.
    QTRY_VERIFY(line->geometry().bottom() < window.Form().PanList->height());
    QVERIFY(count->text().contains(QStringLiteral("sélectionné")));
    // Noted once the line is in its place; each number tried below has to leave both rectangles
    // exactly as they are here.
    const QRect countAt = count->geometry();
    const QRect editAt = edit->geometry();
    // One digit twice, then four: room for the longest number must be there from the start, or the
    // label would widen and push the text.
    for (int selected : {0, 9, 1000}) {
      std::vector<qsizetype> items(static_cast<size_t>(selected));
      // Fills in 0, 1, 2 and so on, which selects the first items of the list; for 0 the list
      // stays empty and clears the selection.
      std::iota(items.begin(), items.end(), 0);
      list->SetSelectedItems(items);
      QCOMPARE(count->text(), QStringLiteral("%1 sélectionné(s)").arg(selected));
      // The label has to be at least as wide as its text, or the count would be cut.
      QVERIFY2(count->width() >= count->fontMetrics().horizontalAdvance(count->text()),
               qPrintable(count->text()));
      QCOMPARE(count->geometry(), countAt);
      QCOMPARE(edit->geometry(), editAt);
    }
    // Both inside the line, one beside the other or the count under the text.
    QVERIFY(line->rect().contains(countAt));
    QVERIFY(line->rect().contains(editAt));
    // Leaves the user room to see what is typed even in the narrowest window.
    QVERIFY(editAt.width() >= 60);
    QVERIFY(editAt.height() >= edit->fontMetrics().height() + 4);
    QVERIFY(countAt.height() >= count->fontMetrics().height());
    // On one row the count starts above the bottom of the text field; on a row of its own it
    // starts below it.
    QCOMPARE(countAt.top() < editAt.bottom(), beside);
    QVERIFY(line->geometry().bottom() < window.Form().PanList->height());
    // The list ends above the line, so that neither covers the other within the panel.
    QVERIFY(list->geometry().bottom() < line->geometry().top());
    SetCatalogueDirectory(QString());
    UseLanguage(QStringLiteral("fr"));
  }

  // The fitted width counts the vertical scroll bar when the list has one: no
  // horizontal bar unless the widest item is wider than the window may be.
  void fittedListShowsNoHorizontalBar_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("longest");
    QTest::addColumn<bool>("horizontal");
    const QString longish = QStringLiteral("Saint-Brévin-les-Pins (Loire-Atlantique)");
    // With 200 items there is a vertical bar, and its width must not be taken from the text; with
    // 3 items there is none to allow for.
    QTest::newRow("multi, many items") << "multi.list" << 200 << longish << false;
    QTest::newRow("list, many items") << "list" << 200 << longish << false;
    QTest::newRow("multi, few items") << "multi.list" << 3 << longish << false;
    QTest::newRow("list, many short items") << "list" << 200 << QStringLiteral("Rennes") << false;
    // Three times the long name exceeds the maximum width of the window, so a horizontal bar is
    // right here.
    QTest::newRow("wider than the window may be")
        << "multi.list" << 200 << QString(longish).repeated(3) << true;
  }
  void fittedListShowsNoHorizontalBar() {
    QFETCH(QString, type);
    QFETCH(int, count);
    QFETCH(QString, longest);
    QFETCH(bool, horizontal);
    QStringList items = Items(count);
    // The long text goes second, so it is not the selected first item. This needs at least two
    // items.
    items[1] = longest;
    TWorkDir dir({"type=" + type, "list=" + items.join(u';')});
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    TListBox *list = window.Form().ListBox;
    // A stand for "many": of the counts used, 200 needs a vertical bar and 3 does not. It may
    // appear only after the layout, hence the wait.
    QTRY_COMPARE(list->verticalScrollBar()->isVisible(), count > 20);
    QCOMPARE(list->horizontalScrollBar()->isVisible(), horizontal);
    // Without a bar, the part of the list that shows items has to hold the inset and the longest
    // text, so nothing is cut unnoticed.
    if (!horizontal)
      QVERIFY(list->viewport()->width() >= TListBox::TextInset + list->TextWidth(longest));
  }

  // Return presses the default button elsewhere, but while the memo has the focus it belongs to
  // the text.
  void enterInTheMemoIsALineBreak() {
    TWorkDir dir({"type=memo", "memo="});
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    QCOMPARE(FocusedControl(), QStringLiteral("BtnOk"));
    // A memo window opens with the focus on Ok, so the memo is entered here as if by a click.
    window.Form().Memo->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(window.Form().Memo, QStringLiteral("x"));
    QTest::keyClick(window.Form().Memo, Qt::Key_Return);
    QTest::keyClicks(window.Form().Memo, QStringLiteral("y"));
    QVERIFY(window.isVisible());
    QVERIFY(!dir.HasAnswer());
    QTest::keyClick(window.Form().Memo, Qt::Key_Tab); // the memo is last: back to Ok
    QCOMPARE(FocusedControl(), QStringLiteral("BtnOk"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The line break from the memo is written as CR LF, like the one that ends the answer.
    QCOMPARE(dir.Answer(), QByteArray("x\r\ny\r\n"));
  }

  // The two fields differ: the lower one silently brings an entry above the maximum down to it,
  // while the upper one refuses an entry out of bounds. An empty text leaves a field at its
  // starting value.
  void rangeEntries_data() {
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("minText"); // empty: not typed into
    QTest::addColumn<QString>("maxText");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("box");       // empty: none
    QTest::addColumn<QByteArray>("answer"); // empty: nothing written
    const QStringList bounds{"type=range", "range.min=150", "range.max=400"};
    // A minimum above the maximum is no interval. The fields then follow other rules, shown by the
    // rows that use this request.
    const QStringList reversed{"type=range", "range.min=10", "range.max=5"};
    // 999 becomes 400 when the field is left. With 300 in the upper field, the answer is put in
    // order as 300 and 400.
    QTest::newRow("lower field clamps silently") << bounds << "C"
                                                 << "999"
                                                 << "300"
                                                 << "click"
                                                 << "" << QByteArray("300\r\n400\r\n");
    // Return commits the field and answers in one step, so the lower value is brought to 400
    // without the field being left.
    QTest::newRow("lower field clamps, Enter") << bounds << "C"
                                               << "999"
                                               << ""
                                               << "enter"
                                               << "" << QByteArray("400\r\n400\r\n");
    QTest::newRow("upper field out of bounds") << bounds << "C"
                                               << ""
                                               << "500"
                                               << "click"
                                               << "Value out of bounds." << QByteArray();
    QTest::newRow("upper field out of bounds, Enter") << bounds << "C"
                                                      << ""
                                                      << "500"
                                                      << "enter"
                                                      << "Value out of bounds." << QByteArray();
    QTest::newRow("upper field, no number") << bounds << "C"
                                            << ""
                                            << "-"
                                            << "click"
                                            << "Invalid numeric value." << QByteArray();
    QTest::newRow("lower field, no number") << bounds << "C"
                                            << "-"
                                            << ""
                                            << "click"
                                            << "Invalid numeric value." << QByteArray();
    // Without an interval the lower field no longer clamps: 8 is above the maximum of 5 and is
    // refused, with the bounds named as the request gave them.
    QTest::newRow("lower field above the maximum, no interval")
        << reversed << "C"
        << "8"
        << ""
        << "click"
        << "Range value between 10 and 5." << QByteArray();
    // 4 passes since it is not above 5, though it is below the minimum of 10.
    QTest::newRow("lower field below the maximum, no interval") << reversed << "C"
                                                                << "4"
                                                                << ""
                                                                << "click"
                                                                << "" << QByteArray("4\r\n5\r\n");
    // The upper field checks nothing here, and 1000 is taken where the rows with proper bounds
    // refuse 500.
    QTest::newRow("upper field takes any number, no interval")
        << reversed << "C"
        << ""
        << "1000"
        << "click"
        << "" << QByteArray("10\r\n1000\r\n");
    // The bounds come with a point in the request and appear with a comma in the box, as the
    // French locale writes them.
    QTest::newRow("message with the user's decimal comma")
        << QStringList{"type=range", "range.type=1", "range.min=2.5", "range.max=0.5"} << "fr_FR"
        << "1"
        << ""
        << "click"
        << "Range value between 2,5 and 0,5." << QByteArray();
    // Typed with a comma, written with a point: the format of the answer does not follow the
    // user's settings.
    QTest::newRow("answer with a point whatever the locale")
        << QStringList{"type=range", "range.type=1", "range.min=0.5", "range.max=2.5"} << "fr_FR"
        << "1,25"
        << ""
        << "click"
        << "" << QByteArray("1.25\r\n2.5\r\n");
    // The decimal separator: the regional one, and both "," and "." in a French window or
    // under the C locale; never one for thousands.
    const QStringList real{"type=range", "range.type=1", "range.min=0.5", "range.max=2.5"};
    // The same bounds in an English window, where the comma is no longer accepted everywhere.
    const QStringList realEnglish{"type=range", "range.type=1", "range.min=0.5", "range.max=2.5",
                                  "lang=us"};
    // Only the first entry names std::tuple; the others take its type, so each has to give the
    // same six values in this order. The typed text goes to the upper field, and an empty answer
    // means that the entry is refused.
    for (const auto &[name, request, locale, typed, box, answer] :
         {std::tuple{"French window, C locale, comma", real, "C", "2,25", "", "0.5\r\n2.25\r\n"},
          {"French window, C locale, point", real, "C", "2.25", "", "0.5\r\n2.25\r\n"},
          {"French window, en_US, comma", real, "en_US", "2,25", "", "0.5\r\n2.25\r\n"},
          {"English window, C locale, comma", realEnglish, "C", "2,25", "", "0.5\r\n2.25\r\n"},
          {"English window, de_DE, comma", realEnglish, "de_DE", "2,25", "", "0.5\r\n2.25\r\n"},
          {"English window, de_DE, point", realEnglish, "de_DE", "2.25", "Invalid numeric value.",
           ""},
          {"English window, en_US, comma", realEnglish, "en_US", "2,25", "Invalid numeric value.",
           ""},
          {"French window, thousands and decimals", real, "C", "1,000.5", "Invalid numeric value.",
           ""}})
      QTest::newRow(name) << request << locale << "" << typed << "click" << box
                          << QByteArray(answer);
  }

  void rangeEntries() {
    QFETCH(QStringList, request);
    QFETCH(QString, locale);
    QFETCH(QString, minText);
    QFETCH(QString, maxText);
    QFETCH(QString, how);
    QFETCH(QString, box);
    QFETCH(QByteArray, answer);
    // Set before the window is made, so that its fields are built under this locale. init() goes
    // back to the C locale for the next row.
    QLocale::setDefault(QLocale(locale));
    TWorkDir dir(request);
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    // The field typed into last. Where an entry is refused, this is the field that has to keep the
    // focus.
    TSpinEdit *typedInto = nullptr;
    if (!minText.isEmpty()) {
      TypeInto(window.Form().SpinEditMin, minText);
      typedInto = window.Form().SpinEditMin;
    }
    if (!maxText.isEmpty()) {
      // Leaving the lower field for the upper one commits it, as Tab would.
      TypeInto(window.Form().SpinEditMax, maxText);
      typedInto = window.Form().SpinEditMax;
    }
    // Up to here the entry has only been typed, and a lower value clamped on leaving its field;
    // neither may raise a box. The one expected box comes from Ok or Return.
    QCOMPARE(TBoxRecorder::Take(), QStringList());
    if (how == u"enter")
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    else
      QTest::mouseClick(window.Form().BtnOk, Qt::LeftButton);

    QCOMPARE(TBoxRecorder::Take(), box.isEmpty() ? QStringList() : QStringList{box});
    if (answer.isEmpty()) {
      // Refused: nothing written, the window open, the entry kept and selected in its field.
      QVERIFY(!dir.HasAnswer());
      QVERIFY(window.isVisible());
      QCOMPARE(FocusedControl(), typedInto->objectName());
      // Rows that are refused type into one field only, so whichever text is not empty is the
      // entry to find again.
      QCOMPARE(typedInto->LineEdit()->text(), minText.isEmpty() ? maxText : minText);
      // With the whole entry selected, the next key replaces it.
      QCOMPARE(typedInto->LineEdit()->selectedText(), typedInto->LineEdit()->text());
      QCOMPARE(window.CloseReason(), TCloseReason::Open);
    } else {
      QCOMPARE(dir.Answer(), answer);
    }
  }

  // After the real error box of a refused entry is closed, the field has the focus and its
  // whole entry selected, so that what is typed next replaces it. The focus must go to the
  // box and come back as on screen: the offscreen platform activates the window once more
  // behind the modal box, and its editor then loses the selection whatever the field does,
  // so this runs under X (the tst_fxmain_x entry).
  void refusedEntryIsReplacedAfterTheBox_data() {
    // typed is an entry to be refused and replacement one that is accepted; the answer has to
    // contain the replacement.
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byTab"); // refused on leaving the field, else on Return
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("answer");
    const QStringList whole{"type=range", "range.min=0", "range.max=200"};
    const QStringList real{"type=range", "range.type=1", "range.min=0.5", "range.max=2.5"};
    // For the lower field a refusal of a plain number needs bounds without an interval; with
    // proper ones, a number above the maximum would be clamped without a box.
    const QStringList reversed{"type=range", "range.min=10", "range.max=5"};
    QTest::newRow("upper field, Return") << whole << "SpinEditMax"
                                         << "300" << false << "Value out of bounds."
                                         << "150" << QByteArray("0\r\n150\r\n");
    QTest::newRow("upper field, Tab") << whole << "SpinEditMax"
                                      << "300" << true << "Value out of bounds."
                                      << "150" << QByteArray("0\r\n150\r\n");
    QTest::newRow("lower field, Return") << whole << "SpinEditMin"
                                         << "-" << false << "Invalid numeric value."
                                         << "150" << QByteArray("150\r\n200\r\n");
    // 8 is above the maximum of 5 and raises the box on leaving the field; 4 is accepted and comes
    // first in the answer.
    QTest::newRow("lower field, Tab") << reversed << "SpinEditMin"
                                      << "8" << true << "Range value between 10 and 5."
                                      << "4" << QByteArray("4\r\n5\r\n");
    QTest::newRow("real upper field, Return") << real << "SpinEditMax"
                                              << "3.5" << false << "Value out of bounds."
                                              << "1.5" << QByteArray("0.5\r\n1.5\r\n");
    QTest::newRow("date field, Return") << QStringList{"type=date", "date=NA"} << "DateEditDate"
                                        << "12/ab/2012" << false << "Invalid Date."
                                        << "06/03/2012" << QByteArray("6/3/2012\r\n");
  }

  void refusedEntryIsReplacedAfterTheBox() {
    QFETCH(QStringList, request);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, byTab);
    QFETCH(QString, box);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, answer);
    // Leaves the row as skipped, not failed, where the window system cannot give the activation
    // this needs.
    if (QGuiApplication::platformName() == u"offscreen")
      QSKIP("needs a real window system's activation (the tst_fxmain_x entry)");
    TWorkDir dir(request);
    TFrmMain window;
    // The box belongs to the window, as when the program runs.
    FrmMain = &window;
    // Clears the global pointer however the test ends, a failed check included. Being declared
    // after the window, it runs before the window is destroyed.
    const auto noWindow = qScopeGuard([] { FrmMain = nullptr; });
    QVERIFY(ShowActive(&window));
    // In place before the key that raises the box: the box is modal and stays until something
    // closes it.
    TBoxAnswerer answerer;
    QWidget *control = window.findChild<QWidget *>(field);
    QLineEdit *edit = control->findChild<QLineEdit *>();
    TypeInto(control, typed);
    // Tab is refused on leaving the field, Return when the window tries to answer; both have to
    // end in the same state.
    QTest::keyClick(edit, byTab ? Qt::Key_Tab : Qt::Key_Return);
    QTRY_COMPARE(answerer.Texts(), QStringList{box});
    // The window becomes active again only after the box is gone, and the focus and selection mean
    // nothing before that.
    QTRY_VERIFY(window.isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->selectedText(), typed);
    // Typed without selecting anything first. If the selection were lost, "300" and "150" would
    // end up together in the field, and the next comparison would fail.
    QTest::keyClicks(edit, replacement);
    QCOMPARE(edit->text(), replacement);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(dir.Answer(), answer);
    // Still the one box: the replacement went through without a second complaint.
    QCOMPARE(answerer.Texts(), QStringList{box});
  }

  // Every section label keeps a gap before its field, in both languages ("Between" and
  // "Entre" are the widest).
  void labelsKeepAGapBeforeTheirFields_data() {
    QTest::addColumn<QStringList>("request");
    // Three rows for each language, named after it, so that a failure tells which text was too
    // wide.
    for (const char *lang : {"fr", "us"}) {
      QTest::addRow("range, %s", lang)
          << QStringList{"type=range", "range.min=1", "range.max=9",
                         QStringLiteral("lang=%1").arg(QLatin1String(lang))};
      QTest::addRow("period, %s", lang)
          << QStringList{"type=period", "period.from=NA", "period.to=NA",
                         QStringLiteral("lang=%1").arg(QLatin1String(lang))};
      QTest::addRow("date, %s", lang) << QStringList{
          "type=date", "date=NA", QStringLiteral("lang=%1").arg(QLatin1String(lang))};
    }
  }
  void labelsKeepAGapBeforeTheirFields() {
    QFETCH(QStringList, request);
    TFrmMain window(request);
    QVERIFY(ShowActive(&window));
    const auto &form = window.Form();
    // All five labels are paired with their fields, but a request shows just one or two of the
    // pairs; the hidden ones are skipped.
    for (const auto &[label, field] :
         {std::pair<QLabel *, QWidget *>{form.LbleEditFrom, form.DateEditFrom},
          {form.LbleEditTo, form.DateEditTo},
          {form.cxLabel1, form.DateEditDate},
          {form.cxLabel3, form.SpinEditMin},
          {form.cxLabel2, form.SpinEditMax}}) {
      if (!field->isVisible()) continue;
      // Measured to the end of the text and not of the label, as the label's box can be wider than
      // what it shows.
      const int textRight = label->x() + label->fontMetrics().horizontalAdvance(label->text());
      // At least 4 pixels between the two. Where the text needs more room, the field starts
      // further right and gets narrower.
      QVERIFY2(field->x() - textRight >= 4,
               qPrintable(QStringLiteral("%1 ends at %2, its field starts at %3")
                              .arg(label->text())
                              .arg(textRight)
                              .arg(field->x())));
      // The field still reaches the panel's right edge as designed.
      QCOMPARE(field->parentWidget()->width() - (field->x() + field->width()), 1);
    }
  }

  // The lower field shows the value it brought into the bounds as soon as it is left.
  void lowerFieldShowsItsClampOnLeaving_data() {
    // Leaving by key and by mouse reach the field in different ways, and both have to show the
    // clamped value.
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("Tab") << false;
    QTest::newRow("click into the upper field") << true;
  }
  void lowerFieldShowsItsClampOnLeaving() {
    QFETCH(bool, byMouse);
    TWorkDir dir({"type=range", "range.min=150", "range.max=200"});
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    // 500 is above the maximum of 200 and would stay visible if the field changed only its value
    // and not its text.
    TypeInto(window.Form().SpinEditMin, QStringLiteral("500"));
    if (byMouse)
      QTest::mouseClick(window.Form().SpinEditMax->LineEdit(), Qt::LeftButton);
    else
      QTest::keyClick(window.Form().SpinEditMin->LineEdit(), Qt::Key_Tab);
    // The clamp raises no box, unlike the refusal in the upper field.
    QCOMPARE(TBoxRecorder::Take(), QStringList());
    QCOMPARE(FocusedControl(), QStringLiteral("SpinEditMax"));
    QCOMPARE(window.Form().SpinEditMin->LineEdit()->text(), QStringLiteral("200"));
  }

  // An invalid date stands for the text "12/ab/2012", which the test types in its place.
  void dateEntries_data() {
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QDate>("typed"); // invalid: a text that is no date
    QTest::addColumn<QString>("box");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("not a date") << QStringList{"type=date", "date=05/03/2012"} << "DateEditDate"
                                << QDate() << "Invalid Date." << QByteArray();
    QTest::newRow("typed date") << QStringList{"type=date", "date=NA"} << "DateEditDate"
                                << QDate(2012, 3, 6) << "" << QByteArray("6/3/2012\r\n");
    // The end typed lies before the start, and the answer writes the two dates in order of time.
    QTest::newRow("period, end before start")
        << QStringList{"type=period", "period.from=05/03/2012", "period.to=NA"} << "DateEditTo"
        << QDate(2011, 1, 2) << "" << QByteArray("2/1/2011\r\n5/3/2012\r\n");
    QTest::newRow("period, end not a date")
        << QStringList{"type=period", "period.from=05/03/2012", "period.to=NA"} << "DateEditTo"
        << QDate() << "Invalid Date." << QByteArray();
  }

  void dateEntries() {
    QFETCH(QStringList, request);
    QFETCH(QString, field);
    QFETCH(QDate, typed);
    QFETCH(QString, box);
    QFETCH(QByteArray, answer);
    TWorkDir dir(request);
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    auto *edit = window.findChild<TDateEdit *>(field);
    // A valid date is typed in the field's own display format, so the test does not depend on what
    // that format is.
    const QString text = typed.isValid() ? QLocale().toString(typed, edit->DisplayFormat())
                                         : QStringLiteral("12/ab/2012");
    TypeInto(edit, text);
    QTest::mouseClick(window.Form().BtnOk, Qt::LeftButton);
    QCOMPARE(TBoxRecorder::Take(), box.isEmpty() ? QStringList() : QStringList{box});
    if (answer.isEmpty()) {
      QVERIFY(!dir.HasAnswer());
      QVERIFY(window.isVisible());
      QCOMPARE(FocusedControl(), field);
      // A refused entry stays as it was typed, so that it can be corrected.
      QCOMPARE(edit->LineEdit()->text(), text);
    } else {
      QCOMPARE(dir.Answer(), answer);
    }
  }

  // The request gives a date, so NA can only come from the clearing and not from the start.
  void clearedDateAnswersNA() {
    TWorkDir dir({"type=date", "date=05/03/2012"});
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    // Opened first, so that the button looked up below is there to be clicked.
    window.Form().DateEditDate->ShowPopup();
    auto *clear =
        window.Form().DateEditDate->Popup()->findChild<QPushButton *>("qn_dateedit_clear");
    QVERIFY(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    QTest::mouseClick(window.Form().BtnOk, Qt::LeftButton);
    QCOMPARE(dir.Answer(), QByteArray("NA\r\n"));
  }

  // Four ways to cancel, expected to end alike.
  void cancelAnswersCancel_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Alt+C") << "alt+c";
    QTest::newRow("the action") << "action";
  }

  void cancelAnswersCancel() {
    QFETCH(QString, how);
    // A pending entry that the upper field would refuse is neither validated nor read.
    TWorkDir dir({"type=range", "range.min=150", "range.max=400"});
    dir.WriteAnswer("an earlier, longer answer\r\n");
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    // 500 is above the maximum of 400 and Ok would refuse it. Cancel has to get past it without a
    // box, although the entry is still being edited.
    TypeInto(window.Form().SpinEditMax, QStringLiteral("500"));
    QWidget *focus = QApplication::focusWidget();
    if (how == u"click")
      QTest::mouseClick(window.Form().BtnCancel, Qt::LeftButton);
    else if (how == u"escape")
      QTest::keyClick(focus, Qt::Key_Escape);
    else if (how == u"alt+c") {
      QTest::keyClick(focus, Qt::Key_C, Qt::AltModifier);
      // The button is held down for a moment before it clicks, so the window closes a little after
      // the key.
      QTRY_VERIFY(!window.isVisible());
    } else
      window.ActModalCancel->trigger();
    QCOMPARE(TBoxRecorder::Take(), QStringList());
    // The answer is exactly this line. The earlier one was longer, so writing over it without
    // cutting it off would leave a rest behind.
    QCOMPARE(dir.Answer(), QByteArray("Cancel\r\n"));
    QVERIFY(!window.isVisible());
    QCOMPARE(window.CloseReason(), TCloseReason::Answered);
  }

  void closeRequestWritesNothing_data() {
    QTest::addColumn<bool>("throughReject");
    QTest::newRow("close event") << false;
    QTest::newRow("the dialog's reject") << true;
  }

  // Closing is not cancelling: no "Cancel" is written, an earlier answer keeps its bytes, and the
  // reason reads Closed instead of Answered.
  void closeRequestWritesNothing() {
    QFETCH(bool, throughReject);
    TWorkDir dir({"type=date", "date=05/03/2012"});
    dir.WriteAnswer("earlier\r\n");
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    // Both ways out of a dialog are tried: reject(), which Qt also uses for Escape, and the close
    // event.
    if (throughReject)
      window.reject();
    else
      QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QCOMPARE(window.CloseReason(), TCloseReason::Closed);
    QCOMPARE(dir.Answer(), QByteArray("earlier\r\n"));
  }

  void unwritableAnswerKeepsTheWindowOpen() {
    TWorkDir dir({"type=date", "date=05/03/2012"});
    // A folder in the place of the file makes creating it fail, whatever rights the user running
    // the test has.
    QVERIFY(QDir().mkdir(dir.AnswerPath()));
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    QTest::mouseClick(window.Form().BtnOk, Qt::LeftButton);
    const QStringList boxes = TBoxRecorder::Take();
    // One box, not one for each step that failed, and the window stays open with its reason
    // unchanged.
    QCOMPARE(boxes.size(), 1);
    // Only the start and the closing point are compared, since the path and the system's own words
    // in between vary.
    QVERIFY2(boxes.first().startsWith(QStringLiteral("Cannot create file")),
             qPrintable(boxes.first()));
    QVERIFY(boxes.first().endsWith(u'.'));
    QVERIFY(window.isVisible());
    QCOMPARE(window.CloseReason(), TCloseReason::Open);

    // Once the answer can be written, a retry stores its own answer alone.
    QVERIFY(QDir().rmdir(dir.AnswerPath()));
    // The retry is a Cancel, so that what it stores differs from the date that the failed Ok had
    // prepared.
    QTest::mouseClick(window.Form().BtnCancel, Qt::LeftButton);
    QCOMPARE(TBoxRecorder::Take(), QStringList());
    QCOMPARE(dir.Answer(), QByteArray("Cancel\r\n"));
    // Also checked in the window itself: had the lines of the failed attempt been kept, the date
    // would stand before "Cancel".
    QCOMPARE(window.Answer(), QStringList{"Cancel"});
  }
};

QUILLON_CONTROLS_TEST_MAIN(TestFrmMain)
#include "tst_fxmain.moc"
