#pragma once
// Spin field: an integer or floating-point value with optional bounds, fast and plain
// step buttons at both ends, right-aligned text, and validation on commit, on leaving
// the field and after each step.

#include "controls/accessible.h"
#include "controls/field.h"
#include "setup/numberentry.h"

#include <QString>
#include <functional>
#include <optional>

class TSpinEdit : public TField, public ISpinValue {
  Q_OBJECT
public:
  using TValueType = TNumberEntry::TValueType;

  explicit TSpinEdit(QWidget *parent = nullptr);
  ~TSpinEdit() override;

  void SetValueType(TValueType type);
  TValueType ValueType() const;

  // Each bound is set or not; both bound the value only when the maximum is above the
  // minimum, neither otherwise; one alone bounds alone.
  void SetMinValue(std::optional<double> value);
  void SetMaxValue(std::optional<double> value);
  std::optional<double> MinValue() const;
  std::optional<double> MaxValue() const;

  // Off: an entry outside the bounds is brought to the nearest bound without a message.
  // On: such an entry is rejected with "Value out of bounds", a text that is no number
  // with "Invalid numeric value".
  void SetRaiseOnInvalidInput(bool raise);
  bool RaiseOnInvalidInput() const;

  // The committed value (whole for the integer type); HasValue is false until one is set.
  double Value() const;
  qint64 IntValue() const;
  bool HasValue() const;
  // Sets the value (whole for the integer type, rounded), kept within the bounds in force.
  void SetValue(double value);
  void SetIntValue(qint64 value);

  // Steps by steps × 1 (never past a bound of an interval), then commits as Commit does.
  TCommitResult StepBy(int steps);

  // Runs after the field's own checks with the entry as it will be displayed; error comes
  // in set (with an empty text) when the entry is no number. It may set error and text.
  using TValidateHandler = std::function<void(TSpinEdit *sender, const QString &displayValue,
                                              QString &errorText, bool &error)>;
  void SetOnValidate(TValidateHandler handler);

  // What a screen reader reads and sets through the editor, a spin button.
  double AccessibleValue() const override;
  void SetAccessibleValue(double value) override;
  double AccessibleMinimum() const override;
  double AccessibleMaximum() const override;
  double AccessibleStep() const override { return 1; }

  // Inner parts: the editor "qn_spin_edit", and the buttons "qn_spin_fastdown",
  // "qn_spin_down", "qn_spin_up", "qn_spin_fastup".

Q_SIGNALS:
  void ValueChanged();

protected:
  TCommitResult Validate() override;
  void NameButtons() override;
  bool FilterEvent(QObject *watched, QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void timerEvent(QTimerEvent *event) override;

private:
  struct TPrivate;
  TPrivate *d;
};
