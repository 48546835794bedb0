// The writers of the HTML export, one per model class, and the resource helpers.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_ExportHTML.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Pictures.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;

// Turns the document model into HTML text, each writer appending to one shared string and passing
// on to the writers of what its object holds. Media writers do not put file names into the text:
// they register the file in the resource table and write the placeholder they get back. Once the
// text is complete, the resource helpers choose a local name for each file, replace the
// placeholders and copy the files, in that order. A Links flag travels down through the writers
// and is switched off inside an anchor. This handler writes the controls; while it is unset, a
// control leaves no element in the page.
TUExportUControlEvent OnExportUControl;

namespace {

constexpr const char* CRLF = "\r\n";
// The mark that SubstituteLocalResources searches for. HTMLEscape spells out the same characters
// in its own test, so the two must be changed together, or document text could be taken for a
// resource.
constexpr std::string_view kPlaceholder = "ext_re$#";

std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }
std::string Q(std::string_view s) { return "\"" + std::string(s) + "\""; }
std::string Num(double v) { return platform::FloatToStr(v); }
std::string Px(double v) { return Num(v) + "px"; }

// A row's least height in whole pixels: NaN gives 0, other values are clamped to the integer range first.
std::string RowHeight(double height) {
  // This test has to come before the clamp: NaN compares false with both limits, so std::clamp
  // would hand it on to Floor. For ordinary values the half added below rounds to the nearest
  // pixel, so 12.5 gives 13 and 12.4 gives 12.
  if (std::isnan(height)) return "0";
  const double clamped = std::clamp(height, -2147483648.0, 2147483647.0);
  return platform::IntToStr(platform::Floor(clamped + 0.5));
}

std::string Hex(TUColor c) {
  return platform::IntToHex(c.R, 2) + platform::IntToHex(c.G, 2) + platform::IntToHex(c.B, 2);
}

// Font names go into a style attribute: nothing in them may end the declaration, the value or the attribute.
std::string FontName(std::string_view font) {
  // The listed characters are dropped rather than escaped, since a browser decodes entities before
  // it reads the style, and an escaped quote would still act as a quote there. HTMLEscape then
  // deals with the ampersand and the angle brackets.
  std::string out;
  for (char c : font)
    if (c != ';' && c != '"' && c != '\'' && c != '{' && c != '}' && c != '\\') out += c;
  return HTMLEscape(out);
}

const char* HAlignWord(TUHAlignType a) {
  switch (a) {
    case cuHAlign_Left: return "Left";
    case cuHAlign_Right: return "Right";
    case cuHAlign_Center: return "Center";
    case cuHAlign_Justify: return "Justify";
    case cuHAlign_Justify_All: return "";
  }
  return "";
}
const char* RunVAlignWord(TUVAlignType a) {
  switch (a) {
    case cuVAlign_Sub: return "Sub";
    case cuVAlign_Super: return "Super";
    default: return "Baseline";
  }
}
// Blocks use other words than runs: Sub and Super put a block at the bottom or top of the line,
// while RunVAlignWord really lowers or raises the text.
const char* BlockVAlignWord(TUVAlignType a) {
  switch (a) {
    case cuVAlign_Sub: return "Bottom";
    case cuVAlign_Super: return "Top";
    default: return "Baseline";
  }
}
const char* CellVAlignWord(TUVCellAlignType a) {
  switch (a) {
    case cuVCellAlign_Bottom: return "Bottom";
    case cuVCellAlign_Middle: return "Middle";
    default: return "Top";
  }
}
const char* FloatWord(TUFloatType f) {
  switch (f) {
    case cuFloat_Left: return "Left";
    case cuFloat_Right: return "Right";
    default: return "None";
  }
}
const char* BorderWord(TUBorderType b) {
  switch (b) {
    case cuBorder_Solid: return "Solid";
    case cuBorder_Double: return "Double";
    default: return "None";
  }
}

// The unit is added to absolute sizes only. A value of 120 gives "120px" in a style, and "120" for
// the width attribute of COL, where the caller passes an empty unit; a relative 50 is "50%" in
// both.
std::string TUSizeToStr(TUSize size, std::string_view unit) {
  switch (size.SizeType) {
    case cuSize_Abs: return Num(size.Value) + std::string(unit);
    case cuSize_Rel: return Num(size.Value) + "%";
    case cuSize_Auto: return "Auto";
  }
  return "Auto";
}

// top right bottom left, as CSS orders the sides.
template <class T, class F>
std::string FourSides(const TUSideArray<T>& a, F&& f, std::string_view sep = " ") {
  // The sides are picked by name, so the result does not depend on how the array itself is
  // ordered. Margins of top 1, right 2, bottom 3 and left 4 give "1px 2px 3px 4px".
  return f(a[cuSide_Top]) + std::string(sep) + f(a[cuSide_Right]) + std::string(sep) + f(a[cuSide_Bottom]) +
         std::string(sep) + f(a[cuSide_Left]);
}

// The address is built first and escaped last, so that quotes and ampersands from the link or its
// ID cannot end the href attribute.
std::string Href(std::string_view link) { return HTMLEscape(GetHREFString(link)); }

// The placeholder of a media block's file; "" when it names none.
std::string FilePlaceholder(TUMediaBlock* block, TExternalResourceType kind, TExternalResourceTable& resources) {
  if (!block->File || block->File->Name.empty()) return "";
  // The call also adds the file to the table that is later used for naming and copying, so it
  // belongs only where the returned placeholder really goes into the page.
  return resources.AddExternalResource(block->File->Name, kind, block->File->AbsPath);
}

// A table that stands for a button: linked, one row, one cell, one paragraph of exactly two fragments, the first a
// run. Its run is what the page shows.
TUChars* LinkButtonRun(TUFragment* fragment) {
  // Each test guards the next access: the counts are checked before element 0 is read, and a
  // failed cast gives nullptr. Only the number of fragments matters for the second one; its kind
  // is not looked at. Any mismatch returns nullptr, and the caller then writes the table as an
  // ordinary linked block.
  auto* table = dynamic_cast<TUTable*>(fragment);
  if (!table || table->Link.empty() || table->Rows.Count() != 1 || table->Rows[0]->Cells.Count() != 1) return nullptr;
  TUCell* cell = table->Rows[0]->Cells[0];
  if (cell->Parts.Count() != 1) return nullptr;
  auto* paragraph = dynamic_cast<TUParagraph*>(cell->Parts[0]);
  if (!paragraph || paragraph->Fragments.Count() != 2) return nullptr;
  return dynamic_cast<TUChars*>(paragraph->Fragments[0]);
}

// Shared by the three embedded object writers, which differ in class id, parameter name and the
// spelling of the value word. The word comes with its leading space and equals sign, so it is
// joined on as it stands. A block without a file still gets its OBJECT, with an empty value.
void MediaObject(TUMediaBlock* block, const char* clsid, const char* param, const char* valueWord,
                 const std::string& style, int indent, TExternalResourceTable& resources, std::string& html) {
  html += Spaces(indent) + "<OBJECT " + IdToStr(block) + "CLASSID=" + Q(clsid) + " " + "style=" + Q(style) + ">" +
          CRLF + Spaces(indent + 2) + "<PARAM NAME=" + Q(param) + valueWord +
          Q(FilePlaceholder(block, rtCustomFile, resources)) + ">" + CRLF + Spaces(indent) + "</OBJECT>";
}

void FileLink(TUMediaBlock* block, const char* word, int indent, TExternalResourceTable& resources,
              std::string& html) {
  // Only the name without its folder is shown, in upper case, while the href carries the
  // placeholder. A block without a file shows just the leading word and has an empty href.
  const std::string name = block->File ? platform::UpperCase(platform::ExtractFileName(block->File->Name)) : "";
  html += Spaces(indent) + "<A " + IdToStr(block) + "href=" + Q(FilePlaceholder(block, rtCustomFile, resources)) +
          ">" + word + HTMLEscape(name) + "</A>";
}

bool IsEndRun(const TUFragment* f) {
  auto* run = dynamic_cast<const TUChars*>(f);
  // The text must be exactly one carriage return. Written like other runs it would show as a
  // space, because HTMLEscape drops that character and TUCharsToStr puts "&nbsp;" in place of
  // empty text.
  return run && run->Text == "\r";
}

bool StartsLine(const TUParagraph* Paragraph, int Index);
void FragmentToStr(TUFragment* Fragment, bool NewLine, int Indent, TExternalResourceTable& Resources,
                   std::string& Html, bool Links);

}  // namespace

// ---- Text --------------------------------------------------------------------------------------------------------

std::string HTMLEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The byte is taken as unsigned so that characters from 128 up pass the "c >= 32" test below.
    // As signed values they would be negative and would be lost.
    const unsigned char c = platform::Byte(text[i]);
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // A line feed becomes a space that does not collapse. Of the other control characters only
      // the tab survives; a carriage return falls to the default branch and is dropped.
      case 10: out += "&nbsp;"; break;
      case '$':
        // Only the export's own placeholders may read as one.
        if (text.substr(i > 6 ? i - 6 : 0, i > 6 ? 6 : i).ends_with("ext_re") && i + 1 < text.size() &&
            text[i + 1] == '#')
          out += "&#36;";
        else
          out += '$';
        break;
      default:
        if (c >= 32 || c == 9) out += static_cast<char>(c);
        break;
    }
  }
  return out;
}

// The result ends with a space, so callers can write the next attribute straight after it.
std::string IdToStr(const TUObject* Obj) { return "ID=" + Q(HTMLEscape(Obj->ID)) + " "; }

std::string GetHTMLHeader(std::string_view Title, int TablesCount) {
  std::string h;
  h += std::string("<!DOCTYPE HTML PUBLIC ") + Q("-//W3C//DTD HTML 4.01//EN") + " " +
       Q("http://www.w3.org/TR/html4/strict.dtd") + ">" + CRLF;
  h += std::string("<HTML>") + CRLF + "<HEAD>" + CRLF;
  h += "  <META Http-equiv=" + Q("Content-Type") + " Content=" + Q("text/html; charset=windows-1251") + ">" + CRLF;
  h += "  <META Name=" + Q("Author") + " Content=" + Q("Ozmane") + ">" + CRLF;
  h += "  <META Name=" + Q("Generator") + " Content=" + Q("Pelk project [HTMLExporter v2.01]") + ">" + CRLF;
  h += "  <TITLE>" + HTMLEscape(Title) + "</TITLE>" + CRLF;
  // The two classes are used by the closing row that TUTableToStr adds to tables with rows. The
  // count is known only after the body has been written, so the header has to be made after it.
  if (TablesCount > 0) {
    h += "  <STYLE type=" + Q("text/css") + ">" + CRLF;
    h += std::string("    TR.VirtualRow  { height: 0px }") + CRLF;
    h += std::string("    TD.VirtualCell { border-width: 0px 0px 0px 0px }") + CRLF;
    h += std::string("  </STYLE>") + CRLF;
  }
  h += std::string("</HEAD>") + CRLF + CRLF + "<BODY>" + CRLF;
  return h;
}

std::string GetHTMLFooter() { return std::string(CRLF) + "</BODY>" + CRLF + "</HTML>"; }

// ---- Writers -----------------------------------------------------------------------------------------------------

void TUAreaPartToStr(TUAreaPart* Part, int Indent, TExternalResourceTable& Resources, std::string& Html, bool Links) {
  // Only paragraphs are written here; a part of another class adds nothing, not even a line break.
  if (auto* paragraph = dynamic_cast<TUParagraph*>(Part)) {
    TUParagraphToStr(paragraph, Indent, Resources, Html, Links);
    Html += CRLF;
  }
}

void TUParagraphToStr(TUParagraph* Paragraph, int Indent, TExternalResourceTable& Resources, std::string& Html,
                      bool Links) {
  Html += CRLF + Spaces(Indent) + "<P " + IdToStr(Paragraph) + "style=" + "\"" + "text-indent: " +
          Px(Paragraph->Indent) + "; " + "margin: " +
          FourSides(Paragraph->Margin, [](double v) { return Px(v); }) + "; " + "text-align: " +
          HAlignWord(Paragraph->HAlign) + "; " + (Paragraph->Clear ? "clear: Both; " : "") + "\"" + ">";
  // The length is remembered to find out whether the fragments wrote anything. This also covers
  // fragments that are present but produce no text, such as a fragment that is neither a run nor a
  // block.
  const std::size_t before = Html.size();
  const int n = Paragraph->Fragments.Count();
  // Every fragment but the end-of-paragraph run (a paragraph that lacks one loses nothing).
  const int last = n > 0 && IsEndRun(Paragraph->Fragments[n - 1]) ? n - 1 : n;
  for (int i = 0; i < last; ++i)
    FragmentToStr(Paragraph->Fragments[i], StartsLine(Paragraph, i), Indent + 2, Resources, Html, Links);
  // A paragraph with no visible content gets one space that does not collapse, since browsers give
  // an empty P no line of its own height.
  if (Html.size() == before) Html += CRLF + Spaces(Indent + 2) + "&nbsp;";
  Html += CRLF + Spaces(Indent) + "</P>";
}

void TUFragmentToStr(TUFragment* Fragment, int Indent, TExternalResourceTable& Resources, std::string& Html,
                     bool Links) {
  // Entry for writing a single fragment, whose place has to be looked up. A fragment that is not
  // in its parent paragraph's fragment list, or has no paragraph as parent, counts as the start of
  // a line.
  auto* paragraph = dynamic_cast<TUParagraph*>(Fragment->Parent);
  const bool listed = paragraph && Fragment->ParentList == &paragraph->Fragments;
  FragmentToStr(Fragment, !listed || StartsLine(paragraph, paragraph->Fragments.IndexOf(Fragment)), Indent, Resources,
                Html, Links);
}

namespace {

// Whether the fragment at Index of the paragraph starts a new line of the page: the first, or one after a block.
bool StartsLine(const TUParagraph* Paragraph, int Index) {
  // Blocks are written on lines of their own, so the run after one starts afresh. Runs that follow
  // runs do not, because a line break between two SPAN elements would show as a space inside the
  // text.
  return Index <= 0 || dynamic_cast<TUBlock*>(Paragraph->Fragments[Index - 1]) != nullptr;
}

// TUFragmentToStr with the fragment's line start known (the paragraph writer knows each fragment's position).
void FragmentToStr(TUFragment* Fragment, bool NewLine, int Indent, TExternalResourceTable& Resources,
                   std::string& Html, bool Links) {
  // A link is opened here, once, at the outermost linked fragment. With Links off this branch is
  // skipped, which is also what ends the recursion below: the second call sees the same fragment
  // and goes on to write its content.
  if (Links && !Fragment->Link.empty()) {
    if (TUChars* run = LinkButtonRun(Fragment)) {
      Html += CRLF + Spaces(Indent) + "<A href=" + Q(Href(Fragment->Link)) + " >";
      // The button's caption shows as a link, whatever its own attributes; the document stays as it is.
      const bool underline = run->Underline;
      const TUColor color = run->Color;
      // The run is changed in place because TUCharsToStr reads its attributes from the object.
      // Both old values are saved above and put back straight after the call.
      run->Underline = true;
      run->Color = CreateTUColor(0, 0, 255);
      TUCharsToStr(run, std::string("vertical-align: ") + RunVAlignWord(run->VAlign) + "; ", Indent, Resources, Html,
                   false);
      run->Underline = underline;
      run->Color = color;
      Html += "</A>";
      return;
    }
    Html += CRLF + Spaces(Indent) + "<A href=" + Q(Href(Fragment->Link)) + " >";
    // Anchors do not nest: what the anchor holds is written without links of its own.
    FragmentToStr(Fragment, NewLine, Indent + 2, Resources, Html, false);
    Html += CRLF + Spaces(Indent) + "</A>";
    return;
  }
  if (auto* run = dynamic_cast<TUChars*>(Fragment)) {
    if (NewLine) Html += CRLF + Spaces(Indent);
    TUCharsToStr(run, std::string("vertical-align: ") + RunVAlignWord(run->VAlign) + "; ", Indent, Resources, Html,
                 Links);
  } else if (auto* block = dynamic_cast<TUBlock*>(Fragment)) {
    // The block writers begin with their indent and not with a line break, so the break is written
    // before them here, and likewise in TUAbsoluteToStr.
    Html += CRLF;
    TUBlockToStr(block, std::string("vertical-align: ") + BlockVAlignWord(block->VAlign) + "; ", Indent, Resources,
                 Html, Links);
  }
}

}  // namespace

void TUCharsToStr(TUChars* Chars, const std::string& Style, int /*Indent*/, TExternalResourceTable& /*Resources*/,
                  std::string& Html, bool /*Links*/) {
  double size = Chars->Size;
  // Lowered and raised text is shown at 60 percent of its size, rounded to whole pixels: 12 gives
  // 7.2 and is written as 7, and 11 gives 6.6 and is also written as 7. Other runs keep their size
  // unrounded.
  if (Chars->VAlign == cuVAlign_Sub || Chars->VAlign == cuVAlign_Super)
    size = static_cast<double>(platform::Floor(size * 0.6 + 0.5));
  Html += "<SPAN " + IdToStr(Chars) + "style=" + "\"" + HTMLEscape(Style) + "font-family: " + FontName(Chars->Font) +
          "; " + "font-size: " + Px(size) + "; " + "color: #" + Hex(Chars->Color) + "; " + "\"" + ">";
  if (Chars->Bold) Html += "<B>";
  if (Chars->Italic) Html += "<I>";
  if (Chars->Underline) Html += "<U>";
  const std::string text = HTMLEscape(Chars->Text);
  // The test is made on the escaped text, so a run holding nothing but dropped control characters
  // gets the space too. The closing tags below run in the reverse order of the opening ones to
  // keep the nesting right.
  Html += text.empty() ? "&nbsp;" : text;
  if (Chars->Underline) Html += "</U>";
  if (Chars->Italic) Html += "</I>";
  if (Chars->Bold) Html += "</B>";
  Html += "</SPAN>";
}

void TUBlockToStr(TUBlock* Block, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                  std::string& Html, bool Links) {
  // Collects the style parts common to all blocks on top of what the caller passed in, then hands
  // over to the writer of the block's class. The caller's part comes first: the alignment for a
  // block in a paragraph, the position for an absolute one.
  std::string style = Style;
  auto* table = dynamic_cast<TUTable*>(Block);
  TUTableInfo info;
  TUSize width = Block->Width;
  if (table) {
    // A table's width comes from its computed layout, not from its own Width field. The same info
    // goes on to TUTableToStr for the columns and the cell matrix, so it is built once for each
    // table.
    info = TUEdit::BuildTableInfo(table);
    width = info.Width;
  }
  if (width.SizeType != cuSize_Auto) style += "width: " + TUSizeToStr(width, "px") + "; ";
  if (Block->Height.SizeType != cuSize_Auto) style += "height: " + TUSizeToStr(Block->Height, "px") + "; ";
  style += std::string("float: ") + FloatWord(Block->Float) + "; ";
  // A copy is changed, so the document keeps its own margins. A floating block is moved out over
  // the paragraph's margin on its side, and the opposite margin grows by the same amount. With a
  // paragraph left margin of 20 and block margins of 5, a left float gets left -15 and right 25,
  // so their sum stays 10.
  TUSideArray<double> margin = Block->Margin;
  if (auto* paragraph = dynamic_cast<TUParagraph*>(Block->Parent)) {
    if (Block->Float == cuFloat_Left) {
      margin[cuSide_Right] += paragraph->Margin[cuSide_Left];
      margin[cuSide_Left] -= paragraph->Margin[cuSide_Left];
    } else if (Block->Float == cuFloat_Right) {
      margin[cuSide_Right] -= paragraph->Margin[cuSide_Right];
      margin[cuSide_Left] += paragraph->Margin[cuSide_Right];
    }
  }
  style += "margin: " + FourSides(margin, [](double v) { return Px(v); }) + "; ";

  // The first class that matches writes the block and ends the method. A block of a class not
  // tried here leaves nothing in the page, so a new block class needs its own line.
  if (table) return TUTableToStr(table, info, style, Indent, Resources, Html, Links);
  if (auto* b = dynamic_cast<TUImage*>(Block)) return TUImageToStr(b, style, Indent, Resources, Html, Links);
  if (auto* b = dynamic_cast<TUVideo*>(Block)) return TUVideoToStr(b, style, Indent, Resources, Html, Links);
  if (auto* b = dynamic_cast<TUACIS*>(Block)) return TUACISToStr(b, style, Indent, Resources, Html, Links);
  if (auto* b = dynamic_cast<TUVRML*>(Block)) return TUVRMLToStr(b, style, Indent, Resources, Html, Links);
  if (auto* b = dynamic_cast<TUEquation*>(Block)) return TUEquationToStr(b, style, Indent, Resources, Html, Links);
  if (auto* b = dynamic_cast<TUAttach*>(Block)) return TUAttachToStr(b, style, Indent, Resources, Html, Links);
  if (auto* b = dynamic_cast<TUControl*>(Block)) return TUControlToStr(b, style, Indent, Resources, Html, Links);
}

void TUImageToStr(TUImage* Image, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                  std::string& Html, bool /*Links*/) {
  Html += Spaces(Indent) + "<IMG " + IdToStr(Image) + "style=" + Q(Style) + " " + "src=" +
          Q(FilePlaceholder(Image, rtImageFile, Resources)) + ">";
}

void TUVideoToStr(TUVideo* Video, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                  std::string& Html, bool /*Links*/) {
  MediaObject(Video, "CLSID:22D6F312-B0F6-11D0-94AB-0080C74C7E95", "FileName", " VALUE=", Style, Indent, Resources,
              Html);
}

void TUACISToStr(TUACIS* Acis, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                 std::string& Html, bool /*Links*/) {
  MediaObject(Acis, "CLSID:835EDDB5-6CC8-11D1-BE8C-0060973D0D46", "DocumentName", " VALUE=", Style, Indent,
              Resources, Html);
}

void TUVRMLToStr(TUVRML* Vrml, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                 std::string& Html, bool /*Links*/) {
  MediaObject(Vrml, "CLSID:86A88967-7A20-11d2-8EDA-00600818EDB1", "Scene", " value=", Style, Indent, Resources, Html);
}

void TUControlToStr(TUControl* Control, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                    std::string& Html, bool /*Links*/) {
  // The handler gets the finished style, the resource table and the page text, and appends to that
  // text itself.
  if (OnExportUControl) OnExportUControl(Control, Style, Indent, Resources, Html);
}

void TUEquationToStr(TUEquation* Equation, const std::string& /*Style*/, int Indent,
                     TExternalResourceTable& Resources, std::string& Html, bool /*Links*/) {
  // The equation appears as a plain link to its file, so the size, float and margin gathered in
  // the style are not used.
  FileLink(Equation, "Equation: ", Indent, Resources, Html);
}

void TUAttachToStr(TUAttach* Attach, const std::string& /*Style*/, int Indent, TExternalResourceTable& Resources,
                   std::string& Html, bool /*Links*/) {
  FileLink(Attach, "Fileattach: ", Indent, Resources, Html);
}

void TUTableToStr(TUTable* Table, const TUTableInfo& Info, const std::string& Style, int Indent,
                  TExternalResourceTable& Resources, std::string& Html, bool Links) {
  // Counted for nested tables as well, since they come through here too. GetHTMLHeader needs only
  // to know whether the count is above zero.
  ++Resources.TablesCount;
  // This applies to a table reached without FragmentToStr, such as one in an absolute block. A
  // linked table in a paragraph already stands inside an anchor and arrives with Links off, so it
  // does not get a second one.
  const bool linked = Links && !Table->Link.empty();
  Html += Spaces(Indent) + "<TABLE " + IdToStr(Table) + "style=" + "\"" + Style + "border-collapse: collapse; ";
  if (linked)
    Html += std::string("cursor: pointer; ") + "\"" + ">" + CRLF + Spaces(Indent + 2) + "<A href=" +
            Q(Href(Table->Link)) + " >";
  else
    Html += "\" >";
  for (const TUSize& size : Info.ColSizes)
    Html += CRLF + Spaces(Indent + 2) + "<COL width = " + Q(TUSizeToStr(size, "")) + ">";
  if (Table->Rows.empty()) {
    // Nothing to show but the table itself: one default row with one default cell.
    TUPtr<TURow> row = TURow::CreateDefault();
    TUCell* cell = row->AddTo(row->Cells, TUCell::CreateDefault());
    Html += CRLF + Spaces(Indent + 2) + "<TR " + IdToStr(row.get()) + "style=" + "\"" + "height: " +
            RowHeight(row->MinHeight) + "px; " + "\"" + " >";
    TUCellToStr(cell, Indent + 4, Resources, Html, false);
    Html += Spaces(Indent + 2) + "</TR>";
  } else {
    for (int r = 0; r < Table->Rows.Count(); ++r)
      TURowToStr(Table->Rows[r], r, Info.CellMatrix, Indent + 2, Resources, Html, Links && !linked);
    // A last row of no height with one borderless cell for each column. It gives every column a
    // cell that spans nothing, so the column widths hold even where cells above span several
    // columns.
    Html += CRLF + Spaces(Indent + 2) + "<TR class=" + Q("VirtualRow") + ">";
    for (std::size_t c = 0; c < Info.ColSizes.size(); ++c) Html += "<TD class=" + Q("VirtualCell") + ">";
    Html += std::string("</TR>") + CRLF;
  }
  if (linked) Html += Spaces(Indent + 2) + "</A>" + CRLF;
  Html += Spaces(Indent) + "</TABLE>";
}

void TURowToStr(TURow* Row, int RowIndex, const TUCellMatrix& Matrix, int Indent, TExternalResourceTable& Resources,
                std::string& Html, bool Links) {
  Html += CRLF + Spaces(Indent) + "<TR " + IdToStr(Row) + "style=" + "\"" + "height: " +
          RowHeight(Row->MinHeight) + "px; " + "\"" + " >";
  // The matrix line for this row, or nullptr when the matrix has no such row; then no cell is
  // taken for hidden and all are written.
  const TUCellArray* line =
      RowIndex >= 0 && static_cast<std::size_t>(RowIndex) < Matrix.size() ? &Matrix[RowIndex] : nullptr;
  for (int c = 0; c < Row->Cells.Count(); ++c) {
    // A position a span covers holds its covering cell in the matrix: the hidden cell there is left out.
    if (line && static_cast<std::size_t>(c) < line->size() && (*line)[c] != nullptr) continue;
    // Cells beyond the width of the computed layout are left out, together with all that follow
    // them in the row.
    if (line && static_cast<std::size_t>(c) >= line->size()) break;
    TUCellToStr(Row->Cells[c], Indent + 2, Resources, Html, Links);
  }
  Html += Spaces(Indent) + "</TR>";
}

void TUCellToStr(TUCell* Cell, int Indent, TExternalResourceTable& Resources, std::string& Html, bool Links) {
  // The relative position is set only when the cell holds absolute blocks: it makes the cell the
  // frame their distances are measured from. Without it they would be placed against an outer
  // element. Spans below 1 are written as 1, so a span of 0 does not reach the browser, where it
  // has a meaning of its own.
  Html += CRLF + Spaces(Indent) + "<TD " + IdToStr(Cell) + "style = " + "\"" + "vertical-align: " +
          CellVAlignWord(Cell->VCellAlign) + "; " +
          (Cell->Transparent ? std::string("background: transparent; ") : "background: #" + Hex(Cell->BgColor) + "; ") +
          "border-width: " + FourSides(Cell->BorderWidth, [](double v) { return Px(v); }) + "; " +
          "border-style: " + FourSides(Cell->BorderStyle, [](TUBorderType b) { return std::string(BorderWord(b)); }) +
          "; " + "border-color: " +
          FourSides(Cell->BorderColor, [](TUColor c) { return "#" + Hex(c); }) + "; " +
          (Cell->Absolutes.empty() ? "" : "position: relative; ") + "\"" + " " + "colspan=" +
          Q(platform::IntToStr(Cell->ColSpan < 1 ? 1 : Cell->ColSpan)) + " " + "rowspan=" +
          Q(platform::IntToStr(Cell->RowSpan < 1 ? 1 : Cell->RowSpan)) + " " + ">";
  const std::size_t before = Html.size();
  for (TUAbsolute* absolute : Cell->Absolutes) TUAbsoluteToStr(absolute, Indent + 2, Resources, Html, Links);
  for (TUAreaPart* part : Cell->Parts) TUAreaPartToStr(part, Indent + 2, Resources, Html, Links);
  // Neither the absolute blocks nor the parts wrote anything, so the cell gets a space that keeps
  // it from being empty.
  if (Html.size() == before) Html += CRLF + Spaces(Indent + 2) + "&nbsp;" + CRLF;
}

void TUAbsoluteToStr(TUAbsolute* Absolute, int Indent, TExternalResourceTable& Resources, std::string& Html,
                     bool Links) {
  if (!Absolute->Block) return;
  // The anchor names the cell corner from which both distances count. With cuAnchor_RightBottom,
  // AbsX 10 and AbsY 4 the style reads "bottom: 4px; right: 10px". Any anchor not named in these
  // two tests counts from the left and the top.
  const bool right = Absolute->Anchor == cuAnchor_RightTop || Absolute->Anchor == cuAnchor_RightBottom;
  const bool bottom = Absolute->Anchor == cuAnchor_LeftBottom || Absolute->Anchor == cuAnchor_RightBottom;
  const std::string style = std::string("position: absolute; ") + (bottom ? "bottom: " : "top: ") +
                            Px(Absolute->AbsY) + "; " + (right ? "right: " : "left: ") + Px(Absolute->AbsX) + "; ";
  Html += CRLF;
  TUBlockToStr(Absolute->Block.get(), style, Indent, Resources, Html, Links);
}

// ---- Links and names ---------------------------------------------------------------------------------------------

std::string GetHREFString(std::string_view Link) {
  // A colon after exactly four characters marks a link to another module; everything else is an ID
  // on the same page, so "p1" gives "#p1".
  if (Link.size() >= 5 && Link[4] == ':') {
    const std::string_view prefix = Link.substr(0, 5);
    const std::string_view rest = Link.substr(5);
    if (platform::SameText(prefix, "LINK:")) {
      // "LINK:" + code + "|" + ID: the data module the ID names.
      if (std::size_t bar = rest.rfind('|'); bar != std::string_view::npos)
        return "..\\" + std::string(rest.substr(bar + 1)) + "\\index.htm";
    }
    // The first dash parts the module from the place in it: after a prefix, "M1-s-2" gives
    // "..\M1\index.htm#s-2". Without a dash the link goes to the page as a whole.
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return "..\\" + std::string(rest) + "\\index.htm";
    return "..\\" + std::string(rest.substr(0, dash)) + "\\index.htm#" + std::string(rest.substr(dash + 1));
  }
  return "#" + std::string(Link);
}

std::string CutFileExtention(std::string_view FileName) {
  const std::string ext = platform::ExtractFileExt(FileName);
  // Cuts by the length of the extension, so that the stem and the extension put together give the
  // name back. FillLocalResources relies on this when it inserts a number between the two.
  return std::string(FileName.substr(0, FileName.size() - ext.size()));
}

namespace {

std::vector<std::string> PathComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  // Both kinds of slash separate, and empty pieces are dropped, so doubled, leading and trailing
  // separators leave no trace. Callers that care about them must look at the path itself.
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

std::string ExtractRelativePath(std::string_view BaseDir, std::string_view Target) {
  const std::vector<std::string> base = PathComponents(BaseDir);
  const std::vector<std::string> target = PathComponents(Target);
  const bool baseRooted = !BaseDir.empty() && (BaseDir[0] == '/' || BaseDir[0] == '\\');
  const bool targetRooted = !Target.empty() && (Target[0] == '/' || Target[0] == '\\');
  // A rooted and an unrooted path cannot be related, and neither can paths without a common first
  // component, such as two drives. In these cases the target is returned as it came.
  if (base.empty() || target.empty() || baseRooted != targetRooted) return std::string(Target);
  std::size_t common = 0;
  while (common < base.size() && common < target.size() && platform::SameText(base[common], target[common]))
    ++common;
  if (common == 0) return std::string(Target);
  std::string out;
  // One step up for each base folder outside the common part, then down to the target. From
  // "C:\a\b" to "C:\a\c\d.gif" two components are common, which gives "..\c\d.gif".
  for (std::size_t i = common; i < base.size(); ++i) out += "..\\";
  for (std::size_t i = common; i < target.size(); ++i) {
    out += target[i];
    if (i + 1 < target.size()) out += "\\";
  }
  const char lastChar = Target.back();
  // Keeps the target's closing separator, which PathComponents lost. When no target component was
  // added there is nothing to close: the result is then empty or already ends with a separator.
  if ((lastChar == '\\' || lastChar == '/') && common < target.size()) out += "\\";
  return out;
}

// ---- Resources ---------------------------------------------------------------------------------------------------

namespace {

std::optional<fs::path> SourceOf(const TExternalResourceTable& resources, int i, std::string_view folder) {
  // Naming and copying both find the source through here, so the file whose path was reserved is
  // the one that gets copied.
  return ResolveAttachedFile(folder, resources.GetExtResource(i), resources.GetExtResourceAbsPath(i), true);
}

bool KeptPictureExtension(const std::string& ext) {
  const std::string lower = platform::LowerCase(ext);
  return lower == ".gif" || lower == ".jpg" || lower == ".jpeg" || lower == ".bmp";
}

}  // namespace

void FillLocalResources(TExternalResourceTable& Resources, std::string_view FilesDir,
                        std::string_view DocumentFolder) {
  const std::string dir = platform::ExcludeTrailingBackslash(FilesDir);
  // Names taken in the export: every copy's, and every source file's own path, so no copy lands on a source.
  std::set<std::string> taken;
  // This pass has to finish before any name is given out, because a copy for an early row could
  // otherwise take the path of a later row's source. Paths are compared in lower case, so names
  // that differ only in case count as the same.
  for (int i = 0; i < Resources.GetCount(); ++i)
    if (auto source = SourceOf(Resources, i, DocumentFolder))
      taken.insert(platform::LowerCase(platform::FromFsPath(source->lexically_normal())));
  const std::string realDir = platform::FromFsPath(platform::ToFsPath(dir).lexically_normal());

  for (int i = 0; i < Resources.GetCount(); ++i) {
    const TExternalResourceType type = Resources.GetExtResourceType(i);
    // Fonts get no local name, and SaveLocalResources skips them as well.
    if (type == rtFont) continue;
    const std::string bare = platform::ExtractFileName(Resources.GetExtResource(i));
    std::string stem = CutFileExtention(bare);
    std::string ext = platform::ExtractFileExt(bare);
    // Pictures of other kinds are named as bitmaps, and this new extension is what later makes
    // SaveLocalResources convert them. "Photo.JPG" becomes "Photo.jpg", and "plan.png" becomes
    // "plan.bmp".
    if (type == rtImageFile) ext = KeptPictureExtension(ext) ? platform::LowerCase(ext) : ".bmp";
    std::string name = stem + ext;
    // Counts up until the name is free. Two rows for "pic.png" from different folders give
    // "pic.bmp" and "pic_!_1.bmp".
    for (int k = 1; taken.count(platform::LowerCase(realDir + "/" + name)); ++k)
      name = stem + "_!_" + std::to_string(k) + ext;
    taken.insert(platform::LowerCase(realDir + "/" + name));
    Resources.SetLocalResource(i, dir + "\\" + name);
  }
}

namespace {

// A resource path as the text of a quoted attribute (src, href, VALUE): "#", "%" and "?" percent-encoded, so that
// the browser reads them as part of the file name, then escaped as attribute text, so no name ends the attribute.
std::string ResourceAttributeText(std::string_view path) {
  std::string encoded;
  encoded.reserve(path.size());
  // All characters are encoded in a single pass, so the percent signs put in here are not encoded
  // again: "a#1%.gif" becomes "a%231%25.gif".
  for (char c : path) {
    switch (c) {
      case '#': encoded += "%23"; break;
      case '%': encoded += "%25"; break;
      case '?': encoded += "%3F"; break;
      default: encoded += c; break;
    }
  }
  return HTMLEscape(encoded);
}

}  // namespace

void SubstituteLocalResources(const TExternalResourceTable& Resources, std::string& Html, std::string_view BaseDir,
                              std::string_view FilesDir) {
  // Both folders get a closing backslash, so the result is either empty or ends with one, and a
  // file name can be joined on directly. Base "C:\out" and files folder "C:\out\files" give
  // "files\".
  const std::string relative = ExtractRelativePath(platform::IncludeTrailingBackslash(BaseDir),
                                                   platform::IncludeTrailingBackslash(FilesDir));
  // The result is built separately, so inserted names are not searched for placeholders and the
  // positions in the old text stay valid.
  std::string out;
  out.reserve(Html.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = Html.find(kPlaceholder, pos);
    if (hit == std::string::npos) break;
    std::size_t end = hit + kPlaceholder.size();
    while (end < Html.size() && platform::IsAsciiDigit(platform::Byte(Html[end]))) ++end;
    out.append(Html, pos, hit - pos);
    int row = -1;
    // A placeholder counts only with at least five digits that form a number of an existing row:
    // "ext_re$#00012" stands for row 12. All digits in sequence are read as one number.
    if (end - hit - kPlaceholder.size() >= 5 &&
        platform::TryStrToInt(std::string_view(Html).substr(hit + kPlaceholder.size(), end - hit - kPlaceholder.size()),
                              row) &&
        row >= 0 && row < Resources.GetCount()) {
      out += ResourceAttributeText(relative + platform::ExtractFileName(Resources.GetLocalResource(row)));
    } else {
      out.append(Html, hit, end - hit);
    }
    // The search goes on after the digits whether or not a name was put in, so text kept as it was
    // is not found again.
    pos = end;
  }
  out.append(Html, pos, std::string::npos);
  Html = std::move(out);
}

void SaveLocalResources(const TExternalResourceTable& Resources, std::string_view DocumentFolder) {
  for (int i = 0; i < Resources.GetCount(); ++i) {
    // An empty local name means FillLocalResources gave this row none, so there is no place to
    // copy to.
    if (Resources.GetExtResourceType(i) == rtFont || Resources.GetLocalResource(i).empty()) continue;
    const std::optional<fs::path> source = SourceOf(Resources, i, DocumentFolder);
    std::error_code ec;
    // A source that cannot be resolved or is not a regular file is passed over, and the remaining
    // resources are still copied.
    if (!source || !fs::is_regular_file(*source, ec)) continue;
    const fs::path target = platform::ToFsPath(Resources.GetLocalResource(i));
    fs::create_directories(target.parent_path(), ec);
    // Two different paths may still lead to one file, for example through a link in the file
    // system. Such a file is already in place, and writing it would mean reading and overwriting
    // it at once.
    if (fs::equivalent(*source, target, ec)) continue;
    const std::string localExt = platform::ExtractFileExt(Resources.GetLocalResource(i));
    const std::string ownExt = platform::ExtractFileExt(Resources.GetExtResource(i));
    // Converted only when the bitmap extension was given by the export. A picture that was a
    // bitmap from the start, one of a kept kind, and a file that is no picture are all copied byte
    // for byte.
    if (Resources.GetExtResourceType(i) == rtImageFile && platform::SameText(localExt, ".bmp") &&
        !platform::SameText(ownExt, ".bmp")) {
      platform::ConvertPictureFileToBmp(*source, target);
    } else {
      fs::copy_file(*source, target, fs::copy_options::overwrite_existing, ec);
    }
  }
}
