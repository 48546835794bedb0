#include "Kavr_Codification_Components_Classes.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalBlocker>

#include "ObservedExceptions.h"
#include "Platform_QtKeyPositions.h"
#include "Platform_QtKeys.h"
#include "Platform_QtText.h"
#include "Platform_Text.h"

namespace {

const char* const kUnit = "Kavr_Codification_Components";  // the handlers are the editor's

// Runs a handler of an event the event loop delivered: nothing may escape into Qt.
template <class F>
void Guarded(const char* routine, F&& f) {
  GuardedCall(kUnit, routine, std::forward<F>(f));
}

bool MaskCharAccepts(unsigned char mask, unsigned char c) {
  switch (mask) {
    case '?': return true;
    case 'A': return c >= 'A' && c <= 'Z';
    case 'X': return c >= '0' && c <= '9';
    case 'Y': return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    default: return false;
  }
}

// Focus that moves to a popup or to another window does not leave the field (nor enter it when it comes back).
bool StaysInField(Qt::FocusReason reason) {
  return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

}  // namespace

bool MaskAccepts(std::string_view text, std::string_view mask, bool onCommit) {
  if (text.empty() || mask.empty()) return false;
  const std::string t = platform::UpperCase(text);
  const std::string m = platform::UpperCase(mask);
  if (m.find_first_not_of("?AXY") != std::string::npos) return false;
  if (t.size() > m.size() || (onCommit && t.size() != m.size())) return false;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (!MaskCharAccepts(platform::Byte(m[i]), platform::Byte(t[i]))) return false;
  return true;
}

QValidator::State TKavrUpperCaseValidator::validate(QString& input, int& pos) const {
  const QString upper = input.toUpper();
  if (upper.size() == input.size()) input = upper;  // letters that grow when upper-cased stay as typed
  if (MaxLength > 0 && input.size() > MaxLength) return Invalid;
  if (pos > input.size()) pos = static_cast<int>(input.size());
  return Acceptable;
}

TKavrCodeEdit::TKavrCodeEdit(QWidget* parent) : QLineEdit(parent), validator_(new TKavrUpperCaseValidator(this)) {
  setValidator(validator_);
  setFrame(false);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void TKavrCodeEdit::SetHint(std::string hint) {
  hint_ = std::move(hint);
  ApplyHint();
}

void TKavrCodeEdit::SetShowHint(bool show) {
  showHint_ = show;
  ApplyHint();
}

void TKavrCodeEdit::ApplyHint() { setToolTip(showHint_ ? platform::ToQString(hint_) : QString()); }

std::string TKavrCodeEdit::Text() const { return platform::FromQString(text()); }

void TKavrCodeEdit::SetTextSilently(std::string_view text) {
  const QSignalBlocker block(this);
  setText(platform::ToQString(text).toUpper());
}

bool TKavrCodeEdit::KeyDown(QKeyEvent* e) {
  // A letter key is offered by its position ('A'..'Z' in any layout); keys without a code are offered as VK_NONE
  // and never count as swallowed.
  const platform::TKeyWord original = platform::VirtualKeyByPosition(*e);
  platform::TKeyWord key = original;
  Guarded("TKavrCodeEditor.DoKeyDown", [&] {
    if (OnKeyDown) OnKeyDown(this, key, platform::ShiftState(*e));
  });
  return original != platform::VK_NONE && key == platform::VK_NONE;
}

bool TKavrCodeEdit::event(QEvent* e) {
  // Tab and Shift+Tab move the focus before a widget sees them as keys; the editor is offered them first.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && KeyDown(k)) {
      e->accept();
      return true;
    }
  }
  return QLineEdit::event(e);
}

void TKavrCodeEdit::keyPressEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab && KeyDown(e)) {
    e->accept();
    return;
  }
  const QString text = e->text();
  if (text.size() == 1 && text[0].unicode() < 32) {
    char c = static_cast<char>(text[0].unicode());
    Guarded("TKavrCodeEditor.DoKeyPress", [&] {
      if (OnKeyPress) OnKeyPress(this, c);
    });
    // Enter and Escape still reach the dialog the editor sits in; other control characters are dropped.
    const bool dialogKey = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape;
    if (c == 0 && !dialogKey) {
      e->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

void TKavrCodeEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // Coming back from a popup or another window is no entering; a window that activates onto a field it never
  // entered enters it.
  if (StaysInField(e->reason()) && inField_) return;
  inField_ = true;
  Guarded("TKavrCodeEditor.DoEditEnter", [&] {
    if (OnEnter) OnEnter(this);
  });
}

void TKavrCodeEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (StaysInField(e->reason())) return;
  inField_ = false;
  Guarded("TKavrCodeEditor.DoEditExit", [&] {
    if (OnExit) OnExit(this);
  });
}

void TKavrCodeEdit::contextMenuEvent(QContextMenuEvent* e) {
  bool handled = false;
  Guarded("TKavrCodeEditor.DoPopup", [&] {
    if (OnContextPopup) OnContextPopup(this, e->pos(), handled);
  });
  if (handled) {
    e->accept();
    return;
  }
  QLineEdit::contextMenuEvent(e);
}
