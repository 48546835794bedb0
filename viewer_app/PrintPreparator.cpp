/*
 * Turns a loaded document into page documents ready for printing, and gathers the chapter, title
 * and footer data that go with them. Prepare takes over the source, BuildContent copies its
 * content cell into a work document in uniform black text with numbered headings and lists of
 * contents, tables and figures, and Paginate and FramePages make the pages from it. The Process
 * methods write into the shared CurrentCell, so code that redirects it must put it back. Headings
 * and captions leave ID pairs in Placements, from which Prepare fills in the page numbers once
 * pagination has settled them.
 */
#include "PrintPreparator.h"

#include "Kavr_Codification_Utils.h"
#include "Kelm_SDK_Edit.h"
#include "ObservedExceptions.h"
#include "Platform_Numbers.h"
#include "Platform_Text.h"
#include "Plix_SDK_BitmapRegistry.h"
#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PlixBuilder.h"

using namespace print_sizes;

namespace {

const char* const kUnit = "PrintPreparator";

// Accepts plain digits only: an empty text, a sign or a blank gives false. Callers check this
// before converting, so "-1" or "+5" does not pass as a number.
bool IsDecimal(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

void Borderless(TUCell* cell) {
  cell->BorderStyle.fill(cuBorder_None);
}

// Skips parts of other kinds and gives null for a null cell or one without a paragraph.
TUParagraph* FirstParagraph(const TUCell* cell) {
  if (!cell) return nullptr;
  for (TUAreaPart* part : cell->Parts)
    if (auto* p = dynamic_cast<TUParagraph*>(part)) return p;
  return nullptr;
}

std::string Lower(const std::string& s) { return platform::LowerCase(s); }

}  // namespace

// Col is a position in the row's own cell list, and the bound is that row's cell count, so rows of
// different length are handled. A null table or an index outside the range gives null.
TUCell* CellAt(const TUTable* Table, int Row, int Col) {
  if (!Table || Row < 0 || Row >= Table->Rows.Count()) return nullptr;
  const TURow* row = Table->Rows[Row];
  return Col >= 0 && Col < row->Cells.Count() ? row->Cells[Col] : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Page data

std::string ChapterNumber(const std::shared_ptr<IPSection>& Section, const TXMLElement* Codification) {
  if (!Section) return {};
  auto parent = std::dynamic_pointer_cast<IPSection>(Section->GetParent());
  if (!parent) return {};
  const std::string states = parent->GetRSRV2();
  if (states.empty()) return {};
  TKavrCodeFieldStates list = StrToFieldStates(states);
  std::string number;
  for (const auto& state : list) {
    if (!state || !Codification) continue;
    const TXMLElement* field =
        FindFirstXMLAttr("id", state->FieldID, const_cast<TXMLElement*>(Codification));
    if (!field || field->GetFAttr("chpnum") != "1") continue;
    int value = 0;
    if (!IsDecimal(state->Text) || !platform::TryStrToInt(state->Text, value) || value <= 0) continue;
    number += "." + platform::IntToStr(value);
  }
  return number.empty() ? number : number.substr(1);
}

// Sizes, chapter and title are set in every case. The footer is filled only when the section has a
// parent and a status; otherwise the footer fields keep what the caller passed in.
void FillPageData(const std::shared_ptr<IPSection>& Section, const std::string& LogoPath,
                  const TXMLElement* Codification, TPageData& PageData) {
  PageData.Language = 0;
  PageData.BodyWidth = 710;
  PageData.BodyHeight = 910;
  PageData.Chapter.clear();
  try {
    // Chapter was cleared beforehand, so when the field states cannot be read the failure is
    // reported and the rest of the page data is still filled, with an empty chapter.
    PageData.Chapter = ChapterNumber(Section, Codification);
  } catch (const std::exception& e) {
    NotifyExceptionObserver("OEViewer_WrongFieldStates", kUnit, "FillPageData", {e.what()});
  }
  PageData.Title = Section ? platform::Trim(Section->GetName()) : std::string();
  if (!Section) return;
  auto parent = std::dynamic_pointer_cast<IPSection>(Section->GetParent());
  std::shared_ptr<IPDMIDStat> stat = parent ? Section->GetDMIDStat() : nullptr;
  if (!stat) return;
  TFooterData& f = PageData.Footer;
  f.Code = parent->GetRSRV1();
  f.Applic = stat->GetApplic();
  f.IssueDate = stat->GetIssDate();
  const std::string issue = stat->GetIssNo();
  // Drops the first character, so "001" prints as "01". The empty check is needed because
  // substr(1) on an empty string throws.
  f.IssueNo = issue.empty() ? issue : issue.substr(1);
  f.Reserve = 60;
  f.Security.clear();
  const std::string security = stat->GetSecurity();
  int value = -1;
  // The text is trimmed before both the check and the conversion, so " 2 " selects the third
  // class. A number outside 0 to 4 leaves Security empty without a report; text that is not a
  // number is reported.
  if (IsDecimal(platform::Trim(security)) && platform::TryStrToInt(platform::Trim(security), value)) {
    static const char8_t* const kClasses[] = {u8"Несекретно", u8"Для служебного пользования", u8"Секретно",
                                              u8"Совершенно секретно", u8"Государственная тайна"};
    if (value >= 0 && value <= 4) f.Security = platform::Cp1251FromUtf8(kClasses[value]);
  } else {
    NotifyExceptionObserver("OEViewer_WrongSecurity", kUnit, "FillPageData", {security});
  }
  f.HeaderHeight = 70;
  f.FooterHeight = 70;
  f.Logo = LogoPath;
}

// The chapter number wins over the title, and the fallback text is used when both are empty.
std::string PrintJobTitle(const TPageData& PageData) {
  const std::string& name = !PageData.Chapter.empty() ? PageData.Chapter : PageData.Title;
  if (name.empty()) return platform::Cp1251FromUtf8(u8"Halvo Builder | ''Безымянный''");
  return "Halvo Builder | ''" + name + "''";
}

// ---------------------------------------------------------------------------------------------------------------
// Lists

TUDocument* TUDocuments::Items(int Index) const {
  return Index >= 0 && Index < Count() ? items_[static_cast<std::size_t>(Index)].get() : nullptr;
}

bool TUDocuments::DeleteLast() {
  if (items_.empty()) return false;
  items_.pop_back();
  return true;
}

// Frees the document that held the place. With an index outside the list nothing changes and the
// document passed in is not stored.
void TUDocuments::Replace(int Index, TUPtr<TUDocument> Document) {
  if (Index >= 0 && Index < Count()) items_[static_cast<std::size_t>(Index)] = std::move(Document);
}

void TNumberPlacements::Add(const std::string& EntryID, const std::string& PageCellID) {
  auto r = std::make_unique<TNumberPlacementRecord>();
  r->EntryID = EntryID;
  r->PageCellID = PageCellID;
  // Count() is read before the record is appended, so it is the index the record is about to get:
  // 0 for the first. Both lookups must be filled before items_ grows.
  byEntry_[EntryID].push_back(Count());
  byCell_[PageCellID].push_back(Count());
  items_.push_back(std::move(r));
}

// Several records may share an ID. Those already marked EntryDone are passed over, so a repeated
// search finds the next open one in the order of adding. Index is left untouched when the result
// is false.
bool TNumberPlacements::FindEntry(const std::string& ID, int& Index) const {
  auto it = byEntry_.find(ID);
  if (it == byEntry_.end()) return false;
  for (int i : it->second) {
    const auto& r = items_[static_cast<std::size_t>(i)];
    if (!r->EntryDone && r->EntryID == ID) {
      Index = i;
      return true;
    }
  }
  return false;
}

// Works like FindEntry on the list cells, but a record counts here only while it is Pending.
bool TNumberPlacements::FindPageCell(const std::string& ID, int& Index) const {
  auto it = byCell_.find(ID);
  if (it == byCell_.end()) return false;
  for (int i : it->second) {
    const auto& r = items_[static_cast<std::size_t>(i)];
    if (r->Pending && r->PageCellID == ID) {
      Index = i;
      return true;
    }
  }
  return false;
}

TNumberPlacementRecord* TNumberPlacements::Items(int Index) const {
  return Index >= 0 && Index < Count() ? items_[static_cast<std::size_t>(Index)].get() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Preparator: content

TPrintPreparator::TPrintPreparator() : Builder(std::make_unique<TPlixBuilder>()) {
  // The titles stand in pairs, Russian then English, so a title's index is twice its kind plus the
  // language: the list of tables is kind 1, and in English it is 1 * 2 + 1 = 3. Keep the pairs
  // together when adding a title.
  static const char8_t* const kTitles[12] = {
      u8"Оглавление",          u8"Table of contents", u8"Перечень таблиц",     u8"List of tables",
      u8"Перечень иллюстраций", u8"List of figures",   u8"Конец модуля данных", u8"End of data module",
      u8"Действительно: ",     u8"Effectivity: ",     u8"Страница ",           u8"Page "};
  for (int i = 0; i < 12; ++i) Titles[i] = platform::Cp1251FromUtf8(kTitles[i]);
}

TPrintPreparator::~TPrintPreparator() { Clear(); }

void TPrintPreparator::Clear() {
  // The builder does not own these objects, so its pointers are cleared before the objects behind
  // them are freed.
  Builder->VDocument = nullptr;
  Builder->UDocument = nullptr;
  Builder->BitmapRegistry = nullptr;
  // The registry takes its hooks back from the images still registered, so it goes before the documents.
  Registry.reset();
  VDocument.reset();
  SourceDocument.reset();
  // These hold the list tables only until InsertTop moves them into the document, so they matter
  // here when a build stopped halfway.
  contentsOwned_.reset();
  tablesOwned_.reset();
  figuresOwned_.reset();
  WorkDocument.reset();
  // These raw pointers refer into the trees freed above and must not outlive them.
  ContentsTable = TablesTable = FiguresTable = nullptr;
  CurrentCell = nullptr;
  frameTables_.clear();
  Placements.Clear();
}

// The paragraph owns the new run; the returned pointer lets the caller set bold or italic on it
// afterwards.
TUChars* TPrintPreparator::AddRun(TUParagraph* P, const std::string& Text, double Size, const std::string& Style) {
  TUChars* run = P->AddTo(P->Fragments, TUChars::CreateDefault());
  run->ID = NewID();
  run->Font = "Arial";
  run->Size = Size;
  run->Style = Style;
  run->Text = Text;
  return run;
}

TUChars* TPrintPreparator::AddEop(TUParagraph* P, double Size) {
  return P->AddTo(P->Fragments, TUEdit::CreateDefaultEOP(NewID(), Size, "Arial"));
}

// Makes a table of three columns: number, title and page number, with the outer two 90 wide. It
// has no rows yet; the headings and captions add them later.
TUTable* TPrintPreparator::CreateListTable() {
  TUPtr<TUTable> t = TUTable::CreateDefault();
  t->ID = NewID();
  t->Width = CreateTUSize(cuSize_Rel, 100);
  t->VAlign = cuVAlign_Sub;
  for (const TUSize& w : {CreateTUSize(cuSize_Abs, 90), CreateTUSize(cuSize_Rel, 0), CreateTUSize(cuSize_Abs, 90)}) {
    TUCol* c = t->AddTo(t->Cols, TUCol::CreateDefault());
    c->ID = NewID();
    c->Width = w;
  }
  TUTable* raw = t.get();
  // Ownership goes by the order of calls: the first table made is the contents, the second the
  // tables and the third the figures. BuildContent has to create them in that order, or InsertTop
  // would print them under the wrong titles.
  if (!contentsOwned_) contentsOwned_ = std::move(t);
  else if (!tablesOwned_) tablesOwned_ = std::move(t);
  else figuresOwned_ = std::move(t);
  return raw;
}

// Takes over Document and frees it before returning. When there is no document, or BuildContent
// rejects its shape, Paginate is not reached and Pages stays as the caller passed it.
void TPrintPreparator::Prepare(TUPtr<TUDocument> Document, const TPageData& PageData,
                               std::unique_ptr<TUDocuments>& Pages, bool Quiet_) {
  PageData_ = PageData;
  Clear();
  // The reserve is kept free for the footer: a body of 910 with a reserve of 60 leaves 850.
  UsableHeight = PageData.BodyHeight - PageData.Footer.Reserve;
  Quiet = Quiet_;
  SourceDocument = std::move(Document);
  if (!SourceDocument) return;
  // Frees the source on each way out, including the early returns and an exception from
  // pagination.
  struct SourceGuard {
    TUPtr<TUDocument>& doc;
    ~SourceGuard() { doc.reset(); }
  } guard{SourceDocument};

  if (!BuildContent()) return;

  Paginate(Pages);
  if (!Pages) return;
  // Page numbers can be written only now, because an entry's page is unknown until the text, with
  // the lists in front of it, has been cut into pages.
  for (int i = 0; i < Placements.Count(); ++i) {
    TNumberPlacementRecord* r = Placements.Items(i);
    TUDocument* page = Pages->Items(r->PageCellPage);
    // A record whose list cell or page was not found is left without a number.
    if (!r->PageCell || !page) continue;
    TUParagraph* p = r->PageCell->AddTo(r->PageCell->Parts, TUParagraph::CreateDefault());
    // The cell now belongs to a page document, so the new objects take their IDs from that
    // document and not from the preparator.
    p->ID = page->NewID();
    p->HAlign = cuHAlign_Right;
    TUChars* run = p->AddTo(p->Fragments, TUChars::CreateDefault());
    run->ID = page->NewID();
    run->Font = "Arial";
    run->Size = Small;
    // EntryPage counts from 0, so a heading on the page with index 4 is listed as page 5.
    run->Text = platform::IntToStr(r->EntryPage + 1);
    p->AddTo(p->Fragments, TUEdit::CreateDefaultEOP(page->NewID(), Small, "Arial"));
  }
  // The Source marks that ProcessCaption searched for are not needed in the finished pages. They
  // are cleared before FramePages runs, so this loop does not touch what framing adds.
  for (int i = 0; i < Pages->Count(); ++i)
    for (TUObject* obj : Pages->Items(i)->Children())
      if (auto* run = dynamic_cast<TUChars*>(obj)) run->Source.clear();
  FramePages(*Pages);
}

// Expects the source to begin with a paragraph whose first fragment is a table with a "content"
// cell at row 0, column 0, and at least one more fragment after it. Another shape gives false
// before the list tables are made. The work document gets the same outer shape, so its text again
// sits in one "content" cell.
bool TPrintPreparator::BuildContent() {
  WorkDocument = TUDocument::CreateDefault();
  WorkDocument->ID = "0";
  WorkDocument->Folder = SourceDocument->Folder;

  if (SourceDocument->Parts.empty()) return false;
  auto* first = dynamic_cast<TUParagraph*>(SourceDocument->Parts[0]);
  if (!first || first->Fragments.Count() <= 1) return false;
  auto* sourceTable = dynamic_cast<TUTable*>(first->Fragments[0]);
  TUCell* sourceContent = CellAt(sourceTable, 0, 0);
  if (!sourceContent || sourceContent->Category != "content") return false;

  ContentsTable = CreateListTable();
  TablesTable = CreateListTable();
  FiguresTable = CreateListTable();

  TUParagraph* frame = WorkDocument->AddTo(WorkDocument->Parts, TUParagraph::CreateDefault());
  frame->ID = NewID();
  frame->HAlign = cuHAlign_Center;
  TUTable* body = frame->AddTo(frame->Fragments, TUTable::Create());
  body->ID = NewID();
  // frameTables_ collects the tables made here for layout, this body and the two-column wrappers,
  // as distinct from tables copied out of the document.
  frameTables_.push_back(body);
  body->VAlign = cuVAlign_Sub;
  body->Width = CreateTUSize(cuSize_Auto, 0);
  body->Height = CreateTUSize(cuSize_Auto, 0);
  TUCol* col = body->AddTo(body->Cols, TUCol::CreateDefault());
  col->ID = NewID();
  col->Width = CreateTUSize(cuSize_Abs, PageData_.BodyWidth);
  TURow* row = body->AddTo(body->Rows, TURow::CreateDefault());
  row->ID = NewID();
  // A short text still stretches the body to the full usable height.
  row->MinHeight = UsableHeight;
  TUCell* content = row->AddTo(row->Cells, TUCell::CreateDefault());
  content->ID = NewID();
  Borderless(content);
  content->Category = "content";
  AddEop(frame, 8)->Style = "paragraph";
  CurrentCell = content;

  for (TUAreaPart* part : sourceContent->Parts) {
    auto* p = dynamic_cast<TUParagraph*>(part);
    if (!p) continue;
    // This heading goes straight into the content cell over the full width. Other paragraphs get a
    // wrapper table with a 90 wide column for the heading number and a second one for the text.
    if (p->Style == "sidehead0") {
      // Paragraphs with a single fragment or none are skipped by the next branch, as they hold at
      // most the end mark or one lone fragment.
      ProcessParagraph(p, "sidehead0", nullptr);
    } else if (p->Fragments.Count() > 1) {
      TUPtr<TUParagraph> wrapper = TUParagraph::CreateDefault();
      wrapper->ID = NewID();
      wrapper->Margin[cuSide_Top] = 0;
      wrapper->Margin[cuSide_Bottom] = 0;
      TUTable* t = wrapper->AddTo(wrapper->Fragments, TUTable::CreateDefault());
      t->ID = NewID();
      frameTables_.push_back(t);
      t->Width = CreateTUSize(cuSize_Rel, 100);
      t->VAlign = cuVAlign_Sub;
      for (const TUSize& w : {CreateTUSize(cuSize_Abs, 90), CreateTUSize(cuSize_Rel, 100)}) {
        TUCol* c = t->AddTo(t->Cols, TUCol::CreateDefault());
        c->ID = NewID();
        c->Width = w;
      }
      TURow* r = t->AddTo(t->Rows, TURow::CreateDefault());
      r->ID = NewID();
      TUCell* numberCell = r->AddTo(r->Cells, TUCell::CreateDefault());
      numberCell->ID = NewID();
      Borderless(numberCell);
      TUCell* textCell = r->AddTo(r->Cells, TUCell::CreateDefault());
      textCell->ID = NewID();
      Borderless(textCell);
      AddEop(wrapper.get(), Small);
      CurrentCell = textCell;
      // The wrapper is still detached here and joins the content only if something printable came
      // out; otherwise it is freed at the end of the block. CurrentCell goes back to content
      // first, so it does not point into a freed wrapper.
      const bool used = ProcessParagraph(p, "paragraph", numberCell);
      CurrentCell = content;
      if (used) content->AddTo(content->Parts, std::move(wrapper));
    }
  }
  // Comes last because the lists are complete only after the whole text has been walked.
  InsertTop(content);
  return true;
}

// Does the content stage of Prepare without cutting pages, and hands the work document to the
// caller. A missing or wrongly shaped source gives null.
TUPtr<TUDocument> TPrintPreparator::PrepareWorkDocument(TUPtr<TUDocument> Document, const TPageData& PageData) {
  PageData_ = PageData;
  Clear();
  UsableHeight = PageData.BodyHeight - PageData.Footer.Reserve;
  SourceDocument = std::move(Document);
  if (!SourceDocument) return nullptr;
  const bool shaped = BuildContent();
  SourceDocument.reset();
  if (!shaped) return nullptr;
  return std::move(WorkDocument);
}

void TPrintPreparator::InsertTop(TUCell* content) {
  // Counts the parts inserted so far, so the chapter, title and lists end up in that order in
  // front of the text already in the cell.
  int at = 0;
  auto line = [&](const std::string& style, const std::string& text, bool italic) {
    TUPtr<TUParagraph> p = TUParagraph::CreateDefault();
    p->ID = NewID();
    p->Style = style;
    p->HAlign = cuHAlign_Center;
    p->Margin[cuSide_Top] = 10;
    AddRun(p.get(), text, Large, style)->Italic = italic;
    AddEop(p.get(), Large);
    content->AddTo(content->Parts, std::move(p), at++);
  };
  if (!PageData_.Chapter.empty()) line("centerhead1", PageData_.Chapter, false);
  if (!PageData_.Title.empty()) line("centerhead2", PageData_.Title, true);
  TUPtr<TUTable>* lists[3] = {&contentsOwned_, &tablesOwned_, &figuresOwned_};
  for (int i = 0; i < 3; ++i) {
    TUPtr<TUTable>& table = *lists[i];
    // A list that got no entries is freed and its heading is left out too.
    if (!table || table->Rows.empty()) {
      table.reset();
      continue;
    }
    TUPtr<TUParagraph> heading = TUParagraph::CreateDefault();
    heading->ID = NewID();
    heading->Style = "sidehead0";
    heading->Margin[cuSide_Top] = 10;
    AddRun(heading.get(), Titles[i * 2 + PageData_.Language], Large, "sidehead0");
    AddEop(heading.get(), Large);
    content->AddTo(content->Parts, std::move(heading), at++);
    TUPtr<TUParagraph> holder = TUParagraph::CreateDefault();
    holder->ID = NewID();
    // The left margin of 90 equals the number column of the wrapper tables, which lines the list
    // up with the text.
    holder->Margin[cuSide_Left] = 90;
    holder->Margin[cuSide_Bottom] = 10;
    holder->AddTo(holder->Fragments, std::move(table));
    AddEop(holder.get(), Normal);
    content->AddTo(content->Parts, std::move(holder), at++);
  }
  // The tables are now owned by the document or freed, so further entries must not be added
  // through these pointers.
  ContentsTable = TablesTable = FiguresTable = nullptr;
}

// Counts up the asked level and resets the deeper ones. Headings of level 1, 2, 2, 1, 2 get "1",
// "1.1", "1.2", "2", "2.1". A skipped level shows as zero: level 3 straight after "2" gives
// "2.0.1". A level outside 1 to 9 gives an empty text.
std::string TPrintPreparator::NextHeadingNumber(int Level) {
  if (Level < 1 || Level > 9) return {};
  ++Levels[Level];
  std::string text = platform::IntToStr(Levels[1]);
  for (int i = 2; i <= Level; ++i) text += "." + platform::IntToStr(Levels[i]);
  for (int i = Level + 1; i <= 9; ++i) Levels[i] = 0;
  return text;
}

namespace {

// The heading styles: level, number top margin, size, bold, italic.
struct THeadingStyle {
  const char* Style;
  // Level 0 marks a heading that gets no number.
  int Level;
  double NumberTop;
  double Size;
  bool Bold, Italic;
};
constexpr THeadingStyle kHeadings[] = {
    {"centerhead2", 0, 0, Large, true, true}, {"sidehead0", 0, 0, Large, true, false},
    {"sidehead1", 1, 10, Large, true, false}, {"sidehead2", 2, 10, Normal, true, false},
    {"sidehead3", 3, 10, Small, true, false}, {"sidehead4", 4, 5, Small, false, false},
    {"sidehead5", 5, 5, Small, false, true},
};

}  // namespace

// Adds a copy of the paragraph to CurrentCell and tells whether it holds anything printable, which
// decides if the caller's wrapper is kept. Headings and captions go to their own methods by style.
// NumberCell is null inside tables and notices, and StyleName applies to the runs of ordinary
// paragraphs.
bool TPrintPreparator::ProcessParagraph(TUParagraph* Source, const std::string& StyleName, TUCell* NumberCell) {
  for (int i = 0; i < static_cast<int>(std::size(kHeadings)); ++i)
    if (Source->Style == kHeadings[i].Style) return ProcessHeading(Source, NumberCell, i);
  if (Source->Style == "caption") return ProcessCaption(Source);

  TUParagraph* p = CurrentCell->AddTo(CurrentCell->Parts, TUParagraph::CreateDefault());
  p->ID = NewID();
  p->HAlign = Source->HAlign;
  p->Margin = Source->Margin;
  p->Style = Source->Style;
  p->Revision = Source->Revision;
  bool used = false;
  for (TUFragment* f : Source->Fragments) {
    if (auto* t = dynamic_cast<TUTable*>(f)) {
      // The call stands before "|| used" on purpose: the other way round, once something was used
      // the table would not be copied at all. The image branch and the table loops follow the same
      // order.
      used = ProcessTable(p, t) || used;
    } else if (auto* image = dynamic_cast<TUImage*>(f)) {
      used = AddImage(p, image) || used;
    } else if (auto* c = dynamic_cast<TUChars*>(f)) {
      TUChars* run = p->AddTo(p->Fragments, CloneUObject(c));
      run->ID = NewID();
      run->Color = CreateTUColor(0, 0, 0);
      run->Size = Small;
      run->Style = StyleName;
      run->Underline = false;
      const std::string font = Lower(c->Font);
      // The symbol fonts are kept because their character codes stand for different signs in
      // Arial.
      run->Font = font == "symbol" ? "Symbol" : font == "wingdings" ? "Wingdings" : "Arial";
      // Once a paragraph has a text run, even just its end mark, this replaces the left margin
      // taken from the source.
      p->Margin[cuSide_Left] = 3;
      if (!TUEdit::IsEop(c) && !c->Text.empty()) used = true;
    }
  }
  return used;
}

// Numbers and lists the heading when its level is above 0 and there is a cell for the number, so a
// heading inside a table gets neither. Fragments that are not text are left out.
bool TPrintPreparator::ProcessHeading(TUParagraph* Source, TUCell* NumberCell, int StyleKind) {
  const THeadingStyle& style = kHeadings[StyleKind];
  TUCell* pageCell = nullptr;
  if (style.Level > 0 && NumberCell) {
    TUParagraph* number = NumberCell->AddTo(NumberCell->Parts, TUParagraph::CreateDefault());
    number->ID = NewID();
    number->Margin[cuSide_Top] = style.NumberTop;
    number->Style = Source->Style;
    TUChars* run = AddRun(number, NextHeadingNumber(style.Level), style.Size, Source->Style);
    run->Bold = style.Bold;
    run->Italic = style.Italic;
    AddEop(number, style.Size);
    pageCell = AddContentsEntry(run->Text, Source);
    // Page lookup goes by the number's paragraph, which shares a wrapper row with the heading
    // text. An unnumbered "centerhead2" is recorded further down by the heading paragraph itself.
    Placements.Add(number->ID, pageCell->ID);
  }
  TUParagraph* p = CurrentCell->AddTo(CurrentCell->Parts, TUParagraph::CreateDefault());
  p->ID = NewID();
  p->Margin = Source->Margin;
  p->Revision = Source->Revision;
  p->Style = Source->Style;
  if (Source->Style == "centerhead2") p->HAlign = cuHAlign_Center;
  bool used = false;
  for (TUFragment* f : Source->Fragments) {
    auto* c = dynamic_cast<TUChars*>(f);
    if (!c) continue;
    TUChars* run = p->AddTo(p->Fragments, CloneUObject(c));
    run->ID = NewID();
    run->Color = CreateTUColor(0, 0, 0);
    run->Font = "Arial";
    run->Size = style.Size;
    run->Style = Source->Style;
    run->Underline = false;
    // The style adds bold and italic but does not take them away, so a bold run inside a
    // "sidehead4" stays bold.
    if (style.Bold) run->Bold = true;
    if (style.Italic) run->Italic = true;
    if (!run->Text.empty() && !TUEdit::IsEop(run)) used = true;
  }
  if (Source->Style == "centerhead2") {
    pageCell = AddContentsEntry({}, Source);
    Placements.Add(p->ID, pageCell->ID);
  }
  return used;
}

// Prints the caption centred and lists it by the text that follows its marker, the first run whose
// Source is "table" or "ill". With runs "Table ", "7" as the marker and " Valves", the list gets
// "Valves".
bool TPrintPreparator::ProcessCaption(TUParagraph* Source) {
  int marker = -1;
  for (int i = 0; i < Source->Fragments.Count() && marker < 0; ++i)
    if (auto* c = dynamic_cast<TUChars*>(Source->Fragments[i]); c && (c->Source == "table" || c->Source == "ill"))
      marker = i;
  TUParagraph* p = CurrentCell->AddTo(CurrentCell->Parts, TUParagraph::CreateDefault());
  p->ID = NewID();
  p->HAlign = cuHAlign_Center;
  p->Margin = Source->Margin;
  p->Revision = Source->Revision;
  p->Style = Source->Style;
  bool used = false;
  std::string after;
  for (int i = 0; i < Source->Fragments.Count(); ++i) {
    auto* c = dynamic_cast<TUChars*>(Source->Fragments[i]);
    if (!c) continue;
    TUChars* run = p->AddTo(p->Fragments, CloneUObject(c));
    run->ID = NewID();
    run->Color = CreateTUColor(0, 0, 0);
    run->Font = "Arial";
    run->Size = Small;
    run->Style = Source->Style;
    if (!TUEdit::IsEop(run) && !run->Text.empty()) used = true;
    if (marker >= 0 && i > marker) after += c->Text;
  }
  // A caption without its marker prints as a centred line but gets no list entry.
  if (marker < 0 || after.empty()) return used;
  // The static cast holds because marker was set only where the dynamic cast to TUChars succeeded.
  auto* markerRun = static_cast<TUChars*>(Source->Fragments[marker]);
  // The list number comes from the running counter and not from the caption's own text.
  TUCell* pageCell = markerRun->Source == "table" ? AddListEntry(TablesTable, TableCount, after)
                                                  : AddListEntry(FiguresTable, FigureCount, after);
  Placements.Add(p->ID, pageCell->ID);
  return used;
}

TUCell* TPrintPreparator::NewListCell(TURow* Row) {
  TUCell* c = Row->AddTo(Row->Cells, TUCell::CreateDefault());
  c->ID = NewID();
  Borderless(c);
  // With a title that wraps over several lines, the number and the page stay level with its first
  // line.
  c->VCellAlign = cuVCellAlign_Top;
  return c;
}

// Adds a row to the contents and returns its last cell, left empty. Prepare puts the page number
// there, so the cell's ID has to go into Placements.
TUCell* TPrintPreparator::AddContentsEntry(const std::string& Number, TUParagraph* Source) {
  TURow* row = ContentsTable->AddTo(ContentsTable->Rows, TURow::CreateDefault());
  row->ID = NewID();
  auto cell = [&] { return NewListCell(row); };
  auto title = [&](TUCell* c) {
    TUParagraph* p = c->AddTo(c->Parts, TUParagraph::CreateDefault());
    p->ID = NewID();
    // The end mark is copied along with the other runs, so no AddEop is needed here.
    for (TUFragment* f : Source->Fragments)
      if (auto* ch = dynamic_cast<TUChars*>(f)) {
        TUChars* run = p->AddTo(p->Fragments, CloneUObject(ch));
        run->ID = NewID();
        run->Bold = run->Italic = run->Underline = false;
        run->Font = "Arial";
        run->Size = Small;
      }
  };
  if (Source->Style == "centerhead2") {
    TUCell* first = cell();
    first->ColSpan = 2;
    title(first);
    // The cell under the span is still created, so the row keeps three cells and the page number
    // lands in the third column.
    cell();
  } else {
    TUCell* number = cell();
    TUParagraph* p = number->AddTo(number->Parts, TUParagraph::CreateDefault());
    p->ID = NewID();
    AddRun(p, Number, Small, "paragraph");
    AddEop(p, Small);
    title(cell());
  }
  return cell();
}

// Adds a row with the next number and the trimmed text, and returns the empty page cell just as
// AddContentsEntry does. Counter belongs to the list, so tables and figures are numbered apart.
TUCell* TPrintPreparator::AddListEntry(TUTable* Table, int& Counter, const std::string& Text) {
  TURow* row = Table->AddTo(Table->Rows, TURow::CreateDefault());
  row->ID = NewID();
  auto cell = [&] { return NewListCell(row); };
  for (const std::string& text : {platform::IntToStr(++Counter), platform::Trim(Text)}) {
    TUCell* c = cell();
    TUParagraph* p = c->AddTo(c->Parts, TUParagraph::CreateDefault());
    p->ID = NewID();
    AddRun(p, text, Small);
    AddEop(p, Small);
  }
  return cell();
}

bool TPrintPreparator::AddImage(TUParagraph* Paragraph, TUImage* Image) {
  // Without a source type the image is left out and does not count as printable content.
  if (Image->SourceType.empty()) return false;
  TUImage* clone = Paragraph->AddTo(Paragraph->Fragments, CloneUObject(Image));
  clone->ID = NewID();
  // Category "0" fills the available width and "1" and "2" take automatic sizes. Other categories
  // keep the size set in the source.
  if (clone->Category == "0") {
    clone->Width = CreateTUSize(cuSize_Rel, 100);
    clone->Height = CreateTUSize(cuSize_Auto, 0);
  } else if (clone->Category == "1" || clone->Category == "2") {
    clone->Width = CreateTUSize(cuSize_Auto, 0);
    clone->Height = CreateTUSize(cuSize_Auto, 0);
  }
  if (clone->File) clone->File->ID = NewID();
  return true;
}

// Copies a table at full width with the source's column widths, spans and categories, then drops
// rows that came out empty. A table without a first cell is left out, and notices are rebuilt by
// ProcessNotice. The first cell's category decides whether the table gets header lines and rules.
bool TPrintPreparator::ProcessTable(TUParagraph* Paragraph, TUTable* Table) {
  if (Table->Category == "caution" || Table->Category == "note" || Table->Category == "warning")
    return ProcessNotice(Paragraph, Table);
  TUCell* origin = CellAt(Table, 0, 0);
  if (!origin) return false;
  const bool header = origin->Category == "tableheader";
  TUTable* copy = Paragraph->AddTo(Paragraph->Fragments, TUTable::CreateDefault());
  copy->ID = NewID();
  copy->Category = Table->Category;
  copy->VAlign = cuVAlign_Sub;
  copy->Width = CreateTUSize(cuSize_Rel, 100);
  copy->Height = CreateTUSize(cuSize_Auto, 0);
  for (TUCol* c : Table->Cols) {
    TUCol* col = copy->AddTo(copy->Cols, TUCol::CreateDefault());
    col->ID = NewID();
    col->Width = c->Width;
  }
  // A cell may contain another table, which brings the code back here through ProcessParagraph, so
  // the target cell is saved and restored around each cell.
  TUCell* saved = CurrentCell;
  bool used = false;
  bool stripe = true, ruled = false;
  for (TURow* sourceRow : Table->Rows) {
    // Once the first data row has its rule, the rule alternates from row to row.
    if (header && ruled) stripe = !stripe;
    TURow* row = copy->AddTo(copy->Rows, TURow::CreateDefault());
    row->ID = NewID();
    bool keep = false;
    for (TUCell* sourceCell : sourceRow->Cells) {
      TUCell* cell = row->AddTo(row->Cells, TUCell::CreateDefault());
      cell->ID = NewID();
      cell->Category = sourceCell->Category;
      cell->ColSpan = sourceCell->ColSpan;
      cell->RowSpan = sourceCell->RowSpan;
      Borderless(cell);
      const bool isHeader = header && sourceCell->Category == "tableheader";
      if (isHeader) {
        cell->BorderStyle[cuSide_Top] = cell->BorderStyle[cuSide_Bottom] = cuBorder_Solid;
        cell->BorderColor[cuSide_Bottom] = CreateTUColor(0, 0, 0);
        cell->BorderWidth[cuSide_Bottom] = 1.0;
      } else if (header && stripe) {
        cell->BorderStyle[cuSide_Top] = cuBorder_Solid;
        ruled = true;
      }
      CurrentCell = cell;
      for (TUAreaPart* part : sourceCell->Parts)
        if (auto* p = dynamic_cast<TUParagraph*>(part))
          used = ProcessParagraph(p, isHeader ? "tableheader" : "paragraph", nullptr) || used;
      CurrentCell = saved;
      // A row stays if a header cell has any part, or if some cell's first paragraph is more than
      // a lone end mark. A row of blank cells therefore goes.
      if (isHeader && !cell->Parts.empty()) keep = true;
      TUParagraph* first = FirstParagraph(cell);
      if (first && !(first->Fragments.Count() == 1 && TUEdit::IsEop(first->Fragments[0]))) keep = true;
    }
    if (!keep) FreeUObject(row);
  }
  // Runs after the empty rows are gone, so the closing line falls on the last row that is really
  // printed.
  if (header && !copy->Rows.empty())
    for (TUCell* cell : copy->Rows[copy->Rows.Count() - 1]->Cells) cell->BorderStyle[cuSide_Bottom] = cuBorder_Solid;
  const int rows = copy->Rows.Count();
  for (int r = 0; r < rows; ++r)
    for (TUCell* cell : copy->Rows[r]->Cells)
      if (cell->RowSpan > 1 && r + cell->RowSpan > rows) cell->RowSpan = rows - r;
  return used;
}

// Builds a new table with a title row and a text row in place of the source layout. The title is a
// fixed Russian word chosen by category; the text comes from the source cell at row 1, column 1.
// The result covers the text alone, so a notice with nothing but its title counts as unused.
bool TPrintPreparator::ProcessNotice(TUParagraph* Paragraph, TUTable* Table) {
  const std::string& kind = Table->Category;
  TUTable* t = Paragraph->AddTo(Paragraph->Fragments, TUTable::CreateDefault());
  t->ID = NewID();
  t->Category = kind;
  t->VAlign = cuVAlign_Sub;
  t->Width = CreateTUSize(cuSize_Rel, 100);
  t->Height = CreateTUSize(cuSize_Auto, 0);
  const bool note = kind == "note";
  // A note gets an extra column 24 wide, which indents its text under the title.
  if (note) {
    TUCol* c = t->AddTo(t->Cols, TUCol::CreateDefault());
    c->ID = NewID();
    c->Width = CreateTUSize(cuSize_Abs, 24);
  }
  TUCol* c = t->AddTo(t->Cols, TUCol::CreateDefault());
  c->ID = NewID();
  c->Width = CreateTUSize(cuSize_Rel, 100);
  auto newRow = [&]() {
    TURow* r = t->AddTo(t->Rows, TURow::CreateDefault());
    r->ID = NewID();
    return r;
  };
  auto newCell = [&](TURow* r, bool borderless) {
    TUCell* cell = r->AddTo(r->Cells, TUCell::CreateDefault());
    cell->ID = NewID();
    if (borderless) Borderless(cell);
    return cell;
  };
  TURow* titleRow = newRow();
  TUCell* titleCell = newCell(titleRow, true);
  TUParagraph* title = titleCell->AddTo(titleCell->Parts, TUParagraph::CreateDefault());
  title->ID = NewID();
  std::string textStyle;
  if (kind == "warning") {
    title->HAlign = cuHAlign_Center;
    title->Style = "warningtitle";
    TUChars* run = AddRun(title, platform::Cp1251FromUtf8(u8"ВНИМАНИЕ"), Normal, "warningtitle");
    run->Bold = run->Underline = true;
    TUChars* eop = AddEop(title, Normal);
    eop->Bold = eop->Underline = true;
    eop->Style = "warningtitle";
    textStyle = "warningtext";
  } else if (kind == "caution") {
    title->HAlign = cuHAlign_Center;
    AddRun(title, platform::Cp1251FromUtf8(u8"ПРЕДУПРЕЖДЕНИЕ"), Normal, "cautiontitle")->Bold = true;
    TUChars* eop = AddEop(title, Normal);
    eop->Bold = true;
    eop->Style = "cautiontitle";
    textStyle = "cautiontext";
  } else {
    title->HAlign = cuHAlign_Left;
    titleCell->ColSpan = 2;
    AddRun(title, platform::Cp1251FromUtf8(u8"Примечание"), Small, "notetitle")->Bold = true;
    TUChars* eop = AddEop(title, Small);
    eop->Bold = true;
    eop->Style = "notetitle";
    // Fills the column covered by the title's span, so both rows of a note have two cells.
    newCell(titleRow, false);
    textStyle = "notetext";
  }
  TURow* textRow = newRow();
  // The empty first cell is the indent; a warning or caution has one column and puts its text
  // straight into it.
  if (note) newCell(textRow, true);
  TUCell* textCell = newCell(textRow, true);
  bool used = false;
  // Without such a cell the text row stays empty and the result is false.
  if (TUCell* source = CellAt(Table, 1, 1)) {
    TUCell* saved = CurrentCell;
    CurrentCell = textCell;
    for (TUAreaPart* part : source->Parts)
      if (auto* p = dynamic_cast<TUParagraph*>(part)) used = ProcessParagraph(p, textStyle, nullptr) || used;
    // Puts back the cell the surrounding paragraph was being written to, so what follows the
    // notice does not land inside it.
    CurrentCell = saved;
  }
  return used;
}
