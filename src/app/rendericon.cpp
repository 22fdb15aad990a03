// Build tool: renders the program's SVG icon into square PNG files for the sizes of the
// desktop's icon theme, with the same renderer the program draws its own icon with.
//   quillon_rendericon <icon.svg> <out-dir> <size>...   writes <out-dir>/<size>.png

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: quillon_rendericon <icon.svg> <out-dir> <size>...\n");
    return 2;
  }
  QSvgRenderer renderer(args.at(1));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "quillon_rendericon: cannot read %s\n", qPrintable(args.at(1)));
    return 1;
  }
  const QDir outDir(args.at(2));
  if (!outDir.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "quillon_rendericon: cannot create %s\n", qPrintable(args.at(2)));
    return 1;
  }
  for (qsizetype i = 3; i < args.size(); ++i) {
    bool ok = false;
    const int size = args.at(i).toInt(&ok);
    if (!ok || size <= 0 || size > 4096) {
      std::fprintf(stderr, "quillon_rendericon: bad size %s\n", qPrintable(args.at(i)));
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      renderer.render(&painter, QRectF(0, 0, size, size));
    }
    const QString file = outDir.filePath(QStringLiteral("%1.png").arg(size));
    if (!image.save(file, "PNG")) {
      std::fprintf(stderr, "quillon_rendericon: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
