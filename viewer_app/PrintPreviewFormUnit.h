// The modal print preview window: the preview frame, its print button (the print form) and the text shown when the
// document cannot be previewed.
#pragma once

#include <QDialog>

#include "PrintPreparator.h"

class QLabel;
class QPushButton;
class TPrintForm;
class TPrintPreviewFrame;

class TPrintPreviewForm : public QDialog {
 public:
  explicit TPrintPreviewForm(QWidget* Owner);
  ~TPrintPreviewForm() override;

  // Takes Document over and prepares its pages (see TPrintPreviewFrame::Preview); the caller then shows the window.
  void Preview(TUPtr<TUDocument> Document, const TPageData& PageData, bool DoPrepare, bool Quiet);

  TPrintPreviewFrame* PrintPreviewFrame;
  QPushButton* ForcePrintBtn;
  QPushButton* CancelBtn;
  QLabel* Error;
  // Made on the first print.
  TPrintForm* PrintForm = nullptr;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void ForcePrintBtnClick();
  TPageData PageData;
};
