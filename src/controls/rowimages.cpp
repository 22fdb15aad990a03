#include "controls/rowimages.h"

#include "platform/helperthreads.h"

#include <algorithm>
#include <atomic>

namespace {
// The margin around a row's image in which anything drawn shows that the text reaches
// outside its row: there it would fall on the rows around, which the image cannot give.
constexpr int Margin = 16;
// The widest text drawn as an image; its row may be wider.
constexpr int WidestText = 1024;
// The most images kept; the rows of a few screens.
constexpr qsizetype MostImages = 512;
// The helper threads that draw the rows a paint shows beside this one.
constexpr int MostHelpers = 7;
// The threads that draw rows ahead, beside this thread's own work. A few: each loads the
// fonts anew, under a lock that this thread's text measures take too. Four draw the first
// rows of a list of a thousand emoji items before its first paint, which waited for two
// (4 ms sooner); more lose on the lock what they gain.
constexpr int AheadThreads = 4;

int DotsPerMeter(int dpi) {
  return qRound(dpi / 0.0254);
}

bool Plain(const QImage &image, int y, int from, int to, QRgb ground) {
  const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
  return std::all_of(line + from, line + to, [ground](QRgb pixel) { return pixel == ground; });
}
} // namespace

struct TRowImages::TAhead {
  std::vector<QString> Texts;
  std::vector<const QString *> Pointers;
  std::vector<TEntry> Made;
  std::unique_ptr<THelperThread> Thread;
};

TRowImages::TRowImages() = default;

TRowImages::~TRowImages() = default;

bool TRowImages::WorthAnImage(QStringView text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Pictographs, emoji, regional indicators (U+1F000 to U+1FBFF), arrows, technical
    // symbols, dingbats and other symbols (U+2190 to U+2BFF), and the joiners, selectors
    // and keycap marks of emoji sequences.
    if ((u >= 0xD83C && u <= 0xD83E) || (u >= 0x2190 && u <= 0x2BFF) || u == 0xFE0F ||
        u == 0x20E3 || u == 0x200D)
      return true;
  }
  return false;
}

// The text is drawn in a row as wide as the widest text drawn so, with a margin all round.
// Where nothing is drawn in the margin nor left of the text's inset, and the text stays
// short of the row's right edge, the text's pixels are the same in any row at least as
// wide as they reach: whether the toolkit clips the line to its row or not, no pixel of
// it falls where the clip would cut it.
void TRowImages::Draw(const QString &text, TEntry &entry) {
  const TRowLook &look = entry.Look;
  entry.Drawn = false;
  if (look.Height <= 0 || look.Inset < 0) return;
  const int rowWidth = WidestText + look.Inset;
  QImage canvas(rowWidth + 2 * Margin, look.Height + 2 * Margin, look.Format);
  if (canvas.isNull() || canvas.depth() != 32) return;
  canvas.setDotsPerMeterX(DotsPerMeter(look.DpiX));
  canvas.setDotsPerMeterY(DotsPerMeter(look.DpiY));
  if (canvas.logicalDpiX() != look.DpiX || canvas.logicalDpiY() != look.DpiY) return;
  canvas.fill(look.Ground);
  const QRgb ground = canvas.pixel(0, 0);
  {
    QPainter painter(&canvas);
    painter.setRenderHints(~look.Hints, false);
    painter.setRenderHints(look.Hints, true);
    painter.setLayoutDirection(look.Direction);
    // A font of this thread's own: the font's engines belong to the thread that loads them.
    const QFont font = look.Font;
    painter.setFont(font);
    painter.setPen(look.Ink);
    painter.drawText(QRect(Margin + look.Inset, Margin, WidestText, look.Height), look.Flags, text);
  }
  const int textLeft = Margin + look.Inset;
  const int shortOfEdge = Margin + rowWidth - Margin;
  for (int y = 0; y < canvas.height(); ++y) {
    const bool inRow = y >= Margin && y < Margin + look.Height;
    if (!inRow ? !Plain(canvas, y, 0, canvas.width(), ground)
               : !Plain(canvas, y, 0, textLeft, ground) ||
                     !Plain(canvas, y, shortOfEdge, canvas.width(), ground))
      return;
  }
  // The image ends after the last column that differs from the background.
  int reach = textLeft;
  for (int y = Margin; y < Margin + look.Height; ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
    for (int x = shortOfEdge - 1; x >= reach; --x)
      if (line[x] != ground) {
        reach = x + 1;
        break;
      }
  }
  entry.Image = canvas.copy(Margin, Margin, reach - Margin, look.Height);
  entry.Reach = reach - Margin;
  entry.Drawn = !entry.Image.isNull();
}

// Each thread takes the next row left, the longest texts first.
void TRowImages::DrawAll(const std::vector<const QString *> &texts, std::vector<TEntry> &made,
                         int parts) {
  std::vector<size_t> order(texts.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return texts[a]->size() > texts[b]->size(); });
  std::atomic<size_t> next{0};
  parts = int(std::min<size_t>(texts.size(), size_t(std::max(1, parts))));
  RunOnHelpers(parts, [&](int) {
    for (size_t k = next++; k < order.size(); k = next++)
      Draw(*texts[order[k]], made[order[k]]);
  });
}

void TRowImages::Prepare(const std::vector<QString> &texts, const TRowLook &look) {
  Collect();
  std::vector<const QString *> missing;
  for (const QString &text : texts)
    if (Entry(text, look) == nullptr &&
        std::none_of(missing.begin(), missing.end(), [&](const QString *m) { return *m == text; }))
      missing.push_back(&text);
  if (missing.empty()) return;
  std::vector<TEntry> made(missing.size());
  for (TEntry &entry : made)
    entry.Look = look;
  DrawAll(missing, made, HelperThreadCount(MostHelpers) + 1);
  Keep(missing, made);
}

void TRowImages::PrepareAhead(std::vector<QString> texts, const std::vector<TRowLook> &looks) {
  Collect();
  if (HelperThreadCount(AheadThreads) == 0) return;
  auto ahead = std::make_unique<TAhead>();
  ahead->Texts = std::move(texts);
  for (size_t i = 0; i < ahead->Texts.size() && i < looks.size(); ++i)
    if (Entry(ahead->Texts[i], looks[i]) == nullptr) {
      ahead->Pointers.push_back(&ahead->Texts[i]);
      TEntry &entry = ahead->Made.emplace_back();
      entry.Look = looks[i];
      entry.Ahead = true;
    }
  if (ahead->Pointers.empty()) return;
  TAhead *job = ahead.get();
  ahead->Thread = std::make_unique<THelperThread>(
      [job] { DrawAll(job->Pointers, job->Made, HelperThreadCount(AheadThreads)); },
      THelperThread::NoThreadSkip);
  if (!ahead->Thread->Started()) return;
  FAhead = std::move(ahead);
}

void TRowImages::Collect() {
  if (!FAhead) return;
  FAhead->Thread->Wait();
  const std::unique_ptr<TAhead> ahead = std::move(FAhead);
  Keep(ahead->Pointers, ahead->Made);
}

void TRowImages::Keep(const std::vector<const QString *> &texts, std::vector<TEntry> &made) {
  if (FCount + qsizetype(made.size()) > MostImages) {
    FEntries.clear();
    FCount = 0;
  }
  for (size_t i = 0; i < made.size(); ++i)
    if (Entry(*texts[i], made[i].Look) == nullptr) {
      FEntries[*texts[i]].push_back(std::move(made[i]));
      ++FCount;
    }
}

const TRowImages::TEntry *TRowImages::Entry(const QString &text, const TRowLook &look) const {
  const auto found = FEntries.constFind(text);
  if (found == FEntries.cend()) return nullptr;
  for (const TEntry &entry : *found)
    if (entry.Look == look) return &entry;
  return nullptr;
}

const QImage *TRowImages::Find(const QString &text, const TRowLook &look, int width) {
  Collect();
  const TEntry *entry = Entry(text, look);
  if (entry == nullptr || !entry->Drawn || entry->Reach > width) return nullptr;
  if (entry->Ahead) ++FFoundAhead;
  return &entry->Image;
}

bool TRowImages::Known(const QString &text, const TRowLook &look) {
  Collect();
  return Entry(text, look) != nullptr;
}
