// Reading and writing the object model as markup: written forms, read defaults, errors, the registry and round
// trips of whole documents and segments in the three encodings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "KelmBuilders.h"
#include "KelmFixtures.h"
#include "Kelm_SDK_Kelm.h"
#include "MarkUpTestSupport.h"
#include "ObservedExceptions.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

using platform::TMemoryStream;

namespace {

using kelm_test::Cp;
using kelm_test::KelmBuilder;

// Exercises the object model's markup in both directions: trees built in memory are written and
// compared with expected text, and hand-written markup is read and the resulting objects
// inspected. Most tests are tables of cases run by one loop at the end, with Save, LoadDocument
// and LoadSegment as the way through memory streams. Error tests compare the identifier, routine
// and arguments of the exception that was raised. The round-trip tests go through the encodings
// listed here, writing, reading and writing again, so a change on one side alone shows up as
// differing bytes.
constexpr TKelmFormatKind kKinds[] = {cuKelmFormat_SGM, cuKelmFormat_Kelm, cuKelmFormat_ZSG};

// ---- helpers

using kelm_test::Dump;

// A template because documents and segments are both saved this way. The root is taken by
// non-const reference: writing can change the tree, as RowBelowFiveIsRaisedInTheRowItself shows
// for a row's MinHeight.
template <class T>
std::string Save(T& root, TKelmFormatKind kind) {
  TMemoryStream s;
  root.SaveToStream(s, kind);
  return s.Bytes();
}

// Wraps the bytes in a fresh stream, so reading starts at position 0, and hands the new tree to
// the caller. Errors raised while reading pass through, which the error tests rely on.
TUPtr<TUDocument> LoadDocument(const std::string& bytes, TKelmFormatKind kind = cuKelmFormat_SGM) {
  TMemoryStream s(bytes);
  return TUDocument::CreateFromStream(s, kind);
}

TUPtr<TUSegment> LoadSegment(const std::string& bytes, TKelmFormatKind kind = cuKelmFormat_SGM) {
  TMemoryStream s(bytes);
  return TUSegment::CreateFromStream(s, kind);
}

// Elements named here have no closing tag in the markup, which is why the cases below close UImage
// or UCell but not UChars or UFile. The names and their order match EmptyElementNames() in the
// registry test, and the spaces and line ends count too, since the byte-for-byte test expects this
// same text from the writer.
const char kEmptyElements[] =
    "<EmptyElements>\r\n  <UChars>\r\n  <UControlParam>\r\n  <UCol>\r\n  <UFile>\r\n</EmptyElements>\r\n\r\n";

// A text markup named markUpName with the model's empty elements, followed by body.
std::string Markup(const std::string& body, const std::string& markUpName = "Kelm") {
  // Serves both as input for the reader and as expected output of the writer, so the two spaces
  // before Version have to stay. Another markUpName makes a segment's markup or provokes the
  // wrong-name error.
  return "<" + markUpName + "  Version = \"4.7\" >\r\n\r\n" + kEmptyElements + body;
}

// A document markup whose document holds one paragraph holding `content`.
std::string InParagraph(const std::string& content) {
  // The identifiers 9 and 1 are taken by the document and its paragraph, so cases number their own
  // elements from 2. The paragraph defaults case checks the 9.
  return Markup("<UDocument ID = 9 ><UParagraph ID = 1 >" + content + "</UParagraph></UDocument>");
}

// The EObservedException that f raises; nothing when it raises none.
std::optional<EObservedException> ErrorOf(const std::function<void()>& f) {
  // An exception of another type is not caught here and fails the calling test, so a case cannot
  // pass with the wrong kind of error. The exception is copied into the result and stays valid
  // after the handler ends.
  try {
    f();
  } catch (const EObservedException& e) {
    return e;
  }
  return std::nullopt;
}

// Every descendant has its Parent, and sits in its ParentList when it has one (owned single fields have none).
void ExpectParentsConsistent(TUObject* root) {
  // Children() gives descendants at every depth, not just the direct ones. The ASSERT below leaves
  // this helper alone, not the calling test, so the caller carries on after a failure.
  for (TUObject* d : root->Children()) {
    ASSERT_NE(d->Parent, nullptr) << d->ClassName() << " " << d->ID;
    if (d->ParentList) {
      // Both directions have to agree: the list belongs to the parent, and the object can be found
      // in that list.
      EXPECT_EQ(d->ParentList->Owner(), d->Parent);
      EXPECT_GE(d->ParentList->IndexOf(d), 0);
    } else {
      // Two kinds of object may lack a list: the file of a media block and the block of an
      // absolute. A control's files do sit in a list and take the branch above.
      const bool single = dynamic_cast<TUFile*>(d) || dynamic_cast<TUAbsolute*>(d->Parent);
      EXPECT_TRUE(single) << d->ClassName() << " " << d->ID << " has no list";
    }
  }
}

// The cast is unchecked, so the document's first part has to be a paragraph, as it is in the
// markups and trees built here.
TUParagraph* FirstParagraph(TUDocument* doc) { return static_cast<TUParagraph*>(doc->Parts.First()); }

// ---- written forms

TEST(KelmMarkUpWrite, FiveLetterRunWithEndRunByteForByte) {
  // Pins the exact layout: indentation, double spaces before attributes, CRLF and the heading from
  // Markup. Identifiers are handed out from 0 in order of creation, so three objects use up 0 to 2
  // and the document is written with 3, the next free one.
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  KelmBuilder(doc.get()).Paragraph(doc.get(), {"Hello"});  // paragraph 0, run 1, end run 2
  // Font and Size come from the RunStyle defaults of the builder. The second run is the end run,
  // told apart by having no Text attribute at all; an empty run would show Text = "" instead.
  const std::string expected = Markup(
      "<UDocument  ID = 3 >\r\n"
      "  <UParagraph  ID = 0 >\r\n"
      "    <UChars  ID = 1  Font = \"Arial\"  Size = 16  Text = \"Hello\" >\r\n"
      "    <UChars  ID = 2  Font = \"Arial\"  Size = 16 >\r\n"
      "  </UParagraph>\r\n"
      "</UDocument>\r\n");
  EXPECT_EQ(Save(*doc, cuKelmFormat_SGM), expected);
}

// One element to build and the text its markup must give. The object is returned as TUObject, so a
// single table can hold runs, blocks, cells and columns alike.
struct WriteCase {
  const char* name;
  // Returns ownership: the object stands alone, without a document around it, and is freed at the
  // end of its turn in the loop.
  std::function<TUPtr<TUObject>(const KelmBuilder&)> make;
  const char* expected;  // Dump of the element
};

// Makes a run without a paragraph, with the font and size that KelmBuilder::Run would give, so
// that the expected strings differ just where a case sets something.
TUPtr<TUChars> NewRun(const KelmBuilder& b, std::string text) {
  TUPtr<TUChars> c = b.New<TUChars>();
  c->Font = "Arial";
  c->Size = 16;
  c->Text = std::move(text);
  return c;
}

// Lets a case fill in a cell through a raw pointer while ownership stays here. The callback must
// not keep or delete the pointer.
TUPtr<TUCell> NewCell(const KelmBuilder& b, const std::function<void(TUCell*)>& set) {
  TUPtr<TUCell> cell = b.New<TUCell>();
  set(cell.get());
  return cell;
}

TEST(KelmMarkUpWrite, WrittenFormsOfEveryKindOfValue) {
  // Without a document as source of identifiers the builder leaves them at "0", which keeps the
  // expected strings independent of the order of creation.
  const KelmBuilder b;  // every ID "0"
  // Attributes that hold their default are expected to be missing from the output, so each string
  // lists what differs plus the attributes written regardless, such as ID. The order of attributes
  // and children is part of the expectation.
  const std::vector<WriteCase> cases = {
      {"non-breaking space", [&](auto&) { return NewRun(b, "a\nb\n"); },
       "UChars(ID=0,Font=\"Arial\",Size=16,Text=\"a&nbsp;b&nbsp;\")"},
      {"empty run keeps an empty Text", [&](auto&) { return NewRun(b, ""); },
       "UChars(ID=0,Font=\"Arial\",Size=16,Text=\"\")"},
      {"end run has no Text", [&](auto&) { return NewRun(b, "\r"); }, "UChars(ID=0,Font=\"Arial\",Size=16)"},
      {"run attributes",
       [&](auto&) {
         TUPtr<TUChars> c = NewRun(b, "x");
         // An empty font is still written, as Font="". Reading takes a missing Font as empty too,
         // so the value survives either way.
         c->Font = "";
         c->Size = 12.5;
         c->Bold = c->Italic = c->Underline = true;
         // The colour is written as six upper-case hexadecimal digits in the order red, green,
         // blue: 0xFF, 0x0A and 0 give FF0A00.
         c->Color = CreateTUColor(0xFF, 0x0A, 0);
         c->VAlign = cuVAlign_Super;
         c->Style = "Strong";
         c->Link = "LINK:A|B";
         return c;
       },
       "UChars(ID=0,Style=\"Strong\",VAlign=Super,Link=\"LINK:A|B\",Font=\"\",Bold=1,Italic=1,Underline=1,"
       "Size=12.5,Color=FF0A00,Text=\"x\")"},
      {"small and large numbers",
       [&](auto&) {
         TUPtr<TUChars> c = NewRun(b, "\r");
         // Small numbers switch to exponent form without a leading zero in the exponent: 0.00001
         // becomes 1E-5.
         c->Size = 0.00001;
         c->VAlign = cuVAlign_Sub;
         return c;
       },
       "UChars(ID=0,VAlign=Sub,Font=\"Arial\",Size=1E-5)"},
      {"object attributes",
       [&](auto&) {
         // The registry has no entry for UAreaPart, so this case checks writing alone. A base
         // class serves well here because nothing but the common object attributes appears.
         TUPtr<TUAreaPart> p = b.New<TUAreaPart>();
         p->ID = "17";
         p->Category = "c";
         p->Hint = "h";
         p->Source = "s";
         p->SourceType = "t";
         p->SourceFlags = 5;
         return p;
       },
       "UAreaPart(ID=17,Category=\"c\",Hint=\"h\",Source=\"s\",SourceType=\"t\",SourceFlags=5)"},
      {"block sizes, float, margins",
       [&](auto&) {
         TUPtr<TUImage> img = b.NewMedia<TUImage>("a.png");
         img->Width = CreateTUSize(cuSize_Rel, 50);
         img->Height = CreateTUSize(cuSize_Abs, 120.25);
         img->Float = cuFloat_Left;
         // Sides takes top, bottom, left, right. The bottom margin of 0 is the default and is left
         // out, hence MarginT, MarginL and MarginR without MarginB.
         img->Margin = kelm_test::Sides(1.0, 0.0, 2.5, 3.0);
         return img;
       },
       "UImage(ID=0,Width=50%,Height=120.25,Float=Left,MarginT=1,MarginL=2.5,MarginR=3){UFile(ID=0,Name=\"a.png\")}"},
      {"media block without a file", [&](auto&) { return b.NewMedia<TUVRML>(""); }, "UVRML(ID=0)"},
      {"equation", [&](auto&) { return b.NewMedia<TUEquation>("e.wmf"); },
       "UEquation(ID=0){UFile(ID=0,Name=\"e.wmf\")}"},
      {"video and attach start flags",
       [&](auto&) {
         TUPtr<TUVideo> v = b.NewMedia<TUVideo>("v.avi");
         v->AutoStart = true;
         v->Float = cuFloat_Right;
         // The file object exists because NewMedia got a name. With an empty name File stays null
         // and this line would dereference it.
         v->File->AbsPath = true;
         return v;
       },
       "UVideo(ID=0,Float=Right,AutoStart=1){UFile(ID=0,Name=\"v.avi\",AbsPath=1)}"},
      {"attach without start", [&](auto&) { return b.NewMedia<TUAttach>("a.pdf"); },
       "UAttach(ID=0){UFile(ID=0,Name=\"a.pdf\")}"},
      {"control: files, then parameters",
       [&](auto&) {
         TUPtr<TUControl> c = b.New<TUControl>();
         // The parameter is added before the file on purpose: the expected text still has the file
         // first, because the reader refuses a UFile that follows a UControlParam.
         c->AddTo(c->Params, b.New<TUControlParam>())->Name = "P";
         c->AddTo(c->Files, b.New<TUFile>())->Name = "f";
         c->Params.First()->Value = "V";
         // A parameter with neither name nor value is kept and written with its ID alone.
         c->AddTo(c->Params, b.New<TUControlParam>());
         return c;
       },
       "UControl(ID=0,Type=\"Unassigned\"){UFile(ID=0,Name=\"f\"),UControlParam(ID=0,Name=\"P\",Value=\"V\"),"
       "UControlParam(ID=0)}"},
      {"control without a type",
       [&](auto&) {
         TUPtr<TUControl> c = b.New<TUControl>();
         // An empty type is left out of the markup, and the reader turns a missing Type into
         // "Undefined". Such a control therefore changes on a round trip, unlike the default one,
         // whose "Unassigned" is written out.
         c->Type = "";
         return c;
       },
       "UControl(ID=0)"},
      {"white cell that is not transparent",
       [&](auto&) { return NewCell(b, [](TUCell* c) { c->Transparent = false; }); }, "UCell(ID=0,Transparent=0)"},
      {"transparent cell keeps its colour out",
       [&](auto&) { return NewCell(b, [](TUCell* c) { c->BgColor = CreateTUColor(255, 0, 0); }); }, "UCell(ID=0)"},
      {"coloured cell",
       [&](auto&) {
         return NewCell(b, [](TUCell* c) {
           // The colour needs both conditions: the cell is opaque and the colour is not white. The
           // two cases before this one each miss one of them and have no BgColor; here 0, 0x80,
           // 0xFF gives 0080FF.
           c->Transparent = false;
           c->BgColor = CreateTUColor(0, 0x80, 0xFF);
           c->VCellAlign = cuVCellAlign_Middle;
         });
       },
       "UCell(ID=0,VCellAlign=Middle,Transparent=0,BgColor=0080FF)"},
      {"four-sided borders with suffixes",
       [&](auto&) {
         return NewCell(b, [](TUCell* c) {
           // Border defaults are width 1, a solid line and black. Of the widths 1, 0, 2, 1 just
           // the bottom and left ones differ, which gives BorderWidthB=0 and BorderWidthL=2; the
           // styles and colours follow the same rule side by side.
           c->BorderWidth = kelm_test::Sides(1.0, 0.0, 2.0, 1.0);
           c->BorderStyle = kelm_test::Sides(cuBorder_None, cuBorder_Solid, cuBorder_Solid, cuBorder_Double);
           c->BorderColor[cuSide_Right] = CreateTUColor(0xAB, 0xCD, 0xEF);
           c->ColSpan = 2;
           c->RowSpan = 3;
           c->VCellAlign = cuVCellAlign_Bottom;
         });
       },
       "UCell(ID=0,VCellAlign=Bottom,BorderWidthB=0,BorderWidthL=2,BorderStyleT=None,BorderStyleR=Double,"
       "BorderColorR=ABCDEF,ColSpan=2,RowSpan=3)"},
      {"cell: absolutes, then parts; a holder without a block is left out",
       [&](auto&) {
         return NewCell(b, [&](TUCell* c) {
           // The paragraph goes in before the absolute, yet the absolute is written first. The
           // reader depends on that order: a UAbsolute after a paragraph raises an error.
           b.Paragraph(c, {}, false);
           b.Absolute(c, b.NewMedia<TUImage>("s.bmp"), cuAnchor_RightBottom, 3, -4.5);
           // Writing this holder would make markup that cannot be read back, since an absolute
           // without a block raises OEKelm_SDK_Kelm_NoUAbsoluteBlock. The expected text therefore
           // has one UAbsolute, not two.
           c->AddTo(c->Absolutes, b.New<TUAbsolute>());
         });
       },
       "UCell(ID=0){UAbsolute(ID=0,Anchor=RightBottom,AbsX=3,AbsY=-4.5){UImage(ID=0){UFile(ID=0,Name=\"s.bmp\")}},"
       "UParagraph(ID=0)}"},
      {"row with list numbering",
       [&](auto&) {
         TUPtr<TURow> r = b.New<TURow>();
         // The value lies above 5, the least height the writer lets through, so it appears
         // unchanged.
         r->MinHeight = 7.5;
         r->ListIndex = 3;
         r->ListType = cuList_Symbol;
         r->MarkerSource = "*";
         r->MarkerPostfix = ")";
         return r;
       },
       "URow(ID=0,MinHeight=7.5,ListIndex=3,ListType=Symbol,MarkerSource=\"*\",MarkerPostfix=\")\")"},
      {"columns", [&](auto&) { return b.New<TUCol>(); }, "UCol(ID=0)"},
      {"relative column",
       [&](auto&) {
         TUPtr<TUCol> c = b.New<TUCol>();
         c->Width = CreateTUSize(cuSize_Rel, 33.5);
         return c;
       },
       "UCol(ID=0,Width=33.5%)"},
      {"table with a content reference has no children",
       [&](auto&) {
         // The table is built inside a throwaway document because the builder attaches tables to a
         // paragraph. That document is destroyed when the lambda returns.
         TUPtr<TUDocument> scratch = kelm_test::NewDocument();
         TUParagraph* p = b.Paragraph(scratch.get());
         TUTable* t = b.Table(p, 1, 1);
         // The table has a row, a column and a cell at this point. Setting ConRef is enough to
         // keep them out of the markup.
         t->ConRef = "DMC|T1";
         // Detaching takes the table out of the scratch tree, so that it outlives the document.
         // The cast to TUObject makes the returned owner match the type the case table asks for.
         return DetachUObject(static_cast<TUObject*>(t));
       },
       "UTable(ID=0,ConRef=\"DMC|T1\")"},
      {"paragraph attributes",
       [&](auto&) {
         TUPtr<TUParagraph> p = b.New<TUParagraph>();
         p->Style = "S";
         p->Indent = -10;
         p->Margin = kelm_test::Sides(0.0, 1.0, 0.0, 0.0);
         p->LinesSpacing = 1.5;
         p->Clear = true;
         // The default alignment is Justify, which a paragraph leaves out, as the next case shows.
         // Justify_All is a value of its own, written as one word.
         p->HAlign = cuHAlign_Justify_All;
         p->Revision = "2";
         return p;
       },
       "UParagraph(ID=0,Style=\"S\",Indent=-10,MarginB=1,LinesSpacing=1.5,Clear=1,HAlign=JustifyAll,Revision=\"2\")"},
      {"default paragraph", [&](auto&) { return b.New<TUParagraph>(); }, "UParagraph(ID=0)"},
      {"segment always has FilePath", [&](auto&) { return TUSegment::CreateDefault(); },
       "USegment(ID=0,FilePath=\"\")"},
  };
  // EXPECT with the case's name lets the loop go on after a mismatch, so one run reports every
  // form that differs.
  for (const WriteCase& c : cases) {
    TUPtr<TUObject> obj = c.make(b);
    EXPECT_EQ(Dump(*obj->MakeMarkUpElement()), c.expected) << c.name;
  }
}

TEST(KelmMarkUpWrite, EnumerationWords) {
  // Each pair joins the words of one enumeration in a row and compares them with a single string.
  // The sizes show that the number 7 of an automatic size is ignored, while a relative 50 gets its
  // percent sign.
  const std::vector<std::pair<std::string, std::string>> words = {
      {TUHAlignTypeToAttr(cuHAlign_Left) + TUHAlignTypeToAttr(cuHAlign_Right) + TUHAlignTypeToAttr(cuHAlign_Center) +
           TUHAlignTypeToAttr(cuHAlign_Justify) + TUHAlignTypeToAttr(cuHAlign_Justify_All),
       "LeftRightCenterJustifyJustifyAll"},
      {TUVAlignTypeToAttr(cuVAlign_Base) + TUVAlignTypeToAttr(cuVAlign_Sub) + TUVAlignTypeToAttr(cuVAlign_Super),
       "BaseSubSuper"},
      {TUVCellAlignTypeToAttr(cuVCellAlign_Top) + TUVCellAlignTypeToAttr(cuVCellAlign_Bottom) +
           TUVCellAlignTypeToAttr(cuVCellAlign_Middle),
       "TopBottomMiddle"},
      {TUBorderTypeToAttr(cuBorder_None) + TUBorderTypeToAttr(cuBorder_Solid) + TUBorderTypeToAttr(cuBorder_Double),
       "NoneSolidDouble"},
      {TUFloatTypeToAttr(cuFloat_None) + TUFloatTypeToAttr(cuFloat_Left) + TUFloatTypeToAttr(cuFloat_Right),
       "NoneLeftRight"},
      {TUAnchorTypeToAttr(cuAnchor_LeftTop) + TUAnchorTypeToAttr(cuAnchor_RightTop) +
           TUAnchorTypeToAttr(cuAnchor_LeftBottom) + TUAnchorTypeToAttr(cuAnchor_RightBottom),
       "LeftTopRightTopLeftBottomRightBottom"},
      {TUListTypeToAttr(cuList_None) + TUListTypeToAttr(cuList_Roman) + TUListTypeToAttr(cuList_Arabic) +
           TUListTypeToAttr(cuList_Image) + TUListTypeToAttr(cuList_Symbol),
       "NoneRomanArabicImageSymbol"},
      {std::string(SideSuffix(cuSide_Top)) + SideSuffix(cuSide_Bottom) + SideSuffix(cuSide_Left) +
           SideSuffix(cuSide_Right),
       "TBLR"},
      {TUSizeToAttr(CreateTUSize(cuSize_Auto, 7)) + "|" + TUSizeToAttr(CreateTUSize(cuSize_Rel, 50)) + "|" +
           TUSizeToAttr(CreateTUSize(cuSize_Abs, 0.1)),
       "Auto|50%|0.1"},
      {TUColorToAttr(CreateTUColor(0xFF, 0, 0)) + TUColorToAttr(CreateTUColor(0x0a, 0xbc, 0xde)), "FF00000ABCDE"},
  };
  for (const auto& [got, expected] : words) EXPECT_EQ(got, expected);
  // Every word reads back as its value.
  EXPECT_EQ(StrToTUHAlignType("JustifyAll"), cuHAlign_Justify_All);
  // The words are matched with letter case counting; the error tests feed "super" and "justify"
  // and expect a refusal.
  EXPECT_EQ(StrToTUAnchorType("RightBottom"), cuAnchor_RightBottom);
  EXPECT_EQ(StrToTUListType("Image"), cuList_Image);
  // Colours are the exception to exact spelling: hexadecimal digits are read in upper, lower or
  // mixed case, though written in upper case.
  EXPECT_EQ(StrToTUColor("0aBcDe"), CreateTUColor(0x0A, 0xBC, 0xDE));
  // A comma is read as the decimal separator. The writer puts a point.
  EXPECT_EQ(AttrToFloat("12,5"), 12.5);
}

TEST(KelmMarkUpWrite, RowBelowFiveIsRaisedInTheRowItself) {
  // A fresh row lies below the limit, so making its markup both writes 5 and stores 5 in the
  // object. Saving is thus not a pure read of the tree.
  TUPtr<TURow> row = TURow::CreateDefault();
  EXPECT_EQ(Dump(*row->MakeMarkUpElement()), "URow(ID=0,MinHeight=5)");
  EXPECT_EQ(row->MinHeight, 5);
  // Values above the limit are left as they are, without rounding: 5.25 stays 5.25.
  row->MinHeight = 5.25;
  EXPECT_EQ(Dump(*row->MakeMarkUpElement()), "URow(ID=0,MinHeight=5.25)");
}

TEST(KelmMarkUpWrite, SegmentIdWithSpacesIsQuotedAndReadsBack) {
  TUPtr<TUDocument> doc = kelm_test::NewDocument(Cp(u8"C:\\Папка"));
  doc->DocumentPath = "C:\\My Docs\\index.sgm";
  // The segment takes its ID from the document's DocumentPath and its FilePath from the Folder,
  // which the two comparisons at the end confirm.
  TUPtr<TUSegment> seg = TUSegment::Create(doc.get());
  const std::string text = Save(*seg, cuKelmFormat_SGM);
  // Plain identifiers such as 3 are written without quotes. This path holds a space, at which an
  // unquoted value would end, so the quotes are what lets it read back whole.
  EXPECT_NE(text.find("<USegment  ID = \"C:\\My Docs\\index.sgm\"  FilePath = \"" + Cp(u8"C:\\Папка") + "\" >"),
            std::string::npos);
  TUPtr<TUSegment> back = LoadSegment(text);
  EXPECT_EQ(back->ID, doc->DocumentPath);
  EXPECT_EQ(back->FilePath, doc->Folder);
}

// ---- reading

struct ReadCase {
  const char* name;
  std::string markup;
  // Receives the document as a plain pointer; the loop owns it. Because the function returns
  // nothing, ASSERT may be used inside, and a failure there ends the one check and not the table.
  std::function<void(TUDocument*)> check;
};

TEST(KelmMarkUpRead, ReadDefaultsAndForms) {
  const std::vector<ReadCase> cases = {
      {"sizes: relative, comma, auto",
       InParagraph("<UImage ID = 2 Width = 50% Height = 12,5 ></UImage><UImage ID = 3 Width = Auto Height = 1e3 >"
                   "</UImage>"),
       [](TUDocument* d) {
         auto* a = static_cast<TUImage*>(FirstParagraph(d)->Fragments[0]);
         auto* b = static_cast<TUImage*>(FirstParagraph(d)->Fragments[1]);
         EXPECT_EQ(a->Width, CreateTUSize(cuSize_Rel, 50));
         // "12,5" reads as 12.5 with the comma as separator, and the other image's "1e3" reads as
         // 1000. A number without a percent sign becomes an absolute size.
         EXPECT_EQ(a->Height, CreateTUSize(cuSize_Abs, 12.5));
         EXPECT_EQ(b->Width, CreateTUSize(cuSize_Auto, 0));
         EXPECT_EQ(b->Height, CreateTUSize(cuSize_Abs, 1000));
         EXPECT_EQ(a->File, nullptr);  // a media block without its file
       }},
      {"runs: end run, empty run, non-breaking space, read defaults",
       InParagraph("<UChars ID = 2 Size = 10 ><UChars ID = 3 Size = 10 Text = \"\" >"
                   "<UChars ID = 4 Size = 1,5 Text = \"a&nbsp;&nbsp;b\" Bold = 0 Color = 00ff7f >"),
       [](TUDocument* d) {
         auto& f = FirstParagraph(d)->Fragments;
         auto* end = static_cast<TUChars*>(f[0]);
         // A missing Text means the end of the paragraph and becomes "\r", whereas Text = "" in
         // the next run stays empty. Mixing up the two would add or lose paragraph ends.
         EXPECT_EQ(end->Text, "\r");
         // Defaults for reading differ from what the builder sets: a run without Font gets an
         // empty name, not "Arial".
         EXPECT_EQ(end->Font, "");
         EXPECT_EQ(end->VAlign, cuVAlign_Base);
         EXPECT_EQ(end->Color, CreateTUColor(0, 0, 0));
         EXPECT_EQ(static_cast<TUChars*>(f[1])->Text, "");
         auto* nbsp = static_cast<TUChars*>(f[2]);
         // Each &nbsp; becomes one character 10, the model's non-breaking space, so two in a row
         // give two characters.
         EXPECT_EQ(nbsp->Text, "a\n\nb");
         EXPECT_EQ(nbsp->Size, 1.5);
         EXPECT_FALSE(nbsp->Bold);
         EXPECT_EQ(nbsp->Color, CreateTUColor(0, 0xFF, 0x7F));
       }},
      {"paragraph defaults", InParagraph(""),
       [](TUDocument* d) {
         TUParagraph* p = FirstParagraph(d);
         EXPECT_EQ(p->HAlign, cuHAlign_Justify);
         EXPECT_EQ(p->Indent, 0);
         EXPECT_FALSE(p->Clear);
         EXPECT_EQ(d->ID, "9");
         // An object's Parent is set while reading; for the first paragraph it is the document
         // itself, not the list that holds it.
         EXPECT_EQ(p->Parent, d);
       }},
      {"rows, cells and spans",
       InParagraph("<UTable ID = 2 ><UCol ID = 3 ><URow ID = 4 >"
                   "<UCell ID = 5 Transparent = 1 BgColor = FF0000 ColSpan = 0 RowSpan = -3 ></UCell>"
                   "<UCell ID = 6 Transparent = 0 RowSpan = $2 ></UCell>"
                   "<UCell ID = 7 Transparent = 0 BgColor = 123456 BorderWidthL = 2 BorderStyleT = None "
                   "BorderColorB = ffffff ></UCell></URow></UTable>"),
       [](TUDocument* d) {
         auto* t = static_cast<TUTable*>(FirstParagraph(d)->Fragments[0]);
         ASSERT_EQ(t->Cols.Count(), 1);
         ASSERT_EQ(t->Rows.Count(), 1);
         // This row has no MinHeight and gets 5. A value that is present is taken as written, even
         // 0, as a later case shows.
         EXPECT_EQ(t->Rows[0]->MinHeight, 5);
         EXPECT_EQ(t->Cols[0]->Width, CreateTUSize(cuSize_Auto, 0));
         TUCell* transparent = t->GetCell(0, 0);
         EXPECT_TRUE(transparent->Transparent);
         EXPECT_EQ(transparent->BgColor, CreateTUColor(0, 0, 0));  // the colour is read only for opaque cells
         // Spans below 1 are raised to 1: the markup says ColSpan = 0 and RowSpan = -3, and both
         // arrive as 1. The second cell's "$2" is accepted as the number 2.
         EXPECT_EQ(transparent->ColSpan, 1);
         EXPECT_EQ(transparent->RowSpan, 1);
         EXPECT_EQ(transparent->VCellAlign, cuVCellAlign_Top);
         for (TUSideType s : {cuSide_Top, cuSide_Bottom, cuSide_Left, cuSide_Right}) {
           EXPECT_EQ(transparent->BorderWidth[s], 1);
           EXPECT_EQ(transparent->BorderStyle[s], cuBorder_Solid);
           EXPECT_EQ(transparent->BorderColor[s], CreateTUColor(0, 0, 0));
         }
         // An opaque cell without BgColor is white, which mirrors the writer leaving white out.
         // The transparent cell above has black instead, although its markup names FF0000.
         EXPECT_EQ(t->GetCell(0, 1)->BgColor, CreateTUColor(255, 255, 255));
         EXPECT_EQ(t->GetCell(0, 1)->RowSpan, 2);
         TUCell* c = t->GetCell(0, 2);
         EXPECT_EQ(c->BgColor, CreateTUColor(0x12, 0x34, 0x56));
         // Sides that are not mentioned keep their default: just BorderWidthL = 2 is given, so
         // top, bottom and right stay 1.
         EXPECT_EQ(c->BorderWidth, kelm_test::Sides(1.0, 1.0, 2.0, 1.0));
         EXPECT_EQ(c->BorderStyle[cuSide_Top], cuBorder_None);
         EXPECT_EQ(c->BorderColor[cuSide_Bottom], CreateTUColor(255, 255, 255));
         EXPECT_EQ(c->Status, nullptr);
       }},
      {"content-reference table drops its rows",
       InParagraph("<UTable ID = 2 ConRef = \"X|T\" ><UCol ID = 3 ><URow ID = 4 ><UCell ID = 5 ></UCell></URow>"
                   "</UTable>"),
       [](TUDocument* d) {
         auto* t = static_cast<TUTable*>(FirstParagraph(d)->Fragments[0]);
         // The reference survives while the column and the row given in the markup are dropped,
         // the same rule the writer follows for its own output.
         EXPECT_EQ(t->ConRef, "X|T");
         EXPECT_TRUE(t->Cols.empty());
         EXPECT_TRUE(t->Rows.empty());
       }},
      {"control without Type; files then parameters",
       InParagraph("<UControl ID = 2 ><UFile ID = 3 Name = \"a\" ><UFile ID = 4 AbsPath = yes >"
                   "<UControlParam ID = 5 Name = \"N\" ></UControl>"),
       [](TUDocument* d) {
         auto* c = static_cast<TUControl*>(FirstParagraph(d)->Fragments[0]);
         // The reader's default is "Undefined", unlike "Unassigned" from CreateDefault, so the two
         // show whether a control was read without a type or newly made.
         EXPECT_EQ(c->Type, "Undefined");
         ASSERT_EQ(c->Files.Count(), 2);
         // Here "yes" quietly reads as false, while the same word in a run's Bold raises an error;
         // the two flags follow different rules.
         EXPECT_FALSE(c->Files[1]->AbsPath);  // only "1" is True
         EXPECT_EQ(c->Files[1]->Parent, c);
         ASSERT_EQ(c->Params.Count(), 1);
         EXPECT_EQ(c->Params[0]->Name, "N");
         EXPECT_EQ(c->Params[0]->Value, "");
       }},
      {"media: the first child is the file, further ones are ignored",
       InParagraph("<UVideo ID = 2 AutoStart = 1 ><UFile ID = 3 Name = \"v\" AbsPath = 1 ><UFile ID = 4 ></UVideo>"
                   "<UEquation ID = 5 ><UFile ID = 6 Name = \"e\" ></UEquation>"),
       [](TUDocument* d) {
         auto& f = FirstParagraph(d)->Fragments;
         auto* v = static_cast<TUVideo*>(f[0]);
         EXPECT_TRUE(v->AutoStart);
         ASSERT_NE(v->File, nullptr);
         // The video has two UFile children and the one with ID 3 wins. The file is a single owned
         // field, so it has a Parent but no ParentList.
         EXPECT_EQ(v->File->ID, "3");
         EXPECT_TRUE(v->File->AbsPath);
         EXPECT_EQ(v->File->Parent, v);
         EXPECT_EQ(v->File->ParentList, nullptr);
         ASSERT_EQ(f.Count(), 2);
         auto* e = dynamic_cast<TUEquation*>(f[1]);
         ASSERT_NE(e, nullptr);  // equations survive reading
         EXPECT_EQ(e->File->Name, "e");
       }},
      {"unknown and case-variant elements are dropped with their subtrees",
       InParagraph("<UFoo ID = 2 ><UChars ID = 3 Size = 1 ></UFoo><uchars ID = 4 Size = 1 >"
                   "<UChars ID = 5 Size = 1 Text = \"kept\" Unknown = 1 Text = \"second\" >"),
       [](TUDocument* d) {
         auto& f = FirstParagraph(d)->Fragments;
         // Of three top-level elements one is left. UFoo takes its inner UChars with it, and
         // "uchars" does not match because letter case counts. No error is raised, unlike for an
         // unknown root element.
         ASSERT_EQ(f.Count(), 1);
         EXPECT_EQ(f[0]->ID, "5");
         EXPECT_EQ(static_cast<TUChars*>(f[0])->Text, "kept");  // the first of two attributes counts
       }},
      {"absolutes before parts; the block's parent is the holder",
       InParagraph("<UTable ID = 2 ><URow ID = 3 MinHeight = 0 ><UCell ID = 4 >"
                   "<UAbsolute ID = 5 Anchor = LeftBottom AbsX = 1,5 ><UTable ID = 6 ></UTable><UImage ID = 7 >"
                   "</UImage></UAbsolute><UParagraph ID = 8 ></UParagraph></UCell></URow></UTable>"),
       [](TUDocument* d) {
         auto* t = static_cast<TUTable*>(FirstParagraph(d)->Fragments[0]);
         EXPECT_EQ(t->Rows[0]->MinHeight, 0);  // read as written; only writing raises it
         TUCell* c = t->GetCell(0, 0);
         ASSERT_EQ(c->Absolutes.Count(), 1);
         TUAbsolute* a = c->Absolutes[0];
         EXPECT_EQ(a->Anchor, cuAnchor_LeftBottom);
         EXPECT_EQ(a->AbsX, 1.5);
         EXPECT_EQ(a->AbsY, 0);
         // The holder has a table and an image in the markup; the first child becomes its block
         // and the image is ignored.
         ASSERT_NE(dynamic_cast<TUTable*>(a->Block.get()), nullptr);
         EXPECT_EQ(a->Block->Parent, a);
         EXPECT_EQ(a->Block->ParentList, nullptr);
         ASSERT_EQ(c->Parts.Count(), 1);
         EXPECT_EQ(c->Parts[0]->ID, "8");
       }},
      {"the root's name is not looked at", Markup("<USegment ID = 4 ><UParagraph ID = 1 ></UParagraph></USegment>"),
       [](TUDocument* d) {
         // What is checked is the name of the markup, here "Kelm", not that of the root element,
         // so a USegment root with the right heading is read as a document.
         EXPECT_EQ(d->ID, "4");
         EXPECT_EQ(d->Parts.Count(), 1);
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside ASSERT_NO_THROW because the document is needed after the macro's statement
    // has ended.
    TUPtr<TUDocument> doc;
    ASSERT_NO_THROW(doc = LoadDocument(c.markup)) << c.name;
    c.check(doc.get());
    // Run after each case, so parent links are checked on every shape of tree in the table,
    // including those from which elements were dropped.
    ExpectParentsConsistent(doc.get());
  }
}

// ---- errors

struct ErrorCase {
  const char* name;
  std::string markup;
  // Chooses the loader: true reads the markup as a segment, false as a document. The first two
  // cases feed each loader the other's markup name.
  bool segment;
  const char* id;
  const char* routine;
  // For a wrong attribute value these are the attribute, its text, the element and its ID. For a
  // wrong element the first is empty when no class has that name; when the class exists but does
  // not belong there, the name appears twice.
  std::vector<std::string> args;
};

TEST(KelmMarkUpErrors, EveryErrorNamesItsCause) {
  // Held in a named variable because the cases store its c_str(); the string has to live as long
  // as the table.
  const std::string attrValue = "OEKelm_SDK_Kelm_WrongAttrValue";
  // The expected routine is the class level that reads the attribute, not the class of the
  // element: a run's VAlign is reported by TUFragment, its SourceFlags by TUObject and a table's
  // Float by TUBlock. Attributes kept per side are reported with their suffix, as MarginR or
  // BorderWidthL, so the message points at the exact one.
  const std::vector<ErrorCase> cases = {
      {"segment markup read as a document",
       Markup("<USegment ID = 0 ></USegment>", "Kelm_Segment"),
       false,
       "OEKelm_SDK_Kelm_WrongMarkUpName",
       "TUDocument.CreateFromStream",
       {"Kelm_Segment", "Kelm"}},
      {"document markup read as a segment",
       Markup("<UDocument ID = 0 ></UDocument>"),
       true,
       "OEKelm_SDK_Kelm_WrongMarkUpName",
       "TUSegment.CreateFromStream",
       {"Kelm", "Kelm_Segment"}},
      {"run directly in the document",
       Markup("<UDocument ID = 0 ><UChars ID = 1 Size = 1 ></UDocument>"),
       false,
       "OEKelm_SDK_Kelm_WrongElement",
       "MakeUObject",
       {"UChars", "UChars"}},
      {"unregistered root",
       Markup("<UThing ID = 0 ></UThing>"),
       false,
       "OEKelm_SDK_Kelm_WrongElement",
       "MakeUObject",
       {"", "UThing"}},
      {"root registered only in another letter case",
       Markup("<udocument ID = 0 ></udocument>"),
       false,
       "OEKelm_SDK_Kelm_WrongElement",
       "MakeUObject",
       {"", "udocument"}},
      {"paragraph in a paragraph",
       InParagraph("<UParagraph ID = 2 ></UParagraph>"),
       false,
       "OEKelm_SDK_Kelm_WrongElement",
       "MakeUObject",
       {"UParagraph", "UParagraph"}},
      {"media child that is no file",
       InParagraph("<UImage ID = 2 ><UChars ID = 3 Size = 1 ></UImage>"),
       false,
       "OEKelm_SDK_Kelm_WrongElement",
       "MakeUObject",
       {"UChars", "UChars"}},
      {"control file after a parameter",
       InParagraph("<UControl ID = 2 ><UControlParam ID = 3 ><UFile ID = 4 ></UControl>"),
       false,
       "OEKelm_SDK_Kelm_WrongElement",
       "MakeUObject",
       {"UFile", "UFile"}},
      {"absolute after a cell's paragraph",
       InParagraph("<UTable ID = 2 ><URow ID = 3 ><UCell ID = 4 ><UParagraph ID = 5 ></UParagraph>"
                   "<UAbsolute ID = 6 ><UImage ID = 7 ></UImage></UAbsolute></UCell></URow></UTable>"),
       false,
       "OEKelm_SDK_Kelm_WrongElement",
       "MakeUObject",
       {"UAbsolute", "UAbsolute"}},
      {"absolute holding a paragraph",
       InParagraph("<UTable ID = 2 ><URow ID = 3 ><UCell ID = 4 ><UAbsolute ID = 6 ><UParagraph ID = 7 >"
                   "</UParagraph></UAbsolute></UCell></URow></UTable>"),
       false,
       "OEKelm_SDK_Kelm_WrongElement",
       "MakeUObject",
       {"UParagraph", "UParagraph"}},
      {"absolute without a block",
       InParagraph("<UTable ID = 2 ><URow ID = 3 ><UCell ID = 4 ><UAbsolute ID = 6 ></UAbsolute></UCell></URow>"
                   "</UTable>"),
       false,
       "OEKelm_SDK_Kelm_NoUAbsoluteBlock",
       "TUAbsolute.CreateFromMarkUpElement",
       {"6"}},
      {"flag neither 0 nor 1",
       InParagraph("<UChars ID = 7 Size = 1 Bold = yes >"),
       false,
       attrValue.c_str(),
       "TUChars.CreateFromMarkUpElement",
       {"Bold", "yes", "UChars", "7"}},
      {"run without Size",
       InParagraph("<UChars ID = 7 Text = \"x\" >"),
       false,
       attrValue.c_str(),
       "TUChars.CreateFromMarkUpElement",
       {"Size", "", "UChars", "7"}},
      {"size that is no number",
       InParagraph("<UChars ID = 7 Size = big >"),
       false,
       attrValue.c_str(),
       "TUChars.CreateFromMarkUpElement",
       {"Size", "big", "UChars", "7"}},
      {"short colour",
       InParagraph("<UChars ID = 7 Size = 1 Color = FF00 >"),
       false,
       attrValue.c_str(),
       "TUChars.CreateFromMarkUpElement",
       {"Color", "FF00", "UChars", "7"}},
      {"colour with a non-hexadecimal digit",
       InParagraph("<UChars ID = 7 Size = 1 Color = GG0000 >"),
       false,
       attrValue.c_str(),
       "TUChars.CreateFromMarkUpElement",
       {"Color", "GG0000", "UChars", "7"}},
      {"vertical alignment in another letter case",
       InParagraph("<UChars ID = 7 Size = 1 VAlign = super >"),
       false,
       attrValue.c_str(),
       "TUFragment.CreateFromMarkUpElement",
       {"VAlign", "super", "UChars", "7"}},
      {"source flags",
       InParagraph("<UChars ID = 7 Size = 1 SourceFlags = x1 >"),
       false,
       attrValue.c_str(),
       "TUObject.CreateFromMarkUpElement",
       {"SourceFlags", "x1", "UChars", "7"}},
      {"block margin with its suffix",
       InParagraph("<UImage ID = 7 MarginR = 1.2.3 ></UImage>"),
       false,
       attrValue.c_str(),
       "TUBlock.CreateFromMarkUpElement",
       {"MarginR", "1.2.3", "UImage", "7"}},
      {"empty size",
       InParagraph("<UImage ID = 7 Width = \"\" ></UImage>"),
       false,
       attrValue.c_str(),
       "TUBlock.CreateFromMarkUpElement",
       {"Width", "", "UImage", "7"}},
      {"relative size without a number",
       InParagraph("<UImage ID = 7 Height = % ></UImage>"),
       false,
       attrValue.c_str(),
       "TUBlock.CreateFromMarkUpElement",
       {"Height", "%", "UImage", "7"}},
      {"float word",
       InParagraph("<UTable ID = 7 Float = Center ></UTable>"),
       false,
       attrValue.c_str(),
       "TUBlock.CreateFromMarkUpElement",
       {"Float", "Center", "UTable", "7"}},
      {"video start flag",
       InParagraph("<UVideo ID = 7 AutoStart = 2 ></UVideo>"),
       false,
       attrValue.c_str(),
       "TUVideo.CreateFromMarkUpElement",
       {"AutoStart", "2", "UVideo", "7"}},
      {"attach start flag",
       InParagraph("<UAttach ID = 7 AutoStart = True ></UAttach>"),
       false,
       attrValue.c_str(),
       "TUAttach.CreateFromMarkUpElement",
       {"AutoStart", "True", "UAttach", "7"}},
      {"paragraph alignment",
       Markup("<UDocument ID = 0 ><UParagraph ID = 7 HAlign = justify ></UParagraph>"
              "</UDocument>"),
       false,
       attrValue.c_str(),
       "TUParagraph.CreateFromMarkUpElement",
       {"HAlign", "justify", "UParagraph", "7"}},
      {"paragraph margin",
       Markup("<UDocument ID = 0 ><UParagraph ID = 7 MarginT = - ></UParagraph></UDocument>"),
       false,
       attrValue.c_str(),
       "TUParagraph.CreateFromMarkUpElement",
       {"MarginT", "-", "UParagraph", "7"}},
      {"column width",
       InParagraph("<UTable ID = 2 ><UCol ID = 7 Width = wide ></UTable>"),
       false,
       attrValue.c_str(),
       "TUCol.CreateFromMarkUpElement",
       {"Width", "wide", "UCol", "7"}},
      {"row height",
       InParagraph("<UTable ID = 2 ><URow ID = 7 MinHeight = high ></URow></UTable>"),
       false,
       attrValue.c_str(),
       "TURow.CreateFromMarkUpElement",
       {"MinHeight", "high", "URow", "7"}},
      {"row list type",
       InParagraph("<UTable ID = 2 ><URow ID = 7 ListType = Bullet ></URow></UTable>"),
       false,
       attrValue.c_str(),
       "TURow.CreateFromMarkUpElement",
       {"ListType", "Bullet", "URow", "7"}},
      {"cell border width with its suffix",
       InParagraph("<UTable ID = 2 ><URow ID = 3 ><UCell ID = 7 BorderWidthL = x ></UCell></URow></UTable>"),
       false,
       attrValue.c_str(),
       "TUCell.CreateFromMarkUpElement",
       {"BorderWidthL", "x", "UCell", "7"}},
      {"cell border style with its suffix",
       InParagraph("<UTable ID = 2 ><URow ID = 3 ><UCell ID = 7 BorderStyleB = Dotted ></UCell></URow></UTable>"),
       false,
       attrValue.c_str(),
       "TUCell.CreateFromMarkUpElement",
       {"BorderStyleB", "Dotted", "UCell", "7"}},
      {"cell span",
       InParagraph("<UTable ID = 2 ><URow ID = 3 ><UCell ID = 7 ColSpan = two ></UCell></URow></UTable>"),
       false,
       attrValue.c_str(),
       "TUCell.CreateFromMarkUpElement",
       {"ColSpan", "two", "UCell", "7"}},
      {"cell transparency",
       InParagraph("<UTable ID = 2 ><URow ID = 3 ><UCell ID = 7 Transparent = 2 ></UCell></URow>"
                   "</UTable>"),
       false,
       attrValue.c_str(),
       "TUCell.CreateFromMarkUpElement",
       {"Transparent", "2", "UCell", "7"}},
      {"cell colour of an opaque cell",
       InParagraph("<UTable ID = 2 ><URow ID = 3 ><UCell ID = 7 Transparent = 0 BgColor = red ></UCell></URow>"
                   "</UTable>"),
       false,
       attrValue.c_str(),
       "TUCell.CreateFromMarkUpElement",
       {"BgColor", "red", "UCell", "7"}},
      {"absolute anchor",
       InParagraph("<UTable ID = 2 ><URow ID = 3 ><UCell ID = 4 ><UAbsolute ID = 7 Anchor = Center ><UImage ID = 8 >"
                   "</UImage></UAbsolute></UCell></URow></UTable>"),
       false,
       attrValue.c_str(),
       "TUAbsolute.CreateFromMarkUpElement",
       {"Anchor", "Center", "UAbsolute", "7"}},
  };
  for (const ErrorCase& c : cases) {
    // The loaded tree is dropped at once; what counts is the exception, which has to be raised
    // while reading and not on later use.
    const auto error = ErrorOf([&] {
      if (c.segment)
        LoadSegment(c.markup);
      else
        LoadDocument(c.markup);
    });
    // Fatal, because the lines below dereference the optional. A case that raises nothing
    // therefore ends the test, and the cases after it are not run.
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(error->Id, c.id) << c.name;
    EXPECT_EQ(error->UnitName, "Kelm_SDK_Kelm") << c.name;
    EXPECT_EQ(error->RoutineName, c.routine) << c.name;
    EXPECT_EQ(error->Args, c.args) << c.name;
  }
}

// Calls the conversions directly, where the errors are less specific than from a whole markup. A
// short colour raises WrongColorString here, while the same mistake inside a run is reported as
// WrongAttrValue with the element and its ID.
TEST(KelmMarkUpErrors, ConversionsRaiseTheirOwnErrors) {
  struct Case {
    std::function<void()> call;
    const char* id;
    const char* routine;
    std::vector<std::string> args;
  };
  // A percent sign changes the first argument: "5x%" fails as "Size%", while "auto" fails as
  // "Size" because the accepted word is "Auto".
  const std::vector<Case> cases = {
      {[] { StrToTUSize("5x%"); }, "OEKelm_SDK_Kelm_WrongAttrEnum", "StrToTUSize", {"Size%", "5x%"}},
      {[] { StrToTUSize(""); }, "OEKelm_SDK_Kelm_WrongAttrEnum", "StrToTUSize", {"Size", ""}},
      {[] { StrToTUSize("auto"); }, "OEKelm_SDK_Kelm_WrongAttrEnum", "StrToTUSize", {"Size", "auto"}},
      {[] { StrToTUColor("12345"); }, "OEKelm_SDK_Kelm_WrongColorString", "CreateTUColor", {"12345"}},
      {[] { StrToTUBorderType("solid"); },
       "OEKelm_SDK_Kelm_WrongAttrEnum",
       "StrToTUBorderType",
       {"BorderStyle", "solid"}},
      {[] { StrToTUVCellAlignType(""); }, "OEKelm_SDK_Kelm_WrongAttrEnum", "StrToTUVCellAlignType", {"VCellAlign", ""}},
      {[] { AttrToFloat("1e"); }, "OEKelm_SDK_Kelm_WrongAttrEnum", "AttrToFloat", {"Float", "1e"}},
  };
  for (const Case& c : cases) {
    const auto error = ErrorOf(c.call);
    ASSERT_TRUE(error.has_value()) << c.routine;
    EXPECT_EQ(error->Id, c.id);
    EXPECT_EQ(error->RoutineName, c.routine);
    EXPECT_EQ(error->Args, c.args);
  }
  const auto kind = ErrorOf([] {
    TUPtr<TUDocument> doc = TUDocument::CreateDefault();
    TMemoryStream s;
    // A kind that SaveToStream does not know is refused with an error of its own instead of
    // falling back to one of the encodings.
    doc->SaveToStream(s, static_cast<TKelmFormatKind>(7));
  });
  ASSERT_TRUE(kind.has_value());
  EXPECT_EQ(kind->Id, "OEKelm_SDK_Kelm_WrongFormatKind");
}

// Damaged input never crashes and never gives anything but an EObservedException: every prefix of a document
// with every element kind, in every encoding, and the same bytes with one byte changed.
TEST(KelmMarkUpErrors, TruncatedAndDamagedDocumentsRaiseOrRead) {
  TUPtr<TUDocument> doc = kelm_test::FullDocument();
  for (TKelmFormatKind kind : kKinds) {
    const std::string bytes = Save(*doc, kind);
    int failures = 0;
    // The step grows with the length to keep the run short: the lengths up to 64 are tried one by
    // one, then every second one, and around 6400 the step is about 101.
    for (std::size_t n = 0; n < bytes.size(); n += 1 + n / 64) {
      std::string damaged = bytes.substr(0, n);
      try {
        // Reading a prefix may succeed or raise EObservedException. Another type of exception is
        // not caught and fails the test.
        LoadDocument(damaged, kind);
      } catch (const EObservedException&) {
        ++failures;
      }
      // The full bytes are restored first, so the second attempt has the original length and
      // exactly one byte that differs.
      damaged = bytes;
      // XOR with a value other than zero alters the byte whatever it was: "A", 0x41, becomes 0x1B.
      damaged[n] = static_cast<char>(damaged[n] ^ 0x5A);
      try {
        LoadDocument(damaged, kind);
      } catch (const EObservedException&) {
      }
    }
    // Counts the truncated inputs alone; changed bytes may still read well, for instance inside a
    // text. A count of zero would mean that cutting a document short goes unnoticed in this
    // encoding.
    EXPECT_GT(failures, 0) << kind;
  }
}

// ---- registry

TEST(KelmMarkUpRegistry, NamesInOrderAndExactLookup) {
  const TUObjectRegistry& r = UObjectRegistry();
  // The order is part of the expectation, not just the set of names, so a class registered in
  // another place in the sequence fails here as well.
  EXPECT_EQ(r.ElementNames(),
            (std::vector<std::string>{"UChars", "UAbsolute", "UImage", "UVideo", "UAttach", "UEquation", "UACIS",
                                      "UVRML", "UControl", "UControlParam", "UTable", "URow", "UCol", "UCell",
                                      "UParagraph", "UFile", "UDocument", "USegment"}));
  // These are the names that kEmptyElements spells out, in the same order; a change here has to be
  // carried over to that text.
  EXPECT_EQ(r.EmptyElementNames(), (std::vector<std::string>{"UChars", "UControlParam", "UCol", "UFile"}));
  // Addresses are compared, so the registry has to return the class's own ClassInfo object and not
  // an equal copy.
  EXPECT_EQ(r.FindElementClass("UParagraph"), &TUParagraph::ClassInfo);
  EXPECT_EQ(r.FindElementClass("UEquation"), &TUEquation::ClassInfo);
  EXPECT_EQ(r.FindElementClass("uparagraph"), nullptr);
  // Abstract levels of the class tree have no element of their own and must not be found by name.
  for (const char* base : {"UObject", "UFragment", "UBlock", "UAreaPart"}) EXPECT_EQ(r.FindElementClass(base), nullptr);
  // Ties the two naming schemes together: the class name is the element name with a "T" in front,
  // as in TURow for URow.
  for (const TUObjectRegistry::TEntry& e : r.Entries()) EXPECT_EQ(std::string(e.Class->ClassName), "T" + e.Name);
}

TEST(KelmMarkUpRegistry, MakeUObjectChecksTheExpectedClass) {
  TMElement table("UTable");
  table.NewAttr("ID", "3", qsPlain);
  // Asking for the base class TUBlock yields an object of the class that the element names, here a
  // table, since a table is a kind of block.
  TUPtr<TUBlock> block = MakeUObject<TUBlock>(table);
  EXPECT_STREQ(block->ClassName(), "TUTable");
  EXPECT_EQ(block->ID, "3");
  const auto error = ErrorOf([&] { MakeUObject<TUAreaPart>(table); });
  ASSERT_TRUE(error.has_value());
  // Same element, but a table is not a TUAreaPart. The class was found and did not suit, so the
  // name stands twice; for the unknown "utable" below the first argument is empty.
  EXPECT_EQ(error->Args, (std::vector<std::string>{"UTable", "UTable"}));
  // An element the filter has not seen: the name is looked up with letter case counting.
  const auto unknown = ErrorOf([] { MakeUObject<TUObject>(TMElement("utable")); });
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->Args, (std::vector<std::string>{"", "utable"}));
}

// ---- round trips

// Writing, reading and writing again gives the same bytes; the text of what every encoding reads is the same.
TEST(KelmMarkUpRoundTrip, FullDocumentInEveryEncoding) {
  TUPtr<TUDocument> doc = kelm_test::FullDocument();
  // The reference for all the encodings is written once, before the loop. Whatever form the
  // document is read from, saving it in this form has to give the same text.
  const std::string text = Save(*doc, cuKelmFormat_SGM);
  for (TKelmFormatKind kind : kKinds) {
    SCOPED_TRACE(kind);
    const std::string first = Save(*doc, kind);
    TUPtr<TUDocument> back = LoadDocument(first, kind);
    // Compares bytes, not objects, because a size of 16/3 loses digits when written. The value
    // read back may differ slightly, but it has to be written the same way again.
    EXPECT_EQ(Save(*back, kind), first);
    EXPECT_EQ(Save(*back, cuKelmFormat_SGM), text);
    ExpectParentsConsistent(back.get());
    // Catches elements lost or added on the way by count, in addition to the comparison of bytes.
    EXPECT_EQ(back->Children().size(), doc->Children().size());
  }
}

TEST(KelmMarkUpRoundTrip, FullSegmentInEveryEncoding) {
  TUPtr<TUSegment> seg = kelm_test::FullSegment();
  const std::string text = Save(*seg, cuKelmFormat_SGM);
  for (TKelmFormatKind kind : kKinds) {
    SCOPED_TRACE(kind);
    const std::string first = Save(*seg, kind);
    TUPtr<TUSegment> back = LoadSegment(first, kind);
    EXPECT_EQ(Save(*back, kind), first);
    EXPECT_EQ(Save(*back, cuKelmFormat_SGM), text);
    // The segment's ID is the path of the source document, not that document's own ID of "100".
    // With its space it goes through the quoted form in each encoding.
    EXPECT_EQ(back->ID, "C:\\My Documents\\index.sgm");
    EXPECT_EQ(back->FilePath, seg->FilePath);
    ExpectParentsConsistent(back.get());
  }
}

// What the fixture holds arrives in memory, not only in the written bytes.
TEST(KelmMarkUpRoundTrip, ValuesArriveInMemory) {
  TUPtr<TUDocument> doc = kelm_test::FullDocument();
  TUPtr<TUDocument> back = LoadDocument(Save(*doc, cuKelmFormat_Kelm), cuKelmFormat_Kelm);
  // Both lists run through their trees in the same order, so equal positions stand for the same
  // object as long as nothing was lost.
  std::vector<TUObject*> a = doc->Children();
  std::vector<TUObject*> b = back->Children();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Fatal because the static casts below rely on it: once the class names agree, the object from
    // the second tree may be cast to the type found in the first.
    ASSERT_STREQ(a[i]->ClassName(), b[i]->ClassName()) << i;
    EXPECT_EQ(a[i]->ID, b[i]->ID);
    EXPECT_EQ(a[i]->Category, b[i]->Category);
    EXPECT_EQ(a[i]->Hint, b[i]->Hint);
    EXPECT_EQ(a[i]->Source, b[i]->Source);
    EXPECT_EQ(a[i]->SourceFlags, b[i]->SourceFlags);
    if (auto* c = dynamic_cast<TUChars*>(a[i])) {
      auto* d = static_cast<TUChars*>(b[i]);
      EXPECT_EQ(c->Text, d->Text) << c->ID;
      EXPECT_EQ(c->Font, d->Font);
      EXPECT_EQ(c->Color, d->Color);
      EXPECT_EQ(c->Link, d->Link);
      EXPECT_EQ(c->VAlign, d->VAlign);
      // The sample's 16/3 is not exact in 15 digits: 5.33333333333333 is off by about 3e-15, well
      // within the tolerance, whereas an exact comparison would fail.
      EXPECT_NEAR(c->Size, d->Size, 1e-13);
    } else if (auto* m = dynamic_cast<TUMediaBlock*>(a[i])) {
      auto* n = static_cast<TUMediaBlock*>(b[i]);
      // The sample has one image without a file, so both sides must agree on null before the names
      // are compared.
      ASSERT_EQ(m->File == nullptr, n->File == nullptr) << m->ID;
      if (m->File) {
        EXPECT_EQ(m->File->Name, n->File->Name);
      }
      EXPECT_EQ(m->Width, n->Width);
      EXPECT_EQ(m->Margin, n->Margin);
    } else if (auto* c = dynamic_cast<TUCell*>(a[i])) {
      auto* d = static_cast<TUCell*>(b[i]);
      EXPECT_EQ(c->ColSpan, d->ColSpan);
      EXPECT_EQ(c->RowSpan, d->RowSpan);
      EXPECT_EQ(c->Transparent, d->Transparent);
      // The colour of a transparent cell is not written, so it is compared for opaque cells alone.
      if (!c->Transparent) {
        EXPECT_EQ(c->BgColor, d->BgColor);
      }
      EXPECT_EQ(c->BorderStyle, d->BorderStyle);
      EXPECT_EQ(c->BorderColor, d->BorderColor);
    } else if (auto* t = dynamic_cast<TUTable*>(a[i])) {
      EXPECT_EQ(t->ConRef, static_cast<TUTable*>(b[i])->ConRef);
    }
  }
  // The Cyrillic run, the non-breaking space and the empty run.
  auto& runs = FirstParagraph(back.get())->Fragments;
  EXPECT_EQ(static_cast<TUChars*>(runs[0])->Text, Cp(u8"Проверка связи: Ёё, ЎўЇї"));
  EXPECT_EQ(static_cast<TUChars*>(runs[1])->Text, "before\nafter \"quoted\"  two  spaces");
  EXPECT_EQ(static_cast<TUChars*>(runs[2])->Text, "");
  // The sample's runs were inserted before the end run that the paragraph already had, so the end
  // run is still the last one.
  EXPECT_EQ(static_cast<TUChars*>(runs.Last())->Text, "\r");
}

// Numbers the writer writes without digits ("INF", "-INF", "NAN") and the edge of the double range read back, so a
// saved document always loads again.
TEST(KelmMarkUpRoundTrip, InfiniteAndUndefinedNumbersReadBack) {
  const double inf = std::numeric_limits<double>::infinity();
  const double max = std::numeric_limits<double>::max();
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get(), {"x"});
  p->Indent = inf;
  p->Margin[cuSide_Left] = -inf;
  // The largest double is a delicate case: rounded to 15 digits it reads 1.79769313486232E308,
  // slightly more than a double can hold. It has to come back as the same maximum and not as
  // infinity.
  p->Margin[cuSide_Top] = max;
  p->LinesSpacing = std::numeric_limits<double>::quiet_NaN();
  TUImage* image = b.Media(p, "a.png");
  // An infinite number combined with the percent sign checks that the word written for it is also
  // understood in front of "%".
  image->Width = CreateTUSize(cuSize_Rel, inf);
  image->Height = CreateTUSize(cuSize_Abs, -max);
  for (TKelmFormatKind kind : kKinds) {
    SCOPED_TRACE(kind);
    const std::string bytes = Save(*doc, kind);
    TUPtr<TUDocument> back;
    // The assignment happens inside the lambda, so the test gets both the document and the
    // knowledge that no error was raised.
    ASSERT_FALSE(ErrorOf([&] { back = LoadDocument(bytes, kind); }).has_value());
    TUParagraph* q = FirstParagraph(back.get());
    EXPECT_EQ(q->Indent, inf);
    EXPECT_EQ(q->Margin[cuSide_Left], -inf);
    EXPECT_EQ(q->Margin[cuSide_Top], max);
    // NaN is not equal to itself, so EXPECT_EQ would fail even for a correct value.
    EXPECT_TRUE(std::isnan(q->LinesSpacing));
    // Fragment 0 is the run "x"; the image was added before the end run and so has index 1.
    auto* img = static_cast<TUImage*>(q->Fragments[1]);
    EXPECT_EQ(img->Width, CreateTUSize(cuSize_Rel, inf));
    EXPECT_EQ(img->Height, CreateTUSize(cuSize_Abs, -max));
    EXPECT_EQ(Save(*back, kind), bytes);
  }
}

// A segment holding one block, as a copied image is carried.
TEST(KelmMarkUpRoundTrip, SegmentOfOneBlock) {
  TUPtr<TUSegment> seg = TUSegment::CreateDefault();
  // The builder is a temporary without a source of identifiers, so the image and its file both
  // have ID "0". The block lies directly in the segment, with no paragraph around it.
  TUImage* image = seg->AddTo(seg->Objects, KelmBuilder().NewMedia<TUImage>("copy.png"));
  image->Width = CreateTUSize(cuSize_Abs, 64);
  for (TKelmFormatKind kind : kKinds) {
    TUPtr<TUSegment> back = LoadSegment(Save(*seg, kind), kind);
    ASSERT_EQ(back->Objects.Count(), 1);
    auto* img = dynamic_cast<TUImage*>(back->Objects[0]);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->File->Name, "copy.png");
    // The parent is the segment that was read, which shows that blocks at the top level are linked
    // like paragraphs.
    EXPECT_EQ(img->Parent, back.get());
  }
}

}  // namespace

namespace {

// Tables nested as deep as the markup container reads (every table adds four levels) read, write and free.
TEST(KelmMarkUpRoundTrip, DeepestNestingTheContainerAccepts) {
  // Three levels are taken by the document, the outer paragraph and the innermost run; the rest is
  // shared out in fours. With a limit of 23, for example, five tables fit: 3 + 4 * 5 = 23.
  const int tables = (MaxMarkUpDepth - 3) / 4;
  std::string open = "<UDocument ID = 0 ><UParagraph ID = 1 >";
  std::string close = "</UParagraph></UDocument>";
  for (int i = 0; i < tables; ++i) {
    // The same identifiers are repeated in each table, and the markup is still read; it does not
    // have to hold unique ones.
    open += "<UTable ID = 2 ><URow ID = 3 ><UCell ID = 4 ><UParagraph ID = 5 >";
    // The closing tags go in front of those collected so far, so that the innermost table is
    // closed first.
    close = "</UParagraph></UCell></URow></UTable>" + close;
  }
  TUPtr<TUDocument> doc = LoadDocument(Markup(open + "<UChars ID = 6 Size = 1 >" + close));
  const std::string bytes = Save(*doc, cuKelmFormat_Kelm);
  TUPtr<TUDocument> back = LoadDocument(bytes, cuKelmFormat_Kelm);
  // Each table brings a table, a row, a cell and a paragraph; the 2 are the outer paragraph and
  // the run. The document itself is not among its own children.
  EXPECT_EQ(back->Children().size(), static_cast<std::size_t>(4 * tables + 2));
  // One level more is refused by the container.
  EXPECT_TRUE(ErrorOf([&] {
                // Another table adds four levels, while the division above leaves at most three
                // unused, so this exceeds the limit whatever its value.
                LoadDocument(Markup(open + "<UTable ID = 2 ><URow ID = 3 ><UCell ID = 4 ><UParagraph ID = 5 >" +
                                    "<UChars ID = 6 Size = 1 ></UParagraph></UCell></URow></UTable>" + close));
              }).has_value());
}

}  // namespace
