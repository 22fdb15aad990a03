// The answer: the lines of each selector type, the text of dates and numbers, the bytes of
// in.data and the failures of writing it.

#include "../../common/smallfilesystem.h"
#include "../platform/childcase.h"
#include "exchange/answer.h"
#include "platform/errors.h"
#include "platform/numbertext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Encoded, this is 12 bytes against the 44 of OldContent. A write that started at the front of the
// old file without cutting it down would leave 32 old bytes behind, and the comparisons of the
// whole content would show them.
const QStringList NewAnswer = {QStringLiteral("new answer")};
const QByteArray OldContent("an earlier answer, longer than the new one\r\n");
// Some twenty kilobytes: more than a full small file system has left.
const QStringList LongAnswer(1000, QStringLiteral("a line of the answer"));

// Builds the expected bytes without EncodeAnswer, so the code under test is not measured against
// itself. Each line has 20 characters and its CR LF, so 1000 of them make 22000 bytes. Latin-1 is
// enough because the text is ASCII.
QByteArray LongAnswerBytes() {
  QByteArray bytes;
  for (const QString &line : LongAnswer)
    bytes += line.toLatin1() + "\r\n";
  return bytes;
}

// An unreadable file gives a marker instead of an empty array, because some answers are rightly
// empty: a missing file must not pass for one of those.
QByteArray ReadFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool WriteFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes an answer, returning "OK" or the error's class and message.
QString TryWrite(const QStringList &answer,
                 const QString &fileName = QString::fromLatin1(AnswerFileName)) {
  // Success and failure both become one string, which a test can compare directly and a child
  // process can report as text. Only EException and classes derived from it are turned into text;
  // anything else thrown leaves this function.
  try {
    WriteAnswerFile(answer, fileName);
    return QStringLiteral("OK");
  } catch (const EException &error) {
    return error.ClassName() + u": "_qs + error.Message();
  }
}

// The part of a test that runs in a child process. It returns 0 even when the write fails, since
// the failure is in the reported text; 2 means that the case name is unknown, so a new case needs
// a branch here as well as its call of ChildCase::Run.
int RunChild(const QString &caseName, const QString &dir) {
  // TryWrite is called below without a file name, so the working directory decides where the
  // answer goes.
  QDir::setCurrent(dir);
  if (caseName == u"write")
    ChildCase::Report(TryWrite(NewAnswer));
  else if (caseName == u"writelong")
    ChildCase::Report(TryWrite(LongAnswer));
  else if (caseName == u"writelatin")
    ChildCase::Report(TryWrite({QStringLiteral("Łódź €"), QStringLiteral("Ω")}));
  else
    return 2;
  return 0;
}

// Uses lstat, so a symbolic link gives false even when it leads to a pipe. Callers must pass the
// pipe's own path, and a true result then shows that no regular file has taken its place.
bool IsFifo(const QString &path) {
  struct stat status = {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Must match the form TryWrite gives an exception: class, colon, message. Both arguments go in
// through one call of arg, so a percent sign with a digit in the path is not taken for a second
// place marker.
QString CreateError(const QString &path, const QString &reason) {
  return QStringLiteral("EFCreateError: Cannot create file \"%1\". %2").arg(path, reason);
}

} // namespace

// Checks the answer from single values up to the file on disk. The slots with a matching _data
// function run once for each row of its table. Most file tests call TryWrite in this process,
// while those that need another user or another locale prepare a folder, start RunChild through
// ChildCase::Run, and then inspect the reported text and the file left behind. Slots that change
// state of the whole process, such as the umask, the default locale, limits or signal handlers,
// put it back before they compare, because a failed QCOMPARE returns from the slot at once.
class TestAnswer : public QObject {
  Q_OBJECT

public:
  // Qt Test calls initMain before it creates the application object, so a process started for a
  // child case can be recognised ahead of the test slots.
  static void initMain() { ChildCase::RunIfChild(RunChild); }

private Q_SLOTS:
  void dates_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("no leading zeros") << QDate(2012, 3, 5) << u"5/3/2012"_qs;
    QTest::newRow("two-digit day and month") << QDate(2012, 12, 25) << u"25/12/2012"_qs;
    // The year is filled up to four digits, so 12 becomes 0012, although day and month get no
    // leading zeros.
    QTest::newRow("four-digit year") << QDate(12, 3, 5) << u"5/3/0012"_qs;
    QTest::newRow("last day") << QDate(9999, 12, 31) << u"31/12/9999"_qs;
  }

  void dates() {
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(DateToAnswerText(date), text);
  }

  void wholeNumbers_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("positive") << qint64(150) << u"150"_qs;
    QTest::newRow("negative") << qint64(-3) << u"-3"_qs;
    QTest::newRow("zero") << qint64(0) << u"0"_qs;
    QTest::newRow("large") << qint64(12345678901234) << u"12345678901234"_qs;
    // The smallest qint64 has no positive counterpart, so a conversion that first negated the
    // value and then wrote its digits would overflow here.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << u"-9223372036854775808"_qs;
  }

  void wholeNumbers() {
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(IntToAnswerText(value), text);
  }

  void realNumbers_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("fraction") << 1.5 << u"1.5"_qs;
    QTest::newRow("whole") << 100.0 << u"100"_qs;
    QTest::newRow("zero") << 0.0 << u"0"_qs;
    QTest::newRow("negative zero") << -0.0 << u"0"_qs;
    // Fifteen significant digits are kept, and the zero before the separator is not one of them.
    // Two thirds has a 6 as its sixteenth digit, so its last kept digit goes up to 7.
    QTest::newRow("one third") << 1.0 / 3 << u"0.333333333333333"_qs;
    QTest::newRow("two thirds rounds up") << 2.0 / 3 << u"0.666666666666667"_qs;
    // The sum is stored as about 0.30000000000000004. Rounded to fifteen digits it is
    // 0.300000000000000, and the trailing zeros are then dropped.
    QTest::newRow("binary noise dropped") << 0.1 + 0.2 << u"0.3"_qs;
    QTest::newRow("negative") << -2.5 << u"-2.5"_qs;
    // This row and the one for 0.00001 enclose the lower border of fixed notation: 0.0001 is still
    // written out, a tenth of it becomes 1E-5. Written as 0.1E-3, the value shows where the
    // exponent in the row's name comes from.
    QTest::newRow("fixed down to E-3") << 0.0001 << u"0.0001"_qs;
    QTest::newRow("fixed with digits at E-3") << 0.000123 << u"0.000123"_qs;
    QTest::newRow("E notation below") << 0.00001 << u"1E-5"_qs;
    QTest::newRow("E notation with digits") << 1.5e-10 << u"1.5E-10"_qs;
    // The upper border: 999999999999999 has fifteen digits and stays fixed, while 1e15 in the next
    // row needs a sixteenth and changes to E notation.
    QTest::newRow("fifteen nines") << 1e15 - 1 << u"999999999999999"_qs;
    QTest::newRow("E notation above") << 1e15 << u"1E15"_qs;
    // The first fifteen digits are 123456789012345 and a 6 follows, so the last kept digit rises
    // to 6.
    QTest::newRow("E notation rounded") << 123456789012345678.0 << u"1.23456789012346E17"_qs;
    QTest::newRow("large exponent") << 1e100 << u"1E100"_qs;
    QTest::newRow("largest double")
        << std::numeric_limits<double>::max() << u"1.79769313486232E308"_qs;
    QTest::newRow("smallest denormal")
        << std::numeric_limits<double>::denorm_min() << u"4.94065645841247E-324"_qs;
    QTest::newRow("negative E notation") << -2.5e-7 << u"-2.5E-7"_qs;
    // Values whose exact decimal expansion has 5 as its 16th and last significant digit:
    // halves go away from zero, where round-half-even would go to the even digit.
    QTest::newRow("half, fixed, large") << 999999999999998.5 << u"999999999999999"_qs;
    QTest::newRow("half, negative") << -999999999999998.5 << u"-999999999999999"_qs;
    // The kept digits end in .2 and exactly 5 follows. Rounding away from zero gives .3, where
    // rounding to even would have kept .2.
    QTest::newRow("half, fixed") << 12345678901234.25 << u"12345678901234.3"_qs;
    QTest::newRow("half, below one") << 0.1000518798828125 << u"0.100051879882813"_qs;
    QTest::newRow("half, E notation small")
        << 0.0000002384185791015625 << u"2.38418579101563E-7"_qs;
    QTest::newRow("half, E notation large") << 1000000000000005.0 << u"1.00000000000001E15"_qs;
    // Rounding to fifteen digits gives 1000000000000000, which has sixteen. The notation therefore
    // has to be chosen after rounding: judged by the unrounded value, this number would still be
    // fixed.
    QTest::newRow("half carries into a new digit") << 999999999999999.5 << u"1E15"_qs;
    // Written 2.664622544877155, this double lies just below that half: it rounds down.
    QTest::newRow("just below a half") << 2.664622544877155 << u"2.66462254487715"_qs;
  }

  void realNumbers() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FloatToAnswerText(value), text);
  }

  // The separator is an argument and appears only where there is a fraction. The row of 250 also
  // checks that dropping trailing zeros stops at the separator and does not shorten the whole part
  // to 25.
  void realNumbersWithOtherSeparator() {
    QCOMPARE(FloatToGeneralText(1.5, u','), u"1,5"_qs);
    QCOMPARE(FloatToGeneralText(-1.5e-10, u','), u"-1,5E-10"_qs);
    QCOMPARE(FloatToGeneralText(0.001, u','), u"0,001"_qs);
    QCOMPARE(FloatToGeneralText(250.0, u','), u"250"_qs);
  }

  void numbersIgnoreTheLocale() {
    // A QLocale made without arguments is a copy of the current default, which is what has to be
    // restored.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QStringList answer;
    AppendRangeAnswer(answer, 2.25, 1.5);
    const QString date = DateToAnswerText(QDate(2012, 3, 5));
    // Restored before the comparisons: a failing one returns from the slot, and the slots after it
    // would then run under the French default, which writes 1.5 with a comma.
    QLocale::setDefault(saved);
    QCOMPARE(answer, (QStringList{u"1.5"_qs, u"2.25"_qs}));
    QCOMPARE(date, u"5/3/2012"_qs);
  }

  void layouts_data() {
    // The functions under test take different arguments, so a row carries only a name here, and
    // layouts() turns that name into the call.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("list, two of three selected") << u"list"_qs << QByteArray("b\r\nc\r\n");
    QTest::newRow("list, by selected indexes") << u"indexes"_qs << QByteArray("a\r\nc\r\n");
    QTest::newRow("list, none selected") << u"list none"_qs << QByteArray();
    QTest::newRow("period in order") << u"period"_qs << QByteArray("5/3/2012\r\n10/4/2012\r\n");
    QTest::newRow("period swapped")
        << u"period swapped"_qs << QByteArray("5/3/2012\r\n10/4/2012\r\n");
    QTest::newRow("period, same dates")
        << u"period same"_qs << QByteArray("5/3/2012\r\n5/3/2012\r\n");
    // One missing date makes both lines NA, so a period still fills two lines and the reader of
    // the answer never sees half of one.
    QTest::newRow("period without from") << u"period no from"_qs << QByteArray("NA\r\nNA\r\n");
    QTest::newRow("period without to") << u"period no to"_qs << QByteArray("NA\r\nNA\r\n");
    QTest::newRow("date") << u"date"_qs << QByteArray("6/3/2012\r\n");
    QTest::newRow("no date") << u"date none"_qs << QByteArray("NA\r\n");
    QTest::newRow("whole range, smaller first") << u"range"_qs << QByteArray("3\r\n7\r\n");
    QTest::newRow("whole range, equal") << u"range same"_qs << QByteArray("-4\r\n-4\r\n");
    QTest::newRow("real range, smaller first") << u"range real"_qs << QByteArray("1.5\r\n2.25\r\n");
    QTest::newRow("memo of two lines") << u"memo"_qs << QByteArray("x\r\ny\r\n");
    // An empty memo is one empty line and so gives CR LF, unlike a list without a selection, which
    // adds no line and gives no bytes at all.
    QTest::newRow("empty memo") << u"memo empty"_qs << QByteArray("\r\n");
    // The text after the last line break counts as a line even when it is empty: "x" and "" give
    // two lines, each with its own CR LF.
    QTest::newRow("memo ending in a line break") << u"memo break"_qs << QByteArray("x\r\n\r\n");
    QTest::newRow("cancellation") << u"cancel"_qs << QByteArray("Cancel\r\n");
    QTest::newRow("nothing") << u"nothing"_qs << QByteArray();
    QTest::newRow("UTF-8 locale, no marker") << u"non-ascii"_qs << QByteArray("caf\xC3\xA9\r\n");
  }

  void layouts() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    const QStringList items = {u"a"_qs, u"b"_qs, u"c"_qs};
    const QDate march5(2012, 3, 5);
    const QDate april10(2012, 4, 10);
    QStringList answer;
    TListAnswerSource list;
    list.Count = items.size();
    list.Text = [&](qsizetype i) { return items[i]; };
    if (kind == u"list") {
      list.Selected = [](qsizetype i) { return i > 0; };
      AppendListAnswer(answer, list);
    } else if (kind == u"list none") {
      list.Selected = [](qsizetype) { return false; };
      AppendListAnswer(answer, list);
    } else if (kind == u"indexes") {
      // This overload takes the chosen indexes instead of asking Selected for each item, so 0 and
      // 2 pick "a" and "c".
      AppendListAnswer(answer, list.Text, {0, 2});
    } else if (kind == u"period") {
      AppendPeriodAnswer(answer, march5, april10);
    } else if (kind == u"period swapped") {
      AppendPeriodAnswer(answer, april10, march5);
    } else if (kind == u"period same") {
      AppendPeriodAnswer(answer, march5, march5);
    } else if (kind == u"period no from") {
      AppendPeriodAnswer(answer, std::nullopt, march5);
    } else if (kind == u"period no to") {
      AppendPeriodAnswer(answer, march5, std::nullopt);
    } else if (kind == u"date") {
      AppendDateAnswer(answer, QDate(2012, 3, 6));
    } else if (kind == u"date none") {
      AppendDateAnswer(answer, std::nullopt);
    } else if (kind == u"range") {
      // The casts make both ends whole numbers; the real range below passes doubles to the same
      // function name. The larger end is passed first, and the expected bytes have 3 before 7.
      AppendRangeAnswer(answer, qint64(7), qint64(3));
    } else if (kind == u"range same") {
      AppendRangeAnswer(answer, qint64(-4), qint64(-4));
    } else if (kind == u"range real") {
      AppendRangeAnswer(answer, 2.25, 1.5);
    } else if (kind == u"memo") {
      AppendMemoAnswer(answer, u"x\r\ny"_qs);
    } else if (kind == u"memo empty") {
      AppendMemoAnswer(answer, QString());
    } else if (kind == u"memo break") {
      AppendMemoAnswer(answer, u"x\r\n"_qs);
    } else if (kind == u"cancel") {
      AppendCancellation(answer);
    } else if (kind == u"non-ascii") {
      answer.append(u"café"_qs);
    } else {
      // Only the row "nothing" may come here. A mistyped kind fails at this point instead of
      // passing unnoticed as an empty answer.
      QCOMPARE(kind, u"nothing"_qs);
    }
    // The encoding is checked before the file, so a failure tells whether the bytes were made
    // wrongly or written wrongly.
    QCOMPARE(EncodeAnswer(answer), bytes);

    // The file holds exactly these bytes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(AnswerFileName));
    QCOMPARE(TryWrite(answer, path), u"OK"_qs);
    QCOMPARE(ReadFile(path), bytes);
  }

  void appendsAfterEarlierLines() {
    // A retry after a failed write appends its lines after those of the failed attempt.
    QStringList answer = {u"earlier"_qs};
    AppendCancellation(answer);
    QCOMPARE(answer, (QStringList{u"earlier"_qs, u"Cancel"_qs}));
  }

  void replacesLongerFileWhole() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"in.data"_qs);
    QVERIFY(WriteFile(path, OldContent));
    QCOMPARE(TryWrite(NewAnswer, path), u"OK"_qs);
    QCOMPARE(ReadFile(path), QByteArray("new answer\r\n"));
  }

  void defaultNameIsInWorkingDirectory() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString result = TryWrite(NewAnswer);
    // Restored before the results are compared, so a failure leaves no later slot working in a
    // folder that is about to be removed.
    QDir::setCurrent(saved);
    QCOMPARE(result, u"OK"_qs);
    QCOMPARE(ReadFile(dir.filePath(u"in.data"_qs)), QByteArray("new answer\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"in.data"_qs});
  }

  // A link is followed: the answer replaces its final target, or makes it when there is
  // none yet, and the link stays. The answer keeps an earlier file's permissions; a new one
  // gets those of any new file (0666 less the umask).
  void followsLink_data() {
    QTest::addColumn<QString>("link");    // the link's text; "" writes to in.data itself
    QTest::addColumn<int>("earlierMode"); // 0: no earlier file
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");
    QTest::newRow("no link, earlier file 0600") << QString() << 0600 << 022 << 0600;
    // The umask would turn 0640 into 0600, so this row shows that it is not applied when an
    // earlier file's permissions are kept.
    QTest::newRow("no link, earlier file 0640") << QString() << 0640 << 077 << 0640;
    // No earlier file sets the mode here: 0666 without the bits of 027 is 0640.
    QTest::newRow("no link, new file") << QString() << 0 << 027 << 0640;
    QTest::newRow("link to a file") << u"elsewhere/answer.txt"_qs << 0604 << 022 << 0604;
    QTest::newRow("link to no file yet") << u"elsewhere/answer.txt"_qs << 0 << 022 << 0644;
    QTest::newRow("link to no file yet, umask 077")
        << u"elsewhere/answer.txt"_qs << 0 << 077 << 0600;
    // A relative target is taken from the link's folder; a chain is followed to its end.
    QTest::newRow("chain to no file yet") << u"@chain"_qs << 0 << 022 << 0644;
  }
  void followsLink() {
    QFETCH(QString, link);
    QFETCH(int, earlierMode);
    QFETCH(int, umask);
    QFETCH(int, mode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"elsewhere"_qs));
    const QString path = dir.filePath(u"in.data"_qs);
    QString target = path;
    if (link == u"@chain") {
      // in.data -> elsewhere/hop -> answer.txt, both relative
      QVERIFY(QFile::link(u"elsewhere/hop"_qs, path));
      // The text of this second link counts from elsewhere, where the link lies, so the chain ends
      // at elsewhere/answer.txt and not beside in.data. The link itself stays in that folder,
      // which is why the listing at the end expects two entries for this case.
      QVERIFY(QFile::link(u"answer.txt"_qs, dir.filePath(u"elsewhere/hop"_qs)));
      target = dir.filePath(u"elsewhere/answer.txt"_qs);
    } else if (!link.isEmpty()) {
      // symlink stores the text as given and does not ask whether the target exists, which the
      // rows without an earlier file rely on.
      QCOMPARE(::symlink(QFile::encodeName(link).constData(), QFile::encodeName(path).constData()),
               0);
      target = dir.filePath(link);
    }
    if (earlierMode != 0) {
      QVERIFY(WriteFile(target, OldContent));
      QVERIFY(ChildCase::SetMode(target, mode_t(earlierMode)));
    }
    // The umask belongs to the whole process, so it is changed for the write alone. The local
    // variable of the same name hides the function, hence the leading colons.
    const mode_t savedMask = ::umask(mode_t(umask));
    const QString result = TryWrite(NewAnswer, path);
    ::umask(savedMask);
    QCOMPARE(result, u"OK"_qs);
    QCOMPARE(QFileInfo(path).isSymLink(), !link.isEmpty());
    QCOMPARE(ReadFile(target), QByteArray("new answer\r\n"));
    struct stat status = {};
    // With lstat a link at the target's place would be reported as a link and fail the next check;
    // stat would follow it and hide that.
    QCOMPARE(::lstat(QFile::encodeName(target).constData(), &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    QCOMPARE(int(status.st_mode & 07777), mode);
    // Nothing else was left beside the target.
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
             link == u"@chain"_qs ? 2 : 1);
  }

  void folderNamedLikeTheFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"in.data"_qs);
    QVERIFY(QDir().mkdir(path));
    QCOMPARE(TryWrite(NewAnswer, path), CreateError(path, u"Is a directory"_qs));
    QVERIFY(QFileInfo(path).isDir());
  }

  void interruptedWriteKeepsEarlierFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"in.data"_qs);
    QVERIFY(WriteFile(path, OldContent));
    // Files of this process may grow to 100 bytes only: the write stops short.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a file passes its size limit. Ignored, it leaves
    // the write to fail with an error that the code under test can report.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit is lowered, because a process without privileges could not raise the
    // hard one again. The old content of 44 bytes fits below 100, the new answer of 22000 does
    // not.
    limit.rlim_cur = 100;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const QString result = TryWrite(QStringList(1000, u"a line of the answer"_qs), path);
    // Lifted before anything is compared, since the limit also covers other files this process
    // writes, such as a test log.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    QCOMPARE(result, u"EWriteError: Stream write error"_qs);
    QCOMPARE(ReadFile(path), OldContent);
    // No half-written temporary file is left behind either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"in.data"_qs});
  }

  void unwritable_data() {
    QTest::addColumn<QString>("folderOwner"); // "child", "other" or "sticky"
    QTest::addColumn<QString>("earlier");     // "none", "read-only" or "writable"
    QTest::addColumn<QString>("reason");      // why the write fails; empty: it succeeds
    const QString denied = u"Permission denied"_qs;
    QTest::newRow("read-only file") << u"child"_qs << u"read-only"_qs << denied;
    QTest::newRow("folder that may not be written") << u"other"_qs << u"none"_qs << denied;
    QTest::newRow("read-only file in such a folder") << u"other"_qs << u"read-only"_qs << denied;
    // The file itself may be written, so it is, in place.
    QTest::newRow("writable file in such a folder") << u"other"_qs << u"writable"_qs << QString();
    // Anyone may add files to a sticky folder, but only the owner may replace its own.
    QTest::newRow("another's file in a sticky folder")
        << u"sticky"_qs << u"writable"_qs << u"Operation not permitted"_qs;
  }

  void unwritable() {
    QFETCH(QString, folderOwner);
    QFETCH(QString, earlier);
    QFETCH(QString, reason);
    const bool sticky = folderOwner == u"sticky";
    if (sticky && !ChildCase::IsRoot()) QSKIP("needs root: the file must belong to another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString work = dir.filePath(u"work"_qs);
    QVERIFY(QDir().mkdir(work));
    // QTemporaryDir makes its folder accessible to its owner only; without this the child, running
    // as another user, could not reach work.
    QVERIFY(ChildCase::SetMode(dir.path(), 0755));
    const QString path = work + u"/in.data"_qs;
    if (earlier != u"none") {
      QVERIFY(WriteFile(path, OldContent));
      if (!sticky) QVERIFY(ChildCase::GiveToChild(path));
      // The sticky case leaves the file with its present owner but lets everyone write it, so the
      // refusal expected there comes from the folder's rule on replacing files and not from the
      // file's mode.
      QVERIFY(ChildCase::SetMode(path, earlier == u"read-only" ? 0444 : sticky ? 0666 : 0644));
    }
    if (folderOwner == u"child") {
      QVERIFY(ChildCase::GiveToChild(work));
      QVERIFY(ChildCase::SetMode(work, 0755));
    } else if (sticky) {
      QVERIFY(ChildCase::SetMode(work, 01777));
    } else {
      // Without root the folder stays ours: take its write permission away instead.
      QVERIFY(ChildCase::SetMode(work, 0555));
    }
    const ChildCase::TResult result = ChildCase::Run(u"write"_qs, work, true);
    // Without root, a folder lacking write permission could not be emptied when the temporary
    // folder is removed.
    ChildCase::SetMode(work, 0755);
    QCOMPARE(result.ExitCode, 0);
    if (reason.isEmpty()) {
      QCOMPARE(result.Output, u"OK"_qs);
      QCOMPARE(ReadFile(path), QByteArray("new answer\r\n"));
      return;
    }
    QCOMPARE(result.Output, CreateError(path, reason));
    if (earlier == u"none")
      QVERIFY(!QFile::exists(path));
    else
      QCOMPARE(ReadFile(path), OldContent);
    // Hidden entries are listed too, so a temporary file whose name starts with a dot would also
    // be found.
    QCOMPARE(QDir(work).entryList(QDir::Files | QDir::Hidden),
             earlier == u"none" ? QStringList() : QStringList{u"in.data"_qs});
  }

  // Run by this process, which is root in CI: a file without any write bit is refused as
  // for any user, although root could write it.
  void readOnlyFileStaysForEveryone() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"in.data"_qs);
    QVERIFY(WriteFile(path, OldContent));
    QVERIFY(ChildCase::SetMode(path, 0444));
    QCOMPARE(TryWrite(NewAnswer, path), CreateError(path, u"Permission denied"_qs));
    QCOMPARE(ReadFile(path), OldContent);
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0444));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"in.data"_qs});
  }

  // In a folder that takes no new file the answer is written in place: on a full disk the
  // earlier answer stays whole, and once there is free space the whole new answer is written.
  void inPlaceOnFullDisk() {
    if (!ChildCase::IsRoot()) QSKIP("needs root to mount a small file system");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(ChildCase::SetMode(dir.path(), 0755));
    const QString work = dir.filePath(u"work"_qs);
    QVERIFY(QDir().mkdir(work));
    // Declared after dir and therefore destroyed before it: the file system is unmounted first,
    // and the temporary folder can then be removed.
    TSmallFileSystem small(work);
    QVERIFY2(small.Mounted(), "mounting a tmpfs failed");
    // Has to follow the mount, because it must set the mode of the mounted root; set earlier, it
    // would change the folder hidden underneath.
    QVERIFY(ChildCase::SetMode(work, 0755)); // the child may not add files here
    const QString path = work + u"/in.data"_qs;
    QVERIFY(WriteFile(path, OldContent));
    QVERIFY(ChildCase::GiveToChild(path));
    const QString fill = work + u"/fill"_qs;
    // The old answer is already in place and occupies one page. With the rest filled, 22000 bytes
    // find no room, although the file itself may be written.
    QVERIFY(TSmallFileSystem::FillUp(fill) > 0);

    ChildCase::TResult result = ChildCase::Run(u"writelong"_qs, work, true);
    QCOMPARE(result.Output, u"EWriteError: Stream write error"_qs);
    QCOMPARE(ReadFile(path), OldContent);

    QVERIFY(QFile::remove(fill));
    result = ChildCase::Run(u"writelong"_qs, work, true);
    QCOMPARE(result.Output, u"OK"_qs);
    QCOMPARE(ReadFile(path), LongAnswerBytes());
    // A short answer over the long one: written in place, the file must shrink from 22000 bytes to
    // 12.
    result = ChildCase::Run(u"write"_qs, work, true);
    QCOMPARE(result.Output, u"OK"_qs);
    QCOMPARE(ReadFile(path), QByteArray("new answer\r\n"));
  }

  // A pipe (or a link to one) is written into, never replaced by a file; one that nobody
  // reads fails at once instead of blocking.
  void pipesAreWrittenInto_data() {
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("reader");
    QTest::newRow("pipe with a reader") << false << true;
    QTest::newRow("link to a pipe with a reader") << true << true;
    QTest::newRow("pipe without a reader") << false << false;
  }
  void pipesAreWrittenInto() {
    QFETCH(bool, throughLink);
    QFETCH(bool, reader);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(throughLink ? u"elsewhere.pipe"_qs : u"in.data"_qs);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString path = dir.filePath(u"in.data"_qs);
    if (throughLink) QVERIFY(QFile::link(fifo, path));

    QByteArray received;
    std::thread reading;
    if (reader) {
      // Opened before the write, so the writer finds its reader.
      const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
      QVERIFY(fd >= 0);
      // The pipe was opened without blocking so that opening did not wait for a writer. The thread
      // clears that flag and waits with poll before each read, because reading a pipe that has no
      // writer yet returns 0 and would look like the end. The limit of five seconds lets the
      // thread finish even if the write never opens the pipe.
      reading = std::thread([fd, &received] {
        ::fcntl(fd, F_SETFL, 0);
        char buffer[4096];
        ssize_t got = 0;
        pollfd wait{fd, POLLIN, 0};
        while (::poll(&wait, 1, 5000) > 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
          received.append(buffer, got);
        ::close(fd);
      });
    }
    const QString result = TryWrite(NewAnswer, path);
    // The thread fills received by reference, so the array may be read only after this join.
    if (reading.joinable()) reading.join();
    if (reader) {
      QCOMPARE(result, u"OK"_qs);
      QCOMPARE(received, QByteArray("new answer\r\n"));
    } else {
      // This is the system's text for ENXIO, the error of a non-blocking open for writing when
      // nobody has the pipe open for reading.
      QCOMPARE(result, CreateError(path, u"No such device or address"_qs));
    }
    QVERIFY(IsFifo(fifo));
    QCOMPARE(QFileInfo(path).isSymLink(), throughLink);
  }

  // A pipe read slowly takes a long answer in many short writes, and signals that come
  // meanwhile cut writes shorter still or before any byte: every byte arrives once, in order.
  void slowPipeWithSignals() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"in.data"_qs);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    QStringList answer;
    QByteArray expected;
    // Over two million bytes in all, far more than a pipe holds at once, so the writer has to wait
    // for the reader again and again. The number in each line makes a lost, repeated or misplaced
    // piece change the bytes.
    for (int i = 0; i < 40000; ++i) {
      answer << QStringLiteral("line %1 of a long answer that a slow reader takes in").arg(i);
      expected += answer.back().toLatin1() + "\r\n";
    }
    // A handler without SA_RESTART: a blocked write returns what it wrote so far, or EINTR.
    struct sigaction interrupt = {}, saved = {};
    interrupt.sa_handler = [](int) {};
    sigemptyset(&interrupt.sa_mask);
    QCOMPARE(::sigaction(SIGUSR1, &interrupt, &saved), 0);

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QByteArray received;
    std::atomic<bool> done{false};
    std::thread reading([fd, &received, &done] {
      ::fcntl(fd, F_SETFL, 0);
      char buffer[4096];
      pollfd wait{fd, POLLIN, 0};
      ssize_t got = 0;
      while (::poll(&wait, 1, 5000) > 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
        received.append(buffer, got);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
      ::close(fd);
      done = true;
    });
    // The signals must hit the thread that writes. One sent to the process as a whole could be
    // handled by the reading or signalling thread and interrupt no write.
    const pthread_t writer = ::pthread_self();
    std::atomic<bool> writing{true};
    std::atomic<int> signals{0};
    std::thread signalling([&] {
      while (writing) {
        ::pthread_kill(writer, SIGUSR1);
        ++signals;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    const QString result = TryWrite(answer, path);
    // The order matters: the signalling thread has to be finished before the old handler returns,
    // since a late SIGUSR1 under its default action would end the test process.
    writing = false;
    signalling.join();
    reading.join();
    ::sigaction(SIGUSR1, &saved, nullptr);
    QCOMPARE(result, u"OK"_qs);
    // Guards the test itself: with a pause of 300 microseconds between signals, more than ten mean
    // that the write lasted long enough to be interrupted repeatedly.
    QVERIFY(signals > 10);
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
  }

  void latin9Locale() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    const QString locale =
        ChildCase::MakeLocale(dir.path(), u"fr_FR"_qs, u"ISO-8859-15"_qs, &error);
    QVERIFY2(!locale.isEmpty(), qPrintable(error));
    // Runs in a child because the locale is chosen through the environment given to a new process,
    // which leaves this one's locale alone.
    const ChildCase::TResult result = ChildCase::Run(
        u"writelatin"_qs, dir.path(), false, ChildCase::LocaleEnvironment(dir.path(), locale));
    // A character without any counterpart does not fail the write; it becomes a question mark. The
    // expected literal below is split after \xF3 because the d that follows is a hexadecimal digit
    // and would be read as part of the escape.
    QCOMPARE(result.Output, u"OK"_qs);
    // "€" and "ó" are in the charset, "Ł" and "ź" have a best fit, "Ω" has none.
    QCOMPARE(ReadFile(dir.filePath(u"in.data"_qs)), QByteArray("L\xF3"
                                                               "dz \xA4\r\n?\r\n"));
  }
};

// Creates a QCoreApplication, so the tests need no display. The include after it brings in the
// meta-object code that a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestAnswer)
#include "tst_answer.moc"
