#pragma once
// The Selector window: its design (the frame in fxmain.ui, each section in fxmain_<section>.ui),
// the set-up for the request's selector type, and the handlers that confirm, cancel and close it.

#include "exchange/request.h"

#include <QDialog>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QCloseEvent;
class QKeyEvent;
class QObject;
class QPaintEvent;
class QShowEvent;
class TAction;
class TField;
class TFrameDeclaration;
class TListBox;
enum class TSection;
struct TSelectorSetup;
class TSpinEdit;

struct TFrmMainForm;

// A label that shows "&" as the accelerator mark ("&&" as one "&") and wraps at word
// boundaries from its top left corner; a text taller than the label ends its last whole
// line with "…". Its text property stays the plain text, so the translation pass sees the
// text as it was set.
class TTitleLabel : public QLabel {
  Q_OBJECT
public:
  explicit TTitleLabel(QWidget *parent = nullptr);

  // The height the wrapped text takes at a width of the label.
  int WrappedHeight(int width) const;
  // Whether the text is taller than the label, and shows elided.
  bool Elided() const;
  // The panel's layout asks the label for its wrapped height.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent *event) override;
};

// What the close event's handler decides about a window that is asked to close.
enum class TCloseAction { None, Hide, Free, Minimize };

// How the window ended: still open, closed after the answer was written (Ok or Cancel),
// or closed by a request from the system, without an answer.
enum class TCloseReason { Open, Answered, Closed };

class TFrmMain : public QDialog {
  Q_OBJECT
  Q_PROPERTY(int MinWidth READ MinWidth WRITE SetMinWidth)
  Q_PROPERTY(int MinHeight READ MinHeight WRITE SetMinHeight)
  Q_PROPERTY(int MaxWidth READ MaxWidth WRITE SetMaxWidth)
  Q_PROPERTY(int MaxHeight READ MaxHeight WRITE SetMaxHeight)
public:
  // Builds the window from its design, loads the request from the working directory, applies
  // the title, runs the language step and sets the window up for the selector type. Raises
  // the request's open and conversion errors; the window is then never shown.
  explicit TFrmMain(QWidget *parent = nullptr);
  // The same for a request already read.
  explicit TFrmMain(TRequest request, QWidget *parent = nullptr);
  ~TFrmMain() override;

  // The frame around the client area at design density: outer size = client size + these.
  static constexpr int FrameWidth = 8;
  static constexpr int FrameHeight = 30;

  // Limits of a list window, outer pixels.
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int value) { FMinWidth = value; }
  int MinHeight() const { return FMinHeight; }
  void SetMinHeight(int value) { FMinHeight = value; }
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int value) { FMaxWidth = value; }
  int MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(int value) { FMaxHeight = value; }

  // The window's outer size (client area plus the design frame).
  int OuterWidth() const { return width() + FrameWidth; }
  int OuterHeight() const { return height() + FrameHeight; }

  const TRequest &Request() const { return FOut; }
  const QStringList &Answer() const { return FIn; }
  TCloseReason CloseReason() const { return FCloseReason; }

  // Whether the set-up made the border single (a window of fixed size).
  bool SingleBorder() const { return FSingleBorder; }

  // The handlers bound by the design.
  void FormClose(QObject *sender, TCloseAction &action);
  void ActModalOkExecute(QObject *sender);
  void ActModalCancelExecute(QObject *sender);
  void ListBoxDblClick(QObject *sender);
  void SpinEditMinPropertiesValidate(TSpinEdit *sender, const QString &displayValue,
                                     QString &errorText, bool &error);

  // A close request, whoever makes it, goes through the close event (no answer).
  void reject() override;

  // The design's components, by their design names (owned by the window); the controls of
  // the sections that the set-up does not show are made now if they were not yet.
  const TFrmMainForm &Form() const;

  // The actions, which the form compiler cannot make (owned by the window).
  QObject *ActionList = nullptr;
  TAction *ActModalOk = nullptr;
  TAction *ActModalCancel = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void CompleteDesign();
  void NameControls();
  // Makes the controls of a section from its design, once, as the whole design would have
  // them at this point: fonts, design values, texts in the window's language, labels clear
  // of their fields, names, focus order and places.
  void BuildSection(TSection section);
  void CompleteSection(TSection section);
  void OrderFocusChain();
  TListBox *MeasuredList();
  void ApplySetup(const TSelectorSetup &setup);
  void SetOuterWidth(int width);
  void SetOuterHeight(int height);
  // Keeps the window's size and limits where it can be used: never narrower or lower than
  // its buttons need, never larger than the screen's work area.
  void KeepUsableSize();
  void RoomForVerticalScrollBar();
  // Grows the title panel, and the window with it, to the wrapped title (within the
  // screen's work area) unless the request set the panel's height.
  void FitTitle();
  void CentreOnScreen();
  // The fields of the section shown, in their design order.
  std::vector<TField *> SectionFields() const;

  std::unique_ptr<TFrmMainForm> FUi;
  // What the window manager is told of the frame, asked for as the window is made.
  std::unique_ptr<TFrameDeclaration> FFrameDeclaration;
  // The window's language, in which a section made later is translated too.
  QString FLanguage;

  // The fields of the set-up, in their design order; the limits are those of a list window.
  bool FAutoWidth = true;
  bool FTitleHeightSet = false;
  QStringList FIn;
  int FMaxHeight = 550;
  int FMaxWidth = 400;
  int FMinHeight = 200;
  int FMinWidth = 150;
  TRequest FOut;

  TSection FSection{};
  bool FSingleBorder = false;
  bool FCentred = false;
  TCloseReason FCloseReason = TCloseReason::Open;
};

// The program's one window; the shell sets it once the window is built and clears it.
extern TFrmMain *FrmMain;
