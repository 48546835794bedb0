/*
 * Lets the user pick a printer or a PDF file and prints a list of page documents to it as one job.
 * Execute runs the dialog, and its print button fills PdfFile when the PDF entry is chosen. Print
 * then reads the same combo selection and PdfFile to make the printer, so for a PDF the file must
 * have been chosen first. The pages go one after another through a hidden view that holds one
 * document at a time.
 */
#include "PrintFormUnit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <climits>

#include "ObservedExceptions.h"
#include "Pelk.h"
#include "Platform_Printer.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

namespace {
QString U(const char8_t* s) { return QString::fromUtf8(reinterpret_cast<const char*>(s)); }
const char* const kUnit = "PrintFormUnit";
}  // namespace

TPrintForm::TPrintForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle(U(u8"Печать"));
  setFixedSize(396, 167);
  auto* tabs = new QTabWidget(this);
  tabs->setGeometry(8, 8, 380, 112);
  auto* page = new QWidget;
  tabs->addTab(page, U(u8" Настройка принтера "));
  auto* group = new QGroupBox(U(u8" Принтер "), page);
  group->setGeometry(8, 8, 360, 64);
  SelectPrinterCombo = new QComboBox(group);
  SelectPrinterCombo->setGeometry(12, 24, 240, 24);
  for (const std::string& name : platform::PrinterNames()) SelectPrinterCombo->addItem(platform::ToQString(name));
  // The PDF entry has to stay last, because IsPdfChoice compares the current index with the last
  // one. With no printer installed it is also the first entry and so the default.
  SelectPrinterCombo->addItem(U(u8"Файл PDF..."));
  SelectPrinterCombo->setCurrentIndex(0);
  PrinterSetupBtn = new QPushButton(U(u8"Свойства"), group);
  PrinterSetupBtn->setGeometry(262, 24, 88, 24);
  auto* help = new QPushButton(U(u8"Справка"), this);
  help->setGeometry(8, 132, 88, 26);
  ForcePrintBtn = new QPushButton(U(u8"Напечатать"), this);
  ForcePrintBtn->setGeometry(204, 132, 88, 26);
  CancelBtn = new QPushButton(U(u8"Отмена"), this);
  CancelBtn->setGeometry(300, 132, 88, 26);

  // The hidden view the pages are printed through: A4 portrait, no page templates.
  auto* pelkPanel = new QWidget(this);
  pelkPanel->hide();
  HiddenPelk = new TPelk(pelkPanel);
  HiddenPelk->SetPageWidthMM(210);
  HiddenPelk->SetPageHeightMM(297);
  HiddenPelk->SetMainTopMargin(0);
  HiddenPelk->SetMainBottomMargin(0);
  HiddenPelk->SetPageLeftMarginMM(15);
  HiddenPelk->SetPageRightMarginMM(7);
  HiddenPelk->SetPageTopMarginMM(7);
  HiddenPelk->SetPageBottomMarginMM(10);
  HiddenPelk->SetOddUDocument(nullptr);
  HiddenPelk->SetEvenUDocument(nullptr);
  HiddenPelk->SetPageScale(0.92);

  connect(ForcePrintBtn, &QPushButton::clicked, this, [this] { ForcePrintBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  connect(PrinterSetupBtn, &QPushButton::clicked, this, [this] { PrinterSetupBtnClick(); });
  connect(SelectPrinterCombo, &QComboBox::currentIndexChanged, this, [this] { setup_.reset(); });
}

// The view is a child widget that Qt deletes later, in the base class destructor, so its document
// is closed here while the form is still whole.
TPrintForm::~TPrintForm() { HiddenPelk->CloseLocal(); }

bool TPrintForm::IsPdfChoice() const { return SelectPrinterCombo->currentIndex() == SelectPrinterCombo->count() - 1; }

bool TPrintForm::Execute(int Mode) {
  if (Mode == 0) return platform::Dialogs().RunModal("TPrintForm", this, [this] { return exec(); }) == QDialog::Accepted;
  return Mode == 1;
}

void TPrintForm::ForcePrintBtnClick() {
  if (IsPdfChoice()) {
    PdfFile = platform::Dialogs().SaveFileName(platform::Cp1251FromUtf8(u8"Печать в файл PDF"), "document.pdf",
                                               platform::Cp1251FromUtf8(u8"Документ PDF (*.pdf)|*.pdf"));
    // A cancelled file dialog leaves the form open with PdfFile empty, so the user can pick
    // another printer or try again.
    if (!PdfFile) return;
  }
  accept();
}

void TPrintForm::PrinterSetupBtnClick() {
  if (IsPdfChoice()) {
    setup_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setup_->setOutputFormat(QPrinter::PdfFormat);
  } else {
    setup_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setup_->setPrinterName(SelectPrinterCombo->currentText());
  }
  // Called before the dialog so that it opens on A4 portrait, and again afterwards to undo a
  // change of paper or orientation made there.
  FixDevMode();
  QPageSetupDialog dialog(setup_.get(), this);
  platform::Dialogs().RunModal("TPageSetupDialog", &dialog, [&] { return dialog.exec(); });
  FixDevMode();
}

// Whatever was edited, the job prints A4 portrait.
void TPrintForm::FixDevMode() {
  if (!setup_) return;
  setup_->setPageOrientation(QPageLayout::Portrait);
  setup_->setPageSize(QPageSize(QPageSize::A4));
}

void TPrintForm::Print(TUDocuments& Pages, const TPageData& PageData) {
  std::unique_ptr<platform::IPrinter> own;
  if (IsPdfChoice()) {
    // Reached when the PDF entry is selected but no file was chosen, for example after Execute(1),
    // which does not show the form.
    if (!PdfFile) throw EObservedException("OEViewer_PrintFailed", kUnit, "TPrintForm.Print", {});
    own = platform::NewPdfPrinter(*PdfFile);
  } else {
    own = platform::NewSystemPrinter(platform::FromQString(SelectPrinterCombo->currentText()));
  }
  std::optional<platform::TScopedPrinter> guard;
  // The guard is declared after own, so it is destroyed first, while the printer it refers to
  // still exists. When no printer object was made, platform::Printer() is used as it stands.
  if (own) guard.emplace(*own);
  platform::IPrinter& printer = platform::Printer();
  printer.Title = PrintJobTitle(PageData);
  printer.BeginDoc();
  try {
    for (int i = 0; i < Pages.Count(); ++i) {
      TUDocument* page = Pages.Items(i);
      HiddenPelk->OpenUDocument(page, page->Folder, true, "");
      // The view clamps the range; an A4 count taken beforehand could miss the last page.
      const bool ok = HiddenPelk->PrintDocument(0, INT_MAX, 1, false);
      // Closed before the result is checked, so the view lets go of this page document before the
      // next one is opened.
      HiddenPelk->CloseLocal();
      if (!ok) throw EObservedException("OEViewer_PrintFailed", kUnit, "TPrintForm.Print", {});
      // The page break goes between documents: three page documents give two NewPage calls and no
      // blank sheet at the end.
      if (i + 1 < Pages.Count()) printer.NewPage();
    }
  } catch (...) {
    // Repeated here because opening or printing may throw before the close inside the loop is
    // reached.
    HiddenPelk->CloseLocal();
    printer.Abort();
    throw;
  }
  printer.EndDoc();
}
