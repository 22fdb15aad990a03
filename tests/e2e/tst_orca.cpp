// The window as a blind user hears it: the real program under openbox with the Orca
// screen reader on a private session and accessibility bus, speech going to
// speech-dispatcher's dummy module. What Orca says is read from its debug file, where it
// records every utterance ("SPEECH OUTPUT: '...'").

#include "a11ybus.h"
#include "e2e.h"

#include <QMutex>
#include <QRegularExpression>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using e2e::TRun;

namespace {

QString MissingTool() {
  for (const char *tool :
       {"Xvfb", "openbox", "dbus-daemon", "dbus-send", "xdotool", "orca", "speech-dispatcher"}) {
    if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) return QLatin1String(tool);
  }
  if (e2e::BusLauncher().isEmpty()) return QStringLiteral("at-spi-bus-launcher (at-spi2-core)");
  for (const char *module : {"/usr/lib/speech-dispatcher-modules/sd_dummy",
                             "/usr/lib/x86_64-linux-gnu/speech-dispatcher/spd_alsa.so"}) {
    if (!QFile::exists(QLatin1String(module)))
      return QStringLiteral("%1 (speech-dispatcher, speech-dispatcher-audio-plugins)")
          .arg(QLatin1String(module));
  }
  return QString();
}

// Orca in a folder of its own: its preferences and speech-dispatcher's configuration (the
// dummy module, its sound to ALSA's null device). Its debug file is a terminal that this
// process reads: Orca buffers a file's lines by the block, a terminal's line by line.
class TOrca {
public:
  bool Start(const QProcessEnvironment &busEnvironment) {
    if (!FHome.isValid() || !OpenTerminal()) return false;
    const QDir home(FHome.path());
    if (!home.mkpath(QStringLiteral("prefs")) ||
        !home.mkpath(QStringLiteral("config/speech-dispatcher")))
      return false;
    QFile conf(home.filePath(QStringLiteral("config/speech-dispatcher/speechd.conf")));
    if (!conf.open(QIODevice::WriteOnly)) return false;
    conf.write("AddModule \"dummy\" \"sd_dummy\" \"\"\nDefaultModule dummy\n"
               "AudioOutputMethod \"alsa\"\nAudioALSADevice \"null\"\nTimeout 1\nLogDir \"" +
               QFile::encodeName(home.path()) + "\"\n");
    conf.close();
    QProcessEnvironment env = busEnvironment;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // Orca's own words (roles, key echo) in English, whatever the window's language.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    FProcess.setProcessEnvironment(env);
    FProcess.setStandardOutputFile(home.filePath(QStringLiteral("orca.out")));
    FProcess.setStandardErrorFile(home.filePath(QStringLiteral("orca.err")));
    FProcess.start(QStringLiteral("orca"),
                   {QStringLiteral("-u"), home.filePath(QStringLiteral("prefs")),
                    QStringLiteral("--debug-file"), FTerminal});
    if (!FProcess.waitForStarted(5000)) return false;
    // It speaks once it is listening.
    return WaitFor(0, {QStringLiteral("Screen reader on")}, 30000);
  }
  // Orca runs once per user: another one stops this one at its start.
  bool AnotherRuns() const {
    QFile out(QDir(FHome.path()).filePath(QStringLiteral("orca.out")));
    return out.open(QIODevice::ReadOnly) && out.readAll().contains("Another screen reader process");
  }
  ~TOrca() {
    FProcess.terminate();
    if (!FProcess.waitForFinished(3000)) FProcess.kill();
    FProcess.waitForFinished(3000);
    FStop = true;
    if (FReader.joinable()) FReader.join();
    for (int fd : {FMaster, FSlave})
      if (fd >= 0) ::close(fd);
  }

  // Where the utterances still to come start.
  qint64 Mark() const {
    QMutexLocker lock(&FMutex);
    return FLog.size();
  }

  // The utterances since the mark, in order.
  QStringList Said(qint64 mark) const {
    QByteArray log;
    {
      QMutexLocker lock(&FMutex);
      log = FLog.mid(mark);
    }
    QStringList said;
    static const QRegularExpression speech(QStringLiteral("SPEECH OUTPUT: '(.*)'\\s*\\{"));
    for (const QByteArray &line : log.split('\n')) {
      const QRegularExpressionMatch match = speech.match(QString::fromUtf8(line));
      if (match.hasMatch()) said << match.captured(1).trimmed();
    }
    return said;
  }

  // Waits until every one of these texts has been said since the mark, each within one
  // utterance; a text that starts with "=" is a whole utterance (its full stop aside).
  bool WaitFor(qint64 mark, const QStringList &texts, int timeoutMs = 10000) const {
    QElapsedTimer timer;
    timer.start();
    do {
      const QStringList said = Said(mark);
      const auto heard = [&said](const QString &text) {
        if (!text.startsWith(u'=')) return said.join(u'\n').contains(text);
        return said.contains(text.mid(1)) || said.contains(text.mid(1) + u'.');
      };
      if (std::all_of(texts.begin(), texts.end(), heard)) return true;
      QThread::msleep(100);
    } while (timer.elapsed() < timeoutMs);
    return false;
  }

  bool Running() const { return FProcess.state() == QProcess::Running; }

private:
  // A raw terminal whose output a thread keeps reading, so that Orca never waits on it.
  bool OpenTerminal() {
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) return false;
    FTerminal = QString::fromLocal8Bit(::ptsname(FMaster));
    FSlave = ::open(QFile::encodeName(FTerminal).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (FSlave < 0 || ::tcgetattr(FSlave, &raw) != 0) return false;
    ::cfmakeraw(&raw);
    if (::tcsetattr(FSlave, TCSANOW, &raw) != 0) return false;
    FReader = std::thread([this] {
      char buffer[65536];
      while (!FStop) {
        pollfd fd{FMaster, POLLIN, 0};
        if (::poll(&fd, 1, 100) <= 0) continue;
        const ssize_t got = ::read(FMaster, buffer, sizeof buffer);
        if (got <= 0) continue;
        QMutexLocker lock(&FMutex);
        FLog.append(buffer, got);
      }
    });
    return true;
  }

  QTemporaryDir FHome;
  QProcess FProcess;
  QString FTerminal;
  int FMaster = -1;
  int FSlave = -1; // held open, so that the terminal stays up between Orca's writes
  std::thread FReader;
  std::atomic<bool> FStop{false};
  mutable QMutex FMutex;
  QByteArray FLog;
};

} // namespace

class TestOrca : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;
  e2e::TWindowManager FWindowManager;
  e2e::TAccessibilityBus FBus;
  std::unique_ptr<TOrca> FOrca;

private Q_SLOTS:
  void initTestCase() {
    const QString missing = MissingTool();
    if (!missing.isEmpty()) {
      const QByteArray message =
          QStringLiteral("%1 is not installed (scripts/install-deps)").arg(missing).toUtf8();
      if (!qEnvironmentVariableIsEmpty("CI")) QFAIL(message.constData());
      QSKIP(message.constData());
    }
    QVERIFY2(FServer.Start(), "Xvfb did not start");
    QVERIFY2(FWindowManager.Start(FServer.Display(), QStringLiteral("openbox")),
             "openbox did not start");
    QVERIFY2(FBus.Start(FServer.Display()), "the accessibility bus did not start");
    FOrca = std::make_unique<TOrca>();
    const bool started = FOrca->Start(FBus.Environment());
    if (!started && FOrca->AnotherRuns())
      QSKIP("another Orca of this user is running (Orca runs once per user)");
    QVERIFY2(started, "Orca did not start speaking");
  }
  void cleanupTestCase() { FOrca.reset(); }

  // Each step: the keys typed (none for the window's opening) and what Orca must have
  // said after them. Orca's own words are English; the window's are in its language.
  void speech_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<QStringList>>("steps");
    const auto step = [](const QString &keys, const QStringList &said) {
      QStringList s{keys};
      s += said;
      return s;
    };
    // A date field's whole value and form; a word asked for at the end of the text (End)
    // leaves the program answering; a refused date's message.
    QTest::newRow("date fr") << QByteArray("type=date\ntitle=Jour\ndate=05/03/2012\n")
                             << QList<QStringList>{
                                    step(QString(), {QStringLiteral("S\u00e9lecteur dialog Jour"),
                                                     QStringLiteral("Date\u00a0: text"),
                                                     QStringLiteral("05/03/2012."),
                                                     QStringLiteral("jj/mm/aaaa")}),
                                    step(QStringLiteral("End ctrl+Left"), {QStringLiteral("2012")}),
                                    step(QStringLiteral("ctrl+a type:31/02/2012 Return"),
                                         {QStringLiteral("Date non valide")})};
    // The empty field says its form; the calendar names its month and its day.
    QTest::newRow("date en")
        << QByteArray("type=date\ntitle=Day\ndate=NA\nlang=us\n")
        << QList<QStringList>{
               step(QString(), {QStringLiteral("Selector dialog Day"), QStringLiteral("Date: text"),
                                QStringLiteral("empty, dd/mm/yyyy")}),
               step(QStringLiteral("type:05/03/2012 alt+Down"),
                    {QStringLiteral("March 2012"), QStringLiteral("Monday, March 5, 2012")}),
               step(QStringLiteral("Right"), {QStringLiteral("Tuesday, March 6, 2012")})};
    QTest::newRow("calendar fr")
        << QByteArray("type=period\ntitle=P\u00e9riode\nperiod.from=05/03/2012\nperiod.to=NA\n")
        << QList<QStringList>{
               step(QStringLiteral("alt+Down"),
                    {QStringLiteral("mars 2012"), QStringLiteral("lundi 5 mars 2012")}),
               step(QStringLiteral("Down"), {QStringLiteral("lundi 12 mars 2012")})};
    // A number field is a spin button: each step is said, and so is a value brought into
    // the bounds.
    QTest::newRow("range en")
        << QByteArray("type=range\ntitle=Depth\nrange.min=0\nrange.max=200\nlang=us\n")
        << QList<QStringList>{step(QString(), {QStringLiteral("Between 0 spin button")}),
                              step(QStringLiteral("Up"), {QStringLiteral("=1")}),
                              step(QStringLiteral("Page_Up"), {QStringLiteral("=11")}),
                              step(QStringLiteral("Tab"), {QStringLiteral("and 200 spin button")})};
    QTest::newRow("range fr")
        << QByteArray("type=range\ntitle=Profondeur\nrange.min=0\nrange.max=200\n")
        << QList<QStringList>{step(QString(), {QStringLiteral("Entre 0 spin button")}),
                              step(QStringLiteral("ctrl+a type:500 Tab"),
                                   {QStringLiteral("=200"), QStringLiteral("et 200 spin button")})};
    // A list says its current item when it gets the focus; an item of a multi-choice list
    // says whether it is selected, and Space is heard.
    QTest::newRow("list en") << QByteArray("type=list\ntitle=Station\nlist=Brest;Rennes;"
                                           "Nantes\nlist.selected=Rennes\nlang=us\n")
                             << QList<QStringList>{
                                    step(QString(), {QStringLiteral("List with 3 items"),
                                                     QStringLiteral("Rennes")}),
                                    step(QStringLiteral("Down"), {QStringLiteral("Nantes")})};
    QTest::newRow("multi.list fr")
        << QByteArray(
               "type=multi.list\ntitle=Stations\nlist=Brest;Rennes;Nantes\nlist.selected=Rennes\n")
        << QList<QStringList>{
               step(QString(),
                    {QStringLiteral("Rennes"),
                     QStringLiteral("s\u00e9lectionn\u00e9, 1 s\u00e9lectionn\u00e9(s)")}),
               step(QStringLiteral("ctrl+Down"),
                    {QStringLiteral("Nantes"),
                     QStringLiteral("non s\u00e9lectionn\u00e9, 1 s\u00e9lectionn\u00e9(s)")}),
               step(QStringLiteral("space"), {QStringLiteral("selected")}),
               step(QStringLiteral("ctrl+Up"),
                    {QStringLiteral("Rennes"),
                     QStringLiteral("s\u00e9lectionn\u00e9, 2 s\u00e9lectionn\u00e9(s)")})};
  }
  void speech() {
    QFETCH(QByteArray, request);
    QFETCH(QList<QStringList>, steps);
    TRun run(FServer.Display());
    run.WriteRequest(request);
    qint64 mark = FOrca->Mark();
    // The program finds the buses as a desktop session gives them, and joins the
    // accessibility bus because a screen reader runs.
    run.Start(FBus.Environment());
    const QString window = run.WaitForWindow(QStringLiteral(".+"));
    QVERIFY2(!window.isEmpty(), "no window appeared");
    for (const QStringList &s : steps) {
      const QStringList keys = s.front().split(u' ', Qt::SkipEmptyParts);
      if (!keys.isEmpty()) {
        mark = FOrca->Mark();
        for (const QString &key : keys) {
          if (key.startsWith(QLatin1String("type:")))
            run.Type(window, key.mid(5));
          else
            run.Keys(window, {key});
        }
      }
      const QStringList expected = s.mid(1);
      const bool heard = FOrca->WaitFor(mark, expected);
      if (!heard)
        qWarning("after \"%s\" Orca said:\n%s", qPrintable(s.front()),
                 qPrintable(FOrca->Said(mark).join(u'\n')));
      QVERIFY2(heard, qPrintable(expected.join(QStringLiteral(" | "))));
      QVERIFY2(run.Running(), "the program ended");
    }
    QVERIFY(FOrca->Running());
  }
};

QTEST_GUILESS_MAIN(TestOrca)
#include "tst_orca.moc"
