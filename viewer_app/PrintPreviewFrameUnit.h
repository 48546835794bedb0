// The print preview frame: runs the print preparation of a document and shows its page documents one at a time in
// a read-only view, with page stepping, a page-number edit and a zoom box.
#pragma once

#include <QWidget>
#include <memory>

#include "PrintPreparator.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TOzmScaleComboBox;
class TPelk;

class TPrintPreviewFrame : public QWidget {
 public:
  explicit TPrintPreviewFrame(QWidget* Owner);
  ~TPrintPreviewFrame() override;

  // Takes Document over: with DoPrepare the preparation frees it, without it becomes the only page.
  void Preview(TUPtr<TUDocument> Document, const TPageData& PageData, bool DoPrepare, bool Quiet);
  TUDocuments* PageList() const { return Pages.get(); }

  QTabWidget* TabControl;
  QLineEdit* CurrentPageNumberEd;
  QLineEdit* TotalPageCountEd;
  TOzmScaleComboBox* ScaleCB;
  QPushButton* PrevBtn;
  QPushButton* NextBtn;
  QWidget* ViewerPanel;
  TPelk* Viewer;

  int FrameMargin = 24;
  int ShownPageWidth = 0, ShownPageHeight = 0;
  int CurrentPage = 0;
  double BaseScale = 1.0;
  double ScaleFactor = 1.0;
  bool Ready = true;

  void FrameResize();

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Clean();
  void DoUpdate();
  void ScaleCBChanged();
  void CurrentPageNumberEdChange();
  void PrevBtnClick();
  void NextBtnClick();

  std::unique_ptr<TPrintPreparator> Preparator;
  std::unique_ptr<TUDocuments> Pages;
  TPageData PageData;
  QWidget* page_;
};
