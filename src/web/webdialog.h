#pragma once
// The dialog of the page: the request's set-up plan, the values of its fields as they are
// committed, and the confirmation and cancellation that write the answer. It is the page's
// counterpart of the window's handlers, on the same plan, checks and answer; no HTTP here.

#include "exchange/request.h"
#include "match/itemmatcher.h"
#include "setup/numberentry.h"
#include "setup/selectorsetup.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// What a field did with a typed entry: took it over (with the text it now shows) or refused
// it with a message for a box (empty: a refusal that shows none).
struct TWebFieldResult {
  bool Taken = true;
  QString Text;
  QString Message;
};

// What a confirmation or a cancellation did: answered (the dialog is over), or not, because
// a field refused its entry (Field is its place, from 0) or the answer could not be written.
struct TWebAnswerResult {
  bool Answered = false;
  int Field = -1;
  QString Text;
  QString Message;
};

class TWebDialog {
public:
  // Loads nothing: the request is read already. Chooses the language the request asks for
  // and computes the plan; raises the request's conversion errors in that language, as the
  // window's creation does.
  explicit TWebDialog(TRequest request);
  ~TWebDialog();

  TSection Section() const { return FSetup.Section; }
  const TSelectorSetup &Setup() const { return FSetup; }
  // The fields of the section, in their order (two dates, one date, two numbers, none).
  int FieldCount() const;

  // The page's starting state as a JSON object: texts in the dialog's language, title,
  // sizes, the section and its values, the list's items and selection.
  QByteArray StateJson() const;

  // Checks field's typed text and takes it over, as leaving the field in the window does.
  TWebFieldResult Commit(int field, const QString &text);
  // Steps a number field by steps from its pending text (when modified and a number) or
  // its value, then commits as the window's step does.
  TWebFieldResult Step(int field, const QString &text, bool modified, int steps);

  // The items that contain a filter text, ascending; null for a text that hides nothing.
  std::shared_ptr<const TMatchRows> Filter(const QString &text);

  // Ok: the pending entries (null where a field holds none) are committed in field order,
  // the first refusal ending the confirmation; then the answer is written. selected: the
  // list's selected items (any order; repeats and unknown items are dropped); memo: the
  // memo's text once edited, null while it is the text given.
  TWebAnswerResult Confirm(const std::vector<std::optional<QString>> &pending,
                           std::vector<qsizetype> selected, const std::optional<QString> &memo);
  // Cancel: the answer "Cancel".
  TWebAnswerResult Cancel();

  bool Answered() const { return FAnswered; }
  const QStringList &Answer() const { return FIn; }

private:
  TWebAnswerResult Write();
  QString FieldText(int field) const;

  TRequest FOut;
  QString FLanguage;
  QString FTitle;
  int FTitleHeight = 41;
  int FWidth = 0;
  TSelectorSetup FSetup;
  std::optional<QDate> FDates[2];
  TNumberEntry FNumbers[2];
  TNumber FValues[2];
  TItemMatcher FMatcher;
  QStringList FIn;
  bool FAnswered = false;
};
