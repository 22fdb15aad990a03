#pragma once
// Images of list rows drawn ahead on helper threads: the line of a row's text drawn by the
// toolkit onto the row's own plain background, so that copying the image onto the row gives
// the pixels that drawing the text there gives. It spares the GUI thread the shaping and the
// glyph loads of rows whose glyphs are costly to load (colour emoji, whose every load decodes
// an image).

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class THelperThread;

// How a row is drawn: what besides its text and its width decides its pixels.
struct TRowLook {
  QFont Font;
  QColor Ink;    // the pen
  QColor Ground; // the row's background, one opaque colour
  int Inset = 0; // where the text starts in the row
  int Height = 0;
  int Flags = 0; // of the text's alignment
  int DpiX = 0;
  int DpiY = 0;
  QImage::Format Format = QImage::Format_Invalid; // of the device drawn on
  Qt::LayoutDirection Direction = Qt::LeftToRight;
  QPainter::RenderHints Hints;

  bool operator==(const TRowLook &other) const = default;
};

class TRowImages {
public:
  TRowImages();
  ~TRowImages();
  TRowImages(const TRowImages &) = delete;
  TRowImages &operator=(const TRowImages &) = delete;

  // Whether a text may hold glyphs that are costly to load: emoji, pictographs, flags,
  // keycaps and the joiners and selectors of their sequences.
  static bool WorthAnImage(QStringView text);

  // Draws the rows of these texts that have no image yet, on helper threads and this one.
  void Prepare(const std::vector<QString> &texts, const TRowLook &look);
  // Starts drawing them, each in its look, on helper threads while this thread goes on;
  // the next Prepare, Find or Known takes what they drew, waiting for them if need be.
  // Nothing where the system gives no thread for it.
  void PrepareAhead(std::vector<QString> texts, const std::vector<TRowLook> &looks);
  // The image of a row of that width, to be drawn at the row's top left corner; null where
  // there is none, or where the text reaches outside such a row (the row is then drawn as
  // usual). The image may be narrower than the row: the rest is the background.
  const QImage *Find(const QString &text, const TRowLook &look, int width);
  // Whether the row was drawn already, as an image or found to reach outside any row.
  bool Known(const QString &text, const TRowLook &look);
  // How many images Find gave that were drawn ahead. For tests.
  qsizetype FoundAhead() const { return FFoundAhead; }

private:
  struct TEntry {
    TRowLook Look;
    QImage Image;
    int Reach = 0;      // the columns of the row the text draws on, from its left edge
    bool Drawn = false; // false: the text reaches outside its row
    bool Ahead = false; // drawn by PrepareAhead
  };
  struct TAhead;
  // Draws one row's image, on any thread.
  static void Draw(const QString &text, TEntry &entry);
  static void DrawAll(const std::vector<const QString *> &texts, std::vector<TEntry> &made,
                      int parts);
  void Collect();
  void Keep(const std::vector<const QString *> &texts, std::vector<TEntry> &made);
  const TEntry *Entry(const QString &text, const TRowLook &look) const;

  // The images of rows about to show; dropped as a whole when it grows large.
  QHash<QString, std::vector<TEntry>> FEntries;
  qsizetype FCount = 0;
  std::unique_ptr<TAhead> FAhead;
  qsizetype FFoundAhead = 0;
};
