/*
 * Builds small documents in memory, runs them through the screen preparation and checks the
 * two-column table that comes back, with heading numbers, icons and pictures on the left and
 * content on the right. Most tests follow one path: a new Module is filled, Prepare turns it into
 * a second document, Rebuilt finds the table in it and RowForms or direct cell access reads the
 * result. The preparation also formats the document passed in, so a Module is not reused between
 * cases. Table and cell pointers belong to the prepared document and are valid while it lives. The
 * heading counters are also driven on their own, without a document.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AutoFormatUnit.h"
#include "PelkCompStylesUnit.h"
#include "Platform_Paths.h"
#include "Platform_TestSupport.h"
#include "PrepareTestSupport.h"
#include "ScreenPrepareUnit.h"

using namespace prep_test;

namespace {

// The two icons have different names so that a notice showing the wrong one is noticed; cautions
// share the warning icon.
const std::string kWarningIcon = "/icons/_wbmp.bmp";
const std::string kNoteIcon = "/icons/_nbmp.bmp";

// Calls the preparation without extra data and without a placeholder picture. The default
// arguments leave out the picture list and folder too, so notices fall back to the two icons
// above. A null document is allowed and gives a null result.
TUPtr<TUDocument> Prepare(TUDocument* doc, const TXMLElement* pict = nullptr, const std::string& folder = {}) {
  return ScreenPrepare(doc, kWarningIcon, kNoteIcon, pict, folder, nullptr, "");
}

// The rebuilt table of a prepared document.
TUTable* Rebuilt(TUDocument* doc) {
  // Anything but one part holding one table fragment gives null, which the tests assert against.
  // The part itself is cast unchecked and has to be a paragraph.
  if (doc->Parts.Count() != 1) return nullptr;
  auto* p = static_cast<TUParagraph*>(doc->Parts[0]);
  return p->Fragments.Count() == 1 ? dynamic_cast<TUTable*>(p->Fragments[0]) : nullptr;
}

// A row as "left|right", or "=text" for a full-width row.
std::vector<std::string> RowForms(const TUTable* t) {
  // CellText joins the paragraphs of a cell with "+", so "1|a+t2+t3" is number 1 beside a heading
  // and the two texts after it. In a full-width row the second cell is covered and is left out of
  // the form.
  std::vector<std::string> forms;
  for (TURow* row : t->Rows) {
    if (row->Cells[0]->ColSpan == 2)
      forms.push_back("=" + CellText(row->Cells[0]));
    else
      forms.push_back(CellText(row->Cells[0]) + "|" + CellText(row->Cells[1]));
  }
  return forms;
}

// The expected rows begin with "|" because the table starts with a row for content that comes
// before any heading. A full-width heading is followed by such a row as well: "=A" is followed by
// "|", and in the last case that row takes the text after the heading, "|t4". In the skipped level
// case sidehead3 directly after "1" gets no number and leaves the counters alone, so the sidehead2
// after it is still "1.1".
TEST(ScreenPrepare, HeadingsBecomeRowsWithNumbers) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> parts;  // style, text
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"full-width row, then 1, 1.1, 1.2, 2",
       {{"sidehead0", "A"}, {"sidehead1", "B"}, {"sidehead2", "C"}, {"sidehead2", "D"}, {"sidehead1", "E"}},
       {"|", "=A", "|", "1|B", "1.1|C", "1.2|D", "2|E"}},
      {"a second top heading restarts at 1",
       {{"sidehead1", "a"}, {"sidehead1", "b"}, {"centerhead2", "X"}, {"sidehead1", "c"}},
       {"|", "1|a", "2|b", "=X", "|", "1|c"}},
      {"two levels up at once",
       {{"sidehead1", "a"}, {"sidehead2", "b"}, {"sidehead3", "c"}, {"sidehead1", "d"}, {"sidehead2", "e"}},
       {"|", "1|a", "1.1|b", "1.1.1|c", "2|d", "2.1|e"}},
      {"a skipped level gets no number",
       {{"sidehead1", "a"}, {"sidehead3", "b"}, {"sidehead2", "c"}},
       {"|", "1|a", "|b", "1.1|c"}},
      {"text lands beside the heading before it",
       {{"", "t0"}, {"paragraph", "t1"}, {"sidehead1", "a"}, {"", "t2"}, {"", "t3"}, {"sidehead0", "Z"}, {"", "t4"}},
       {"|t0+t1", "1|a+t2+t3", "=Z", "|t4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = NewModule();
    for (const auto& [style, text] : c.parts) Para(m.content, style, text);
    TUPtr<TUDocument> doc = Prepare(m.doc.get());
    ASSERT_TRUE(doc);
    TUTable* t = Rebuilt(doc.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(RowForms(t), c.rows);
  }
}

// The parts are added in the order in which the checks find them: "Sub" opens row 3, and the field
// and the link follow it in the same right cell as parts 1 and 2.
TEST(ScreenPrepare, RebuiltDocumentLayout) {
  Module m = NewModule();
  Para(m.content, "sidehead0", "Top");
  TUParagraph* heading = Para(m.content, "sidehead1", "Sub");
  TUChars* field = static_cast<TUChars*>(Para(m.content, "", "field")->Fragments[0]);
  field->Source = "F1";
  field->SourceType = "Date";
  field->SourceFlags = 3;
  // This run has a Source like the field above but also a Link, and the last check expects its
  // Source to survive.
  TUParagraph* linked = Para(m.content, "", "link");
  static_cast<TUChars*>(linked->Fragments[0])->Source = "F2";
  static_cast<TUChars*>(linked->Fragments[0])->Link = "LINK:x";

  TUPtr<TUDocument> doc = Prepare(m.doc.get());
  EXPECT_EQ(doc->Folder, "folder");
  auto* holder = static_cast<TUParagraph*>(doc->Parts[0]);
  EXPECT_EQ(holder->Margin, (TUSideArray<double>{0, 0, 3, 3}));
  EXPECT_EQ(holder->Indent, 0);
  TUTable* t = Rebuilt(doc.get());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Cols.Count(), 2);
  EXPECT_EQ(t->Cols[0]->Width, CreateTUSize(cuSize_Abs, 90));
  EXPECT_EQ(t->Cols[1]->Width, CreateTUSize(cuSize_Abs, 640));
  ASSERT_EQ(t->Rows.Count(), 4);  // first row, top heading, its row, the numbered heading

  // Row 1 is left out because it holds the full-width heading, whose cells have other spans and
  // borders.
  for (int r : {0, 2, 3}) {
    TURow* row = t->Rows[r];
    EXPECT_EQ(row->MinHeight, 5.0);
    for (TUCell* cell : row->Cells) {
      EXPECT_EQ(cell->ColSpan, 1);
      EXPECT_TRUE(cell->Transparent);
      EXPECT_EQ(cell->VCellAlign, cuVCellAlign_Top);
      EXPECT_EQ(cell->BorderStyle, (TUSideArray<TUBorderType>{}));
      EXPECT_EQ(cell->BorderWidth, (TUSideArray<double>{1, 1, 1, 1}));
    }
  }
  TUCell* spanning = t->GetCell(1, 0);
  EXPECT_EQ(spanning->ColSpan, 2);
  EXPECT_EQ(spanning->BorderStyle[cuSide_Left], cuBorder_None);
  EXPECT_EQ(t->GetCell(1, 1)->BorderStyle[cuSide_Left], cuBorder_Solid);  // the covered cell keeps its defaults

  // The number: the heading's top margin, the heading style's look, an Arial end run.
  auto* number = static_cast<TUParagraph*>(t->GetCell(3, 0)->Parts[0]);
  // Both cells are aligned to the top, so taking over the heading's top margin keeps the number
  // level with the heading text.
  EXPECT_EQ(number->Margin, (TUSideArray<double>{heading->Margin[cuSide_Top], 0, 0, 0}));
  // The form shows two fragments, the text run "1" and the end run "$", which makes the two
  // indexed casts below valid.
  ASSERT_EQ(Form(number), "1|$");
  auto* run = static_cast<TUChars*>(number->Fragments[0]);
  // Style 2 belongs to the first numbered level, the same 2 for which the counters give "1".
  const TStyleAttrs* s = PStls->GetStyles(2);
  EXPECT_EQ(run->Font, "Arial");
  EXPECT_EQ(run->Size, s->FontSize);
  EXPECT_TRUE(run->Bold);
  EXPECT_FALSE(run->Italic);
  auto* eop = static_cast<TUChars*>(number->Fragments[1]);
  EXPECT_EQ(eop->Font, "Arial");
  // The doubles are compared exactly, so writing 40.0 / 3 here would fail.
  EXPECT_EQ(eop->Size, 13.333333);

  // Clones of the content, fields shown as plain text except links.
  auto* clone = static_cast<TUParagraph*>(t->GetCell(3, 1)->Parts[0]);
  // A different object with the same ID: the content is copied, yet it can still be matched with
  // its source by ID.
  EXPECT_NE(clone, heading);
  EXPECT_EQ(clone->ID, heading->ID);
  auto* fieldClone = static_cast<TUChars*>(static_cast<TUParagraph*>(t->GetCell(3, 1)->Parts[1])->Fragments[0]);
  EXPECT_EQ(fieldClone->Text, "field");
  EXPECT_EQ(fieldClone->Source, "");
  EXPECT_EQ(fieldClone->SourceType, "");
  EXPECT_EQ(fieldClone->SourceFlags, 0);
  EXPECT_EQ(field->Source, "F1");  // the authored document keeps its field
  auto* linkClone = static_cast<TUChars*>(static_cast<TUParagraph*>(t->GetCell(3, 1)->Parts[2])->Fragments[0]);
  EXPECT_EQ(linkClone->Source, "F2");
}

TEST(ScreenPrepare, WithoutAOneColumnContentTableTheAnswerIsAClone) {
  struct Case {
    const char* what;
    int cols;  // 0: no content cell at all
  };
  for (const Case& c : {Case{"two columns", 2}, Case{"no content cell", 0}}) {
    SCOPED_TRACE(c.what);
    Module m = NewModule(c.cols ? c.cols : 1);
    // The content cell is known by its category, so clearing it leaves a one-column table that no
    // longer counts as content.
    if (!c.cols) m.content->Category = "";
    Para(m.content, "sidehead1", "h");
    Para(m.content, "Normal", "t");
    TUPtr<TUDocument> doc = Prepare(m.doc.get());
    ASSERT_TRUE(doc);
    // Even when nothing is rebuilt the answer is a separate document, so the caller owns two.
    EXPECT_NE(doc.get(), m.doc.get());
    ASSERT_EQ(doc->Parts.Count(), 1);
    auto* table = dynamic_cast<TUTable*>(static_cast<TUParagraph*>(doc->Parts[0])->Fragments[0]);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Cols.Count(), c.cols ? c.cols : 1);
    TUCell* cell = table->GetCell(0, 0);
    ASSERT_EQ(cell->Parts.Count(), 2);
    // Auto-formatted (styles, widths) only when there is a content cell.
    EXPECT_EQ(static_cast<TUParagraph*>(cell->Parts[1])->Style, c.cols ? "paragraph" : "Normal");
    EXPECT_EQ(table->Cols[0]->Width, c.cols ? CreateTUSize(cuSize_Abs, 640) : CreateTUSize(cuSize_Auto, 0));
    // The source shows the same style as the answer: "Normal" has become "paragraph" in the
    // document passed in, too. Code that needs the authored styles afterwards must keep its own
    // copy.
    EXPECT_EQ(static_cast<TUParagraph*>(m.content->Parts[1])->Style, c.cols ? "paragraph" : "Normal");
  }
  EXPECT_FALSE(Prepare(nullptr));
}

// The files hold a word instead of image data. That is enough because these tests look at file
// names and never at pixels.
void WriteFile(const std::filesystem::path& path) { std::ofstream(path) << "picture"; }

TEST(ScreenPrepare, NoticeTablesGetAnIconAndABar) {
  platform::TTempFolder pict("pict");
  WriteFile(pict / "n1.png");
  WriteFile(pict / "Head.PNG");
  auto pictXml = Root("pict");
  // The entries sit one level down in a group here, while the heading test puts them directly
  // under the root, so the lookup has to find both.
  TXMLElement* group = Element(pictXml.get(), "group");
  Element(group, "pic", {{"id", "n1"}, {"file", "N1.png"}});  // found in any letter case
  Element(group, "pic", {{"id", "gone"}, {"file", "missing.png"}});
  // The backslash form of a step to the parent folder has to be recognised on any platform; the
  // notice then shows the default icon.
  Element(group, "pic", {{"id", "escape"}, {"file", "..\\n1.png"}});
  // This path names a file that does exist inside the folder, and it is still refused: an entry
  // must be a relative name.
  Element(group, "pic", {{"id", "abs"}, {"file", (pict / "n1.png").string()}});
  // The expected name has the spelling on disk, n1.png, although the entry says N1.png.
  const std::string pictFile = platform::FromFsPath(pict / "n1.png");

  struct Case {
    const char* what;
    std::string kind, style;
    std::string folder;  // "" none, "pict" the test folder
    std::string icon;
    TUColor bar;
  };
  const TUColor red = CreateTUColor(255, 0, 0), darkRed = CreateTUColor(170, 0, 0), blue = CreateTUColor(0, 0, 160);
  const Case cases[] = {
      {"note", "note", "", "", kNoteIcon, blue},
      {"warning", "warning", "", "", kWarningIcon, red},
      {"caution", "caution", "", "", kWarningIcon, darkRed},
      {"note with its own picture", "note", "n1", "pict", pictFile, blue},
      {"own picture but no pict folder", "note", "n1", "", kNoteIcon, blue},
      {"picture file missing", "warning", "gone", "pict", kWarningIcon, red},
      {"picture outside the pict folder", "note", "escape", "pict", kNoteIcon, blue},
      {"absolute picture name", "note", "abs", "pict", kNoteIcon, blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = NewModule();
    TUTable* notice = TableIn(m.content, 2, 2);
    notice->Category = c.kind;
    notice->Style = c.style;
    // An ordinary table without a category, placed after the notice to show that the notice layout
    // does not spread to it.
    TUTable* plain = TableIn(m.content, 1, 2);
    TUPtr<TUDocument> doc = Prepare(m.doc.get(), pictXml.get(), c.folder.empty() ? "" : pict.Text());
    TUTable* t = Rebuilt(doc.get());
    ASSERT_NE(t, nullptr);
    // The module has no headings, so both tables land in the right cell of the first row, the
    // notice as part 0 and the ordinary table as part 1.
    auto* holder = static_cast<TUParagraph*>(t->GetCell(0, 1)->Parts[0]);
    auto* shown = dynamic_cast<TUTable*>(holder->Fragments[0]);
    ASSERT_NE(shown, nullptr);
    // The notice is shifted by -33, while the ordinary table further down stays at 0.
    EXPECT_EQ(holder->Indent, -33.0);
    EXPECT_EQ(shown->Cols[0]->Width, CreateTUSize(cuSize_Auto, 100));
    TUCell* corner = shown->GetCell(0, 0);
    // The coloured bar is the left border of the corner cell, 3 wide. It tells a warning from a
    // caution, 255 red against 170 red, since both show the same icon.
    EXPECT_EQ(corner->BorderWidth[cuSide_Left], 3.0);
    EXPECT_EQ(corner->BorderStyle[cuSide_Left], cuBorder_Solid);
    EXPECT_EQ(corner->BorderColor[cuSide_Left], c.bar);
    EXPECT_EQ(corner->BorderStyle[cuSide_Top], cuBorder_None);
    ASSERT_EQ(corner->Parts.Count(), 1);
    auto* p = static_cast<TUParagraph*>(corner->Parts[0]);
    EXPECT_EQ(p->Margin, (TUSideArray<double>{0, 0, 3, 3}));
    ASSERT_EQ(Form(p), "[I]|$");
    auto* image = static_cast<TUImage*>(p->Fragments[0]);
    EXPECT_EQ(image->Width, CreateTUSize(cuSize_Auto, 10));
    EXPECT_EQ(image->Height, CreateTUSize(cuSize_Auto, 10));
    ASSERT_TRUE(image->File);
    EXPECT_EQ(image->File->Name, c.icon);
    EXPECT_TRUE(image->File->AbsPath);
    EXPECT_EQ(static_cast<TUChars*>(p->Fragments[1])->Size, 8.0);
    // An ordinary table is left as it is.
    auto* plainHolder = static_cast<TUParagraph*>(t->GetCell(0, 1)->Parts[1]);
    EXPECT_EQ(plainHolder->Indent, 0);
    EXPECT_EQ(static_cast<TUTable*>(plainHolder->Fragments[0])->GetCell(0, 0)->Parts.Count(), 1);
    (void)plain;
  }
}

TEST(ScreenPrepare, TopHeadingsShowTheirPicture) {
  platform::TTempFolder pict("pict");
  WriteFile(pict / "head.png");
  auto pictXml = Root("pict");
  Element(pictXml.get(), "pic", {{"id", "h1"}, {"file", "HEAD.png"}});
  Element(pictXml.get(), "pic", {{"id", "h2"}, {"file", "none.png"}});
  struct Case {
    const char* what;
    std::string category;
    bool withFolder;
    bool picture;
  };
  const Case cases[] = {
      {"picture", "h1", true, true},
      {"file missing", "h2", true, false},
      {"no entry", "h3", true, false},
      {"no category", "", true, false},
      {"no pict folder", "h1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = NewModule();
    Para(m.content, "sidehead0", "Top")->Category = c.category;
    Para(m.content, "", "text");
    // A case without a folder passes a path that does not exist instead of an empty one, so the
    // list has an entry for "h1" but no file can be found for it.
    TUPtr<TUDocument> doc = Prepare(m.doc.get(), pictXml.get(), c.withFolder ? pict.Text() : "/no/such/folder");
    TUTable* t = Rebuilt(doc.get());
    ASSERT_NE(t, nullptr);
    // The rows are the empty first one, the full-width heading and the row after it. The picture
    // belongs in the left cell of that last row, beside the text that follows the heading.
    ASSERT_EQ(t->Rows.Count(), 3);
    TUCell* left = t->GetCell(2, 0);
    EXPECT_EQ(CellText(t->GetCell(2, 1)), "text");
    ASSERT_EQ(left->Parts.Count(), c.picture ? 1 : 0);
    if (!c.picture) continue;
    auto* p = static_cast<TUParagraph*>(left->Parts[0]);
    EXPECT_EQ(p->Margin, (TUSideArray<double>{0, 0, 0, 0}));
    ASSERT_EQ(Form(p), "[I]|$");
    auto* image = static_cast<TUImage*>(p->Fragments[0]);
    // The entry says HEAD.png and the file is head.png, so the name comes from the folder and not
    // from the list.
    EXPECT_EQ(image->File->Name, platform::FromFsPath(pict / "head.png"));
    EXPECT_TRUE(image->File->AbsPath);
    EXPECT_EQ(static_cast<TUChars*>(p->Fragments[1])->Font, "Arial");
    EXPECT_EQ(static_cast<TUChars*>(p->Fragments[1])->Size, 8.0);
  }
}

TEST(ScreenPrepare, DamagedInputGivesTheSameResultsWithoutACrash) {
  // A short extra data, an illustration without "-", a content cell whose paragraphs are all blank.
  auto xdata = Root("document");
  Element(xdata.get(), "structure");
  Module m = NewModule();
  KelmBuilder b;
  Illustration(b.Paragraph(m.content), "17");
  b.Paragraph(m.content, {"  "});
  TUPtr<TUDocument> doc = ScreenPrepare(m.doc.get(), kWarningIcon, kNoteIcon, nullptr, "", xdata.get(), "ph");
  TUTable* t = Rebuilt(doc.get());
  ASSERT_NE(t, nullptr);
  // One row with nothing on the left; "#" is the illustration, and the blank paragraph adds
  // nothing to the form.
  EXPECT_EQ(RowForms(t), std::vector<std::string>{"|#"});

  // An empty content cell gives the one empty first row.
  Module empty = NewModule();
  // This replaces the earlier result, into which t points, so t must not be used from here on.
  doc = Prepare(empty.doc.get());
  EXPECT_EQ(RowForms(Rebuilt(doc.get())), std::vector<std::string>{"|"});
}

// Level 2 is the first that gets a number, and a level n number has n - 1 parts. Take 2, 4, 3, 1,
// 3, 2: the 2 gives "1", the 4 skips a level and gives "", the 3 gives "1.1", the 1 gives "" and
// clears the counters, the 3 has no level 2 above it and gives "", and the last 2 starts again at
// "1". Going back up forgets the deeper levels: 3 after 5 gives "1.2".
TEST(ScreenPrepare, NextNumberCounters) {
  struct Case {
    std::vector<int> levels;
    std::vector<std::string> numbers;
  };
  const Case cases[] = {
      {{2, 2, 3, 3, 2}, {"1", "2", "2.1", "2.2", "3"}},
      {{2, 3, 4, 5, 6, 2}, {"1", "1.1", "1.1.1", "1.1.1.1", "1.1.1.1.1", "2"}},
      {{2, 3, 4, 5, 3}, {"1", "1.1", "1.1.1", "1.1.1.1", "1.2"}},
      {{2, 4, 3, 1, 3, 2}, {"1", "", "1.1", "", "", "1"}},
      {{3, 2}, {"", "1"}},
      {{0, 2, 1, 2}, {"", "1", "", "1"}},
  };
  for (const Case& c : cases) {
    // The counters carry their state from call to call, so a case needs its own object.
    THeadingCounters counters;
    std::vector<std::string> numbers;
    for (int level : c.levels) numbers.push_back(counters.NextNumber(level));
    EXPECT_EQ(numbers, c.numbers);
  }
}

}  // namespace
