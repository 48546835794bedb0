/*
 * Checks what AutoFormat makes of small documents built in memory, along with the text helpers it
 * works with. Most tests run over a table of cases: each case builds its own module, formats it
 * and compares the outcome with short strings or expected attributes, so cases do not affect one
 * another. AutoFormatThrough stops after a given pass and shows a state that later passes would
 * overwrite; AutoFormat runs them all. Expected sizes, margins and colours are often read from the
 * shared style table PStls, so they follow a change of the styles, while literal values pin what
 * must stay as it is.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AutoFormatUnit.h"
#include "PelkCompStylesUnit.h"
#include "PrepareTestSupport.h"

using namespace prep_test;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Helpers

TEST(DocumentHelpers, StyleIndexParagraphTextCommaSplit) {
  // The lookup minds letter case: "paragraph" is 7, but "Paragraph" gives 255, the same answer as
  // an empty or unknown name.
  const std::pair<const char*, int> styles[] = {{"centerhead2", 0}, {"sidehead5", 6}, {"paragraph", 7},
                                                {"notetext", 17},   {"Paragraph", 255}, {"", 255}};
  for (const auto& [name, index] : styles) EXPECT_EQ(StyleIndex(name), index) << name;

  KelmBuilder b;
  auto doc = kelm_test::NewDocument();
  TUParagraph* p = b.Paragraph(doc.get(), {"  one ", "two  "});
  // The image adds nothing to the text. The runs are joined as they are and only the ends are
  // trimmed: "  one " and "two  " give "one two". A null paragraph gives an empty text.
  b.Media<TUImage>(p, "x.png", 1);
  EXPECT_EQ(ParagraphText(p), "one two");
  EXPECT_EQ(ParagraphText(nullptr), "");

  struct Split {
    const char* text;
    bool unique;
    std::vector<std::string> expected;
  };
  // Each case starts from a list that holds "x", which shows that CommaSplit appends. Pieces are
  // trimmed and empty ones dropped. With unique set, letter case is ignored and the first spelling
  // stays: "A, b, a, B" adds "A" and "b", and "X,y" adds only "y" because "x" is already there.
  // Without it, repeats are kept.
  const Split splits[] = {
      {" a , b,,c ,", false, {"x", "a", "b", "c"}},
      {"A, b, a, B", true, {"x", "A", "b"}},
      {"X,y", true, {"x", "y"}},
      {"   ", false, {"x"}},
      {",", true, {"x"}},
      {"X, x ,y", false, {"x", "X", "x", "y"}},
  };
  for (const Split& s : splits) {
    std::vector<std::string> list{"x"};
    CommaSplit(s.text, list, s.unique);
    EXPECT_EQ(list, s.expected) << s.text;
  }
  // Letters of the code page fold as well; what the list held before counts.
  std::vector<std::string> keys{Cp(u8"Изм-1")};
  // The first key matches the held one and is dropped; of each later pair the first spelling is
  // kept. Ё and Ђ are tried because they lie outside the unbroken range А to Я, so folding by a
  // fixed offset over that range would miss them.
  CommaSplit(Cp(u8"изм-1, ИЗМ-2, изм-2, Ёлка, ёлка, Ђ, ђ"), keys, true);
  EXPECT_EQ(keys, (std::vector<std::string>{Cp(u8"Изм-1"), Cp(u8"ИЗМ-2"), Cp(u8"Ёлка"), Cp(u8"Ђ")}));
}

// ---------------------------------------------------------------------------------------------------------------
// Passes 1 to 3: empty paragraphs, blocks apart from text

TEST(AutoFormat, EmptyParagraphsGoAndBlocksStandApartFromText) {
  struct Case {
    const char* what;
    std::function<void(TUCell*)> build;
    // One string per paragraph, its fragments separated by "|": a run as its text, [T] a table,
    // [I] an image of either kind, and $ the closing fragment.
    std::vector<std::string> forms;  // the content cell after pass 3
  };
  KelmBuilder b;
  const Case cases[] = {
      {"text, table, text",
       [&](TUCell* c) {
         TUParagraph* p = b.Paragraph(c, {"before"});
         b.Table(p, 1, 1);
         b.Run(p, "after");
       },
       {"before|$", "[T]|$", "after|$"}},
      {"illustration between texts, plain image counts as text",
       [&](TUCell* c) {
         // Only the image with an illustration source is moved to a paragraph of its own. The
         // plain one stays beside "a", so the first paragraph still shows an [I].
         TUParagraph* p = b.Paragraph(c, {"a"});
         b.Media<TUImage>(p, "plain.png");
         Illustration(p, "1-1");
         b.Run(p, "b");
       },
       {"a|[I]|$", "[I]|$", "b|$"}},
      {"an empty run stays where it is",
       [&](TUCell* c) {
         TUParagraph* p = b.Paragraph(c, {"a"});
         b.Table(p, 1, 1);
         // The empty run does not part the two tables: it stays behind "a" in the first paragraph,
         // and both tables share the next one.
         b.Run(p, "");
         b.Table(p, 1, 1);
       },
       {"a||$", "[T]|[T]|$"}},
      {"blocks only stay together",
       [&](TUCell* c) {
         // With no text in the paragraph there is nothing to stand apart from, so the table and
         // the illustration stay in one paragraph.
         TUParagraph* p = b.Paragraph(c);
         b.Table(p, 1, 1);
         Illustration(p, "2-1");
       },
       {"[T]|[I]|$"}},
      {"blank and empty paragraphs go",
       [&](TUCell* c) {
         b.Paragraph(c, {"  ", "\n"});
         b.Paragraph(c, {}, false);
         b.Paragraph(c, {"kept"});
         b.Paragraph(c);
       },
       {"kept|$"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = NewModule();
    c.build(m.content);
    // Stopping after pass 3 shows the splitting and removal alone, before the table, style and
    // illustration passes touch the result.
    AutoFormatThrough(3, m.doc.get(), nullptr, false, "");
    EXPECT_EQ(Forms(m.content), c.forms);
  }
}

TEST(AutoFormat, NewParagraphsEndInArial13UntilTheStylesPass) {
  Module m = NewModule();
  KelmBuilder b;
  TUParagraph* p = b.Paragraph(m.content, {"before"});
  b.Table(p, 1, 1);
  b.Run(p, "after");
  AutoFormatThrough(2, m.doc.get(), nullptr, false, "");
  // The split leaves three paragraphs: "before", the table and "after". The loop starts at 1
  // because the first is the original paragraph, and only the two added ones carry the provisional
  // font.
  ASSERT_EQ(m.content->Parts.Count(), 3);
  for (int i = 1; i < 3; ++i) {
    auto* eop = static_cast<TUChars*>(static_cast<TUParagraph*>(m.content->Parts[i])->Fragments.Last());
    EXPECT_EQ(eop->Font, "Arial");
    EXPECT_EQ(eop->Size, 13.0);
    EXPECT_EQ(eop->ID, "");
  }
  // The full run goes over the same document, which is already split, so index 2 is still the
  // "after" paragraph. Its closing fragment now takes the size of style 7, "paragraph".
  AutoFormat(m.doc.get(), nullptr, false, "");
  auto* eop = static_cast<TUChars*>(static_cast<TUParagraph*>(m.content->Parts[2])->Fragments.Last());
  EXPECT_EQ(eop->Size, PStls->GetStyles(7)->FontSize);
  EXPECT_EQ(m.table->Cols[0]->Width, CreateTUSize(cuSize_Abs, 640));
}

// ---------------------------------------------------------------------------------------------------------------
// Pass 4 and 5: header rows, lists, tables

std::vector<std::string> FirstCellTexts(const TUTable* t) {
  // Collects the labels of a list from top to bottom: the first cell of each row is where the
  // numbers and bullets are expected.
  std::vector<std::string> texts;
  for (TURow* row : t->Rows) texts.push_back(CellText(row->Cells[0]));
  return texts;
}

TEST(AutoFormat, NestedListsAreNumberedFromTheirOuterItem) {
  // The byte that the Symbol font draws as a bullet; the test expects that font on the label run.
  const std::string dot = "\xB7";
  struct Case {
    const char* what;
    std::vector<TUListType> levels;  // outermost first; cuList_None: a plain table
    std::vector<std::string> innermost;
  };
  // A number takes over the numbers of the numbered lists around it: a list in item 2 counts 2.1,
  // 2.2, and one level deeper 2.2.1. Inside a bullet list numbering starts at plain 1. Bullets
  // directly inside one bullet list are dots; a third level, or bullets in a numbered list or
  // plain table, get a dash.
  const Case cases[] = {
      {"numbered in item 2 of numbered", {cuList_Arabic, cuList_Arabic}, {"2.1", "2.2", "2.3"}},
      {"three numbered levels", {cuList_Arabic, cuList_Arabic, cuList_Arabic}, {"2.2.1", "2.2.2", "2.2.3"}},
      {"bullets in bullets", {cuList_Symbol, cuList_Symbol}, {dot, dot, dot}},
      {"bullets in bullets in bullets", {cuList_Symbol, cuList_Symbol, cuList_Symbol}, {"-", "-", "-"}},
      {"bullets in a numbered list", {cuList_Arabic, cuList_Symbol}, {"-", "-", "-"}},
      {"numbers in a bullet list", {cuList_Symbol, cuList_Arabic}, {"1", "2", "3"}},
      {"bullets in a plain table", {cuList_None, cuList_Symbol}, {"-", "-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = NewModule();
    TUCell* holder = m.content;
    TUTable* t = nullptr;
    for (TUListType type : c.levels) {
      t = TableIn(holder, 3, 2);
      for (TURow* row : t->Rows) row->ListType = type;
      // Indexes count from 0, so this is the text cell of the second row. After the loop t is the
      // innermost table, the one checked below.
      holder = t->GetCell(1, 1);  // the next level sits in item 2
    }
    AutoFormat(m.doc.get(), nullptr, false, "");
    EXPECT_EQ(FirstCellTexts(t), c.innermost);

    const bool bullets = c.levels.back() == cuList_Symbol;
    auto* item = static_cast<TUParagraph*>(t->GetCell(0, 0)->Parts[0]);
    EXPECT_EQ(item->Style, "listitem");
    // The first two values are top and bottom. Only the last differs by kind: 15 beside a number,
    // 0 beside a bullet.
    EXPECT_EQ(item->Margin, (TUSideArray<double>{2, 2, 0, bullets ? 0.0 : 15.0}));
    auto* run = static_cast<TUChars*>(item->Fragments[0]);
    EXPECT_EQ(run->Font, bullets ? "Symbol" : "Arial");
    EXPECT_EQ(run->Size, PStls->GetStyles(9)->FontSize);
    // The label column is fixed at 20 for bullets but sized automatically for numbers, whose
    // labels grow with the depth. The text column gets a relative width in either case.
    EXPECT_EQ(t->Cols[0]->Width, bullets ? CreateTUSize(cuSize_Abs, 20) : CreateTUSize(cuSize_Auto, 30));
    EXPECT_EQ(t->Cols[1]->Width, CreateTUSize(cuSize_Rel, 450));
    EXPECT_EQ(t->GetCell(0, 0)->BorderStyle[cuSide_Top], cuBorder_None);
    auto* text = static_cast<TUParagraph*>(t->GetCell(0, 1)->Parts[0]);
    EXPECT_EQ(text->Style, "listitem");
  }
}

TEST(AutoFormat, HeaderRowsFormABlockAtTheTopAndGiveBorders) {
  struct Case {
    const char* what;
    std::vector<int> headerCellRows;  // rows with one cell marked "tableheader"
    std::vector<std::string> rows;    // per row: the category all its cells end with
    bool borders;
  };
  // The header block must begin at row 0 and ends at the first unmarked row. Marks in rows 0 and 2
  // keep row 0 alone, and a mark only in row 1 makes no header at all. One header row is enough to
  // give the whole table borders.
  const Case cases[] = {
      {"first row", {0}, {"tableheader", "", ""}, true},
      {"first two rows", {0, 1}, {"tableheader", "tableheader", ""}, true},
      {"a gap ends the block", {0, 2}, {"tableheader", "", ""}, true},
      {"only the second row", {1}, {"", "", ""}, false},
      {"none", {}, {"", "", ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = NewModule();
    TUTable* t = TableIn(m.content, 3, 2);
    for (TURow* row : t->Rows)
      for (TUCell* cell : row->Cells) cell->Category = "other";
    // Marks just the second cell of the row; the checks then expect both cells to be header cells.
    for (int r : c.headerCellRows) t->GetCell(r, 1)->Category = "tableheader";
    AutoFormat(m.doc.get(), nullptr, false, "");
    for (int r = 0; r < 3; ++r)
      for (TUCell* cell : t->Rows[r]->Cells) {
        const bool header = c.rows[r] == "tableheader";
        EXPECT_EQ(cell->Category, c.rows[r]) << r;
        EXPECT_EQ(cell->Transparent, !header) << r;
        EXPECT_EQ(cell->BgColor, header ? CreateTUColor(212, 212, 212) : CreateTUColor(255, 255, 255));
        // Depends on the table and not on the row: body cells have solid sides too once a header
        // block exists. Background, transparency and paragraph style go by the row.
        const TUBorderType side = c.borders ? cuBorder_Solid : cuBorder_None;
        EXPECT_EQ(cell->BorderStyle, (TUSideArray<TUBorderType>{side, side, side, side}));
        EXPECT_EQ(cell->BorderWidth, (TUSideArray<double>{1, 1, 1, 1}));
        auto* p = static_cast<TUParagraph*>(cell->Parts[0]);
        EXPECT_EQ(p->Style, header ? "tableheader" : "tabletext");
      }
  }
}

// The first column becomes a strip 2 wide: its top cell spans the three rows, and the cells it
// covers are emptied as well.
TEST(AutoFormat, NoticeTablesLoseTheirFirstColumnContent) {
  for (const std::string kind : {"warning", "caution", "note"}) {
    SCOPED_TRACE(kind);
    Module m = NewModule();
    TUTable* t = TableIn(m.content, 3, 2);
    t->Category = kind;
    AutoFormat(m.doc.get(), nullptr, false, "");
    EXPECT_EQ(t->Cols[0]->Width, CreateTUSize(cuSize_Abs, 2));
    EXPECT_EQ(t->Cols[1]->Width, CreateTUSize(cuSize_Rel, 450));
    EXPECT_EQ(t->GetCell(0, 0)->RowSpan, 3);
    for (int r = 0; r < 3; ++r) {
      EXPECT_TRUE(t->GetCell(r, 0)->Parts.empty());
      EXPECT_EQ(t->GetCell(r, 1)->BorderStyle[cuSide_Left], cuBorder_None);
      auto* p = static_cast<TUParagraph*>(t->GetCell(r, 1)->Parts[0]);
      // The style name is put together from the kind and the row: in a warning table the first row
      // gets "warningtitle" and the later ones "warningtext".
      EXPECT_EQ(p->Style, kind + (r == 0 ? "title" : "text"));
      const TStyleAttrs* s = PStls->GetStyles(StyleIndex(p->Style));
      EXPECT_EQ(static_cast<TUChars*>(p->Fragments[0])->Color, StyleColor(s));
    }
  }
  // A notice table of three columns is an ordinary table.
  Module m = NewModule();
  TUTable* t = TableIn(m.content, 1, 3);
  t->Category = "note";
  // The category alone does not make a notice table: with three columns the first column keeps its
  // content and an automatic width.
  AutoFormat(m.doc.get(), nullptr, false, "");
  EXPECT_FALSE(t->GetCell(0, 0)->Parts.empty());
  EXPECT_EQ(t->Cols[0]->Width, CreateTUSize(cuSize_Auto, 0));
}

// ---------------------------------------------------------------------------------------------------------------
// Pass 6: styles

TEST(AutoFormat, StylesByPlaceAndCaptions) {
  // The Russian words for "figure" and "table" with a number. Text that begins like this is taken
  // for a caption only beside a fitting figure or table.
  const std::string figure = Cp(u8"Рисунок 3 - Блок");
  const std::string table = Cp(u8"Таблица 1");
  struct Case {
    const char* what;
    std::function<TUParagraph*(TUCell*)> build;  // returns the paragraph to look at
    std::string style;
  };
  KelmBuilder b;
  // Puts a figure paragraph straight above the text, which is the place where a caption of a
  // figure is looked for. Returns the text paragraph.
  auto figureAbove = [&](TUCell* c, std::string text, std::string style = {}) {
    Illustration(b.Paragraph(c), "5-1");
    return Para(c, style, text);
  };
  // The paragraph is passed in ready-made: arguments are evaluated before the body runs, so it
  // already stands in the cell when the table is added below it.
  auto headerTableBelow = [&](TUCell* c, TUParagraph* p) {
    TUTable* t = TableIn(c, 2, 1);
    t->GetCell(0, 0)->Category = "tableheader";
    return p;
  };
  // In the content cell heading styles survive and other styles fall back to "paragraph", while in
  // a nested table even a heading becomes "tabletext". A caption needs both signs, its wording or
  // style and its place: the figure text after plain text, and the table text above a table
  // without header, stay "paragraph".
  const Case cases[] = {
      {"heading kept", [&](TUCell* c) { return Para(c, "sidehead2", "h"); }, "sidehead2"},
      {"centre heading kept", [&](TUCell* c) { return Para(c, "centerhead2", "h"); }, "centerhead2"},
      {"unknown style in content", [&](TUCell* c) { return Para(c, "Normal", "t"); }, "paragraph"},
      {"list style in content", [&](TUCell* c) { return Para(c, "listitem", "t"); }, "paragraph"},
      {"heading in a nested table",
       [&](TUCell* c) {
         TUTable* t = TableIn(c, 1, 1);
         static_cast<TUParagraph*>(t->GetCell(0, 0)->Parts[0])->Style = "sidehead1";
         return static_cast<TUParagraph*>(t->GetCell(0, 0)->Parts[0]);
       },
       "tabletext"},
      {"figure caption", [&](TUCell* c) { return figureAbove(c, figure); }, "caption"},
      {"caption style under a figure", [&](TUCell* c) { return figureAbove(c, "x", "caption"); }, "caption"},
      {"plain text under a figure", [&](TUCell* c) { return figureAbove(c, "see above"); }, "paragraph"},
      {"figure text elsewhere",
       [&](TUCell* c) {
         Para(c, "", "text");
         return Para(c, "", figure);
       },
       "paragraph"},
      {"table caption above a header table", [&](TUCell* c) { return headerTableBelow(c, Para(c, "", table)); },
       "caption"},
      {"caption run above a header table",
       [&](TUCell* c) {
         TUParagraph* p = Para(c, "", "x");
         // The mark is on the run and not on the paragraph, and the text "x" says nothing, so the
         // run's style alone must make the caption.
         static_cast<TUChars*>(p->Fragments[0])->Style = "caption";
         return headerTableBelow(c, p);
       },
       "caption"},
      {"table caption above a table without header",
       [&](TUCell* c) {
         TUParagraph* p = Para(c, "", table);
         TableIn(c, 2, 1);
         return p;
       },
       "paragraph"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = NewModule();
    // The pointer is read again after formatting, so the test also relies on the paragraph being
    // changed in place and not replaced.
    TUParagraph* p = c.build(m.content);
    AutoFormat(m.doc.get(), nullptr, false, "");
    EXPECT_EQ(p->Style, c.style);
    const TStyleAttrs* s = PStls->GetStyles(StyleIndex(c.style));
    // Top and bottom come from the style; the other two sides are 3 for any of these styles.
    EXPECT_EQ(p->Margin, (TUSideArray<double>{double(s->MarginTop), double(s->MarginBottom), 3, 3}));
    auto* run = static_cast<TUChars*>(p->Fragments[0]);
    EXPECT_EQ(run->Style, c.style);
    EXPECT_EQ(run->Size, s->FontSize);
  }
}

TEST(AutoFormat, RunsTakeTheStyleButKeepSymbolFontsLinkColoursAndTheirFlags) {
  struct Case {
    const char* what;
    std::string paragraphStyle;  // "caption" with a figure above
    kelm_test::RunStyle run;
    std::string font;
    TUColor color;
    bool bold, italic, underline;
  };
  const TUColor grey = CreateTUColor(9, 9, 9), black{};
  // Gives each run the grey colour on purpose: where grey is still found afterwards the run has
  // kept its own colour, and black shows that the style has replaced it.
  auto style = [](std::string font, bool bold, bool underline, std::string link) {
    kelm_test::RunStyle s;
    s.Font = std::move(font);
    s.Color = CreateTUColor(9, 9, 9);
    s.Bold = bold;
    s.Underline = underline;
    s.Link = std::move(link);
    return s;
  };
  // The font becomes Arial except for the symbol fonts, matched in any letter case, and the colour
  // is replaced except on links. Ordinary text keeps its own bold and underline. A caption takes
  // its flags from the style, so bold goes off and italic on, and underline survives only on a
  // link.
  const Case cases[] = {
      {"plain", "", style("Times New Roman", true, true, ""), "Arial", black, true, false, true},
      {"Wingdings", "", style("Wingdings", false, false, ""), "Wingdings", black, false, false, false},
      {"SYMBOL in any case", "", style("symbol", false, false, ""), "symbol", black, false, false, false},
      {"link keeps its colour", "", style("Arial", false, true, "LINK:1"), "Arial", grey, false, false, true},
      {"caption takes the flags", "caption", style("Arial", true, true, ""), "Arial", black, false, true, false},
      {"caption link keeps underline", "caption", style("Arial", true, true, "LINK:2"), "Arial", grey, false, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = NewModule();
    KelmBuilder b;
    TUParagraph* figure = b.Paragraph(m.content);
    Illustration(figure, "5-1");
    // Keeps the tested paragraph away from the figure unless a caption is wanted, so the figure
    // above cannot affect its style.
    if (c.paragraphStyle.empty()) b.Paragraph(m.content, {"between"});
    TUParagraph* p = b.Paragraph(m.content);
    p->Style = c.paragraphStyle;
    TUChars* run = b.Run(p, "text", c.run);
    AutoFormat(m.doc.get(), nullptr, false, "");
    EXPECT_EQ(run->Font, c.font);
    EXPECT_EQ(run->Color, c.color);
    EXPECT_EQ(run->Size, 13.3333333333333);
    EXPECT_EQ((std::vector<bool>{run->Bold, run->Italic, run->Underline}),
              (std::vector<bool>{c.bold, c.italic, c.underline}));
    EXPECT_EQ(figure->HAlign, cuHAlign_Center);  // a picture paragraph is centred
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Pass 7: illustrations

std::unique_ptr<TXMLElement> XData(int children = 5) {
  // Builds the extra data with the first `children` sections. Fewer than four leave out
  // "illustrations", which is how the short case is made.
  auto root = Root("document");
  const char* names[] = {"structure", "multimedia", "tables", "illustrations", "changes"};
  for (int i = 0; i < children; ++i) Element(root.get(), names[i]);
  if (children > 3) {
    TXMLElement* ill = root->GetFItems(3);
    // The four entries cover the ways a mode can be given: equal for screen and print (17),
    // different (18), absent (19), and an unusual number beside a text that is no number (20).
    Element(ill, "illustration", {{"id", "17"}, {"browseprops", "1"}, {"printprops", "1"}});
    Element(ill, "illustration", {{"id", "18"}, {"browseprops", "2"}, {"printprops", "0"}});
    Element(ill, "illustration", {{"id", "19"}});
    Element(ill, "illustration", {{"id", "20"}, {"browseprops", "7"}, {"printprops", "x"}});
  }
  return root;
}

// An image as "width/category/link/file".
std::string ImageForm(const TUImage* image) {
  // Indexed by the size type, so the order must follow the values of the enumeration: absolute,
  // relative, automatic.
  const char* kinds[] = {"abs", "rel", "auto"};
  // The width is cut to a whole number. An untouched image reads "auto0///pic.png", and one sized
  // in mode 0 reads "rel450/0/X18/pic.png".
  std::string form = std::string(kinds[image->Width.SizeType]) + std::to_string(int(image->Width.Value)) + "/" +
                     image->Category + "/" + image->Link + "/";
  if (image->File) form += (image->File->AbsPath ? "abs:" : "") + image->File->Name;
  return form;
}

TEST(AutoFormat, IllustrationsAreSizedFromTheExtraData) {
  struct Case {
    const char* what;
    bool print;
    std::string placeholder;
    int xdataChildren;  // 0: no extra data
    std::vector<std::pair<std::string, std::string>> images;  // Source, SourceType
    std::vector<std::string> forms;
  };
  const std::string ill = "illustration";
  // The part of the source before the dash selects the entry: "17-a" finds id 17, whose mode
  // becomes the category and whose link becomes "X17". Modes 1 and 2 give an automatic width of
  // 100, mode 0 a relative 450, and 7 leaves the width alone. Only mode 1 on screen swaps the
  // picture for the placeholder, with an absolute path. With no dash, no matching entry, another
  // source type, or no placeholder on screen, the image stays untouched.
  const Case cases[] = {
      {"screen: placeholder", false, "/tmp/_sbmp.bmp", 5, {{"17-a", ill}}, {"auto100/1/X17/abs:/tmp/_sbmp.bmp"}},
      {"print: picture kept", true, "", 5, {{"17-a", ill}}, {"auto100/1/X17/pic.png"}},
      {"mode 2", false, "ph", 5, {{"18-b", ill}}, {"auto100/2/X18/pic.png"}},
      {"mode 0 in print", true, "", 5, {{"18-b", ill}}, {"rel450/0/X18/pic.png"}},
      {"missing props read as 0", false, "ph", 5, {{"19-c", ill}}, {"rel450/0/X19/pic.png"}},
      {"other modes keep the width", false, "ph", 5, {{"20-c", ill}}, {"auto0/7/X20/pic.png"}},
      {"a value that is no number reads as 0", true, "", 5, {{"20-c", ill}}, {"rel450/0/X20/pic.png"}},
      {"no dash: passed over, the next still sized",
       false,
       "ph",
       5,
       {{"17", ill}, {"18-x", ill}},
       {"auto0///pic.png", "auto100/2/X18/pic.png"}},
      {"unknown illustration", false, "ph", 5, {{"99-a", ill}}, {"auto0///pic.png"}},
      {"another source type", false, "ph", 5, {{"17-a", "field"}}, {"auto0///pic.png"}},
      {"screen without placeholder", false, "", 5, {{"17-a", ill}}, {"auto0///pic.png"}},
      {"no extra data", true, "", 0, {{"17-a", ill}}, {"auto0///pic.png"}},
      {"short extra data", true, "", 2, {{"17-a", ill}}, {"auto0///pic.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = NewModule();
    KelmBuilder b;
    std::vector<TUImage*> images;
    for (const auto& [source, type] : c.images) images.push_back(Illustration(b.Paragraph(m.content), source, "pic.png", type));
    // A count of 0 passes a null pointer, which is a different case from extra data that is merely
    // too short.
    std::unique_ptr<TXMLElement> xdata = c.xdataChildren ? XData(c.xdataChildren) : nullptr;
    AutoFormat(m.doc.get(), xdata.get(), c.print, c.placeholder);
    std::vector<std::string> forms;
    for (TUImage* image : images) forms.push_back(ImageForm(image));
    EXPECT_EQ(forms, c.forms);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Documents without a usable content cell

TEST(AutoFormat, DocumentsWithoutContentOrColumnsAreLeftAlone) {
  // No cell here is marked "content", so the passes have nothing to work on, although the document
  // holds what they would change: a blank paragraph, a cell category and solid borders.
  auto doc = kelm_test::NewDocument();
  KelmBuilder b;
  TUParagraph* blank = b.Paragraph(doc.get(), {" "});
  TUTable* t = TableIn(b.Table(b.Paragraph(doc.get()), 1, 1)->GetCell(0, 0), 1, 2);
  t->GetCell(0, 1)->Category = "other";
  AutoFormat(doc.get(), nullptr, true, "");
  EXPECT_EQ(doc->Parts[0], blank);
  EXPECT_EQ(t->GetCell(0, 1)->Category, "other");
  EXPECT_EQ(t->GetCell(0, 0)->BorderStyle[0], cuBorder_Solid);
  // A null document is accepted and does nothing; the test passes by returning from the call.
  AutoFormat(nullptr, nullptr, false, "");

  // A content table without columns: the passes still run.
  Module m = NewModule();
  Para(m.content, "", "x");
  b.Paragraph(m.content, {" "});
  // Takes away the column that would otherwise be given its width. The blank paragraph must still
  // go and the other one still get its style.
  FreeUObject(m.table->Cols[0]);
  AutoFormat(m.doc.get(), nullptr, false, "");
  EXPECT_EQ(Forms(m.content), std::vector<std::string>{"x|$"});
  EXPECT_EQ(static_cast<TUParagraph*>(m.content->Parts[0])->Style, "paragraph");
}

}  // namespace
