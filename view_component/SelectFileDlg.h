// The developer panel's file-name form: an edit with the name, a "Filename" button that picks a file through the
// dialog service's open-file question, and the buttons "Применить" (OK) and "Отменить" (Cancel).
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;
class QToolButton;

class TSelectFileForm : public QDialog {
 public:
  explicit TSelectFileForm(QWidget* Parent = nullptr);
  QToolButton* FileNameBtn;
  QLineEdit* FileNameEd;  // text in CP1251 through ToQString / FromQString
  QPushButton *OkBtn, *CancelBtn;
};

// The name the form held when it last closed (CP1251); callers read it after an OK.
extern std::string SelectedFile;

// Shows the form modally with the caption and file name (the private temporary folder's "Document.sgm" when empty)
// and returns its modal result (platform IDOK or IDCANCEL).
int ExecuteSelectFileDialog(const std::string& Caption, const std::string& FileName);
// The developer panel's default file names, in the private temporary folder.
std::string DefaultDebugFileName(const char* Name);
