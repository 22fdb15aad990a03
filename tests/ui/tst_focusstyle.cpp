// The focus on a push button shows, and differs from the default button's look.

#include "controls/focusstyle.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestFocusStyle : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { QApplication::setStyle(new TFocusMarkStyle); }

  // Ok is the default button throughout; only where the focus is changes: in a field, then
  // on Ok.
  void focusedDefaultButtonDiffers() {
    QDialog dialog;
    auto *field = new QLineEdit(&dialog);
    auto *ok = new QPushButton(QStringLiteral("&Ok"), &dialog);
    auto *layout = new QHBoxLayout(&dialog);
    layout->addWidget(field);
    layout->addWidget(ok);
    ok->setDefault(true);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    field->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(field->hasFocus());
    QVERIFY(ok->isDefault());
    const QImage defaultOnly = ok->grab().toImage();

    ok->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ok->hasFocus());
    QVERIFY(ok->isDefault());
    QVERIFY2(ok->grab().toImage() != defaultOnly, "the focus on the default button does not show");
  }
};

QTEST_MAIN(TestFocusStyle)
#include "tst_focusstyle.moc"
