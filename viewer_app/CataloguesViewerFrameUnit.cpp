/*
 * Shows one catalogue issue in two panels: the card of the selected item or an illustration above,
 * the catalogue table below. Open prepares the template folder and the codification and fills both
 * panels. A selection in the table then comes back through CatalogueItemSelected, which rebuilds
 * the card and marks the item's product in an open illustration. Printing needs an open issue,
 * because it reuses the section, template folder and codification Open stored. Links, link names
 * and sounds leave through callbacks, and the adapter class at the end joins these to the main
 * window's interface.
 */
#include "CataloguesViewerFrameUnit.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <utility>

#include "AutoFormatUnit.h"
#include "BrowserUnit.h"
#include "IvrelUnit.h"
#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut.h"
#include "NemboUnit.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_StoredFiles.h"
#include "Platform_Text.h"
#include "PrintFormUnit.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnit = "CataloguesViewerFrameUnit";
constexpr int kSplitterWidth = 4;
constexpr int kTopPanelHeight = 31;
// A card or template of more objects than this is a real card: printed, and its template opens on the card.
constexpr std::size_t kSmallCard = 8;

// Takes the identifier from the document before the object is attached to its owner. The list
// takes over the object, so the returned pointer is only for filling it in.
template <class T, class L>
T* AddNew(TUDocument& doc, TUObject& owner, L& list) {
  auto object = T::CreateDefault();
  object->ID = doc.NewID();
  return owner.AddTo(list, std::move(object));
}

// The measure compared with kSmallCard, used alike for a section's template in Open and for an
// item's card in PrintCatalogue.
std::size_t ObjectCount(TUDocument& doc) { return doc.Children().size(); }

// The table of the catalogue in the shape the print preparation expects: one paragraph holding a one-column table
// whose one cell of category "content" holds the table's paragraphs.
TUPtr<TUDocument> PrintableTable(const TUDocument& table) {
  TUPtr<TUDocument> doc = TUDocument::CreateDefault();
  TUParagraph* p = AddNew<TUParagraph>(*doc, *doc, doc->Parts);
  p->Margin[cuSide_Left] = 1.0;
  p->Margin[cuSide_Right] = 1.0;
  TUTable* t = AddNew<TUTable>(*doc, *p, p->Fragments);
  t->Category = "content";
  AddNew<TUCol>(*doc, *t, t->Cols)->Width = CreateTUSize(cuSize_Abs, 640);
  TURow* row = AddNew<TURow>(*doc, *t, t->Rows);
  row->MinHeight = 700.0;
  TUCell* cell = AddNew<TUCell>(*doc, *row, row->Cells);
  cell->Category = "content";
  cell->BorderStyle.fill(cuBorder_None);
  // The parts are cloned because the source table keeps its own. The cast relies on the clone of
  // an area part being an area part again.
  for (const TUAreaPart* part : table.Parts.Items())
    cell->AddTo(cell->Parts, TUPtr<TUAreaPart>(static_cast<TUAreaPart*>(part->Clone().release())));
  // The clones take identifiers of the new document.
  for (TUObject* o : cell->Children()) o->ID = doc->NewID();
  p->AddTo(p->Fragments, TUEdit::CreateDefaultEOP(doc->NewID(), 8.0, "Arial"));
  return doc;
}

// The extension is compared in upper case with its dot, so "a.mp3" and "a.Mp3" both count as
// sound.
bool IsSound(const fs::path& file) {
  const std::string ext = platform::UpperCase(platform::ExtractFileExt(platform::FromFsPath(file)));
  return ext == ".WAV" || ext == ".MP3";
}

// The numbered file of a print job beside the chosen one: "x.pdf", "x-2.pdf", "x-3.pdf", ...
fs::path JobFile(const fs::path& base, int job) {
  if (job <= 1) return base;
  fs::path file = base;
  // Only the last extension is split off and the folder is kept: job 2 of "a.b.pdf" becomes
  // "a.b-2.pdf".
  file.replace_filename(base.stem().string() + "-" + std::to_string(job) + base.extension().string());
  return file;
}

}  // namespace

// Builds the data tree AutoFormat is given for the printed table: a root with maxid "0" and five
// sections without any entries.
std::unique_ptr<TXMLElement> EmptyXData() {
  auto root = std::make_unique<TXMLElement>();
  root->SetFElementName("document");
  root->SetFAttr("maxid", "0");
  for (const char* name : {"structure", "multimedia", "tables", "illustrations", "changes"})
    root->AddItem()->SetFElementName(name);
  return root;
}

// ---- the design

TCataloguesViewerFrame::TCataloguesViewerFrame(QWidget* Owner, const TPelkFrameViewFactory& ViewFactory)
    : QWidget(Owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  MainPelkPanel = new QFrame(this);
  MainPelkPanel->setFrameShape(QFrame::Box);
  layout->addWidget(MainPelkPanel);
  auto* mainLayout = new QVBoxLayout(MainPelkPanel);
  mainLayout->setContentsMargins(1, 1, 1, 1);

  // Made without a parent, like RealPelkPanel below; the splitter becomes the owner of both when
  // they are added to it.
  IllustrPanel = new QFrame;
  IllustrPanel->setFrameShape(QFrame::Box);
  auto* illustrLayout = new QVBoxLayout(IllustrPanel);
  illustrLayout->setContentsMargins(1, 1, 1, 1);
  illustrLayout->setSpacing(0);
  TopPanel = new QWidget(IllustrPanel);
  TopPanel->setFixedHeight(kTopPanelHeight);
  auto* topLayout = new QHBoxLayout(TopPanel);
  topLayout->setContentsMargins(6, 4, 6, 4);
  IllustrLabel = new QLabel(QString::fromUtf8("Иллюстрации:"), TopPanel);
  IllustrComboBox = new QComboBox(TopPanel);
  IllustrComboBox->setMinimumWidth(250);
  topLayout->addWidget(IllustrLabel);
  topLayout->addWidget(IllustrComboBox);
  topLayout->addStretch(1);
  auto* line = new QFrame(TopPanel);
  line->setFrameShape(QFrame::HLine);
  illustrLayout->addWidget(TopPanel);
  illustrLayout->addWidget(line);

  pelk_ = ViewFactory ? ViewFactory(IllustrPanel) : nullptr;
  // The other methods use pelk_ without testing it, so a frame without a document view must not
  // come into being.
  if (!pelk_) throw EObservedException("OEGeneral_InternalError", kUnit, "TCataloguesViewerFrame", {"no document view"});
  pelk_->Widget()->setMinimumSize(1, 1);
  illustrLayout->addWidget(pelk_->Widget(), 1);
  pelk_->OnWishToOpenPara = [this](const std::string& link) { PelkWishToOpenPara(link); };

  RealPelkPanel = new QFrame;
  auto* realLayout = new QVBoxLayout(RealPelkPanel);
  realLayout->setContentsMargins(0, 0, 0, 0);
  catalogueViewer_ = new TKavrCatalogueViewer(RealPelkPanel);
  realLayout->addWidget(catalogueViewer_);

  // The illustration panel above the catalogue viewer, split by a thin splitter.
  illustrSplitter_ = new QSplitter(Qt::Vertical, MainPelkPanel);
  illustrSplitter_->setHandleWidth(kSplitterWidth);
  illustrSplitter_->setChildrenCollapsible(true);
  illustrSplitter_->addWidget(IllustrPanel);
  illustrSplitter_->addWidget(RealPelkPanel);
  // Only the table panel is kept from collapsing. The upper panel can be dragged shut, which
  // IllustrSplitterMoved takes as closing the illustration.
  illustrSplitter_->setCollapsible(1, false);
  mainLayout->addWidget(illustrSplitter_);
  connect(illustrSplitter_, &QSplitter::splitterMoved, this, [this] {
    GuardedCall(kUnit, "IllustrSplitterMoved", [&] { IllustrSplitterMoved(); });
  });
  // This signal also comes when code changes the index, so Open blocks it while filling the box
  // and calls the handler itself afterwards.
  connect(IllustrComboBox, &QComboBox::currentIndexChanged, this, [this] {
    GuardedCall(kUnit, "IllustrComboBoxChange", [&] { IllustrComboBoxChange(); });
  });
  MainPelkPanel->installEventFilter(this);
}

// The illustration form has the top-level window as its parent, not this frame, so it has to be
// released here. The table viewer is a child widget destroyed only after this body, so its
// selection callback is cut to keep it from reaching a half-destroyed frame.
TCataloguesViewerFrame::~TCataloguesViewerFrame() {
  FreeIllustrationForm(true);
  catalogueViewer_->OnItemSelected = nullptr;
}

// The event is only watched, not consumed, so the panel still handles its own resize.
bool TCataloguesViewerFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MainPelkPanel && event->type() == QEvent::Resize) MainPelkPanelResize();
  return QWidget::eventFilter(watched, event);
}

void TCataloguesViewerFrame::MainPelkPanelResize() {
  const int h = illustrSplitter_->height();
  // Two thirds go to the upper panel, and subtracting keeps the sum exact: a height of 700 gives
  // 467 and 233. Every resize of the panel sets this division again, replacing one made by
  // dragging.
  illustrSplitter_->setSizes({h - h / 3, h / 3});
  SplitNemboPanels();
}

// ---- opening

void TCataloguesViewerFrame::OpenWithItem(const std::shared_ptr<IPDatabase>& Database,
                                          const std::shared_ptr<IPSection>& Section, const std::string& Code) {
  std::shared_ptr<IPDocument> item;
  // Looks only at direct children and stops at the first catalogue item with this code. A null
  // section skips the loop, and without a match the issue opens with no item selected.
  for (int i = 0; Section && i < Section->GetCount() && !item; ++i) {
    auto doc = std::dynamic_pointer_cast<IPDocument>(Section->GetChildren(i));
    if (doc && doc->GetDocumentType() == pdtCatalogItem && doc->GetRSRV1() == Code) item = std::move(doc);
  }
  Open(Database, Section, item);
}

void TCataloguesViewerFrame::Open(const std::shared_ptr<IPDatabase>& Database,
                                  const std::shared_ptr<IPSection>& Section, const std::shared_ptr<IPDocument>& Item) {
  database_ = Database;
  if (!database_ || !Section) return;
  catalogueViewer_->OnOpenFile = [this](QObject*, const fs::path& file) { CatalogueOpenFile(file); };
  catalogueViewer_->OnGetLinkName = [this](QObject*, const std::string& link) { return LinkName(link); };
  catalogueViewer_->OnOpenLink = [this](QObject*, const std::string& link) {
    if (OnOpenLink) OnOpenLink(link);
  };
  catalogueViewer_->OnItemSelected = [this](QObject*, const TXMLElement* item) { CatalogueItemSelected(item); };

  const fs::path design = database_->GetDesignDir();
  // The flag is set before loading, so the file is tried once per frame. If it is missing,
  // codificationXML_ stays null and later calls end at the check below.
  if (!codificationLoaded_) {
    codificationLoaded_ = true;
    if (const auto file = platform::ExistingStoredName(design, "codific\\codific.xml"))
      codificationXML_ = LoadXMLFromFile(*file);
  }
  // The element name is data: it stays inside the template folder.
  const auto folder = platform::ExistingStoredName(design, "template\\" + Section->GetEName());
  // Leaves before section_, templateFolder_ or the panels are touched, so an issue already open
  // stays on display.
  if (!folder || !platform::IsConfinedName(Section->GetEName()) || !fs::is_directory(*folder) || !codificationXML_)
    return;
  templateFolder_ = *folder;

  // Asking for the issue already shown only moves the selection; the table, the illustration list
  // and an open illustration are not rebuilt.
  if (open_ && section_ && section_->GetID() == Section->GetID()) {
    catalogueViewer_->SelectItem(Item);
    return;
  }
  section_ = Section;
  // The former issue's illustration goes before the table is reloaded, so a selection raised from
  // here on cannot be matched against its products.
  CloseIllustration();
  catalogueViewer_->Open(database_, section_, templateFolder_, codificationXML_.get(), nullptr, true);
  ShowEmptyCard();

  {
    fillingCombo_ = true;
    const QSignalBlocker block(IllustrComboBox);
    IllustrComboBox->clear();
    // Entry 0 stands for the card, so illustration n of the viewer's list sits at index n + 1;
    // IllustrComboBoxChange subtracts the one again.
    IllustrComboBox->addItem(QString::fromUtf8("Карточка"));
    for (const auto& doc : catalogueViewer_->Illustrations()) IllustrComboBox->addItem(platform::ToQString(doc->GetName()));
    IllustrComboBox->setCurrentIndex(0);
    fillingCombo_ = false;
  }
  if (const auto file = platform::ExistingStoredName(templateFolder_, "RusTempl\\index.sgm")) {
    TUPtr<TUDocument> templ;
    try {
      templ = TUInOut::LoadUDocumentFromPath(*file);
    } catch (...) {
      // A template that cannot be read is reported but does not stop the opening; templ stays null
      // and the card entry stays chosen.
      NotifyCaughtException(std::current_exception(), kUnit, "TCataloguesViewerFrame.Open");
    }
    // With 8 objects or fewer in the template the first illustration is chosen instead of the
    // card, provided there is one; with 9 the card stays.
    if (templ && ObjectCount(*templ) <= kSmallCard && !catalogueViewer_->Illustrations().empty()) {
      const QSignalBlocker block(IllustrComboBox);
      IllustrComboBox->setCurrentIndex(1);
    }
  }
  // The signals were blocked above, so the choice is carried out here, exactly once.
  IllustrComboBoxChange();
  open_ = true;
  // Selected last, when an illustration form may already exist, so that the item's product can be
  // marked in it as well.
  if (Item) catalogueViewer_->SelectItem(Item);
}

// Does nothing when no issue is open, so OnAudioClosed is raised once per opened issue. Dropping
// section_ and open_ makes a later Open of the same issue load it in full.
void TCataloguesViewerFrame::Close() {
  if (!open_) return;
  catalogueViewer_->Close();
  CloseIllustration();
  ShowEmptyCard();
  open_ = false;
  section_.reset();
  if (OnAudioClosed) OnAudioClosed();
}

// A blank card is still a document: one paragraph with a single text element in it.
void TCataloguesViewerFrame::ShowEmptyCard() {
  TUPtr<TUDocument> doc = TUDocument::CreateDefault();
  TUParagraph* p = AddNew<TUParagraph>(*doc, *doc, doc->Parts);
  p->AddTo(p->Fragments, TUEdit::CreateDefaultEOP(doc->NewID(), 13.333333333, "Arial"));
  pelk_->OpenUDocument(*doc);
}

// ---- the card and the illustrations

void TCataloguesViewerFrame::CatalogueItemSelected(const TXMLElement* Item) {
  // Blanked first, so that an item without a card, or no item at all, does not leave the previous
  // item's card on display.
  ShowEmptyCard();
  if (!Item || !database_) return;
  const auto doc = std::dynamic_pointer_cast<IPDocument>(database_->GetNodeByID(Item->GetFAttr("item_id")));
  if (doc && doc->GetDocumentType() == pdtCatalogItem) {
    TUPtr<TUDocument> card =
        GetCatalogueItemDocument(Item, doc->GetDirectory(), templateFolder_, codificationXML_.get(),
                                 [this](const std::string& link) { return LinkName(link); }, true);
    if (card) pelk_->OpenUDocument(*card);
  }
  TNemboForm* form = illustrationForm_;
  if (!form || !illustrationXML_) return;
  // IllustrComboBoxChange wrote the illustration document's identifier into this attribute; the
  // item's places name the illustration they belong to by the same identifier.
  const std::string schema = illustrationXML_->GetFAttr("kavrid");
  for (int i = 0; i < Item->GetFCount(); ++i) {
    const TXMLElement* attr = Item->GetFItems(i);
    if (attr->GetFAttr("attr_type") != kAttrIllustration) continue;
    for (int k = 0; k < attr->GetFCount(); ++k) {
      const TXMLElement* place = attr->GetFItems(k);
      if (place->GetFAttr("schema_id") != schema) continue;
      const TXMLElement* product = FindFirstXMLAttr("id", place->GetFAttr("product_id"), illustrationXML_.get());
      if (product && form->NodeOf(product)) {
        form->ProductTree->setCurrentItem(form->NodeOf(product));
        // A single note is selected at once; with several, none is picked here.
        if (form->NoteList->count() == 1) form->NoteList->setCurrentRow(0);
      }
      // The first place on this illustration decides, even when its product is not found in the
      // tree.
      return;
    }
  }
}

void TCataloguesViewerFrame::IllustrComboBoxChange() {
  const int index = IllustrComboBox->currentIndex();
  // An index of -1 means the box has no current entry, and while Open fills the box the entries do
  // not yet match the list.
  if (fillingCombo_ || index < 0) return;
  if (index == 0) {
    CloseIllustration();
    return;
  }
  const auto& illustrations = catalogueViewer_->Illustrations();
  if (index - 1 >= static_cast<int>(illustrations.size())) return;
  const std::shared_ptr<IPDocument>& doc = illustrations[index - 1];
  const fs::path folder = doc->GetDirectory();
  const auto file = folder.empty() ? std::nullopt : platform::ExistingStoredName(folder, "illustration.xml");
  if (!file) return;
  CloseIllustration();
  illustrationXML_ = LoadXMLFromFile(*file);
  if (!illustrationXML_) return;
  // Kept in the loaded tree so that CatalogueItemSelected can tell which illustration is open.
  illustrationXML_->SetFAttr("kavrid", doc->GetID());
  const std::string itemID = doc->GetItemID();
  // For other kinds the card view stays, since CloseIllustration has just shown it again and no
  // form is made.
  if (itemID != "#ipamodel" && itemID != "#illustration") return;
  TNemboForm* form = itemID == "#ipamodel" ? new TNemboForm(window()) : new TGNemboForm(window());
  illustrationForm_ = form;
  // The card view gives up its place in the panel to the form's controls; CloseIllustration shows
  // it again.
  pelk_->Widget()->hide();
  form->MoveControlsTo(IllustrPanel);
  form->Marker->hide();
  form->OnOpenLink = [this](const std::string& link) { IllustrationOpenLink(link); };
  // The illustration's content element names the picture and holds the products.
  const TXMLElement* content = illustrationXML_->GetFItems(0);
  form->OpenNemboForm(content ? content : illustrationXML_.get(), folder, true, "");
  SplitNemboPanels();
  // The item may have been selected before the illustration was opened, so the selection is
  // replayed to mark its product.
  if (const TXMLElement* item = catalogueViewer_->SelectedItem()) CatalogueItemSelected(item);
}

void TCataloguesViewerFrame::SplitNemboPanels() {
  if (!illustrationForm_) return;
  // The cast holds because the constructor gave this panel a vertical box layout.
  auto* box = static_cast<QBoxLayout*>(IllustrPanel->layout());
  const int h = IllustrPanel->height();
  box->setStretchFactor(illustrationForm_->PicturePanel, 2);
  box->setStretchFactor(illustrationForm_->ItemsPanel, 1);
  // Without a minimum height both parts can shrink with the panel and keep the two to one
  // division.
  illustrationForm_->PicturePanel->setMinimumHeight(0);
  illustrationForm_->ItemsPanel->setMinimumHeight(0);
  illustrationForm_->PicturePanel->resize(IllustrPanel->width(), h - h / 3);
  illustrationForm_->ItemsPanel->resize(IllustrPanel->width(), h / 3);
}

void TCataloguesViewerFrame::IllustrSplitterMoved() {
  // A panel less than 4 pixels high counts as dragged shut.
  if (IllustrPanel->height() < kSplitterWidth) {
    CloseIllustration();
    return;
  }
  SplitNemboPanels();
}

void TCataloguesViewerFrame::FreeIllustrationForm(bool Now) {
  // The member is cleared before the release begins, so code running during the release finds no
  // form to use.
  ReleaseIllustrationForm(std::exchange(illustrationForm_, nullptr), Now);
}

// With no illustration open this only makes the card view visible, so callers need not check
// first.
void TCataloguesViewerFrame::CloseIllustration() {
  FreeIllustrationForm(false);
  illustrationXML_.reset();
  pelk_->Widget()->show();
}

// ---- links and files

void TCataloguesViewerFrame::PelkWishToOpenPara(const std::string& Link) {
  if (OnOpenLink) OnOpenLink(Link);
}

// A link inside an illustration only moves the selection in the table, which then refreshes the
// card. Targets other than catalogue items are ignored.
void TCataloguesViewerFrame::IllustrationOpenLink(const std::string& Link) {
  if (!OnResolveLink) return;
  const auto doc = std::dynamic_pointer_cast<IPDocument>(OnResolveLink(Link));
  if (doc && doc->GetDocumentType() == pdtCatalogItem) catalogueViewer_->SelectItem(doc);
}

std::string TCataloguesViewerFrame::LinkName(const std::string& Link) {
  return OnGetLinkName ? OnGetLinkName(this, Link) : std::string();
}

void TCataloguesViewerFrame::CatalogueOpenFile(const fs::path& FileName) {
  // Without an audio handler a sound file takes the same way as any other file.
  if (IsSound(FileName) && OnPlayAudio) {
    OnPlayAudio(FileName);
    return;
  }
  platform::GuardedShellOpen(FileName, database_ ? database_->GetDirectory() : FileName.parent_path());
}

// ---- printing

void TCataloguesViewerFrame::Print(const TPageData& PageData) {
  if (!open_) return;
  auto form = std::make_unique<TPrintForm>(this);
  printForm_ = form.get();
  if (form->Execute(0)) {
    // The chosen name is kept apart because PrintJob overwrites the form's PdfFile for each job.
    // Empty means that the form's file name is left alone.
    pdfBase_ = form->IsPdfChoice() ? form->PdfFile : std::nullopt;
    jobNumber_ = 0;
    try {
      PrintCatalogue(*form, PageData);
    } catch (...) {
      // The job is aborted; what was printed before it stays printed.
      NotifyCaughtException(std::current_exception(), kUnit, "TCataloguesViewerFrame.Print");
    }
  }
  printForm_ = nullptr;
}

void TCataloguesViewerFrame::PrintJob(TPrintForm& Form, TUDocuments& Pages, const TPageData& PageData) {
  // Counted before use, so the first job is 1 and keeps the chosen name; the second, for "x.pdf",
  // goes to "x-2.pdf".
  ++jobNumber_;
  if (pdfBase_) Form.PdfFile = JobFile(*pdfBase_, jobNumber_);
  Form.Print(Pages, PageData);
}

void TCataloguesViewerFrame::PrintCatalogue(TPrintForm& Form, const TPageData& PageData) {
  std::error_code ec;
  if (templateFolder_.empty() || !fs::is_directory(templateFolder_, ec) || !section_ || !database_) return;
  const TXMLElement* structure = section_->GetCatalogueStructure();
  if (!structure) return;
  const TIvrelLinkName linkName = [this](const std::string& link) { return LinkName(link); };

  // When no table comes back, the items are still printed, and the first card then becomes job 1.
  if (TUPtr<TUDocument> table = GetCatalogueTable(*database_, section_, templateFolder_, codificationXML_.get(),
                                                  linkName, true, true, true, false)) {
    TUPtr<TUDocument> doc = PrintableTable(*table);
    // The printable document holds clones, so the original can be freed before the formatting and
    // page preparation.
    table.reset();
    {
      const auto xdata = EmptyXData();
      AutoFormat(doc.get(), xdata.get(), true, "");
    }
    std::unique_ptr<TUDocuments> pages;
    TPrintPreparator preparator;
    preparator.Prepare(std::move(doc), PageData, pages, true);
    // Prepare takes over the document and returns the pages through its parameter, which may stay
    // null.
    if (pages) PrintJob(Form, *pages, PageData);
  }

  // The items: a card of more than a few objects is printed, and only below it the walk goes on.
  struct TLevel {
    const TXMLElement* Element;
    int Next;
  };
  std::vector<TLevel> stack{{structure, 0}};
  while (!stack.empty()) {
    TLevel& top = stack.back();
    if (top.Next >= top.Element->GetFCount()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before any check, so each "continue" below goes to the next sibling and
    // cannot repeat this one.
    const TXMLElement* child = top.Element->GetFItems(top.Next++);
    const auto doc = std::dynamic_pointer_cast<IPDocument>(database_->GetNodeByID(child->GetFAttr("idref")));
    const fs::path folder = doc ? doc->GetDirectory() : fs::path();
    // A child that is no document or has no folder is left out together with everything below it;
    // the same goes for the later checks.
    if (folder.empty() || !fs::is_directory(folder, ec)) continue;
    const auto file = platform::ExistingStoredName(folder, "CatalogueItemMain.xml");
    std::unique_ptr<TXMLElement> attributes = file ? LoadXMLFromFile(*file) : nullptr;
    if (!attributes) continue;
    TUPtr<TUDocument> card = GetCatalogueItemDocument(attributes.get(), folder, templateFolder_,
                                                      codificationXML_.get(), linkName, true);
    attributes.reset();
    if (!card) continue;
    card->Folder = platform::FromFsPath(folder);
    // A card of 8 objects is neither printed nor followed downwards; one of 9 is printed and its
    // children are visited.
    if (ObjectCount(*card) <= kSmallCard) continue;
    // Each card is a print job of its own and, unlike the table, goes to the form without the page
    // preparation.
    TUDocuments pages;
    pages.Add(std::move(card));
    PrintJob(Form, pages, PageData);
    // Must stay the last step of the loop, since push_back can move the elements and leave "top"
    // dangling. At the depth limit the card is still printed, but its children are not visited.
    if (static_cast<int>(stack.size()) < kIvrelMaxDepth) stack.push_back({child, 0});
  }
}

// ---- the main window's catalogue frame

namespace {

// Adapts the frame to the interface the main window knows: calls go down to the frame, events come
// back up.
class TCataloguesBrowserViewer : public TBrowserCatalogueViewer {
 public:
  explicit TCataloguesBrowserViewer(QWidget* owner) : frame_(new TCataloguesViewerFrame(owner, PelkReadingViews())) {
    // The forwarding functions look up the handler when an event arrives, so the main window can
    // set or change its handlers after this object is made.
    frame_->OnGetLinkName = [this](QObject* sender, const std::string& target) {
      return OnGetLinkName ? OnGetLinkName(sender, target) : std::string();
    };
    frame_->OnOpenLink = [this](const std::string& target) {
      if (OnOpenLink) OnOpenLink(target);
    };
    frame_->OnPlayAudio = [this](const fs::path& file) {
      if (OnPlayAudio) OnPlayAudio(file);
    };
    frame_->OnAudioClosed = [this] {
      if (OnAudioClosed) OnAudioClosed();
    };
    frame_->OnResolveLink = [this](const std::string& link) {
      return LinkResolver ? LinkResolver(link) : std::shared_ptr<IPNode>();
    };
  }
  // The owner widget may destroy the frame first. The QPointer is null then, and deleting null
  // does nothing.
  ~TCataloguesBrowserViewer() override { delete frame_.data(); }

  QWidget* Widget() override { return frame_; }
  void OpenCatalogue(const std::shared_ptr<IPDatabase>& Database, const std::shared_ptr<IPSection>& Issue,
                     const std::string& ItemCode) override {
    // An empty code means no particular item; it must not reach OpenWithItem, which would select
    // an item whose RSRV1 is empty.
    if (ItemCode.empty())
      frame_->Open(Database, Issue, nullptr);
    else
      frame_->OpenWithItem(Database, Issue, ItemCode);
  }
  void Close() override { frame_->Close(); }
  bool IsOpen() const override { return frame_ && frame_->IsOpen(); }
  void Print(const TBrowserPrintRequest& Request) override {
    // The page data is filled from the request for this call, so the frame keeps none of it
    // between prints.
    TPageData data;
    FillPageData(Request.Issue, platform::FromFsPath(Request.LogoFile), Request.CodificationXML, data);
    frame_->Print(data);
  }

 private:
  QPointer<TCataloguesViewerFrame> frame_;
};

}  // namespace

// Has the signature of TCatalogueViewerFactory. The caller owns the returned object, while its
// frame is also a child widget of Owner.
std::unique_ptr<TBrowserCatalogueViewer> MakeBrowserCatalogueViewer(QWidget* Owner) {
  return std::make_unique<TCataloguesBrowserViewer>(Owner);
}
