/*
 * Wraps the document frame in a widget that can be opened and closed repeatedly, shows link names
 * in a tooltip near the cursor, and adapts this widget to the browser's viewer interface. Open
 * checks the folder, closes the current document, binds the frame's callbacks and loads the new
 * one; Close undoes this and reports the end of audio. Calls go inwards from adapter to widget to
 * frame, while events come back through lambdas. The adapter's lambdas look up their handler when
 * the event occurs, so handlers may be set after construction.
 */
#include "PowerPelkViewerUnit.h"

#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <system_error>

#include "BrowserUnit.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_QtFonts.h"
#include "Platform_QtText.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTooltipHeight = 22;
// The changes panel's starting extent across the splitter: this height when it lies at the top or
// bottom, the width below when it lies at a side.
constexpr int kChangesHeight = 87;
constexpr int kChangesWidth = 160;

}  // namespace

// ---- TLinkOverForm

TLinkOverForm::TLinkOverForm(QWidget* Owner)
    : QWidget(Owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // Without it a child-level palette change would not make Qt fill the background with the Window
  // colour set here.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 225));  // the info-tip colour
  setPalette(pal);
  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::Panel);
  bevel->setFrameShadow(QFrame::Raised);
  bevel->setLineWidth(1);
  bevel_ = bevel;
  NameLabel = new QLabel(this);
  NameLabel->setFont(platform::MakeQFont("Courier New", 13, false, false));
  QPalette labelPal = NameLabel->palette();
  labelPal.setColor(QPalette::WindowText, Qt::black);
  NameLabel->setPalette(labelPal);
  NameLabel->setAttribute(Qt::WA_TranslucentBackground);
  NameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  resize(100, kTooltipHeight);
}

int TLinkOverForm::TextWidth(const QString& Text) const {
  // The 12 pixels are the label's left inset of 6 from resizeEvent plus 6 spare at the right: text
  // 80 wide gives a window of 92.
  return QFontMetrics(NameLabel->font()).horizontalAdvance(Text) + 12;
}

void TLinkOverForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  bevel_->setGeometry(rect());
  // The lower bound keeps the label from getting a negative width when the window is narrower than
  // the inset.
  NameLabel->setGeometry(6, 0, std::max(0, width() - 6), height());
}

QPoint LinkTooltipPosition(QPoint Cursor, int Width, int Height, int ScreenWidth) {
  // The tooltip flips to the left of the cursor when it would reach the screen edge. With x 1900,
  // width 100 and screen width 1920, 2000 is too far, so left is 1800; at y 500 and height 22, the
  // top is 466.
  const int left = Cursor.x() + Width < ScreenWidth ? Cursor.x() : Cursor.x() - Width;
  return {left, Cursor.y() - Height - 12};
}

// ---- TPowerPelkViewer

TPowerPelkViewer::TPowerPelkViewer(QWidget* Owner, const TPelkFrameViewFactory& ViewFactory) : QWidget(Owner) {
  resize(100, 100);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new TInternalPelkViewerFrame(this, ViewFactory);
  layout->addWidget(frame_);
  // PelkTargetMouseOver gets the position through this function, so another source can be
  // assigned.
  CursorPos = [] { return QCursor::pos(); };
}

TPowerPelkViewer::~TPowerPelkViewer() {
  // Exceptions must not leave a destructor, and separate blocks let the frame be deleted even if
  // Close throws. Deleting it here, not through the QObject parent, happens while the members its
  // callbacks use still exist.
  try {
    Close();
  } catch (...) {
  }
  try {
    delete frame_;
  } catch (...) {
  }
  frame_ = nullptr;
}

void TPowerPelkViewer::Open(const fs::path& Folder, const TXMLElement* PictXML, const fs::path& PictFolder) {
  std::error_code ec;
  if (Folder.empty() || !fs::is_directory(Folder, ec)) return;
  // These checks come before Close, so a call with an unusable folder leaves the current document
  // showing.
  const auto index = platform::ResolveStoredName(Folder, "index.sgm");
  if (!index || !fs::exists(*index, ec)) return;
  Close();  // what is shown goes first, also when the new document cannot be read
  folder_ = Folder;
  IPelkFrameView* view = frame_->Pelk();
  view->OnTargetMouseOver = [this](int code, const std::string& value) { PelkTargetMouseOver(code, value); };
  view->OnTargetMouseOut = [this](int code, const std::string& value) { PelkTargetMouseOut(code, value); };
  frame_->OnOpenLink = [this](const std::string& target) {
    if (OnOpenLink) OnOpenLink(target);
  };
  frame_->OnHideTooltip = [this] { HideTooltip(); };
  frame_->OnPlayAudio = [this](const fs::path& file) {
    if (OnPlayAudio) OnPlayAudio(file);
  };
  // The lambda above would look like a player to the frame even with none behind it. This is
  // decided at each Open, so a player assigned later counts from the next one.
  if (!OnPlayAudio) frame_->OnPlayAudio = nullptr;  // a sound without a player opens with the shell
  open_ = frame_->Open(Folder, PictXML, PictFolder);
}

void TPowerPelkViewer::Close() {
  HideTooltip();
  // Repeated calls stop here, so OnAudioClosed fires once per opened document; the tooltip is
  // hidden in either case.
  if (!open_) return;
  frame_->CloseIllustration();
  frame_->Pelk()->CloseLocal();
  frame_->ChangesListView->clear();
  // Cleared before the callback, so a handler that calls Close again returns early.
  open_ = false;
  if (OnAudioClosed) OnAudioClosed();
}

void TPowerPelkViewer::ShowChanges(bool Visible) { frame_->ChangesPanel->setVisible(Visible); }

void TPowerPelkViewer::SetChangesAlign(TChangesAlign Align) {
  QSplitter* splitter = frame_->Splitter1;
  QWidget* changes = frame_->ChangesPanel;
  QWidget* main = frame_->MainPelkPanel;
  const bool vertical = Align == caTop || Align == caBottom;
  splitter->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
  const bool changesFirst = Align == caTop || Align == caLeft;
  // insertWidget moves a widget the splitter already holds, so calling this again just reorders
  // the two panels.
  splitter->insertWidget(changesFirst ? 0 : 1, changes);
  splitter->insertWidget(changesFirst ? 1 : 0, main);
  const int extent = vertical ? kChangesHeight : kChangesWidth;
  // At least one pixel is left for the main panel: a height of 600 gives 87 and 513, while a
  // splitter not yet laid out, say 30 high, gives 87 and 1.
  const int total = std::max(extent + 1, vertical ? splitter->height() : splitter->width());
  changes->setMinimumSize(0, 0);
  // With stretch 0 the changes panel keeps its extent when the window is resized, and the main
  // panel takes the difference.
  splitter->setStretchFactor(changesFirst ? 0 : 1, 0);
  splitter->setStretchFactor(changesFirst ? 1 : 0, 1);
  if (changesFirst)
    splitter->setSizes({extent, total - extent});
  else
    splitter->setSizes({total - extent, extent});
}

void TPowerPelkViewer::SetScale(double Scale) { frame_->Pelk()->SetScale(Scale); }

void TPowerPelkViewer::PelkTargetMouseOver(int TargetCode, const std::string& TargetValue) {
  // Only code 0 raises a tooltip, and OnGetLinkName must be set even for the targets that the
  // frame names itself.
  if (TargetCode != 0 || TargetValue.empty() || !OnGetLinkName) return;
  // Targets beginning with 'X' are named by the frame, all others by the owner's handler.
  const std::string text =
      TargetValue[0] == 'X' ? frame_->XLinkName(TargetValue) : OnGetLinkName(this, TargetValue);
  if (platform::Trim(text).empty()) return;
  // Created at the first named link and reused afterwards; HideTooltip only hides it.
  if (!linkOverForm_) linkOverForm_ = new TLinkOverForm(window());
  const QString caption = platform::ToQString(text);
  linkOverForm_->NameLabel->setText(caption);
  const int width = linkOverForm_->TextWidth(caption);
  linkOverForm_->resize(width, linkOverForm_->height());
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->geometry().width() : 0;
  linkOverForm_->move(LinkTooltipPosition(CursorPos(), width, linkOverForm_->height(), screenWidth));
  linkOverForm_->show();
  linkOverForm_->update();
  linkOverForm_->resize(linkOverForm_->TextWidth(caption), linkOverForm_->height());
  linkOverForm_->update();
  linkOverForm_->raise();
}

void TPowerPelkViewer::PelkTargetMouseOut(int TargetCode, const std::string&) {
  // Mirrors the test in PelkTargetMouseOver, so leaving another kind of target does not hide a
  // link's tooltip.
  if (TargetCode == 0) HideTooltip();
}

void TPowerPelkViewer::HideTooltip() {
  if (linkOverForm_) linkOverForm_->hide();
}

// ---- the main window's viewer

namespace {

// Forwards the browser's calls to the widget and the widget's events to the handlers of the
// interface. The lambdas capture this, so the adapter must outlive the widget's events, which its
// destructor ensures by deleting the widget.
class TPowerPelkBrowserViewer : public TBrowserDocumentViewer {
 public:
  explicit TPowerPelkBrowserViewer(QWidget* owner) : viewer_(new TPowerPelkViewer(owner, PelkReadingViews())) {
    viewer_->OnGetLinkName = [this](QObject* sender, const std::string& target) {
      // Without a handler the name is empty, and the widget then shows no tooltip.
      return OnGetLinkName ? OnGetLinkName(sender, target) : std::string();
    };
    viewer_->OnOpenLink = [this](const std::string& target) {
      if (OnOpenLink) OnOpenLink(target);
    };
    viewer_->OnPlayAudio = [this](const fs::path& file) {
      if (OnPlayAudio) OnPlayAudio(file);
    };
    viewer_->OnAudioClosed = [this] {
      if (OnAudioClosed) OnAudioClosed();
    };
  }
  // The widget's parent may have deleted it already; the QPointer is then null and the delete does
  // nothing.
  ~TPowerPelkBrowserViewer() override { delete viewer_.data(); }

  QWidget* Widget() override { return viewer_; }
  void Open(const fs::path& Folder, const TXMLElement* PictXML, const fs::path& PictFolder) override {
    viewer_->Open(Folder, PictXML, PictFolder);
  }
  void Close() override { viewer_->Close(); }
  bool IsOpen() const override { return viewer_ && viewer_->IsOpen(); }
  void ShowChanges(bool Visible) override { viewer_->ShowChanges(Visible); }
  void SetChangesAlign(TChangesAlign Align) override {
    // The two alignment enums are separate types with equal names; mapping them case by case
    // avoids relying on equal numeric values.
    switch (Align) {
      case caTop: viewer_->SetChangesAlign(TPowerPelkViewer::caTop); break;
      case caBottom: viewer_->SetChangesAlign(TPowerPelkViewer::caBottom); break;
      case caLeft: viewer_->SetChangesAlign(TPowerPelkViewer::caLeft); break;
      case caRight: viewer_->SetChangesAlign(TPowerPelkViewer::caRight); break;
    }
  }
  void SetScale(double Scale) override { viewer_->SetScale(Scale); }
  void PrintPreview(const TBrowserPrintRequest& Request) override {
    // Built afresh for each request, so nothing carries over from an earlier preview.
    TPageData data;
    FillPageData(Request.Issue, platform::FromFsPath(Request.LogoFile), Request.CodificationXML, data);
    viewer_->PrintPreview(data);
  }

 private:
  QPointer<TPowerPelkViewer> viewer_;
};

}  // namespace

std::unique_ptr<TBrowserDocumentViewer> MakeBrowserDocumentViewer(QWidget* Owner) {
  // The caller owns the adapter, while Owner becomes the parent of the widget inside it.
  return std::make_unique<TPowerPelkBrowserViewer>(Owner);
}
