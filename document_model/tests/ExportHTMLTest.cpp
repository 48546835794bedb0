// The HTML export: the writers' exact text, the page header, resources and their names, and the page as a real
// HTML parser and a browser see it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <limits>
#include <set>
#include <sstream>

#include "HtmlPageReport.h"
#include "InOutTestSupport.h"
#include "KelmBuilders.h"
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_ExportHTML.h"
#include "Platform_QtText.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

// Run styles are written with designated initialisers naming only what a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace fs = std::filesystem;
using inout_test::TempFolder;
using kelm_test::KelmBuilder;
using kelm_test::RunStyle;

namespace {

// The tests build small documents with KelmBuilder, export them and compare the result: first the
// exact text of single writers, then whole pages, files on disk, and the page as read by an HTML
// parser and a browser. The expected strings are joined by hand with this pair, since the writers
// end lines with carriage return and line feed whatever the platform. Tests that set the global
// hook OnExportUControl clear it again, because a hook left in place would write the controls of
// later tests too.
const std::string CRLF = "\r\n";

// Indent 4 is the depth of a fragment inside a paragraph of the page body, so the expected strings
// start with four spaces. The resource table is new on each call, so the first resource of a call
// gets number 00000 whatever was exported before.
std::string Fragment(TUFragment* f, bool links = true) {
  TExternalResourceTable resources;
  std::string html;
  TUFragmentToStr(f, 4, resources, html, links);
  return html;
}

// Indent 2 is the depth of a paragraph directly under BODY. Its fragments then come out two
// deeper, at 4, the same depth that Fragment uses.
std::string Paragraph(TUParagraph* p) {
  TExternalResourceTable resources;
  std::string html;
  TUParagraphToStr(p, 2, resources, html, true);
  return html;
}

// Builds the expected element for a text run; inner must already be escaped, as it is put in
// unchanged. The builders' kelm_test::Span, which merges table cells, is another function, so
// calls to it below carry their namespace.
std::string Span(const std::string& id, const std::string& style, const std::string& inner) {
  return "<SPAN ID=\"" + id + "\" style=\"" + style + "\">" + inner + "</SPAN>";
}

// Exports a whole page to memory and returns its bytes. The documents given to it hold text,
// tables and controls but no pictures or attachments, so the made-up folders have no file to
// supply.
std::string Page(TUDocument& doc, const std::string& title = "T") {
  platform::TMemoryStream stream;
  MakeHTMLFromUDocument(doc, stream, "/nowhere", "/nowhere/page.files", title);
  return stream.Bytes();
}

TEST(ExportHTML, ParagraphWriter) {
  auto doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* full = b.Paragraph(doc.get(), {"a"});
  full->Indent = -70;
  // CSS lists margins as top, right, bottom, left, while the document keeps top, bottom, left,
  // right. So {5, 6, 7, 8} must come out as "5px 8px 6px 7px"; four different numbers make any
  // swap visible.
  full->Margin = {5, 6, 7, 8};  // top, bottom, left, right
  full->HAlign = cuHAlign_Center;
  // No text is given, so this paragraph must still write &nbsp;, which keeps an empty line from
  // collapsing in a browser. Clear adds "clear: Both" after the alignment.
  TUParagraph* empty = b.Paragraph(doc.get());
  empty->Clear = true;
  empty->HAlign = cuHAlign_Justify_All;
  TUParagraph* noEnd = b.Paragraph(doc.get(), {"x"}, false);
  noEnd->HAlign = cuHAlign_Justify;

  // The style of a run built with no attributes set. The fields come in a fixed order, each ending
  // in a semicolon and a space, and the comparison is exact, so a new or moved field changes the
  // expected strings all through these tests.
  const std::string runStyle = "vertical-align: Baseline; font-family: Arial; font-size: 16px; color: #000000; ";
  struct {
    TUParagraph* P;
    std::string Html;
  } cases[] = {
      {full, CRLF + "  <P ID=\"" + full->ID +
                 "\" style=\"text-indent: -70px; margin: 5px 8px 6px 7px; text-align: Center; \">" + CRLF + "    " +
                 Span(full->Fragments[0]->ID, runStyle, "a") + CRLF + "  </P>"},
      {empty, CRLF + "  <P ID=\"" + empty->ID +
                  "\" style=\"text-indent: 0px; margin: 0px 0px 0px 0px; text-align: ; clear: Both; \">" + CRLF +
                  "    &nbsp;" + CRLF + "  </P>"},
      // A paragraph that lacks its end run loses no text.
      {noEnd, CRLF + "  <P ID=\"" + noEnd->ID +
                  "\" style=\"text-indent: 0px; margin: 0px 0px 0px 0px; text-align: Justify; \">" + CRLF + "    " +
                  Span(noEnd->Fragments[0]->ID, runStyle, "x") + CRLF + "  </P>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Paragraph(c.P), c.Html);
}

TEST(ExportHTML, RunWriter) {
  auto doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get());
  // Each row gives a run's text and style and the markup expected for them. In the control
  // character case a line feed becomes &nbsp;, a tab stays and \x01 is dropped; its literal is
  // split before "d" because a hex escape would otherwise take the d as another digit. In the last
  // case the dollar sign of "ext_re$" is written as &#36;, while the one in "$5" stays, as it
  // cannot start a placeholder.
  struct {
    std::string Text;
    RunStyle Style;
    // Sub and Super runs are written smaller and in whole pixels: 16 gives 10px and 13.5 gives
    // 8px. A baseline run keeps its fraction, as 12.5 gives 12.5px.
    TUVAlignType VAlign;
    std::string Inner;
    std::string StyleText;
  } cases[] = {
      {"x", {.Bold = true, .Italic = true, .Underline = true}, cuVAlign_Base, "<B><I><U>x</U></I></B>",
       "vertical-align: Baseline; font-family: Arial; font-size: 16px; color: #000000; "},
      {"2", {.Size = 16}, cuVAlign_Sub, "2", "vertical-align: Sub; font-family: Arial; font-size: 10px; color: #000000; "},
      {"2", {.Size = 13.5}, cuVAlign_Super, "2",
       "vertical-align: Super; font-family: Arial; font-size: 8px; color: #000000; "},
      {"a<b&c\"d>", {.Size = 12.5, .Color = {255, 10, 171}}, cuVAlign_Base, "a&lt;b&amp;c&quot;d&gt;",
       "vertical-align: Baseline; font-family: Arial; font-size: 12.5px; color: #FF0AAB; "},
      {"a\nb\tc\x01" "d", {}, cuVAlign_Base, "a&nbsp;b\tcd",
       "vertical-align: Baseline; font-family: Arial; font-size: 16px; color: #000000; "},
      {"", {}, cuVAlign_Base, "&nbsp;", "vertical-align: Baseline; font-family: Arial; font-size: 16px; color: #000000; "},
      // Document data never makes a placeholder, nor leaves its attribute.
      {"ext_re$#00000 $5", {.Font = "A\"; x:{y}\\"}, cuVAlign_Base, "ext_re&#36;#00000 $5",
       "vertical-align: Baseline; font-family: A x:y; font-size: 16px; color: #000000; "},
  };
  for (const auto& c : cases) {
    TUChars* run = b.Run(p, c.Text, c.Style, 0);
    run->VAlign = c.VAlign;
    // The ID is read from the run after it is built, since the builder gives it out and the
    // expected text can't know it beforehand.
    EXPECT_EQ(Fragment(run), CRLF + "    " + Span(run->ID, c.StyleText, c.Inner)) << c.Text;
    EXPECT_EQ(run->Size, c.Style.Size);  // the document keeps its own size
  }
}

// Whitespace between inline elements shows as a space in a browser, so a line break between the
// runs "a" and "b" would split a word. The break is therefore written only around the picture:
// before it, and before the run "c" that follows it.
TEST(ExportHTML, RunsInARowStayOnOneLine) {
  auto doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get(), {"a", "b"});
  b.Media<TUImage>(p, "");
  b.Run(p, "c");
  const std::string html = Paragraph(p);
  const std::string s = "vertical-align: Baseline; font-family: Arial; font-size: 16px; color: #000000; ";
  // The indices follow the order of building: runs 0 and 1, picture 2, run 3. They hold because
  // the builder puts each new fragment before the paragraph's end run.
  const std::string expected =
      CRLF + "  <P ID=\"" + p->ID + "\" style=\"text-indent: 0px; margin: 0px 0px 0px 0px; text-align: Justify; \">" +
      CRLF + "    " + Span(p->Fragments[0]->ID, s, "a") + Span(p->Fragments[1]->ID, s, "b") + CRLF + "    <IMG ID=\"" +
      p->Fragments[2]->ID + "\" style=\"vertical-align: Baseline; float: None; margin: 0px 0px 0px 0px; \" src=\"\">" +
      CRLF + "    " + Span(p->Fragments[3]->ID, s, "c") + CRLF + "  </P>";
  EXPECT_EQ(html, expected);
}

TEST(ExportHTML, BlockWriters) {
  auto doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get());
  // With the block margins {1, 2, 3, 4} used below, a left float gets left 3 - 10 = -7 and right 4
  // + 10 = 14. A right float gets right 4 - 20 = -16 and left 3 + 20 = 23. The top and bottom
  // margins, 1 and 2, don't change.
  p->Margin = {0, 0, 10, 20};  // left 10, right 20

  auto* left = b.Media<TUImage>(p, "pic.png");
  left->Float = cuFloat_Left;
  left->Width = CreateTUSize(cuSize_Abs, 20);
  // An automatic size is left out of the style, so this picture has a width but no height. A
  // relative size is written in percent and an absolute one in pixels, with its fraction kept, as
  // in 7.25px.
  left->Height = CreateTUSize(cuSize_Auto, 0);
  left->Margin = {1, 2, 3, 4};
  auto* right = b.Media<TUImage>(p, "pic.png");
  right->Float = cuFloat_Right;
  right->Width = CreateTUSize(cuSize_Rel, 50);
  right->Height = CreateTUSize(cuSize_Abs, 7.25);
  // For a block this alignment is written as "Top", while RunWriter expects "Super" for a run with
  // the same value.
  right->VAlign = cuVAlign_Super;
  right->Margin = {1, 2, 3, 4};
  auto* video = b.Media<TUVideo>(p, "v.avi");
  video->Width = video->Height = CreateTUSize(cuSize_Auto, 0);
  auto* acis = b.Media<TUACIS>(p, "m.sat");
  acis->Width = acis->Height = CreateTUSize(cuSize_Auto, 0);
  auto* vrml = b.Media<TUVRML>(p, "s.wrl");
  vrml->Width = vrml->Height = CreateTUSize(cuSize_Auto, 0);
  // The label shows the file name without its folder and in capitals, so "sub\f.mml" gives F.MML.
  // The reference itself is a placeholder like that of any other resource.
  auto* equation = b.Media<TUEquation>(p, "sub\\f.mml");
  auto* attach = b.Media<TUAttach>(p, "doc.pdf");
  TUControl* control = b.Control(p, "Gauge");
  control->Width = control->Height = CreateTUSize(cuSize_Auto, 0);

  // The style of a block with both sizes automatic, shared by the OBJECT cases and by the control
  // hook below.
  const std::string noSize = "vertical-align: Baseline; float: None; margin: 0px 0px 0px 0px; ";
  // Video, ACIS and VRML blocks share this frame and differ in class id and parameter name. The
  // value attribute is passed in with its own spelling, because the VRML writer uses small letters
  // and the comparison is exact.
  auto object = [&](TUObject* obj, const char* clsid, const char* param, const char* value) {
    return CRLF + "    <OBJECT ID=\"" + obj->ID + "\" CLASSID=\"" + clsid + "\" style=\"" + noSize + "\">" + CRLF +
           "      <PARAM NAME=\"" + param + "\"" + value + "\"ext_re$#00000\">" + CRLF + "    </OBJECT>";
  };
  // The last case is a control with no hook set: just the line break is written, and the control
  // itself leaves no markup.
  struct {
    TUFragment* Block;
    std::string Html;
  } cases[] = {
      // Floating left: the paragraph's left margin moves from the block's left to its right margin.
      {left, CRLF + "    <IMG ID=\"" + left->ID +
                 "\" style=\"vertical-align: Baseline; width: 20px; float: Left; margin: 1px 14px 2px -7px; \" "
                 "src=\"ext_re$#00000\">"},
      // Floating right: the paragraph's right margin moves from the block's right to its left margin.
      {right, CRLF + "    <IMG ID=\"" + right->ID +
                  "\" style=\"vertical-align: Top; width: 50%; height: 7.25px; float: Right; margin: 1px -16px 2px "
                  "23px; \" src=\"ext_re$#00000\">"},
      {video, object(video, "CLSID:22D6F312-B0F6-11D0-94AB-0080C74C7E95", "FileName", " VALUE=")},
      {acis, object(acis, "CLSID:835EDDB5-6CC8-11D1-BE8C-0060973D0D46", "DocumentName", " VALUE=")},
      {vrml, object(vrml, "CLSID:86A88967-7A20-11d2-8EDA-00600818EDB1", "Scene", " value=")},
      {equation, CRLF + "    <A ID=\"" + equation->ID + "\" href=\"ext_re$#00000\">Equation: F.MML</A>"},
      {attach, CRLF + "    <A ID=\"" + attach->ID + "\" href=\"ext_re$#00000\">Fileattach: DOC.PDF</A>"},
      {control, CRLF},
  };
  for (const auto& c : cases) EXPECT_EQ(Fragment(c.Block), c.Html) << c.Block->ClassName();

  // A control is written by the hook when one is set.
  OnExportUControl = [](TUControl* ctl, const std::string& style, int indent, TExternalResourceTable& resources,
                        std::string& html) {
    // The hook receives a finished style string and the indent, and appends its markup to the same
    // text as the writers. Going through AddExternalResource gives it a placeholder that is
    // numbered along with the other resources. The line break before the DIV comes from the
    // caller, so the hook doesn't add one.
    html += std::string(static_cast<std::size_t>(indent), ' ') + "<DIV title=\"" + ctl->Type + "\" style=\"" + style +
            "\" src=\"" + resources.AddExternalResource("c.dat", rtCustomFile) + "\"></DIV>";
  };
  EXPECT_EQ(Fragment(control), CRLF + "    <DIV title=\"Gauge\" style=\"" + noSize + "\" src=\"ext_re$#00000\"></DIV>");
  // The hook is a global, so it must be cleared before the test ends.
  OnExportUControl = nullptr;
}

// After "IETM:" the first dash parts the folder from the anchor, so "t-a-b" gives folder t and
// anchor a-b. After "LINK:" just the part behind the last bar counts and becomes the folder. Text
// with neither prefix is an anchor in the same page and keeps its dashes, as "X5-3" does. An empty
// target still gives a path, with two backslashes in a row.
TEST(ExportHTML, Hrefs) {
  struct {
    std::string Link, Href;
  } cases[] = {
      {"IETM:t-a", "..\\t\\index.htm#a"},
      {"IETM:t", "..\\t\\index.htm"},
      {"IETM:t-a-b", "..\\t\\index.htm#a-b"},
      {"LINK:DMC-A-00|42", "..\\42\\index.htm"},
      {"LINK:DMC|A|42", "..\\42\\index.htm"},
      {"p17", "#p17"},
      {"X5-3", "#X5-3"},
      {"ab", "#ab"},
      {"IETM:", "..\\\\index.htm"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetHREFString(c.Link), c.Href) << c.Link;

  auto doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get());
  // The quote and the angle bracket in the anchor must be escaped, or the quote would end the href
  // attribute early. The run inside the link moves two spaces deeper than usual.
  TUChars* run = b.Run(p, "go", {.Link = "IETM:t-\"a<"});
  EXPECT_EQ(Fragment(run), CRLF + "    <A href=\"..\\t\\index.htm#&quot;a&lt;\" >" + CRLF + "      " +
                               Span(run->ID, "vertical-align: Baseline; font-family: Arial; font-size: 16px; color: #000000; ", "go") +
                               CRLF + "    </A>");
  // Links off: no anchor.
  EXPECT_EQ(Fragment(run, false).find("<A"), std::string::npos);
}

TEST(ExportHTML, TableWriter) {
  auto doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get());

  // One cell, exactly as written.
  TUTable* one = b.Table(p, {{"a"}});
  one->Width = CreateTUSize(cuSize_Auto, 0);
  one->Height = CreateTUSize(cuSize_Auto, 0);
  one->Cols[0]->Width = CreateTUSize(cuSize_Abs, 150);
  TURow* row = one->Rows[0];
  // Row heights are written as whole pixels: 20.5 rounds up to 21.
  row->MinHeight = 20.5;
  TUCell* cell = row->Cells[0];
  cell->Transparent = false;
  cell->BgColor = {0, 0, 255};
  // The four sides are kept as top, bottom, left, right and written in CSS order. Widths {1, 2, 3,
  // 4} become "1px 4px 2px 3px"; the styles and colours are reordered in the same way, so the
  // right side's {10, 11, 12} comes second as #0A0B0C.
  cell->BorderWidth = {1, 2, 3, 4};
  cell->BorderStyle = {cuBorder_Solid, cuBorder_Double, cuBorder_None, cuBorder_Solid};
  cell->BorderColor = {TUColor{1, 2, 3}, TUColor{4, 5, 6}, TUColor{7, 8, 9}, TUColor{10, 11, 12}};
  cell->VCellAlign = cuVCellAlign_Middle;
  // The cast is unchecked and relies on the builder, which puts a paragraph first in each cell it
  // fills. The casts to TUChars further down rely in the same way on a run being the paragraph's
  // first fragment.
  auto* cellPara = static_cast<TUParagraph*>(cell->Parts[0]);
  // The cell has no end tag, which HTML 4.01 allows, and COL takes its width as a bare number
  // without a unit. The closing virtual row has one borderless cell for each column.
  const std::string expected =
      CRLF + "    <TABLE ID=\"" + one->ID +
      "\" style=\"vertical-align: Baseline; float: None; margin: 0px 0px 0px 0px; border-collapse: collapse; \" >" +
      CRLF + "      <COL width = \"150\">" + CRLF + "      <TR ID=\"" + row->ID +
      "\" style=\"height: 21px; \" >" + CRLF + "        <TD ID=\"" + cell->ID +
      "\" style = \"vertical-align: Middle; background: #0000FF; border-width: 1px 4px 2px 3px; border-style: Solid "
      "Solid Double None; border-color: #010203 #0A0B0C #040506 #070809; \" colspan=\"1\" rowspan=\"1\" >" +
      CRLF + "          <P ID=\"" + cellPara->ID +
      "\" style=\"text-indent: 0px; margin: 0px 0px 0px 0px; text-align: Justify; \">" + CRLF + "            " +
      Span(cellPara->Fragments[0]->ID, "vertical-align: Baseline; font-family: Arial; font-size: 16px; color: #000000; ",
           "a") +
      CRLF + "          </P>" + CRLF + "      </TR>" + CRLF +
      "      <TR class=\"VirtualRow\"><TD class=\"VirtualCell\"></TR>" + CRLF + "    </TABLE>";
  EXPECT_EQ(Fragment(one), expected);

  // 2 x 2 with the first cell over both columns: the hidden cell is left out, the virtual row has two cells.
  TUTable* merged = b.Table(p, {{"a", "hidden"}, {"c", "d"}});
  // The arguments are row, column, number of rows and number of columns, so this cell covers one
  // row and two columns and hides the cell to its right.
  kelm_test::Span(merged, 0, 0, 1, 2);
  const std::string m = Fragment(merged);
  EXPECT_NE(m.find("colspan=\"2\" rowspan=\"1\""), std::string::npos);
  EXPECT_EQ(m.find("hidden"), std::string::npos);
  // The hidden cell's ID must be absent as well as its text: an empty TD left behind would push
  // the row one column too wide.
  EXPECT_EQ(m.find("ID=\"" + merged->Rows[0]->Cells[1]->ID + "\""), std::string::npos);
  EXPECT_NE(m.find("<TR class=\"VirtualRow\"><TD class=\"VirtualCell\"><TD class=\"VirtualCell\"></TR>"),
            std::string::npos);

  // No rows: one default row with one default cell and no virtual row.
  TUTable* none = b.Table(p, 0, 1);
  const std::string n = Fragment(none);
  EXPECT_NE(n.find("<TR ID=\"0\" style=\"height: 0px; \" >"), std::string::npos) << n;
  EXPECT_NE(n.find("&nbsp;"), std::string::npos);
  EXPECT_EQ(n.find("VirtualRow"), std::string::npos);
  // The row's end tag runs on into the table's, as no virtual row stands between them.
  EXPECT_TRUE(n.ends_with("          &nbsp;" + CRLF + "      </TR>    </TABLE>")) << n;

  // A linked table carries its anchor inside; its rows are written without links.
  TUTable* linked = b.Table(p, {{"a", "b"}});
  linked->Link = "IETM:t";
  // The inner link goes to another target, so the searches below can tell which of the two was
  // written. HTML doesn't allow one anchor inside another, so while the table has its own link the
  // cell's link must stay out.
  static_cast<TUChars*>(static_cast<TUParagraph*>(linked->GetCell(0, 0)->Parts[0])->Fragments[0])->Link = "IETM:u";
  const std::string l = Fragment(linked, false);
  EXPECT_EQ(l.find("<A"), std::string::npos);
  TExternalResourceTable resources;
  std::string html;
  // The block writer is called directly here, so that the test keeps hold of the resource table
  // and can read its table count afterwards.
  TUBlockToStr(linked, "", 4, resources, html, true);
  EXPECT_NE(html.find("cursor: pointer; \">" + CRLF + "      <A href=\"..\\t\\index.htm\" >"), std::string::npos);
  EXPECT_EQ(html.find("..\\u\\"), std::string::npos);
  EXPECT_NE(html.find("      </A>" + CRLF + "    </TABLE>"), std::string::npos);
  EXPECT_EQ(resources.TablesCount, 1);
  // A table without a link of its own keeps the links of its content.
  linked->Link.clear();
  EXPECT_NE(Fragment(linked).find("<A href=\"..\\u\\index.htm\" >"), std::string::npos);

  // A link button: the caption's run shown underlined in blue; the document keeps its own attributes.
  TUTable* button = b.Table(p, {{"Go"}});
  button->Link = "IETM:x-y";
  auto* caption = static_cast<TUChars*>(static_cast<TUParagraph*>(button->GetCell(0, 0)->Parts[0])->Fragments[0]);
  caption->Color = {255, 0, 0};
  // Just the anchor and the caption remain: no TABLE, row or cell tags. The run is red in the
  // document but is written in blue and underlined.
  EXPECT_EQ(Fragment(button),
            CRLF + "    <A href=\"..\\x\\index.htm#y\" >" +
                Span(caption->ID, "vertical-align: Baseline; font-family: Arial; font-size: 16px; color: #0000FF; ",
                     "<U>Go</U>") +
                "</A>");
  // The blue and the underline may exist only in the written text. If the writer left them on the
  // run, later exports and the document itself would carry them.
  EXPECT_EQ(caption->Color, (TUColor{255, 0, 0}));
  EXPECT_FALSE(caption->Underline);
}

// The anchor type picks the two edges of the cell that the offsets are measured from; the
// horizontal offset is 3 and the vertical one 7. The position words take the place of the vertical
// alignment, which has no effect on an absolutely positioned block.
TEST(ExportHTML, AbsoluteAnchors) {
  auto doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get());
  TUTable* table = b.Table(p, 1, 1);
  TUCell* cell = table->GetCell(0, 0);
  struct {
    TUAnchorType Anchor;
    std::string Words;
  } cases[] = {{cuAnchor_LeftTop, "top: 7px; left: 3px; "},
               {cuAnchor_RightTop, "top: 7px; right: 3px; "},
               {cuAnchor_LeftBottom, "bottom: 7px; left: 3px; "},
               {cuAnchor_RightBottom, "bottom: 7px; right: 3px; "}};
  for (const auto& c : cases) {
    auto image = b.NewMedia<TUImage>("a.png");
    image->Width = image->Height = CreateTUSize(cuSize_Auto, 0);
    // The picture is released from its own pointer and wrapped again as a TUBlock, so ownership
    // moves into the call and the picture has one owner at any time.
    TUAbsolute* abs = b.Absolute(cell, TUPtr<TUBlock>(image.release()), c.Anchor, 3, 7);
    TExternalResourceTable resources;
    std::string html;
    TUAbsoluteToStr(abs, 2, resources, html, true);
    EXPECT_EQ(html, CRLF + "  <IMG ID=\"" + abs->Block->ID + "\" style=\"position: absolute; " + c.Words +
                        "float: None; margin: 0px 0px 0px 0px; \" src=\"ext_re$#00000\">");
  }
  // CSS measures an absolute position from the nearest positioned ancestor. Without "relative" on
  // the cell, the offsets would count from some outer element or from the page itself.
  EXPECT_NE(Fragment(table).find("position: relative; "), std::string::npos);
}

TEST(ExportHTML, HeaderAndRepeatability) {
  auto doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  b.Paragraph(doc.get(), {"x"});
  const std::string plain = Page(*doc, "A & <B>");
  // The cut takes in "<BODY>", six characters, and the two of the line break after it. The
  // comparison is exact, so it also proves that a page without tables has no style block.
  EXPECT_EQ(plain.substr(0, plain.find("<BODY>") + 8),
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">" + CRLF +
                "<HTML>" + CRLF + "<HEAD>" + CRLF +
                "  <META Http-equiv=\"Content-Type\" Content=\"text/html; charset=windows-1251\">" + CRLF +
                "  <META Name=\"Author\" Content=\"Ozmane\">" + CRLF +
                "  <META Name=\"Generator\" Content=\"Pelk project [HTMLExporter v2.01]\">" + CRLF +
                "  <TITLE>A &amp; &lt;B&gt;</TITLE>" + CRLF + "</HEAD>" + CRLF + CRLF + "<BODY>" + CRLF);
  EXPECT_TRUE(plain.ends_with(CRLF + "</BODY>" + CRLF + "</HTML>"));

  // A table nested in a cell is enough for the style block.
  TUTable* outer = b.Table(b.Paragraph(doc.get()), 1, 1);
  b.Table(static_cast<TUParagraph*>(outer->GetCell(0, 0)->Parts[0]), 1, 1);
  const std::string withTables = Page(*doc);
  EXPECT_NE(withTables.find("  <STYLE type=\"text/css\">" + CRLF + "    TR.VirtualRow  { height: 0px }" + CRLF +
                            "    TD.VirtualCell { border-width: 0px 0px 0px 0px }" + CRLF + "  </STYLE>" + CRLF),
            std::string::npos);
  // A second export of the same document must give the same bytes. Resource numbers, table counts
  // or changed attributes that outlived the first export would show up here.
  EXPECT_EQ(Page(*doc), withTables);

  // A control hook that exports a page of its own does not change the outer page's header.
  OnExportUControl = [](TUControl*, const std::string&, int, TExternalResourceTable&, std::string& html) {
    auto inner = kelm_test::NewDocument();
    KelmBuilder ib(inner.get());
    ib.Table(ib.Paragraph(inner.get()), 1, 1);
    html += std::to_string(Page(*inner).find("<STYLE") != std::string::npos);
  };
  auto single = kelm_test::NewDocument();
  KelmBuilder sb(single.get());
  sb.Control(sb.Paragraph(single.get()), "X");
  const std::string hooked = Page(*single);
  OnExportUControl = nullptr;
  EXPECT_EQ(hooked.find("<STYLE"), std::string::npos);
  EXPECT_NE(hooked.find("1"), std::string::npos);
}

// Encodes a picture of one colour in memory and returns the bytes of the file. A single colour
// lets a test recognise a copied picture by one pixel, whatever name it was given.
std::string Bmp(int w, int h, QRgb color, const char* format = "BMP") {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

TEST(ExportHTML, ResourcesAreNamedAndCopiedInsideTheFolder) {
  TempFolder src("html-src");
  TempFolder out("html-out");
  // Pictures with the same file name lie in two folders, and a third already has a name of the
  // form the exporter makes to avoid clashes. Each has its own colour, so the pixel checks below
  // show which source went into which copy.
  src.Write("a/p.png", Bmp(4, 4, qRgb(255, 0, 0), "PNG"));
  src.Write("b/p.png", Bmp(4, 4, qRgb(0, 255, 0), "PNG"));
  src.Write("b/p_!_1.bmp", Bmp(2, 2, qRgb(0, 0, 255)));
  src.Write("doc.pdf", "%PDF");
  src.Write("v.AVI", "avi");
  TempFolder outside("html-outside");
  outside.Write("secret.png", Bmp(2, 2, qRgb(1, 1, 1), "PNG"));

  auto doc = kelm_test::NewDocument(src.Text());
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get());
  b.Media<TUImage>(p, "a\\p.png");
  // The file on disk is b/p.png, so on a file system that heeds letter case it is found only by a
  // search that ignores case.
  b.Media<TUImage>(p, "B\\P.PNG");  // another letter case, another folder: another file
  b.Media<TUImage>(p, "a\\p.png");  // the same file again
  b.Media<TUImage>(p, "b\\p_!_1.bmp");
  b.Media<TUAttach>(p, "doc.pdf");
  b.Media<TUVideo>(p, "v.AVI");
  // The temporary folders lie side by side, so going one level up and down again reaches the other
  // folder. The document points outside its source folder here, and nothing from there may be
  // copied.
  b.Media<TUImage>(p, "..\\" + outside.Path().filename().string() + "\\secret.png");
  b.Media<TUImage>(p, outside.Text() + "/secret.png");  // absolute without AbsPath

  const fs::path folder = out.Path() / "x.htm";  // a folder whose name looks like a page
  fs::create_directories(folder);
  const std::string page = platform::FromFsPath(folder / "page.htm");
  ExportUDocumentToHTMLFile(page, *doc, "T");
  const fs::path files = folder / "page.files";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(files)) names.push_back(e.path().filename().string());
  // A directory listing has no set order, so the names are sorted first. The sort goes by bytes,
  // which puts the capital P before all the small letters.
  std::sort(names.begin(), names.end());
  // "B\P.PNG" keeps the letter case it is written in; "p_!_1.bmp" of the document is taken by then and moves on.
  EXPECT_EQ(names, (std::vector<std::string>{"P_!_1.bmp", "doc.pdf", "p.bmp", "p_!_1_!_1.bmp", "v.AVI"}));
  // Converted pictures are bitmaps of their sources.
  QImage red(platform::PathToQString(files / "p.bmp"));
  ASSERT_FALSE(red.isNull());
  EXPECT_EQ(red.pixel(1, 1), qRgb(255, 0, 0));
  QImage green(platform::PathToQString(files / "P_!_1.bmp"));
  EXPECT_EQ(green.pixel(1, 1), qRgb(0, 255, 0));
  QImage blue(platform::PathToQString(files / "p_!_1_!_1.bmp"));
  EXPECT_EQ(blue.pixel(1, 1), qRgb(0, 0, 255));

  const std::string html = *platform::ReadFileBytes(platform::ToFsPath(page));
  // A placeholder still in the finished page would mean a resource that got neither a path nor an
  // empty reference.
  EXPECT_EQ(html.find("ext_re$#"), std::string::npos);
  // The same picture twice points to one copy.
  std::size_t first = html.find("src=\"page.files\\p.bmp\"");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(html.find("src=\"page.files\\p.bmp\"", first + 1), std::string::npos);
  EXPECT_NE(html.find("href=\"page.files\\doc.pdf\">Fileattach: DOC.PDF</A>"), std::string::npos);
  // Both forms of the name are checked, because pictures are converted and a leaked copy would end
  // in .bmp.
  EXPECT_FALSE(fs::exists(files / "secret.png"));
  EXPECT_FALSE(fs::exists(files / "secret.bmp"));
}

TEST(ExportHTML, FileErrorsAndDispatch) {
  TempFolder out("html-dispatch");
  auto doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  b.Paragraph(doc.get(), {"new"});
  out.Write("old.htm", "earlier page");

  TUInOut io;
  // This goes through the general export entry, which picks the writer by the format value. The
  // page it leaves behind is also the earlier page for the failure case at the end.
  io.ExportUDocumentToFile(*doc, out.File("Page.HTM"), cuFormat_HTM, "Title");
  const std::string html = *out.Read("Page.HTM");
  EXPECT_NE(html.find("<TITLE>Title</TITLE>"), std::string::npos);
  EXPECT_NE(html.find(">new</SPAN>"), std::string::npos);

  // The folders on the way to the page don't exist, and the exporter reports this instead of
  // making them. Callers can rely on the error's id, unit and routine name.
  const auto error =
      inout_test::ErrorOf([&] { ExportUDocumentToHTMLFile(out.File("missing/dir/a.htm"), *doc, "T"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Id, "OEGeneral_FileCreateError");
  EXPECT_EQ(error->UnitName, "Kelm_SDK_InOut_ExportHTML");
  EXPECT_EQ(error->RoutineName, "ExportUDocumentToHTMLFile");
  EXPECT_EQ(*out.Read("old.htm"), "earlier page");

  // An export that fails midway leaves the earlier page as it was.
  b.Control(doc->Parts[0] ? static_cast<TUParagraph*>(doc->Parts[0]) : nullptr, "Broken");
  OnExportUControl = [](TUControl*, const std::string&, int, TExternalResourceTable&, std::string&) {
    throw EObservedException("OEGeneral_InternalError", "Test", "Hook", {});
  };
  // The page must be complete before the target file is replaced: the hook throws while the text
  // is still being built. ErrorOf catches the exception, so the line that clears the hook is still
  // reached.
  EXPECT_TRUE(inout_test::ErrorOf([&] { ExportUDocumentToHTMLFile(out.File("Page.HTM"), *doc, "Other"); }));
  OnExportUControl = nullptr;
  EXPECT_EQ(*out.Read("Page.HTM"), html);
}

// ---- The page as a real parser and a browser read it ---------------------------------------------------------------

using namespace html_report;

TEST(ExportHTML, RealParserAndBrowserReadTheFixturePage) {
  TempFolder src("html-fixture-src");
  TempFolder out("html-fixture-out");
  // The document's strings are windows-1251 bytes, the same charset the page header declares. The
  // literal is UTF-8 and is converted before it is used as a file name or as text.
  const std::string magenta = platform::Cp1251FromUtf8(u8"рисунок.bmp");
  src.Write(magenta, Bmp(64, 64, qRgb(255, 0, 255)));
  src.Write("cyan.png", Bmp(64, 64, qRgb(0, 255, 255), "PNG"));

  auto doc = kelm_test::NewDocument(src.Text());
  KelmBuilder b(doc.get());
  TUParagraph* p1 = b.Paragraph(doc.get());
  b.Run(p1, platform::Cp1251FromUtf8(u8"Красный текст"), {.Bold = true, .Color = {255, 0, 0}});
  b.Run(p1, " & <more>");
  TUParagraph* p2 = b.Paragraph(doc.get());
  for (const std::string& name : {magenta, std::string("cyan.png")}) {
    TUImage* img = b.Media<TUImage>(p2, name);
    img->Width = CreateTUSize(cuSize_Abs, 64);
    img->Height = CreateTUSize(cuSize_Abs, 64);
  }
  TUTable* table = b.Table(b.Paragraph(doc.get()), {{"a", "b", "c"}, {"d", "e", "f"}});
  // The cell in row 0, column 1 takes over the column to its right, so "c" is hidden. This is why
  // the run list below goes from "b" to "d" and the first row counts two cells.
  kelm_test::Span(table, 0, 1, 1, 2);
  for (TUCol* col : table->Cols) col->Width = CreateTUSize(cuSize_Abs, 80);
  for (TURow* row : table->Rows) row->MinHeight = 40;
  TUCell* blue = table->GetCell(1, 0);
  blue->Transparent = false;
  blue->BgColor = {0, 0, 255};
  b.Run(b.Paragraph(doc.get()), "link", {.Link = "IETM:DM003-p1"});
  // Hostile data: nothing of it becomes markup.
  TUParagraph* hostile = b.Paragraph(doc.get());
  // The ID, font, link, text and title each try to close the attribute or element they are written
  // into.
  hostile->ID = "1\"><script>x</script><b id=\"";
  b.Run(hostile, "</SPAN><img src=x>", {.Font = "Arial\"; onload=\"x", .Link = "\" onclick=\"x"});

  const fs::path page = out.Path() / "page.htm";
  ExportUDocumentToHTMLFile(platform::FromFsPath(page), *doc, "<title>\"");

  const TPageReport report = ParsePage(page);
  // Runs are listed in document order with their entities read back, so the hostile text must
  // return as plain characters.
  EXPECT_EQ(report.Runs, (std::vector<std::string>{platform::Cp1251FromUtf8(u8"Красный текст"), " & <more>", "a", "b",
                                                   "d", "e", "f", "link", "</SPAN><img src=x>"}));
  ASSERT_EQ(report.Images.size(), 2u);
  for (const std::string& s : report.Images) {
    EXPECT_TRUE(s.starts_with("page.files\\")) << s;
    EXPECT_TRUE(fs::is_regular_file(ResolveSrc(page.parent_path(), s))) << s;
  }
  // These are the cells of each row. The virtual row at the end of the table is not in the
  // report's list.
  EXPECT_EQ(report.Rows, (std::vector<int>{2, 3}));
  // The hostile link has no known prefix, so it becomes an anchor in the page. The parser must
  // return it as one href value, quotes included.
  EXPECT_EQ(report.Hrefs, (std::vector<std::string>{"..\\DM003\\index.htm#p1", "#\" onclick=\"x"}));
  // Only the export's own elements and attributes: the bold run's one B, no script, no event handler.
  std::map<std::string, int> tags;
  const std::set<std::string> allowed = {"id", "style", "src", "href", "class", "colspan", "rowspan", "width",
                                         "content", "http-equiv", "name", "type"};
  // An entry holds three words: the element, its tag and its attribute names in hex. The hex form
  // keeps odd attribute names from breaking the split at spaces; decoded, the names are again
  // parted by spaces.
  for (const std::string& e : report.Elements) {
    std::istringstream in(e);
    std::string elem, tag, hex;
    in >> elem >> tag >> hex;
    ++tags[tag];
    std::istringstream names(FromHex(hex));
    for (std::string name; names >> name;) EXPECT_TRUE(allowed.count(name)) << tag << " " << name;
  }
  EXPECT_EQ(tags["b"], 1);
  // Asking a map for a missing key adds it with 0, so a tag that never appeared compares equal to
  // 0.
  EXPECT_EQ(tags["script"], 0);
  EXPECT_EQ(tags["img"], 2);
  // One SPAN for each of the nine runs listed above; markup made from document text would change
  // the number.
  EXPECT_EQ(tags["span"], 9);

  // A browser shows the pictures (backslash paths, Cyrillic name) and the blue cell.
  // ./test installs the browser, so a missing one is a failure, not a skip.
  const fs::path shot = Screenshot(page, "html_export_fixture.png", 600, 500);
  ASSERT_FALSE(shot.empty()) << "no screenshot from /usr/bin/chromium";
  QImage image(platform::PathToQString(shot));
  ASSERT_FALSE(image.isNull()) << "no screenshot";
  // Counts the pixels of exactly this colour. The mask drops the alpha byte, which a screenshot
  // may fill differently.
  auto count = [&](QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return n;
  };
  // The limits leave room for edges and text. A 64 x 64 picture has 4096 pixels against a limit of
  // 3600; the blue cell, 80 wide and at least 40 high, has about 3200 against 2100.
  EXPECT_GT(count(qRgb(255, 0, 255)), 60 * 60);
  EXPECT_GT(count(qRgb(0, 255, 255)), 60 * 60);
  EXPECT_GT(count(qRgb(0, 0, 255)), 70 * 30);
}

// Names of pictures, attachments and the page itself with quotes and the characters URLs give a meaning to: the
// parser finds only the export's own attributes, and every path resolves to its copied file.
TEST(ExportHTML, HostileAndOddResourceNames) {
  TempFolder src("html-names-src");
  TempFolder out("html-names-out");
  // Quotes would end an attribute. In a URL, # starts the fragment, ? the query and % an escape,
  // so each of these would cut or change the path if written as it is.
  const std::vector<std::string> pictures = {"x\" onerror=\"alert(1)\" a=\".gif", "a&b.gif", "c#d.gif", "e%f.gif",
                                             "g?h.gif"};
  for (const std::string& name : pictures) src.Write(name, Bmp(8, 8, qRgb(255, 0, 0), "GIF"));
  const std::string attachment = "evil\" onmouseover=\"alert(2)\" b=\".pdf";
  src.Write(attachment, "%PDF");
  auto doc = kelm_test::NewDocument(src.Text());
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get());
  for (const std::string& name : pictures) b.Media<TUImage>(p, name);
  b.Media<TUAttach>(p, attachment);
  b.Media<TUVideo>(p, "v\" onload=\"x.avi");
  src.Write("v\" onload=\"x.avi", "avi");

  // The page's own name matters too, as the resource folder is named after it and so stands at the
  // start of each resource path.
  const fs::path page = out.Path() / "my\" onload=\"alert(3)\" c=\"&#%.htm";
  ExportUDocumentToHTMLFile(platform::FromFsPath(page), *doc, "T");
  const TPageReport report = ParsePage(page);
  // Two names more than in the fixture test: the video is written as an OBJECT with a classid and
  // a PARAM with a value.
  const std::set<std::string> allowed = {"id", "style", "src", "href", "class", "colspan", "rowspan", "width",
                                         "content", "http-equiv", "name", "type", "classid", "value"};
  for (const std::string& e : report.Elements) {
    std::istringstream in(e);
    std::string elem, tag, hex;
    in >> elem >> tag >> hex;
    std::istringstream names(FromHex(hex));
    for (std::string name; names >> name;) EXPECT_TRUE(allowed.count(name)) << tag << " " << name;
  }
  // A browser reads %23, %25 and %3F back as the characters of the file name.
  auto decoded = [](std::string s) {
    // %25 must be decoded last. A name holding the text %23 is written as %2523; decoding %25
    // first would make %23 of it, and the next step would wrongly turn that into #.
    for (auto [from, to] : {std::pair{"%23", "#"}, std::pair{"%3F", "?"}, std::pair{"%25", "%"}})
      s = platform::ReplaceAll(s, from, to);
    return s;
  };
  ASSERT_EQ(report.Images.size(), pictures.size());
  for (const std::string& src : report.Images)
    EXPECT_TRUE(fs::is_regular_file(ResolveSrc(page.parent_path(), decoded(src)))) << src;
  int attachments = 0;
  for (const std::string& href : report.Hrefs) {
    // The page has other kinds of references, so the attachment is picked out by its ending. The
    // count afterwards makes sure that the check ran and did not pass over an empty list.
    if (!href.ends_with(".pdf")) continue;
    ++attachments;
    EXPECT_TRUE(fs::is_regular_file(ResolveSrc(page.parent_path(), decoded(href)))) << href;
  }
  EXPECT_EQ(attachments, 1);
  const std::string html = *platform::ReadFileBytes(page);
  // The searches run over the raw bytes, so they don't depend on how the parser reads broken
  // markup. A quote followed by a space and a handler name would mean that a name had left its
  // attribute.
  EXPECT_EQ(html.find("\" onerror"), std::string::npos);
  EXPECT_EQ(html.find("\" onmouseover"), std::string::npos);
  EXPECT_EQ(html.find("\" onload"), std::string::npos);
}

// A row height that is no number, or beyond the integer range, still writes a whole number of pixels.
TEST(ExportHTML, RowHeightsBeyondTheNumbers) {
  auto doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  TUTable* t = b.Table(b.Paragraph(doc.get()), {{"a"}, {"b"}, {"c"}});
  // In C++ it is undefined to convert a double to an integer type that can't hold it, so the
  // writer must deal with these values before it converts. No number gives 0, and the infinities
  // give the largest and smallest 32-bit integers.
  t->Rows[0]->MinHeight = std::numeric_limits<double>::quiet_NaN();
  t->Rows[1]->MinHeight = std::numeric_limits<double>::infinity();
  t->Rows[2]->MinHeight = -std::numeric_limits<double>::infinity();
  const std::string html = Page(*doc);
  EXPECT_NE(html.find("height: 0px;"), std::string::npos);
  EXPECT_NE(html.find("height: 2147483647px;"), std::string::npos);
  EXPECT_NE(html.find("height: -2147483648px;"), std::string::npos);
}

}  // namespace
