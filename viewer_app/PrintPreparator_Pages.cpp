// Pagination of the working document and the header and footer frames of the pages.
#include <QImage>
#include <algorithm>
#include <cmath>

#include "Kelm_SDK_Edit.h"
#include "Platform_Numbers.h"
#include "Platform_Services.h"
#include "Platform_Text.h"
#include "Plix_SDK_BitmapRegistry.h"
#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PlixBuilder.h"
#include "Plix_SDK_Utils.h"
#include "PrintPreparator.h"

using namespace print_sizes;

namespace {

// Positions closer than this count as the same (rounding of the layout).
constexpr double kEps = 0.5;

// Clones are renumbered from the document they go into, so IDs of the working document are not
// carried into a page.
void Renumber(TUObject* Object, TUDocument* Document) {
  Object->ID = Document->NewID();
  for (TUObject* child : Object->Children()) child->ID = Document->NewID();
}

// Accepts nil and returns nil for a cell without a paragraph, so callers can chain it directly
// onto CellAt.
TUParagraph* FirstParagraphOf(const TUCell* cell) {
  if (!cell) return nullptr;
  for (TUAreaPart* part : cell->Parts)
    if (auto* p = dynamic_cast<TUParagraph*>(part)) return p;
  return nullptr;
}

// True for a paragraph with no fragments or with just its end run. The cutting code uses it to
// drop copies that received nothing.
bool OnlyEop(const TUParagraph* p) {
  return p->Fragments.empty() || (p->Fragments.Count() == 1 && TUEdit::IsEop(p->Fragments[0]));
}

// Two shapes count as headings: a table of two or more columns whose cell (0, 1) starts with a
// paragraph with "head" anywhere in its style, and a run whose own paragraph style begins with
// "sidehead" or "centerhead". Nil gives false.
bool IsHeading(const TUObject* obj) {
  if (auto* t = dynamic_cast<const TUTable*>(obj)) {
    if (t->Rows.empty() || t->Cols.Count() <= 1) return false;
    const TUParagraph* p = FirstParagraphOf(CellAt(t, 0, 1));
    return p && p->Style.find("head") != std::string::npos;
  }
  if (auto* c = dynamic_cast<const TUChars*>(obj)) {
    auto* p = dynamic_cast<const TUParagraph*>(c->Parent);
    return p && (p->Style.rfind("sidehead", 0) == 0 || p->Style.rfind("centerhead", 0) == 0);
  }
  return false;
}

// A caption is recognised by shape: one row, two columns, a "caption" paragraph in the second
// cell, and a second fragment whose Source equals marker. Callers pass "table" or "ill", so the
// builder of the working document has to keep that order of fragments.
bool IsCaptionTable(const TUTable* t, const char* marker) {
  if (!t || t->Cols.Count() != 2 || t->Rows.Count() != 1) return false;
  const TUParagraph* p = FirstParagraphOf(CellAt(t, 0, 1));
  if (!p || p->Style != "caption" || p->Fragments.Count() <= 1) return false;
  auto* run = dynamic_cast<const TUChars*>(p->Fragments[1]);
  return run && run->Source == marker;
}

// Searches in reading order from cell (Row, Col). Col applies to the starting row alone, and later
// rows are searched from their first cell. Empty cells and empty paragraphs are passed over, and
// nil means nothing is left in the table.
TUFragment* FirstFragmentFrom(const TUTable* t, int Row, int Col) {
  for (int r = std::max(Row, 0); r < t->Rows.Count(); ++r) {
    const TURow* row = t->Rows[r];
    for (int c = r == Row ? std::max(Col, 0) : 0; c < row->Cells.Count(); ++c)
      for (TUAreaPart* part : row->Cells[c]->Parts)
        if (auto* p = dynamic_cast<TUParagraph*>(part); p && !p->Fragments.empty()) return p->Fragments[0];
  }
  return nullptr;
}

// Steps to the next fragment in reading order. With descend it enters tables and moves on from a
// finished cell to the next one. Without it the step stays in the list of the fragment's own
// paragraph and gives nil at its end.
TUFragment* NextFragment(TUFragment* f, bool descend) {
  if (!f) return nullptr;
  if (auto* t = dynamic_cast<TUTable*>(f); t && descend) {
    if (TUFragment* inner = FirstFragmentFrom(t, 0, 0)) return inner;
    // A table without any fragment is stepped over as if it were a single fragment.
    return NextFragment(t, false);
  }
  auto* p = dynamic_cast<TUParagraph*>(f->Parent);
  if (!p) return nullptr;
  const int at = p->Fragments.IndexOf(f);
  if (at >= 0 && at + 1 < p->Fragments.Count()) return p->Fragments[at + 1];
  TUListBase* list = p->ParentList;
  if (!list) return nullptr;
  for (int i = list->IndexOf(p) + 1; i < list->Count(); ++i)
    if (auto* next = dynamic_cast<TUParagraph*>(list->ObjectAt(i)); next && !next->Fragments.empty())
      return next->Fragments[0];
  auto* cell = dynamic_cast<TUCell*>(p->Parent);
  if (!descend || !cell) return nullptr;
  auto* row = dynamic_cast<TURow*>(cell->Parent);
  auto* table = row ? dynamic_cast<TUTable*>(row->Parent) : nullptr;
  if (!table) return nullptr;
  const int r = table->Rows.IndexOf(row), c = row->Cells.IndexOf(cell);
  TUFragment* next = nullptr;
  if (c + 1 < row->Cells.Count()) next = FirstFragmentFrom(table, r, c + 1);
  else if (r + 1 < table->Rows.Count()) next = FirstFragmentFrom(table, r + 1, 0);
  // Once the table is exhausted the walk resumes behind it, one level up. Because descend is false
  // here, a table with nothing after it in its list ends the walk with nil instead of climbing
  // further.
  return next ? next : NextFragment(table, false);
}

// Returns the next run or block that shows something. Tables themselves are skipped but their
// cells are not, since each step descends.
TUFragment* NextContent(TUFragment* f) {
  // Bounded by the document: each step moves forward in reading order.
  for (f = NextFragment(f, true); f && (TUEdit::IsEop(f) || dynamic_cast<TUTable*>(f)); f = NextFragment(f, true)) {
  }
  return f;
}

TUChars* AddEopTo(TUParagraph* p, TUDocument* doc, double size) {
  return p->AddTo(p->Fragments, TUEdit::CreateDefaultEOP(doc->NewID(), size, "Arial"));
}

}  // namespace

// Cuts the column, laid out once, into pages by sliding a window from PageTop to PageTop +
// PageHeight over it. Every page walks the working document from the start and copies what lies in
// the window. The Cut methods return true when the page is full, and they may shorten or stretch
// PageHeight on the way. The next window starts where the final one ended, so a changed height
// moves content to another page without a new layout.
class TPrintPagination {
 public:
  TPrintPagination(TPrintPreparator& prep, TUDocuments& pages) : P(prep), Pages(pages) {}

  void Run() {
    Measure();
    const double total = P.VDocument->MainBlock ? P.VDocument->MainBlock->Height : 0;
    for (;;) {
      // Reset for each page, because cutting the previous one may have changed the height.
      PageHeight = P.UsableHeight;
      TUPtr<TUDocument> page = TUDocument::CreateDefault();
      page->Folder = P.WorkDocument->Folder;
      Pages.Add(std::move(page));
      const bool full = CutPage();
      // A page that got no parts, or one paragraph with at most its end run, is removed. The next
      // page then takes over its index, so page numbers stay without gaps.
      TUDocument* last = Pages.Last();
      if (last->Parts.empty() ||
          (last->Parts.Count() == 1 && dynamic_cast<TUParagraph*>(last->Parts[0]) &&
           static_cast<TUParagraph*>(last->Parts[0])->Fragments.Count() <= 1))
        Pages.DeleteLast();
      if (!full) break;
      // Pagination always advances: a window cut to nothing moves on by a whole page.
      PageTop += PageHeight > kEps ? PageHeight : P.UsableHeight;
      // Ends the loop even if the cutting still reports more. With a column of 2500 and full
      // windows of 1000 the pages start at 0, 1000 and 2000, and 3000 stops it.
      if (PageTop > total + kEps) break;
    }
    if (PendingCaption && Pages.Count() > 0) {
      // A caption no table followed stays where it stood: at the end.
      TUDocument* last = Pages.Last();
      // The caption goes into cell (0, 0) of the page's first table. If the last page lacks that
      // shape, the caption is not placed.
      auto* para = last->Parts.empty() ? nullptr : dynamic_cast<TUParagraph*>(last->Parts[0]);
      auto* body = para && !para->Fragments.empty() ? dynamic_cast<TUTable*>(para->Fragments[0]) : nullptr;
      if (TUCell* content = CellAt(body, 0, 0)) PlaceCaption(content, nullptr);
    }
  }

 private:
  // Lays out the whole working document once and indexes the blocks. It has to run before any
  // cutting, since every position is read from this layout. The registry, the layout and the
  // builder's pointers belong to the preparator and are released by Paginate.
  void Measure() {
    QImage blank(1, 1, QImage::Format_RGB32);
    blank.fill(Qt::white);
    P.Registry = std::make_unique<TBitmapRegistry>(P.WorkDocument.get(), 10'000'000, blank);
    P.VDocument = std::make_unique<TVDocument>();
    P.VDocument->Scale_PPL = 1.0;
    P.VDocument->BitmapRegistry = P.Registry.get();
    P.Builder->VDocument = P.VDocument.get();
    P.Builder->UDocument = P.WorkDocument.get();
    P.Builder->BitmapRegistry = P.Registry.get();
    P.Builder->PageWidth = P.PageData_.BodyWidth;
    // Images are registered before the layout is built, as the builder works with this registry.
    for (TUObject* obj : P.WorkDocument->Children())
      if (auto* image = dynamic_cast<TUImage*>(obj)) P.Registry->Add(image);
    P.Builder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
    if (P.VDocument->MainBlock) Index(P.VDocument->MainBlock.get());
  }

  // The blocks of every object, depth first; a block's descendants showing the same object are not its blocks.
  void Index(TVBlock* block) {
    // One object can have several blocks, such as the words and spaces of a run. They are stored
    // in layout order, which CutRun and EndsAbove rely on when they take the first or last one.
    if (block->UObject) blocks_[block->UObject].push_back(block);
    auto* c = dynamic_cast<TVContainer*>(block);
    if (!c) return;
    for (TVBlock* child : c->Contents)
      if (child && !(block->UObject && child->UObject == block->UObject)) Index(child);
  }

  // Nil stands for an object without blocks, so a returned list has at least one entry.
  const std::vector<TVBlock*>* BlocksOf(const TUObject* obj) const {
    auto it = blocks_.find(obj);
    return it == blocks_.end() || it->second.empty() ? nullptr : &it->second;
  }
  // Measures the first block alone. For a run split into words this is the first word and not the
  // whole run. On false, top and height are left as they were.
  bool Extent(const TUObject* obj, double& top, double& height) const {
    const auto* list = BlocksOf(obj);
    if (!list) return false;
    top = GetVBlockAbsCoords(list->front()).Y;
    height = list->front()->Height;
    return true;
  }
  double Bottom() const { return PageTop + PageHeight; }
  // Touching an edge is no overlap: with a window from 1000 to 2000, a block from 900 to 1000 is
  // out and so is one starting at 2000. Something without height belongs to the window that holds
  // its top, so it cannot fall on two pages.
  bool Overlaps(double top, double height) const {
    if (height <= 0) return top >= PageTop && top < Bottom();
    return top < Bottom() && top + height > PageTop;
  }
  int PageIndex() const { return Pages.Count() - 1; }
  TUDocument* Page() const { return Pages.Last(); }
  // Ends the page above Top; false, changing nothing, when that would leave no window.
  bool CutBefore(double top) {
    if (top - PageTop <= kEps) return false;
    // With PageTop 1000 and top 1900 the page becomes 900 high and the next one starts at 1900.
    // Callers must stop copying when this returns true and place the object here when it returns
    // false, otherwise it would be pushed on without end.
    PageHeight = top - PageTop;
    return true;
  }

  // The top is that of the highest cell and the height that of the tallest one. A row without any
  // laid out cell reports the end of the column and height 0, so it counts as below every window
  // that ends earlier. Needs a main block, which CutTable ensures by first finding the table's own
  // extent.
  void RowExtent(const TURow* row, double& top, double& height) const {
    top = P.VDocument->MainBlock->Height;
    height = 0;
    double bottom = top;
    bool any = false;
    for (TUCell* cell : row->Cells) {
      double t = 0, h = 0;
      if (!Extent(cell, t, h)) continue;
      if (!any || t < top) top = t;
      bottom = any ? std::max(bottom, t + h) : t + h;
      height = std::max(height, h);
      any = true;
    }
  }
  // Adds up the leading rows whose first cell is a "tableheader" and stops at the first other row.
  // A height of 0 tells CutTable that there is nothing to repeat.
  void HeaderExtent(const TUTable* t, double& top, double& height) const {
    top = P.VDocument->MainBlock->Height;
    height = 0;
    for (TURow* row : t->Rows) {
      if (row->Cells.empty() || row->Cells[0]->Category != "tableheader") break;
      double rt = 0, rh = 0;
      RowExtent(row, rt, rh);
      top = std::min(top, rt);
      height += rh;
    }
  }
  static bool IsHeaderRow(const TURow* row) {
    for (TUCell* c : row->Cells)
      if (c->Category == "tableheader") return true;
    return false;
  }

  // A heading has to move if it does not fit itself or if the first block of what follows ends
  // below the page. With the bottom at 2000, a heading at 1950 of height 20 fits, but a next word
  // from 1985 to 2005 sends it on. A following heading does not count as content here. The method
  // only judges, and the caller does the cut.
  bool HeadingMustMove(TUFragment* obj, double height, double top) const {
    if (!IsHeading(obj) || top < PageTop || top > Bottom()) return false;
    if (top + height > Bottom()) return true;
    TUFragment* next = NextContent(obj);
    if (!next || IsHeading(next)) return false;
    double nt = 0, nh = 0;
    return Extent(next, nt, nh) && nt + nh > Bottom();
  }

  bool CutPage() {
    for (TUAreaPart* part : P.WorkDocument->Parts) {
      auto* source = dynamic_cast<TUParagraph*>(part);
      if (!source) continue;
      double top = 0, h = 0;
      // A paragraph without a block of its own is located by its first fragment. If that has none
      // either, it is skipped.
      if (!Extent(source, top, h) && !(source->Fragments.Count() > 0 && Extent(source->Fragments[0], top, h)))
        continue;
      if (!Overlaps(top, h) && !(top <= PageTop && top + h >= Bottom())) continue;
      // The copy is attached to the page before it is filled, because placing a caption climbs
      // from it to the enclosing content cell.
      TUParagraph* target = NewParagraphLike(Page()->Parts, source);
      const bool full = CutParagraph(source, target, false);
      Finish(target, false);
      // A paragraph that received nothing is removed again, which lets Run recognise an empty
      // page.
      if (target->Parent && OnlyEop(target)) FreeUObject(target);
      if (full) return true;
    }
    return false;
  }

  // Works for the parts of a page as well as of a cell, since the list names its owner. Fragments
  // are not copied, and the caller fills them in and then calls Finish.
  template <class List>
  TUParagraph* NewParagraphLike(List& list, const TUParagraph* source) {
    TUObject* owner = list.Owner();
    TUParagraph* p = owner->AddTo(list, TUParagraph::CreateDefault());
    p->ID = Page()->NewID();
    p->HAlign = source->HAlign;
    p->Margin = source->Margin;
    p->Revision = source->Revision;
    p->Style = source->Style;
    return p;
  }

  // Trims the leading blanks of a first run (cells) and closes the paragraph with an end run.
  void Finish(TUParagraph* p, bool trim) {
    if (trim && !p->Fragments.empty())
      if (auto* run = dynamic_cast<TUChars*>(p->Fragments[0]); run && !TUEdit::IsEop(run)) {
        // A piece cut from the middle of a run can begin with the blank at which the line broke.
        // If nothing but blanks was left, the run is freed, so OnlyEop can then find the paragraph
        // empty.
        run->Text = platform::TrimLeft(run->Text);
        if (run->Text.empty()) FreeUObject(run);
      }
    if (p->Fragments.empty() || !TUEdit::IsEop(p->Fragments[p->Fragments.Count() - 1]))
      AddEopTo(p, Page(), Small);
  }

  // Stops at the first fragment that reports a full page, as the rest lies below it. With whole
  // set, runs and nested tables are copied regardless of the window where they support it; blocks
  // are still judged by their position.
  bool CutParagraph(TUParagraph* source, TUParagraph* target, bool whole) {
    for (TUFragment* f : source->Fragments) {
      bool full = false;
      if (auto* t = dynamic_cast<TUTable*>(f)) full = CutTable(t, target, whole);
      else if (auto* c = dynamic_cast<TUChars*>(f)) full = CutRun(c, target, whole);
      else if (auto* b = dynamic_cast<TUBlock*>(f)) full = CutBlock(b, target);
      if (full) return true;
    }
    return false;
  }

  // Frame tables enclose the content, so a pending caption must pass through them to the first
  // table inside.
  bool IsFrame(const TUTable* t) const {
    return std::find(P.frameTables_.begin(), P.frameTables_.end(), t) != P.frameTables_.end();
  }

  // Puts a clone of the pending caption's wrapper into Content before Before (at the end when nil).
  void PlaceCaption(TUCell* content, TUAreaPart* before) {
    // The paragraph around the caption table is what gets cloned, so the caption arrives as a part
    // of its own in the content cell.
    auto* wrapper = dynamic_cast<TUParagraph*>(PendingCaption->Parent);
    if (!wrapper) return;
    const TUParagraph* captionPara = FirstParagraphOf(CellAt(PendingCaption, 0, 1));
    bool continuation = false;
    int index = 0;
    // The placement record tells the first appearance from a repeat. The first one sets Placed and
    // stores the page for the list entry. Later ones find Placed set, leave the stored page alone
    // and get the continuation label.
    if (captionPara && P.Placements.FindEntry(captionPara->ID, index)) {
      TNumberPlacementRecord* r = P.Placements.Items(index);
      continuation = r->Placed;
      if (!r->Placed) {
        r->Placed = true;
        r->EntryPage = PageIndex();
      }
    }
    TUPtr<TUParagraph> clone = CloneUObject(wrapper);
    if (continuation) {
      auto* table = clone->Fragments.empty() ? nullptr : dynamic_cast<TUTable*>(clone->Fragments[0]);
      // The label is appended to the last run before the end run, hence the backward search. It is
      // written to the clone, so the caption in the working document stays unchanged for further
      // pages.
      if (TUParagraph* cp = FirstParagraphOf(CellAt(table, 0, 1)))
        for (int i = cp->Fragments.Count() - 1; i >= 0; --i)
          if (auto* run = dynamic_cast<TUChars*>(cp->Fragments[i]); run && !TUEdit::IsEop(run)) {
            run->Text += platform::Cp1251FromUtf8(u8" (продолжение)");
            break;
          }
    }
    Renumber(clone.get(), Page());
    // An index of -1 appends at the end, which is what Run needs for a caption no table followed.
    const int at = before ? content->Parts.IndexOf(before) : -1;
    content->AddTo(content->Parts, std::move(clone), at);
  }

  // The content cell above Target and the part of it Target lies in.
  static TUCell* ContentCellOf(TUObject* target, TUAreaPart*& part) {
    // Climbs until the parent is a "content" cell. The object just below that cell is the part
    // before which a caption can be inserted, however deeply the target is nested. Gives nil when
    // no such cell encloses the target.
    for (TUObject* o = target; o && o->Parent; o = o->Parent)
      if (auto* cell = dynamic_cast<TUCell*>(o->Parent); cell && cell->Category == "content") {
        part = dynamic_cast<TUAreaPart*>(o);
        return part ? cell : nullptr;
      }
    return nullptr;
  }

  // Copies the rows of a table that fall into the window into a new table on the page. Returns
  // true when the page ends before, inside or at the table, and false when the walk may go on
  // behind it.
  bool CutTable(TUTable* t, TUParagraph* target, bool whole) {
    double top = 0, height = 0;
    if (!Extent(t, top, height)) return false;
    // A table caption is not copied where it stands. It is remembered and cloned in front of the
    // next table that is no frame, which keeps the two together and allows repeating it.
    if (IsCaptionTable(t, "table")) {
      // Only a caption in the window waits for its table; one above it was dealt with on an earlier page.
      if (!Overlaps(top, height)) return top >= Bottom();
      // Two captions in a row: the earlier one is put down now, before the new one replaces it.
      if (PendingCaption && PendingCaption != t) PlacePendingBefore(target);
      PendingCaption = t;
      PendingCaptionHeight = height;
      return top >= Bottom();
    }
    // Nothing has been copied yet at this point, so a cut here makes the next page start with the
    // complete heading.
    if (HeadingMustMove(t, height, top) && Overlaps(top, height) && CutBefore(top)) return true;
    // The ID is left over from the previous page if a table with header rows did not end there.
    const bool continued = !ContinuedTableID.empty() && t->ID == ContinuedTableID;
    if (!Overlaps(top, height) && !continued && !(top <= PageTop && top + height >= Bottom())) return top >= Bottom();

    double headerTop = 0, headerHeight = 0;
    HeaderExtent(t, headerTop, headerHeight);
    if (headerHeight > 0) {
      // A header that would cross the page end moves on together with its caption, provided both
      // fit on a page. With the bottom at 2000, a header at 1960 of height 50 and a caption of 30
      // give 2040, so the page ends at 1930.
      if (!continued && headerTop + headerHeight + PendingCaptionHeight > Bottom() &&
          headerHeight + PendingCaptionHeight < PageHeight && CutBefore(headerTop - PendingCaptionHeight))
        return true;
      ContinuedTableID = t->ID;
      // Repeated header rows take room that the layout does not know of, so the window covers less
      // of the column: with a height of 1000 and a header of 50, only 950. Not deducted while the
      // header itself still lies in the window.
      if (continued && headerTop < PageTop) PageHeight -= headerHeight;
    }
    if (PendingCaption && !IsFrame(t)) {
      PlacePendingBefore(target);
      // Without header rows the caption is used up at once. With them it stays pending until the
      // table ends, so every continuation page shows it again.
      if (headerHeight <= 0) {
        PendingCaption = nullptr;
        PendingCaptionHeight = 0;
      }
    }

    TUDocument* page = Page();
    TUTable* copy = target->AddTo(target->Fragments, TUTable::CreateDefault());
    copy->ID = page->NewID();
    copy->Category = t->Category;
    copy->VAlign = cuVAlign_Sub;
    copy->Width = t->Width;
    // The height is left to the layout, as the copy may hold just some of the rows.
    copy->Height = CreateTUSize(cuSize_Auto, 0);
    for (TUCol* c : t->Cols) {
      TUCol* col = copy->AddTo(copy->Cols, TUCol::CreateDefault());
      col->ID = page->NewID();
      col->Category = c->Category;
      col->Width = c->Width;
    }
    // Also true on the first page of a table with header rows, because the ID was set above.
    // Header rows are then taken whole there too.
    const bool isContinued = ContinuedTableID == t->ID;
    bool ended = true;
    for (TURow* sourceRow : t->Rows) {
      double rt = 0, rh = 0;
      RowExtent(sourceRow, rt, rh);
      const bool headerRepeat = isContinued && IsHeaderRow(sourceRow);
      // A row below the window marks the table as unfinished. The loop goes on instead of breaking
      // off, so that a header row is still reached.
      if (rt >= Bottom() && !headerRepeat) {
        ended = false;
        continue;
      }
      if (!headerRepeat && !Overlaps(rt, rh)) continue;
      TURow* row = copy->AddTo(copy->Rows, TURow::CreateDefault());
      row->ID = page->NewID();
      row->Category = sourceRow->Category;
      // Index and cell pairs are collected first and written to the records after the row has
      // proved worth keeping.
      std::vector<std::pair<int, TUCell*>> pageCells, entries;
      for (TUCell* sc : sourceRow->Cells) {
        TUCell* cell = row->AddTo(row->Cells, TUCell::CreateDefault());
        cell->ID = page->NewID();
        cell->Category = sc->Category;
        cell->BorderColor[cuSide_Bottom] = CreateTUColor(0, 0, 0);
        cell->BorderStyle = sc->BorderStyle;
        cell->BorderWidth = sc->BorderWidth;
        cell->ColSpan = sc->ColSpan;
        cell->RowSpan = sc->RowSpan;
        int index = 0;
        // This source cell is waiting for a page number, so its copy on the page becomes the cell
        // to fill.
        if (P.Placements.FindPageCell(sc->ID, index)) pageCells.emplace_back(index, cell);
        // Parts that ended above the window on an earlier page are passed over from where the last page left off,
        // so each page costs what it shows and not the whole cell.
        // Repeated header rows and whole copies take every part.
        int start = 0;
        if (!whole && !headerRepeat) {
          int& live = firstLive_[sc];
          while (live < sc->Parts.Count() && EndsAbove(sc->Parts[live])) ++live;
          // The position is kept per source cell from page to page. That works because PageTop
          // only grows, so a part once above the window stays above it.
          start = live;
        }
        for (int pi = start; pi < sc->Parts.Count(); ++pi) {
          auto* sp = dynamic_cast<TUParagraph*>(sc->Parts[pi]);
          if (!sp) continue;
          TUParagraph* np = NewParagraphLike(cell->Parts, sp);
          const bool full = CutParagraph(sp, np, whole || headerRepeat);
          if (full) {
            ended = false;
            // The paragraph goes on overleaf, so its last line here is not the true last line and
            // the alignment is switched accordingly.
            if (np->HAlign == cuHAlign_Justify) np->HAlign = cuHAlign_Justify_All;
          }
          Finish(np, true);
          // An empty copy is dropped and its entry is not recorded, so the entry gets the page
          // where the text first appears.
          if (OnlyEop(np)) {
            FreeUObject(np);
          } else if (P.Placements.FindEntry(sp->ID, index)) {
            entries.emplace_back(index, cell);
          }
          if (full) break;  // what follows in the cell lies below the page
        }
      }
      // Placements are taken only from a row that stays on the page.
      if (!IsHeaderRow(sourceRow) && RowIsEmpty(row)) {
        // The collected pairs point into the row being freed, so the records must not be touched
        // for it.
        FreeUObject(row);
        continue;
      }
      // Clearing Pending keeps the cell from being matched again on a later page. From here on the
      // record refers to the copy and no longer to the cell of the working document.
      for (auto [index, cell] : pageCells) {
        TNumberPlacementRecord* r = P.Placements.Items(index);
        r->Pending = false;
        r->PageCellPage = PageIndex();
        r->PageCell = cell;
        r->PageCellID = cell->ID;
      }
      // EntryDone fixes the page: when the paragraph continues overleaf, the record is not matched
      // again.
      for (auto [index, cell] : entries) {
        TNumberPlacementRecord* r = P.Placements.Items(index);
        r->EntryPage = PageIndex();
        r->EntryID = cell->ID;
        r->EntryDone = true;
      }
    }
    const int rows = copy->Rows.Count();
    // A cell must not span more rows than the copy has. In a copy of 5 rows a cell in row 3,
    // counted from 0, with a span of 4 is cut to 2.
    for (int r = 0; r < rows; ++r)
      for (TUCell* cell : copy->Rows[r]->Cells)
        if (cell->RowSpan > 1 && r + cell->RowSpan > rows) cell->RowSpan = rows - r;
    // After the last row the caption and the ID are released, so that the next table does not
    // inherit them.
    if (ended) {
      if (isContinued) {
        ContinuedTableID.clear();
        PendingCaption = nullptr;
        PendingCaptionHeight = 0;
      }
      // All rows are copied, yet the table's box reaches below the page. The window is stretched
      // to its end so the remainder does not open another page: with PageTop 1000 and the table
      // ending at 2010, PageHeight becomes 1010.
      if (top + height > Bottom()) PageHeight = top + height - PageTop;
    }
    if (copy->Rows.empty()) FreeUObject(copy);
    return !ended || top >= Bottom();
  }

  // The caption becomes a neighbour of the part that holds target, directly in the content cell
  // and not inside a nested table.
  void PlacePendingBefore(TUParagraph* target) {
    TUAreaPart* part = nullptr;
    if (TUCell* content = ContentCellOf(target, part)) PlaceCaption(content, part);
  }

  // The part ends at or above the window's top: its last fragment's last block does.
  bool EndsAbove(const TUAreaPart* part) const {
    auto* p = dynamic_cast<const TUParagraph*>(part);
    if (!p) return true;
    // An empty paragraph and a part that is no paragraph leave nothing to copy, so they count as
    // passed.
    if (p->Fragments.empty()) return true;
    const auto* list = BlocksOf(p->Fragments[p->Fragments.Count() - 1]);
    // Without blocks the position is unknown, so the part is not passed over and stays the
    // starting point.
    if (!list) return false;
    const TVBlock* b = list->back();
    return GetVBlockAbsCoords(b).Y + b->Height <= PageTop;
  }

  // Judges the first paragraph of each cell: fewer than two fragments means there is at most the
  // end run.
  static bool RowIsEmpty(const TURow* row) {
    bool allShort = true;
    for (TUCell* c : row->Cells) {
      const TUParagraph* p = FirstParagraphOf(c);
      if (p && p->Fragments.Count() >= 2) allShort = false;
    }
    if (allShort) return true;
    // A two-cell row also counts as empty when its first cell starts with a heading paragraph and
    // the second got no parts. This keeps the first cell of a heading from standing alone at the
    // page end.
    if (row->Cells.Count() == 2) {
      const TUParagraph* p = FirstParagraphOf(row->Cells[0]);
      if (p && !p->Fragments.empty() && IsHeadingRun(p) && row->Cells[1]->Parts.empty()) return true;
    }
    return false;
  }
  static bool IsHeadingRun(const TUParagraph* p) {
    return p->Style.rfind("sidehead", 0) == 0 || p->Style.rfind("centerhead", 0) == 0;
  }

  // Copies the stretch of a run that lies in the window as one piece with the run's formatting.
  // The cut falls between layout blocks, so a word is never divided. Runs without blocks add
  // nothing and do not end the page.
  bool CutRun(TUChars* run, TUParagraph* target, bool whole) {
    const auto* list = BlocksOf(run);
    if (!list) return false;
    const int n = static_cast<int>(list->size());
    auto bottomOf = [&](int i) {
      const TVBlock* b = (*list)[static_cast<std::size_t>(i)];
      return GetVBlockAbsCoords(b).Y + b->Height;
    };
    // Blocks are chosen by their bottoms. With a window from 1000 to 2000 and bottoms 980, 1010,
    // 1990 and 2010, first becomes 1 and last 2. The block ending at 2010 waits for the next page.
    int first = 0, last = n - 1;
    if (!whole) {
      first = 0;
      for (int i = 0; i < n; ++i)
        if (bottomOf(i) <= PageTop + kEps * 0) first = i + 1;
      // If no block ends in the window, last stays -1 and no piece is made.
      last = -1;
      for (int i = 0; i < n; ++i) {
        const double b = bottomOf(i);
        if (b > PageTop && b <= Bottom()) last = i;
      }
    }
    if (first <= last) {
      double top = 0, h = 0;
      Extent(run, top, h);
      // When the heading moves on, CutBefore has pulled Bottom up to its top, so the test at the
      // end of the method reports a full page. If it already stands at the page top, it is copied
      // here.
      if (!(HeadingMustMove(run, h, top) && CutBefore(top))) {
        const int from = StartOf((*list)[static_cast<std::size_t>(first)]);
        const int to = EndOf((*list)[static_cast<std::size_t>(last)]);
        TUChars* piece = target->AddTo(target->Fragments, TUChars::CreateDefault());
        piece->ID = Page()->NewID();
        piece->Color = run->Color;
        piece->Bold = run->Bold;
        piece->Font = run->Font;
        piece->Italic = run->Italic;
        piece->Underline = run->Underline;
        piece->Size = run->Size;
        piece->Style = run->Style;
        piece->VAlign = run->VAlign;
        // The indices are inclusive and limited to the text. With 10 characters, from 4 and to 12,
        // the piece takes 9 - 4 + 1 = 6 characters.
        const int size = static_cast<int>(run->Text.size());
        if (from >= 0 && from < size && to >= from)
          piece->Text = run->Text.substr(static_cast<std::size_t>(from),
                                         static_cast<std::size_t>(std::min(to, size - 1) - from + 1));
      }
    }
    // Reads Bottom anew, since the heading cut above may have changed it. A whole copy never ends
    // the page.
    return !whole && bottomOf(n - 1) > Bottom();
  }
  // Index of the block's first character in the run's text. A space has a single index, which
  // serves as both start and end.
  static int StartOf(const TVBlock* b) {
    if (auto* t = dynamic_cast<const TVText*>(b)) return t->StartIndex;
    if (auto* s = dynamic_cast<const TVSpace*>(b)) return s->Index;
    return 0;
  }
  static int EndOf(const TVBlock* b) {
    if (auto* t = dynamic_cast<const TVText*>(b)) return t->EndIndex;
    if (auto* s = dynamic_cast<const TVSpace*>(b)) return s->Index;
    return 0;
  }

  // The figure caption that follows a block, when there is one.
  static TUTable* CaptionAfter(TUFragment* f) {
    // The caption is expected exactly three steps after the block, and the last step neither
    // enters nor leaves a table. If the builder puts more or fewer fragments between a figure and
    // its caption, nil comes back and the two are no longer kept together.
    TUFragment* n = NextFragment(NextFragment(NextFragment(f, true), true), false);
    auto* t = dynamic_cast<TUTable*>(n);
    return IsCaptionTable(t, "ill") ? t : nullptr;
  }

  // A block cannot be divided: it is cloned whole onto this page or left for the next one. The
  // method decides which, and adjusts the window to match.
  bool CutBlock(TUBlock* block, TUParagraph* target) {
    double top = 0, height = 0;
    if (!Extent(block, top, height)) return false;
    const double bottom = top + height;
    if (bottom <= PageTop + kEps && top < PageTop) return false;  // placed on an earlier page
    if (top >= Bottom()) return true;                             // on a later page
    // A block that began above the window is still drawn whole, so the part above takes room from
    // this page: starting at 970 with PageTop 1000 costs 30.
    if (top < PageTop) PageHeight -= PageTop - top;
    auto* image = dynamic_cast<TUImage*>(block);
    const bool category1 = image && image->Category == "1";
    const bool atTop = std::abs(top - PageTop) <= kEps || top < PageTop;
    // An image of category "1" starts a page of its own, so whatever precedes it ends the current
    // page.
    if (category1 && !atTop && CutBefore(top)) return true;
    // Too tall for any page: the page ends before it, and on the next one it stands at the top and
    // is forced in.
    if (!category1 && !atTop && height > P.UsableHeight && CutBefore(top)) {
      if (!P.Quiet) Warn();
      return true;
    }
    // At the top of a page there is nowhere better to move to, so the block is placed even if it
    // does not fit. Otherwise no page would ever take it.
    const bool forced = atTop && (height > PageHeight || category1);
    const bool endsInside = bottom > PageTop && bottom <= Bottom() + kEps * 0;
    // The figure fits but its caption may not. With the bottom at 2000, a figure from 1600 to 1980
    // and a caption ending at 2015, the page ends at 1600 and both move on.
    if (!forced && endsInside && image) {
      if (TUTable* caption = CaptionAfter(block)) {
        double ct = 0, ch = 0;
        if (Extent(caption, ct, ch) && ct + ch > Bottom() && CutBefore(top)) return true;
      }
    }
    if (forced || endsInside) {
      TUFragment* clone = target->AddTo(target->Fragments, CloneUObject(block));
      Renumber(clone, Page());
      clone->Link.clear();
    }
    // The window is fitted to the forced block and its caption, longer or shorter than usual. With
    // PageTop 1000 and the caption ending at 2140, PageHeight becomes 1140 and the next page
    // starts right after the caption.
    if (forced) {
      double end = bottom;
      if (TUTable* caption = CaptionAfter(block)) {
        double ct = 0, ch = 0;
        if (Extent(caption, ct, ch)) end = ct + ch;
      }
      if (end - PageTop > kEps) PageHeight = end - PageTop;
      // An image 800 wide gives a body column of 890.
      if (image && P.Registry->WidthOf(image) > 620) WidenBody(P.Registry->WidthOf(image) + 90);
    }
    // After a forced block with a caption, Bottom is the end of the caption, so this is false and
    // the walk goes on to copy the caption onto the same page.
    return bottom >= Bottom();
  }

  // Sets the first column of the page's outer table. FramePages reads this width back, so the
  // header and footer widen along with the body.
  void WidenBody(double width) {
    TUDocument* page = Page();
    auto* para = page->Parts.empty() ? nullptr : dynamic_cast<TUParagraph*>(page->Parts[0]);
    auto* table = para && !para->Fragments.empty() ? dynamic_cast<TUTable*>(para->Fragments[0]) : nullptr;
    if (table && !table->Cols.empty()) table->Cols[0]->Width = CreateTUSize(cuSize_Abs, width);
  }

  // The number is that of the page being cut, counted from 1. The figure itself follows on the
  // next page.
  void Warn() {
    const std::string text = platform::Cp1251FromUtf8(u8"Предупреждение!\rНа странице №") +
                             platform::IntToStr(Pages.Count()) +
                             platform::Cp1251FromUtf8(u8" обнаружена иллюстрация,\r\nкоторая не поместилась на лист.");
    if (P.OnWarning) P.OnWarning(text);
    else platform::ShowMessage(text, "");
  }

  TPrintPreparator& P;
  TUDocuments& Pages;
  double PageTop = 0, PageHeight = 0;
  // Set while a table with header rows is being cut and cleared when it ends. A value left over at
  // the start of a page means the table continues there.
  std::string ContinuedTableID;
  // Points into the working document and is not owned. It stays set across pages while the
  // captioned table goes on.
  TUTable* PendingCaption = nullptr;
  double PendingCaptionHeight = 0;
  // Raw pointers into the preparator's layout, valid as long as that layout is neither rebuilt nor
  // released.
  std::unordered_map<const TUObject*, std::vector<TVBlock*>> blocks_;
  std::unordered_map<const TUCell*, int> firstLive_;
};

// Uses up the working document: it is gone when this returns, so nothing may read it or the layout
// afterwards.
void TPrintPreparator::Paginate(std::unique_ptr<TUDocuments>& Pages) {
  Pages = std::make_unique<TUDocuments>();
  // A destructor does the release so that it also happens when the cutting throws. The builder's
  // pointers are cleared before the objects they refer to are destroyed.
  struct Cleanup {
    TPrintPreparator& p;
    ~Cleanup() {
      p.Builder->VDocument = nullptr;
      p.Builder->UDocument = nullptr;
      p.Builder->BitmapRegistry = nullptr;
      p.Registry.reset();
      p.VDocument.reset();
      p.WorkDocument.reset();
    }
  } cleanup{*this};
  TPrintPagination(*this, *Pages).Run();
}

// Rebuilds each page as a one-column table with a header, a body and a footer row. It runs on the
// finished list, because the end mark needs the final number of pages.
void TPrintPreparator::FramePages(TUDocuments& Pages) {
  const TFooterData& footer = PageData_.Footer;
  const int n = Pages.Count();
  for (int i = 0; i < n; ++i) {
    TUDocument* page = Pages.Items(i);
    // The width is taken from the page's own table, so a page widened for a large image gets an
    // equally wide frame. BodyWidth serves pages without such a table.
    double columnWidth = PageData_.BodyWidth;
    if (auto* p0 = page->Parts.empty() ? nullptr : dynamic_cast<TUParagraph*>(page->Parts[0]))
      if (auto* t = p0->Fragments.empty() ? nullptr : dynamic_cast<TUTable*>(p0->Fragments[0]); t && !t->Cols.empty())
        columnWidth = t->Cols[0]->Width.Value;
    TUPtr<TUDocument> framed = TUDocument::CreateDefault();
    TUDocument* F = framed.get();
    F->Folder = page->Folder;
    auto para = [&](TUCell* cell, TUHAlignType align) {
      TUParagraph* p = cell->AddTo(cell->Parts, TUParagraph::CreateDefault());
      p->ID = F->NewID();
      p->HAlign = align;
      return p;
    };
    // An empty text adds no run, so a missing field leaves a line with just its end run.
    auto run = [&](TUParagraph* p, const std::string& text, double size, bool bold) {
      if (text.empty()) return;
      TUChars* r = p->AddTo(p->Fragments, TUChars::CreateDefault());
      r->ID = F->NewID();
      r->Font = "Arial";
      r->Size = size;
      r->Bold = bold;
      r->Text = text;
    };
    auto eop = [&](TUParagraph* p, double size) { AddEopTo(p, F, size); };
    auto newCell = [&](TURow* row) {
      TUCell* c = row->AddTo(row->Cells, TUCell::CreateDefault());
      c->ID = F->NewID();
      c->BorderStyle.fill(cuBorder_None);
      return c;
    };
    auto bottomLine = [](TUCell* c) {
      c->BorderWidth.fill(0);
      c->BorderStyle[cuSide_Bottom] = cuBorder_Solid;
      c->BorderWidth[cuSide_Bottom] = 1.0;
    };
    // Three cells of a third each, in a paragraph of Cell.
    auto thirds = [&](TUCell* cell, TUCell* (&out)[3]) {
      // The inner table is what allows three texts side by side while the outer table keeps a
      // single column. The end run added last closes the paragraph that holds it.
      TUParagraph* holder = para(cell, cuHAlign_Justify);
      TUTable* t = holder->AddTo(holder->Fragments, TUTable::CreateDefault());
      t->ID = F->NewID();
      t->Width = CreateTUSize(cuSize_Rel, 100);
      t->VAlign = cuVAlign_Sub;
      for (int c = 0; c < 3; ++c) {
        TUCol* col = t->AddTo(t->Cols, TUCol::CreateDefault());
        col->ID = F->NewID();
        col->Width = CreateTUSize(cuSize_Rel, 33);
      }
      TURow* row = t->AddTo(t->Rows, TURow::CreateDefault());
      row->ID = F->NewID();
      for (auto& c : out) c = newCell(row);
      eop(holder, Small);
    };

    TUParagraph* holder = F->AddTo(F->Parts, TUParagraph::CreateDefault());
    holder->ID = F->NewID();
    TUTable* table = holder->AddTo(holder->Fragments, TUTable::CreateDefault());
    table->ID = F->NewID();
    table->VAlign = cuVAlign_Sub;
    TUCol* col = table->AddTo(table->Cols, TUCol::CreateDefault());
    col->ID = F->NewID();
    col->Width = CreateTUSize(cuSize_Abs, columnWidth);
    // The height is a minimum, so a row can grow with a page that was stretched for a tall figure.
    auto newRow = [&](double minHeight) {
      TURow* row = table->AddTo(table->Rows, TURow::CreateDefault());
      row->ID = F->NewID();
      row->MinHeight = minHeight;
      return row;
    };
    // Header
    TUCell* head = newCell(newRow(footer.HeaderHeight));
    bottomLine(head);
    TUCell* top[3];
    thirds(head, top);
    TUParagraph* logo = para(top[0], cuHAlign_Left);
    if (!footer.Logo.empty()) {
      TUImage* image = logo->AddTo(logo->Fragments, TUImage::CreateDefault());
      image->ID = F->NewID();
      TUFile* file = image->SetChild(image->File, TUFile::CreateDefault());
      file->ID = F->NewID();
      file->AbsPath = true;
      file->Name = footer.Logo;
    }
    eop(logo, Small);
    TUParagraph* security = para(top[1], cuHAlign_Center);
    run(security, footer.Security, Medium, true);
    eop(security, Medium);
    TUParagraph* issue = para(top[2], cuHAlign_Right);
    run(issue, footer.IssueNo, Medium, true);
    eop(issue, Medium);
    // Body
    TUCell* body = newCell(newRow(UsableHeight + footer.Reserve));
    // The body row has the full usable height plus the reserve even on a short page, which keeps
    // the footer at the same place.
    bottomLine(body);
    // The parts are cloned because the old page still owns them until it is replaced at the end of
    // the loop.
    for (TUAreaPart* part : page->Parts) {
      TUAreaPart* clone = body->AddTo(body->Parts, CloneUObject(part));
      Renumber(clone, F);
    }
    // Footer
    TUCell* foot = newCell(newRow(footer.FooterHeight));
    TUCell* bottom[3];
    thirds(foot, bottom);
    // Adds a blank line that sets the footer texts apart from each other and from the line above.
    auto empty = [&](TUCell* c) { eop(para(c, cuHAlign_Left), Medium); };
    empty(bottom[0]);
    TUParagraph* applic = para(bottom[0], cuHAlign_Left);
    // Titles holds its texts in pairs, Russian first and English second, so this label is entry 8
    // or 9.
    if (!footer.Applic.empty()) run(applic, Titles[4 * 2 + PageData_.Language] + footer.Applic, Small, false);
    eop(applic, Small);
    empty(bottom[1]);
    TUParagraph* mark = para(bottom[1], cuHAlign_Center);
    // The end mark appears on the last page alone. Empty pages were removed during pagination, so
    // n - 1 is a page with content.
    if (i == n - 1) run(mark, Titles[3 * 2 + PageData_.Language], Medium, true);
    eop(mark, Medium);
    empty(bottom[1]);
    TUParagraph* security2 = para(bottom[1], cuHAlign_Center);
    run(security2, footer.Security, Medium, true);
    eop(security2, Medium);
    empty(bottom[2]);
    TUParagraph* code = para(bottom[2], cuHAlign_Right);
    run(code, footer.Code, Medium, true);
    eop(code, Medium);
    empty(bottom[2]);
    TUParagraph* date = para(bottom[2], cuHAlign_Right);
    // The page label stands also without an issue date.
    run(date, (footer.IssueDate.empty() ? std::string() : footer.IssueDate + "  ") + Titles[5 * 2 + PageData_.Language] + platform::IntToStr(i + 1), Medium, true);
    eop(date, Medium);
    eop(holder, Normal);
    // From here on the old page must not be used, as the framed one takes its place in the list.
    Pages.Replace(i, std::move(framed));
  }
}
