/*
 * Wraps the preview frame in a dialog and sends its pages to the print form. Preview lets the
 * frame take the document, and whether a page list exists afterwards decides between frame and
 * error text. ForcePrintBtnClick prints that list with the PageData stored by Preview, so Preview
 * has to run first.
 */
#include "PrintPreviewFormUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "ObservedExceptions.h"
#include "PrintFormUnit.h"
#include "PrintPreviewFrameUnit.h"

namespace {
QString U(const char8_t* s) { return QString::fromUtf8(reinterpret_cast<const char*>(s)); }
}  // namespace

TPrintPreviewForm::TPrintPreviewForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle(U(u8"Просмотр перед печатью"));
  resize(600, 400);
  setMinimumSize(600, 400);
  Error = new QLabel(U(u8"К сожалению, предварительный просмотр невозможен,\r\n"
                       u8"так как просматриваемый документ некорректен,\r\n\r\n"
                       u8"Для продолжения нажмите \"Отмена\"."),
                     this);
  Error->move(24, 24);
  Error->adjustSize();
  PrintPreviewFrame = new TPrintPreviewFrame(this);
  PrintPreviewFrame->move(12, 12);
  auto* help = new QPushButton(U(u8"Справка"), this);
  ForcePrintBtn = new QPushButton(U(u8"   >>>  "), this);
  CancelBtn = new QPushButton(U(u8"Отмена"), this);
  for (QPushButton* b : {help, ForcePrintBtn, CancelBtn}) {
    b->resize(88, 26);
    // With auto-default on, QDialog could take Enter as a click on one of these.
    b->setAutoDefault(false);
  }
  connect(ForcePrintBtn, &QPushButton::clicked, this, [this] { ForcePrintBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  help->setObjectName("help");
}

TPrintPreviewForm::~TPrintPreviewForm() = default;

void TPrintPreviewForm::Preview(TUPtr<TUDocument> Document, const TPageData& Data, bool DoPrepare, bool Quiet) {
  PageData = Data;
  PrintPreviewFrame->Preview(std::move(Document), PageData, DoPrepare, Quiet);
  // The frame drops an empty list, so non-null means at least one page.
  const bool any = PrintPreviewFrame->PageList() != nullptr;
  ForcePrintBtn->setEnabled(any);
  PrintPreviewFrame->setVisible(any);
  Error->setVisible(!any);
}

void TPrintPreviewForm::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  // At 600x400 the frame gets 576x330 and ends at y 342, above the buttons at y 360; Cancel spans
  // x 500 to 588.
  PrintPreviewFrame->resize(width() - 24, height() - 70);
  const int y = height() - 40;
  CancelBtn->move(width() - 100, y);
  ForcePrintBtn->move(width() - 196, y);
  // No member holds this button, so the name must match the one set in the constructor.
  findChild<QPushButton*>("help")->move(12, y);
}

void TPrintPreviewForm::ForcePrintBtnClick() {
  if (!PrintForm) PrintForm = new TPrintForm(this);
  // A false Execute leaves the preview open.
  if (!PrintForm->Execute(0) || !PrintPreviewFrame->PageList()) return;
  try {
    PrintForm->Print(*PrintPreviewFrame->PageList(), PageData);
  } catch (...) {
    // The job is aborted; the window stays so that the user can try again or cancel.
    NotifyCaughtException(std::current_exception(), "PrintPreviewFormUnit", "TPrintPreviewForm.ForcePrintBtnClick");
    return;
  }
  accept();
}
