#pragma once
// What the date and spin fields share: a frame around a line editor and the field's
// buttons, the pending entry and its commit (on request, and when the focus leaves the
// field for another control of the window), and the report of a refused entry.

#include <QLineEdit>
#include <QString>
#include <QWidget>

class QHBoxLayout;

// The line editor inside a field. It is a class of its own so that the translation ignore
// list can name it: what it shows is a value, never language.
class TFieldEditor : public QLineEdit {
  Q_OBJECT
public:
  explicit TFieldEditor(QWidget *parent = nullptr) : QLineEdit(parent) {}
};

// What a commit did with the pending entry: took it over, or refused it with a message (an
// empty message: a refusal that shows no box).
struct [[nodiscard]] TCommitResult {
  bool Taken = true;
  QString Message;
  QString Spoken; // what a screen reader says instead of the message, when it says more
  static TCommitResult Refused(QString message, QString spoken = QString()) {
    return {false, std::move(message), std::move(spoken)};
  }
  explicit operator bool() const { return Taken; }
};

class TField : public QWidget {
  Q_OBJECT
public:
  ~TField() override;

  // The text shown, and whether it holds an entry not yet taken over.
  QString Text() const;
  bool IsModified() const { return FModified; }

  // Checks a pending entry and takes it over. A refused entry stays as typed and pending,
  // the focus comes back to the field and its whole text is selected; the result says why,
  // and the caller reports it (ReportRefusal).
  TCommitResult Commit();

  QLineEdit *LineEdit() const { return FEdit; }

  // What a screen reader says of the field: the caption of its label (without accelerator
  // marks) as its name, "empty" while it shows no text, and the names of its buttons, all
  // in the language current now.
  void NameAfterLabel(const QString &caption);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Hands a refusal to the application's error handling: a box with its message, unless
  // the message is empty.
  static void ReportRefusal(const TCommitResult &result, bool afterEvent = false);

protected:
  // editorName: the editor's object name; minimumTextWidth: the narrowest text area.
  TField(QWidget *parent, const QString &editorName, int minimumTextWidth);

  // The row the editor sits in (stretching), for the field's buttons on either side.
  QHBoxLayout *Row() const { return FRow; }

  // Shows a text that the field sets itself: no pending entry.
  void ShowText(const QString &text);
  void SetModified(bool modified) { FModified = modified; }

  // Checks the pending entry and takes it over, or refuses it and changes nothing.
  virtual TCommitResult Validate() = 0;
  // Checks the pending entry as Commit does; during a focus change the focus comes back
  // only once that change is over.
  TCommitResult CommitPending(bool duringFocusChange);

  // Whether an event is the focus leaving the field for another control of its window; the
  // focus going to another window (an error box, a pop-up, another program) is no leaving.
  static bool IsFieldLeft(const QEvent *event);

  // Names the field's buttons for a screen reader, in the current language.
  virtual void NameButtons() {}

  // The field's own handling of an event of its editor or of one of its parts (it filters
  // them all): true when the event is handled.
  virtual bool FilterEvent(QObject *watched, QEvent *event);

  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  TFieldEditor *FEdit;
  QHBoxLayout *FRow;
  int FMinimumTextWidth;
  bool FModified = false; // the text holds an entry not yet taken over
  bool FSetting = false;  // the text is being set by the field itself
  bool FNamed = false;    // NameAfterLabel has run: the field describes its text
  void DescribeText();
};
