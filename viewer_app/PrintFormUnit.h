// The print form: the printer to print on (the installed printers, then a PDF file chosen through the save dialog),
// its page setup, and the print job of a list of page documents through a hidden view set to A4 portrait.
#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>
#include <optional>

#include "PrintPreparator.h"

class QComboBox;
class QPageSetupDialog;
class QPrinter;
class QPushButton;
class TPelk;

class TPrintForm : public QDialog {
 public:
  explicit TPrintForm(QWidget* Owner);
  ~TPrintForm() override;

  // 0 asks the user (true on "Напечатать"); 1 answers true, anything else false, without showing the form.
  bool Execute(int Mode);
  // Prints every page document as one job on the chosen printer. Raises EObservedException "OEViewer_PrintFailed"
  // after aborting the job when a page cannot be printed; the hidden view's document is closed in every case.
  void Print(TUDocuments& Pages, const TPageData& PageData);

  QComboBox* SelectPrinterCombo;
  QPushButton* ForcePrintBtn;
  QPushButton* CancelBtn;
  QPushButton* PrinterSetupBtn;
  TPelk* HiddenPelk;
  // The PDF file of the last choice of the PDF entry.
  std::optional<std::filesystem::path> PdfFile;
  bool IsPdfChoice() const;

 private:
  void ForcePrintBtnClick();
  void PrinterSetupBtnClick();
  void FixDevMode();
  std::unique_ptr<QPrinter> setup_;  // the page setup of the chosen printer; A4 portrait whatever is edited
};
