// Drawing of the laid-out tree: into the document's off-screen view (Render, for the screen) and onto a host canvas
// (RenderToCanvas, for printing and previews). Every block records the pixel box it was drawn at, which the hit
// test and the host's overlays read afterwards.

#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <tuple>
#include <vector>

#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Plix_SDK_BitmapRegistry.h"
#include "Plix_SDK_OleRegistry.h"
#include "Plix_SDK_Plix.h"
#include "Plix_SDK_Utils.h"

using platform::TCanvas;
using platform::TColor;

namespace {

// Unit name given to EObservedException and NotifyExceptionObserver, next to the name of the
// routine that failed.
const char kUnit[] = "Plix_SDK_Plix";
// The property of a control that tells whether the last Render drew it.
const char kTagProperty[] = "Tag";

// Floor(v + 0.5) as a pixel, kept inside the int range (a non-finite value gives 0).
int Px(double v) {
  // Halves go up for negative values too: Px(2.5) is 3 and Px(-2.5) is -2, so moving a box by
  // whole pixels does not change how it rounds.
  const double r = std::floor(v + 0.5);
  if (!std::isfinite(r)) return 0;
  // The clamp must come before the cast, because converting a double outside the int range is
  // undefined. The limit of 1e9 also lets two results be added, as in position plus width, without
  // leaving the int range.
  return static_cast<int>(std::clamp(r, -1.0e9, 1.0e9));
}

TColor ColorOf(TUColor c) { return TUColorToTColor(c); }
TColor ColorOf(TTrueColor c) { return TTrueColorToTColor(c); }

// The characters From..To (exclusive) of a word drawn from x with the font's advances that fall within the pixels
// [Left, Right), and the x of the first; a short word is drawn whole.
struct TVisiblePart {
  // Half-open range of bytes in the word. From equals To when no character falls within the
  // columns.
  std::size_t From = 0, To = 0;
  int X = 0;
};
TVisiblePart VisiblePart(std::string_view Word, int X, int Left, int Right, const platform::TFontMetrics& M) {
  const std::size_t n = Word.size();
  // Words up to 64 bytes and an empty column range skip the search and come back whole, starting
  // at X.
  if (n <= 64 || Left >= Right) return {0, n, X};
  std::size_t i = 0;
  // The pen is 64 bits wide, since the advances of a very long word could add up past the int
  // range.
  std::int64_t pen = X;
  // Skips characters that end at or before Left. With advances of 10, X = -25 and Left = 0,
  // characters 0 and 1 end at -15 and -5 and are skipped; character 2 ends at 5, so From is 2 and
  // its x is -5. The cast to unsigned char keeps the table index from going negative for bytes
  // above 127.
  while (i < n && pen + M.Advance[static_cast<unsigned char>(Word[i])] <= Left)
    pen += M.Advance[static_cast<unsigned char>(Word[i++])];
  TVisiblePart part{i, i, static_cast<int>(std::clamp<std::int64_t>(pen, INT_MIN, INT_MAX))};
  while (i < n && pen < Right) pen += M.Advance[static_cast<unsigned char>(Word[i++])];
  // A character that starts before Right and ends beyond it is still included.
  part.To = i;
  return part;
}

// The pixel box on the view; true when it overlaps the view.
bool PlaceOnView(TVBlock& B, double BaseX, double BaseY, const TVDocument& Doc) {
  const double s = Doc.Scale_PPL;
  // The base and the box are stored even when the result is false, so a block outside the view has
  // a current position too.
  B.LastBaseX = BaseX;
  B.LastBaseY = BaseY;
  B.LastPxX = Px((BaseX + B.X - Doc.XPos) * s);
  B.LastPxY = Px((BaseY + B.Y - Doc.YPos) * s);
  // The size is the difference of two rounded edges, so neighbours that touch add up without gaps.
  // At scale 1.5, blocks of width 1 at X = 1 and X = 2 get 3 - 2 = 1 and 5 - 3 = 2 pixels,
  // together the 3 pixels of the whole stretch.
  B.LastPxWidth = Px((B.X + B.Width) * s) - Px(B.X * s);
  B.LastPxHeight = Px((B.Y + B.Height) * s) - Px(B.Y * s);
  const int vw = Doc.View ? Doc.View->Width() : 0, vh = Doc.View ? Doc.View->Height() : 0;
  // The comparisons are strict: a box that merely touches an edge, such as x = -10 with width 10,
  // does not count as visible.
  B.LastVisible = B.LastPxX + B.LastPxWidth > 0 && B.LastPxX < vw && B.LastPxY + B.LastPxHeight > 0 &&
                  B.LastPxY < vh;
  return B.LastVisible;
}

// The pixel box on the canvas; true when it overlaps the canvas's clip rectangle.
bool PlaceOnCanvas(TVBlock& B, double BaseX, double BaseY, const TVDocument& Doc) {
  const double s = Doc.CanvasScale;
  B.LastBaseX = BaseX;
  B.LastBaseY = BaseY;
  // The region's origin is taken off in layout units before scaling, while CanvasLeft and
  // CanvasTop are canvas pixels and are added after rounding.
  B.LastPxX = Px((BaseX + B.X - Doc.CanvasRegionX) * s) + Doc.CanvasLeft;
  B.LastPxY = Px((BaseY + B.Y - Doc.CanvasRegionY) * s) + Doc.CanvasTop;
  // Here the size is rounded by itself and does not depend on the position, unlike in PlaceOnView:
  // at scale 1.5 a block of width 1 is 2 pixels wide wherever it stands.
  B.LastPxWidth = Px(s * B.Width);
  B.LastPxHeight = Px(s * B.Height);
  const platform::TRect& c = Doc.CanvasClipRect;
  B.LastVisible = B.LastPxX + B.LastPxWidth > c.Left && B.LastPxX < c.Right && B.LastPxY + B.LastPxHeight > c.Top &&
                  B.LastPxY < c.Bottom;
  return B.LastVisible;
}

bool IsContainer(const TVBlock& B) { return B.AsContainer() != nullptr; }

// The debug frames and the contents link of a drawn block.
void DebugOnView(const TVBlock& B, TVDocument& Doc) {
  // Doc.View is used without a test, so callers must have checked it, as the Draw methods do
  // before placing the block.
  TView& v = *Doc.View;
  if (IsContainer(B)) {
    // A container's frame lies one pixel outside its box, because the face is filled after this
    // call and would cover a frame drawn on the box itself.
    if (Doc.DebugDrawContainerFrames)
      v.DrawFrame(B.LastPxX - 1, B.LastPxY - 1, B.LastPxWidth + 2, B.LastPxHeight + 2, ColorOf(TrueLRed));
  } else if (Doc.DebugDrawNonContainerFrames) {
    v.DrawFrame(B.LastPxX, B.LastPxY, B.LastPxWidth, B.LastPxHeight, ColorOf(TrueLBlue));
  }
  // The parent's pixel position is already current, since a container places itself before it
  // draws its children.
  if (Doc.DebugDrawContentsLinks && B.Parent)
    v.DrawLine(B.LastPxX - 1, B.LastPxY - 1, B.Parent->LastPxX, B.Parent->LastPxY, ColorOf(TrueLGreen));
}

// Leaves the canvas with a changed brush and pen. Later steps that fill or write text set the
// brush they need themselves.
void DebugOnCanvas(const TVBlock& B, TVDocument& Doc) {
  TCanvas& c = *Doc.Canvas;
  const bool container = IsContainer(B);
  if ((container && Doc.DebugDrawContainerFrames) || (!container && Doc.DebugDrawNonContainerFrames)) {
    c.Brush.Style = platform::bsSolid;
    c.Brush.Color = ColorOf(container ? TrueLRed : TrueLBlue);
    if (container)
      c.FrameRect(platform::Bounds(B.LastPxX - 1, B.LastPxY - 1, B.LastPxWidth + 2, B.LastPxHeight + 2));
    else
      c.FrameRect(platform::Bounds(B.LastPxX, B.LastPxY, B.LastPxWidth, B.LastPxHeight));
  }
  if (Doc.DebugDrawContentsLinks && B.Parent) {
    c.Pen.Color = ColorOf(TrueLGreen);
    c.Pen.Width = 1;
    c.Pen.Style = platform::psSolid;
    c.Pen.Mode = platform::pmCopy;
    c.MoveTo(B.LastPxX - 1, B.LastPxY - 1);
    c.LineTo(B.Parent->LastPxX, B.Parent->LastPxY);
  }
}

// A filled rectangle on either target.
struct TTarget {
  // Callers set one of the two pointers and leave the other null; with both set, View would be
  // used.
  TView* View = nullptr;
  TCanvas* Canvas = nullptr;
  void Fill(int x, int y, int w, int h, TColor color) const {
    // Empty and negative sizes are dropped here, so the callers can pass computed sizes without
    // checking them.
    if (w <= 0 || h <= 0) return;
    if (View) {
      View->DrawBlock(x, y, w, h, color);
    } else if (Canvas) {
      Canvas->Brush.Style = platform::bsSolid;
      Canvas->Brush.Color = color;
      Canvas->FillRect(platform::Bounds(x, y, w, h));
    }
  }
};

// Fill, borders and hairlines of a drawn container, at the scale of the target.
void DrawContainerFace(const TVContainer& C, const TVDocument& Doc, const TTarget& T, double Scale) {
  // Works from the pixel box stored by the placing step, so the container must have been placed
  // for the same target first. The background comes first, then left, right, top and bottom; where
  // sides meet in a corner, the later one covers the earlier.
  const int x = C.LastPxX, y = C.LastPxY, w = C.LastPxWidth, h = C.LastPxHeight;
  if (!C.Transparent) T.Fill(x, y, w, h, ColorOf(C.BgColor));
  const TColor hair = ColorOf(SemiColor(C.BgColor, TrueBlack));
  // Bar width and whether a second bar is drawn, or 0 when the side shows no bar.
  auto bar = [&](TUSideType side, bool& twin) {
    twin = false;
    // Written as a negated comparison so that a NaN width also counts as no border.
    if (!C.HasBorder[side] || !(C.BorderWidth[side] > 0)) return 0;
    switch (C.BorderStyle[side]) {
      // A border with a positive width keeps at least one pixel, however small the scale.
      case cuBorder_Solid: return std::max(1, Px(C.BorderWidth[side] * Scale));
      // A double border is split into bar, gap and bar of a third each: a width of 6 at scale 1
      // gives bars of 2 pixels, the second one starting 4 pixels in.
      case cuBorder_Double: twin = true; return std::max(1, Px(C.BorderWidth[side] * Scale / 3));
      case cuBorder_None: break;
    }
    return 0;
  };
  auto hairline = [&](TUSideType side) {
    // This condition excludes the one in bar: a hairline needs width 0 or style none, a bar needs
    // a positive width and a solid or double style. A side therefore gets one or the other.
    return Doc.DrawFrames && C.HasBorder[side] && (C.BorderWidth[side] == 0 || C.BorderStyle[side] == cuBorder_None);
  };
  bool twin = false;
  // Left
  if (const int b = bar(cuSide_Left, twin)) {
    const TColor col = ColorOf(C.BorderColor[cuSide_Left]);
    T.Fill(x, y, b, h, col);
    // Starting at 2 * b leaves a gap as wide as one bar between the two.
    if (twin) T.Fill(x + 2 * b, y, b, h, col);
  }
  if (hairline(cuSide_Left)) T.Fill(x, y, 1, h, hair);
  // Right
  if (const int b = bar(cuSide_Right, twin)) {
    const TColor col = ColorOf(C.BorderColor[cuSide_Right]);
    T.Fill(x + w - b, y, b, h, col);
    // Mirror image of the left side: with w = 100 and b = 2 the outer bar starts at 98 and the
    // inner one at 94, which leaves 96 and 97 free.
    if (twin) T.Fill(x + w - 3 * b, y, b, h, col);
  }
  if (hairline(cuSide_Right)) T.Fill(x + w - 1, y, 1, h, hair);
  // Top
  if (const int b = bar(cuSide_Top, twin)) {
    // Top and bottom bars run over the full width and so take the corners from the side bars.
    const TColor col = ColorOf(C.BorderColor[cuSide_Top]);
    T.Fill(x, y, w, b, col);
    if (twin) T.Fill(x, y + 2 * b, w, b, col);
  }
  if (hairline(cuSide_Top)) T.Fill(x, y, w, 1, hair);
  // Bottom
  if (const int b = bar(cuSide_Bottom, twin)) {
    const TColor col = ColorOf(C.BorderColor[cuSide_Bottom]);
    T.Fill(x, y + h - b, w, b, col);
    if (twin) T.Fill(x, y + h - 3 * b, w, b, col);
  }
  if (hairline(cuSide_Bottom)) T.Fill(x, y + h - 1, w, 1, hair);
}

// Gives null when the block has no object or the object is not a text run; callers use that as
// their test.
const TUChars* RunOf(const TVBlock& B) { return dynamic_cast<const TUChars*>(B.UObject); }

// The underline bar of a word or space.
void Underline(const TVBlock& B, double UnderlinePos, double UnderlineHeight, double Scale, TColor Color,
               const TTarget& T) {
  // The bar's offset is measured from the top of the block's box, and its height is at least one
  // pixel so that it stays visible at small scales.
  T.Fill(B.LastPxX, B.LastPxY + Px(UnderlinePos * Scale), B.LastPxWidth, std::max(1, Px(UnderlineHeight * Scale)),
         Color);
}

// The glass tint over the block's columns for the full height of its line.
void SourceGlass(const TVBlock& B, TVDocument& Doc) {
  if (!Doc.DrawSourceBackground || !B.UObject || B.UObject->Source.empty()) return;
  // Taking top and height from the line gives blocks of different heights an even band. A block
  // that is not directly in a line uses its own box.
  const TVBlock* line = B.Parent && B.Parent->Kind == cvBlock_Line ? B.Parent : &B;
  Doc.View->DrawGlass(B.LastPxX, line->LastPxY, B.LastPxWidth, line->LastPxHeight, ColorOf(TrueBtnFace));
}

// The canvas font of a run at a size in pixels.
void SetCanvasFont(TCanvas& C, const std::string& Name, int Size, bool Bold, bool Italic, TColor Color,
                   int Charset) {
  C.Font.Name = Name;  // the platform's alias table resolves it (" CYR" names included), as for measuring
  // Set before the font metrics or text widths of the canvas are read, since those depend on the
  // font chosen here.
  C.Font.Size = std::max(0, Size);
  C.Font.Bold = Bold;
  C.Font.Italic = Italic;
  // The font's own underline stays off because Underline draws the bar from the block's measured
  // position and height.
  C.Font.Underline = false;
  C.Font.StrikeOut = false;
  C.Font.Color = Color;
  C.Font.Charset = Charset;
  // With a clear brush the text does not paint a background over what is already drawn.
  C.Brush.Style = platform::bsClear;
}

// The image a picture block shows, fetched again from the registry.
const QImage* FetchBitmap(TVImage& Img, const TVDocument& Doc) {
  // A UImage block overwrites its stored pointer on each drawing, so it follows the registry's
  // current picture; without a registry or a TUImage it becomes null. Other kinds keep the Bitmap
  // they have.
  if (Img.Kind == cvBlock_UImage) {
    auto* image = dynamic_cast<TUImage*>(Img.UObject);
    Img.Bitmap = (Doc.BitmapRegistry && image) ? Doc.BitmapRegistry->BitmapOf(image) : nullptr;
  }
  // An empty QImage is treated like a missing one, and the callers then draw nothing.
  return Img.Bitmap && !Img.Bitmap->isNull() ? Img.Bitmap : nullptr;
}

// At scale 1, an attachment icon or a picture of automatic width and height is shown at its natural size.
bool NaturalSize(const TVImage& Img, double Scale) {
  // The comparison is exact: even a scale of 0.999 takes the stretched path.
  if (Scale != 1.0) return false;
  if (Img.Kind == cvBlock_UAttach) return true;
  const auto* block = dynamic_cast<const TUBlock*>(Img.UObject);
  // Both dimensions must be automatic; a picture with one fixed dimension is stretched to the size
  // the layout gave it.
  return block && block->Width.SizeType == cuSize_Auto && block->Height.SizeType == cuSize_Auto;
}

// The stretched size is computed from Width and Height and not from LastPxWidth, which on the view
// varies with the position. A width of 21 at scale 1.5 always gives 32 pixels here, while
// PlaceOnView at X = 1 records 33 - 2 = 31.
void DrawImageOn(TCanvas& C, TVImage& Img, const QImage& Bmp, double Scale) {
  if (NaturalSize(Img, Scale))
    C.Draw(Img.LastPxX, Img.LastPxY, Bmp);
  else
    C.StretchDraw(platform::Bounds(Img.LastPxX, Img.LastPxY, Px(Scale * Img.Width), Px(Scale * Img.Height)), Bmp);
}

QWidget* ControlOf(const TVOle& Ole, const TVDocument& Doc) {
  auto* block = dynamic_cast<TUBlock*>(Ole.UObject);
  // When the block's own object is not a TUBlock, the parent's object is tried, so the control is
  // found for a block nested one level inside its container.
  if (!block && Ole.Parent) block = dynamic_cast<TUBlock*>(Ole.Parent->UObject);
  return Doc.OleRegistry && block ? Doc.OleRegistry->WinControlOf(block) : nullptr;
}

// Same lookup as in ControlOf, so the canvas handler receives the block that the control was found
// by.
TUBlock* BlockOf(const TVOle& Ole) {
  auto* block = dynamic_cast<TUBlock*>(Ole.UObject);
  if (!block && Ole.Parent) block = dynamic_cast<TUBlock*>(Ole.Parent->UObject);
  return block;
}

void RaiseNoMainBlock(const char* Routine) {
  throw EObservedException("OEGeneral_InternalError", kUnit, Routine, {"MainBlock = nil"});
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Containers

bool TVContainer::Draw(double BaseX, double BaseY, TVDocument* Doc) {
  // PlaceOnView has to run even for a container that turns out to be hidden, because it updates
  // the box and LastVisible. The children are not visited in that case, so ResetLastVisible deals
  // with their flags, and DescendantsHidden spares that walk when they are hidden already.
  if (!Doc || !Doc->View || !PlaceOnView(*this, BaseX, BaseY, *Doc)) {
    if (!DescendantsHidden) ResetLastVisible();
    return false;
  }
  // Cleared before the children are drawn, so that the reset runs again when the container next
  // leaves the view.
  DescendantsHidden = false;
  DebugOnView(*this, *Doc);
  DrawContainerFace(*this, *Doc, TTarget{Doc->View, nullptr}, Doc->Scale_PPL);
  // The container's own base is passed on; DrawChildren adds X and Y itself, and adding them here
  // would shift the children twice.
  DrawChildren(BaseX, BaseY, Doc, true);
  return true;
}

bool TVContainer::DrawToCanvas(double BaseX, double BaseY, TVDocument* Doc) {
  // Same sequence as in Draw, with the canvas clip rectangle deciding visibility. Both passes
  // write the same LastPx fields and the same DescendantsHidden flag.
  if (!Doc || !Doc->Canvas || !PlaceOnCanvas(*this, BaseX, BaseY, *Doc)) {
    if (!DescendantsHidden) ResetLastVisible();
    return false;
  }
  DescendantsHidden = false;
  DebugOnCanvas(*this, *Doc);
  DrawContainerFace(*this, *Doc, TTarget{nullptr, Doc->Canvas}, Doc->CanvasScale);
  DrawChildren(BaseX, BaseY, Doc, false);
  return true;
}

// Draws the children that meet the target's vertical band and clears the visible state of those
// that no longer do. Long documents depend on this: the work follows what is on screen and not the
// length of Contents.
void TVContainer::DrawChildren(double BaseX, double BaseY, TVDocument* Doc, bool OnView) {
  const double bx = BaseX + X, by = BaseY + Y;
  auto draw = [&](TVBlock* child) {
    if (!child) return;
    if (OnView)
      child->Draw(bx, by, Doc);
    else
      child->DrawToCanvas(bx, by, Doc);
  };
  const std::size_t n = Contents.size();
  std::size_t from = 0, to = n;
  const double s = OnView ? Doc->Scale_PPL : Doc->CanvasScale;
  // The band needs a division by the scale. With a zero, negative or non-finite scale the range
  // stays 0 to n and each child decides for itself.
  if (s > 0 && std::isfinite(s)) {
    // The band of the target in this container's coordinates, widened by two pixels against rounding.
    double top = 0, bottom = 0;
    if (OnView) {
      // For example, YPos = 300, a container at 250, a view 600 pixels high and scale 2 give the
      // band 50 to 350, and the margin of 2 / 2 = 1 widens it to 49 to 351.
      top = Doc->YPos - by;
      bottom = top + Doc->View->Height() / s;
    } else {
      // The clip rectangle is in canvas pixels, so CanvasTop is taken off before dividing by the
      // scale.
      const double origin = Doc->CanvasRegionY - by;
      top = origin + (Doc->CanvasClipRect.Top - Doc->CanvasTop) / s;
      bottom = origin + (Doc->CanvasClipRect.Bottom - Doc->CanvasTop) / s;
    }
    const double margin = 2.0 / s;
    std::tie(from, to) = ChildrenInBand(top - margin, bottom + margin);
  }
  // The children drawn last time that are outside the band now are placed again, which hides them; without a last
  // draw of this tree every child outside the band is hidden.
  std::size_t lastFrom = 0, lastTo = 0;
  // Drawing a child outside the band makes its placing step fail, which clears LastVisible. If 10
  // to 20 was drawn last and 15 to 25 is due now, the first loop visits 10 to 14 and the second
  // none; when scrolling back, the second loop does the work. The min and max also cover a jump
  // where the two ranges do not overlap.
  if (DrawnRange(lastFrom, lastTo)) {
    for (std::size_t i = lastFrom; i < std::min(lastTo, from); ++i) draw(Contents[i]);
    for (std::size_t i = std::max(lastFrom, to); i < lastTo; ++i) draw(Contents[i]);
  } else if (from > 0 || to < n) {
    // Only a band search gives a part of the list, and its index knows the children that can need hiding.
    if (const TVBandIndex* x = BandIndexNow())
      for (std::size_t i : x->Shown) {
        TVBlock* child = i < n && (i < from || i >= to) ? Contents[i] : nullptr;
        if (!child) continue;
        // The flag is cleared without placing the child, so its stored pixel box keeps the old
        // values and means nothing while LastVisible is false.
        child->LastVisible = false;
        if (TVContainer* c = child->AsContainer(); c && !c->DescendantsHidden) c->ResetLastVisible();
      }
  }
  // Runs in list order after the hiding step, so a later child is painted over an earlier one
  // where they overlap.
  for (std::size_t i = from; i < to; ++i) draw(Contents[i]);
  // The range holds indexes into Contents and makes sense only while the tree is unchanged, which
  // is why the layout generation is stored with it.
  DrawnFrom = from;
  DrawnTo = to;
  DrawnGeneration = plix::LayoutTreeGeneration();
}

// ---------------------------------------------------------------------------------------------------------------
// Words and attachment captions

bool TVText::Draw(double BaseX, double BaseY, TVDocument* Doc) {
  if (!Doc || !Doc->View || !PlaceOnView(*this, BaseX, BaseY, *Doc)) return false;
  DebugOnView(*this, *Doc);
  TView& v = *Doc->View;
  const double s = Doc->Scale_PPL;
  if (Kind == cvBlock_UFile) {
    const auto* file = dynamic_cast<const TUFile*>(UObject);
    // A caption has no run, so its font comes from the document's attachment settings, and the
    // text is the file name without its path.
    const int size = Px(s * Doc->AttachFontSize);
    if (file && size > 0) {
      v.SetFont(size, Doc->AttachFontName, Doc->FontCharSet, false, false, false, ColorOf(TrueBlack));
      v.Print(LastPxX, LastPxY, platform::ExtractFileName(file->Name));
    }
  } else if (const TUChars* run = RunOf(*this)) {
    const std::string word = WordText();
    // A size that rounds to 0 suppresses the text, but an underline is still drawn below.
    const int size = Px(s * run->Size * Scale);
    if (size > 0 && !word.empty()) {
      v.SetFont(size, run->Font, Doc->FontCharSet, run->Bold, run->Italic, false, ColorOf(run->Color));
      // Only the characters inside the view are printed (a glyph may reach a size beyond its advance).
      const int left = -2 * size, right = v.Width() + 2 * size;
      // Words whose width in the screen font equals the box, and single characters, take the
      // simpler path below. TextWidth relies on the font set just before.
      if (Doc->PreciseMetrics && word.size() > 1 && v.TextWidth(word) != LastPxWidth) {
        // The screen font's own advances differ from the measured ones: each character at its measured place.
        std::size_t i = 0;
        if (LastPxX < left) {
          // The distance to the left limit in layout units, to compare with CaretArray, which must
          // be ascending for the binary search. Caret k is the end of character k: with carets 10,
          // 20, 30 and a distance of 15 the result is 1, the character that spans 10 to 20.
          const double from = (left - LastPxX) / s;
          i = static_cast<std::size_t>(std::lower_bound(CaretArray.begin(), CaretArray.end(), from) -
                                       CaretArray.begin());
        }
        // The characters from i on up to the view's right edge, printed in one pass.
        static std::vector<int> xs;
        // The buffer is static and keeps its memory between calls, so positions from the previous
        // word must be removed first.
        xs.clear();
        const std::size_t first = i;
        for (; i < word.size(); ++i) {
          // Printing stops at a character whose starting caret was not measured; the array is not
          // read past its end.
          if (i > 0 && i - 1 >= CaretArray.size()) break;
          // Each position is rounded from the start of the word, so rounding errors do not add up
          // along it.
          const int cx = i == 0 ? LastPxX : LastPxX + Px(CaretArray[i - 1] * s);
          if (cx > right) break;
          xs.push_back(cx);
        }
        // The substring has exactly as many characters as there are positions in xs, which PrintAt
        // needs to pair them.
        if (!xs.empty()) v.PrintAt(xs.data(), LastPxY, std::string_view(word).substr(first, xs.size()));
      } else {
        const TVisiblePart part = VisiblePart(word, LastPxX, left, right, v.FontMetrics());
        v.Print(part.X, LastPxY, std::string_view(word).substr(part.From, part.To - part.From));
      }
    }
    // Stands outside the text branch and spans the whole box, so clipping the word's characters
    // does not shorten the bar.
    if (run->Underline) Underline(*this, UnderlinePos, UnderlineHeight, s, ColorOf(run->Color), TTarget{&v, nullptr});
  }
  if (Doc->DebugDrawCarets)
    for (double c : CaretArray) v.DrawVLine(LastPxX + Px(c * s), LastPxY, LastPxHeight, ColorOf(TrueYellow));
  // Comes last because the tint has to lie over the printed text.
  SourceGlass(*this, *Doc);
  return true;
}

// Differs from Draw in that the word is written with the canvas font's own advances, without the
// placing of single characters by CaretArray, and that no source tint is drawn.
bool TVText::DrawToCanvas(double BaseX, double BaseY, TVDocument* Doc) {
  if (!Doc || !Doc->Canvas || !PlaceOnCanvas(*this, BaseX, BaseY, *Doc)) return false;
  DebugOnCanvas(*this, *Doc);
  TCanvas& c = *Doc->Canvas;
  const double s = Doc->CanvasScale;
  if (Kind == cvBlock_UFile) {
    const auto* file = dynamic_cast<const TUFile*>(UObject);
    const int size = Px(s * Doc->AttachFontSize);
    if (file && size > 0) {
      SetCanvasFont(c, Doc->AttachFontName, size, false, false, ColorOf(TrueBlack), Doc->FontCharSet);
      c.TextOut(LastPxX, LastPxY, platform::ExtractFileName(file->Name));
    }
  } else if (const TUChars* run = RunOf(*this)) {
    const std::string word = WordText();
    const int size = Px(s * run->Size * Scale);
    if (size > 0 && !word.empty()) {
      SetCanvasFont(c, run->Font, size, run->Bold, run->Italic, ColorOf(run->Color), Doc->FontCharSet);
      // The metrics are read from the font that SetCanvasFont has just set; calling it later would
      // measure with the previous block's font.
      const TVisiblePart part =
          VisiblePart(word, LastPxX, Doc->CanvasClipRect.Left - 2 * size, Doc->CanvasClipRect.Right + 2 * size,
                      platform::Metrics(c.Font.Name, c.Font.Size, c.Font.Bold, c.Font.Italic));
      c.TextOut(part.X, LastPxY, std::string_view(word).substr(part.From, part.To - part.From));
    }
    if (run->Underline) Underline(*this, UnderlinePos, UnderlineHeight, s, ColorOf(run->Color), TTarget{nullptr, &c});
  }
  if (Doc->DebugDrawCarets)
    for (double cx : CaretArray)
      TTarget{nullptr, &c}.Fill(LastPxX + Px(cx * s), LastPxY, 1, LastPxHeight, ColorOf(TrueYellow));
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Blanks, non-breaking spaces, ends of paragraph and float anchors

namespace {

// The anchor picture centred horizontally at the top of the box, at natural size at scale 1, else scaled.
void DrawAnchor(const TVSpace& Sp, const QImage& Pic, double Scale, TCanvas& C) {
  if (Scale == 1.0) {
    // A picture wider than the box sticks out on both sides: 16 pixels in a box of 4 gives (4 -
    // 16) / 2 = -6, so it starts 6 pixels to the left.
    C.Draw(Sp.LastPxX + (Sp.LastPxWidth - Pic.width()) / 2, Sp.LastPxY, Pic);
    return;
  }
  const int w = Px(Pic.width() * Scale), h = Px(Pic.height() * Scale);
  const int left = Sp.LastPxX + (Sp.LastPxWidth - w) / 2;
  C.StretchDraw(platform::Rect(left, Sp.LastPxY, left + w, Sp.LastPxY + h), Pic);
}

// What a space shows, on either target: Print(x, glyph) and Width(glyph) of the target's current font.
template <class TPrint, class TWidth>
void DrawSpaceFace(const TVSpace& Sp, const TVDocument& Doc, double Scale, const TTarget& T, TPrint Print,
                   TWidth Width) {
  const TUChars* run = RunOf(Sp);
  if (!run) return;
  const TColor runColor = ColorOf(run->Color);
  // The parent is normally the line, and its background decides the half tone; a space without a
  // parent falls back to the document's background.
  const TUColor lineBg = Sp.Parent ? Sp.Parent->BgColor : Doc.BgColor;
  const TColor half = ColorOf(SemiColor(run->Color, lineBg));
  auto centred = [&](char glyph) {
    const std::string g(1, glyph);
    // The added 1 rounds the halved rest up: a glyph of 2 in a box of 5 gets (5 - 2 + 1) / 2 = 2
    // pixels on its left and 1 on its right.
    Print(Sp.LastPxX + (Sp.LastPxWidth - Width(g) + 1) / 2, g);
  };
  switch (Sp.Kind) {
    case cvBlock_Whitespace:
    case cvBlock_Nbsp:
      if (Doc.DrawSpaces) centred(Sp.Kind == cvBlock_Nbsp ? Doc.NbspChar : Doc.SpaceChar);
      // The underline does not depend on DrawSpaces, so underlined text stays continuous when the
      // marks are off. Disabled suppresses it for a single space.
      if (run->Underline && !Sp.Disabled) Underline(Sp, Sp.UnderlinePos, Sp.UnderlineHeight, Scale, runColor, T);
      break;
    case cvBlock_EOP:
      // Here the underline does depend on the switch: it belongs to the mark and takes its half
      // tone, where a blank uses the run's full colour.
      if (Doc.DrawEOPs) {
        // The mark of a cell's paragraph may stand past the cell's right edge: it is cut there.
        QPainter* p = T.View ? T.View->Canvas().Painter() : T.Canvas ? T.Canvas->Painter() : nullptr;
        // Two levels up, since the mark sits in a line and the line in the cell. The cell was
        // placed before its children, so its pixel box can be used for the clip.
        const TVContainer* cell = Sp.Parent ? Sp.Parent->Parent : nullptr;
        const bool clip = p && cell && cell->Kind == cvBlock_UCell;
        if (clip) {
          p->save();
          // An existing clip is intersected and not replaced, otherwise the mark could show
          // outside the area the caller limited drawing to.
          p->setClipRect(QRect(cell->LastPxX, cell->LastPxY, cell->LastPxWidth, cell->LastPxHeight),
                         p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        }
        Print(Sp.LastPxX, std::string(1, Doc.EOPChar));
        if (run->Underline) Underline(Sp, Sp.UnderlinePos, Sp.UnderlineHeight, Scale, half, T);
        // Must match the save above, or the cell's clip would go on cutting the blocks drawn after
        // it.
        if (clip) p->restore();
      }
      break;
    default: break;
  }
}

}  // namespace

bool TVSpace::Draw(double BaseX, double BaseY, TVDocument* Doc) {
  if (!Doc || !Doc->View || !PlaceOnView(*this, BaseX, BaseY, *Doc)) return false;
  DebugOnView(*this, *Doc);
  TView& v = *Doc->View;
  const double s = Doc->Scale_PPL;
  if (Kind == cvBlock_Anchor) {
    if (Doc->DrawAnchors && Doc->AnchorPicture && !Doc->AnchorPicture->isNull())
      DrawAnchor(*this, *Doc->AnchorPicture, s, v.Canvas());
  } else if (const TUChars* run = RunOf(*this)) {
    const int size = Px(s * run->Size * Scale);
    const TUColor lineBg = Parent ? Parent->BgColor : Doc->BgColor;
    // The font is set before DrawSpaceFace because its Width callback measures glyphs in the
    // current font. The marks take the half tone between text and background, while the underline
    // takes its own colour.
    v.SetFont(size, run->Font, Doc->FontCharSet, run->Bold, run->Italic, false,
              ColorOf(SemiColor(run->Color, lineBg)));
    DrawSpaceFace(
        *this, *Doc, s, TTarget{&v, nullptr}, [&](int x, const std::string& g) { v.Print(x, LastPxY, g); },
        [&](const std::string& g) { return v.TextWidth(g); });
  }
  SourceGlass(*this, *Doc);
  return true;
}

// The callbacks hide the difference between the targets from DrawSpaceFace. Unlike Draw, this
// leaves out the source tint.
bool TVSpace::DrawToCanvas(double BaseX, double BaseY, TVDocument* Doc) {
  if (!Doc || !Doc->Canvas || !PlaceOnCanvas(*this, BaseX, BaseY, *Doc)) return false;
  DebugOnCanvas(*this, *Doc);
  TCanvas& c = *Doc->Canvas;
  const double s = Doc->CanvasScale;
  if (Kind == cvBlock_Anchor) {
    if (Doc->DrawAnchors && Doc->AnchorPicture && !Doc->AnchorPicture->isNull())
      DrawAnchor(*this, *Doc->AnchorPicture, s, c);
  } else if (const TUChars* run = RunOf(*this)) {
    const TUColor lineBg = Parent ? Parent->BgColor : Doc->BgColor;
    SetCanvasFont(c, run->Font, Px(s * run->Size * Scale), run->Bold, run->Italic,
                  ColorOf(SemiColor(run->Color, lineBg)), Doc->FontCharSet);
    DrawSpaceFace(
        *this, *Doc, s, TTarget{nullptr, &c},
        [&](int x, const std::string& g) {
          c.Brush.Style = platform::bsClear;
          c.TextOut(x, LastPxY, g);
        },
        [&](const std::string& g) { return c.TextWidth(g); });
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Pictures and attachment icons

bool TVImage::Draw(double BaseX, double BaseY, TVDocument* Doc) {
  if (!Doc || !Doc->View || !PlaceOnView(*this, BaseX, BaseY, *Doc)) return false;
  DebugOnView(*this, *Doc);
  // Without a picture nothing is painted, but the box is recorded and the result is still true,
  // since the block is within the view.
  if (const QImage* bmp = FetchBitmap(*this, *Doc)) DrawImageOn(Doc->View->Canvas(), *this, *bmp, Doc->Scale_PPL);
  return true;
}

bool TVImage::DrawToCanvas(double BaseX, double BaseY, TVDocument* Doc) {
  if (!Doc || !Doc->Canvas || !PlaceOnCanvas(*this, BaseX, BaseY, *Doc)) return false;
  DebugOnCanvas(*this, *Doc);
  if (const QImage* bmp = FetchBitmap(*this, *Doc)) DrawImageOn(*Doc->Canvas, *this, *bmp, Doc->CanvasScale);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Embedded controls

bool TVOle::Draw(double BaseX, double BaseY, TVDocument* Doc) {
  if (!Doc || !Doc->View || !PlaceOnView(*this, BaseX, BaseY, *Doc)) return false;
  DebugOnView(*this, *Doc);
  if (QWidget* control = ControlOf(*this, *Doc)) {
    // The control is a live widget and is not painted into the view; it is moved to the block's
    // pixel position, which Qt takes relative to the control's parent widget.
    control->move(LastPxX, LastPxY);
    control->show();
    // Marks the control as drawn. Without this the last step of TVDocument::Render would hide it
    // again.
    control->setProperty(kTagProperty, 1);
    control->update();
  }
  return true;
}

bool TVOle::DrawToCanvas(double BaseX, double BaseY, TVDocument* Doc) {
  if (!Doc || !Doc->Canvas || !PlaceOnCanvas(*this, BaseX, BaseY, *Doc)) return false;
  DebugOnCanvas(*this, *Doc);
  // Stays false when there is no handler or no control, and a handler can leave it false to get
  // the plain frame.
  bool handled = false;
  QWidget* control = ControlOf(*this, *Doc);
  if (Doc->OnOleDrawToCanvas && control)
    Doc->OnOleDrawToCanvas(BlockOf(*this), control, Doc->Canvas, LastPxX, LastPxY, LastPxWidth, LastPxHeight,
                           Doc->CanvasScale, handled);
  // A black frame stands in for the control, so its place remains recognisable in the output. The
  // widget itself is neither moved nor tagged here.
  if (!handled) {
    Doc->Canvas->Brush.Style = platform::bsSolid;
    Doc->Canvas->Brush.Color = ColorOf(TrueBlack);
    Doc->Canvas->FrameRect(platform::Bounds(LastPxX, LastPxY, LastPxWidth, LastPxHeight));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The document

void TVDocument::Render(bool ShowRevisions) {
  // Thrown outside the try blocks, so a document without a main block reaches the caller as an
  // exception, while failures in the later steps go to the observer and rendering continues.
  if (!MainBlock) RaiseNoMainBlock("TVDocument.Render");
  const char* routine = "TVDocument.Render";
  // The tags have to be cleared before drawing: whatever still has 0 afterwards was not reached by
  // TVOle::Draw in this pass.
  try {
    if (OleRegistry)
      for (const auto& control : OleRegistry->Controls)
        if (control) control->setProperty(kTagProperty, 0);
  } catch (const std::exception&) {
    NotifyExceptionObserver("OEGeneral_InternalError", kUnit, routine, {"Can't reset OLE tags"});
  }
  try {
    if (View) {
      // The view is wiped with the main block's background, which also shows where no block covers
      // it.
      View->Clear(ColorOf(MainBlock->BgColor));
      MainBlock->Draw(0, 0, this);
    }
  } catch (const EObservedException& e) {
    // This exception carries its own unit, routine and details, so it reports itself; others get
    // the general text below.
    e.NotifyExceptionObserver();
  } catch (const std::exception&) {
    NotifyExceptionObserver("OEGeneral_InternalError", kUnit, routine, {"MainBlock.Draw"});
  }
  // Runs after the content so that the bars lie on top, and also when drawing the content has
  // failed.
  if (ShowRevisions) RenderRevisions();
  // Hides the controls that scrolled out of view or whose blocks were not drawn. A failed or
  // skipped drawing leaves tags at 0 as well, so those controls disappear too.
  try {
    if (OleRegistry)
      for (const auto& control : OleRegistry->Controls)
        if (control && control->property(kTagProperty).toInt() == 0) control->hide();
  } catch (const std::exception&) {
    NotifyExceptionObserver("OEGeneral_InternalError", kUnit, routine, {"Can't hide OLEs"});
  }
}

void TVDocument::RenderRevisions() {
  if (!View) return;
  // The view's pixels start at 0, 0, so no offset is needed, and the scroll position serves as the
  // origin.
  DrawRevisions(this, &View->Canvas(), XPos, YPos, View->Width(), View->Height(), Scale_PPL, 0, 0);
}

// Exceptions from drawing pass through to the caller, unlike in Render. Afterwards the placed
// blocks hold canvas positions, so code that reads their pixel boxes as view positions needs a
// Render first.
void TVDocument::RenderToCanvas(bool ShowRevisions) {
  if (!MainBlock) RaiseNoMainBlock("TVDocument.RenderToCanvas");
  if (!Canvas) return;
  // The previous clip is dropped first, so that it cannot limit the new region.
  Canvas->ClearClipRect();
  // PlaceOnCanvas and DrawChildren read this rectangle, so it must be set before the main block is
  // drawn. The extra pixel keeps lines on the far edge: CanvasLeft = 100, a region width of 200
  // and scale 1.5 give a right side of 100 + 300 + 1 = 401.
  CanvasClipRect = platform::Rect(CanvasLeft, CanvasTop, CanvasLeft + Px(CanvasRegionWidth * CanvasScale) + 1,
                                  CanvasTop + Px(CanvasRegionHeight * CanvasScale) + 1);
  Canvas->SetClipRect(CanvasClipRect);
  MainBlock->DrawToCanvas(0, 0, this);
  if (ShowRevisions) RenderRevisionsToCanvas();
}

void TVDocument::RenderRevisionsToCanvas() {
  if (!Canvas) return;
  DrawRevisions(this, Canvas, CanvasRegionX, CanvasRegionY, CanvasRegionWidth * CanvasScale,
                CanvasRegionHeight * CanvasScale, CanvasScale, CanvasLeft, CanvasTop);
}

// ---------------------------------------------------------------------------------------------------------------
// Revision bars

void DrawRevisions(TVDocument* Doc, TCanvas* Canvas, double OriginX, double OriginY, double PxWidth, double PxHeight,
                   double Scale, int OffsetX, int OffsetY) {
  (void)PxWidth;
  if (!Doc || !Canvas || !Doc->MainBlock || !Doc->RevisionIntervals || Doc->RevisionIntervals->empty()) return;
  if (!Doc->RevisionDrawActive && !Doc->RevisionDrawNonActive) return;
  // The scale is a divisor below; the negated comparison turns away NaN along with zero and
  // negative values.
  if (!(Scale > 0) || !std::isfinite(Scale)) return;
  // Trunc(v + 0.5), kept inside the int range.
  auto tr = [](double v) {
    // Differs from Px for negative values, since it cuts towards zero: -2.7 becomes trunc(-2.2) =
    // -2, where Px gives -3.
    const double r = std::trunc(v + 0.5);
    return std::isfinite(r) ? static_cast<int>(std::clamp(r, -1.0e9, 1.0e9)) : 0;
  };
  try {
    // Lower edge of the target in document units, the unit in which the intervals are stored.
    const double bottomRow = OriginY + PxHeight / Scale;
    for (const PVRevisionInterval& r : *Doc->RevisionIntervals) {
      if (!r) continue;
      if (r->Active ? !Doc->RevisionDrawActive : !Doc->RevisionDrawNonActive) continue;
      // An interval that just touches the upper or lower edge is kept.
      if (r->Bottom < OriginY || r->Top > bottomRow) continue;
      // The bar is placed from the main block's left inset: inset 40, line offset -10, origin 0
      // and scale 2 give x = 60 before OffsetX.
      const int x = tr((Doc->MainBlock->Inset[cuSide_Left] + Doc->RevisionLineOffset - OriginX) * Scale) + OffsetX;
      const int y = tr((r->Top - OriginY) * Scale) + OffsetY;
      const int h = tr((r->Bottom - r->Top) * Scale);
      // Number of one-pixel strokes that make up the bar's width, capped to bound the loop. A
      // width that rounds to 0, such as 0.2 at scale 1, draws no bar.
      const int n = std::min(tr(Doc->RevisionLineWidth * Scale), 10000);
      Canvas->Pen.Color = ColorOf(r->Active ? Doc->RevisionColorActive : Doc->RevisionColorNonActive);
      Canvas->Pen.Width = 1;
      Canvas->Pen.Style = platform::psSolid;
      Canvas->Pen.Mode = platform::pmCopy;
      for (int i = 0; i < n; ++i) {
        Canvas->MoveTo(x + i, y);
        Canvas->LineTo(x + i, y + h);
      }
    }
  } catch (const std::exception&) {
    // the bars are an aid: a failure ends them silently
  }
}
