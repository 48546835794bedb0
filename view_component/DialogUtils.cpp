/*
 * Checks number entries, makes hand-placed controls and runs small modal dialogs. A form registers
 * its edits through AddNumberCheck and calls PreviewKeys once its controls exist; from then on
 * eventFilter sees the children's keys and focus changes before they do. Enter goes to Confirm and
 * leaving an edit goes to RunCheck, and both rely on FloatStrValid, which reports a refusal
 * itself. The checking_ flag keeps the message box of one check from setting off another.
 */
#include "DialogUtils.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QTimer>
#include <cmath>

#include "Kelm_SDK_Kelm.h"
#include "Platform_Numbers.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

bool FloatStrValid(std::string_view S, double Min, double Max, bool IsInteger, bool AllowEmpty) {
  if (AllowEmpty && S.empty()) return true;
  const std::string s(S);
  double value = 0;
  // The tests go from readable to range to whole, and the first failure shows its message and ends
  // the check. With bounds 1 to 10 and IsInteger, 12 stops at the range, while 2.5 passes it and
  // is refused because nearbyint gives 2.
  if (!platform::TryStrToFloat(S, value)) {
    platform::ShowMessage(platform::Cp1251FromUtf8(u8"Неверно задано число: \"") + s + "\".", "");
    return false;
  }
  if (value < Min || value > Max) {
    platform::ShowMessage(platform::Cp1251FromUtf8(u8"Число должно находиться в диапазоне от ") +
                              platform::FloatToStr(Min) + platform::Cp1251FromUtf8(u8" до ") +
                              platform::FloatToStr(Max) + ".",
                          "");
    return false;
  }
  if (IsInteger && value != std::nearbyint(value)) {
    platform::ShowMessage(platform::Cp1251FromUtf8(u8"Число ") + s + platform::Cp1251FromUtf8(u8" должно быть целым."),
                          "");
    return false;
  }
  return true;
}

// A null Block fails all the casts and counts as the plain kind, so "Delete" gives "DeleteBlock".
std::string GetActionType(const std::string& Name, const TUBlock* Block) {
  const char* kind = "Block";
  if (dynamic_cast<const TUImage*>(Block))
    kind = "Image";
  else if (dynamic_cast<const TUVideo*>(Block))
    kind = "Video";
  else if (dynamic_cast<const TUAttach*>(Block))
    kind = "Attach";
  else if (dynamic_cast<const TUACIS*>(Block) || dynamic_cast<const TUVRML*>(Block))
    kind = "3DModel";
  else if (dynamic_cast<const TUControl*>(Block))
    kind = "Control";
  else if (dynamic_cast<const TUTable*>(Block))
    kind = "Table";
  return Name + kind;
}

namespace pelk_dialogs {

QLabel* NewLabel(QWidget* Parent, const char* Text, int X, int Y, int W) {
  auto* label = new QLabel(QString::fromUtf8(Text), Parent);
  label->setGeometry(X, Y, W, 20);
  return label;
}

QLineEdit* NewEdit(QWidget* Parent, int X, int Y, int W) {
  auto* edit = new QLineEdit(Parent);
  edit->setGeometry(X, Y, W, 21);
  edit->setMaxLength(12);
  edit->setFocusPolicy(Qt::ClickFocus);
  return edit;
}

QRadioButton* NewRadio(QWidget* Parent, const char* Text, int X, int Y, int W) {
  auto* radio = new QRadioButton(QString::fromUtf8(Text), Parent);
  radio->setGeometry(X, Y, W, 20);
  return radio;
}

QToolButton* NewButton(QWidget* Parent, const char* Text, int X, int Y, int W) {
  auto* button = new QToolButton(Parent);
  button->setText(QString::fromUtf8(Text));
  button->setAutoRaise(true);
  // The focus stays in the edit while the button is pressed, so Confirm still finds that edit
  // through focusWidget.
  button->setFocusPolicy(Qt::NoFocus);
  button->setGeometry(X, Y, W, 26);
  return button;
}

double EditNumber(const QLineEdit* Edit, double Default) {
  return platform::StrToFloatDef(platform::FromQString(Edit->text()), Default);
}

TWidthChoice NewWidthGroup(QWidget* Parent, const char* Caption, int X, int Y, int W) {
  auto* group = new QGroupBox(QString::fromUtf8(Caption), Parent);
  group->setGeometry(X, Y, W, 96);
  TWidthChoice c;
  // The three radios share the group as parent, which is what makes Qt treat them as mutually
  // exclusive.
  c.Auto = NewRadio(group, "Авто", 10, 20, 150);
  c.Rel = NewRadio(group, "Максимум", 10, 44, 150);
  c.Abs = NewRadio(group, "", 10, 68, 20);
  c.Edit = NewEdit(group, 32, 68, 80);
  return c;
}

void SetEditNumber(QLineEdit* Edit, double Value) { Edit->setText(platform::ToQString(platform::FloatToStr(Value))); }

}  // namespace pelk_dialogs

TPelkDialog::TPelkDialog(const QString& Caption, int ClientWidth, int ClientHeight, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(Caption);
  setFixedSize(ClientWidth, ClientHeight);
}

void TPelkDialog::AddNumberCheck(QLineEdit* Edit, double Min, double Max, bool IsInteger, bool AllowEmpty) {
  // A second call for the same edit replaces its bounds. Qt keeps a filter installed once per
  // object, so PreviewKeys covering the same edit does not double its events.
  checks_[Edit] = TCheck{Min, Max, IsInteger, AllowEmpty};
  Edit->installEventFilter(this);
}

bool TPelkDialog::RunCheck(QLineEdit* Edit) {
  auto it = checks_.find(Edit);
  if (it == checks_.end()) return true;
  // The message box takes the focus while FloatStrValid runs; with the flag up, eventFilter
  // ignores that FocusOut instead of checking again.
  checking_ = true;
  const TCheck& c = it->second;
  const bool ok = FloatStrValid(platform::FromQString(Edit->text()), c.Min, c.Max, c.IsInteger, c.AllowEmpty);
  checking_ = false;
  return ok;
}

void TPelkDialog::Confirm() {
  // Neither Enter nor a button that takes no focus makes the edit lose it, so the check on leaving
  // has not run yet and is done here.
  if (auto* edit = qobject_cast<QLineEdit*>(focusWidget()); edit && !RunCheck(edit)) {
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return;
  }
  if (!Validate()) return;
  accept();
}

void TPelkDialog::Place() {
  QWidget* owner = placement_ == dpMainFormCenter ? QApplication::activeWindow() : nullptr;
  // A menu still open counts as the window it belongs to.
  while (owner && owner->windowType() == Qt::Popup)
    owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
  if (owner == this) owner = nullptr;
  QRect area;
  if (owner) {
    area = owner->window()->frameGeometry();
  } else {
    QScreen* shown = screen();
    if (!shown) shown = QGuiApplication::primaryScreen();
    if (!shown) return;
    area = shown->availableGeometry();
  }
  const QRect frame = frameGeometry();
  // Centres the whole frame, title bar included: a 300 by 200 frame on a centre of 500, 400 goes
  // to 350, 300 when pos() is the frame's corner.
  move(area.center() - QPoint(frame.width() / 2, frame.height() / 2) + (pos() - frame.topLeft()));
}

int TPelkDialog::ExecuteModal(std::string_view ClassName) {
  Place();
  return platform::Dialogs().RunModal(ClassName, this, [this] {
    // Only Accepted maps to IDOK, so closing through the title bar counts as a cancel.
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
  });
}

void TPelkDialog::PreviewKeys() {
  // The search is recursive, so radios inside group boxes are covered; controls made after this
  // call are not.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool TPelkDialog::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Confirm();
      // Consumed even when Confirm refuses; a child that ignores the key would pass it up to
      // keyPressEvent and confirm twice.
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      reject();
      return true;
    }
  } else if (Event->type() == QEvent::FocusOut && !checking_) {
    auto* edit = qobject_cast<QLineEdit*>(Watched);
    const auto reason = static_cast<QFocusEvent*>(Event)->reason();
    // A window or popup taking the focus (the message box of a check among them) is no leaving of the edit.
    if (edit && checks_.count(edit) && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        isVisible() && !RunCheck(edit)) {
      // The focus is still moving at this point, so taking it back waits for the event loop. With
      // the edit as context, the call is dropped if the edit is gone by then.
      QTimer::singleShot(0, edit, [edit] {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
      });
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TPelkDialog::keyPressEvent(QKeyEvent* Event) {
  // For keys that reach the dialog without passing the filter. Returning here keeps QDialog from
  // clicking a default button on Enter.
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    Confirm();
    return;
  }
  if (Event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(Event);
}
