/*
 * Cuts a text run into word and space blocks, fills lines with them, and then sets the blocks'
 * positions across and down the line. The blocks go from TUCharsToVBlocks through AddToLine into a
 * line's Contents, where the Distribute functions compute X, Y and the line height; RebuildLine
 * takes off what sticks out, and AddAndSet puts a block into its area. The line and its LineInfos
 * are shared by these steps and must stay parallel, one info for each child in the same order.
 * Filling goes on from the last child's right edge, so that child's X and Width must be current.
 */
#include "Plix_SDK_PlixBuilder_Utils.h"

#include <algorithm>
#include <cmath>

namespace {

// Blanks, non-breaking spaces, ends of paragraph and anchors are the TVSpace kinds.
TVSpace* AsSpace(TVBlock* b) {
  // A range test on the enumerators: the space kinds must stay together between cvBlock_Whitespace
  // and cvBlock_Nbsp, or the cast would hit another type. Null gives null.
  return b && b->Kind >= cvBlock_Whitespace && b->Kind <= cvBlock_Nbsp ? static_cast<TVSpace*>(b) : nullptr;
}

// A space that breaks words: every TVSpace except the non-breaking space.
bool IsBreakingSpace(TVBlock* b) {
  TVSpace* s = AsSpace(b);
  return s && s->Kind != cvBlock_Nbsp;
}

double RightEdge(const TVBlock* b) { return b ? b->X + b->Width : 0.0; }

// Width of the word that starts at Index (blocks up to the next breaking space) and the index after it.
double WordWidth(const TVBlockList& Blocks, int Index, int* End = nullptr) {
  double w = 0;
  int i = Index;
  const int n = static_cast<int>(Blocks.size());
  // A null entry ends the word too, just as a breaking space does.
  for (; i < n && Blocks[i] && !IsBreakingSpace(Blocks[i]); ++i) {
    TVBlock* b = Blocks[i];
    // FillLine sets a space's Width to NaturalWidth when it places it, so measuring with that
    // value keeps the sum equal to what is placed.
    w += AsSpace(b) ? AsSpace(b)->NaturalWidth : b->Width;
  }
  if (End) *End = i;
  return w;
}

// The caller sets Kind first, since it picks the branch, and must have selected the run's font in
// Doc, whose ascent and underline values are read here.
void NewBlock(TVBlock* b, TUChars* Chars, double Scale, TVDocument* Doc) {
  b->UObject = Chars;
  if (b->Kind == cvBlock_UChars) {  // words are made here as TVText
    auto* t = static_cast<TVText*>(b);
    t->Scale = Scale;
    t->UnderlineHeight = Scale * Doc->FontUnderlineHeight;
    t->UnderlinePos = Scale * (Doc->FontAscent - Doc->FontUnderlineOffset);
    t->CalcMetrics(Doc);
  } else if (auto* s = AsSpace(b)) {
    s->Scale = Scale;
    s->UnderlineHeight = Scale * Doc->FontUnderlineHeight;
    s->UnderlinePos = Scale * (Doc->FontAscent - Doc->FontUnderlineOffset);
    s->CalcMetrics(Doc);
  }
}

// Places Block at x on Line.
void Place(TVContainer* Line, TVBlock* Block, const TTextInfo& Info, TTextInfoArray& LineInfos, double& x) {
  Block->X = x;
  Block->Y = 0;
  AddAndSet(Block, Line, -1);
  // Added in the same step as the child, because DistributeVBlocksV and RebuildLine look infos up
  // by child index.
  LineInfos.Add(Info);
  x += Block->Width;
}

// The common body of the AddToLine forms; InfoOf gives the info of block i.
template <class InfoOf>
int FillLine(TVContainer* Line, const TVBlockList& Blocks, InfoOf infoOf, TTextInfoArray& LineInfos, int Index,
             bool& TooWide, bool Flag) {
  const int n = static_cast<int>(Blocks.size());
  // With no blocks, TooWide and LineInfos keep their old values.
  if (Blocks.empty()) return Index;
  TooWide = false;
  if (Index < 0) Index = 0;
  const bool wasEmpty = Line->Contents.empty();
  double x = 0;
  if (wasEmpty) {
    if (Flag && Index < n && Blocks[Index] && !AsSpace(Blocks[Index])) {
      int end = Index;
      double w = WordWidth(Blocks, Index, &end);
      for (int j = end; j < n && IsBreakingSpace(Blocks[j]); ++j) w += AsSpace(Blocks[j])->NaturalWidth;
      TooWide = w > Line->Width;
    }
    LineInfos.Clear();
  } else {
    x = RightEdge(Line->Contents.back());
    // For a line begun earlier, TooWide means it is already past its width; with Flag set it then
    // takes further spaces but no further word.
    TooWide = x > Line->Width;
  }
  // The word being placed is measured once: from each of its blocks on, what is left of it is its width less the
  // blocks placed so far (words joined by non-breaking spaces can be thousands of blocks long).
  int wordEnd = -1;
  double wordLeft = 0;
  int i = Index;
  for (; i < n; ++i) {
    TVBlock* b = Blocks[i];
    if (!b) continue;
    if (TVSpace* s = AsSpace(b)) {
      s->Width = s->NaturalWidth;
      s->Disabled = false;
      // Spaces never end the line. With Flag set, one that would pass the right edge is still
      // placed but disabled, so the blanks at a break stay on the line before it. Without Flag no
      // width is tested.
      if (Flag) {
        if (x + s->Width > Line->Width) s->Disabled = true;
      } else if (s->Kind == cvBlock_EOP) {
        s->Disabled = true;
      }
      // Before wordEnd this can be just a non-breaking space, which was counted in the word's
      // width.
      if (i < wordEnd) wordLeft -= s->NaturalWidth;
      Place(Line, b, infoOf(i), LineInfos, x);
      continue;
    }
    if (Flag) {
      if (TooWide && !wasEmpty) break;
      if (TooWide && wasEmpty) {
        // The word wider than the line goes alone onto it, with the blanks after it.
        int end = i;
        WordWidth(Blocks, i, &end);
        while (end < n && IsBreakingSpace(Blocks[end])) ++end;
        // x is not tested against the width for the words here, so progress is certain even on a
        // very narrow line. TooWide stays true for the caller.
        for (int j = i; j < end; ++j) {
          TVBlock* w = Blocks[j];
          if (!w) continue;
          if (TVSpace* s = AsSpace(w)) {
            s->Width = s->NaturalWidth;
            s->Disabled = IsBreakingSpace(w) && x + s->Width > Line->Width;
          }
          Place(Line, w, infoOf(j), LineInfos, x);
        }
        return end;
      }
      // x + wordLeft stays the same throughout a word, so a word is taken whole or not at all. At
      // x 40 with blocks of 30 and 20 the sum is 90; after the first block it is 70 + 20, again
      // 90.
      if (i >= wordEnd) wordLeft = WordWidth(Blocks, i, &wordEnd);
      if (x + wordLeft > Line->Width) break;
      wordLeft -= b->Width;
    }
    Place(Line, b, infoOf(i), LineInfos, x);
  }
  // The first block not placed, where the next line has to start, or n when all were taken.
  return i;
}

}  // namespace

// Returns newly allocated blocks that the caller must take over. With a null run or document the
// list is empty and Info is unchanged.
TVBlockList TUCharsToVBlocks(TUChars* Chars, TVDocument* Doc, TTextInfo& Info, int StartPos) {
  TVBlockList out;
  if (!Chars || !Doc) return out;
  Doc->SetFont(Chars->Size, Chars->Font, Chars->Bold, Chars->Italic);
  // Rounds to a whole height in Doc itself, halves upwards: 12.5 becomes 13.
  Doc->FontHeight = std::floor(Doc->FontHeight + 0.5);
  Info = TTextInfo{Doc->FontAscent, Doc->FontHeight,
                   static_cast<std::uint8_t>(TUVAlignTypeToOffsetType(Chars->VAlign))};
  // Kept with the run for when its cut blocks are reused.
  if (TTextInfo* kept = Chars->ParagraphInfo.Get<TTextInfo>())
    *kept = Info;
  else
    Chars->ParagraphInfo.Set(Info);
  // Just the blocks are scaled; Info keeps the full-size metrics, and DistributeVBlocksV uses the
  // difference to lower a subscript.
  const double scale = (Chars->VAlign == cuVAlign_Sub || Chars->VAlign == cuVAlign_Super) ? 0.6 : 1.0;
  const std::string& text = Chars->Text;
  if (text == "\r") {
    auto* eop = new TVSpace;
    eop->Kind = cvBlock_EOP;
    eop->Index = 0;
    NewBlock(eop, Chars, scale, Doc);
    out.push_back(eop);
    return out;
  }
  const int n = static_cast<int>(text.size());
  int wordStart = std::clamp(StartPos, 0, n);
  out.reserve(2 * static_cast<std::size_t>(std::count(text.begin() + wordStart, text.end(), ' ')) + 2);
  auto addWord = [&](int first, int last) {
    if (last < first) return;
    auto* w = new TVText;
    w->Kind = cvBlock_UChars;
    w->StartIndex = first;
    w->EndIndex = last;
    NewBlock(w, Chars, scale, Doc);
    out.push_back(w);
  };
  // Indexes count from the start of the whole text, and a word's EndIndex is inclusive. "ab  c"
  // gives word 0-1, spaces 2 and 3, and word 4-4; between the two blanks addWord gets 3 and 2 and
  // adds nothing.
  for (int i = wordStart; i < n; ++i) {
    const char c = text[static_cast<std::size_t>(i)];
    if (c != ' ' && c != '\n') continue;
    addWord(wordStart, i - 1);
    auto* s = new TVSpace;
    // A '\n' becomes a non-breaking space, so the words on both sides of it are kept together when
    // lines are filled.
    s->Kind = c == ' ' ? cvBlock_Whitespace : cvBlock_Nbsp;
    s->Index = i;
    NewBlock(s, Chars, scale, Doc);
    out.push_back(s);
    wordStart = i + 1;
  }
  addWord(wordStart, n - 1);
  return out;
}

int AddToLine(TVContainer* Line, const TVBlockList& Blocks, const TTextInfoArray& Infos, TTextInfoArray& LineInfos,
              int Index, bool& TooWide, bool Flag) {
  return FillLine(Line, Blocks, [&](int i) { return Infos.At(i); }, LineInfos, Index, TooWide, Flag);
}

int AddToLine(TVContainer* Line, const TVBlockList& Blocks, const TTextInfo& Info, TTextInfoArray& LineInfos,
              int Index, bool& TooWide, bool Flag) {
  return FillLine(Line, Blocks, [&](int) { return Info; }, LineInfos, Index, TooWide, Flag);
}

// True when the block was placed, which includes a block too wide for an empty line; false for
// null or when there is no room.
bool AddToLine(TVContainer* Line, TVBlock* Block, const TTextInfo& Info, TTextInfoArray& LineInfos, bool& TooWide,
               bool Flag) {
  if (!Block) return false;
  const TVBlockList one{Block};
  return AddToLine(Line, one, Info, LineInfos, 0, TooWide, Flag) == 1;
}

// Spaces after the last non-space child are left out of the alignment: they are disabled and laid
// out behind it, so they can hang over the right edge. Widths are set back to natural where an
// earlier justification may have stretched them.
void DistributeVBlocksH(TUHAlignType HAlign, TVContainer* Line) {
  const plix::TLayoutTreeEdit edit(Line);
  TVChildList& c = Line->Contents;
  const int n = static_cast<int>(c.size());
  int last = -1;
  for (int i = n - 1; i >= 0; --i)
    if (c[i] && !AsSpace(c[i])) {
      last = i;
      break;
    }
  auto natural = [](TVBlock* b, bool disabled) {
    if (TVSpace* s = AsSpace(b)) {
      s->Width = s->NaturalWidth;
      s->Disabled = disabled;
    }
  };
  auto trailing = [&](double x) {
    for (int i = last + 1; i < n; ++i) {
      if (!c[i]) continue;
      natural(c[i], true);
      c[i]->X = x;
      x += c[i]->Width;
    }
  };
  const double width = Line->Width;
  switch (HAlign) {
    case cuHAlign_Left: {
      double x = 0;
      for (TVBlock* b : c) {
        if (!b) continue;
        natural(b, false);
        b->X = x;
        x += b->Width;
      }
      for (int i = last + 1; i < n; ++i)
        if (TVSpace* s = AsSpace(c[i])) s->Disabled = true;
      break;
    }
    case cuHAlign_Right: {
      double x = width;
      // Runs backwards from the right edge: at width 100, blocks of 30, 10 and 20 get X 40, 70 and
      // 80.
      for (int i = last; i >= 0; --i) {
        if (!c[i]) continue;
        natural(c[i], false);
        x -= c[i]->Width;
        c[i]->X = x;
      }
      trailing(width);
      break;
    }
    case cuHAlign_Center: {
      double total = 0;
      for (int i = 0; i <= last; ++i) {
        if (!c[i]) continue;
        natural(c[i], false);
        total += c[i]->Width;
      }
      double x = last < 0 ? width / 2 : (width - total) / 2;
      for (int i = 0; i <= last; ++i) {
        if (!c[i]) continue;
        c[i]->X = x;
        x += c[i]->Width;
      }
      trailing(x);
      break;
    }
    case cuHAlign_Justify:
    // Both kinds are treated alike here, so the caller has to choose another alignment for a line
    // that should not be stretched.
    case cuHAlign_Justify_All: {
      int gaps = 0, anchors = 0;
      double anchorWidth = 0, others = 0;
      for (int i = 0; i <= last; ++i) {
        TVBlock* b = c[i];
        if (!b) continue;
        if (IsBreakingSpace(b)) {
          ++gaps;
          if (b->Kind == cvBlock_Anchor && anchors++ == 0) anchorWidth = AsSpace(b)->NaturalWidth;
        } else {
          others += b->Width;
        }
      }
      double x = 0;
      if (gaps == 0) {
        for (int i = 0; i <= last; ++i) {
          if (!c[i]) continue;
          c[i]->X = x;
          x += c[i]->Width;
        }
      } else {
        // The breaking spaces share what the other blocks leave: width 100 and others 70 give
        // three gaps 10 each. If one of them is an anchor of natural width 16, it keeps 16 and the
        // other two get (100 - 70 - 16) / 2 = 7.
        double gap = (width - others) / gaps;
        double anchorGap = gap;
        if (anchors > 0 && anchorWidth > gap) {
          anchorGap = anchorWidth;
          // Every gap an anchor: nothing is left to stretch.
          if (gaps > anchors) gap = (width - others - anchorWidth * anchors) / (gaps - anchors);
        }
        for (int i = 0; i <= last; ++i) {
          TVBlock* b = c[i];
          if (!b) continue;
          if (TVSpace* s = AsSpace(b)) {
            s->Disabled = false;
            if (s->Kind == cvBlock_Anchor)
              s->Width = anchorGap;
            else if (s->Kind != cvBlock_Nbsp)
              s->Width = gap;
          }
          b->X = x;
          x += b->Width;
        }
      }
      trailing(x);
      break;
    }
    default: break;
  }
}

// The first pass finds the line's height and the text's place in it, the second sets each Y. T is
// the space above the text, TH and TA the height and ascent of the tallest text, H the line
// height, and B the tallest block standing on the baseline. An anchor is not text-like and is
// handled as an inline block.
void DistributeVBlocksV(TTextInfoArray& LineInfos, TVContainer* Line) {
  const plix::TLayoutTreeEdit edit(Line);
  TVChildList& c = Line->Contents;
  const int n = static_cast<int>(c.size());
  auto textLike = [](const TVBlock* b) {
    return b->Kind == cvBlock_UChars || b->Kind == cvBlock_UFile || b->Kind == cvBlock_Whitespace ||
           b->Kind == cvBlock_EOP || b->Kind == cvBlock_Nbsp;
  };
  double H = 0, T = 0, TH = 0, TA = 0, B = 0;
  for (int i = 0; i < n; ++i) {
    const TVBlock* b = c[i];
    if (!b) continue;
    const TTextInfo info = LineInfos.At(i);
    if (textLike(b)) {
      if (info.Height > TH) {
        // Taller text uses up the space that a subscript block had forced above it, so T shrinks
        // by the growth, down to 0.
        T = std::max(T - (info.Height - TH), 0.0);
        TH = info.Height;
        TA = info.Ascent;
        H = std::max(H, TH);
      }
      continue;
    }
    switch (info.OffsetKind) {
      case 1:
        if (b->Height > T + TH) {
          H += b->Height - (T + TH);
          T = b->Height - TH;
        }
        break;
      case 2:
        if (b->Height > H - T) H = b->Height + T;
        break;
      default: B = std::max(B, b->Height); break;
    }
  }
  // Done after the loop because TA is final only then. With text of height 20 and ascent 15, a
  // block of 40 raises H to 45 and T to 25; the block then gets Y 0 and the text Y 25.
  if (T + TA < B) {
    H += B - (T + TA);
    T = B - TA;
  }
  Line->LineInfo = TLineInfo{T, TH, TA};
  Line->Height = H;
  for (int i = 0; i < n; ++i) {
    TVBlock* b = c[i];
    if (!b) continue;
    const TTextInfo info = LineInfos.At(i);
    if (textLike(b)) {
      b->Y = T + TA - info.Ascent;
      // Puts the bottom of the smaller text level with its full-size height: 20 against a block of
      // 12 moves it down by 8.
      if (info.OffsetKind == 1) b->Y += info.Height - b->Height;
    } else if (info.OffsetKind == 1) {
      b->Y = T + TH - b->Height;
    } else if (info.OffsetKind == 2) {
      b->Y = T;
    } else {
      b->Y = T + TA - b->Height;
    }
  }
}

// LineInfos changes its meaning on success: it comes in with the line's infos and goes out with
// those of the returned blocks. These have no parent any more, so the caller must place or release
// them. With nullopt, line and infos are unchanged.
std::optional<TVBlockList> RebuildLine(TVContainer* Line, TUHAlignType HAlign, TTextInfoArray& LineInfos) {
  TVChildList& c = Line->Contents;
  if (c.empty() || RightEdge(c.back()) <= Line->Width) return std::nullopt;
  // The first child stays: a line whose first word alone is too wide keeps it, or it would never be placed.
  int cut = -1;
  for (int i = 1; i < static_cast<int>(c.size()); ++i)
    if (c[i] && !AsSpace(c[i]) && RightEdge(c[i]) >= Line->Width) {
      cut = i;
      break;
    }
  if (cut < 0) return std::nullopt;
  TVBlockList moved(c.begin() + cut, c.end());
  plix::ContainerChanged(Line);
  c.erase(c.begin() + cut, c.end());
  TTextInfoArray movedInfos;
  // Copied before SetCount, after which At would give zero records for these indexes. With five
  // children and cut 3, two infos move and three stay for the distribution below.
  for (int i = cut; i < cut + static_cast<int>(moved.size()); ++i) movedInfos.Add(LineInfos.At(i));
  for (TVBlock* b : moved)
    if (b) b->Parent = nullptr;
  LineInfos.SetCount(cut);
  DistributeVBlocksV(LineInfos, Line);
  DistributeVBlocksH(HAlign, Line);
  LineInfos = movedInfos;
  return moved;
}

namespace {
void TakeAreaColour(TVBlock* Block, TVContainer* Area) {
  // A copy made when the block is added; a later change of the area's colour does not reach it
  // through here.
  if (auto* c = dynamic_cast<TVContainer*>(Block); c && c->Transparent) c->BgColor = Area->BgColor;
}
}  // namespace

void AddAndSet(TVBlock* Block, TVContainer* Area, int Index) {
  Area->Add(Block, Index);
  TakeAreaColour(Block, Area);
}

// In replace mode, Index 3 and Limit 4 let two lines overwrite slots 3 and 4. The third is
// inserted at 5 and Limit rises to 5, so with Index then at 6 further lines are inserted too.
void AddAndSet(TVBlock* Block, TVContainer* Area, TContentsFillMode& Mode) {
  if (Mode.Kind == pkFill_Add) {
    Area->Add(Block, -1);
  } else if (Mode.Limit < Mode.Index || !Area->Replace(Block, Mode.Index)) {
    Area->Add(Block, Mode.Index);
    if (Mode.Limit < Mode.Index) ++Mode.Limit;
  }
  ++Mode.Index;
  TakeAreaColour(Block, Area);
}
