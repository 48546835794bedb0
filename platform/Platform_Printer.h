// The printer service: one print job at a time on a page-by-page device with the Windows printer's numbers
// (pixels per inch, printable area, offset of the printable area on the paper), drawn through a TCanvas. The real
// backend prints through Qt to a PDF file or a system printer; tests use a PDF file per job or the recording
// printer, which can be told to fail on a page. The print dialog goes through the dialog service under the name
// "TPrintDialog", so tests answer it from a script. The header is free of Qt.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform_Errors.h"

namespace platform {

class TCanvas;

// A printer failed or was used out of order.
class EPrinter : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};

class IPrinter {
 public:
  virtual ~IPrinter() = default;
  IPrinter() = default;
  IPrinter(const IPrinter&) = delete;
  IPrinter& operator=(const IPrinter&) = delete;

  // Device pixels per inch on each axis.
  virtual int XDpi() const = 0;
  virtual int YDpi() const = 0;
  // The printable area in device pixels (the canvas origin is its top-left corner).
  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;
  // The whole sheet in device pixels, and where the printable area starts on it.
  virtual int PaperWidth() const = 0;
  virtual int PaperHeight() const = 0;
  virtual int OffsetX() const = 0;
  virtual int OffsetY() const = 0;

  // Starts a job on its first page; raises when one is running or the device cannot start.
  virtual void BeginDoc() = 0;
  // Ends the current page and starts the next; raises outside a job.
  virtual void NewPage() = 0;
  // Finishes the job; raises outside a job.
  virtual void EndDoc() = 0;
  // Drops the running job (nothing outside one); what it printed is not kept when the device allows.
  virtual void Abort() = 0;
  virtual bool Printing() const = 0;
  virtual bool Aborted() const = 0;
  // The 1-based number of the page being printed (0 outside a job).
  virtual int PageNumber() const = 0;
  // The canvas of the current page; nil outside a job.
  virtual TCanvas* Canvas() = 0;

  // Settings read when a job begins.
  std::string Title;  // CP1251
  int Copies = 1;
  bool Collate = false;
};

// The printer in force: the one a guard installed, else the default system printer (made on first use).
IPrinter& Printer();

// Replaces the printer for the lifetime of the guard.
class TScopedPrinter {
 public:
  explicit TScopedPrinter(IPrinter& printer);
  ~TScopedPrinter();
  TScopedPrinter(const TScopedPrinter&) = delete;
  TScopedPrinter& operator=(const TScopedPrinter&) = delete;

 private:
  IPrinter* previous_;
};

// A printer that writes each job into a PDF file (paper in millimetres, portrait, whole sheet printable).
std::unique_ptr<IPrinter> NewPdfPrinter(const std::filesystem::path& file, double paperWidthMM = 210.0,
                                        double paperHeightMM = 297.0, int dpi = 600);
// A system printer by name ('' the default one).
std::unique_ptr<IPrinter> NewSystemPrinter(const std::string& name = {});
// The names of the installed printers.
std::vector<std::string> PrinterNames();

// A printer for tests: every page is an image, and every call is written into Log ("begin", "page", "end",
// "abort"). FailOnPage n makes starting page n raise EPrinter (0: never).
class TRecordingPrinter : public IPrinter {
 public:
  TRecordingPrinter(int dpi = 96, int pageWidth = 794, int pageHeight = 1123, int offsetX = 0, int offsetY = 0);
  ~TRecordingPrinter() override;
  int XDpi() const override { return dpi_; }
  int YDpi() const override { return dpi_; }
  int PageWidth() const override { return width_; }
  int PageHeight() const override { return height_; }
  int PaperWidth() const override { return width_ + 2 * offsetX_; }
  int PaperHeight() const override { return height_ + 2 * offsetY_; }
  int OffsetX() const override { return offsetX_; }
  int OffsetY() const override { return offsetY_; }
  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;
  bool Printing() const override { return printing_; }
  bool Aborted() const override { return aborted_; }
  int PageNumber() const override;
  TCanvas* Canvas() override;

  int FailOnPage = 0;
  std::vector<std::string> Log;
  // The pages of the last job (kept after it ends); QImage pointers to keep the header free of Qt.
  int PagesPrinted() const;
  void SavePage(int index, const std::filesystem::path& file) const;

 private:
  struct TPages;
  void StartPage();
  int dpi_, width_, height_, offsetX_, offsetY_;
  bool printing_ = false, aborted_ = false;
  std::unique_ptr<TPages> pages_;
  std::unique_ptr<TCanvas> canvas_;
};

// The platform's print dialog; Execute shows it on the printer in force (a system or PDF printer) through the dialog
// service and gives true on OK, with the fields read back.
enum TPrintRange { prAllPages, prSelection, prPageNums };
class TPrintDialog {
 public:
  bool Collate = false;
  int Copies = 1;
  int FromPage = 0, ToPage = 0;
  int MinPage = 0, MaxPage = 0;
  TPrintRange PrintRange = prAllPages;
  bool PageNumsOnly = true;  // page numbers are the only option offered
  bool Execute();
};

}  // namespace platform
