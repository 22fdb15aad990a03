// The Selector window as the request sets it up: the section shown, the size, limits and
// border, the focus order, the title, the design's texts, fonts and colours, the icons and
// the centring on the screen.

#include "controls/action.h"
#include "controls/dateedit.h"
#include "controls/listbox.h"
#include "controls/memo.h"
#include "controls/panel.h"
#include "controls/spinedit.h"
#include "controlstesting.h"
#include "i18n/gnugettext.h"
#include "platform/errors.h"
#include "selector/fxmain.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <memory>

namespace {

// A working directory of its own holding the request, for the life of one window.
class TWorkDir {
public:
  explicit TWorkDir(const QStringList &request, bool withRequest = true) {
    FPrevious = QDir::currentPath();
    QDir::setCurrent(FDir.path());
    if (withRequest) {
      QFile file(FDir.filePath(QStringLiteral("out.data")));
      if (file.open(QIODevice::WriteOnly))
        file.write(request.join(QStringLiteral("\r\n")).toUtf8());
    }
  }
  ~TWorkDir() { QDir::setCurrent(FPrevious); }
  bool Valid() const { return FDir.isValid(); }

private:
  QTemporaryDir FDir;
  QString FPrevious;
};

QStringList Items(int count) {
  QStringList items;
  for (int i = 1; i <= count; ++i)
    items << QStringLiteral("Item %1").arg(i);
  return items;
}

const QStringList ControlNames = {
    QStringLiteral("DateEditFrom"), QStringLiteral("DateEditTo"),
    QStringLiteral("DateEditDate"), QStringLiteral("SpinEditMin"),
    QStringLiteral("SpinEditMax"),  QStringLiteral("ListBox"),
    QStringLiteral("BtnOk"),        QStringLiteral("BtnCancel"),
    QStringLiteral("Memo")};

// The design control that holds the focus (the field around a focused inner editor).
QString FocusedControl() {
  for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (ControlNames.contains(w->objectName()))
      return w->objectName();
  }
  return QStringLiteral("<none>");
}

QStringList VisibleSections(const TFrmMain &window) {
  QStringList shown;
  for (const TPanel *panel : {window.PanPeriod, window.PanDate, window.PanRange, window.PanMemo,
                              window.PanList}) {
    if (panel->isVisibleTo(&window))
      shown << panel->objectName();
  }
  return shown;
}

// What a window grab shows at a point.
QColor PixelAt(QWidget *widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

} // namespace

class TestFrmMain : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init() {
    QLocale::setDefault(QLocale::c());
    SetCatalogueDirectory(QString());
    TBoxRecorder::Take();
  }

  void SetUpShapesTheWindow_data() {
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QSize>("outerSize");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QSize>("minOuter"); // invalid: no limits
    QTest::addColumn<QSize>("maxOuter");

    const QString longItem(80, u'W');
    QTest::newRow("multi.list, three short items")
        << QStringList{"type=multi.list", "list=Red;Green;Blue"} << "PanList" << QSize(150, 200)
        << false << QSize(150, 200) << QSize(400, 550);
    QTest::newRow("list, 30 items")
        << QStringList{"type=list", "list=" + Items(30).join(u';')} << "PanList"
        << QSize(150, 550) << false << QSize(150, 200) << QSize(400, 550);
    QTest::newRow("list, an item wider than the maximum")
        << QStringList{"type=list", "list=a;" + longItem} << "PanList" << QSize(400, 200) << false
        << QSize(150, 200) << QSize(400, 550);
    QTest::newRow("list, title.width below the minimum")
        << QStringList{"type=list", "list=a;b", "title.width=140"} << "PanList" << QSize(140, 200)
        << false << QSize(140, 200) << QSize(140, 550);
    QTest::newRow("list, title.width above the maximum")
        << QStringList{"type=list", "list=a;b", "title.width=600"} << "PanList" << QSize(600, 200)
        << false << QSize(150, 200) << QSize(600, 550);
    QTest::newRow("period")
        << QStringList{"type=period", "period.from=NA", "period.to=31/12/2012"} << "PanPeriod"
        << QSize(182, 150) << true << QSize() << QSize();
    QTest::newRow("date") << QStringList{"type=date", "date=05/03/2012"} << "PanDate"
                          << QSize(182, 127) << true << QSize() << QSize();
    QTest::newRow("date, title.height=80")
        << QStringList{"type=date", "date=NA", "title.height=80"} << "PanDate" << QSize(182, 166)
        << true << QSize() << QSize();
    QTest::newRow("range") << QStringList{"type=range", "range.min=1", "range.max=10"}
                           << "PanRange" << QSize(182, 149) << true << QSize() << QSize();
    QTest::newRow("memo") << QStringList{"type=memo", "memo=text"} << "PanMemo" << QSize(182, 234)
                          << true << QSize() << QSize();
    QTest::newRow("memo, title.width=300")
        << QStringList{"type=memo", "memo=", "title.width=300"} << "PanMemo" << QSize(300, 234)
        << true << QSize() << QSize();
    QTest::newRow("type in other letter case") << QStringList{"type=List", "list=a"} << ""
                                               << QSize(182, 515) << false << QSize() << QSize();
    QTest::newRow("no type") << QStringList{"title=Hello"} << "" << QSize(182, 515) << false
                             << QSize() << QSize();
  }

  void SetUpShapesTheWindow() {
    QFETCH(QStringList, request);
    QFETCH(QString, section);
    QFETCH(QSize, outerSize);
    QFETCH(bool, fixed);
    QFETCH(QSize, minOuter);
    QFETCH(QSize, maxOuter);

    TWorkDir dir(request);
    QVERIFY(dir.Valid());
    TFrmMain window;
    QCOMPARE(VisibleSections(window), section.isEmpty() ? QStringList() : QStringList{section});
    QCOMPARE(QSize(window.OuterWidth(), window.OuterHeight()), outerSize);
    QCOMPARE(window.SingleBorder(), fixed);
    const QSize frame(TFrmMain::FrameWidth, TFrmMain::FrameHeight);
    if (fixed) {
      QCOMPARE(window.minimumSize(), window.size());
      QCOMPARE(window.maximumSize(), window.size());
    } else if (minOuter.isValid()) {
      QCOMPARE(window.minimumSize() + frame, minOuter);
      QCOMPARE(window.maximumSize() + frame, maxOuter);
    } else {
      QCOMPARE(window.minimumSize(), QSize(0, 0));
      QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    // The panels: title at the top, the section right below it, the button bar at the bottom
    // with the buttons at the right edge, 61 x 22 with gaps of 3 pixels.
    const int clientWidth = window.width();
    const int titleHeight = window.PanTopFrmEditRoot->height();
    QCOMPARE(window.PanTopFrmEditRoot->geometry(), QRect(0, 0, clientWidth, titleHeight));
    QCOMPARE(window.PanBottom->geometry(), QRect(0, window.height() - 28, clientWidth, 28));
    if (!section.isEmpty()) {
      const auto *shown = window.findChild<TPanel *>(section);
      QCOMPARE(shown->y(), titleHeight);
      QCOMPARE(shown->width(), clientWidth);
      if (section == u"PanList")
        QCOMPARE(shown->height(), window.height() - titleHeight - 28);
      else
        QCOMPARE(window.height(), titleHeight + shown->height() + 28);
    }
    QCOMPARE(window.BtnCancel->geometry(), QRect(clientWidth - 3 - 61, 3, 61, 22));
    QCOMPARE(window.BtnOk->geometry(), QRect(clientWidth - 3 - 61 - 3 - 61, 3, 61, 22));
  }

  void WiderWindowWidensTheFields() {
    TWorkDir dir({"type=range", "range.min=0", "range.max=9", "title.width=300"});
    TFrmMain window;
    // Fields keep their left edge and a 1-pixel gap to the right; labels stay put.
    for (TSpinEdit *field : {window.SpinEditMin, window.SpinEditMax}) {
      QCOMPARE(field->x(), 50);
      QCOMPARE(field->geometry().right(), window.width() - 2);
    }
    QCOMPARE(window.cxLabel3->pos(), QPoint(2, 6));
    QCOMPARE(window.cxLabel2->pos(), QPoint(2, 27));

    // A list window follows the user's resizing within its limits.
    TWorkDir listDir({"type=list", "list=a;b;c"});
    TFrmMain list;
    QVERIFY(ShowActive(&list));
    list.resize(250, 300);
    QCOMPARE(list.ListBox->width(), 250 - 2);
    QCOMPARE(list.BtnCancel->geometry().right(), 250 - 4);
    list.resize(1000, 1000);
    QCOMPARE(QSize(list.OuterWidth(), list.OuterHeight()), QSize(400, 550));
    list.hide();
  }

  void FocusOrder_data() {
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

  void FocusOrder() {
    QFETCH(QStringList, request);
    QFETCH(QStringList, order);
    TWorkDir dir(request);
    TFrmMain window;
    QVERIFY(ShowActive(&window));
    QCOMPARE(FocusedControl(), order.first());
    QStringList forward{FocusedControl()};
    for (qsizetype i = 0; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      forward << FocusedControl();
    }
    QCOMPARE(forward, order + QStringList{order.first()});
    QStringList backward{FocusedControl()};
    for (qsizetype i = 0; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      backward << FocusedControl();
    }
    QStringList reversed(order.rbegin(), order.rend());
    QCOMPARE(backward, QStringList{order.first()} + reversed);
    window.hide();
  }

  void ListSetUp_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<int>("scrollExtra");
    QTest::newRow("multi.list") << "multi.list" << true << 0;
    QTest::newRow("list") << "list" << false << 5;
  }

  void ListSetUp() {
    QFETCH(QString, type);
    QFETCH(bool, multi);
    QFETCH(int, scrollExtra);
    TWorkDir dir({"type=" + type, "list=Red;Green and more;Blue"});
    TFrmMain window;
    TListBox *list = window.ListBox;
    QCOMPARE(list->MultiSelect(), multi);
    QCOMPARE(list->Items().ToStringList(), QStringList({"Red", "Green and more", "Blue"}));
    QCOMPARE(list->SelectedIndexes(), std::vector<qsizetype>{0});
    int widest = 0;
    for (const QString &item : list->Items().ToStringList())
      widest = qMax(widest, list->TextWidth(item));
    QCOMPARE(list->ScrollWidth(), widest + scrollExtra);
    QCOMPARE(list->font().pointSize(), 8);
  }

  void FieldsSetUp() {
    {
      TWorkDir dir({"type=period", "period.from=NA", "period.to=31/12/2012"});
      TFrmMain window;
      QVERIFY(window.DateEditFrom->IsEmpty());
      QCOMPARE(window.DateEditTo->Date(), std::optional<QDate>(QDate(2012, 12, 31)));
    }
    {
      TWorkDir dir({"type=range", "range.type=1", "range.min=0.5", "range.max=2.5"});
      TFrmMain window;
      for (TSpinEdit *field : {window.SpinEditMin, window.SpinEditMax}) {
        QCOMPARE(field->ValueType(), TSpinEdit::TValueType::Float);
        QCOMPARE(field->MinValue(), std::optional<double>(0.5));
        QCOMPARE(field->MaxValue(), std::optional<double>(2.5));
      }
      QCOMPARE(window.SpinEditMin->Value(), 0.5);
      QCOMPARE(window.SpinEditMax->Value(), 2.5);
    }
    {
      TWorkDir dir({"type=range", "range.type=0", "range.min=1", "range.max=10"});
      TFrmMain window;
      QCOMPARE(window.SpinEditMax->ValueType(), TSpinEdit::TValueType::Integer);
      QCOMPARE(window.SpinEditMin->IntValue(), 1);
      QCOMPARE(window.SpinEditMax->IntValue(), 10);
    }
    {
      TWorkDir dir({"type=memo", "memo=first words"});
      TFrmMain window;
      QCOMPARE(window.Memo->Text(), QStringLiteral("first words"));
    }
  }

  void DesignWithoutSetUp() {
    // No request at all: an empty title, no section, the design size, nothing in the fields.
    TWorkDir dir({}, false);
    TFrmMain window;
    QCOMPARE(window.LblTitle->text(), QString());
    QVERIFY(VisibleSections(window).isEmpty());
    QCOMPARE(window.size(), QSize(174, 485));
    QCOMPARE(window.ListBox->Count(), 0);
    QVERIFY(window.DateEditDate->IsEmpty());
    QCOMPARE(window.SpinEditMin->IntValue(), 150);
    QVERIFY(!window.SpinEditMax->HasValue());

    QCOMPARE(window.windowTitle(), QStringLiteral("Selector"));
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinMaxButtonsHint));

    QCOMPARE(window.font().family(), QStringLiteral("Verdana"));
    QCOMPARE(window.font().pixelSize(), 11);
    QCOMPARE(window.BtnOk->font().pixelSize(), 11);
    QCOMPARE(window.LblTitle->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(window.LblTitle->font().pixelSize(), 11);
    for (QLabel *label : {window.LbleEditFrom, window.LbleEditTo, window.cxLabel1,
                          window.cxLabel3, window.cxLabel2})
      QCOMPARE(label->font().pointSize(), 8);

    QCOMPARE(window.BtnOk->text(), QStringLiteral("&Ok"));
    QCOMPARE(window.BtnCancel->text(), QStringLiteral("&Cancel"));
    QCOMPARE(window.BtnOk->toolTip(),
             QStringLiteral("Confirm modification and close the dialog box"));
    QCOMPARE(window.BtnCancel->toolTip(),
             QStringLiteral("Cancel modification and close the dialog box"));
    QVERIFY(window.BtnOk->isDefault());
    for (TAction *action : {window.ActModalOk, window.ActModalCancel}) {
      QCOMPARE(action->parent(), window.ActionList);
      QCOMPARE(action->Category(), QStringLiteral("Action Modal"));
      QVERIFY(action->associatedObjects().isEmpty());
      QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(window.ActModalOk->text(), window.BtnOk->text());
    QCOMPARE(window.ActModalCancel->toolTip(), window.BtnCancel->toolTip());

    // Each field is named by its label; no label takes the focus.
    QCOMPARE(window.LbleEditFrom->buddy(), window.DateEditFrom);
    QCOMPARE(window.cxLabel2->buddy(), window.SpinEditMax);
    for (QLabel *label : window.findChildren<QLabel *>())
      QCOMPARE(label->focusPolicy(), Qt::NoFocus);
  }

  void Colours() {
    TWorkDir dir({"type=date", "date=NA"});
    TFrmMain window;
    const QColor windowColour(247, 247, 239);
    QCOMPARE(PixelAt(&window, QPoint(window.width() - 1, 20)), QColor(Qt::white));
    // Between the label and the field of the date section, and left of the buttons.
    QCOMPARE(PixelAt(&window, QPoint(46, window.PanDate->y() + 14)), windowColour);
    QCOMPARE(PixelAt(&window, QPoint(10, window.PanBottom->y() + 14)), windowColour);
    // The section's flat top bevel: a darker line over a light one.
    const QColor bevel = PixelAt(&window, QPoint(46, window.PanDate->y()));
    QVERIFY2(bevel.lightness() < windowColour.lightness() - 40, qPrintable(bevel.name()));
  }

  void TitleShowsTheAcceleratorMark_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("plain"); // what shows, without the underline
    QTest::addColumn<bool>("underlined");
    QTest::newRow("accelerator") << "&Ok then" << "Ok then" << true;
    QTest::newRow("double ampersand") << "Salt && pepper" << "Salt & pepper" << false;
    QTest::newRow("no mark") << "Plain" << "Plain" << false;
  }

  void TitleShowsTheAcceleratorMark() {
    QFETCH(QString, title);
    QFETCH(QString, plain);
    QFETCH(bool, underlined);
    TWorkDir dir({"title=" + title});
    TFrmMain window;
    TTitleLabel *label = window.LblTitle;
    // The text stays as the request has it, for the translation pass.
    QCOMPARE(label->text(), title);

    QImage shown(label->size(), QImage::Format_ARGB32);
    shown.fill(Qt::white);
    label->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage reference(label->size(), QImage::Format_ARGB32);
    reference.fill(Qt::white);
    {
      QPainter painter(&reference);
      painter.setFont(label->font());
      painter.setPen(label->palette().color(QPalette::WindowText));
      painter.drawText(label->contentsRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       plain);
    }
    if (!underlined) {
      QCOMPARE(shown, reference);
      return;
    }
    // The same text, plus dark pixels under the first letter only.
    int extra = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        if (shown.pixel(x, y) == reference.pixel(x, y))
          continue;
        QVERIFY2(qGray(shown.pixel(x, y)) < qGray(reference.pixel(x, y)),
                 "the mark only adds ink");
        QVERIFY2(x < label->fontMetrics().horizontalAdvance(u'O') + 2,
                 qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
        QVERIFY(y > label->fontMetrics().ascent() - 1);
        ++extra;
      }
    }
    QVERIFY(extra > 0);
  }

  void LongTitleIsCutAtThePanel() {
    const QString title = QStringLiteral("A title of many words that wrap ").repeated(6);
    TWorkDir dir({"title=" + title, "type=date", "date=NA"});
    TFrmMain window;
    QCOMPARE(window.PanTopFrmEditRoot->height(), 41);
    QCOMPARE(window.LblTitle->geometry(), QRect(2, 2, window.width() - 4, 37));
    QCOMPARE(window.PanDate->y(), 41);
    // Wrapped, it needs more than the label's height; the panel does not grow.
    const QRect needed = window.LblTitle->fontMetrics().boundingRect(
        QRect(0, 0, window.LblTitle->width(), 10000), Qt::TextWordWrap, title);
    QVERIFY(needed.height() > 37);
    QCOMPARE(window.OuterHeight(), 127);
  }

  void TitleIsTranslatedButNotTheFields() {
    // A French catalogue built from the program's own.
    QTemporaryDir catalogues;
    QVERIFY(QDir().mkpath(catalogues.filePath(QStringLiteral("fr/LC_MESSAGES"))));
    const int status = QProcess::execute(
        QStringLiteral("msgfmt"),
        {QStringLiteral("-o"), catalogues.filePath(QStringLiteral("fr/LC_MESSAGES/default.mo")),
         QStringLiteral(QUILLON_SOURCE_DIR "/locale/fr.po")});
    QCOMPARE(status, 0);
    SetCatalogueDirectory(catalogues.path());

    TWorkDir dir({"type=list", "title=Date:", "list=Date:;To:"});
    TFrmMain window;
    QCOMPARE(window.windowTitle(), GetText(QStringLiteral("Selector")));
    QVERIFY(window.windowTitle() != QStringLiteral("Selector"));
    QCOMPARE(window.LblTitle->text(), GetText(QStringLiteral("Date:")));
    QVERIFY(window.LblTitle->text() != QStringLiteral("Date:"));
    QCOMPARE(window.ListBox->Items().ToStringList(), QStringList({"Date:", "To:"}));
    QCOMPARE(window.ActModalOk->Category(), QStringLiteral("Action Modal"));

    // "us" asks for English: the designed texts stay.
    TWorkDir english({"type=list", "title=Date:", "lang=us"});
    TFrmMain englishWindow;
    QCOMPARE(englishWindow.windowTitle(), QStringLiteral("Selector"));
    SetCatalogueDirectory(QString());
    UseLanguage(QStringLiteral("fr"));
  }

  void UnreadableRequestValueLeavesTheConstructor_data() {
    QTest::addColumn<QStringList>("request");
    QTest::newRow("date") << QStringList{"type=date", "date=ab/03/2012"};
    QTest::newRow("period end") << QStringList{"type=period", "period.from=NA"};
    QTest::newRow("range bound") << QStringList{"type=range", "range.min=x", "range.max=2"};
  }

  void UnreadableRequestValueLeavesTheConstructor() {
    QFETCH(QStringList, request);
    TWorkDir dir(request);
    QVERIFY_THROWS_EXCEPTION(EConvertError, TFrmMain());
  }

  void Icons() {
    TWorkDir dir({}, false);
    TFrmMain window;
    QVERIFY(!window.windowIcon().isNull());
    QVERIFY(!window.windowIcon().pixmap(32).isNull());
    QVERIFY(!QIcon(QStringLiteral(":/quillon/quillon.svg")).pixmap(48).isNull());
    // The two are different pictures.
    QVERIFY(window.windowIcon().pixmap(48).toImage() !=
            QIcon(QStringLiteral(":/quillon/quillon.svg")).pixmap(48).toImage());
  }

  void CentredOnTheScreen() {
    TWorkDir dir({"type=list", "list=a;b"});
    TFrmMain window;
    const QSize size = window.size();
    QVERIFY(ShowActive(&window));
    QTest::qWait(20);
    const QRect area = window.screen()->availableGeometry();
    const QPoint offset = window.frameGeometry().center() - area.center();
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
    QCOMPARE(window.size(), size);
    window.hide();
  }
};

QUILLON_CONTROLS_TEST_MAIN(TestFrmMain)
#include "tst_fxmain.moc"
