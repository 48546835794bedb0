// What every dialog of the view component shares: the number check of an edit with its messages, and the dialog
// base (a fixed frame, keys previewed by the form with Enter confirming and Escape cancelling, edits checked when
// they are left, a confirm that closes only when the focused edit passes its check, and modal runs through the
// platform's dialog service under the dialog's class name).
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class TUBlock;

// S as a number between Min and Max (a whole number when IsInteger; empty allowed when AllowEmpty). A refused text
// is named in a message box ("Неверно задано число: ...", the range, or "... должно быть целым.").
bool FloatStrValid(std::string_view S, double Min, double Max, bool IsInteger, bool AllowEmpty);

// Name followed by the block's kind word: "Image", "Video", "Attach", "3DModel" (ACIS or VRML), "Control", "Table",
// "Block" for any other (the backup requests' action types, "DeleteTable" ...).
std::string GetActionType(const std::string& Name, const TUBlock* Block);

// The controls the component's forms are made of, placed by hand: an edit takes at most 12 characters and is no tab
// stop; texts are UTF-8.
namespace pelk_dialogs {
QLabel* NewLabel(QWidget* Parent, const char* Text, int X, int Y, int W);
QLineEdit* NewEdit(QWidget* Parent, int X, int Y, int W);
QRadioButton* NewRadio(QWidget* Parent, const char* Text, int X, int Y, int W);
// A flat button that takes no focus (the focused edit is checked when it is pressed).
QToolButton* NewButton(QWidget* Parent, const char* Text, int X, int Y, int W);
// The number an edit shows in the platform's form, or Default when it does not read.
double EditNumber(const QLineEdit* Edit, double Default = 0.0);
// A group box of the three width choices: "Авто", "Максимум" and an uncaptioned absolute one before its edit.
struct TWidthChoice {
  QRadioButton *Auto, *Rel, *Abs;
  QLineEdit* Edit;
};
TWidthChoice NewWidthGroup(QWidget* Parent, const char* Caption, int X, int Y, int W);
void SetEditNumber(QLineEdit* Edit, double Value);
}  // namespace pelk_dialogs

class TPelkDialog : public QDialog {
 public:
  // Where the dialog opens: centred on the window the user works in (the screen when there is none), or on the
  // screen.
  enum TPlacement { dpMainFormCenter, dpScreenCenter };

  TPelkDialog(const QString& Caption, int ClientWidth, int ClientHeight, QWidget* Parent = nullptr);

  void SetPlacement(TPlacement Value) { placement_ = Value; }
  TPlacement Placement() const { return placement_; }
  // Moves the dialog to its place (ExecuteModal does so before it shows it).
  void Place();

  // The edit's text must pass FloatStrValid with these bounds when the edit is left; a refused text puts the focus
  // back into the edit (after the current event).
  void AddNumberCheck(QLineEdit* Edit, double Min, double Max, bool IsInteger, bool AllowEmpty);
  // Runs the check of the focused edit, then Validate; accepts only when both pass.
  void Confirm();
  // Places the dialog and shows it modally through the dialog service; IDOK or IDCANCEL (platform numbers).
  int ExecuteModal(std::string_view ClassName);
  // Installs the key preview on every child; called once the controls are made.
  void PreviewKeys();

 protected:
  // A check of the whole form before it closes with OK (shows its own message); true by default.
  virtual bool Validate() { return true; }
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  struct TCheck {
    double Min, Max;
    bool IsInteger, AllowEmpty;
  };
  bool RunCheck(QLineEdit* Edit);
  std::map<QLineEdit*, TCheck> checks_;
  bool checking_ = false;
  TPlacement placement_ = dpMainFormCenter;
};
