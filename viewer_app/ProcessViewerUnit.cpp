/*
 * Turns an XML process into linked page documents and shows them one at a time in a document view.
 * Open lets BuildPages collect the steps with their connectors and resolved targets, then shows
 * the start page. BuildPage renders one step as a table, whose choices carry step ids as links; a
 * followed link comes back through OnWishToOpenPara to ShowPage, which builds the next page. The
 * pages and the form hold bare pointers into the XML tree, so the tree must stay alive and
 * unchanged while they are in use.
 */
#include "ProcessViewerUnit.h"

#include <QVBoxLayout>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "Kelm_SDK_Edit.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnit = "ProcessViewerUnit";
// The three sizes are 13 1/3 written with different precision. Merging them would change the
// numbers stored in the runs.
constexpr double S1 = 13.33333333;       // end-of-paragraph runs
constexpr double S2 = 13.333333333;      // "Далее", "Работа завершена"
constexpr double S3 = 13.333333333333;   // bullets, "Назад", "В начало", blanks
const TUColor B1{0, 45, 180};
const TUColor B2{0, 0, 255};

// The parts of a process are found by child position and not by element name: 0 and 1 hold the
// steps, 4 the connectors, 5 the starts. A null process gives null, which CountOf turns into 0, so
// loops over it do not run.
const TXMLElement* Position(const TXMLElement* process, int index) {
  return process ? process->GetFItems(index) : nullptr;
}
int CountOf(const TXMLElement* e) { return e ? e->GetFCount() : 0; }

// Every object of a page takes a fresh ID from the page document.
template <class T, class L>
T* AddNew(TUDocument& doc, TUObject& owner, L& list) {
  auto object = T::CreateDefault();
  object->ID = doc.NewID();
  // The list becomes the owner; the returned pointer is for filling the object in.
  return owner.AddTo(list, std::move(object));
}

TUParagraph* NewParagraph(TUDocument& doc, TUCell& cell) { return AddNew<TUParagraph>(doc, cell, cell.Parts); }

TUChars* AddRun(TUDocument& doc, TUParagraph& p, const std::string& text, const char* font, double size) {
  TUChars* run = AddNew<TUChars>(doc, p, p.Fragments);
  run->Text = text;
  run->Font = font;
  run->Size = size;
  return run;
}

void AddEop(TUDocument& doc, TUParagraph& p) {
  p.AddTo(p.Fragments, TUEdit::CreateDefaultEOP(doc.NewID(), S1, "Arial"));
}

TURow* AddRow(TUDocument& doc, TUTable& table, int cells) {
  TURow* row = AddNew<TURow>(doc, table, table.Rows);
  row->MinHeight = 32.0;
  for (int i = 0; i < cells; ++i) {
    TUCell* cell = AddNew<TUCell>(doc, *row, row->Cells);
    // Cells start without borders; callers switch on the sides they need.
    cell->BorderStyle.fill(cuBorder_None);
  }
  return row;
}

void AddCol(TUDocument& doc, TUTable& table, TUSizeType type, double width) {
  AddNew<TUCol>(doc, table, table.Cols)->Width = CreateTUSize(type, width);
}

TUFile* AttachFile(TUDocument& doc, TUMediaBlock& block, const fs::path& file) {
  auto f = TUFile::CreateDefault();
  f->ID = doc.NewID();
  f->Name = platform::FromFsPath(file);
  f->AbsPath = true;
  return block.SetChild(block.File, std::move(f));
}

}  // namespace

// ---- the page list

namespace {

// The lookups of one process, built once: the first element of every "id" (pre-order, the process included) and
// the connectors of position 4 by their "from", in connector order.
class TProcessIndex {
 public:
  // Walks the tree with its own stack instead of recursion. The index keeps pointers to the
  // elements, not copies.
  explicit TProcessIndex(const TXMLElement* process) {
    if (!process) return;
    std::vector<const TXMLElement*> stack{process};
    while (!stack.empty()) {
      const TXMLElement* e = stack.back();
      stack.pop_back();
      // emplace does not overwrite, so with duplicate ids the element met first stays.
      if (const std::string id = e->GetFAttr("id"); !id.empty()) byID_.emplace(id, e);
      // Pushed last to first so that they pop in document order: for children A and B, A and all
      // below it are visited before B.
      for (int i = e->GetFCount() - 1; i >= 0; --i) stack.push_back(e->GetFItems(i));
    }
    const TXMLElement* connectors = Position(process, 4);
    for (int i = 0; i < CountOf(connectors); ++i)
      byFrom_[connectors->GetFItems(i)->GetFAttr("from")].push_back(connectors->GetFItems(i));
  }
  const TXMLElement* Find(const std::string& id) const {
    const auto it = byID_.find(id);
    return it == byID_.end() ? nullptr : it->second;
  }
  const std::vector<const TXMLElement*>& From(const std::string& id) const {
    // The result is a reference, so an unknown id needs an empty list that outlives the call.
    static const std::vector<const TXMLElement*> none;
    const auto it = byFrom_.find(id);
    return it == byFrom_.end() ? none : it->second;
  }
  // Follows a connector to its target and passes through "sync" elements by the first exit of
  // each: a connector to a sync whose first exit leads to step A resolves to A. The result is null
  // for an unknown id, a sync without exits or a cycle.
  const TXMLElement* Resolve(const TXMLElement* connector) const {
    const TXMLElement* target = Find(connector->GetFAttr("to"));
    std::unordered_set<const TXMLElement*> passed;
    while (target && target->ElementName == "sync") {
      if (!passed.insert(target).second) return nullptr;  // a cycle of bars leads nowhere
      const auto& exits = From(target->GetFAttr("id"));
      if (exits.empty()) return nullptr;
      target = Find(exits.front()->GetFAttr("to"));
    }
    return target;
  }

 private:
  std::unordered_map<std::string, const TXMLElement*> byID_;
  std::unordered_map<std::string, std::vector<const TXMLElement*>> byFrom_;
};

}  // namespace

const TXMLElement* ResolveTarget(const TXMLElement* Process, const TXMLElement* Connector) {
  if (!Process || !Connector) return nullptr;
  // Indexes the whole process for this one lookup; BuildPages shares a single index among all its
  // connectors.
  return TProcessIndex(Process).Resolve(Connector);
}

std::string StartPageID(const TTkPages& Pages) {
  std::string id;
  for (const TTkPageData& page : Pages)
    if (!page.StartMark.empty() && page.StartMark == page.Step->GetFAttr("id")) id = page.StartMark;
  return id;
}

TTkPages BuildPages(const TXMLElement* Process) {
  TTkPages pages;
  const TProcessIndex index(Process);
  const TXMLElement* starts = Position(Process, 5);
  // Only the first start element counts.
  const TXMLElement* start = starts ? starts->GetFItems(0) : nullptr;
  const std::string startID = start ? start->GetFAttr("id") : "";
  // The steps a connector from the start leads to.
  std::unordered_set<std::string> started;
  // The ids are taken as written in "to", without passing through sync elements.
  if (!startID.empty())
    for (const TXMLElement* c : index.From(startID)) started.insert(c->GetFAttr("to"));
  for (int position : {0, 1}) {
    const TXMLElement* steps = Position(Process, position);
    for (int s = 0; s < CountOf(steps); ++s) {
      TTkPageData page;
      page.Step = steps->GetFItems(s);
      const std::string stepID = page.Step->GetFAttr("id");
      // Connectors with an empty "from" are indexed under the empty key, and a step without an id
      // would pick them up here.
      if (!stepID.empty()) {
        for (const TXMLElement* connector : index.From(stepID)) {
          page.Connectors.push_back(connector);
          // Targets runs parallel to Connectors, and BuildPage reads both with one index. An
          // unresolved target is therefore stored as null and not left out.
          page.Targets.push_back(index.Resolve(connector));
        }
        if (started.contains(stepID)) page.StartMark = stepID;
      }
      pages.push_back(std::move(page));
    }
  }
  const std::string first = StartPageID(pages);
  // The start page changes places with the first one, and the others stay where they are: A, B, C
  // with only C marked becomes C, B, A.
  if (!pages.empty() && !first.empty())
    for (std::size_t i = 1; i < pages.size(); ++i)
      if (pages[i].Step->GetFAttr("id") == first) {
        std::swap(pages[0], pages[i]);
        break;
      }
  return pages;
}

// Parses Text as SGM markup and appends the result to Cell. False means that parsing threw or gave
// no document; the cell is then untouched.
bool AddMarkup(TUCell& Cell, const std::string& Text, const std::string& Link, bool SetLink) {
  TUPtr<TUDocument> parsed;
  try {
    platform::TMemoryStream stream(Text + "\r\n");
    parsed = TUDocument::CreateFromStream(stream, cuKelmFormat_SGM);
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "AddMarkup");
    return false;
  }
  if (!parsed) return false;
  // Text without content parses to one paragraph that holds just its end mark. That counts as
  // success, but nothing is added to the cell.
  const bool onlyEmpty = parsed->Parts.Count() == 1 && [&] {
    const auto* p = dynamic_cast<const TUParagraph*>(parsed->Parts[0]);
    return p && p->Fragments.Count() == 1 && TUEdit::IsEop(p->Fragments[0]);
  }();
  if (onlyEmpty) return true;
  // The parts belong to the parsed document, which is freed on return, so the cell gets clones.
  for (const TUAreaPart* part : parsed->Parts.Items())
    Cell.AddTo(Cell.Parts, TUPtr<TUAreaPart>(static_cast<TUAreaPart*>(part->Clone().release())));
  // A non-empty Link colours the runs even when SetLink is false; they then look like a link but
  // lead nowhere.
  if (!Link.empty())
    for (TUObject* object : Cell.Children())
      if (auto* run = dynamic_cast<TUChars*>(object)) {
        run->Color = B2;
        if (SetLink) run->Link = Link;
      }
  return true;
}

// ---- the form

TProcessViewerForm::TProcessViewerForm(QWidget* owner, const TPelkFrameViewFactory& ViewFactory) : QWidget(owner) {
  hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pelk_ = ViewFactory ? ViewFactory(this) : nullptr;
  // Reached both for an empty factory and for one that returns null, so the rest of the form can
  // rely on having a view.
  if (!pelk_) throw EObservedException("OEGeneral_InternalError", kUnit, "TProcessViewerForm", {"no document view"});
  layout->addWidget(pelk_->Widget());
  pelk_->OnWishToOpenPara = [this](const std::string& link) { PelkWishToOpenPara(link); };
}

TProcessViewerForm::~TProcessViewerForm() {
  // The callback captures this form, and child widgets are destroyed only after this body has run.
  if (pelk_) pelk_->OnWishToOpenPara = nullptr;
}

// Replaces the process and everything derived from it. Without a start page startID_ is empty,
// ShowPage finds nothing to build and the view keeps its content.
void TProcessViewerForm::Open(const TXMLElement* Process, const fs::path& Folder, const fs::path& IconFile) {
  process_ = Process;
  folder_ = Folder;
  iconFile_ = IconFile;
  pages_ = BuildPages(Process);
  startID_ = StartPageID(pages_);
  // A fresh history keeps the back link from leading into the process opened before.
  history_ = std::make_unique<TBFEngine>();
  shownID_.clear();
  ShowPage(startID_);
}

void TProcessViewerForm::PelkWishToOpenPara(const std::string& Link) {
  GuardedCall(kUnit, "PelkWishToOpenPara", [&] { ShowPage(Link); });
}

void TProcessViewerForm::ShowPage(const std::string& ID) {
  TUPtr<TUDocument> doc = BuildPage(ID);
  // An unknown id leaves both the view and shownID_ as they were.
  if (!doc) return;
  pelk_->OpenUDocument(*doc);
  // Set last, so that an exception while building or opening keeps the previous id.
  shownID_ = ID;
}

// Builds the document for one step: a two-column table with rows for title, text, attachment and
// choices. It also records a visit in the history, so calling it is not free of side effects.
// Returns null for an empty or unknown id, or before Open.
TUPtr<TUDocument> TProcessViewerForm::BuildPage(const std::string& ID) {
  const TTkPageData* page = nullptr;
  for (const TTkPageData& p : pages_)
    if (!ID.empty() && p.Step->GetFAttr("id") == ID) page = &p;
  if (!page || !history_) return nullptr;
  const TXMLElement* step = page->Step;

  TUPtr<TUDocument> docPtr = TUDocument::CreateDefault();
  TUDocument& doc = *docPtr;
  doc.ID = "1";
  doc.Folder = platform::FromFsPath(folder_);
  TUParagraph* outer = AddNew<TUParagraph>(doc, doc, doc.Parts);
  outer->HAlign = cuHAlign_Center;
  TUTable* table = AddNew<TUTable>(doc, *outer, outer->Fragments);
  AddCol(doc, *table, cuSize_Abs, 50);
  AddCol(doc, *table, cuSize_Abs, 500);

  // The title.
  TURow* title = AddRow(doc, *table, 2);
  TUCell* iconCell = title->Cells[0];
  iconCell->BorderStyle[cuSide_Bottom] = cuBorder_Solid;
  iconCell->BorderColor[cuSide_Bottom] = iconCell->BorderColor[cuSide_Right] = B1;
  TUParagraph* iconPara = NewParagraph(doc, *iconCell);
  TUImage* icon = AddNew<TUImage>(doc, *iconPara, iconPara->Fragments);
  icon->Width = CreateTUSize(cuSize_Auto, 100);
  AttachFile(doc, *icon, iconFile_);
  AddEop(doc, *iconPara);
  TUCell* nameCell = title->Cells[1];
  nameCell->BorderStyle[cuSide_Bottom] = cuBorder_Solid;
  nameCell->BorderColor[cuSide_Bottom] = nameCell->BorderColor[cuSide_Left] = B1;
  TUParagraph* namePara = NewParagraph(doc, *nameCell);
  namePara->Margin[cuSide_Left] = 30.0;
  // The title comes from the "name" of the process's parent element and is empty when there is no
  // parent.
  const TXMLElement* illustration = process_ ? process_->Parent : nullptr;
  TUChars* name = AddRun(doc, *namePara, platform::UpperCase(illustration ? illustration->GetFAttr("name") : ""),
                         "Tahoma", 18.0);
  name->Bold = true;
  name->Color = B1;

  // The step's text.
  TURow* textRow = AddRow(doc, *table, 2);
  // The left cell reaches down over the text, attachment and choices rows, which is why those rows
  // fill only Cells[1].
  textRow->Cells[0]->RowSpan = 3;
  // The result is ignored: text that cannot be parsed leaves the cell empty and the page is still
  // built.
  if (const std::string text = step->GetFAttr("text"); !text.empty()) AddMarkup(*textRow->Cells[1], text, "", false);

  // The attachment, a file of the issue folder by its name.
  TURow* attachRow = AddRow(doc, *table, 2);
  TUParagraph* attachPara = NewParagraph(doc, *attachRow->Cells[1]);
  attachPara->HAlign = cuHAlign_Center;
  // Any directory part is dropped, so the name is looked up directly in folder_. If it is not
  // found, the row keeps an empty paragraph.
  const std::string attachName = platform::ExtractFileName(step->GetFAttr("attach"));
  if (const auto file = attachName.empty() ? std::nullopt : platform::ResolveStoredName(folder_, attachName)) {
    // Upper-cased so that ".mpg" and ".MPG" both give a video; every other extension is treated as
    // an image.
    const std::string ext = platform::UpperCase(platform::ExtractFileExt(attachName));
    TUMediaBlock* block = nullptr;
    if (ext == ".MPEG" || ext == ".MPG") {
      TUVideo* video = AddNew<TUVideo>(doc, *attachPara, attachPara->Fragments);
      video->AutoStart = true;
      block = video;
    } else {
      block = AddNew<TUImage>(doc, *attachPara, attachPara->Fragments);
    }
    block->Width = block->Height = CreateTUSize(cuSize_Auto, 100);
    AttachFile(doc, *block, *file);
  }

  // The choices.
  history_->Visit(ID);
  const bool isStart = ID == startID_;
  TURow* choiceRow = AddRow(doc, *table, 2);
  TUParagraph* choicePara = NewParagraph(doc, *choiceRow->Cells[1]);
  choicePara->Margin[cuSide_Left] = choicePara->Margin[cuSide_Right] = 50.0;
  // The navigation row is part of this table, so a step without connectors gets neither choices
  // nor navigation.
  if (!page->Connectors.empty()) {
    TUTable* choices = AddNew<TUTable>(doc, *choicePara, choicePara->Fragments);
    AddCol(doc, *choices, cuSize_Abs, 30);
    AddCol(doc, *choices, cuSize_Rel, 450);
    for (std::size_t i = 0; i < page->Connectors.size(); ++i) {
      const TXMLElement* connector = page->Connectors[i];
      const TXMLElement* target = page->Targets[i];
      TURow* row = AddRow(doc, *choices, 2);
      TUParagraph* bulletPara = NewParagraph(doc, *row->Cells[0]);
      // In the Symbol font this byte is the bullet sign; another font would show a different
      // character.
      AddRun(doc, *bulletPara, "\xB7", "Symbol", S3)->Bold = true;
      TUCell* cell = row->Cells[1];
      // An unresolved target gives an empty id, and AddMarkup then leaves the caption as plain
      // text.
      const std::string targetID = target ? target->GetFAttr("id") : "";
      const bool toEnd = target && target->ElementName == "end";
      // An "activity" with a single way on shows a fixed word instead of the connector's caption.
      // With two connectors, or for another kind of step, each caption becomes the link.
      if (!toEnd && step->ElementName == "activity" && page->Connectors.size() == 1) {
        TUParagraph* p = NewParagraph(doc, *cell);
        // The UTF-8 literals are converted to Cp1251 before they are stored in a run.
        TUChars* next = AddRun(doc, *p, platform::Cp1251FromUtf8(u8"Далее"), "Arial", S2);
        next->Bold = true;
        next->Color = B2;
        next->Link = targetID;
        AddEop(doc, *p);
      } else if (!toEnd) {
        AddMarkup(*cell, connector->GetFAttr("caption"), targetID, true);
      } else {
        // The caption gets the link colour but no link, and a bold closing line follows it.
        AddMarkup(*cell, connector->GetFAttr("caption"), targetID, false);
        TUParagraph* p = NewParagraph(doc, *cell);
        AddRun(doc, *p, platform::Cp1251FromUtf8(u8"Работа завершена"), "Arial", S2)->Bold = true;
        AddEop(doc, *p);
      }
    }
    TURow* nav = AddRow(doc, *choices, 2);
    nav->Cells[0]->ColSpan = 2;
    TUParagraph* navPara = NewParagraph(doc, *nav->Cells[0]);
    const auto navLink = [&](std::u8string_view text, const std::string& link) {
      TUChars* run = AddRun(doc, *navPara, platform::Cp1251FromUtf8(text), "Arial", S3);
      run->Underline = true;
      run->Color = B2;
      run->Link = link;
      // Blanks in a run of their own separate the links without being underlined.
      AddRun(doc, *navPara, "     ", "Arial", S3);
    };
    // The start page gets neither link. After going from start page A to B, the second link leads
    // to A, and the first appears only if the history can go back.
    if (history_->CanBack() && !isStart) navLink(u8"Назад", history_->PreviousID());
    if (!isStart) navLink(u8"В начало", startID_);
    AddEop(doc, *navPara);
  }
  // The end marks come after the nested tables, which are fragments of these paragraphs, so each
  // mark stays last.
  AddEop(doc, *choicePara);
  AddEop(doc, *outer);
  return docPtr;
}
