// The window's colours under the desktop's palette: the contrast of every text against its
// background, measured on a screenshot of the real program, under the toolkit's default
// palette and under a dark and a light desktop colour scheme (kdeglobals, as the desktop
// writes it, read by the toolkit's desktop theme).

#include "e2e.h"

#include <QImage>
#include <QRect>
#include <cmath>

using e2e::TRun;

namespace {

double Luminance(QRgb rgb) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in a region: its background is the colour most of its pixels
// have, its text the pixel that differs most from that (the core of a glyph; the
// smoothed edges lie between).
double TextContrast(const QImage &image, const QRect &region, QString *detail) {
  QHash<QRgb, int> counts;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      ++counts[image.pixel(x, y) & 0xFFFFFF];
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  double best = 1.0;
  QRgb ink = background;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    const double contrast = Contrast(it.key(), background);
    if (contrast > best) {
      best = contrast;
      ink = it.key();
    }
  }
  *detail = QStringLiteral("%1 on %2: %3:1")
                .arg(QColor(ink).name(), QColor(background).name())
                .arg(best, 0, 'f', 2);
  return best;
}

const QByteArray DarkScheme =
    "[Colors:Button]\nBackgroundNormal=49,54,59\nForegroundNormal=239,240,241\n\n"
    "[Colors:Selection]\nBackgroundNormal=61,174,233\nForegroundNormal=252,252,252\n\n"
    "[Colors:View]\nBackgroundNormal=35,38,41\nForegroundNormal=239,240,241\n\n"
    "[Colors:Window]\nBackgroundNormal=49,54,59\nForegroundNormal=239,240,241\n";
const QByteArray LightScheme =
    "[Colors:Button]\nBackgroundNormal=252,252,252\nForegroundNormal=35,38,39\n\n"
    "[Colors:Selection]\nBackgroundNormal=61,174,233\nForegroundNormal=255,255,255\n\n"
    "[Colors:View]\nBackgroundNormal=255,255,255\nForegroundNormal=35,38,39\n\n"
    "[Colors:Window]\nBackgroundNormal=239,240,241\nForegroundNormal=35,38,39\n";

} // namespace

class TestPalette : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;

private Q_SLOTS:
  void initTestCase() { QVERIFY2(FServer.Start(), "Xvfb did not start"); }

  void everyTextReadable_data() {
    QTest::addColumn<QByteArray>("scheme"); // empty: the toolkit's default palette
    QTest::addColumn<QByteArray>("request");
    // Regions of the client area, x and y from the right or bottom edge when negative.
    QTest::addColumn<QList<QRect>>("texts");
    const QByteArray period = "type=period\r\ntitle=P\xc3\xa9riode du relev\xc3\xa9\r\n"
                              "period.from=01/02/2020\r\nperiod.to=15/07/2020\r\n";
    const QList<QRect> periodTexts{QRect(2, 2, 120, 14),  // the title
                                   QRect(2, 48, 40, 16),  // "Du :"
                                   QRect(2, 70, 40, 16),  // "Au :"
                                   QRect(54, 50, 70, 14), // the dates
                                   QRect(54, 72, 70, 14),
                                   QRect(-110, -20, 40, 12), // the buttons' texts
                                   QRect(-58, -20, 50, 12)};
    const QByteArray list = "type=multi.list\r\ntitle=Stations\r\nlist=Brest;Rennes;Nantes\r\n";
    const QList<QRect> listTexts{QRect(2, 2, 60, 14),   // the title
                                 QRect(4, 46, 40, 11),  // the selected item
                                 QRect(4, 59, 40, 24)}; // the others
    for (const auto &[name, scheme] :
         {std::pair{"default", QByteArray()}, std::pair{"dark", DarkScheme},
          std::pair{"light", LightScheme}}) {
      QTest::newRow(qPrintable(QStringLiteral("%1, period").arg(QLatin1String(name))))
          << scheme << period << periodTexts;
      QTest::newRow(qPrintable(QStringLiteral("%1, list").arg(QLatin1String(name))))
          << scheme << list << listTexts;
    }
  }
  void everyTextReadable() {
    QFETCH(QByteArray, scheme);
    QFETCH(QByteArray, request);
    QFETCH(QList<QRect>, texts);
    QTemporaryDir config;
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    if (!scheme.isEmpty()) {
      QFile globals(config.filePath(QStringLiteral("kdeglobals")));
      QVERIFY(globals.open(QIODevice::WriteOnly));
      globals.write(scheme);
      globals.close();
      env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
      env.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    }
    TRun run(FServer.Display());
    run.Unset(QStringLiteral("XDG_CURRENT_DESKTOP"));
    run.Unset(QStringLiteral("KDE_SESSION_VERSION"));
    run.WriteRequest(request);
    run.Start(env);
    const QString window = run.WaitForWindow(QStringLiteral(".*"));
    QVERIFY2(!window.isEmpty(), "no window appeared");
    // The screenshot is taken again until every text reads or some time has passed: a slow
    // (sanitizer) build may not have painted yet when its window appears.
    QStringList unreadable;
    QStringList measured;
    QElapsedTimer clock;
    clock.start();
    do {
      QThread::msleep(200);
      QProcess grab;
      auto grabEnv = QProcessEnvironment::systemEnvironment();
      grabEnv.insert(QStringLiteral("DISPLAY"), FServer.Display());
      grab.setProcessEnvironment(grabEnv);
      grab.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), window, QStringLiteral("png:-")});
      QVERIFY(grab.waitForFinished(10000));
      const QImage shot = QImage::fromData(grab.readAllStandardOutput(), "PNG");
      QVERIFY2(!shot.isNull(), "no screenshot");
      unreadable.clear();
      measured.clear();
      for (QRect region : texts) {
        if (region.x() < 0) region.moveLeft(shot.width() + region.x());
        if (region.y() < 0) region.moveTop(shot.height() + region.y());
        QVERIFY(shot.rect().contains(region));
        QString detail;
        const double contrast = TextContrast(shot, region, &detail);
        const QString figure =
            QStringLiteral("text at %1,%2: %3").arg(region.x()).arg(region.y()).arg(detail);
        measured << figure;
        if (contrast < 4.5) unreadable << figure;
      }
    } while (!unreadable.isEmpty() && clock.elapsed() < 15000);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
    qInfo("%s", qPrintable(measured.join(QStringLiteral("; "))));
    run.Keys(window, {QStringLiteral("Escape")});
    QCOMPARE(run.WaitForExit(), 0);
  }
};

QTEST_GUILESS_MAIN(TestPalette)
#include "tst_palette.moc"
