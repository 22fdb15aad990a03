// The memo: Enter starts a new line instead of confirming, Tab moves the focus on, and the
// text is read with CR LF between lines whatever breaks it was given.

#include "controls/memo.h"
#include "controlstesting.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

class TestMemo : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void TextUsesCrLf_data();
  void TextUsesCrLf();
  void EnterBreaksTabMovesOn();
};

void TestMemo::TextUsesCrLf_data() {
  QTest::addColumn<QString>("given");
  QTest::addColumn<QString>("read");
  QTest::newRow("CR LF") << "a\r\nb" << "a\r\nb";
  QTest::newRow("LF") << "a\nb\n" << "a\r\nb\r\n";
  QTest::newRow("CR") << "a\rb" << "a\r\nb";
  QTest::newRow("mixed, empty lines") << "\r\n\na\r\r\nb" << "\r\n\r\na\r\n\r\nb";
  QTest::newRow("no-break space kept") << QStringLiteral("1\u00A0000") << QStringLiteral("1\u00A0000");
  QTest::newRow("empty") << "" << "";
}

void TestMemo::TextUsesCrLf() {
  QFETCH(QString, given);
  QFETCH(QString, read);
  TMemo memo;
  memo.SetText(given);
  QCOMPARE(memo.Text(), read);
}

void TestMemo::EnterBreaksTabMovesOn() {
  QDialog dialog;
  auto *layout = new QVBoxLayout(&dialog);
  auto *memo = new TMemo(&dialog);
  auto *ok = new QPushButton(QStringLiteral("Ok"), &dialog);
  layout->addWidget(memo);
  layout->addWidget(ok);
  ok->setDefault(true);
  QVERIFY(ShowActive(&dialog));
  memo->setFocus();
  QSignalSpy clicked(ok, &QPushButton::clicked);
  QTest::keyClicks(memo, QStringLiteral("one"));
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, QStringLiteral("two"));
  QTest::keyClick(memo, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(memo->Text(), QStringLiteral("one\r\ntwo\r\n"));
  QCOMPARE(clicked.count(), 0);
  QTest::keyClick(memo, Qt::Key_Tab);
  QVERIFY(ok->hasFocus());
  QCOMPARE(memo->Text(), QStringLiteral("one\r\ntwo\r\n")); // no tab character typed
}

QUILLON_CONTROLS_TEST_MAIN(TestMemo)
#include "tst_memo.moc"
