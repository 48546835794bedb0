// What every dialog of the view component shares: the number check of an edit with its messages, and the dialog
// base (a fixed frame, keys previewed by the form with Enter confirming and Escape cancelling, edits checked when
// they are left, a confirm that closes only when the focused edit passes its check, and modal runs through the
// platform's dialog service under the dialog's class name).
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <string_view>

class QLineEdit;

// S as a number between Min and Max (a whole number when IsInteger; empty allowed when AllowEmpty). A refused text
// is named in a message box ("Неверно задано число: ...", the range, or "... должно быть целым.").
bool FloatStrValid(std::string_view S, double Min, double Max, bool IsInteger, bool AllowEmpty);

class TPelkDialog : public QDialog {
 public:
  TPelkDialog(const QString& Caption, int ClientWidth, int ClientHeight, QWidget* Parent = nullptr);

  // The edit's text must pass FloatStrValid with these bounds when the edit is left; a refused text puts the focus
  // back into the edit (after the current event).
  void AddNumberCheck(QLineEdit* Edit, double Min, double Max, bool IsInteger, bool AllowEmpty);
  // Runs the check of the focused edit, then Validate; accepts only when both pass.
  void Confirm();
  // Shows the dialog modally through the dialog service; IDOK or IDCANCEL (platform numbers).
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
};
