// The documentation update dialog and the restart from the updated documentation.
//
// The dialog asks for the update folder and the result folder (the current folder is the program's own), refuses
// nested or missing folders and an update without a database, merges (TUpdateVosk) and closes with "OK". A merge
// that fails, or raises (the exception goes to the observer), leaves the dialog open with the merge-failed message
// and, where the merge says why, the reason. Folder
// choices go through the dialog service, messages through its message boxes, the restart through the process
// service, so tests drive all of it without a window or a new process.
#pragma once

#include <QDialog>
#include <filesystem>

class QLabel;
class TUpdateFileOps;
class QLineEdit;
class QPushButton;
class QToolButton;

class TUpdateBinForm : public QDialog {
 public:
  // ProgramDir: the folder of the running program, the current documentation.
  explicit TUpdateBinForm(QWidget* Owner, const std::filesystem::path& ProgramDir);

  QLabel* Dir1Label;
  QLineEdit* Dir1Edit;  // the current documentation: read-only, disabled
  QToolButton* Dir1Button;
  QLabel* Dir2Label;
  QLineEdit* Dir2Edit;  // the update
  QToolButton* Dir2Button;
  QLabel* ResDirLabel;
  QLineEdit* ResDirEdit;  // the updated documentation (the result)
  QToolButton* ResDirButton;
  QPushButton* UpdateBinSpeedBtn;
  QPushButton* CancelSpeedBtn;

  // The modal result: platform::IDOK after a merge, IDCANCEL otherwise.
  int ModalResult;
  // The file operations the merge uses; the merge's own when nil (tests give theirs, not owned).
  TUpdateFileOps* FileOps = nullptr;

  void FormCreate();
  // Enter runs the update, Esc cancels; answers whether the key was taken.
  bool FormKeyDown(int Key);
  void UpdateBinSpeedBtnClick();
  void CancelSpeedBtnClick();
  // A browse button: asks the dialog service for a folder, starting where the last choice of that edit was.
  void BrowseClick(QLineEdit* Edit, std::filesystem::path& Start, const char8_t* Caption);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  std::filesystem::path programDir_;
  std::filesystem::path dir1Start_, dir2Start_, resDirStart_;
};

// Where the update starts: the current documentation (the program's folder) and the running program, whose copy in
// the result folder is started after the merge.
struct TUpdateBinSetup {
  std::filesystem::path ProgramDir;
  std::filesystem::path RunningProgram;
};
// The running installation: the program's folder and /proc/self/exe.
TUpdateBinSetup DefaultUpdateBinSetup();

// The main window's update procedure: shows the dialog modally (owner the application's main window); after a
// merge, hides the main window, starts the result folder's "HalvoBrowser" (only when it is a regular file equal to
// the running program) and then ends the process with exit code 0. When the start fails, the main window shows
// again with a message.
void OpenUpdateBinDlg();
void OpenUpdateBinDlg(const TUpdateBinSetup& Setup);
