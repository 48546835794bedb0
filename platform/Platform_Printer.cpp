// The printer service over Qt's printer (PDF files and system printers), the recording printer of the tests, and the
// print dialog.
#include "Platform_Printer.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <system_error>

#include "Platform_Canvas.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"

namespace platform {

namespace {

// Wraps a QPrinter, whose canvas exists just from BeginDoc to EndDoc or Abort. pdf_ names the
// output file for PDF printers and is empty for system printers. canvas_ is declared after
// printer_, so it is destroyed first, while the device it paints on still exists.
class TQtPrinter : public IPrinter {
 public:
  explicit TQtPrinter(std::unique_ptr<QPrinter> printer, std::filesystem::path pdf = {})
      : printer_(std::move(printer)), pdf_(std::move(pdf)) {}
  ~TQtPrinter() override {
    // A job still running at destruction counts as abandoned, so its partial PDF is removed too.
    if (printing_) Abort();
  }
  int XDpi() const override { return printer_->resolution(); }
  int YDpi() const override { return printer_->resolution(); }
  int PageWidth() const override { return Px(printer_->pageRect(QPrinter::DevicePixel).width()); }
  int PageHeight() const override { return Px(printer_->pageRect(QPrinter::DevicePixel).height()); }
  int PaperWidth() const override { return Px(printer_->paperRect(QPrinter::DevicePixel).width()); }
  int PaperHeight() const override { return Px(printer_->paperRect(QPrinter::DevicePixel).height()); }
  int OffsetX() const override {
    // The distance between the left edges of the printable area and the sheet; with the zero
    // margins of NewPdfPrinter it is 0.
    return Px(printer_->pageRect(QPrinter::DevicePixel).left() - printer_->paperRect(QPrinter::DevicePixel).left());
  }
  int OffsetY() const override {
    return Px(printer_->pageRect(QPrinter::DevicePixel).top() - printer_->paperRect(QPrinter::DevicePixel).top());
  }
  void BeginDoc() override {
    if (printing_) throw EPrinter("Printing in progress");
    // The settings go to the device before the canvas is made, because QPrinter does not accept
    // them once painting is active. Changes to Title, Copies or Collate during a job therefore
    // wait for the next one.
    printer_->setDocName(ToQString(Title));
    printer_->setCopyCount(Copies < 1 ? 1 : Copies);
    printer_->setCollateCopies(Collate);
    canvas_ = std::make_unique<TCanvas>(printer_.get());
    // Without a painter the device refused to start. The canvas is dropped and printing_ is still
    // false, so BeginDoc can be tried again.
    if (!canvas_->Painter()) {
      canvas_.reset();
      throw EPrinter("The printer cannot start a job");
    }
    printing_ = true;
    aborted_ = false;
    page_ = 1;
  }
  void NewPage() override {
    if (!printing_) throw EPrinter("Printer is not printing");
    // On failure the job stays open with its old page number; the caller still has to end it with
    // Abort or EndDoc.
    if (!printer_->newPage()) throw EPrinter("The printer cannot start a new page");
    ++page_;
  }
  void EndDoc() override {
    if (!printing_) throw EPrinter("Printer is not printing");
    canvas_->End();
    // This destroys the canvas, so a pointer obtained from Canvas() must not be used after the
    // job.
    canvas_.reset();
    printing_ = false;
    page_ = 0;
  }
  void Abort() override {
    if (!printing_) return;
    // The abort comes while the job is still active, before the canvas is ended. Its result is
    // ignored, because a device may be unable to abort; for PDF output the file is deleted below
    // instead.
    printer_->abort();
    canvas_->End();
    canvas_.reset();
    printing_ = false;
    aborted_ = true;
    page_ = 0;
    if (!pdf_.empty()) {
      // The error code keeps a failed removal from throwing, which matters because the destructor
      // calls Abort.
      std::error_code ec;
      std::filesystem::remove(pdf_, ec);
    }
  }
  bool Printing() const override { return printing_; }
  bool Aborted() const override { return aborted_; }
  int PageNumber() const override { return page_; }
  TCanvas* Canvas() override { return canvas_.get(); }
  QPrinter* Device() { return printer_.get(); }

 private:
  // Rounds to the nearest integer, halves upwards: 2.5 becomes 3 and -2.5 becomes -2.
  static int Px(double v) { return static_cast<int>(std::floor(v + 0.5)); }
  std::unique_ptr<QPrinter> printer_;
  std::filesystem::path pdf_;
  std::unique_ptr<TCanvas> canvas_;
  bool printing_ = false, aborted_ = false;
  int page_ = 0;
};

// Not owned. Null means that Printer() falls back to the system printer.
IPrinter* installed = nullptr;

}  // namespace

std::unique_ptr<IPrinter> NewPdfPrinter(const std::filesystem::path& file, double paperWidthMM, double paperHeightMM,
                                        int dpi) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(PathToQString(file));
  printer->setResolution(dpi);
  printer->setFullPage(false);
  // With zero margins the printable area is the whole sheet, although full-page mode is off.
  printer->setPageLayout(QPageLayout(QPageSize(QSizeF(paperWidthMM, paperHeightMM), QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  // The file name is passed along so that Abort can delete the unfinished PDF.
  return std::make_unique<TQtPrinter>(std::move(printer), file);
}

std::unique_ptr<IPrinter> NewSystemPrinter(const std::string& name) {
  QPrinterInfo info = name.empty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(ToQString(name));
  auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  return std::make_unique<TQtPrinter>(std::move(printer));
}

std::vector<std::string> PrinterNames() {
  std::vector<std::string> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(FromQString(n));
  return names;
}

IPrinter& Printer() {
  if (installed) return *installed;
  // Made at the first call with no guard in force and then kept until the program exits, so a
  // later change of the default printer is not picked up.
  static std::unique_ptr<IPrinter> system = NewSystemPrinter();
  return *system;
}

// Guards nest: with A installed and then B, destroying B brings A back. They must be destroyed in
// reverse order, and each printer must outlive its guard.
TScopedPrinter::TScopedPrinter(IPrinter& printer) : previous_(installed) { installed = &printer; }
TScopedPrinter::~TScopedPrinter() { installed = previous_; }

// ---- Recording printer ----------------------------------------------------------------------------------------------

struct TRecordingPrinter::TPages {
  // Held by pointer so that an image keeps its address when the vector grows; the canvas paints on
  // that address.
  std::vector<std::unique_ptr<QImage>> Images;
};

TRecordingPrinter::TRecordingPrinter(int dpi, int pageWidth, int pageHeight, int offsetX, int offsetY)
    : dpi_(dpi), width_(pageWidth), height_(pageHeight), offsetX_(offsetX), offsetY_(offsetY),
      pages_(std::make_unique<TPages>()), canvas_(std::make_unique<TCanvas>()) {}
TRecordingPrinter::~TRecordingPrinter() { canvas_->End(); }

void TRecordingPrinter::StartPage() {
  // The failure test comes before the image is made, so a failed page is not counted. With
  // FailOnPage = 2, NewPage throws while one image is stored and PageNumber still gives 1.
  const int next = static_cast<int>(pages_->Images.size()) + 1;
  if (FailOnPage == next) throw EPrinter("The printer failed on page " + std::to_string(next));
  auto image = std::make_unique<QImage>(width_, height_, QImage::Format_RGB32);
  image->fill(Qt::white);
  canvas_->SetDevice(image.get());
  // Moving the pointer does not move the image, so the device just given to the canvas stays
  // valid.
  pages_->Images.push_back(std::move(image));
}

void TRecordingPrinter::BeginDoc() {
  if (printing_) throw EPrinter("Printing in progress");
  // The canvas lets go of the last job's image before the images are freed.
  canvas_->SetDevice(nullptr);
  pages_->Images.clear();
  Log.push_back("begin");
  printing_ = true;
  aborted_ = false;
  try {
    StartPage();
  } catch (...) {
    // When the first page fails, Log already holds "begin", but no job is left running and
    // BeginDoc may be called again.
    printing_ = false;
    throw;
  }
}

void TRecordingPrinter::NewPage() {
  if (!printing_) throw EPrinter("Printer is not printing");
  // Logged before the page starts, so a page that fails appears in Log as well.
  Log.push_back("page");
  StartPage();
}

void TRecordingPrinter::EndDoc() {
  if (!printing_) throw EPrinter("Printer is not printing");
  Log.push_back("end");
  canvas_->End();
  printing_ = false;
}

void TRecordingPrinter::Abort() {
  if (!printing_) return;
  Log.push_back("abort");
  // The pages already made are kept, as after EndDoc, until the next BeginDoc clears them.
  canvas_->End();
  printing_ = false;
  aborted_ = true;
}

int TRecordingPrinter::PageNumber() const { return printing_ ? static_cast<int>(pages_->Images.size()) : 0; }
TCanvas* TRecordingPrinter::Canvas() { return printing_ ? canvas_.get() : nullptr; }
int TRecordingPrinter::PagesPrinted() const { return static_cast<int>(pages_->Images.size()); }
// The index counts from 0, unlike PageNumber, and at() throws std::out_of_range for a page that
// does not exist.
void TRecordingPrinter::SavePage(int index, const std::filesystem::path& file) const {
  canvas_->End();
  pages_->Images.at(static_cast<std::size_t>(index))->save(PathToQString(file));
}

// ---- Print dialog ---------------------------------------------------------------------------------------------------

bool TPrintDialog::Execute() {
  // The lambda shows the real Qt dialog and is handed to the dialog service to run; its answer
  // alone decides the result.
  const int answer = Dialogs().RunModal("TPrintDialog", this, [this] {
    // For a Qt printer the dialog works on the very device that will print, so the printer and
    // paper chosen there carry over to the next job. Another kind of printer gets a temporary
    // QPrinter, from which just the fields below survive.
    auto* qt = dynamic_cast<TQtPrinter*>(&Printer());
    QPrinter fallback;
    QPrinter* device = qt ? qt->Device() : &fallback;
    device->setCopyCount(Copies < 1 ? 1 : Copies);
    device->setCollateCopies(Collate);
    device->setFromTo(FromPage, ToPage);
    device->setPrintRange(PrintRange == prPageNums    ? QPrinter::PageRange
                          : PrintRange == prSelection ? QPrinter::Selection
                                                      : QPrinter::AllPages);
    QPrintDialog dialog(device);
    dialog.setMinMax(MinPage, MaxPage);
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile |
                                                       QAbstractPrintDialog::PrintShowPageSize |
                                                       QAbstractPrintDialog::PrintCollateCopies;
    // Selection and current page are offered only when PageNumsOnly is off.
    if (!PageNumsOnly) options |= QAbstractPrintDialog::PrintSelection | QAbstractPrintDialog::PrintCurrentPage;
    dialog.setOptions(options);
    // Cancelling leaves this object's fields as they were.
    if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
    // BeginDoc takes Copies and Collate from the printer's own fields and overwrites the device's
    // values, so the caller has to copy these two to Printer() for them to take effect.
    Copies = device->copyCount();
    Collate = device->collateCopies();
    FromPage = device->fromPage();
    ToPage = device->toPage();
    PrintRange = device->printRange() == QPrinter::PageRange   ? prPageNums
                 : device->printRange() == QPrinter::Selection ? prSelection
                                                               : prAllPages;
    return IDOK;
  });
  return answer == IDOK;
}

}  // namespace platform
