/*
 * Shows one issue folder: it reads "index.sgm" and "xdata.xml", has the document prepared with
 * icons painted here, and hands it to a document view with an illustration panel above it and a
 * list of changes below. The view's events come back to the frame's handlers, where an "X" link
 * opens an illustration, other targets scroll the document or leave through OnOpenLink, and files
 * go to the image form, the sound handler or the shell. The list of changes and the shown
 * illustration hold plain pointers into the extra data, so Open drops them before it frees that
 * tree. Illustration forms have the window as owner but lend their widgets to the panel, so the
 * frame must take them down itself.
 */
#include "InternalPelkViewerFrameUnit.h"

#include <algorithm>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QSignalBlocker>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSplitterHandle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <charconv>
#include <cstdint>
#include <exception>
#include <utility>
#include <system_error>

#include "AutoFormatUnit.h"
#include "Kelm_SDK_InOut.h"
#include "NemboUnit.h"
#include "Pelk.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_StoredFiles.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"
#include "ProcessViewerUnit.h"
#include "BigImageUnit.h"
#include "ScreenPrepareUnit.h"
#include "ViewerMessagesUnit.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnit = "InternalPelkViewerFrameUnit";
// The item data under this role is the address of the change's element in extraData_, so an item
// must not outlive that tree.
constexpr int kElementRole = Qt::UserRole + 1;
constexpr int kChangesPanelHeight = 87;
// Besides being the handle's width in pixels, this is the height below which IllustrSplitterMoved
// takes the panel for dragged shut.
constexpr int kIllustrSplitterWidth = 4;

// The pictures of the design's image lists.
QImage WarningIcon() {
  // A new QImage holds uninitialised pixels, so the fill has to come before the painter draws.
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(255, 200, 0));
  p.drawPolygon(QPolygonF({QPointF(16, 2), QPointF(30, 29), QPointF(2, 29)}));
  p.setBrush(Qt::black);
  p.drawRect(15, 10, 2, 11);
  p.drawRect(15, 23, 2, 3);
  return image;
}

QImage NoteIcon() {
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 128), 1));
  p.setBrush(QColor(200, 220, 255));
  p.drawEllipse(2, 2, 27, 27);
  p.setBrush(QColor(0, 0, 128));
  p.drawRect(15, 13, 2, 11);
  p.drawRect(15, 8, 2, 3);
  return image;
}

// The placeholder of illustrations shown in their own panel: a framed picture sign.
QImage PlaceholderPicture() {
  QImage image(80, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(QPen(QColor(90, 90, 90), 2));
  p.drawRect(3, 3, 73, 93);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(120, 160, 220));
  p.drawPolygon(QPolygon({QPoint(10, 80), QPoint(32, 45), QPoint(48, 68), QPoint(58, 56), QPoint(70, 80)}));
  p.setBrush(QColor(240, 190, 60));
  p.drawEllipse(52, 18, 14, 14);
  return image;
}

QImage ProcessIcon() {
  QImage image(50, 35, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(210, 235, 210));
  p.drawRect(2, 10, 14, 14);
  p.drawRect(34, 10, 14, 14);
  p.drawLine(16, 17, 34, 17);
  p.drawLine(30, 14, 34, 17);
  p.drawLine(30, 20, 34, 17);
  return image;
}

// Without a pen the rectangle covers exactly 4 by 14 pixels: columns 6 to 9 of 16, which leaves 6
// free on both sides. The rest stays transparent, so the row's background shows through.
QImage ChangeIcon() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 200));
  p.drawRect(6, 1, 4, 14);
  return image;
}

// True when a reader's error came at the end of the file (a reader that met the end where it expected a character
// names the position it reached): the file was cut.
bool ReadStoppedAtTheEnd(const EObservedException& e, const fs::path& file) {
  // Open uses the answer to choose the words of its message. The error's own identifier settles it
  // at once; otherwise an argument that is a plain number at or past the file's size does. For a
  // file of 500 bytes, "500" means cut, while "120" means damaged in the middle.
  if (e.Id == "OEGeneral_UnexpectedEOF") return true;
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // Without the size there is nothing to compare with, so the reader's own error is reported
  // instead.
  if (ec) return false;
  for (const std::string& arg : e.Args) {
    std::uint64_t position = 0;
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), position);
    // The number must fill the whole argument: "12a" stops the parse before the end and does not
    // count, and neither does a file name or an empty argument.
    if (error == std::errc() && end == arg.data() + arg.size() && !arg.empty() && position >= size) return true;
  }
  return false;
}

// Used while a form is taken down, also from the frame's destructor: an exception there would end
// the program or leave the remaining steps undone, so it is swallowed.
template <class F>
void IgnoringFailures(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

// Tells a click on the splitter's handle from a drag by comparing where the button went down and
// where it came up.
class TClickHandle : public QSplitterHandle {
 public:
  TClickHandle(Qt::Orientation o, TMySplitter* parent) : QSplitterHandle(o, parent), splitter_(parent) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // Global coordinates are needed because the handle moves along with the mouse during a drag;
    // in its own coordinates a long drag could look like no movement.
    pressPos_ = e->globalPosition().toPoint();
    QSplitterHandle::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QSplitterHandle::mouseReleaseEvent(e);
    // The base class ends the drag first, then the click is reported, because OnClick may hide the
    // panel this handle belongs to. One pixel of shake still counts as a click: a shift of (1, 0)
    // has length 1, while (1, 1) has length 2 and is a drag.
    if ((e->globalPosition().toPoint() - pressPos_).manhattanLength() <= 1 && splitter_->OnClick) splitter_->OnClick();
  }

 private:
  // Kept with its own type, since the base class knows just a QSplitter, which has no OnClick.
  TMySplitter* splitter_;
  QPoint pressPos_;
};

}  // namespace

// ---- the reading view

TPelkReadingView::TPelkReadingView(QWidget* Parent) : pelk_(new TPelk(Parent)) {
  TPelk& p = *pelk_;
  p.SetDBOnline(true);
  p.SetPageWidthMM(210.0);
  p.SetPageHeightMM(297.0);
  p.SetPageTopMarginMM(20.0);
  p.SetPageBottomMarginMM(20.0);
  p.SetPageLeftMarginMM(20.0);
  p.SetPageRightMarginMM(20.0);
  p.SetBgColor(platform::clWhite);
  p.SetDefaultFontName("Times New Roman");
  p.SetDefaultFontSize(16.0);
  p.SetFontCharSet(204);
  p.SetLinkTextColor(platform::clBlue);
  p.SetLinkUnderline(true);
  p.SetAudioExtList("WAV,MP3");
  p.SetRevisionDrawActive(true);
  p.SetRevisionDrawNonActive(true);
  p.SetRevisionColorActive(platform::clBlue);
  p.SetRevisionColorNonActive(platform::clBlack);
  p.SetRevisionLineWidth(3.0);
  p.SetMaxBitmapMem(1000000);

  // The handler is looked up when the event comes, so the frame can assign OnWishToOpenPara after
  // this constructor has run.
  p.OnWishToOpenPara() = [this](TPelkSender, const std::string& target) {
    if (OnWishToOpenPara) OnWishToOpenPara(target);
  };
  // Takes the address of the member and not its present value, which is still empty here; a
  // handler assigned later is found through the pointer. With no handler set, "processed" keeps
  // the value the component gave it.
  const auto fileEvent = [](std::function<bool(const std::string&)>* handler) {
    return [handler](TPelkSender, const std::string& file, bool& processed) {
      if (*handler) processed = (*handler)(file);
    };
  };
  p.OnWishToOpenImage() = fileEvent(&OnWishToOpenImage);
  p.OnWishToOpenVideo() = fileEvent(&OnWishToOpenVideo);
  p.OnWishToOpenAttach() = fileEvent(&OnWishToOpenAttach);
  const auto saveAs = [](std::function<void(const std::string&)>* handler) {
    return [handler](TPelkSender, const std::string& file) {
      if (*handler) (*handler)(file);
    };
  };
  p.OnImageSaveAs() = saveAs(&OnImageSaveAs);
  p.OnAttachSaveAs() = saveAs(&OnAttachSaveAs);
  p.OnACISSaveAs() = saveAs(&OnACISSaveAs);
  p.OnVRMLSaveAs() = saveAs(&OnVRMLSaveAs);
  p.OnVideoSaveAs() = saveAs(&OnVideoSaveAs);
  p.OnParseRevisionString() = [this](const std::string& s, std::vector<std::string>& list) {
    if (OnParseRevisionString) OnParseRevisionString(s, list);
  };
  p.OnTargetMouseOver() = [this](TPelkSender, std::uint8_t code, const std::string& value) {
    if (OnTargetMouseOver) OnTargetMouseOver(code, value);
  };
  p.OnTargetMouseOut() = [this](TPelkSender, std::uint8_t code, const std::string& value) {
    if (OnTargetMouseOut) OnTargetMouseOut(code, value);
  };
}

TPelkReadingView::~TPelkReadingView() {
  // The component may outlive this object inside its parent for a moment: its events must not reach it.
  if (pelk_) {
    pelk_->OnWishToOpenPara() = nullptr;
    pelk_->OnWishToOpenImage() = nullptr;
    pelk_->OnWishToOpenVideo() = nullptr;
    pelk_->OnWishToOpenAttach() = nullptr;
    pelk_->OnImageSaveAs() = nullptr;
    pelk_->OnAttachSaveAs() = nullptr;
    pelk_->OnACISSaveAs() = nullptr;
    pelk_->OnVRMLSaveAs() = nullptr;
    pelk_->OnVideoSaveAs() = nullptr;
    pelk_->OnParseRevisionString() = nullptr;
    pelk_->OnTargetMouseOver() = nullptr;
    pelk_->OnTargetMouseOut() = nullptr;
  }
  // The component also has a Qt parent. Deleting a child takes it out of its parent's list, so the
  // parent does not delete it a second time.
  delete pelk_;
}

QWidget* TPelkReadingView::Widget() { return pelk_; }
void TPelkReadingView::OpenUDocument(const TUDocument& Doc) { pelk_->OpenUDocument(&Doc, "", true, ""); }
void TPelkReadingView::CloseLocal() { pelk_->CloseLocal(); }
void TPelkReadingView::ScrollTo(const std::string& ID) { pelk_->ScrollTo(ID); }
void TPelkReadingView::SetRevisionActive(const std::string& Keys) { pelk_->SetRevisionActive(Keys); }
void TPelkReadingView::SetScale(double Scale) { pelk_->SetScale_PPL(Scale); }

// Each call of the factory makes a new view under the given parent. The frame calls it for its
// document and passes it on to the process viewer form.
TPelkFrameViewFactory PelkReadingViews() {
  return [](QWidget* parent) { return std::make_unique<TPelkReadingView>(parent); };
}

// ---- TMySplitter

TMySplitter::TMySplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {}
// Qt calls this when a widget is added. The constructor adds none, so the override is already in
// force for the first handle.
QSplitterHandle* TMySplitter::createHandle() { return new TClickHandle(orientation(), this); }

// ---- free routines

TXMLElement* XDataChild(const TXMLElement* ExtraData, int Position) {
  // Positions count from 0 in the fixed order of the extra data's children; this unit uses 3 for
  // the illustrations and 4 for the changes. Without extra data the answer is null, which callers
  // must expect.
  return ExtraData ? ExtraData->GetFItems(Position) : nullptr;
}

namespace {

// What an "X" link ("X" + illustration ID, optionally "-" + item ID) names: the illustration, when it exists and has
// content, and the item part.
struct TXLink {
  TXMLElement* Illustration = nullptr;
  // Tells "X12-", with a dash and an empty item, from "X12" without a dash: ItemID is empty in
  // both.
  bool HasItem = false;
  std::string ItemID;
};

// Splits at the first dash: "X12-p7" gives illustration "12" and item "p7", and "X12-a-b" gives
// item "a-b". The item is not looked up here, so ItemID may name nothing. The illustration found
// belongs to ExtraData.
TXLink ResolveXLink(const TXMLElement* ExtraData, std::string_view Target) {
  TXLink link;
  if (!ExtraData || Target.empty() || Target[0] != 'X') return link;
  const std::string_view rest = Target.substr(1);
  const std::size_t dash = rest.find('-');
  // Without a dash the length is npos, and substr then takes the whole rest.
  const std::string illustrationID(rest.substr(0, dash));
  TXMLElement* illustrations = XDataChild(ExtraData, 3);
  // The loop ends at the first match, so of two illustrations with the same id the earlier one
  // wins.
  for (int i = 0; illustrations && i < illustrations->GetFCount() && !link.Illustration; ++i)
    if (illustrations->GetFItems(i)->GetFAttr("id") == illustrationID) link.Illustration = illustrations->GetFItems(i);
  // An illustration without children counts as missing. The callers rely on this when they take
  // its first child as the content without checking.
  if (link.Illustration && link.Illustration->GetFCount() == 0) link.Illustration = nullptr;
  link.HasItem = dash != std::string_view::npos;
  if (link.HasItem) link.ItemID = rest.substr(dash + 1);
  return link;
}

}  // namespace

// Stricter than a click on the link: an item part that is empty or names neither a product nor a
// note gives null, though PelkWishToOpenPara would still open the illustration. The element
// returned belongs to ExtraData and must not be kept beyond it.
TXMLElement* FindXLinkElement(const TXMLElement* ExtraData, std::string_view Target) {
  const TXLink link = ResolveXLink(ExtraData, Target);
  if (!link.Illustration) return nullptr;
  if (!link.HasItem) return link.Illustration->ElementName == "illustration" ? link.Illustration : nullptr;
  if (link.ItemID.empty()) return nullptr;
  TXMLElement* item = FindFirstXMLAttr("id", link.ItemID, link.Illustration->GetFItems(0));
  return item && (item->ElementName == "product" || item->ElementName == "note") ? item : nullptr;
}

// WriteIconFiles and Open both build the paths here, so the names they use must stay the same on
// both sides.
fs::path TempIconFile(std::string_view Name) { return platform::PrivateTempDir() / std::string(Name); }

// ---- the frame

TInternalPelkViewerFrame::TInternalPelkViewerFrame(QWidget* parent, const TPelkFrameViewFactory& ViewFactory)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setChildrenCollapsible(false);
  layout->addWidget(Splitter1);

  MainPelkPanel = new QFrame(Splitter1);
  MainPelkPanel->setFrameShape(QFrame::Box);
  auto* mainLayout = new QVBoxLayout(MainPelkPanel);
  mainLayout->setContentsMargins(1, 1, 1, 1);
  mainLayout->setSpacing(0);
  // Both panels sit directly in this layout until the first Open moves them into the splitter.
  IllustrPanel = new QWidget(MainPelkPanel);
  auto* illustrLayout = new QVBoxLayout(IllustrPanel);
  illustrLayout->setContentsMargins(0, 0, 0, 0);
  illustrLayout->setSpacing(0);
  IllustrPanel->hide();
  RealPelkPanel = new QFrame(MainPelkPanel);
  RealPelkPanel->setFrameShape(QFrame::Box);
  auto* realLayout = new QVBoxLayout(RealPelkPanel);
  realLayout->setContentsMargins(1, 1, 1, 1);
  mainLayout->addWidget(IllustrPanel);
  mainLayout->addWidget(RealPelkPanel, 1);

  ChangesPanel = new QWidget(Splitter1);
  auto* changesLayout = new QVBoxLayout(ChangesPanel);
  changesLayout->setContentsMargins(0, 0, 0, 0);
  ChangesListView = new QTreeWidget(ChangesPanel);
  ChangesListView->setColumnCount(1);
  ChangesListView->setHeaderHidden(true);
  ChangesListView->setRootIsDecorated(false);
  ChangesListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ChangesListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ChangesListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A style sheet for the items takes over their selection colours too: the selected row is given the palette's.
  ChangesListView->setStyleSheet(
      "QTreeWidget::item { border-bottom: 1px solid #c0c0c0; }"
      "QTreeWidget::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
  ChangesListView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  changesLayout->addWidget(ChangesListView);
  ChangesPanel->hide();
  Splitter1->setSizes({400, kChangesPanelHeight});
  connect(ChangesListView, &QTreeWidget::itemSelectionChanged, this, [this] { ChangesListViewChange(); });

  // Kept because ShowIllustration needs it later to give a process viewer a document view of its
  // own.
  viewFactory_ = ViewFactory;
  pelk_ = ViewFactory ? ViewFactory(RealPelkPanel) : nullptr;
  if (!pelk_)
    throw EObservedException("OEGeneral_InternalError", kUnit, "TInternalPelkViewerFrame", {"no document view"});
  realLayout->addWidget(pelk_->Widget());
  pelk_->OnWishToOpenPara = [this](const std::string& target) { PelkWishToOpenPara(target); };
  pelk_->OnWishToOpenImage = [this](const std::string& file) { return PelkWishToOpenImage(file); };
  // A video takes the same way as an attachment: it has no sound extension, so it ends at the
  // shell.
  pelk_->OnWishToOpenVideo = [this](const std::string& file) { return PelkWishToOpenAttach(file); };
  pelk_->OnWishToOpenAttach = [this](const std::string& file) { return PelkWishToOpenAttach(file); };
  // The list holds the addresses of the five handlers, so the assignment in the loop changes the
  // view's own members and not copies.
  for (auto* saveAs : {&pelk_->OnImageSaveAs, &pelk_->OnAttachSaveAs, &pelk_->OnACISSaveAs, &pelk_->OnVRMLSaveAs,
                       &pelk_->OnVideoSaveAs})
    *saveAs = [this](const std::string& file) { PelkImageSaveAs(file); };
  pelk_->OnParseRevisionString = [this](const std::string& s, std::vector<std::string>& list) {
    PelkParseRevisionString(s, list);
  };
}

// The forms are owned by the window, not by this frame, and would outlive it with handlers that
// point to it. There may be no later turn of the event loop to wait for, so they are deleted at
// once.
TInternalPelkViewerFrame::~TInternalPelkViewerFrame() { FreeIllustrationForm(true); }

bool TInternalPelkViewerFrame::Open(const fs::path& Folder, const TXMLElement* PictXML, const fs::path& PictFolder) {
  // The illustration and the list of changes point into the extra data: they go before it.
  CloseIllustration();
  {
    // Clearing a list with a selected row would otherwise run ChangesListViewChange in the middle
    // of the teardown.
    const QSignalBlocker block(ChangesListView);
    ChangesListView->clear();
  }
  extraData_.reset();
  folder_ = Folder;
  // Made once, at the first Open, and kept for later documents. Until then ShowIllustration does
  // nothing.
  if (!illustrSplitter_) {
    // The illustration panel and the document below it, split by a splitter that closes the panel when clicked.
    auto* mainLayout = static_cast<QVBoxLayout*>(MainPelkPanel->layout());
    illustrSplitter_ = new TMySplitter(MainPelkPanel);
    illustrSplitter_->setHandleWidth(kIllustrSplitterWidth);
    illustrSplitter_->setChildrenCollapsible(true);
    mainLayout->removeWidget(IllustrPanel);
    mainLayout->removeWidget(RealPelkPanel);
    illustrSplitter_->addWidget(IllustrPanel);
    illustrSplitter_->addWidget(RealPelkPanel);
    // The document at index 1 cannot be dragged away, while the illustration panel at index 0 can;
    // its collapse is what IllustrSplitterMoved takes as closing.
    illustrSplitter_->setCollapsible(1, false);
    mainLayout->addWidget(illustrSplitter_);
    illustrSplitter_->OnClick = [this] { CloseIllustration(); };
    connect(illustrSplitter_, &QSplitter::splitterMoved, this, [this] { IllustrSplitterMoved(); });
  }
  CloseIllustration();
  // Has to come before ScreenPrepare, which is given the paths of these files.
  WriteIconFiles();
  CreateImageForms(window());

  const auto index = platform::ExistingStoredName(Folder, "index.sgm");
  if (!index) return false;
  TUPtr<TUDocument> doc;
  try {
    doc = TUInOut::LoadUDocumentFromPath(*index);
  } catch (const EObservedException& e) {
    // Said in words: which file, and what is wrong with it; the reader's own message goes to the log.
    LogToExceptionObserver(e.what());
    throw EObservedException("OEViewer_DocumentDamaged", kUnit, "TInternalPelkViewerFrame.Open",
                             {platform::FromFsPath(*index), ViewerCauseText(ReadStoppedAtTheEnd(e, *index)
                                                                                ? "OEGeneral_UnexpectedEOF"
                                                                                : e.Id)});
  }
  if (const auto xdata = platform::ExistingStoredName(Folder, "xdata.xml")) {
    extraData_ = LoadXMLFromFile(*xdata);
    // A damaged file leaves the document unprepared; the user is told once per file.
    if (!extraData_ && reportedExtraData_.insert(platform::FromFsPath(*xdata)).second)
      DoNotifyExceptionObserver("OEViewer_ExtraDataDamaged", kUnit, "TInternalPelkViewerFrame.Open",
                                {platform::FromFsPath(*xdata)});
  }
  // A value of "0" turns the preparation off, and any other value leaves it on. Without extra data
  // the document is shown as it was read.
  if (extraData_ && extraData_->GetFAttr("doscreenprep") != "0") {
    TUPtr<TUDocument> prepared =
        ScreenPrepare(doc.get(), platform::FromFsPath(TempIconFile("_wbmp.bmp")),
                      platform::FromFsPath(TempIconFile("_nbmp.bmp")), PictXML, platform::FromFsPath(PictFolder),
                      extraData_.get(), platform::FromFsPath(TempIconFile("_sbmp.bmp")));
    // The prepared document is made from the loaded one, so the old one may go only after the call
    // has returned.
    doc = std::move(prepared);
  }
  // Runs whether or not there is extra data: without it the list simply stays empty.
  FillChanges();

  // Filled from the document in its final, prepared form and from its top-level objects alone.
  // PelkWishToOpenPara uses the set to tell a target inside this document from one in another.
  objectIDs_.clear();
  std::string firstParagraph;
  for (TUObject* o : doc->Children()) {
    objectIDs_.insert(o->ID);
    // A paragraph without an ID cannot be scrolled to, so the search goes on to the next one that
    // has an ID.
    if (firstParagraph.empty() && dynamic_cast<TUParagraph*>(o)) firstParagraph = o->ID;
  }
  pelk_->OpenUDocument(*doc);
  doc.reset();
  if (!firstParagraph.empty()) pelk_->ScrollTo(firstParagraph);
  return true;
}

void TInternalPelkViewerFrame::WriteIconFiles() {
  const std::pair<const char*, QImage> icons[] = {
      {"_wbmp.bmp", WarningIcon()}, {"_nbmp.bmp", NoteIcon()}, {"_sbmp.bmp", PlaceholderPicture()},
      {"_obmp.bmp", ProcessIcon()}};
  for (const auto& [name, image] : icons) image.save(platform::PathToQString(TempIconFile(name)), "BMP");
  processIconFile_ = TempIconFile("_obmp.bmp");
}

// Makes one row for each change, in the order of the extra data, with the element's address in the
// row. Signals are blocked so that filling the list does not switch a revision on.
void TInternalPelkViewerFrame::FillChanges() {
  const QSignalBlocker block(ChangesListView);
  ChangesListView->clear();
  const TXMLElement* changes = XDataChild(extraData_.get(), 4);
  if (!changes) return;
  const QIcon icon(QPixmap::fromImage(ChangeIcon()));
  for (int i = 0; i < changes->GetFCount(); ++i) {
    const TXMLElement* change = changes->GetFItems(i);
    auto* item = new QTreeWidgetItem(ChangesListView);
    item->setText(0, platform::ToQString(change->GetFAttr("content")));
    item->setIcon(0, icon);
    item->setData(0, kElementRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(change)));
  }
}

// A row outside the list gives null, since topLevelItem returns null there.
const TXMLElement* TInternalPelkViewerFrame::ChangeOf(int Row) const {
  const QTreeWidgetItem* item = ChangesListView->topLevelItem(Row);
  return item ? reinterpret_cast<const TXMLElement*>(item->data(0, kElementRole).value<quintptr>()) : nullptr;
}

// The active revision is cleared first, so taking the selection away leaves none marked. With a
// row selected, the id of its change becomes the active key.
void TInternalPelkViewerFrame::ChangesListViewChange() {
  pelk_->SetRevisionActive("");
  const QList<QTreeWidgetItem*> selected = ChangesListView->selectedItems();
  if (selected.isEmpty()) return;
  const auto* change = reinterpret_cast<const TXMLElement*>(selected.front()->data(0, kElementRole).value<quintptr>());
  if (change) pelk_->SetRevisionActive(change->GetFAttr("id"));
}

// ---- links

void TInternalPelkViewerFrame::PelkWishToOpenPara(const std::string& Target) {
  // The checks below read the first character, so an empty target has to leave here.
  if (Target.empty()) return;
  if (OnHideTooltip) OnHideTooltip();
  // With extra data loaded, an "X" target ends in this branch even if it names no illustration;
  // without extra data it is treated as a place in the document and scrolled to.
  if (extraData_ && Target[0] == 'X') {
    if (const TXLink link = ResolveXLink(extraData_.get(), Target); link.Illustration) {
      TXMLElement* content = link.Illustration->GetFItems(0);
      // An id that is not found leaves the item null: the illustration still opens, with nothing
      // selected in it.
      const TXMLElement* item = link.ItemID.empty() ? nullptr : FindFirstXMLAttr("id", link.ItemID, content);
      ShowIllustration(content, item, link.Illustration->GetFAttr("type"));
    }
    return;
  }
  const bool link = Target.compare(0, 5, "LINK:") == 0;
  // An "IETM:" target that is among the document's own object IDs is scrolled to, and one that is
  // not goes out through OnOpenLink. A "LINK:" target goes out without this test. Comparing five
  // characters also works on a shorter target, which then just differs.
  const bool foreignIETM = Target.compare(0, 5, "IETM:") == 0 && !objectIDs_.contains(Target);
  if (!link && !foreignIETM) {
    pelk_->ScrollTo(Target);
    return;
  }
  if (OnOpenLink) OnOpenLink(Target);
}

// Builds the text for a link. A product with code "A1" and name "Pump" gives "[A1]  Pump", and its
// note with caption "N" gives "N:  [A1]  Pump". A link that leads nowhere gives an empty text.
std::string TInternalPelkViewerFrame::XLinkName(std::string_view Target) const {
  const TXMLElement* e = FindXLinkElement(extraData_.get(), Target);
  if (!e) return "";
  if (e->ElementName == "product") return "[" + e->GetFAttr("code") + "]  " + e->GetFAttr("name");
  if (e->ElementName == "note") {
    const TXMLElement* product = e->Parent;
    return e->GetFAttr("caption") + ":  [" + (product ? product->GetFAttr("code") : "") + "]  " +
           (product ? product->GetFAttr("name") : "");
  }
  if (e->ElementName == "illustration") return e->GetFAttr("name");
  return "";
}

// ---- illustrations

void TInternalPelkViewerFrame::ShowIllustration(const TXMLElement* Content, const TXMLElement* Item,
                                                const std::string& Type) {
  if (!illustrSplitter_) return;  // nothing opened yet
  // isHidden asks whether the panel itself was hidden, which isVisible would mix up with a window
  // not shown yet. The halves are set just on opening, so a split the user dragged survives a
  // change of illustration. A height of 401 gives 200 and 201.
  if (IllustrPanel->isHidden()) {
    const int total = MainPelkPanel->height();
    IllustrPanel->show();
    illustrSplitter_->setSizes({total / 2, total - total / 2});
  }
  // Compared by address: another link into the same illustration keeps the form and moves the
  // selection alone.
  if (Content != shownIllustration_) {
    FreeIllustrationForm();
    if (Type == "0" || Type == "1") {
      QWidget* owner = window();
      TNemboForm* form = Type == "0" ? new TNemboForm(owner) : new TGNemboForm(owner);
      // Stored before the form is opened: if opening throws, FreeIllustrationForm still finds the
      // form.
      illustrationForm_ = form;
      form->MoveControlsTo(IllustrPanel);
      // A link in the illustration may open another illustration and so release this form while
      // its handler is still running; that is why ReleaseIllustrationForm can put the deletion
      // off.
      form->OnOpenLink = [this](const std::string& link) { PelkWishToOpenPara(link); };
      form->OpenNemboForm(Content, folder_, true, "");
      SplitNemboPanels();
    } else if (Type == "2") {
      auto* form = new TProcessViewerForm(window(), viewFactory_);
      processForm_ = form;
      // A small minimum, so that the splitter sizes the panel instead of collapsing it below the view's hint.
      form->Pelk()->Widget()->setMinimumSize(1, 1);
      // The view moves out of its form into the panel, and FreeIllustrationForm gives it back
      // before the form goes.
      IllustrPanel->layout()->addWidget(form->Pelk()->Widget());
      form->Pelk()->OnWishToOpenImage = [this](const std::string& file) { return PelkWishToOpenImage(file); };
      form->Pelk()->OnImageSaveAs = [this](const std::string& file) { PelkImageSaveAs(file); };
      form->Open(Content, folder_, processIconFile_);
      // The panel 50 pixels lower than the frame (the splitter may not be laid out yet: the frame's height counts).
      const int total = height();
      // A frame 600 high gives 550 and 50. In one 30 high the first term would be negative, so the
      // limits make it 1 and 30.
      illustrSplitter_->setSizes({std::max(1, total - 50), std::min(total, 50)});
    }
    // Any other type shows the empty panel.
  }
  shownIllustration_ = Content;
  pointedItem_ = Item;
  if (Item) SelectIllustrationItem(Item);
}

// Shares the panel equally between the picture and the items: 300 pixels give 150 each. The
// minimum height of 0 lets the splitter shrink the panel far enough to be closed by dragging. A
// process view has no such pair, so nothing is done for it.
void TInternalPelkViewerFrame::SplitNemboPanels() {
  if (!illustrationForm_) return;
  auto* box = static_cast<QBoxLayout*>(IllustrPanel->layout());
  for (QWidget* panel : {illustrationForm_->PicturePanel, illustrationForm_->ItemsPanel}) {
    panel->setMinimumHeight(0);
    box->setStretchFactor(panel, 1);
    panel->resize(panel->width(), IllustrPanel->height() / 2);
  }
}

// A product is selected itself, a note through the product that is its parent.
void TInternalPelkViewerFrame::SelectIllustrationItem(const TXMLElement* Item) {
  TNemboForm* form = illustrationForm_;
  if (!form || !Item) return;
  const TXMLElement* product = nullptr;
  const TXMLElement* note = nullptr;
  if (Item->ElementName == "product") {
    product = Item;
  } else if (Item->ElementName == "note") {
    product = Item->Parent;
    note = Item;
  }
  form->ProductTree->expandAll();
  QTreeWidgetItem* node = form->NodeOf(product);
  form->ProductTree->setCurrentItem(node);  // refills the note list
  if (!node) form->ProductTree->clearSelection();
  QListWidget* notes = form->NoteList;
  // The list now holds the notes of the product just selected, so this step must follow the
  // selection in the tree. The wanted note is matched by its address.
  if (note) {
    for (int i = 0; i < notes->count(); ++i)
      if (TNemboForm::NoteOf(notes->item(i)) == note) notes->setCurrentRow(i);
  } else if (notes->count() == 1) {
    // A product with a single note gets that note selected without being asked; with several the
    // choice is left to the user.
    notes->setCurrentRow(0);
  }
}

void TInternalPelkViewerFrame::FreeIllustrationForm(bool Now) {
  if (TProcessViewerForm* process = processForm_) {
    // Its view may be the one whose link handler runs: it leaves the panel now and is freed afterwards.
    processForm_ = nullptr;
    // The member is already null, so a call that comes back in while the view closes finds no form
    // to free twice. A failure to close must not stop the steps below.
    IgnoringFailures([process] { process->Pelk()->CloseLocal(); });
    process->Pelk()->OnWishToOpenImage = nullptr;
    process->Pelk()->OnImageSaveAs = nullptr;
    process->Pelk()->Widget()->hide();
    // Back under its form, the widget is destroyed together with it and no longer belongs to the
    // panel.
    process->Pelk()->Widget()->setParent(process);
    if (Now)
      IgnoringFailures([process] { delete process; });
    else
      process->deleteLater();
  }
  // The member is emptied before the release, so no code reached from there sees a form that is
  // going.
  ReleaseIllustrationForm(std::exchange(illustrationForm_, nullptr), Now);
}

// deleteLater frees the form when control is back in the event loop, and until then it still
// exists. Its link handler is therefore cut and its controls are hidden at once, so that the next
// illustration can take the panel.
void ReleaseIllustrationForm(TNemboForm* Form, bool Now) {
  if (!Form) return;
  Form->OnOpenLink = nullptr;
  for (QWidget* control : Form->Controls())
    if (control) control->hide();
  if (Now)
    IgnoringFailures([Form] { delete Form; });
  else
    Form->deleteLater();
}

// Forgetting the content matters: otherwise a click on the same link would count as already shown
// and bring up an empty panel. Hiding the panel makes the next ShowIllustration set the halves
// again.
void TInternalPelkViewerFrame::CloseIllustration() {
  FreeIllustrationForm();
  shownIllustration_ = nullptr;
  pointedItem_ = nullptr;
  IllustrPanel->hide();
}

void TInternalPelkViewerFrame::IllustrSplitterMoved() {
  if (IllustrPanel->isHidden()) return;
  // A collapsed panel has height 0. Closing it properly frees the form and lets the next link open
  // the panel at half height.
  if (IllustrPanel->height() < kIllustrSplitterWidth) {
    CloseIllustration();
    return;
  }
  SplitNemboPanels();
}

// ---- files

std::optional<fs::path> TInternalPelkViewerFrame::IssueFile(std::string_view FileName) const {
  // Folders in the link are dropped and the bare name is looked up in the issue folder. Before the
  // first Open folder_ is empty, and there is no file to give.
  const std::string name = platform::ExtractFileName(FileName);
  if (folder_.empty() || name.empty()) return std::nullopt;
  return platform::ResolveStoredName(folder_, name);
}

bool TInternalPelkViewerFrame::PelkWishToOpenImage(const std::string& FileName) {
  if (const auto file = IssueFile(FileName))
    if (TBigImageForm* big = CreateImageForms(window())) big->ShowImage(*file);
  // The answer tells the component that the event is dealt with, also when the file was not found,
  // so it does not act on the link itself.
  return true;
}

bool TInternalPelkViewerFrame::PelkWishToOpenAttach(const std::string& FileName) {
  const auto file = IssueFile(FileName);
  if (!file) return true;
  const std::string ext = platform::ExtractFileExt(platform::ExtractFileName(FileName));
  // The case of the extension does not matter: ".wav" counts too. Without an OnPlayAudio handler a
  // sound goes to the shell like other files.
  const bool sound = platform::SameText(ext, ".WAV") || platform::SameText(ext, ".MP3");
  if (sound && OnPlayAudio) {
    OnPlayAudio(*file);
    return true;
  }
  platform::GuardedShellOpen(*file, folder_);
  return true;
}

// Runs as an event handler of the view, so failures are caught and reported here and do not travel
// back through the component.
void TInternalPelkViewerFrame::PelkImageSaveAs(const std::string& FileName) {
  try {
    const auto source = IssueFile(FileName);
    if (!source) return;
    const std::string name = platform::ExtractFileName(FileName);
    const std::string ext = platform::ExtractFileExt(name);
    // The extension comes with its dot, which is cut off here; substr(1) on an empty text would
    // throw. For ".bmp" the filter becomes "BMP files|*.bmp".
    const std::string bare = ext.empty() ? "" : ext.substr(1);
    const std::string filter = platform::UpperCase(bare) + " files|*" + ext;
    auto chosen = platform::Dialogs().SaveFileName("", platform::ToFsPath(name), filter);
    if (!chosen) return;
    // A name typed without an extension gets the source's: "photo" becomes "photo.bmp".
    if (!chosen->has_extension() && !bare.empty()) *chosen += "." + platform::ToFsPath(bare).string();
    std::error_code ec;
    // Saving a file onto itself needs no copy. If the target does not exist yet, the comparison
    // gives false and the copy goes ahead; copy_file then sets the error code anew.
    if (fs::equivalent(*source, *chosen, ec)) return;
    fs::copy_file(*source, *chosen, fs::copy_options::overwrite_existing, ec);
    if (ec)
      throw EObservedException("OEGeneral_FileCopyError", kUnit, "PelkImageSaveAs",
                               {platform::FromFsPath(*source), platform::FromFsPath(*chosen)});
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "PelkImageSaveAs");
  }
}

void TInternalPelkViewerFrame::PelkParseRevisionString(const std::string& RevisionString,
                                                       std::vector<std::string>& RevisionList) {
  // The list comes from the caller and may hold keys of an earlier string, so it is emptied before
  // the split.
  RevisionList.clear();
  CommaSplit(RevisionString, RevisionList, true);
}
