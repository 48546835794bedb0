/*
 * Builds a small modal form for choosing a file name and runs it through the dialog service.
 * ExecuteSelectFileDialog fills in the caption and name, waits for the form to close, then copies
 * the edit's text to the global SelectedFile. The result code travels separately, as the return
 * value.
 */
#include "SelectFileDlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform_Paths.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"

std::string SelectedFile;

std::string DefaultDebugFileName(const char* Name) { return platform::FromFsPath(platform::PrivateTempDir() / Name); }

TSelectFileForm::TSelectFileForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("SelectFileForm");
  setWindowFlags(Qt::Tool);
  // The layouts and widgets end up owned by the form through Qt's parent links, so nothing here is
  // deleted by hand.
  auto* column = new QVBoxLayout(this);
  auto* nameRow = new QHBoxLayout;
  FileNameBtn = new QToolButton(this);
  FileNameBtn->setObjectName("FileNameBtn");
  FileNameBtn->setText("Filename");
  FileNameBtn->setAutoRaise(true);
  FileNameEd = new QLineEdit("dump.sgm", this);
  FileNameEd->setObjectName("FileNameEd");
  FileNameEd->setMinimumWidth(300);
  nameRow->addWidget(FileNameBtn);
  nameRow->addWidget(FileNameEd);
  column->addLayout(nameRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OkBtn = new QPushButton(QString::fromUtf8("Применить"), this);
  OkBtn->setObjectName("OkBtn");
  CancelBtn = new QPushButton(QString::fromUtf8("Отменить"), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  column->addLayout(buttons);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // The title and text are read at click time, so the picker gets the caption set after
  // construction and any name typed so far. If no file is chosen, the edit keeps its text.
  connect(FileNameBtn, &QToolButton::clicked, this, [this] {
    const std::string current = platform::FromQString(FileNameEd->text());
    if (auto chosen = platform::Dialogs().OpenFileName(platform::FromQString(windowTitle()),
                                                       platform::ToFsPath(current), ""))
      FileNameEd->setText(platform::ToQString(platform::FromFsPath(*chosen)));
  });
}

int ExecuteSelectFileDialog(const std::string& Caption, const std::string& FileName) {
  TSelectFileForm form;
  form.setWindowTitle(platform::ToQString(Caption));
  form.FileNameEd->setText(platform::ToQString(FileName.empty() ? DefaultDebugFileName("Document.sgm") : FileName));
  // The service receives the form and a callback that runs it; the callback holds a reference to
  // the local form, so it is valid only during this call. Closing the form other than by accepting
  // it gives IDCANCEL.
  const int result = platform::Dialogs().RunModal("TSelectFileForm", &form, [&form] {
    return form.exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
  });
  // Stored after a cancel too, replacing the previous name, so the return value alone tells
  // whether the name was confirmed.
  SelectedFile = platform::FromQString(form.FileNameEd->text());
  return result;
}
