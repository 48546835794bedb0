// The code editor's per-field record, its field edit box and the mask rules the editor types and commits by.
#pragma once

#include <QLineEdit>
#include <QValidator>
#include <functional>
#include <string>
#include <string_view>

#include "Platform_Keys.h"

class TXMLElement;
class TKavrCodeFieldState;

// The corner of the code editor the code is anchored to.
enum TKavrAlignment { taLeftTop, taLeftBottom, taRightTop, taRightBottom };

// Masks: "?" any character, "A" a Latin capital, "X" a digit, "Y" a digit or a Latin capital; any other mask
// character makes every text invalid. Text and mask are upper-cased first. While typing a text may be shorter than
// the mask; on commit it must be exactly as long. An empty text or mask is never valid.
bool MaskAccepts(std::string_view text, std::string_view mask, bool onCommit);

// Upper-cases what the user types or pastes and refuses more than MaxLength characters (0: no limit). Text set by
// the program is not checked, so a stored value longer than the mask still shows whole.
class TKavrUpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  int MaxLength = 0;
  State validate(QString& input, int& pos) const override;
};

// One field's edit box: a flat QLineEdit that hands its keys, focus changes and context-menu requests to the
// editor. Focus moving to a popup or to another window is not leaving the field.
class TKavrCodeEdit : public QLineEdit {
 public:
  explicit TKavrCodeEdit(QWidget* parent);

  TKavrCodeFieldState* Tag = nullptr;  // the field's state

  // The hint, shown as the tool tip while ShowHint is set.
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show);

  int MaxLength() const { return validator_->MaxLength; }
  void SetMaxLength(int length) { validator_->MaxLength = length; }
  // CP1251 text; set without change events.
  std::string Text() const;
  void SetTextSilently(std::string_view text);

  std::function<void(TKavrCodeEdit*, platform::TKeyWord&, platform::TShiftState)> OnKeyDown;
  std::function<void(TKavrCodeEdit*, char&)> OnKeyPress;
  std::function<void(TKavrCodeEdit*)> OnEnter;
  std::function<void(TKavrCodeEdit*)> OnExit;
  std::function<void(TKavrCodeEdit*, QPoint, bool&)> OnContextPopup;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  // True when the key was swallowed.
  bool KeyDown(QKeyEvent* e);
  void ApplyHint();
  TKavrUpperCaseValidator* validator_;
  std::string hint_;
  bool showHint_ = false;
  bool inField_ = false;  // entered and not left (focus may sit in a popup or another window meanwhile)
};

// The editor's record of one part of the loaded realization.
class TFieldData {
 public:
  TXMLElement* Element = nullptr;  // the "field" or "separator" element
  TXMLElement* Values = nullptr;   // the field's "values" child, or none
  TKavrCodeEdit* Edit = nullptr;   // none for a separator
  int Left = 0, Top = 0;           // in the code's own coordinates
  int OrderNumber = 0;             // 1..k among the editable fields in fill-in order; 0 otherwise
  std::string TypedText;           // the last typed text that was valid while typing
  int EditState = 2;               // 1 while typing, 2 when the text agrees with the state
};
