// Documents as strings (markup and plain text) and the diagnostic one-line descriptions.
#include <string>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut.h"
#include "Platform_Numbers.h"
#include "Platform_Streams.h"

namespace {

// A null object becomes "nil" without angle brackets because the result is embedded in a longer
// description: a range with no start fragment reads "StartFragment.ID = nil".
std::string IdOf(const TUObject* Obj) { return Obj ? Obj->ID : std::string("nil"); }

std::string Int(int Value) { return platform::IntToStr(Value); }

}  // namespace

// A null document gives an empty string, so GetPlainString can hand over its parse result without
// testing it first.
std::string TUEdit::GetStringByUDocument(TUDocument* Document, bool Plain) {
  if (!Document) return {};
  platform::TMemoryStream stream;
  if (Plain)
    ExportUDocumentToTXTStream(stream, *Document);
  else
    Document->SaveToStream(stream, cuKelmFormat_SGM);
  return stream.Bytes();
}

// The caller owns the returned document. Input shorter than two characters gives null without
// reaching the markup reader.
TUPtr<TUDocument> TUEdit::GetUDocumentByString(const std::string& S) {
  if (S.size() < 2) return nullptr;
  // Works on a copy because the ending may be extended: "ab\r" gains only "\n", "ab\n" becomes
  // "ab\n\r\n", and text already ending in "\r\n" stays unchanged.
  std::string text = S;
  // The markup reader needs a character after the last end tag.
  if (text.back() == '\r')
    text += '\n';
  else if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
    text += "\r\n";
  // The text is moved into the stream, so it must not be read after this line.
  platform::TMemoryStream stream(std::move(text));
  return TUDocument::CreateFromStream(stream, cuKelmFormat_SGM);
}

// Strips markup by a round trip: the string is parsed into a temporary document, which is then
// exported as plain text and released on return.
std::string TUEdit::GetPlainString(const std::string& S) {
  // Uses the same limit as GetUDocumentByString, so a one-character string comes back empty, not
  // as itself.
  if (S.size() < 2) return {};
  TUPtr<TUDocument> document = GetUDocumentByString(S);
  return GetStringByUDocument(document.get(), true);
}

// ---------------------------------------------------------------------------------------------------------------
// Diagnostic texts

std::string TUEdit::DumpToString(std::nullptr_t) { return "<nil>"; }

// A document or segment dumps as its full SGM markup, while any other object is reduced to its
// class name in angle brackets.
std::string TUEdit::DumpToString(TUObject* Obj) {
  if (!Obj) return "<nil>";
  platform::TMemoryStream stream;
  if (auto* document = dynamic_cast<TUDocument*>(Obj)) {
    document->SaveToStream(stream, cuKelmFormat_SGM);
    return stream.Bytes();
  }
  if (auto* segment = dynamic_cast<TUSegment*>(Obj)) {
    segment->SaveToStream(stream, cuKelmFormat_SGM);
    return stream.Bytes();
  }
  return std::string("<") + Obj->ClassName() + ">";
}

std::string TUEdit::DumpToString(const TUSelection* Selection) {
  if (!Selection) return "<nil>";
  // Every case except Block returns inside the switch, so the final return serves Block and any
  // value outside the listed kinds.
  switch (Selection->Kind) {
    case cuSelection_None:
      return "<USelection  Kind = None >";
    case cuSelection_Range:
      return "<USelection  Kind = Range  StartFragment.ID = " + IdOf(Selection->StartFragment) +
             "  EndFragment.ID = " + IdOf(Selection->EndFragment) + "  StartIndex = " + Int(Selection->StartIndex) +
             "  EndIndex = " + Int(Selection->EndIndex) + " >";
    case cuSelection_Cells:
      return "<USelection  Kind = Cells  UpperLeftCell.ID = " + IdOf(Selection->UpperLeftCell) +
             "  LowerRightCell.ID = " + IdOf(Selection->LowerRightCell) + " >";
    case cuSelection_Block:
      break;
  }
  // The block kind is written by its ordinal.
  return "<USelection  Kind = " + Int(static_cast<int>(Selection->Kind)) + " >";
}

std::string TUEdit::DumpToString(const TUCursorPos* Pos) {
  if (!Pos) return "<nil>";
  // Only None is tested, so every other kind is reported as Text.
  if (Pos->Kind == cuCursorPos_None) return "<UCursorPos  Kind = None >";
  return "<UCursorPos  Kind = Text  Fragment.ID = " + IdOf(Pos->Fragment) + "  Index = " + Int(Pos->Index) + " >";
}

std::string TUEdit::DumpToString(const TUScrollBarValues* ScrollBar) {
  if (!ScrollBar) return "<nil>";
  // The std::string around the first literal makes each following + a string concatenation. Any
  // kind other than cuScrollBar_Horz prints as "sbVert".
  return std::string("<ScrollBar  Kind = ") + (ScrollBar->Kind == cuScrollBar_Horz ? "sbHorz" : "sbVert") +
         "  Enabled = " + (ScrollBar->Enabled ? "1" : "0") + "  Min = " + Int(ScrollBar->Min) +
         "  Max = " + Int(ScrollBar->Max) + "  Position = " + Int(ScrollBar->Position) +
         "  PageSize = " + Int(ScrollBar->PageSize) + "  SmallChange = " + Int(ScrollBar->SmallChange) +
         "  LargeChange = " + Int(ScrollBar->LargeChange) + " >";
}

// Tells only whether the pointer is null; no field of the highlight is printed.
std::string TUEdit::DumpToString(const TUHighlight* Highlight) { return Highlight ? "<TUHighlight>" : "<nil>"; }

std::string TUEdit::DumpToString(const TUEdit* Edit) { return Edit ? "<TUEdit>" : "<nil>"; }
