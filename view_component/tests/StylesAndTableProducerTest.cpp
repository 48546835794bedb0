/*
 * Checks the built-in paragraph styles and the code that builds a table document from XML
 * elements. The style tests read the shared set through PStls and apply its entries to paragraphs
 * and runs. The producer tests follow a table through its stages: CreateCustomTableCaption makes a
 * document with header rows from a heading tree, AddCustomTableRow appends body rows to it, and
 * GetCustomTable takes it over, numbers its objects and returns it as a document or a segment.
 * Small helpers turn XML input and finished tables into short literals that can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CustomTableProducerUnit.h"
#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "PelkCompStylesUnit.h"
#include "Platform_Errors.h"
#include "Platform_Text.h"
#include "XMLUnit.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;

namespace {

// The literals are UTF-8 in the source, while the text in the document is in code page 1251, so
// expected Russian strings are converted before comparing.
std::string Cp(std::u8string_view s) { return platform::Cp1251FromUtf8(s); }

// ---------------------------------------------------------------------------------------------------------------
// The style set

struct StyleRow {
  int index;
  const char* name;
  // halign is the stored number, not the enum: 0 is left, 2 centre and 3 justified, as the
  // applying test below confirms for styles 10, 0 and 7.
  int top, bottom, halign;
  double size;
  int r, g, b;
  bool bold, italic;
};

// The position in the set matters as much as the values, because other code asks for a style by
// its index, such as 10 for table text. Inserting or reordering styles therefore fails here.
TEST(PelkStyles, EighteenStylesInIndexOrderWithTheirStoredValues) {
  const StyleRow rows[] = {
      {0, "centerhead2", 10, 0, 2, 18.6666666666667, 0, 0, 0, true, true},
      {1, "sidehead0", 10, 0, 0, 18.6666666666667, 0, 0, 0, true, false},
      {2, "sidehead1", 8, 0, 0, 18.6666666666667, 0, 0, 0, true, false},
      {3, "sidehead2", 8, 0, 0, 16.0, 0, 0, 0, true, false},
      {4, "sidehead3", 6, 0, 0, 13.3333333333333, 0, 0, 0, true, false},
      {5, "sidehead4", 6, 0, 0, 13.3333333333333, 0, 0, 0, false, false},
      {6, "sidehead5", 6, 0, 0, 13.3333333333333, 0, 0, 0, false, true},
      {7, "paragraph", 3, 3, 3, 13.3333333333333, 0, 0, 0, false, false},
      {8, "caption", 9, 0, 2, 13.3333333333333, 0, 0, 0, false, true},
      {9, "listitem", 2, 2, 3, 13.3333333333333, 0, 0, 0, false, false},
      {10, "tabletext", 3, 3, 0, 13.3333333333333, 0, 0, 0, false, false},
      {11, "tableheader", 3, 3, 0, 13.3333333333333, 0, 0, 0, false, false},
      {12, "warningtitle", 8, 0, 3, 16.0, 255, 0, 0, true, false},
      {13, "warningtext", 3, 3, 3, 13.3333333333333, 255, 0, 0, true, false},
      {14, "cautiontitle", 8, 0, 3, 16.0, 170, 0, 0, true, false},
      {15, "cautiontext", 6, 3, 3, 13.3333333333333, 170, 0, 0, true, false},
      {16, "notetitle", 5, 0, 3, 13.3333333333333, 0, 0, 160, true, false},
      {17, "notetext", 3, 3, 3, 13.3333333333333, 0, 0, 160, false, false},
  };
  // Asserted before the loop, so that each index from 0 to 17 is known to be valid when it is
  // used.
  ASSERT_EQ(PStls->Count(), 18);
  for (const StyleRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TStyleAttrs* s = PStls->GetStyles(row.index);
    EXPECT_EQ(s->Name, row.name);
    EXPECT_EQ(s->MarginTop, row.top);
    EXPECT_EQ(s->MarginBottom, row.bottom);
    EXPECT_EQ(s->HAlign, row.halign);
    EXPECT_EQ(s->FontSize, row.size);  // the stored decimal, exactly
    EXPECT_EQ((std::vector<int>{s->R, s->G, s->B}), (std::vector<int>{row.r, row.g, row.b}));
    EXPECT_EQ(s->Bold, row.bold);
    EXPECT_EQ(s->Italic, row.italic);
    EXPECT_EQ(s->FontName, "Arial");
    // The left and right margins, line spacing and indent are the same for the whole set, so they
    // are checked here and left out of the rows.
    EXPECT_EQ((std::vector<int>{s->MarginLeft, s->MarginRight, s->LinesSpacing, s->Indent}),
              (std::vector<int>{3, 3, 0, 0}));
    EXPECT_FALSE(s->Underline);
  }
}

TEST(PelkStyles, IndexOutsideTheSetRaisesTheListError) {
  // The first index past the end, a negative one and a large one. Each must raise and not return a
  // null pointer.
  for (int index : {18, -1, 255}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(PStls->GetStyles(index), platform::EListError);
  }
}

TEST(PelkStyles, HexColourIsRedGreenBlueInUpperCase) {
  // Two digits for each part, padded with zeros: style 14 has red 170, which is AA, and style 16
  // has blue 160, which is A0.
  const std::pair<int, const char*> cases[] = {{12, "FF0000"}, {14, "AA0000"}, {16, "0000A0"}, {0, "000000"}};
  for (const auto& [index, hex] : cases) EXPECT_EQ(GetHexColor(PStls->GetStyles(index)), hex) << index;
  // A missing style gives an empty string and not an error.
  EXPECT_EQ(GetHexColor(nullptr), "");
}

// Each target is first filled with values that differ from the style. Afterwards the style's
// fields must have changed, while those it does not carry, such as Clear, Revision, Link and the
// text, must be as they were.
TEST(PelkStyles, ApplyingCopiesExactlyTheStyleFields) {
  const std::pair<int, TUHAlignType> cases[] = {{0, cuHAlign_Center}, {7, cuHAlign_Justify}, {10, cuHAlign_Left}};
  for (const auto& [index, halign] : cases) {
    SCOPED_TRACE(index);
    const TStyleAttrs* s = PStls->GetStyles(index);
    auto doc = NewDocument();
    KelmBuilder b;
    TUParagraph* p = b.Paragraph(doc.get(), {"text"});
    p->Style = "old";
    p->Indent = 7;
    p->LinesSpacing = 2;
    p->Margin = {9, 9, 9, 9};
    p->HAlign = cuHAlign_Right;
    p->Clear = true;
    p->Revision = "R1";
    auto* run = static_cast<TUChars*>(p->Fragments[0]);
    run->Font = "Courier New";
    run->Size = 40;
    // Set to the opposite of the style's value, so the copy is visible whether the style is bold
    // or not.
    run->Bold = !s->Bold;
    run->Italic = !s->Italic;
    run->Underline = true;
    run->Color = CreateTUColor(1, 2, 3);
    run->Link = "LINK:x";
    run->VAlign = cuVAlign_Super;

    ApplyStyleToParagraph(s, p);
    EXPECT_EQ(p->Style, s->Name);
    EXPECT_EQ(p->Indent, 0);
    EXPECT_EQ(p->LinesSpacing, 0);
    // The array starts with top and bottom, followed by the two sides. For style 0 this gives 10,
    // 0, 3, 3.
    EXPECT_EQ(p->Margin, (TUSideArray<double>{double(s->MarginTop), double(s->MarginBottom), 3, 3}));
    EXPECT_EQ(p->HAlign, halign);
    EXPECT_TRUE(p->Clear);
    EXPECT_EQ(p->Revision, "R1");

    ApplyStyleToChars(s, run);
    EXPECT_EQ(run->Style, s->Name);
    EXPECT_EQ(run->Font, "Arial");
    EXPECT_EQ(run->Size, s->FontSize);
    EXPECT_EQ(run->Bold, s->Bold);
    EXPECT_EQ(run->Italic, s->Italic);
    EXPECT_FALSE(run->Underline);
    EXPECT_EQ(run->Color, CreateTUColor(0, 0, 0));
    EXPECT_EQ(run->Text, "text");
    EXPECT_EQ(run->Link, "LINK:x");
    EXPECT_EQ(run->VAlign, cuVAlign_Super);
  }
  // A null style or target is accepted and does nothing; the test passes if both calls return.
  ApplyStyleToParagraph(PStls->GetStyles(0), nullptr);
  ApplyStyleToChars(nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// The table producer

// A heading tree: each child is {name, width, children}.
struct Heading {
  std::string name;
  // Kept as text because it goes into an attribute as it stands; an empty string means that the
  // attribute is left out.
  std::string width;
  std::vector<Heading> children;
};

// Mirrors the heading tree one level at a time: AddItem creates the child inside its parent, and
// the recursion fills that child before the next sibling is added.
void AddHeadings(TXMLElement* into, const std::vector<Heading>& headings) {
  for (const Heading& h : headings) {
    TXMLElement* e = into->AddItem();
    e->SetFElementName("col");
    e->SetFAttr("name", h.name);
    if (!h.width.empty()) e->SetFAttr("width", h.width);
    AddHeadings(e, h.children);
  }
}

std::unique_ptr<TXMLElement> TableElement(const std::vector<Heading>& headings, std::string name = {},
                                          std::string number = {}) {
  auto e = std::make_unique<TXMLElement>();
  e->SetFElementName("table");
  // An empty name or number leaves the attribute out altogether, which is how the tests describe
  // an untitled or unnumbered table.
  if (!name.empty()) e->SetFAttr("name", name);
  if (!number.empty()) e->SetFAttr("tbnum", number);
  AddHeadings(e.get(), headings);
  return e;
}

TUTable* TableOf(TUDocument* doc) {
  // Children lists nested objects as well as top-level ones, so the table is found although it
  // sits inside a paragraph. The result is null when there is none.
  for (TUObject* o : doc->Children())
    if (auto* t = dynamic_cast<TUTable*>(o)) return t;
  return nullptr;
}

std::vector<std::string> RunTexts(const TUParagraph* p) {
  std::vector<std::string> texts;
  // The cast is unchecked, so use this only on paragraphs that hold nothing but text runs. The end
  // run counts as one, with the text "\r".
  for (TUFragment* f : p->Fragments) texts.push_back(static_cast<TUChars*>(f)->Text);
  return texts;
}

// A cell as "text/colspan/rowspan", "-" for a covered (empty) cell.
std::string CellForm(const TUCell* cell) {
  if (cell->Parts.empty()) return "-";
  return kelm_test::ParagraphText(static_cast<TUParagraph*>(cell->Parts[0])) + "/" + std::to_string(cell->ColSpan) +
         "/" + std::to_string(cell->RowSpan);
}

std::vector<std::vector<std::string>> Grid(const TUTable* t) {
  std::vector<std::vector<std::string>> grid;
  for (TURow* row : t->Rows) {
    grid.emplace_back();
    for (TUCell* cell : row->Cells) grid.back().push_back(CellForm(cell));
  }
  return grid;
}

TEST(CustomTableProducer, HeaderRowsFollowTheHeadingTree) {
  struct Case {
    const char* what;
    std::vector<Heading> headings;
    std::vector<std::vector<std::string>> grid;
  };
  // In the last case the tree is three levels deep, so there are three header rows. A spans the
  // two columns of A1a and A2, C is a leaf at the top and spans all three rows, and A2 is a leaf
  // one level down and spans two. Each covered place is still a cell in its row and prints as "-".
  const Case cases[] = {
      {"three leaves", {{"A", "", {}}, {"B", "", {}}, {"C", "", {}}}, {{"A/1/1", "B/1/1", "C/1/1"}}},
      {"two groups",
       {{"A", "", {{"A1", "", {}}, {"A2", "", {}}}}, {"B", "", {{"B1", "", {}}, {"B2", "", {}}}}},
       {{"A/2/1", "-", "B/2/1", "-"}, {"A1/1/1", "A2/1/1", "B1/1/1", "B2/1/1"}}},
      {"a shallow leaf spans down to the last header row",
       {{"A", "", {{"A1", "", {{"A1a", "", {}}}}, {"A2", "", {}}}}, {"C", "", {}}},
       {{"A/2/1", "-", "C/1/3"}, {"A1/1/1", "A2/1/2", "-"}, {"A1a/1/1", "-", "-"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = TableElement(c.headings);
    TUPtr<TUDocument> doc = CreateCustomTableCaption(e.get());
    ASSERT_TRUE(doc);
    TUTable* t = TableOf(doc.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Grid(t), c.grid);
    EXPECT_EQ(t->VAlign, cuVAlign_Sub);
    for (TURow* row : t->Rows) {
      EXPECT_EQ(row->MinHeight, 24.0);
      for (TUCell* cell : row->Cells) {
        // Covered cells have no content and are not expected to carry the heading's category or
        // colour.
        if (cell->Parts.empty()) continue;
        EXPECT_EQ(cell->Category, "tableheader");
        EXPECT_FALSE(cell->Transparent);
        EXPECT_EQ(cell->BgColor, CreateTUColor(212, 212, 212));
        auto* p = static_cast<TUParagraph*>(cell->Parts[0]);
        EXPECT_EQ(p->Style, "tableheader");
        for (TUFragment* f : p->Fragments) EXPECT_EQ(f->Style, "tableheader");
      }
    }
  }
}

TEST(CustomTableProducer, DocumentLayoutCaptionAndColumnWidths) {
  struct Case {
    const char* what;
    std::string name, number;
    std::vector<std::string> caption;  // empty: no caption paragraph
  };
  // A number without a name produces no caption at all, while a name without a number gets "NN" in
  // its place.
  const Case cases[] = {
      {"no name", "", "7", {}},
      {"name without number", Cp(u8"Данные"), "", {Cp(u8"Таблица "), "NN", Cp(u8" Данные"), "\r"}},
      {"name and number", "Box", "12", {Cp(u8"Таблица "), "12", " Box", "\r"}},
      {"a quote stays one quote", "a\"b", "1", {Cp(u8"Таблица "), "1", " a\"b", "\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One column for each way of reading a width: missing is automatic, -1 is 100 relative, a
    // positive number is absolute, and another negative number such as -5 falls back to automatic.
    auto e = TableElement({{"w", "", {}}, {"x", "-1", {}}, {"y", "120", {}}, {"z", "-5", {}}}, c.name, c.number);
    TUPtr<TUDocument> doc = CreateCustomTableCaption(e.get());
    ASSERT_TRUE(doc);
    EXPECT_EQ(e->GetFCount(), 4);  // the tree stays the caller's, whole
    // An empty first paragraph and the one holding the table are always there; the caption comes
    // between them when the table has a name.
    ASSERT_EQ(doc->Parts.Count(), c.caption.empty() ? 2 : 3);
    auto* first = static_cast<TUParagraph*>(doc->Parts[0]);
    EXPECT_EQ(first->Style, "paragraph");
    EXPECT_EQ(RunTexts(first), std::vector<std::string>{"\r"});
    if (!c.caption.empty()) {
      auto* caption = static_cast<TUParagraph*>(doc->Parts[1]);
      EXPECT_EQ(caption->Style, "caption");
      EXPECT_EQ(caption->HAlign, cuHAlign_Center);
      EXPECT_EQ(RunTexts(caption), c.caption);
      for (TUFragment* f : caption->Fragments) {
        EXPECT_EQ(f->Style, "caption");
        EXPECT_TRUE(static_cast<TUChars*>(f)->Italic);
      }
    }
    auto* holder = static_cast<TUParagraph*>(doc->Parts.Last());
    ASSERT_EQ(holder->Fragments.Count(), 2);
    EXPECT_NE(dynamic_cast<TUTable*>(holder->Fragments[0]), nullptr);
    EXPECT_TRUE(TUEdit::IsEop(holder->Fragments[1]));
    EXPECT_EQ(static_cast<TUChars*>(holder->Fragments[1])->Font, "Arial");
    TUTable* t = TableOf(doc.get());
    std::vector<TUSize> widths;
    for (TUCol* col : t->Cols) widths.push_back(col->Width);
    EXPECT_EQ(widths, (std::vector<TUSize>{CreateTUSize(cuSize_Auto, 0), CreateTUSize(cuSize_Rel, 100),
                                           CreateTUSize(cuSize_Abs, 120), CreateTUSize(cuSize_Auto, 0)}));
    // The producer leaves all ids at "0"; real numbers are given out later by GetCustomTable.
    for (TUObject* o : doc->Children()) EXPECT_EQ(o->ID, "0");
  }
}

TEST(CustomTableProducer, NoDocumentForEmptyOrBadInput) {
  EXPECT_FALSE(CreateCustomTableCaption(nullptr));
  // Has a name but no columns, and a table without columns is not built.
  auto childless = TableElement({}, "name");
  EXPECT_FALSE(CreateCustomTableCaption(childless.get()));
  // A width that is not a number raises and is not taken as automatic.
  auto badWidth = TableElement({{"A", "wide", {}}});
  EXPECT_THROW(CreateCustomTableCaption(badWidth.get()), platform::EConvertError);
}

// A body cell's attributes.
std::unique_ptr<TXMLElement> RowElement(const std::vector<std::vector<std::pair<std::string, std::string>>>& cells) {
  auto e = std::make_unique<TXMLElement>();
  e->SetFElementName("row");
  // An empty attribute list still makes a cell element, which a test below uses for a cell without
  // text.
  for (const auto& attrs : cells) {
    TXMLElement* c = e->AddItem();
    c->SetFElementName("cell");
    for (const auto& [k, v] : attrs) c->SetFAttr(k, v);
  }
  return e;
}

TEST(CustomTableProducer, BodyRowCells) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> attrs;
    // A row gets only the cells its input describes plus the empty ones a colspan adds; it is not
    // filled up to the table's width.
    int cells;  // cells the row gets
    int colSpan, rowSpan;
    bool bold, italic, underline;
    std::string link;
    TUColor color;
  };
  const TUColor black{}, blue = CreateTUColor(0, 0, 255);
  const Case cases[] = {
      {"plain", {{"text", "t"}}, 1, 1, 1, false, false, false, "", black},
      {"colspan 3 adds two empty cells", {{"text", "t"}, {"colspan", "3"}}, 3, 3, 1, false, false, false, "", black},
      {"colspan 0 reads as 1", {{"text", "t"}, {"colspan", "0"}}, 1, 1, 1, false, false, false, "", black},
      {"colspan stops at the last column", {{"text", "t"}, {"colspan", "100000"}}, 4, 4, 1, false, false, false, "",
       black},
      {"rowspan", {{"text", "t"}, {"rowspan", "2"}}, 1, 1, 2, false, false, false, "", black},
      {"negative rowspan reads as 1", {{"text", "t"}, {"rowspan", "-3"}}, 1, 1, 1, false, false, false, "", black},
      {"attrs bI: italic only", {{"text", "t"}, {"attrs", "bI"}}, 1, 1, 1, false, true, false, "", black},
      {"attrs anywhere", {{"text", "t"}, {"attrs", "xUyBI"}}, 1, 1, 1, true, true, true, "", black},
      {"link", {{"text", "t"}, {"link", "LINK:a"}}, 1, 1, 1, false, false, false, "LINK:a", blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto header = TableElement({{"a", "", {}}, {"b", "", {}}, {"c", "", {}}, {"d", "", {}}});
    TUPtr<TUDocument> doc = CreateCustomTableCaption(header.get());
    auto row = RowElement({c.attrs});
    AddCustomTableRow(row.get(), doc.get());
    // The row element is only read: its cell is still there afterwards.
    EXPECT_EQ(row->GetFCount(), 1);
    TUTable* t = TableOf(doc.get());
    ASSERT_EQ(t->Rows.Count(), 2);
    TURow* body = t->Rows.Last();
    EXPECT_EQ(body->MinHeight, 24.0);
    ASSERT_EQ(body->Cells.Count(), c.cells);
    TUCell* cell = body->Cells[0];
    EXPECT_FALSE(cell->Transparent);
    EXPECT_EQ(cell->ColSpan, c.colSpan);
    EXPECT_EQ(cell->RowSpan, c.rowSpan);
    for (int k = 1; k < c.cells; ++k) {
      EXPECT_TRUE(body->Cells[k]->Parts.empty());
      // The cells covered by a colspan stay transparent and empty, unlike the real cell in front
      // of them.
      EXPECT_TRUE(body->Cells[k]->Transparent);
    }
    ASSERT_EQ(cell->Parts.Count(), 1);
    auto* p = static_cast<TUParagraph*>(cell->Parts[0]);
    EXPECT_EQ(p->Style, "tabletext");
    ASSERT_EQ(RunTexts(p), (std::vector<std::string>{"t", "\r"}));
    auto* run = static_cast<TUChars*>(p->Fragments[0]);
    EXPECT_EQ(run->Style, "tabletext");
    EXPECT_EQ(run->Bold, c.bold);
    EXPECT_EQ(run->Italic, c.italic);
    EXPECT_EQ(run->Underline, c.underline);
    EXPECT_EQ(run->Link, c.link);
    EXPECT_EQ(run->Color, c.color);
    auto* eop = static_cast<TUChars*>(p->Fragments[1]);
    // The attributes apply to the text alone; the end run keeps the plain table text style, which
    // has index 10.
    EXPECT_FALSE(eop->Bold || eop->Italic || eop->Underline);
    EXPECT_EQ(eop->Size, PStls->GetStyles(10)->FontSize);
  }
}

TEST(CustomTableProducer, BodyRowWithoutTextOrTableOrNumbers) {
  auto header = TableElement({{"a", "", {}}, {"b", "", {}}});
  TUPtr<TUDocument> doc = CreateCustomTableCaption(header.get());
  TUTable* t = TableOf(doc.get());

  // The first cell has no attributes, the second an empty text with a link. Both end up with an
  // end run only, so a link without text creates no run to carry it.
  auto empty = RowElement({{}, {{"text", ""}, {"link", "L"}}});
  AddCustomTableRow(empty.get(), doc.get());
  ASSERT_EQ(t->Rows.Count(), 2);
  for (TUCell* cell : t->Rows.Last()->Cells)
    EXPECT_EQ(RunTexts(static_cast<TUParagraph*>(cell->Parts[0])), std::vector<std::string>{"\r"});

  // A span that is no number raises; the cells before it stay in the new row.
  auto bad = RowElement({{{"text", "ok"}}, {{"text", "x"}, {"colspan", "two"}}});
  EXPECT_THROW(AddCustomTableRow(bad.get(), doc.get()), platform::EConvertError);
  // The new row was already in the table when the second cell raised, and it is not taken out
  // again.
  ASSERT_EQ(t->Rows.Count(), 3);
  EXPECT_GE(t->Rows.Last()->Cells.Count(), 1);
  EXPECT_EQ(CellForm(t->Rows.Last()->Cells[0]), "ok/1/1");

  // A document without a table at its top level gets nothing.
  KelmBuilder b;
  TUPtr<TUDocument> flat = NewDocument();
  b.Paragraph(flat.get(), {"text"});
  auto row = RowElement({{{"text", "t"}}});
  // Counts all nested objects, so a row or cell added anywhere in the document would be noticed.
  const std::size_t before = flat->Children().size();
  AddCustomTableRow(row.get(), flat.get());
  EXPECT_EQ(flat->Children().size(), before);
  // A null row or document is ignored; the row count below shows that the table did not grow.
  AddCustomTableRow(nullptr, doc.get());
  AddCustomTableRow(row.get(), nullptr);
  EXPECT_EQ(t->Rows.Count(), 3);
}

TEST(CustomTableProducer, RenumberingAsDocumentOrSegment) {
  for (bool asSegment : {false, true}) {
    SCOPED_TRACE(asSegment);
    TUPtr<TUDocument> doc = NewDocument();
    // A value the numbering would not produce here, so the check on the result's id shows that it
    // was replaced.
    doc->ID = "77";
    KelmBuilder b;
    b.Paragraph(doc.get(), {"a"});  // paragraph, run, end run
    b.Paragraph(doc.get());         // paragraph, end run
    // Collected before the document is handed over. The pointers are used again afterwards to show
    // that the same objects were renumbered and moved, not copied.
    std::vector<TUObject*> before = doc->Children();
    ASSERT_EQ(before.size(), 5u);
    bool freed = false;
    doc->OnRelease = [&](TUObject*) { freed = true; };

    // Ownership passes to the function; doc is empty from here on and only the result may be used.
    TUPtr<TUObject> result = GetCustomTable(std::move(doc), asSegment);
    ASSERT_TRUE(result);
    std::vector<std::string> ids;
    for (TUObject* o : before) ids.push_back(o->ID);
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    // The container is numbered last: its five descendants take 0 to 4 in document order.
    EXPECT_EQ(result->ID, "5");
    // For a segment the document is released once its paragraphs have moved out, which the release
    // hook records. Otherwise the same document comes back and must still be alive.
    EXPECT_EQ(freed, asSegment);
    if (asSegment) {
      auto* seg = dynamic_cast<TUSegment*>(result.get());
      ASSERT_NE(seg, nullptr);
      ASSERT_EQ(seg->Objects.Count(), 2);
      EXPECT_EQ(seg->Objects[0], before[0]);
      // Index 3 is the second paragraph, since the first one takes up three entries with its run
      // and end run.
      EXPECT_EQ(seg->Objects[1], before[3]);
      EXPECT_EQ(before[0]->Parent, seg);
      // The segment lists the very same objects in the same order, so nothing was lost or copied
      // on the way.
      EXPECT_EQ(seg->Children(), before);
    } else {
      EXPECT_NE(dynamic_cast<TUDocument*>(result.get()), nullptr);
    }
  }
  EXPECT_FALSE(GetCustomTable(nullptr, true));
}

}  // namespace
