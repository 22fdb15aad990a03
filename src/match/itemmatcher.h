#pragma once
// Finds the items of a list that contain a filter text, letter case and accents ignored,
// over a folded copy of the items built once; a longer filter narrows the last result.

#include <QAnyStringView>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

// Folds texts for matching: each character is decomposed, stripped of its non-spacing
// marks and case-folded, so that "É", "é", "E" and "e" followed by a combining acute all
// fold to "e". Characters outside the Basic Multilingual Plane are kept as they are.
class TTextFolder {
public:
  TTextFolder();
  // Appends the folded form of text (8 bits, UTF-8 or UTF-16) to out.
  void Append(QAnyStringView text, std::u16string &out);
  QString Fold(QAnyStringView text);

private:
  quint32 Entry(char16_t c);
  template <typename TChar> void AppendChars(const TChar *text, qsizetype n, std::u16string &out);

  std::vector<quint32> FTable; // per UTF-16 unit: 0 not yet known, else see Entry
  std::u16string FExpanded;    // folds of more than one character
};

// The rows a filter shows: item indexes in list order.
using TMatchRows = std::vector<int>;

class TItemMatcher {
public:
  // An item's text, in the form the list holds it in (8 bits or UTF-16).
  using TItemText = std::function<QAnyStringView(qsizetype)>;

  TItemMatcher() = default;
  // The items are read through text, once, when the first non-empty filter comes.
  TItemMatcher(qsizetype count, TItemText text);

  qsizetype Count() const { return FCount; }

  // The items that contain filter, ascending; nullptr for a filter that folds to nothing,
  // which hides nothing. A filter that contains the previous one searches only the
  // previous result.
  std::shared_ptr<const TMatchRows> Match(QStringView filter);

private:
  void BuildIndex();
  std::shared_ptr<TMatchRows> SearchAll(const std::u16string &needle) const;
  std::shared_ptr<TMatchRows> SearchWithin(const TMatchRows &rows,
                                           const std::u16string &needle) const;

  qsizetype FCount = 0;
  TItemText FText;
  TTextFolder FFolder;
  bool FIndexed = false;
  // The folded items one after another, each followed by a NUL, which no folded filter
  // holds, so that no match spans two items; FStarts[i] is where item i begins, with one
  // more entry for the end.
  std::u16string FFolded;
  std::vector<qsizetype> FStarts;
  std::u16string FLastNeedle;
  std::shared_ptr<const TMatchRows> FLastRows;
};
