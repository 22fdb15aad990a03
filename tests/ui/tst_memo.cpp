// The memo: Enter starts a new line instead of confirming, Tab moves the focus on, and the
// text is read with CR LF between lines whatever breaks it was given.

#include "controls/memo.h"
#include "controlstesting.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

class TestMemo : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void textUsesCrLf_data();
  void textUsesCrLf();
  void editedTextUsesTheEditorsBreaks();
  void enterBreaksTabMovesOn();
  void overlongWordWrapsAnywhere_data();
  void overlongWordWrapsAnywhere();
};

void TestMemo::textUsesCrLf_data() {
  QTest::addColumn<QString>("given");
  QTest::addColumn<QString>("read");
  QTest::newRow("CR LF") << "a\r\nb"
                         << "a\r\nb";
  QTest::newRow("LF") << "a\nb\n"
                      << "a\r\nb\r\n";
  QTest::newRow("CR") << "a\rb"
                      << "a\r\nb";
  QTest::newRow("mixed, empty lines") << "\r\n\na\r\r\nb"
                                      << "\r\n\r\na\r\n\r\nb";
  QTest::newRow("no-break space kept")
      << QStringLiteral("1\u00A0000") << QStringLiteral("1\u00A0000");
  QTest::newRow("empty") << ""
                         << "";
  // The editor's own separators and NEL, in a text nobody has edited, are plain characters.
  QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\u2028b");
  QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << QStringLiteral("a\u2029b");
  QTest::newRow("NEL beside a line feed")
      << QStringLiteral("a\u0085b\nc") << QStringLiteral("a\u0085b\r\nc");
}

void TestMemo::textUsesCrLf() {
  QFETCH(QString, given);
  QFETCH(QString, read);
  TMemo memo;
  memo.SetText(given);
  QCOMPARE(memo.Text(), read);
}

// Once edited, the text is the editor's: its paragraphs and soft line breaks are lines.
void TestMemo::editedTextUsesTheEditorsBreaks() {
  TMemo memo;
  QVERIFY(ShowActive(&memo));
  memo.SetText(QStringLiteral("a"));
  memo.moveCursor(QTextCursor::End);
  QTest::keyClick(&memo, Qt::Key_Return);
  QTest::keyClicks(&memo, QStringLiteral("b"));
  QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(&memo, QStringLiteral("c"));
  QCOMPARE(memo.Text(), QStringLiteral("a\r\nb\r\nc"));
  // Undone to the text given, it answers that text again.
  memo.SetText(QStringLiteral("x\u2029y"));
  QTest::keyClicks(&memo, QStringLiteral("z"));
  QCOMPARE(memo.Text(), QStringLiteral("zx\r\ny"));
  QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(memo.Text(), QStringLiteral("x\u2029y"));
}

void TestMemo::enterBreaksTabMovesOn() {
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

// A request value of megabytes without a blank would take hours to lay out at word
// boundaries; such a text is wrapped anywhere, any other keeps its words whole.
void TestMemo::overlongWordWrapsAnywhere_data() {
  QTest::addColumn<QString>("given");
  QTest::addColumn<bool>("anywhere");
  QString words;
  for (int i = 0; i < 20000; ++i)
    words += QStringLiteral("word ");
  QTest::newRow("a sentence") << "Spring survey, second wave" << false;
  QTest::newRow("100 KB of short words") << words << false;
  QTest::newRow("longest run that keeps words") << QString(4096, u'x') + " y" << false;
  QTest::newRow("one run too long") << "a " + QString(4097, u'x') << true;
  QTest::newRow("no-break spaces do not break the run")
      << QString(3000, u'x') + QChar(0xA0) + QString(3000, u'x') << true;
  QTest::newRow("1 MB on one line") << QString(1 << 20, u'x') << true;
}

void TestMemo::overlongWordWrapsAnywhere() {
  QFETCH(QString, given);
  QFETCH(bool, anywhere);
  TMemo memo;
  memo.resize(380, 120);
  memo.SetText(given);
  QCOMPARE(memo.wordWrapMode(),
           anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo.show();
  QApplication::processEvents();
  QCOMPARE(memo.Text(), given);
  // Set again with short words, the memo breaks at words again.
  memo.SetText(QStringLiteral("short words"));
  QCOMPARE(memo.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QUILLON_CONTROLS_TEST_MAIN(TestMemo)
#include "tst_memo.moc"
