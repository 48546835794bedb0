/*
 * Shows a list of page documents one at a time in a viewer, with paging and zoom. Preview fills
 * the list and starts at page 1; the buttons and the number edit then change CurrentPage and call
 * DoUpdate, which loads the page, measures it and has FrameResize fit the panel around it. A zoom
 * change keeps the loaded page and only alters the scale and the panel size. Ready is false while
 * DoUpdate writes the page number, so that the edit's own change signal does not start another
 * update.
 */
#include "PrintPreviewFrameUnit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Pelk.h"
#include "PelkKernels.h"
#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PlixBuilder.h"
#include "ScaleCtrl.h"

namespace {
QString U(const char8_t* s) { return QString::fromUtf8(reinterpret_cast<const char*>(s)); }
constexpr int kPanelTop = 40;
}  // namespace

TPrintPreviewFrame::TPrintPreviewFrame(QWidget* Owner) : QWidget(Owner) {
  TabControl = new QTabWidget(this);
  page_ = new QWidget;
  TabControl->addTab(page_, U(u8" Просмотр перед печатью "));
  auto label = [&](const char8_t* text, int x) {
    auto* l = new QLabel(U(text), page_);
    l->move(x, 12);
    return l;
  };
  label(u8"Страница", 8);
  CurrentPageNumberEd = new QLineEdit(page_);
  CurrentPageNumberEd->setGeometry(70, 8, 40, 22);
  // Lets eventFilter see key presses before the edit does.
  CurrentPageNumberEd->installEventFilter(this);
  label(u8"из", 116);
  TotalPageCountEd = new QLineEdit(page_);
  TotalPageCountEd->setGeometry(136, 8, 40, 22);
  TotalPageCountEd->setReadOnly(true);
  PrevBtn = new QPushButton("<", page_);
  PrevBtn->setGeometry(184, 8, 28, 22);
  NextBtn = new QPushButton(">", page_);
  NextBtn->setGeometry(216, 8, 28, 22);
  label(u8"Масштаб", 260);
  ScaleCB = new TOzmScaleComboBox(page_);
  ScaleCB->setGeometry(320, 8, 80, 22);
  ScaleCB->clear();
  for (const char* item : {"500%", "200%", "150%", "100%", "75%", "50%", "25%"}) ScaleCB->addItem(item);
  ScaleCB->SetMinValue(10);
  ScaleCB->SetValue(100);
  ScaleCB->UpdateText();
  ViewerPanel = new QWidget(page_);
  ViewerPanel->move(12, kPanelTop);
  auto* layout = new QVBoxLayout(ViewerPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  Viewer = new TPelk(ViewerPanel);
  layout->addWidget(Viewer);

  connect(PrevBtn, &QPushButton::clicked, this, [this] { PrevBtnClick(); });
  connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
  connect(CurrentPageNumberEd, &QLineEdit::textChanged, this, [this] { CurrentPageNumberEdChange(); });
  ScaleCB->OnChanged = [this](TOzmScaleComboBox*) { ScaleCBChanged(); };
}

TPrintPreviewFrame::~TPrintPreviewFrame() {
  // The view lets go of its copy before the pages and the preparator go.
  Viewer->CloseLocal();
}

void TPrintPreviewFrame::Clean() {
  Ready = true;
  // The preparator is made on the first preview and kept for later ones; only the pages are
  // dropped each time.
  if (!Preparator) Preparator = std::make_unique<TPrintPreparator>();
  Pages.reset();
}

void TPrintPreviewFrame::Preview(TUPtr<TUDocument> Document, const TPageData& Data, bool DoPrepare, bool Quiet) {
  Clean();
  PageData = Data;
  if (DoPrepare) {
    Preparator->Prepare(std::move(Document), PageData, Pages, Quiet);
  } else if (Document) {
    Pages = std::make_unique<TUDocuments>();
    Pages->Add(std::move(Document));
  }
  const bool any = Pages && Pages->Count() > 0;
  for (QWidget* w : std::initializer_list<QWidget*>{PrevBtn, NextBtn, CurrentPageNumberEd, TotalPageCountEd, ScaleCB})
    w->setEnabled(any);
  if (!any) {
    // An empty list becomes null, which is how PageList tells the form that there is nothing to
    // show. It also makes CurrentPageNumberEdChange return at once when the "-" below triggers it.
    Pages.reset();
    CurrentPageNumberEd->setText("-");
    TotalPageCountEd->setText("-");
    return;
  }
  CurrentPage = 1;
  ScaleFactor = 1.0;
  TotalPageCountEd->setText(QString::number(Pages->Count()));
  BaseScale = Viewer->Scale_PPL();
  DoUpdate();
}

// Needs a non-empty list and CurrentPage between 1 and Count, because the page is read at index
// CurrentPage - 1.
void TPrintPreviewFrame::DoUpdate() {
  Ready = false;
  PrevBtn->setEnabled(CurrentPage >= 2);
  NextBtn->setEnabled(CurrentPage < Pages->Count());
  CurrentPageNumberEd->setText(QString::number(CurrentPage));
  ViewerPanel->hide();
  Viewer->CloseLocal();
  TUDocument* page = Pages->Items(CurrentPage - 1);
  Viewer->OpenUDocument(page, page->Folder, true, "");
  TPlixBuilder* builder = Viewer->Kernel->PlixBuilder.get();
  // If the page starts with a paragraph whose first fragment is a table, the first column's width
  // becomes the layout width. It has to be set before the rebuild that uses it. Other pages keep
  // the layout from OpenUDocument.
  if (auto* p = page->Parts.empty() ? nullptr : dynamic_cast<TUParagraph*>(page->Parts[0]))
    if (auto* t = p->Fragments.empty() ? nullptr : dynamic_cast<TUTable*>(p->Fragments[0]);
        t && !t->Cols.empty() && builder) {
      builder->PageWidth = t->Cols[0]->Width.Value;
      builder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
      Viewer->Kernel->UpdateVisuals();
    }
  // These are the sizes before zoom; FrameResize multiplies them by ScaleFactor. A missing builder
  // or main block gives 0.
  ShownPageWidth = builder ? static_cast<int>(builder->PageWidth) : 0;
  TVDocument* vdoc = Viewer->VDocument();
  ShownPageHeight = vdoc && vdoc->MainBlock ? static_cast<int>(vdoc->MainBlock->Height) : 0;
  FrameResize();
  ViewerPanel->show();
  Ready = true;
}

void TPrintPreviewFrame::FrameResize() {
  TabControl->setGeometry(0, 0, width(), height());
  const double w = ShownPageWidth * ScaleFactor, h = ShownPageHeight * ScaleFactor;
  // In an 800x600 frame a 400x300 page fits both ways: margin 24, panel 424x324, left (800 - 424)
  // / 2 = 188. At 200% it is 800x600, so the margin is 64 and the panel stays at 776x520 with left
  // 12.
  FrameMargin = width() - 24 > w && TabControl->height() - 80 > h ? 24 : 64;
  int panelWidth = width() - 24, left = 12;
  if (panelWidth > w + FrameMargin) {
    panelWidth = static_cast<int>(w) + FrameMargin;
    left = (TabControl->width() - panelWidth) / 2;
  }
  int panelHeight = TabControl->height() - 80;
  if (panelHeight > h + FrameMargin) panelHeight = static_cast<int>(h) + FrameMargin;
  // A frame narrower than 24 or lower than 80 would otherwise give a negative size.
  ViewerPanel->setGeometry(left, ViewerPanel->y(), std::max(panelWidth, 0), std::max(panelHeight, 0));
}

void TPrintPreviewFrame::resizeEvent(QResizeEvent*) { FrameResize(); }

void TPrintPreviewFrame::ScaleCBChanged() {
  ScaleFactor = ScaleCB->GetScale() * 0.01;
  ViewerPanel->hide();
  FrameResize();
  // Computed from BaseScale and not from the viewer's current scale, so successive choices do not
  // multiply: 50% followed by 200% gives BaseScale * 2.
  Viewer->SetScale_PPL(BaseScale * ScaleFactor);
  ViewerPanel->show();
}

void TPrintPreviewFrame::CurrentPageNumberEdChange() {
  if (!Ready || !Pages) return;
  bool ok = false;
  const int n = CurrentPageNumberEd->text().toInt(&ok);
  // Empty or out-of-range text leaves the shown page as it is. With 12 pages, typing 1 and then 2
  // shows page 1 and then page 12.
  if (ok && n >= 1 && n <= Pages->Count()) {
    CurrentPage = n;
    DoUpdate();
  }
}

void TPrintPreviewFrame::PrevBtnClick() {
  if (!Pages) return;
  if (CurrentPage > 1) --CurrentPage;
  DoUpdate();
}

void TPrintPreviewFrame::NextBtnClick() {
  if (!Pages) return;
  if (CurrentPage < Pages->Count()) ++CurrentPage;
  DoUpdate();
}

bool TPrintPreviewFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == CurrentPageNumberEd && Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    const QString text = key->text();
    const bool digit = text.size() == 1 && text[0] >= '0' && text[0] <= '9';
    // Returning true swallows the key. Besides digits only Backspace passes, so Enter, Tab, Delete
    // and the arrow keys do not reach the edit.
    if (!digit && key->key() != Qt::Key_Backspace) return true;
  }
  return QWidget::eventFilter(Watched, Event);
}
