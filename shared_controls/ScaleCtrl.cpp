/*
 * Keeps an integer percentage in step with an editable drop-down. SetValue is where the number
 * changes: it clamps, rewrites the text and calls OnChanged, and picks, Enter and the limit
 * setters end there. A pick arrives through the box's own signals, which Change takes only after
 * the list was dropped and has closed. Typed keys go through TakeKey first, whether the box or its
 * inner editor receives them. Updating_ marks the box's own rewriting of the text, so that Change
 * does not mistake it for input.
 */
#include "ScaleCtrl.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <charconv>

TOzmScaleComboBox::TOzmScaleComboBox(QWidget* owner) : QComboBox(owner) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  addItems({"500%", "200%", "150%", "100%", "75%", "50%", "25%"});
  setGeometry(0, 0, 60, 21);
  Updating_ = true;
  // Row 3 is "100%", which agrees with the Value_ of 100 set below.
  setCurrentIndex(3);
  Updating_ = false;
  Value_ = 100;
  Timer_.setInterval(100);
  Timer_.setSingleShot(false);
  connect(&Timer_, &QTimer::timeout, this, [this] { TimerTimer(); });
  connect(this, &QComboBox::editTextChanged, this, [this](const QString&) { Change(); });
  connect(this, &QComboBox::currentIndexChanged, this, [this](int) { Change(); });
  if (lineEdit()) lineEdit()->installEventFilter(this);
}

TOzmScaleComboBox::~TOzmScaleComboBox() {
  Timer_.stop();
  if (lineEdit()) lineEdit()->removeEventFilter(this);
}

void TOzmScaleComboBox::SetValue(int V) {
  if (V == Value_) return;
  // With the default limits 0 and 1000, 1500 becomes 1000 and -5 becomes 0. A MaxValue_ of 0 or
  // less skips the upper test.
  if (V < MinValue_)
    Value_ = MinValue_;
  else if (MaxValue_ > 0 && MaxValue_ < V)
    Value_ = MaxValue_;
  else
    Value_ = V;
  UpdateText();
  if (OnChanged) OnChanged(this);
}

void TOzmScaleComboBox::SetMaxValue(int V) {
  // A positive limit never goes below MinValue_: with a minimum of 25, asking for 10 stores 25.
  MaxValue_ = V <= 0 ? V : std::max(V, MinValue_);
  if (MaxValue_ > 0 && MaxValue_ < Value_) SetValue(MaxValue_);
}

void TOzmScaleComboBox::SetMinValue(int V) {
  // The minimum is capped by the present maximum, so to move both limits above it, set the maximum
  // first.
  MinValue_ = MaxValue_ > 0 ? std::min(V, MaxValue_) : V;
  if (Value_ < MinValue_) SetValue(MinValue_);
}

int TOzmScaleComboBox::TextToInt(const QString& text) const {
  QString t = text;
  const qsizetype percent = t.indexOf('%');
  if (percent >= 0) t.remove(percent, 1);
  const QByteArray bytes = t.toLatin1();
  int v = 0;
  const char* first = bytes.constData();
  const char* last = first + bytes.size();
  // std::from_chars does not accept a leading plus, so it is skipped by hand.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, v);
  // The whole text must be a number: "50%" gives 50, while "12.5%", "12a", an empty text and a
  // number too big for int give back Value_.
  if (ec != std::errc() || end != last || first == last) return Value_;
  return v;
}

void TOzmScaleComboBox::UpdateText() {
  Updating_ = true;
  // Clearing the index also blanks the edit, so it has to come before setEditText. With no row
  // selected, picking the same percentage again still counts as an index change.
  setCurrentIndex(-1);
  setEditText(QString::number(Value_) + "%");
  Updating_ = false;
}

void TOzmScaleComboBox::showPopup() {
  DropDown();
  QComboBox::showPopup();
}

void TOzmScaleComboBox::hidePopup() {
  QComboBox::hidePopup();
  // The pick the list closed with arrives right after this call; a list closed without one leaves no flag behind.
  QTimer::singleShot(0, this, [this] { DroppedDown_ = false; });
}

bool TOzmScaleComboBox::PopupShown() const { return view() && view()->isVisible(); }

void TOzmScaleComboBox::Change() {
  // While the list is shown the box's own signals carry the old text (the edit's "editing finished" as the list
  // takes the focus): only the pick that closes the list is taken.
  if (Updating_ || !DroppedDown_ || PopupShown()) return;
  // One pick can raise both the text and the index signal; dropping the flag first lets only one
  // of them through.
  DroppedDown_ = false;
  SetValue(TextToInt(currentText()));
  // SetValue returns early when the pick equals Value_, so the delayed UpdateText is what
  // deselects the row in that case.
  Timer_.start();
}

void TOzmScaleComboBox::TimerTimer() {
  // The timer repeats, so it is stopped here to give one rewrite per pick.
  Timer_.stop();
  UpdateText();
}

bool TOzmScaleComboBox::TakeKey(QKeyEvent* event) {
  const int key = event->key();
  // Typing alone leaves Value_ as it was, since Change ignores text edited without the list; Enter
  // commits it.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    SetValue(TextToInt(currentText()));
    return false;
  }
  if (key == Qt::Key_Escape) {
    UpdateText();
    return false;
  }
  const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return !keypad;
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
  }
}

// A refused key is accepted all the same, so that Enter or Escape does not travel on to the
// parent, such as a dialog with a default button.
void TOzmScaleComboBox::keyPressEvent(QKeyEvent* event) {
  if (TakeKey(event))
    QComboBox::keyPressEvent(event);
  else
    event->accept();
}

void TOzmScaleComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // Text not committed with Enter is discarded when the focus leaves.
  UpdateText();
}

bool TOzmScaleComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!TakeKey(key)) {
      key->accept();
      return true;
    }
  }
  return QComboBox::eventFilter(watched, event);
}
