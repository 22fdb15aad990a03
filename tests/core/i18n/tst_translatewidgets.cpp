// The window translation on real widgets: which of Qt's own properties are texts to
// translate, and which are the user's data, formats or values that stay as they are.

#include "catalogues.h"
#include "i18n/gnugettext.h"
#include "i18n/ignorelist.h"
#include "i18n/jvgnugettextinit.h"
#include "i18n/translatecomponent.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

// The window's action class as the window declares it: a QAction with a category.
class TAction : public QAction {
  Q_OBJECT
  Q_PROPERTY(QString category READ Category WRITE SetCategory)
public:
  using QAction::QAction;
  QString Category() const { return FCategory; }
  void SetCategory(const QString &category) { FCategory = category; }

private:
  QString FCategory;
};

// The parts of a window like the program's, every text set to a catalogue entry.
struct TWindow {
  QDialog Dialog;
  QLabel *Title, *Label;
  QPushButton *Ok;
  TAction *ActOk;
  QLineEdit *Edit;
  QSpinBox *Spin;
  QDateTimeEdit *DateTime;
  QPlainTextEdit *Plain;
  QTextEdit *Rich;

  TWindow() {
    Dialog.setWindowTitle(u"Selector"_qs);
    Dialog.setFont(QFont(u"Verdana"_qs));
    Dialog.setStyleSheet(u"Title"_qs);
    Title = new QLabel(u"Date:"_qs, &Dialog);
    Title->setFont(QFont(u"Verdana"_qs));
    Label = new QLabel(u"From:"_qs, &Dialog);
    Ok = new QPushButton(u"&Ok"_qs, &Dialog);
    Ok->setToolTip(u"Confirm modification and close the dialog box"_qs);
    ActOk = new TAction(u"&Ok"_qs, &Dialog);
    ActOk->setToolTip(u"Confirm modification and close the dialog box"_qs);
    ActOk->SetCategory(u"Action Modal"_qs);
    Edit = new QLineEdit(u"Selector"_qs, &Dialog);
    Edit->setPlaceholderText(u"Date:"_qs);
    Edit->setInputMask(QString());
    Spin = new QSpinBox(&Dialog);
    Spin->setSpecialValueText(u"Cancel"_qs);
    Spin->findChild<QLineEdit *>()->setPlaceholderText(u"From:"_qs);
    DateTime = new QDateTimeEdit(&Dialog);
    DateTime->setDisplayFormat(u"Title"_qs);
    Plain = new QPlainTextEdit(u"Selector"_qs, &Dialog);
    Rich = new QTextEdit(&Dialog);
    Rich->setPlainText(u"Selector"_qs);
  }
};

class TestTranslateWidgets : public QObject {
  Q_OBJECT
  QTemporaryDir FDir;
  QStringList FSeen;

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(FDir.isValid());
    QVERIFY(TestCatalogues::Place(FDir.path(), u"fr"_qs, u"basic.po"_qs));
  }

  void init() { TestCatalogues::StartTranslation(FDir.path(), FSeen); }
  void cleanup() { TestCatalogues::StopTranslation(); }

  void window() {
    TWindow w;
    TranslateComponent(&w.Dialog);
    QCOMPARE(w.Dialog.windowTitle(), u"Sélecteur"_qs);
    QCOMPARE(w.Title->text(), u"Date :"_qs);
    QCOMPARE(w.Label->text(), u"Du :"_qs);
    QCOMPARE(w.Ok->text(), u"&OK"_qs);
    QCOMPARE(w.Ok->toolTip(), u"Valider la modification et fermer la boîte de dialogue"_qs);
    QCOMPARE(w.ActOk->text(), u"&OK"_qs);
    QCOMPARE(w.ActOk->toolTip(), u"Valider la modification et fermer la boîte de dialogue"_qs);
    QCOMPARE(w.Edit->placeholderText(), u"Date :"_qs);
    QCOMPARE(w.Spin->specialValueText(), u"Annuler"_qs);

    // Kept: the category, the fonts, formats, the user's data and a number field's editor.
    QCOMPARE(w.ActOk->Category(), u"Action Modal"_qs);
    QCOMPARE(w.Dialog.font().family(), u"Verdana"_qs);
    QCOMPARE(w.Title->font().family(), u"Verdana"_qs);
    QCOMPARE(w.Dialog.styleSheet(), u"Title"_qs);
    QCOMPARE(w.DateTime->displayFormat(), u"Title"_qs);
    QCOMPARE(w.Edit->text(), u"Selector"_qs);
    QCOMPARE(w.Plain->toPlainText(), u"Selector"_qs);
    QCOMPARE(w.Rich->toPlainText(), u"Selector"_qs);
    QCOMPARE(w.Spin->findChild<QLineEdit *>()->placeholderText(), u"From:"_qs);
    for (const char *never : {"Action Modal", "Verdana", "Title"})
      QVERIFY2(!FSeen.contains(QString::fromUtf8(never)), never);
    QCOMPARE(FSeen.count(u"Selector"_qs), 1);
  }

  // Without the QFont rule a font's face name is a text like any other: the rule keeps it.
  void fontsWithoutTheRule() {
    ResetGlobalIgnoreList();
    TWindow w;
    const QFont before = w.Title->font();
    TranslateComponent(&w.Dialog);
    QVERIFY(FSeen.contains(u"Verdana"_qs));
    QCOMPARE(w.Title->font().family(), u"Comic"_qs);
    QCOMPARE(w.Title->font().pointSizeF(), before.pointSizeF());
    QCOMPARE(w.Title->font().weight(), before.weight());
  }
};

QTEST_MAIN(TestTranslateWidgets)
#include "tst_translatewidgets.moc"
