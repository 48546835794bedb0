// The zoom box: an editable drop-down of percentages that keeps its value within limits, shows it as "N%" and
// raises OnChanged whenever the value changes. Hosts read GetScale() and divide it by 100.
#pragma once

#include <QComboBox>
#include <QTimer>
#include <functional>
#include <string>

class TOzmScaleComboBox : public QComboBox {
  Q_OBJECT

 public:
  // A widget owner also becomes the parent (as every Qt parent is).
  explicit TOzmScaleComboBox(QWidget* owner = nullptr);
  ~TOzmScaleComboBox() override;

  std::function<void(TOzmScaleComboBox* Sender)> OnChanged;

  int GetScale() const { return Value_; }
  int Value() const { return Value_; }
  int MinValue() const { return MinValue_; }
  int MaxValue() const { return MaxValue_; }
  void SetValue(int V);
  // 0 or less removes the upper limit.
  void SetMaxValue(int V);
  // Clamped to MaxValue only while there is an upper limit.
  void SetMinValue(int V);

  bool DroppedDown() const { return DroppedDown_; }
  // What dropping the list down does before the list shows (also run by showPopup).
  void DropDown() { DroppedDown_ = true; }
  // The text taken as a value: the first "%" removed, the rest read as a decimal integer; Value when that fails.
  int TextToInt(const QString& text) const;
  // Rewrites the text from Value with no item selected.
  void UpdateText();
  QTimer& Timer() { return Timer_; }

  void showPopup() override;
  // Closing the list drops the flag once the pick it closed with (if any) has been taken.
  void hidePopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Change();
  bool PopupShown() const;
  void TimerTimer();
  // True when the key reaches the box; Enter and Escape are handled here.
  bool TakeKey(QKeyEvent* event);

  int MaxValue_ = 1000;
  int MinValue_ = 0;
  int Value_ = 100;
  QTimer Timer_;
  bool DroppedDown_ = false;
  bool Updating_ = false;
};
