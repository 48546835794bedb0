/*
 * Rounds document lengths to whole pixels, tests whether a caret stands at the edge of its area,
 * finds the absolute place of a text position, and converts comma texts and colours. The functions
 * keep no state of their own, so they can be called in any order. Both caret tests go through one
 * lookup of the caret's paragraph and answer false when there is none. The coordinate lookup
 * starts from the laid-out block and adds the caret offset inside a word.
 */
#include "PelkKernels_CommonUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "ObservedExceptions.h"
#include "Platform_Numbers.h"
#include "Plix_SDK_Utils.h"

int Floor(double X) {
  if (std::isfinite(X)) {
    const double f = std::floor(X);
    // The range is tested on the double, because converting a double outside the int range is
    // undefined behaviour.
    if (f >= static_cast<double>(INT_MIN) && f <= static_cast<double>(INT_MAX)) return static_cast<int>(f);
  }
  std::string text = std::isnan(X) ? "NaN" : std::isinf(X) ? (X > 0 ? "+Inf" : "-Inf") : std::to_string(X);
  NotifyExceptionObserver("OEGeneral_InternalError", "PelkKernels_CommonUtils", "Floor", {"Floor(" + text + ")"});
  if (std::isnan(X)) return 0;
  return X > 0 ? INT_MAX : INT_MIN;
}

namespace {

TUParagraph* ParagraphOf(const TUCursorPos* Pos) {
  if (!Pos || Pos->Kind == cuCursorPos_None || !Pos->Fragment) return nullptr;
  return dynamic_cast<TUParagraph*>(Pos->Fragment->Parent);
}

}  // namespace

bool StartOfAreaPartsList(const TUCursorPos* CursorPos) {
  TUParagraph* p = ParagraphOf(CursorPos);
  if (!p || !p->ParentList || CursorPos->Index != 0) return false;
  return p->ParentList->IndexOf(p) == 0 && !p->Fragments.empty() && p->Fragments.First() == CursorPos->Fragment;
}

bool EndOfAreaPartsList(const TUCursorPos* CursorPos) {
  TUParagraph* p = ParagraphOf(CursorPos);
  if (!p || !p->ParentList || !TUEdit::IsEop(CursorPos->Fragment)) return false;
  return p->ParentList->IndexOf(p) == p->ParentList->Count() - 1;
}

TVBlock* FirstVBlock(const TUObject* Obj) {
  return Obj && Obj->VBlocks && !Obj->VBlocks->empty() ? Obj->VBlocks->front() : nullptr;
}

double CaretOffset(const TVText* Text, int Index) {
  // Entry k is the offset after k + 1 characters. With StartIndex 4, Index 4 gives k = -1 and
  // offset 0, and Index 6 gives entry 1. An Index past the word takes the last entry.
  const int k = Index - Text->StartIndex - 1;
  if (k < 0 || Text->CaretArray.empty()) return 0;
  return Text->CaretArray[static_cast<std::size_t>(std::min<int>(k, static_cast<int>(Text->CaretArray.size()) - 1))];
}

TPositionAbsCoord GetPositionAbsCoord(const TUFragment* Fragment, int Index) {
  TPositionAbsCoord r;
  TVBlock* block = FindVBlock(Fragment, Index);
  if (!block) return r;
  const TVCoords c = GetVBlockAbsCoords(block);
  r.X = c.X;
  r.Y = c.Y;
  if (auto* text = dynamic_cast<TVText*>(block)) r.X += CaretOffset(text, Index);
  r.Width = block->Width;
  r.Height = block->Height;
  return r;
}

std::vector<std::string> CommaTextToList(std::string_view Text) {
  std::vector<std::string> list;
  std::size_t i = 0;
  const std::size_t n = Text.size();
  auto blank = [&](std::size_t k) { return k < n && static_cast<unsigned char>(Text[k]) <= 32; };
  while (blank(i)) ++i;
  while (i < n) {
    std::string item;
    if (Text[i] == '"') {
      ++i;
      while (i < n) {
        if (Text[i] == '"') {
          if (i + 1 < n && Text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += Text[i++];
      }
      while (i < n && Text[i] != ',' && !blank(i)) item += Text[i++];
    } else {
      while (i < n && Text[i] != ',' && !blank(i)) item += Text[i++];
    }
    list.push_back(std::move(item));
    while (blank(i)) ++i;
    if (i < n && Text[i] == ',') {
      ++i;
      while (blank(i)) ++i;
      // A comma at the very end stands for one more empty item: "a," gives "a" and an empty
      // string.
      if (i >= n) list.emplace_back();
    }
  }
  return list;
}

std::string ListToCommaText(const std::vector<std::string>& List) {
  std::string text;
  for (std::size_t k = 0; k < List.size(); ++k) {
    if (k) text += ',';
    const std::string& s = List[k];
    // A lone empty item is written as a pair of quotes, because an empty text would read back as a
    // list without items.
    bool quote = s.empty() && List.size() == 1;
    for (char c : s)
      if (static_cast<unsigned char>(c) <= 32 || c == ',' || c == '"') quote = true;
    if (!quote) {
      text += s;
      continue;
    }
    text += '"';
    for (char c : s) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

TUColor LightColor(TUColor Color) {
  // A component of 100 becomes 100 + 31 * 4 = 224, and 0 becomes 204. At most 255 - c is added, so
  // the byte cannot overflow.
  auto light = [](std::uint8_t c) { return static_cast<std::uint8_t>(c + ((255 - c) / 5) * 4); };
  return CreateTUColor(light(Color.R), light(Color.G), light(Color.B));
}
