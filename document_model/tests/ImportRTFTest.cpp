// The RTF import: tokens and keywords by their effect, units, tables, pictures, the reader's failures, the picture
// files and the metafile player, and the front end's file and clipboard dispatch.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "InOutTestSupport.h"
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_ImportRTF.h"
#include "Kelm_SDK_InOut_Utils.h"
#include "ObservedExceptions.h"
#include "Platform_Clipboard.h"
#include "Platform_Errors.h"
#include "Platform_Pictures.h"
#include "Platform_QtText.h"
#include "Platform_TestMetafiles.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;
using inout_test::TempFolder;
using platform::TTestMetafile;

namespace {

// Every import of a test draws R = 7.
class ImportRTF : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetRTFRandomSource([] { return 7; }); }
  void TearDown() override { SetRTFRandomSource(previous_); }

  static TUPtr<TUSegment> Import(const std::string& rtf, const std::string& imageDir = "") {
    platform::TMemoryStream stream(rtf);
    return ImportUSegmentFromRTFStream(stream, imageDir, 96);
  }
  static TUParagraph* Para(TUSegment& s, int i) { return dynamic_cast<TUParagraph*>(s.Objects[i]); }
  static TUChars* Run(TUSegment& s, int p, int r) { return dynamic_cast<TUChars*>(Para(s, p)->Fragments[r]); }
  // The runs of a segment's top-level paragraphs: text, "|" between runs, "$" for an end run, "/" between paragraphs.
  static std::string Texts(TUSegment& s) {
    std::string out;
    for (TUObject* o : s.Objects.Items()) {
      if (!out.empty()) out += "/";
      auto* p = dynamic_cast<TUParagraph*>(o);
      if (!p) {
        out += "?";
        continue;
      }
      bool first = true;
      for (TUFragment* f : p->Fragments) {
        if (!first) out += "|";
        first = false;
        auto* c = dynamic_cast<TUChars*>(f);
        out += !c ? "#" : c->Text == "\r" ? "$" : c->Text;
      }
    }
    return out;
  }

  // Imports each case and compares its texts; none reports anything.
  struct TTextCase {
    const char* What;
    std::string Rtf;
    std::string Texts;
  };
  static void ExpectTexts(const std::vector<TTextCase>& cases) {
    for (const TTextCase& c : cases) {
      SCOPED_TRACE(c.What);
      TExceptionRecorder recorder;
      TUPtr<TUSegment> s = Import(c.Rtf);
      EXPECT_EQ(Texts(*s), c.Texts);
      EXPECT_TRUE(recorder.Entries.empty());
    }
  }

  TRTFRandomSource previous_;
};

TEST_F(ImportRTF, TokensAndCharacterKeywords) {
  ExpectTexts({
      {"\\b0 and \\b", "{\\rtf1 \\b0 a\\b b\\par}", "a|b|$"},
      {"a space after a word belongs to it", "{\\rtf1 \\fs-5 x\\par}", "x|$"},
      {"hexadecimal character", "{\\rtf1 \\'e0\\'C0\\par}", "\xE0\xC0|$"},
      {"\\* before an unknown word skips its group", "{\\rtf1 a{\\*\\x t}b\\par}", "ab|$"},
      {"an unknown word alone keeps its text", "{\\rtf1 a{\\x t}b\\par}", "atb|$"},
      {"a line end after a backslash ends a paragraph", "{\\rtf1 a\\\nb\\\r\nc\\par}", "a|$/b|$/c|$"},
      {"text broken across lines runs together", "{\\rtf1 ab\r\ncd\ne\\par}", "abcde|$"},
      {"\\tab, quotes and escaped braces", "{\\rtf1 \\tab\\ldblquote x\\rdblquote\\{\\}\\\\\\par}", " \"x\"{}\\|$"},
      {"\\u with its fallback skipped", "{\\rtf1 \\u1087\\'3f\\u1088 ?x\\par}", "\xEF\xF0x|$"},
      {"\\ucN fallback count", "{\\rtf1 \\uc2\\u1087\\'3f\\'3fx\\uc0\\u8364\\par}", "\xEFx\x88|$"},
      {"a character the code page lacks", "{\\rtf1 \\u8364?\\u9731?\\par}", "\x88?|$"},
      {"a{}a is one run after joining", "{\\rtf1 a{}a\\par}", "aa|$"},
      {"an empty stream", "", ""},
      {"hidden text", "{\\rtf1 a{\\v b}c\\par}", "ac|$"},
      // The fallback of a hidden "\u" is passed over in the hidden text, and skipping ends with the group.
      {"a hidden \\u and its fallback", "{\\rtf1 a{\\v \\u1087?}c\\par}", "ac|$"},
      {"a \\u closing its group", "{\\rtf1 {\\u1087}c\\par}", "\xEF" "c|$"},
  });
  // Bold flags of "\b0 a\b b".
  TUPtr<TUSegment> s = Import("{\\rtf1 \\b0 a\\b b\\par}");
  EXPECT_FALSE(Run(*s, 0, 0)->Bold);
  EXPECT_TRUE(Run(*s, 0, 1)->Bold);
}

TEST_F(ImportRTF, CharacterAndParagraphProperties) {
  const std::string fonts = "{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman CYR;}{\\f2{\\*\\panose 0}Courier;}}";
  const std::string colors = "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
  TUPtr<TUSegment> s = Import("{\\rtf1\\deff0" + fonts + colors +
                              "\\f1\\fs21\\cf2 a\\f0\\fs24\\cf1\\ul b\\ul0 c\\ulnone\\ul d\\ulnone e"
                              "\\sub5 f\\super g\\nosupersub h\\f9 i\\cf9 j\\par"
                              "\\pard\\li720\\fi-720\\qc x\\par\\pard\\li0\\ri360\\qj y\\par}");
  struct {
    int Run;
    std::string Text, Font;
    double Size;
    bool Underline;
    TUVAlignType VAlign;
    TUColor Color;
  } runs[] = {
      {0, "a", "times new roman", 13, false, cuVAlign_Base, {0, 0, 255}},
      {1, "b", "arial", 16, true, cuVAlign_Base, {255, 0, 0}},
      {2, "c", "arial", 16, false, cuVAlign_Base, {255, 0, 0}},
      {3, "d", "arial", 16, true, cuVAlign_Base, {255, 0, 0}},
      {4, "e", "arial", 16, false, cuVAlign_Base, {255, 0, 0}},
      {5, "f", "arial", 16, false, cuVAlign_Sub, {255, 0, 0}},
      {6, "g", "arial", 16, false, cuVAlign_Super, {255, 0, 0}},
      // A font number the table lacks takes the default font, so "i" joins "h"; a colour beyond the table is black.
      {7, "hi", "arial", 16, false, cuVAlign_Base, {255, 0, 0}},
      {8, "j", "arial", 16, false, cuVAlign_Base, {0, 0, 0}},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.Text);
    TUChars* c = Run(*s, 0, r.Run);
    EXPECT_EQ(c->Text, r.Text);
    EXPECT_EQ(c->Font, r.Font);
    EXPECT_EQ(c->Size, r.Size);
    EXPECT_EQ(c->Underline, r.Underline);
    EXPECT_EQ(c->VAlign, r.VAlign);
    EXPECT_EQ(c->Color, r.Color);
  }
  struct {
    int Para;
    double Left, Right, Indent;
    TUHAlignType Align;
  } paras[] = {
      {0, 10, 10, 0, cuHAlign_Left},        // no indent: margin 10, indent 0
      {1, 80, 10, -70, cuHAlign_Center},    // 720 twips give 80; -720 first line gives -70
      {2, 10, 40, 0, cuHAlign_Justify},
  };
  for (const auto& p : paras) {
    TUParagraph* para = Para(*s, p.Para);
    EXPECT_EQ(para->Margin[cuSide_Left], p.Left) << p.Para;
    EXPECT_EQ(para->Margin[cuSide_Right], p.Right) << p.Para;
    EXPECT_EQ(para->Indent, p.Indent) << p.Para;
    EXPECT_EQ(para->HAlign, p.Align) << p.Para;
  }
  // Without a font table entry for the default either, "Arial".
  TUPtr<TUSegment> bare = Import("{\\rtf1\\f3 z\\par}");
  EXPECT_EQ(Run(*bare, 0, 0)->Font, "Arial");
}

TUTable* TableOf(TUSegment& s) {
  for (TUObject* o : s.Children())
    if (auto* t = dynamic_cast<TUTable*>(o)) return t;
  return nullptr;
}

TEST_F(ImportRTF, Tables) {
  const std::string colors = "{\\colortbl;\\red0\\green0\\blue255;}";
  // Row 1: three edges; row 2: two cells, the second reaching the third edge.
  TUPtr<TUSegment> s = Import("{\\rtf1" + colors +
                              "\\trowd\\trleft0\\clbrdrt\\brdrs\\brdrw15\\clbrdrb\\brdrdb\\brdrcf1\\clvertalc\\clcbpat1"
                              "\\cellx1440\\clcbpat0\\cellx2880\\cellx4320"
                              "\\intbl a\\cell b\\cell c\\cell\\row"
                              "\\trowd\\cellx1440\\cellx4320\\intbl d\\cell e\\cell\\row"
                              "\\trowd\\cellx1440\\cellx2880\\cellx4320\\intbl f\\cell\\row"
                              "\\pard after\\par}");
  TUTable* t = TableOf(*s);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->Cols.Count(), 3);
  for (TUCol* col : t->Cols) EXPECT_EQ(col->Width, CreateTUSize(cuSize_Abs, 96));  // 1440 twips give 96
  ASSERT_EQ(t->Rows.Count(), 3);
  for (TURow* row : t->Rows) EXPECT_EQ(row->Cells.Count(), 3);
  TUCell* a = t->GetCell(0, 0);
  EXPECT_EQ(a->VCellAlign, cuVCellAlign_Middle);
  EXPECT_FALSE(a->Transparent);
  EXPECT_EQ(a->BgColor, (TUColor{0, 0, 255}));
  EXPECT_EQ(a->BorderWidth[cuSide_Top], 2);  // 15 twips
  EXPECT_EQ(a->BorderStyle[cuSide_Top], cuBorder_Solid);
  EXPECT_EQ(a->BorderStyle[cuSide_Bottom], cuBorder_Double);
  EXPECT_EQ(a->BorderColor[cuSide_Bottom], (TUColor{0, 0, 255}));
  EXPECT_EQ(a->ColSpan, 1);
  // Spanning: "e" covers two columns and is followed by one covered cell.
  EXPECT_EQ(t->GetCell(1, 1)->ColSpan, 2);
  EXPECT_EQ(t->GetCell(1, 2)->ColSpan, 1);
  // Filler: the third row's two missing cells are invisible.
  TUCell* filler = t->GetCell(2, 2);
  EXPECT_TRUE(filler->Transparent);
  EXPECT_EQ(filler->BorderStyle[cuSide_Left], cuBorder_None);
  EXPECT_EQ(filler->BorderWidth[cuSide_Left], 0);
  EXPECT_EQ(Texts(*s), "#|$/after|$");
}

// Tables stay rectangular whatever the row definitions say, and a table open at the end is finished.
TEST_F(ImportRTF, DamagedTablesStayRectangular) {
  const char* cases[] = {
      "{\\rtf1\\trowd\\cellx2880\\cellx1440\\intbl a\\cell b\\cell\\row}",         // edges out of order
      "{\\rtf1\\trowd\\cellx1440\\intbl a\\cell b\\cell c\\cell\\row}",            // cells beyond the definitions
      "{\\rtf1\\trowd\\cellx1440\\cellx2880\\intbl a\\cell b\\cell\\row\\intbl x}",  // ends inside a row
      "{\\rtf1\\trowd\\cellx-100\\cellx0\\intbl a\\cell b\\cell\\row}",              // edges at or left of the row
      "{\\rtf1\\trowd\\cellx1440\\intbl a\\cell b\\cell\\trowd\\intbl c\\cell d\\cell\\row}",  // definitions cleared mid-row
  };
  for (const char* rtf : cases) {
    SCOPED_TRACE(rtf);
    TUPtr<TUSegment> s = Import(rtf);
    TUTable* t = TableOf(*s);
    ASSERT_TRUE(t);
    for (TURow* row : t->Rows) {
      EXPECT_EQ(row->Cells.Count(), t->Cols.Count());
      // The visible cells' spans, each passing over the cells it covers, fill the row exactly.
      int covered = 0;
      for (int i = 0; i < row->Cells.Count(); i += row->Cells[i]->ColSpan) {
        const TUCell* c = row->Cells[i];
        EXPECT_GE(c->ColSpan, 1);
        if (c->ColSpan < 1) break;
        covered += c->ColSpan;
      }
      EXPECT_EQ(covered, t->Cols.Count());
    }
    for (TUCol* col : t->Cols) EXPECT_GE(col->Width.Value, 0);
  }
}

TEST_F(ImportRTF, PicturesBecomeImageFiles) {
  TempFolder dir("rtf-pictures");
  TTestMetafile wmf;
  wmf.WindowOrg(0, 0).WindowExt(1440, 720).Brush(TTestMetafile::Rgb(255, 0, 0)).Select(0).Pen(0, 0, 5).Select(1)
      .Rectangle(0, 0, 720, 720);
  const std::string pict = "{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720 " + wmf.Hex() + "}";
  dir.Write("img7_0.WMF", "taken");  // the first name's metafile exists in another letter case
  TExceptionRecorder recorder;
  TUPtr<TUSegment> s = Import("{\\rtf1 a" + pict + "b{\\pict\\pngblip 89504e47}c" + pict + "\\par}", dir.Text());
  ASSERT_EQ(Texts(*s), "a|#|bc|#|$");
  auto* first = dynamic_cast<TUImage*>(Para(*s, 0)->Fragments[1]);
  auto* second = dynamic_cast<TUImage*>(Para(*s, 0)->Fragments[3]);
  ASSERT_TRUE(first && first->File && second && second->File);
  EXPECT_EQ(first->File->Name, "Img7_1.jpg");
  EXPECT_EQ(second->File->Name, "Img7_2.jpg");
  EXPECT_FALSE(first->File->AbsPath);
  EXPECT_EQ(first->Width.SizeType, cuSize_Auto);
  EXPECT_EQ(s->FilePath, dir.Text());
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"Img7_1.jpg", "Img7_2.jpg", "img7_0.WMF"}));
  // 1440 x 720 twips in a box of 20 twips more: 97 x 49 pixels, the left half red.
  QImage jpeg(platform::PathToQString(dir.Path() / "Img7_1.jpg"));
  ASSERT_EQ(jpeg.size(), QSize(97, 49));
  const QColor left = jpeg.pixelColor(20, 25), right = jpeg.pixelColor(80, 25);
  EXPECT_GT(left.red(), 200);
  EXPECT_LT(left.green(), 60);
  EXPECT_GT(right.green(), 200);
  EXPECT_TRUE(recorder.Entries.empty());
}

TEST_F(ImportRTF, PicturesThatCannotBeWrittenAreDropped) {
  TTestMetafile wmf;
  wmf.WindowExt(100, 100).Rectangle(0, 0, 50, 50);
  struct {
    const char* What;
    std::string Pict;
    std::string ImageDir;  // "" none, "dir" the test's folder
    std::string Reported;
  } cases[] = {
      {"no image folder", "{\\pict\\wmetafile8\\picwgoal100\\pichgoal100 " + wmf.Hex() + "}", "",
       "OEKelm_SDK_InOut_NoTargetFolder"},
      {"size 0", "{\\pict\\wmetafile8\\picwgoal0\\pichgoal100 " + wmf.Hex() + "}", "dir", "OEGeneral_InvalidFileFormat"},
      {"beyond the box", "{\\pict\\wmetafile8\\picwgoal40000\\pichgoal100 " + wmf.Hex() + "}", "dir",
       "OEGeneral_InvalidFileFormat"},
      {"data that plays nothing", "{\\pict\\wmetafile8\\picwgoal100\\pichgoal100 0102030405}", "dir",
       "OEGeneral_InvalidFileFormat"},
      // An empty picture or one given as binary bytes does not eat the text after its group.
      {"empty", "{\\pict\\wmetafile8}", "dir", ""},
      {"binary", "{\\pict\\wmetafile8\\bin4 \x01\x02\x03\x04}", "dir", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TempFolder dir("rtf-dropped");
    TExceptionRecorder recorder;
    TUPtr<TUSegment> s = Import("{\\rtf1 a" + c.Pict + "b\\par}", c.ImageDir.empty() ? "" : dir.Text());
    EXPECT_EQ(Texts(*s), "ab|$");
    EXPECT_TRUE(dir.Files().empty());
    if (c.Reported.empty()) {
      EXPECT_TRUE(recorder.Entries.empty());
    } else {
      ASSERT_EQ(recorder.Entries.size(), 1u);
      EXPECT_EQ(recorder.Entries[0].Id, c.Reported);
    }
  }
}

TEST_F(ImportRTF, ReadingErrorsKeepWhatWasBuilt) {
  struct {
    const char* What;
    std::string Rtf;
    std::string Texts;
    std::string Reported;
  } cases[] = {
      // An upper-case letter or a digit after a backslash ends the import there.
      {"\\X", "{\\rtf1 a\\par b\\Xc\\par}", "a|$/b", "OEGeneral_InvalidFileFormat"},
      {"\\9", "{\\rtf1 a\\9b\\par}", "a", "OEGeneral_InvalidFileFormat"},
      // A reading error keeps complete objects and appends the blank paragraph.
      {"bad hexadecimal character", "{\\rtf1 a\\par b\\'zz\\par}", "a|$/$", "ImportRTF Internal Error"},
      {"a lone minus", "{\\rtf1 a\\par\\fs- b\\par}", "a|$/$", "ImportRTF Internal Error"},
      {"input ends in the font table", "{\\rtf1 a\\par{\\fonttbl{\\f0 Arial;}", "a|$/$", "ImportRTF Internal Error"},
      {"a pending table is finished", "{\\rtf1\\trowd\\cellx1440\\intbl a\\cell\\row\\pard\\'zz}", "#|$/$",
       "ImportRTF Internal Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TExceptionRecorder recorder;
    TUPtr<TUSegment> s = Import(c.Rtf);
    EXPECT_EQ(Texts(*s), c.Texts);
    ASSERT_EQ(recorder.Entries.size(), 1u);
    EXPECT_EQ(recorder.Entries[0].Id, c.Reported);
    if (c.Reported == "ImportRTF Internal Error") {
      EXPECT_EQ(recorder.Entries[0].UnitName, "Kelm_SDK_InOut_ImportRTF_Utils");
      EXPECT_EQ(recorder.Entries[0].RoutineName, "RTFFile");
      TUChars* blank = Run(*s, s->Objects.Count() - 1, 0);
      EXPECT_EQ(blank->Font, "Arial");
      EXPECT_EQ(blank->Size, 16.0);
    }
    if (TUTable* t = TableOf(*s)) {
      EXPECT_EQ(t->GetCell(0, 0)->ColSpan, 1);
    }
  }
}

TEST_F(ImportRTF, HostileInput) {
  TExceptionRecorder recorder;
  // Deep groups are skipped whole; a "}" with no open group is ignored; "\bin" never moves back.
  std::string deep = "{\\rtf1 a";
  for (int i = 0; i < 5000; ++i) deep += "{x";
  for (int i = 0; i < 5000; ++i) deep += "}";
  deep += "b\\par}";
  TUPtr<TUSegment> s = Import(deep);
  ASSERT_EQ(s->Objects.Count(), 1);
  const std::string text = Run(*s, 0, 0)->Text;
  EXPECT_EQ(text.front(), 'a');
  EXPECT_EQ(text.back(), 'b');
  EXPECT_EQ(recorder.Entries.size(), 1u);
  EXPECT_EQ(Texts(*Import("}}}{\\rtf1 a\\par}")), "a|$");
  EXPECT_EQ(Texts(*Import("{\\rtf1 a\\bin-5 b\\par}")), "ab|$");
  EXPECT_EQ(Texts(*Import("{\\rtf1 a\\bin99999 b\\par}")), "a");
}

// RTF as word processors write it: text that must not be lost, split or turned into control codes.
TEST_F(ImportRTF, TextAsWordProcessorsWriteIt) {
  ExpectTexts({
      // No control code enters a run: a carriage return there read as a paragraph end inside the paragraph.
      {"\\'0d", "{\\rtf1 a{\\b\\'0d}b\\par}", "ab|$"},
      {"\\u13", "{\\rtf1 a{\\b\\u13?}b\\par}", "ab|$"},
      {"\\'09 and \\u9 are blanks", "{\\rtf1 a\\'09b\\u9?c\\par}", "a b c|$"},
      {"\\u0 gives nothing", "{\\rtf1 a\\u0?b\\par}", "ab|$"},
      {"control bytes in text", std::string("{\\rtf1 a\x01\x1f") + "b\\par}", "ab|$"},
      // A word ends at its first capital letter only before its first lower-case one.
      {"\\mmathPr", "{\\rtf1{\\mmathPr\\mmathFont34\\mbrkBin0\\mbrkBinSub0\\msmallFrac0}a\\par}", "a|$"},
      {"a mixed-case unknown word", "{\\rtf1 a\\fooBar b\\par}", "ab|$"},
      {"quotes, dashes, bullet and line break",
       "{\\rtf1 Don\\rquote t \\lquote x\\rquote  a\\emdash b\\endash c\\bullet d\\line e\\par}",
       "Don\x92t \x91x\x92 a\x97" "b\x96" "c\x95" "d e|$"},
      {"a footnote stays out of the body", "{\\rtf1 a{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} note\\par}b\\par}",
       "ab|$"},
      {"an annotation stays out of the body", "{\\rtf1 a{\\*\\atnid x}{\\annotation\\pard note\\par}b\\par}", "ab|$"},
      {"a parameter beyond the integer range", "{\\rtf1 a\\fs99999999999999999999 b\\par}", "a|b|$"},
      {"a negative one", "{\\rtf1 \\li-99999999999999 a\\par}", "a|$"},
      // Text after a table whose row definition is repeated before "\row" is shown.
      {"text after a table", "{\\rtf1\\trowd\\cellx1000\\intbl a\\cell\\trowd\\cellx1000\\row\\pard after\\par}",
       "#|$/after|$"},
      {"\\pard outside a table turns text on", "{\\rtf1\\trowd\\cellx1000\\pard after\\par}", "after|$"},
      // A field's result is read, starred or not; its instruction is not.
      {"a starred field result",
       "{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"http://x/\"}{\\*\\fldrslt the site}}.\\par}", "See the site.|$"},
      {"a field result", "{\\rtf1 See {\\field{\\*\\fldinst {HYPERLINK \"http://x/\"}}{\\fldrslt {the site}}}.\\par}",
       "See the site.|$"},
      {"an unstarred field instruction", "{\\rtf1 {\\field{\\fldinst PAGE}{\\fldrslt 3}}\\par}", "3|$"},
  });
  // The clamped size is the integer range's, read as every size is.
  TUPtr<TUSegment> s = Import("{\\rtf1 a\\fs99999999999999999999 b\\par}");
  EXPECT_EQ(Run(*s, 0, 1)->Size, std::round(96.0 / 72 * (std::numeric_limits<int>::max() / 2)));
}

TEST_F(ImportRTF, RaisedAndLoweredText) {
  TUPtr<TUSegment> s = Import("{\\rtf1 10{\\up8 5} H{\\dn8 2}O{\\up0 x}\\up6 y\\up0 z\\par}");
  ASSERT_EQ(Texts(*s), "10|5| H|2|Ox|y|z|$");
  const TUVAlignType expected[] = {cuVAlign_Base, cuVAlign_Super, cuVAlign_Base, cuVAlign_Sub,
                                   cuVAlign_Base, cuVAlign_Super, cuVAlign_Base};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Run(*s, 0, i)->VAlign, expected[i]) << i;
}

// A cell's borders, shading and alignment are its own: the next "\cellx" starts from the defaults.
TEST_F(ImportRTF, CellSettingsHoldForOneCell) {
  TUPtr<TUSegment> s = Import("{\\rtf1{\\colortbl;\\red200\\green200\\blue200;}"
                              "\\trowd\\clvertalc\\clcbpat1\\clbrdrt\\brdrdb\\brdrw45\\cellx1440\\cellx2880"
                              "\\intbl a\\cell b\\cell\\row\\pard\\par}");
  TUTable* t = TableOf(*s);
  ASSERT_TRUE(t);
  TUCell* shaded = t->GetCell(0, 0);
  TUCell* plain = t->GetCell(0, 1);
  EXPECT_FALSE(shaded->Transparent);
  EXPECT_EQ(shaded->VCellAlign, cuVCellAlign_Middle);
  EXPECT_EQ(shaded->BorderStyle[cuSide_Top], cuBorder_Double);
  EXPECT_EQ(shaded->BorderWidth[cuSide_Top], 5);  // 45 twips
  EXPECT_TRUE(plain->Transparent);
  EXPECT_EQ(plain->VCellAlign, cuVCellAlign_Top);
  EXPECT_EQ(plain->BorderStyle[cuSide_Top], cuBorder_Solid);
  EXPECT_EQ(plain->BorderWidth[cuSide_Top], 2);
}

// Nested cells end with a paragraph break inside their outer cell; the fallback for readers without nested tables
// is not read.
TEST_F(ImportRTF, NestedCellsKeepTheirTextsApart) {
  TUPtr<TUSegment> s = Import("{\\rtf1\\trowd\\cellx4000\\pard\\intbl\\itap2 inner 1\\nestcell inner 2\\nestcell"
                              "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}"
                              "\\itap1 outer\\cell\\row\\pard after\\par}");
  TUTable* t = TableOf(*s);
  ASSERT_TRUE(t);
  std::vector<std::string> texts;
  for (TUAreaPart* part : t->GetCell(0, 0)->Parts) {
    std::string text;
    for (TUFragment* f : static_cast<TUParagraph*>(part)->Fragments)
      if (auto* c = dynamic_cast<TUChars*>(f)) text += c->Text == "\r" ? "$" : c->Text;
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"inner 1$", "inner 2$", "outer$"}));
  EXPECT_EQ(Texts(*s), "#|$/after|$");
}

// The distinct column edges of one table are bounded: rows that each bring a new edge start a new table past the
// bound, so the cells grow with the rows, not with their square.
TEST_F(ImportRTF, TablesOfManyDistinctEdgesStayBounded) {
  std::string rtf = "{\\rtf1";
  for (int i = 0; i < 2000; ++i)
    rtf += "\\trowd\\cellx" + std::to_string(100 + i) + "\\intbl " + std::to_string(i) + "\\cell\\row";
  rtf += "\\pard after\\par}";
  TUPtr<TUSegment> s = Import(rtf);
  int tables = 0, rows = 0;
  std::size_t cells = 0;
  for (TUObject* o : s->Children())
    if (auto* t = dynamic_cast<TUTable*>(o)) {
      ++tables;
      EXPECT_LE(t->Cols.Count(), kMaxTableEdges);
      for (TURow* row : t->Rows) {
        ++rows;
        EXPECT_EQ(row->Cells.Count(), t->Cols.Count());
        cells += row->Cells.size();
      }
    }
  EXPECT_EQ(rows, 2000);
  EXPECT_EQ(tables, (2000 + kMaxTableEdges - 1) / kMaxTableEdges);
  EXPECT_LE(cells, 2000u * kMaxTableEdges);
  EXPECT_EQ(Texts(*s).substr(Texts(*s).size() - 8), "/after|$");
  // One row of many definitions and cells: at most kMaxTableEdges cells, the last holding the rest of the text.
  std::string wide = "{\\rtf1\\trowd";
  for (int i = 1; i <= 1000; ++i) wide += "\\cellx" + std::to_string(i * 10);
  wide += "\\intbl";
  for (int i = 0; i < 1000; ++i) wide += " c\\cell";
  wide += "\\row\\pard\\par}";
  TUPtr<TUSegment> w = Import(wide);
  TUTable* t = TableOf(*w);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->Rows.Count(), 1);
  EXPECT_EQ(t->Rows.First()->Cells.Count(), kMaxTableEdges);
  EXPECT_EQ(t->Cols.Count(), kMaxTableEdges);
  EXPECT_EQ(t->GetCell(0, kMaxTableEdges - 1)->Parts.Count(), 1000 - kMaxTableEdges + 1);
}

// Files as word processors save them: the most common one's form written by hand, and files an office suite and a
// small free word processor saved from one page of our own (source_page.html).
class ImportRTFFixtures : public ImportRTF {
 protected:
  static std::string Fixture(const std::string& name) {
    const char* dir = std::getenv("HALVO_TEST_DATA");
    const fs::path path = fs::path(dir ? dir : "tests/data") / "rtf" / name;
    std::optional<std::string> bytes = platform::ReadFileBytes(path);
    EXPECT_TRUE(bytes) << path;
    return bytes ? *bytes : std::string();
  }
  // The texts of a table's cells, row by row, "|" between cells.
  static std::vector<std::string> CellTexts(TUTable* t) {
    std::vector<std::string> rows;
    for (TURow* row : t->Rows) {
      std::string line;
      for (TUCell* cell : row->Cells) {
        if (!line.empty() || cell != row->Cells.First()) line += "|";
        for (TUAreaPart* part : cell->Parts)
          for (TUFragment* f : static_cast<TUParagraph*>(part)->Fragments)
            if (auto* c = dynamic_cast<TUChars*>(f); c && c->Text != "\r") line += c->Text;
      }
      rows.push_back(line);
    }
    return rows;
  }
  static std::vector<TUChars*> Runs(TUSegment& s) {
    std::vector<TUChars*> runs;
    for (TUObject* o : s.Children())
      if (auto* c = dynamic_cast<TUChars*>(o)) runs.push_back(c);
    return runs;
  }
};

TEST_F(ImportRTFFixtures, FilesOfWordProcessorsImportWithTheirContent) {
  auto cp = [](std::u8string_view text) { return platform::Cp1251FromUtf8(text); };
  struct {
    const char* File;
    std::string Texts;
    int PictureSide;  // the picture's pixels: 17 from the metafile alternative (its box), 16 from the PNG
    QRgb PictureColor;
    bool RaisedAndLowered;
  } cases[] = {
      {"handwritten_common_writer.rtf",
       cp(u8"Заголовок|$/Plain, |bold| and |italic|. It\u2019s текст \u2116 5 \u2013 ?.|$/"
          u8"A note and a link to |the example site|.|$/#|$/After the table |#| ends here.|$"),
       17, qRgb(255, 128, 0), false},
      // The suite's metafile alternative holds one stretched bitmap of the PNG.
      {"office_suite_writer.rtf",
       cp(u8"Заголовок|$/Plain, |bold| and |italic|. Текст по-русски.|$/10|5| and H|2|O.|$/#|$/After the table.|$/"
          u8"See |the example site|.|$/Picture |#| here.|$"),
       17, qRgb(0, 128, 255), true},
      // A shape picture with no alternative at all.
      {"small_free_writer.rtf",
       cp(u8"Заголовок|$/Plain, |bold| and |italic|. Текст по-русски.|$/10|5| and H|2|O.|$/#|$/$/After the table.|$/"
          u8"See the example site.|$/Picture |#|here.|$/$/$"),
       16, qRgb(0, 128, 255), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TempFolder dir("fixture");
    TExceptionRecorder recorder;
    TUPtr<TUSegment> s = Import(Fixture(c.File), dir.Text());
    EXPECT_EQ(Texts(*s), c.Texts);
    EXPECT_TRUE(recorder.Entries.empty());
    TUTable* t = TableOf(*s);
    ASSERT_TRUE(t);
    EXPECT_EQ(CellTexts(t), (std::vector<std::string>{"A1|B1", "A2|B2"}));
    EXPECT_EQ(t->Cols.Count(), 2);
    ASSERT_EQ(dir.Files(), (std::vector<std::string>{"Img7_0.jpg"}));
    QImage picture(platform::PathToQString(dir.Path() / "Img7_0.jpg"));
    ASSERT_EQ(picture.size(), QSize(c.PictureSide, c.PictureSide));
    const QColor got = picture.pixelColor(8, 8), want(c.PictureColor);
    EXPECT_LT(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                  std::abs(got.blue() - want.blue()),
              40);
    std::vector<TUChars*> runs = Runs(*s);
    for (TUChars* run : runs) {
      if (run->Text == "Plain, " || run->Text == "bold" || run->Text == "italic") {
        EXPECT_EQ(run->Bold, run->Text == "bold");
        EXPECT_EQ(run->Italic, run->Text == "italic");
      }
    }
    if (c.RaisedAndLowered) {
      std::string raised, lowered;
      for (TUChars* run : runs) {
        if (run->VAlign == cuVAlign_Super) raised += run->Text;
        if (run->VAlign == cuVAlign_Sub) lowered += run->Text;
      }
      EXPECT_EQ(raised, "5");
      EXPECT_EQ(lowered, "2");
    }
  }
}

// A shape picture ("\shppict") is read; its metafile alternative ("\nonshppict") stands for it when it plays, and a
// PNG or JPEG picture with no playable alternative is kept, written as a JPEG under the picture name.
TEST_F(ImportRTF, ShapePicturesAndTheirAlternatives) {
  auto hex = [](const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
      out += digits[b >> 4];
      out += digits[b & 15];
    }
    return out;
  };
  auto encoded = [&](const char* format) {
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return hex(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  };
  TTestMetafile red;
  red.WindowOrg(0, 0).WindowExt(100, 100).Pen(0, 0, 5).Select(0).Brush(TTestMetafile::Rgb(255, 0, 0)).Select(1)
      .Rectangle(0, 0, 100, 100);
  const std::string png = "{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn a}{\\sv b}}}\\picwgoal240\\pichgoal240\\pngblip " +
                          encoded("PNG") + "}}";
  const std::string good = "{\\nonshppict{\\pict\\picwgoal240\\pichgoal240\\wmetafile8 " + red.Hex() + "}}";
  const std::string bad = "{\\nonshppict{\\pict\\picwgoal240\\pichgoal240\\wmetafile8 0900030000}}";
  struct {
    const char* What;
    std::string Pict;
    int Side;  // 0: no picture
    QRgb Color;
  } cases[] = {
      {"a shape picture with a playable alternative", png + good, 17, qRgb(255, 0, 0)},
      {"a shape picture whose alternative does not play", png + bad, 12, qRgb(0, 0, 255)},
      {"a shape picture alone", png, 12, qRgb(0, 0, 255)},
      {"a JPEG picture alone", "{\\pict\\jpegblip " + encoded("JPEG") + "}", 12, qRgb(0, 0, 255)},
      {"a PNG picture that does not decode, with an alternative",
       "{\\*\\shppict{\\pict\\pngblip 89504e470d0a}}" + good, 17, qRgb(255, 0, 0)},
      {"a PNG picture that does not decode", "{\\pict\\pngblip 89504e470d0a}", 0, 0},
  };
  // A shape picture without an alternative, right before a picture of its own: both stay, in order.
  {
    TempFolder dir("shapes-two");
    TUPtr<TUSegment> s = Import("{\\rtf1 a" + png + "{\\pict\\picwgoal240\\pichgoal240\\wmetafile8 " + red.Hex() + "}b\\par}",
                                dir.Text());
    EXPECT_EQ(Texts(*s), "a|#|#|b|$");
    ASSERT_EQ(dir.Files(), (std::vector<std::string>{"Img7_0.jpg", "Img7_1.jpg"}));
    EXPECT_EQ(QImage(platform::PathToQString(dir.Path() / "Img7_0.jpg")).size(), QSize(12, 12));
    EXPECT_EQ(QImage(platform::PathToQString(dir.Path() / "Img7_1.jpg")).size(), QSize(17, 17));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TempFolder dir("shapes");
    TExceptionRecorder recorder;
    TUPtr<TUSegment> s = Import("{\\rtf1 a" + c.Pict + "b\\par}", dir.Text());
    EXPECT_TRUE(recorder.Entries.empty());
    if (c.Side == 0) {
      EXPECT_EQ(Texts(*s), "ab|$");
      EXPECT_TRUE(dir.Files().empty());
      continue;
    }
    EXPECT_EQ(Texts(*s), "a|#|b|$");
    ASSERT_EQ(dir.Files(), (std::vector<std::string>{"Img7_0.jpg"}));
    QImage picture(platform::PathToQString(dir.Path() / "Img7_0.jpg"));
    ASSERT_EQ(picture.size(), QSize(c.Side, c.Side));
    const QColor got = picture.pixelColor(6, 6), want(c.Color);
    EXPECT_LT(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                  std::abs(got.blue() - want.blue()),
              60);
  }
}

TEST(ImportRTFClasses, SortedIntList) {
  TSortedIntList list;
  EXPECT_EQ(list.Add(30), 0);
  EXPECT_EQ(list.Add(10), 0);
  EXPECT_EQ(list.Add(30), 1);  // an equal value is not added again
  EXPECT_EQ(list.Count(), 2);
  int at = -1;
  EXPECT_FALSE(list.IndexOf(20, at));
  EXPECT_EQ(at, 1);
  // A position outside the list raises the platform's general exception.
  try {
    list.GetItem(2);
    ADD_FAILURE() << "no exception";
  } catch (const platform::EPlatformError& e) {
    EXPECT_STREQ(e.what(), "Index (2) out of bounds");
  }
  EXPECT_THROW(list.SetItem(-1, 5), platform::EPlatformError);
}

TEST(PictureFiles, CreatePictureWritesAPlaceableMetafileAndConverts) {
  TempFolder dir("create-picture");
  // The header alone: a ".wmf" target stays a metafile.
  ASSERT_TRUE(CreatePicture(1440, 720, "0a0B zz 0c", dir.File("a.wmf")));
  const std::string bytes = *dir.Read("a.wmf");
  const unsigned char header[] = {0xd7, 0xcd, 0xc6, 0x9a, 0x00, 0x00, 0xfc, 0xff, 0xfc, 0xff, 0xb0,
                                  0x05, 0xe0, 0x02, 0xa0, 0x05, 0x00, 0x00, 0x00, 0x00, 0xe1, 0x55};
  ASSERT_EQ(bytes.size(), 25u);
  EXPECT_EQ(bytes.substr(0, 22), std::string(reinterpret_cast<const char*>(header), 22));
  EXPECT_EQ(bytes.substr(22), "\x0a\x0b\x0c");
  // Nothing is overwritten, and the empty and out-of-range cases write nothing.
  EXPECT_FALSE(CreatePicture(1440, 720, "00", dir.File("a.wmf")));
  EXPECT_FALSE(CreatePicture(1440, 720, "", dir.File("b.wmf")));
  EXPECT_FALSE(CreatePicture(0, 720, "00", dir.File("b.wmf")));
  EXPECT_FALSE(CreatePicture(32752, 720, "00", dir.File("b.wmf")));
  EXPECT_FALSE(CreatePicture(1440, 720, "00", dir.File("bad.jpg")));  // no playable metafile: nothing left
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"a.wmf"});

  struct {
    std::string Source, Dest;
  } refused[] = {{dir.File("a.wmf"), dir.File("a.gif")},
                 {dir.File("a.wmf"), dir.File("a.wmf")},
                 {dir.File("missing.wmf"), dir.File("m.jpg")}};
  for (const auto& c : refused) EXPECT_FALSE(ConvertWmf(c.Source, c.Dest)) << c.Dest;
  EXPECT_THROW(ConvertWmf(dir.File("a.wmf"), dir.File("a.bmp")), EObservedException);
}

// A metafile of a blue brush rectangle, a green polyline, a stretched 2 x 2 picture and a text, played into BMP and
// JPEG files: the colours sit at the expected pixels.
TEST(PictureFiles, MetafilesPlayIntoBitmapsAndJpegs) {
  TTestMetafile wmf;
  wmf.WindowOrg(0, 0)
      .WindowExt(200, 100)
      .Pen(TTestMetafile::Rgb(0, 0, 0), 0, 5)  // object 0: no pen
      .Select(0)
      .Brush(TTestMetafile::Rgb(0, 0, 255))  // object 1
      .Select(1)
      .Rectangle(0, 0, 50, 50)
      .Pen(TTestMetafile::Rgb(0, 160, 0), 4)  // object 2
      .Select(2)
      .Polyline({{60, 10}, {190, 10}})
      .StretchDib(100, 40, 80, 40, 2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00})
      .Font(20, "Arial", 700)
      .Select(3)
      .TextColor(TTestMetafile::Rgb(255, 0, 255))
      .Transparent()
      .TextOut(5, 70, "Test");
  TempFolder dir("play");
  dir.Write("pic.wmf", wmf.Placeable(0, 0, 200, 100, 96));
  ASSERT_TRUE(ConvertWmf(dir.File("pic.wmf"), dir.File("pic.bmp")));
  ASSERT_TRUE(ConvertWmf(dir.File("pic.wmf"), dir.File("pic.jpeg")));
  for (const char* name : {"pic.bmp", "pic.jpeg"}) {
    SCOPED_TRACE(name);
    QImage image(platform::PathToQString(dir.Path() / name));
    ASSERT_EQ(image.size(), QSize(200, 100));
    auto near = [&](int x, int y, QColor want) {
      const QColor got = image.pixelColor(x, y);
      return std::abs(got.red() - want.red()) < 48 && std::abs(got.green() - want.green()) < 48 &&
             std::abs(got.blue() - want.blue()) < 48;
    };
    EXPECT_TRUE(near(25, 25, Qt::blue));
    EXPECT_TRUE(near(55, 25, Qt::white));
    EXPECT_TRUE(near(120, 10, QColor(0, 160, 0)));
    EXPECT_TRUE(near(120, 20, Qt::white));
    EXPECT_TRUE(near(110, 50, Qt::red));      // the DIB's top left
    EXPECT_TRUE(near(170, 50, Qt::green));    // top right
    EXPECT_TRUE(near(110, 70, Qt::blue));     // bottom left
    EXPECT_TRUE(near(170, 70, Qt::yellow));   // bottom right
    int magenta = 0;
    for (int y = 50; y < 100; ++y)
      for (int x = 0; x < 60; ++x) magenta += near(x, y, Qt::magenta);
    EXPECT_GT(magenta, 20);  // the text
  }
  QImage shot(platform::PathToQString(dir.Path() / "pic.bmp"));
  fs::create_directories("screenshots");
  shot.save("screenshots/metafile_played.png");
}

// Flood fills go over the right pixels, keep the clip of the records after them, and share one budget per picture.
TEST(PictureFiles, FloodFillsAreBoundedAndKeepThePainter) {
  using M = TTestMetafile;
  // A black frame on white; the inside filled red up to the frame (a border fill) and then, over its red, green
  // (a surface fill); a clip set before the fills still holds for the blue rectangle after them.
  M wmf;
  wmf.WindowOrg(0, 0).WindowExt(100, 100)
      .Pen(M::Rgb(0, 0, 0), 2).Select(0).Brush(0, 1).Select(1)  // object 1: a hollow brush
      .Rectangle(10, 10, 60, 60)
      .IntersectClip(0, 0, 80, 100)
      .Brush(M::Rgb(255, 0, 0)).Select(2).ExtFlood(30, 30, M::Rgb(0, 0, 0), false)
      .Brush(M::Rgb(0, 200, 0)).Select(3).ExtFlood(30, 30, M::Rgb(255, 0, 0), true)
      .Pen(M::Rgb(0, 0, 255), 0, 5).Select(4).Brush(M::Rgb(0, 0, 255)).Select(5).Rectangle(70, 70, 100, 100);
  std::optional<platform::TRasterImage> image = platform::RenderMetafile(wmf.Placeable(0, 0, 100, 100, 96));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->Width, 100);
  EXPECT_EQ(image->Pixel(30, 30) & 0xFFFFFF, 0x00C800u);  // inside: red, then green
  EXPECT_EQ(image->Pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);    // outside the frame
  EXPECT_EQ(image->Pixel(75, 75) & 0xFFFFFF, 0x0000FFu);  // the rectangle inside the clip
  EXPECT_EQ(image->Pixel(90, 90) & 0xFFFFFF, 0xFFFFFFu);  // and not beyond it
  {
    QImage shot(image->Width, image->Height, QImage::Format_ARGB32);
    for (int y = 0; y < image->Height; ++y)
      for (int x = 0; x < image->Width; ++x) shot.setPixel(x, y, image->Pixel(x, y));
    fs::create_directories("screenshots");
    shot.save("screenshots/metafile_flood_fills.png");
  }

  // A 2,000 pixel picture with 40 fills of the whole picture, in an RTF file of a few kilobytes: the budget lets the
  // first two through (blue, then red) and skips the 19 blue ones after, which are reported (a red one finds its
  // point red already and fills nothing); the picture is kept.
  M big;
  big.WindowOrg(0, 0).WindowExt(1000, 1000).Pen(0, 0, 5).Select(0).Brush(M::Rgb(255, 255, 255)).Select(1)
      .Rectangle(0, 0, 1000, 1000);
  for (int i = 0; i < 40; ++i) {
    big.Brush(i % 2 ? M::Rgb(255, 0, 0) : M::Rgb(0, 0, 255)).Select(2 + i);
    big.ExtFlood(500, 500, 0, false);  // up to black: there is none, so all of the picture
  }
  platform::TMetafilePlayReport report;
  std::optional<platform::TRasterImage> played = platform::RenderMetafile(big.Placeable(0, 0, 2000, 2000, 96), &report);
  ASSERT_TRUE(played);
  EXPECT_EQ(played->Width, 2000);
  EXPECT_EQ(report.SkippedFloodFills, 19);
  EXPECT_EQ(played->Pixel(1000, 1000) & 0xFFFFFF, 0xFF0000u);  // the second fill's red

  SetRTFRandomSource([] { return 3; });
  TempFolder dir("flood");
  const std::string rtf = "{\\rtf1 a{\\pict\\wmetafile8\\picwgoal30000\\pichgoal30000 " + big.Hex() + "}b\\par}";
  EXPECT_LT(rtf.size(), 4096u);
  TExceptionRecorder recorder;
  platform::TMemoryStream stream(rtf);
  TUPtr<TUSegment> s = ImportUSegmentFromRTFStream(stream, dir.Text(), 96);
  SetRTFRandomSource(nullptr);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"Img3_0.jpg"}));
  ASSERT_EQ(recorder.Entries.size(), 1u);
  EXPECT_EQ(recorder.Entries[0].RoutineName, "ConvertWmf");
  EXPECT_EQ(recorder.Entries[0].Args.back(), "19");
}

// A pie runs counter-clockwise from the start radial to the end one (the Windows default).
TEST(PictureFiles, PiesRunCounterClockwise) {
  struct {
    const char* What;
    int Xs, Ys, Xe, Ye;
    QPoint Filled, Empty;
  } cases[] = {
      {"east to north: a quarter", 100, 50, 50, 0, {75, 25}, {25, 75}},
      {"north to east: three quarters", 50, 0, 100, 50, {25, 75}, {75, 25}},
      {"start and end alike: the whole ellipse", 100, 50, 100, 50, {25, 75}, {2, 2}},
  };
  fs::create_directories("screenshots");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTestMetafile wmf;
    wmf.WindowOrg(0, 0).WindowExt(100, 100).Pen(0, 0, 5).Select(0).Brush(TTestMetafile::Rgb(255, 0, 0)).Select(1)
        .Pie(0, 0, 100, 100, c.Xs, c.Ys, c.Xe, c.Ye);
    const std::optional<platform::TRasterImage> image = platform::RenderMetafile(wmf.Placeable(0, 0, 100, 100, 96));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Pixel(c.Filled.x(), c.Filled.y()), 0xFFFF0000u);
    EXPECT_EQ(image->Pixel(c.Empty.x(), c.Empty.y()), 0xFFFFFFFFu);
    if (c.Xe != 50) continue;
    QImage shot(image->Width, image->Height, QImage::Format_ARGB32);
    for (int y = 0; y < image->Height; ++y)
      for (int x = 0; x < image->Width; ++x) shot.setPixel(x, y, image->Pixel(x, y));
    shot.save("screenshots/metafile_pie.png");
  }
}

TEST(ImportRTFFiles, DispatchAndClipboard) {
  TempFolder dir("rtf-files");
  dir.Write("a.rtf", "  \r\n{\\rtf1 file\\par}");
  dir.Write("B.DOC", "{\\rtf1 doc\\par}");
  dir.Write("word.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "binary word file");
  TUInOut io;
  TUPtr<TUParagraph> paragraph = TUParagraph::CreateDefault();
  TUPtr<TUChars> chars = TUChars::CreateDefault();
  TUPtr<TUSegment> a = io.ImportUSegmentFromFile(dir.File("a.rtf"), dir.Text(), *paragraph, *chars, false);
  EXPECT_EQ(dynamic_cast<TUChars*>(dynamic_cast<TUParagraph*>(a->Objects[0])->Fragments[0])->Text, "file");
  EXPECT_EQ(a->FilePath, dir.Text());
  TUPtr<TUSegment> b = io.ImportUSegmentFromFile(dir.File("B.DOC"), dir.Text(), *paragraph, *chars, false);
  EXPECT_EQ(b->Objects.Count(), 1);
  const auto binary =
      inout_test::ErrorOf([&] { io.ImportUSegmentFromFile(dir.File("word.doc"), "", *paragraph, *chars, false); });
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->Id, "OEGeneral_InvalidFileFormat");
  EXPECT_EQ(binary->Args, std::vector<std::string>{dir.File("word.doc")});
  const auto missing =
      inout_test::ErrorOf([&] { io.ImportUSegmentFromFile(dir.File("none.rtf"), "", *paragraph, *chars, false); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Id, "OEGeneral_FileOpenError");

  // A metafile on the clipboard becomes a picture file "Img" + R + "_N.jpg"; its ".wmf" goes.
  platform::TMemoryClipboard clipboard;
  io.Clipboard = &clipboard;
  TTestMetafile wmf;
  wmf.WindowExt(100, 50).Brush(TTestMetafile::Rgb(0, 0, 255)).Select(0).Rectangle(0, 0, 100, 50);
  const TRTFRandomSource previous = SetRTFRandomSource([] { return 42; });
  dir.Write("Img42_0.jpg", "taken");
  clipboard.SetData({{platform::cbMetafilePicture, wmf.Placeable(0, 0, 100, 50, 96)}, {platform::cbText, "t"}});
  TUPtr<TUSegment> pasted = io.ImportUSegmentFromClipboard(dir.Text(), *paragraph, *chars, false);
  SetRTFRandomSource(previous);
  auto* image = dynamic_cast<TUImage*>(pasted->Objects[0]);
  ASSERT_TRUE(image && image->File);
  EXPECT_EQ(image->File->Name, "Img42_1.jpg");
  EXPECT_TRUE(fs::exists(dir.Path() / "Img42_1.jpg"));
  EXPECT_FALSE(fs::exists(dir.Path() / "Img42_1.wmf"));
  EXPECT_EQ(*dir.Read("Img42_0.jpg"), "taken");
}

}  // namespace
