/*
 * Builds table documents from XML trees and hands them out renumbered. CreateCustomTableCaption
 * flattens the heading tree into columns and lays out the header rows, AddCustomTableRow then
 * appends one body row per call to that table, and GetCustomTable takes the document over as the
 * last step, so that the rows added before get their identifiers too. The column count fixed by
 * the header later bounds the colspans of body rows. Styles come from the shared PStls by index,
 * so it must be ready beforehand.
 */
#include "CustomTableProducerUnit.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Kelm_SDK_Edit.h"
#include "PelkCompStylesUnit.h"
#include "Platform_Numbers.h"
#include "Platform_Text.h"

namespace {

constexpr int kStyleParagraph = 7;
constexpr int kStyleCaption = 8;
constexpr int kStyleTableText = 10;
constexpr int kStyleTableHeader = 11;
constexpr double kRowMinHeight = 24.0;

const TStyleAttrs* Style(int index) { return PStls->GetStyles(index); }

// A paragraph styled with the style, appended to the list's owner.
template <class Owner>
TUParagraph* AddParagraph(Owner* owner, TUList<TUAreaPart>& list, int style) {
  TUParagraph* p = owner->AddTo(list, TUParagraph::CreateDefault());
  ApplyStyleToParagraph(Style(style), p);
  return p;
}

TUChars* AddRun(TUParagraph* p, std::string text, int style) {
  TUChars* c = p->AddTo(p->Fragments, TUChars::CreateDefault());
  c->Text = std::move(text);
  ApplyStyleToChars(Style(style), c);
  return c;
}

// The EOP fragment closes a paragraph, so it is added after the runs; a paragraph without text
// still gets one.
TUChars* AddEop(TUParagraph* p, int style) {
  TUChars* c = p->AddTo(p->Fragments, TUEdit::CreateDefaultEOP("0", 0, ""));
  ApplyStyleToChars(Style(style), c);
  return c;
}

// An integer attribute; empty gives def. platform::EConvertError when the value is no integer.
int IntAttr(const TXMLElement* e, const char* name, int def) {
  const std::string value = e->GetFAttr(name);
  return value.empty() ? def : platform::StrToInt(value);
}

std::vector<const TXMLElement*> ChildrenOf(const TXMLElement* e) {
  std::vector<const TXMLElement*> children;
  for (int i = 0, n = e->GetFCount(); i < n; ++i) children.push_back(e->GetFItems(i));
  return children;
}

// The leaves under a heading, in document order (iterative: headings may nest to any depth).
void CollectLeaves(const TXMLElement* root, std::vector<const TXMLElement*>& leaves) {
  // Children are pushed last to first so that the first one is popped first. With A holding a1 and
  // a2, followed by B, the stack goes B A, then B a2 a1, and the leaves come out as a1, a2, B.
  std::vector<const TXMLElement*> stack;
  auto push = [&](const TXMLElement* e) {
    for (int i = e->GetFCount() - 1; i >= 0; --i) stack.push_back(e->GetFItems(i));
  };
  push(root);
  while (!stack.empty()) {
    const TXMLElement* e = stack.back();
    stack.pop_back();
    if (e->GetFCount() == 0)
      leaves.push_back(e);
    else
      push(e);
  }
}

TUSize ColumnWidth(const TXMLElement* leaf) {
  const std::string value = leaf->GetFAttr("width");
  if (value.empty()) return CreateTUSize(cuSize_Auto, 0);
  const int width = platform::StrToInt(value);
  // Tested before the general negative case, which would otherwise take -1 as automatic. Zero
  // passes both tests and becomes an absolute width of 0.
  if (width == -1) return CreateTUSize(cuSize_Rel, 100);
  if (width < 0) return CreateTUSize(cuSize_Auto, 0);
  return CreateTUSize(cuSize_Abs, width);
}

// The first table among the fragments of the document's top-level paragraphs.
TUTable* FirstTable(TUDocument* doc) {
  for (TUAreaPart* part : doc->Parts) {
    auto* p = dynamic_cast<TUParagraph*>(part);
    if (!p) continue;
    for (TUFragment* f : p->Fragments)
      if (auto* t = dynamic_cast<TUTable*>(f)) return t;
  }
  return nullptr;
}

}  // namespace

TUPtr<TUDocument> CreateCustomTableCaption(const TXMLElement* Element) {
  if (!Element || Element->GetFCount() == 0) return nullptr;

  // Columns: the leaves in document order, each with the headings above it (top-level heading first).
  std::vector<const TXMLElement*> leaves;
  CollectLeaves(Element, leaves);
  std::vector<std::vector<const TXMLElement*>> paths;
  std::size_t depth = 0;
  for (const TXMLElement* leaf : leaves) {
    std::vector<const TXMLElement*> path;
    // The climb through Parent stops before Element, so the table's own title never becomes a
    // header row.
    for (const TXMLElement* e = leaf; e && e != Element; e = e->Parent) path.push_back(e);
    std::reverse(path.begin(), path.end());
    depth = std::max(depth, path.size());
    paths.push_back(std::move(path));
  }
  // Leaves at or below every heading.
  std::map<const TXMLElement*, int> leafCount;
  // A heading is counted once per leaf under it, a leaf once for itself; the count later becomes
  // the ColSpan. A over a1 and a2 counts 2, a lone B counts 1.
  for (const auto& path : paths)
    for (const TXMLElement* h : path) ++leafCount[h];

  TUPtr<TUDocument> doc = TUDocument::CreateDefault();
  AddEop(AddParagraph(doc.get(), doc->Parts, kStyleParagraph), kStyleParagraph);

  const std::string name = Element->GetFAttr("name");
  if (!name.empty()) {
    TUParagraph* caption = AddParagraph(doc.get(), doc->Parts, kStyleCaption);
    // A name of "Parts" with tbnum "3" reads "Таблица 3 Parts"; without a number, NN holds its
    // place.
    const std::string number = Element->GetFAttr("tbnum");
    AddRun(caption, platform::Cp1251FromUtf8(u8"Таблица "), kStyleCaption);
    AddRun(caption, number.empty() ? std::string("NN") : number, kStyleCaption);
    AddRun(caption, " " + name, kStyleCaption);
    AddEop(caption, kStyleCaption);
  }

  TUParagraph* holder = AddParagraph(doc.get(), doc->Parts, kStyleParagraph);
  // The table sits among the fragments of a top-level paragraph, which is where FirstTable looks
  // for it when body rows are added.
  TUTable* table = holder->AddTo(holder->Fragments, TUTable::CreateDefault());
  table->VAlign = cuVAlign_Sub;
  AddEop(holder, kStyleParagraph);

  for (const TXMLElement* leaf : leaves) table->AddTo(table->Cols, TUCol::CreateDefault())->Width = ColumnWidth(leaf);

  // Row r of column c shows the heading r steps below the top, or the leaf itself once the leaf's own depth is
  // reached: a shallow leaf spans down to the last header row.
  auto shown = [&](std::size_t r, std::size_t c) { return paths[c][std::min(r, paths[c].size() - 1)]; };
  // Keyed by element, not by text, so two headings with the same name stay separate cells.
  std::map<const TXMLElement*, bool> met;
  for (std::size_t r = 0; r < depth; ++r) {
    TURow* row = table->AddTo(table->Rows, TURow::CreateDefault());
    row->MinHeight = kRowMinHeight;
    for (std::size_t c = 0; c < leaves.size(); ++c) {
      // A cell is made for every column even where a span covers it, so a cell's index is its
      // column; covered places keep the default cell.
      TUCell* cell = row->AddTo(row->Cells, TUCell::CreateDefault());
      const TXMLElement* heading = shown(r, c);
      if (met[heading]) continue;
      met[heading] = true;
      int rowSpan = 0;
      // Counts the rows in which this column keeps showing the same heading. For A over a1 and a2
      // beside a lone B, depth is 2: row 0 gives A a ColSpan of 2 and B a RowSpan of 2, and row 1
      // fills only a1 and a2.
      for (std::size_t k = r; k < depth && shown(k, c) == heading; ++k) ++rowSpan;
      cell->Category = "tableheader";
      cell->Transparent = false;
      cell->BgColor = CreateTUColor(212, 212, 212);
      if (leafCount[heading] > 1) cell->ColSpan = leafCount[heading];
      if (rowSpan > 1) cell->RowSpan = rowSpan;
      TUParagraph* p = AddParagraph(cell, cell->Parts, kStyleTableHeader);
      const std::string text = heading->GetFAttr("name");
      if (!text.empty()) AddRun(p, text, kStyleTableHeader);
      AddEop(p, kStyleTableHeader);
    }
  }
  return doc;
}

void AddCustomTableRow(const TXMLElement* Element, TUDocument* Document) {
  if (!Element || !Document) return;
  TUTable* table = FirstTable(Document);
  if (!table) return;
  TURow* row = table->AddTo(table->Rows, TURow::CreateDefault());
  row->MinHeight = kRowMinHeight;
  const int columns = table->Cols.Count();
  for (const TXMLElement* child : ChildrenOf(Element)) {
    TUCell* cell = row->AddTo(row->Cells, TUCell::CreateDefault());
    cell->Transparent = false;
    // The index includes the fillers of earlier colspans in this row. With 5 columns and a cell at
    // place 3, a colspan of 4 is cut to 2 and one filler follows. The inner max keeps the clamp's
    // upper bound at 1 when the row has more children than columns.
    const int place = row->Cells.Count() - 1;
    // A span covers at least its own place and never runs past the last column.
    const int colSpan = std::clamp(IntAttr(child, "colspan", 1), 1, std::max(1, columns - place));
    const int rowSpan = std::max(1, IntAttr(child, "rowspan", 1));
    if (colSpan > 1) cell->ColSpan = colSpan;
    if (rowSpan > 1) cell->RowSpan = rowSpan;
    const std::string attrs = child->GetFAttr("attrs");

    TUParagraph* p = AddParagraph(cell, cell->Parts, kStyleTableText);
    const std::string text = child->GetFAttr("text");
    if (!text.empty()) {
      TUChars* run = AddRun(p, text, kStyleTableText);
      run->Bold = attrs.find('B') != std::string::npos;
      run->Italic = attrs.find('I') != std::string::npos;
      run->Underline = attrs.find('U') != std::string::npos;
      const std::string link = child->GetFAttr("link");
      if (!link.empty()) {
        run->Link = link;
        run->Color = CreateTUColor(0, 0, 255);
      }
    }
    AddEop(p, kStyleTableText);
    for (int k = 1; k < colSpan; ++k) row->AddTo(row->Cells, TUCell::CreateDefault());
  }
}

TUPtr<TUObject> GetCustomTable(TUPtr<TUDocument> Document, bool AsSegment) {
  if (!Document) return nullptr;
  // NewID counts on from the document's own ID, so the reset has to come before the loop.
  Document->ID = "0";
  for (TUObject* obj : Document->Children()) obj->ID = Document->NewID();
  if (!AsSegment) return TUPtr<TUObject>(Document.release());

  TUPtr<TUSegment> segment = TUSegment::CreateDefault();
  // Taken before the document is freed. Each AddTo below moves a part out of Document, which
  // empties Parts, ends the loop and lets the parts outlive the document.
  segment->ID = Document->ID;
  while (!Document->Parts.empty()) segment->AddTo(segment->Objects, Document->Parts.First());
  Document.reset();
  return TUPtr<TUObject>(segment.release());
}
