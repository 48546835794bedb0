// The code editor's version window: a small tool window with the current version.
#pragma once

#include <QDialog>
#include <QLabel>

class TDebugDlg : public QDialog {
 public:
  explicit TDebugDlg(QWidget* owner);
  QLabel* CaptionLbl;  // "Current version:"
  QLabel* CurVerLbl;
};
