// Painting of the diagram: DrawAll in its fixed order, the box-like elements with their shadows and texts, the
// line-by-line text output, connectors with their arrow heads and caption boxes, areas and the callout shapes.
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>

#include "MiniRendererUnit.h"
#include "Pelk.h"
#include "Platform_Fonts.h"
#include "Platform_QtFonts.h"
#include "Platform_QtText.h"
#include "TechDiagramUnit.h"

using platform::TCanvas;
using platform::TPoint;
using platform::TRect;

namespace {


// The text with leading and trailing control characters and blanks removed.
std::string Trim(const std::string& S) {
  // b and e close in from both sides, and a text of blanks alone ends with b equal to e and gives
  // an empty string. The bytes are compared as unsigned, since bytes above 127, as in UTF-8
  // letters, could otherwise count as negative and be cut off.
  std::size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return S.substr(b, e - b);
}

// A plain text written as the canvas writes it. On a metafile it goes as the text itself (the canvas draws glyphs,
// which a metafile could keep only as outlines).
void WriteText(TTkDiagram& D, int X, int Y, const std::string& Text) {
  TCanvas& c = *D.ActiveCanvas;
  if (D.PaintingToBitmap() || Text.empty()) {
    c.TextOut(X, Y, Text);
    return;
  }
  QPainter* p = c.Painter();
  if (!p) return;
  const platform::TFontMetrics& m = platform::Metrics(c.Font.Name, c.Font.Size, c.Font.Bold, c.Font.Italic);
  // The painter draws only the glyphs, so the background that a non-clear brush stands for is
  // filled first.
  if (c.Brush.Style != platform::bsClear) c.FillRect(TRect{X, Y, X + c.TextWidth(Text), Y + m.Height});
  p->save();
  p->setFont(platform::MakeQFont(c.Font.Name, c.Font.Size, c.Font.Bold, c.Font.Italic, c.Font.Underline));
  p->setPen(platform::ToQColor(c.Font.Color));
  // Qt places text by its baseline while Y is the top of the line, so the ascent is added.
  p->drawText(QPoint(X, Y + m.Ascent), platform::ToQString(Text));
  p->restore();
}

// A polygon filled with the brush and outlined with the pen (no outline for a clear pen).
void FillPolygon(TCanvas& C, const std::vector<TPoint>& Points) {
  QPainter* p = C.Painter();
  if (!p || Points.size() < 3) return;
  QPolygon poly;
  for (const TPoint& pt : Points) poly << QPoint(pt.X, pt.Y);
  p->save();
  // Only the fill is drawn here. Callers add the outline with PolyLine through the same points.
  p->setPen(Qt::NoPen);
  if (C.Brush.Style != platform::bsClear) {
    p->setBrush(QBrush(platform::ToQColor(C.Brush.Color)));
    p->drawPolygon(poly);
  }
  // The painter gets its own pen and brush back, because the canvas goes on using it.
  p->restore();
}

// Lines through the points in the canvas's own manner; Closed returns to the first point.
void PolyLine(TCanvas& C, const std::vector<TPoint>& Points, bool Closed) {
  if (Points.empty()) return;
  C.MoveTo(Points[0].X, Points[0].Y);
  for (std::size_t i = 1; i < Points.size(); ++i) C.LineTo(Points[i].X, Points[i].Y);
  if (Closed) C.LineTo(Points[0].X, Points[0].Y);
}

// Draws four lines and no fill, so what lies inside the frame stays visible.
void FrameBox(TCanvas& C, int X1, int Y1, int X2, int Y2) { PolyLine(C, {{X1, Y1}, {X2, Y1}, {X2, Y2}, {X1, Y2}}, true); }

// A rectangle with rounded corners whose corner ellipse is R x R pixels, filled with the brush.
void RoundRect(TCanvas& C, int X1, int Y1, int X2, int Y2, int R) {
  QPainter* p = C.Painter();
  if (!p) return;
  p->save();
  p->setPen(C.Pen.Style == platform::psClear ? QPen(Qt::NoPen)
                                              : QPen(platform::ToQColor(C.Pen.Color), C.Pen.Width));
  p->setBrush(C.Brush.Style == platform::bsClear ? QBrush(Qt::NoBrush) : QBrush(platform::ToQColor(C.Brush.Color)));
  // The far edges are left out: from X1 = 10 to X2 = 60 the rectangle is 49 wide and ends at 59. R
  // is the whole width of the corner ellipse, while Qt takes the radius, hence the half.
  p->drawRoundedRect(QRectF(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1), R / 2.0, R / 2.0);
  p->restore();
}

}  // namespace

// ---- DrawAll ---------------------------------------------------------------------------------------------------------

void TTkDiagram::DrawAll() {
  // Nothing is drawn while an update is locked or before the bitmap has a size. DrawCount counts
  // only the passes that get beyond this test.
  if (UpdateLock || Bitmap.width() == 0) return;
  ++DrawCount;
  TCanvas& c = *ActiveCanvas;
  // White, written straight into the pixel rows.
  for (int y = 0; y < Bitmap.height(); ++y) {
    // The rows are written as 32-bit pixels, so the bitmap must keep a format with four bytes per
    // pixel. Each row is fetched by itself because rows need not follow one another without gaps.
    auto* row = reinterpret_cast<std::uint32_t*>(Bitmap.scanLine(y));
    std::fill(row, row + Bitmap.width(), 0xFFFFFFFFu);
  }
  if (!Background.Empty()) {
    const int w = Background.Width(), h = Background.Height();
    if (!Background.IsMetafile()) {
      c.StretchDraw(TRect{-Origin.X, -Origin.Y, static_cast<int>(std::floor(w * Scale + 0.5 - Origin.X)),
                          static_cast<int>(std::floor(h * Scale + 0.5 - Origin.Y))},
                    Background.Raster);
    } else {
      Zoom();
      // The size is read after Zoom, so the clip rectangle covers the picture as it is about to be
      // drawn. The base size is put back below.
      const int zw = Background.Picture->Width(), zh = Background.Picture->Height();
      c.ClearClipRect();
      c.SetClipRect(TRect{-Origin.X, -Origin.Y, zw - Origin.X, zh - Origin.Y});
      Background.Picture->Draw(c, -Origin.X, -Origin.Y);
      c.ClearClipRect();
      // The picture keeps its own size.
      Background.Picture->SetWidth(Background.BaseWidth);
      Background.Picture->SetHeight(Background.BaseHeight);
    }
  }
  // Goes from the last element to the first, so the first in a list is painted last and lies on
  // top of its own kind.
  auto each = [](auto& List, auto Draw) {
    for (int i = List.Count() - 1; i >= 0; --i) Draw(List[i]);
  };
  // The order of the kinds decides what covers what: connectors are painted over callout shapes
  // and areas but under the boxes, and notes come last, above everything else. ObjectOf and the
  // like do not depend on this order, but what the user sees does.
  each(FExplEnds, [&](TTkExplEnd* o) { o->Draw(Origin); });
  each(FExplBegs, [&](TTkExplBeg* o) { o->Draw(Origin); });
  each(FAreaNotes, [&](TTkArea* o) { o->Draw(Origin); });
  each(FConnectors, [&](TTkConnector* o) { o->Draw(Origin); });
  each(FActivities, [&](TTkActivityBox* o) { o->Draw(Origin); });
  each(FDecisions, [&](TTkDecisionBox* o) { o->Draw(Origin); });
  each(FTitledBoxes, [&](TTkTitledBox* o) { o->Draw(Origin); });
  each(FSyncLines, [&](TTkSyncLine* o) { o->Draw(Origin); });
  each(FStartPoints, [&](TTkStartPoint* o) { o->Draw(Origin); });
  each(FEndPoints, [&](TTkEndPoint* o) { o->Draw(Origin); });
  each(FNotes, [&](TTkNote* o) { o->Draw(Origin); });
  // Only the bitmap's own canvas is ended here. Another active canvas stays open for whoever set
  // it.
  if (PaintingToBitmap()) BitmapCanvas.End();
}

// ---- Common steps, shadows, texts ------------------------------------------------------------------------------------

void TTkObject::PrepareDraw() {
  // Painting corrects the element itself: a negative position becomes 1, while 0 is left alone.
  // Callers must therefore read Left and Top after this call, not before.
  if (Left < 0) Left = 1;
  if (Top < 0) Top = 1;
  TTkDiagram& d = *Diagram;
  // The scroll range is in scaled pixels and is extended when the element's right or lower edge
  // lies beyond it.
  if (d.HorzBar->Max() < TruncInt((Left + Width) * d.Scale)) d.GrowHorz();
  if (d.VertBar->Max() < TruncInt((Top + Height) * d.Scale)) d.GrowVert();
}

// Darkens the pixels already on the bitmap as a shadow, so it must run before the element is
// painted over it. It writes straight into the image and therefore does nothing on a metafile.
void TTkObject::DrawGlass(int X, int Y, int AWidth, int AHeight, int Radius) {
  if (!Diagram || !Diagram->PaintingToBitmap()) return;
  QImage& img = Diagram->Bitmap;
  const int bw = img.width(), bh = img.height();
  auto shade = [&](int row, int from, int count) {
    if (count <= 0 || row < 0 || row >= bh) return;
    // The run is cut to the image, since an element scrolled partly out of view has shadow pixels
    // outside it.
    const int x0 = std::max(from, 0), x1 = std::min(from + count, bw);
    if (x1 <= x0) return;
    auto* line = reinterpret_cast<std::uint32_t*>(img.scanLine(row));
    // Each colour channel is halved and raised by 0x40: white 0xFF becomes 0x7F + 0x40 = 0xBF, and
    // black becomes 0x40. The mask drops the bit shifted in from the neighbouring channel, the sum
    // never exceeds 0xBF and so carries nothing over, and the last term makes the pixel opaque.
    for (int x = x0; x < x1; ++x) line[x] = (((line[x] >> 1) & 0x7F7F7F7Fu) + 0x40404040u) | 0xFF000000u;
  };
  const int d = Radius / 2;
  if (d <= 0) {
    for (int r = 0; r < AHeight; ++r) shade(Y + r, X, AWidth);
    return;
  }
  // With Radius 10 and height 50, d is 5: this loop shades rows 5 to 44, the next rows 0 to 4 and
  // the last rows 45 to 50. For heights of at least 2 * d no row is shaded twice, which would show
  // as a darker stripe.
  for (int r = d; r < AHeight - d; ++r) shade(Y + r, X, AWidth);
  // The upper corners are cut at a slant: for d = 5 the first row starts 5 pixels in and the fifth
  // 1 pixel in. The lower rows mirror this, from 0 to 5.
  for (int g = 0; g < d; ++g) shade(Y + g, X + d - g, AWidth - 2 * (d - g));
  for (int h = 0; h <= d; ++h) shade(Y + AHeight - d + h, X + h, AWidth - 2 * h);
}

namespace {

// Text pictures as the bitmap shows them: a recorded picture is played into an image once per text, colour and
// display size, and the image is copied at each paint (playing a recording costs far more than copying pixels). The
// pictures themselves go to metafiles, which keep them as drawings.
class TTextImages {
 public:
  // The reference points into the map and holds only until the map is cleared, which a later Get
  // may do, so the image is to be used at once.
  const QImage& Get(const std::string& Key, const platform::TMetafile& Picture) {
    auto it = images_.find(Key);
    if (it != images_.end()) return it->second;
    // A full cache is emptied as a whole. No order of use is kept, and texts still shown are
    // played again at the next paint.
    if (images_.size() >= kMaxImages) images_.clear();
    // At least one pixel each way, since an image without a size cannot be painted on.
    QImage image(std::max(1, Picture.Width()), std::max(1, Picture.Height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The canvas lives in its own block so that it is finished with the image before the image
      // is moved into the map.
      platform::TCanvas canvas(&image);
      Picture.Draw(canvas, 0, 0);
    }
    return images_.emplace(Key, std::move(image)).first->second;
  }
  void Clear() { images_.clear(); }

 private:
  static constexpr std::size_t kMaxImages = 4096;
  std::unordered_map<std::string, QImage> images_;
};

TTextImages& TextImages() {
  static TTextImages images;
  return images;
}

// The markup Text rendered at Width x Height (0: measured; on return the picture's size) on Fill, shown at the
// display size Size gives for that size, with its top-left at (X, Y) as Place gives it. Markup errors leave the text
// out (Width and Height then 0).
template <class DisplaySize, class Position>
void DrawTextPicture(TTkDiagram& D, const std::string& Text, int& Width, int& Height, platform::TColor Fill,
                     DisplaySize Size, Position Place) {
  // Rendering overwrites Width and Height with the picture's size, so the sizes asked for are
  // saved here for the key.
  const int askedW = Width, askedH = Height;
  platform::TMetafile* mf = nullptr;
  try {
    mf = RenderGraphicByString(Text, Width, Height, Fill);
  } catch (const std::exception&) {
    Width = Height = 0;
    return;
  }
  if (!mf) return;
  // Gets the measured size and returns the size to show. Connectors also draw the label's box from
  // this callback, so it has to run before the picture is placed and drawn.
  const TPoint size = Size(Width, Height);
  mf->SetWidth(size.X);
  mf->SetHeight(size.Y);
  // Asked only after Size has run: drawing the label's box can move the label's offset, and the
  // picture must follow it.
  const TPoint at = Place();
  if (mf->Width() <= 0 || mf->Height() <= 0 || mf->Empty()) return;
  // A metafile gets the recording itself and stays a drawing. Only the bitmap goes through the
  // image cache.
  if (!D.PaintingToBitmap()) {
    mf->Draw(*D.ActiveCanvas, at.X, at.Y);
    return;
  }
  // The key holds all that shapes the image: text, asked size, fill and display size. The zero
  // byte before each number keeps neighbours apart, so that 1 and 23 do not read like 12 and 3.
  std::string key = Text;
  for (int v : {askedW, askedH, static_cast<int>(Fill), size.X, size.Y}) {
    key += '\0';
    key += std::to_string(v);
  }
  D.ActiveCanvas->Draw(at.X, at.Y, TextImages().Get(key, *mf));
}

}  // namespace

// Every cached text picture of every diagram is laid out and drawn again at the next paint.
void TTkDiagram::ClearUpCache() {
  ClearCache();
  // Emptied together with the renderer's cache. Otherwise images of the old renderings would still
  // be found under their keys.
  TextImages().Clear();
}

namespace {

// The markup text of a box or note as a rendered picture at (X(L + 2), Y(T + 2)).
void DrawBoxText(TTkDiagram& D, const TTkObject& O, const std::string& Text, int AreaW, int AreaH,
                 platform::TColor Fill, int WidthLess) {
  // Copies, because DrawTextPicture writes the measured size back and the element's own size must
  // not change.
  int w = AreaW, h = AreaH;
  // The text gets exactly one line end, whatever blanks or line ends it had. The picture is shown
  // slightly smaller than measured: 100 x 60 with WidthLess 8 at scale 1.5 becomes 92 * 1.5 = 138
  // by 52 * 1.5 = 78.
  DrawTextPicture(
      D, Trim(Text) + "\r\n", w, h, Fill,
      [&](int W, int H) { return TPoint{RoundInt((W - WidthLess) * D.Scale), RoundInt((H - 8) * D.Scale)}; },
      [&] { return TPoint{D.PX(O.Left + 2), D.PY(O.Top + 2)}; });
}

void SetTextFont(TTkDiagram& D, TCanvas& C) {
  // Scale 1 gives 11, and scale 1.5 gives -16.5, cut to -16 and so 16. A very small scale can give
  // 0, which WriteMemoLines raises to 1 for the memo's font.
  C.Font.Size = std::abs(TruncInt(D.Scale * -11));
  C.Font.Charset = 204;
}

// Writes the memo's wrapped lines of Text from (X0, Y0) while Fits(i) holds for line i.
template <class Fits>
void WriteMemoLines(TTkDiagram& D, TTkMemo& Memo, const std::string& Text, int MemoW, int MemoH, int X0, int Y0,
                    int Step, Fits Rule) {
  TCanvas& c = *D.ActiveCanvas;
  // Font and size are set before the lines are read, because WrappedLines breaks the text by
  // exactly these two.
  Memo.setFont(platform::MakeQFont(c.Font.Name, std::max(1, c.Font.Size), c.Font.Bold, c.Font.Italic));
  Memo.clear();
  Memo.resize(std::max(1, MemoW), std::max(1, MemoH));
  Memo.SetText(Text);
  const std::vector<std::string> lines = Memo.WrappedLines();
  // Written over what is painted there.
  const platform::TBrushStyle brush = c.Brush.Style;
  c.Brush.Style = platform::bsClear;
  // Stops at the first line the rule rejects, so the text is cut at the bottom and never continues
  // below a gap.
  for (int i = 0; i < static_cast<int>(lines.size()) && Rule(i); ++i)
    WriteText(D, X0, Y0 + i * Step, lines[static_cast<std::size_t>(i)]);
  c.Brush.Style = brush;
}

void BoxPlaceText(TTkTaskBox& B) {
  if (!B.Memo || !B.Diagram) return;
  TTkDiagram& d = *B.Diagram;
  TCanvas& c = *d.ActiveCanvas;
  SetTextFont(d, c);
  c.Font.Color = d.DiagramTextColor;
  const double s = d.Scale;
  // Line distance in pixels, 11 + 3 = 14 at scale 1. It grows with the font and so with the scale.
  const int step = 3 + c.Font.Size;
  const int memoH = B.ShowAttr ? TruncInt(s * (B.Height - 20)) : TruncInt(s * (B.Height - 2));
  const int lead = B.ShowAttr ? 4 : 2;
  WriteMemoLines(d, *B.Memo, B.Text, TruncInt(s * (B.Width - 2)), memoH, d.PX(B.Left) + 2, d.PY(B.Top) + 1, step,
                 [&](int i) { return d.PY(B.Top) + (i + lead) * step < d.PY(B.Top + B.Height); });
}

void BoxPlaceAttr(TTkTaskBox& B) {
  if (!B.Diagram) return;
  TTkDiagram& d = *B.Diagram;
  TCanvas& c = *d.ActiveCanvas;
  SetTextFont(d, c);
  c.Font.Color = d.DiagramTextColor;
  const double s = d.Scale;
  const int L = B.Left, T = B.Top, W = B.Width, H = B.Height;
  const TPoint o = d.Origin;
  const platform::TBrushStyle brush = c.Brush.Style;
  c.Brush.Style = platform::bsClear;
  // Each text is clipped to its own cell at the foot of the box, the place on the left and the
  // executors on the right, so a long one does not run into its neighbour or over the border.
  c.SetClipRect(TRect{RoundInt(s * L + 2) - o.X, RoundInt(s * (T + H - 18) + 2) - o.Y,
                      RoundInt(s * (L + W / 2.0 - 5)) - o.X, RoundInt(s * (T + H) - 2) - o.Y});
  WriteText(d, RoundInt(s * (L + 3)) - o.X, RoundInt(s * (T + H - 15)) - o.Y, B.Place);
  c.ClearClipRect();
  c.SetClipRect(TRect{TruncInt(s * (L + W / 2) + 2) - o.X, TruncInt(s * (T + H - 18) + 2) - o.Y,
                      TruncInt(s * (L + W - 5)) - o.X, TruncInt(s * (T + H) - 2) - o.Y});
  WriteText(d, TruncInt(s * (L + W / 2 + 3)) - o.X, TruncInt(s * (T + H - 15)) - o.Y, B.Executors);
  c.ClearClipRect();
  c.Brush.Style = brush;
}

// Activity and decision boxes: Rounded gives the decision box's rounded shapes.
void DrawTaskBox(TTkTaskBox& B, bool Rounded) {
  TTkDiagram& d = *B.Diagram;
  TCanvas& c = *d.ActiveCanvas;
  const double s = d.Scale;
  const int L = B.Left, T = B.Top, W = B.Width, H = B.Height;
  const int r = TruncInt(s * 10);
  // The shadow comes first, so that the box covers all of it but the strip at the right and lower
  // side. Its shift of 3 pixels does not grow with the scale.
  B.DrawGlass(d.PX(L) + 3, d.PY(T) + 3, TruncInt(W * s), TruncInt(H * s), Rounded ? r : 0);
  c.Pen.Color = d.BorderColor;
  c.Brush.Style = platform::bsSolid;
  // The same colour later goes to the text picture as its fill, so the brush must stay as it is
  // until DrawBoxText has been called.
  c.Brush.Color = B.Selected ? d.SelectionColor : platform::clWhite;
  c.Pen.Width = B.Bold ? 2 : 1;
  auto shape = [&](int x1, int y1, int x2, int y2) {
    if (Rounded)
      RoundRect(c, x1, y1, x2, y2, r);
    else
      c.Rectangle(x1, y1, x2, y2);
  };
  int areaH = H;
  if (B.ShowAttr) {
    // With attributes the box is three shapes. At a height of 60 the text part covers 0 to 40 and
    // the two cells 42 to 60, which leaves a gap of 2. The text area shrinks by the same 20.
    shape(d.PX(L), d.PY(T), d.PX(L + W), d.PY(T + H - 20));
    shape(d.PX(L), d.PY(T + H - 18), d.PX(L + W / 2 - 1), d.PY(T + H));
    shape(d.PX(L + W / 2), d.PY(T + H - 18), d.PX(L + W), d.PY(T + H));
    areaH = H - 20;
  } else {
    shape(d.PX(L), d.PY(T), d.PX(L + W), d.PY(T + H));
  }
  DrawBoxText(d, B, B.Text, W, areaH, c.Brush.Color, 8);
  // Pen and brush belong to the shared canvas, so the next element must not inherit a bold border
  // or the selection colour.
  c.Pen.Width = 1;
  c.Brush.Color = platform::clWhite;
}

}  // namespace

// ---- Box-like elements -----------------------------------------------------------------------------------------------

void TTkActivityBox::Draw(TPoint) {
  // Comes first because it may move the element and extend the scroll range, and the painting
  // below reads the new position.
  PrepareDraw();
  DrawTaskBox(*this, false);
}

void TTkDecisionBox::Draw(TPoint) {
  PrepareDraw();
  DrawTaskBox(*this, true);
}

// Writes the text as plain lines wrapped by the memo, whereas Draw shows it as a rendered markup
// picture.
void TTkTaskBox::PlaceText(TPoint) { BoxPlaceText(*this); }
void TTkTaskBox::PlaceAttr(TPoint) { BoxPlaceAttr(*this); }

void TTkNote::Draw(TPoint) {
  PrepareDraw();
  TTkDiagram& d = *Diagram;
  TCanvas& c = *d.ActiveCanvas;
  const int L = Left, T = Top, W = Width, H = Height;
  DrawGlass(d.PX(L) + 3, d.PY(T) + 3, TruncInt(W * d.Scale), TruncInt(H * d.Scale), 0);
  c.Pen.Color = d.BorderColor;
  c.Brush.Style = platform::bsSolid;
  c.Brush.Color = Selected ? d.SelectionColor : platform::clAqua;
  // A rectangle whose upper right corner is cut off by 10 units each way.
  const std::vector<TPoint> outline{{d.PX(L), d.PY(T)},
                                    {d.PX(L + W - 10), d.PY(T)},
                                    {d.PX(L + W), d.PY(T + 10)},
                                    {d.PX(L + W), d.PY(T + H)},
                                    {d.PX(L), d.PY(T + H)}};
  FillPolygon(c, outline);
  // FillPolygon leaves no border, so the same points are drawn once more as lines.
  PolyLine(c, outline, true);
  // The folded corner, a triangle of 8 units set into the cut one of 10, so a narrow slanted gap
  // stays between note and fold.
  const std::vector<TPoint> fold{{d.PX(L + W - 8), d.PY(T)}, {d.PX(L + W), d.PY(T + 8)}, {d.PX(L + W), d.PY(T)}};
  FillPolygon(c, fold);
  PolyLine(c, fold, true);
  DrawBoxText(d, *this, Text, W, H, c.Brush.Color, 12);
  c.Pen.Width = 1;
  c.Pen.Color = platform::clBlack;
  c.Brush.Color = platform::clWhite;
}

void TTkNote::PlaceText(TPoint) {
  if (!Memo || !Diagram) return;
  TTkDiagram& d = *Diagram;
  TCanvas& c = *d.ActiveCanvas;
  SetTextFont(d, c);
  c.Font.Color = d.DiagramTextColor;
  const double s = d.Scale;
  const int step = 3 + c.Font.Size;
  // Line i ends near (i + 1) * step, and the rule asks for (i + 2) * step above the lower edge, so
  // about one line's height stays free at the bottom.
  WriteMemoLines(d, *Memo, Text, TruncInt(s * (Width - 2)), TruncInt(s * (Height - 2)), d.PX(Left) + 3, d.PY(Top) + 1, step,
                 [&](int i) { return d.PY(Top) + (i + 2) * step < d.PY(Top + Height); });
}

void TTkTitledBox::Draw(TPoint) {
  PrepareDraw();
  TTkDiagram& d = *Diagram;
  TCanvas& c = *d.ActiveCanvas;
  const double s = d.Scale;
  const int L = Left, T = Top, W = Width, H = Height;
  DrawGlass(d.PX(L + 2), d.PY(T + 2), TruncInt(W * s), TruncInt(H * s), 0);
  c.Pen.Color = d.BorderColor;
  c.Brush.Style = platform::bsSolid;
  c.Brush.Color = Color;
  // Set before the title is measured, as bold text is wider and would otherwise sit off centre.
  c.Font.Bold = true;
  c.Font.Size = std::abs(TruncInt(s * -11));
  c.Rectangle(d.PX(L), d.PY(T), d.PX(L + W), d.PY(T + 15));
  const int cx = c.TextWidth(Title);
  c.SetClipRect(TRect{d.PX(L + 1), d.PY(T + 1), d.PX(L + W - 1), d.PY(T + 14)});
  // The middle of the bar moved right by 3 units, less half the title's width in pixels: at scale
  // 1 with Left 0, Width 100, no scrolling and a title 40 wide, it starts at 53 - 20 = 33. The
  // clip rectangle cuts off what a long title has beyond the bar.
  WriteText(d, TruncInt((L + W / 2 + 3) * s) - cx / 2 - d.Origin.X, d.PY(T + 2), Title);
  c.ClearClipRect();
  // Switched off before PlaceText, which takes the canvas's bold setting for the memo and the
  // written lines.
  c.Font.Bold = false;
  c.Brush.Color = Selected ? platform::clLime : platform::clWhite;
  c.Pen.Width = Bold ? 2 : 1;
  // The body starts at 17, two units below the title bar, which ends at 15. Only the body shows
  // the selection, and the bar keeps the box's own colour.
  c.Rectangle(d.PX(L), d.PY(T + 17), d.PX(L + W), d.PY(T + H));
  if (Memo) PlaceText(d.Origin);
  c.Pen.Width = 1;
  c.Pen.Color = platform::clBlack;
  c.Brush.Color = platform::clWhite;
}

void TTkTitledBox::PlaceText(TPoint) {
  if (!Memo || !Diagram) return;
  TTkDiagram& d = *Diagram;
  TCanvas& c = *d.ActiveCanvas;
  SetTextFont(d, c);
  c.Font.Color = d.DiagramTextColor;
  const double s = d.Scale;
  const int step = 2 + c.Font.Size;
  // The text begins at 19, two units inside the body, and the memo's height is reduced by the same
  // 19.
  WriteMemoLines(d, *Memo, Text, TruncInt(s * (Width - 2)), TruncInt(s * (Height - 19)), d.PX(Left) + 3,
                 d.PY(Top + 19) + 2, step, [&](int i) { return d.PY(Top + 19) + (i + 2) * step < d.PY(Top + Height); });
}

void TTkSyncLine::Draw(TPoint) {
  PrepareDraw();
  TTkDiagram& d = *Diagram;
  TCanvas& c = *d.ActiveCanvas;
  DrawGlass(d.PX(Left) + 2, d.PY(Top) + 2, TruncInt(Width * d.Scale), TruncInt(Height * d.Scale), 0);
  c.Pen.Color = d.BorderColor;
  c.Brush.Style = platform::bsSolid;
  c.Brush.Color = Selected ? platform::clLime : platform::clWhite;
  c.Pen.Width = Bold ? 2 : 1;
  c.Rectangle(d.PX(Left), d.PY(Top), d.PX(Left + Width), d.PY(Top + Height));
  c.Pen.Width = 1;
  c.Pen.Color = platform::clBlack;
  c.Brush.Color = platform::clWhite;
}

namespace {

void DrawPoint(TTkObject& P, bool Inner) {
  TTkDiagram& d = *P.Diagram;
  TCanvas& c = *d.ActiveCanvas;
  c.Pen.Color = d.BorderColor;
  c.Brush.Style = platform::bsSolid;
  c.Brush.Color = P.Selected ? platform::clLime : platform::clWhite;
  c.Pen.Width = P.Bold ? 2 : 1;
  c.Ellipse(d.PX(P.Left), d.PY(P.Top), d.PX(P.Left + P.Width), d.PY(P.Top + P.Height));
  // The inner ring is inset by 4 units on each side, so a point 20 wide gets one 12 wide. It is
  // drawn second, since the filled outer ellipse would cover it.
  if (Inner)
    c.Ellipse(d.PX(P.Left + 4), d.PY(P.Top + 4), d.PX(P.Left + P.Width - 4), d.PY(P.Top + P.Height - 4));
  c.Pen.Width = 1;
  c.Brush.Color = platform::clWhite;
}

}  // namespace

void TTkStartPoint::Draw(TPoint) {
  PrepareDraw();
  DrawPoint(*this, false);
}

void TTkEndPoint::Draw(TPoint) {
  PrepareDraw();
  DrawPoint(*this, true);
  Diagram->ActiveCanvas->Pen.Color = platform::clBlack;
}

// ---- Connectors --------------------------------------------------------------------------------------------------------

namespace {

// Paint-box pixel of an attached vertex's anchor point.
TPoint AnchorPixel(const TTkDiagram& D, const TTkObject& O, int AnchorX, int AnchorY) {
  // Anchors are percentages of the size, and the scroll origin is in pixels, so it is subtracted
  // after scaling. Left 100, Width 80 and anchor 50 at scale 1.5 with an origin of 30 give 140 *
  // 1.5 - 30 = 180.
  return {RoundInt((O.Width * AnchorX / 100.0 + O.Left) * D.Scale) - D.Origin.X,
          RoundInt((O.Height * AnchorY / 100.0 + O.Top) * D.Scale) - D.Origin.Y};
}

TPoint VertexPixel(const TTkDiagram& D, const TVertex& V) {
  if (V.Obj) return AnchorPixel(D, *V.Obj, V.AnchorX, V.AnchorY);
  return {RoundInt(V.X * D.Scale) - D.Origin.X, RoundInt(V.Y * D.Scale) - D.Origin.Y};
}

TRect ElementPixels(const TTkDiagram& D, const TTkObject& O) {
  const int l = RoundInt(O.Left * D.Scale) - D.Origin.X, t = RoundInt(O.Top * D.Scale) - D.Origin.Y;
  // The size is rounded apart from the position, so an element is equally many pixels wide
  // wherever it stands.
  return {l, t, l + RoundInt(O.Width * D.Scale), t + RoundInt(O.Height * D.Scale)};
}

// Diagram point of an attached vertex's anchor.
TPoint AnchorUnits(const TVertex& V) {
  if (!V.Obj) return {V.X, V.Y};
  // Neither scale nor origin enters here: MidCoords works in diagram units, and its callers scale
  // the result.
  return {V.Obj->Left + TruncInt(V.Obj->Width * V.AnchorX / 100.0), V.Obj->Top + TruncInt(V.Obj->Height * V.AnchorY / 100.0)};
}

bool BeginsInCircle(const TTkConnector& C) { return C.Expl && C.Expl->Beg && C.Expl->Beg->Style == asCircle; }

void Snap(TPoint& A, const TPoint& P) {
  // Intersect shifts its result by one pixel. Without this step a line straight up from x = 100
  // would start at 101 and look slanted.
  if (std::abs(A.X - P.X) == 1) A.X = P.X;
  if (std::abs(A.Y - P.Y) == 1) A.Y = P.Y;
}

}  // namespace

// Finds where the line from (X1, Y1), a point in the rectangle, towards (X2, Y2) leaves it, one
// pixel further right and down. Upright and level lines come first, since they would divide by
// zero in the formulas below.
TPoint TTkConnector::Intersect(int ALeft, int ATop, int ARight, int ABottom, int X1, int Y1, int X2, int Y2) {
  if (X2 == X1) return Y2 < Y1 ? TPoint{X1 + 1, ATop + 1} : TPoint{X1 + 1, ABottom + 1};
  if (Y2 == Y1) return X1 < X2 ? TPoint{ARight + 1, Y1 + 1} : TPoint{ALeft + 1, Y1 + 1};
  // The upper or lower edge is tried first. In a rectangle from (0, 0) to (100, 60), a line from
  // (50, 30) to (150, -70) meets the top at x = 30 * 100 / 100 + 50 = 80, which lies within the
  // edge, and the result is (81, 1).
  if (Y2 < Y1) {
    const int x = RoundInt(static_cast<double>(Y1 - ATop) * (X2 - X1) / (Y1 - Y2) + X1);
    if (ALeft <= x && x <= ARight) return {x + 1, ATop + 1};
  } else {
    const int x = RoundInt(X1 + static_cast<double>(X2 - X1) * (Y1 - ABottom) / (Y1 - Y2));
    if (ALeft <= x && x <= ARight) return {x + 1, ABottom + 1};
  }
  // Reached when the crossing found above lies beside the rectangle. From (50, 30) to (250, 70)
  // the lower edge would be met at x = 200, so the right side is taken: y = 40 * 50 / 200 + 30 =
  // 40, giving (101, 41).
  if (X1 < X2) {
    const int y = RoundInt(static_cast<double>(Y2 - Y1) * (ARight - X1) / (X2 - X1) + Y1);
    if (ATop <= y && y <= ABottom) return {ARight + 1, y + 1};
  } else {
    const int y = RoundInt(Y1 + static_cast<double>(Y2 - Y1) * (ALeft - X1) / (X2 - X1));
    if (ATop <= y && y <= ABottom) return {ALeft + 1, y + 1};
  }
  // The segment does not leave the rectangle: the line starts at the anchor point.
  return {X1, Y1};
}

TPoint TTkConnector::IntersectRing(int CX, int CY, int X2, int Y2, int Diameter) {
  const double dx = X2 - CX, dy = Y2 - CY;
  double n = std::sqrt(dx * dx + dy * dy);
  if (n < 1e-8) n = 0.001;
  // Goes half the diameter from the centre towards the other point: from (100, 100) to (130, 140)
  // the distance is 50, and diameter 50 gives (115, 120). When both points coincide, the raised n
  // avoids a division by zero and the centre itself comes back.
  return {CX + TruncInt(Diameter / 2.0 * dx / n), CY + TruncInt(Diameter / 2.0 * dy / n)};
}

// Draws a filled arrow head with its tip at (X2, Y2), opening towards (X1, Y1).
void TTkConnector::DrawLineEnd(TCanvas& C, int X1, int Y1, int X2, int Y2) {
  const platform::TColor color = IsSelected ? Diagram->SelectionColor : Diagram->ConnectorColor;
  C.Brush.Style = platform::bsSolid;
  C.Brush.Color = color;
  C.Pen.Color = color;
  const double s = Diagram->Scale;
  double dx = X1 - X2, dy = Y1 - Y2;
  // Two equal points have no direction, so a tiny step to the right stands in for one.
  if (dx == 0 && dy == 0) dx = 0.001;
  const double theta = std::atan2(dy, dx);
  const double a = M_PI / 16;
  // The sides are 20 units long times the scale and lie pi / 16, or 11.25 degrees, to either side
  // of the line.
  const TPoint side1{TruncInt(std::cos(theta + a) * s * 20 + X2), TruncInt(std::sin(theta + a) * s * 20 + Y2)};
  const TPoint side2{TruncInt(std::cos(theta - a) * s * 20 + X2), TruncInt(std::sin(theta - a) * s * 20 + Y2)};
  TPoint tip{X2, Y2};
  if ((X2 < X1 && Y2 > Y1) || (X2 > X1 && Y2 < Y1)) tip.Y = Y2 - 1;
  const std::vector<TPoint> head{tip, side1, side2};
  FillPolygon(C, head);
  PolyLine(C, head, true);
  C.Brush.Color = platform::clWhite;
  C.Pen.Color = platform::clBlack;
}

// Gives the place for the label in diagram units: halfway between the two anchors, or halfway
// along the whole path when there are bend points.
TPoint TTkConnector::MidCoords() {
  if (Vertices.size() < 2) return {};
  if (Vertices.size() == 2) {
    const TPoint a = AnchorUnits(*Vertices.front()), b = AnchorUnits(*Vertices.back());
    return {TruncInt((a.X + b.X) / 2.0), TruncInt((a.Y + b.Y) / 2.0)};
  }
  std::vector<TPoint> path;
  path.reserve(Vertices.size());
  for (const auto& v : Vertices) path.push_back(AnchorUnits(*v));
  std::vector<int> lengths;
  long long total = 0;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const double dx = path[i + 1].X - path[i].X, dy = path[i + 1].Y - path[i].Y;
    lengths.push_back(TruncInt(std::sqrt(dx * dx + dy * dy)));
    total += lengths.back();
  }
  // With all vertices on one spot there is no length to halve.
  if (total == 0) return path.front();
  const double k = total / 2.0;
  double before = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i] == 0) continue;
    // The middle lies in the first segment that reaches half the length. For segments of 30 and 50
    // that is 40: the second is entered with 30 behind it, and f = 10 / 50 = 0.2 of the way along
    // it. Segments of length 0 are skipped above, as f divides by the length.
    if (before + lengths[i] >= k) {
      const double f = (k - before) / lengths[i];
      return {TruncInt(path[i].X + (path[i + 1].X - path[i].X) * f), TruncInt(path[i].Y + (path[i + 1].Y - path[i].Y) * f)};
    }
    before += lengths[i];
  }
  return path.back();
}

void TTkConnector::Draw(TPoint) {
  // Both ends must be attached, since the line is cut at the edges of their elements.
  if (!Diagram || Vertices.size() < 2 || !Vertices.front()->Obj || !Vertices.back()->Obj) return;
  TTkDiagram& d = *Diagram;
  TCanvas& c = *d.ActiveCanvas;
  const double s = d.Scale;
  c.Font.Size = std::abs(TruncInt(s * -11));
  c.Pen.Width = Bold ? 2 : 1;
  TVertex& first = *Vertices.front();
  // A loop from an element to itself goes round its lower right corner.
  if (Vertices.size() == 2 && first.Obj == Vertices.back()->Obj) {
    // The loop's points become real vertices at the first paint. From then on the connector has
    // five, so this step does not repeat and the points can be dragged and saved like others. A
    // box of 100 x 50 at (0, 0) gets (150, 60), (150, 100) and (110, 100).
    const TTkObject& o = *first.Obj;
    const int r = o.Left + o.Width, b = o.Top + o.Height;
    AddVertex(r + 50, b + 10, 1, nullptr);
    AddVertex(r + 50, b + 50, 2, nullptr);
    AddVertex(r + 10, b + 50, 3, nullptr);
    Vertices.front()->AnchorX = 90;
    Vertices.front()->AnchorY = 80;
    Vertices.back()->AnchorX = 80;
    Vertices.back()->AnchorY = 90;
  }
  const TVertex& start = *Vertices.front();
  const TVertex& last = *Vertices.back();
  const platform::TColor lineColor = IsSelected ? d.SelectionColor : d.ConnectorColor;
  c.Pen.Color = lineColor;

  const TTkObject& from = *start.Obj;
  const bool circle = BeginsInCircle(*this);
  const bool fromCircle = from.Expl && from.Expl->Beg == &from && from.Expl->Beg->Style == asCircle;
  // The line leaves a circle along the ray from its centre, so the stored anchors are passed over
  // there.
  const TPoint S = fromCircle ? AnchorPixel(d, from, 50, 50) : AnchorPixel(d, from, start.AnchorX, start.AnchorY);
  const TPoint P1 = VertexPixel(d, *Vertices[1]);
  TPoint a;
  if (circle) {
    a = IntersectRing(S.X, S.Y, P1.X, P1.Y, TruncInt(from.Width * s));
  } else {
    const TRect r = ElementPixels(d, from);
    a = Intersect(r.Left, r.Top, r.Right, r.Bottom, S.X, S.Y, P1.X, P1.Y);
    Snap(a, P1);
  }
  c.MoveTo(a.X, a.Y);
  for (std::size_t i = 1; i + 1 < Vertices.size(); ++i) {
    const TVertex& v = *Vertices[i];
    // Bend points may lie beyond all elements, so they extend the scroll range on their own.
    if (RoundInt(v.X * s) > d.HorzBar->Max()) d.GrowHorz();
    if (RoundInt(v.Y * s) > d.VertBar->Max()) d.GrowVert();
    c.Pen.Color = lineColor;
    c.LineTo(d.PX(v.X), d.PY(v.Y));
  }
  const TTkObject& to = *last.Obj;
  const TPoint E = AnchorPixel(d, to, last.AnchorX, last.AnchorY);
  const TPoint P = VertexPixel(d, *Vertices[Vertices.size() - 2]);
  const TRect er = ElementPixels(d, to);
  // Measured backwards, from the end anchor towards the vertex before it, so the line stops at the
  // side of the element that faces it.
  TPoint D = Intersect(er.Left, er.Top, er.Right, er.Bottom, E.X, E.Y, P.X, P.Y);
  Snap(D, P);
  c.Pen.Color = lineColor;
  // With ArrowInd set the line runs plainly to the element's edge. Otherwise it stops short, and
  // DrawLineEnd puts the head there.
  if (ArrowInd) {
    c.LineTo(D.X, D.Y);
  } else {
    const double dx = P.X - D.X, dy = P.Y - D.Y;
    const int n = RoundInt(std::sqrt(dx * dx + dy * dy));
    // Ends about 20 scaled pixels before the edge, where the head begins, so that a thick line
    // does not show beside the tip. At scale 1 and a distance of 99 it is 20 * 99 / 100, cut to
    // 19. The + 1 keeps the division valid at distance 0.
    c.LineTo(TruncInt(s * 20 * dx / (n + 1) + D.X), TruncInt(s * 20 * dy / (n + 1) + D.Y));
    DrawLineEnd(c, P.X, P.Y, D.X, D.Y);
  }
  c.Brush.Color = platform::clWhite;
  c.Pen.Color = d.ConnectorColor;

  // Comes after the line, so that the label's box covers it.
  if (Label && LabelHasCaption(*Label)) {
    const TPoint m = MidCoords();
    c.Pen.Width = 1;
    Label->Connector = this;
    Label->X = m.X;
    Label->Y = m.Y;
    // Zero asks the renderer to measure the caption. The size found goes to the label before its
    // box is drawn.
    int w = 0, h = 0;
    // The label takes the measured size and draws its box before the caption goes on it.
    DrawTextPicture(
        d, Trim(Label->Caption) + "\r\n", w, h, Label->BackGroundColor,
        [&](int W, int H) {
          Label->Width = W;
          Label->Height = H;
          Label->Draw(d.Origin);
          return TPoint{RoundInt(W * s), RoundInt(H * s)};
        },
        [&] {
          return TPoint{TruncInt(m.X * s) + TruncInt(Label->OffsetX * s) - d.Origin.X + 2,
                        TruncInt(m.Y * s) + TruncInt(Label->OffsetY * s) - d.Origin.Y + 2};
        });
  }
  c.Pen.Width = 1;
  c.Pen.Color = platform::clBlack;
  c.Brush.Color = platform::clWhite;
  c.Font.Color = d.DiagramTextColor;
}

void TTkLabel::Draw(TPoint) {
  if (!Connector || !Connector->Diagram) return;
  TTkDiagram& d = *Connector->Diagram;
  TCanvas& c = *d.ActiveCanvas;
  const double s = d.Scale;
  // Adds the margin round the caption to the fields themselves, so the caller must set both sizes
  // anew before each call, or the box would grow with every paint.
  Width += 2;
  Height += 2;
  // Keeps the box from starting before 1. A label that was moved has its offset corrected: X = 10
  // with an offset of -30 gets -9. One that was not moved has X itself raised.
  if (X + OffsetX < 1 && OffsetX != 0) OffsetX = 1 - X;
  if (Y + OffsetY < 1 && OffsetY != 0) OffsetY = 1 - Y;
  if (OffsetX == 0 && X < 1) X = 1;
  if (OffsetY == 0 && Y < 1) Y = 1;
  if (TruncInt((X + OffsetX + Width) * s) > d.HorzBar->Max()) d.GrowHorz();
  if (TruncInt((Y + OffsetY + Height) * s) > d.VertBar->Max()) d.GrowVert();
  // The middle and the offset are scaled and cut separately, just as where the caption is placed,
  // so the caption keeps its 2 pixels of distance from the box at any scale.
  const int bx = TruncInt(X * s) + TruncInt(OffsetX * s) - d.Origin.X, by = TruncInt(Y * s) + TruncInt(OffsetY * s) - d.Origin.Y;
  const int bw = TruncInt(Width * s), bh = TruncInt(Height * s);
  const TPoint m{TruncInt(X * s) - d.Origin.X, TruncInt(Y * s) - d.Origin.Y};
  c.Brush.Style = platform::bsSolid;
  c.Brush.Color = platform::RGBColor(238, 238, 238);
  c.Pen.Color = platform::RGBColor(224, 224, 224);
  // Three light grey triangles run from the box to the line's middle point m and show which line a
  // moved label belongs to. The box is drawn afterwards and hides the parts beneath it.
  for (const std::vector<TPoint>& tri : {std::vector<TPoint>{{bx, by}, {bx + bw - 1, by + bh}, m},
                                         std::vector<TPoint>{{bx + bw - 1, by}, {bx + bw - 1, by + bh}, m},
                                         std::vector<TPoint>{{bx, by}, {bx, by + bh}, m}}) {
    FillPolygon(c, tri);
    PolyLine(c, tri, true);
  }
  c.Brush.Color = BackGroundColor;
  c.Font.Color = CaptionColor;
  c.Pen.Color = platform::clSilver;
  c.Rectangle(bx, by, bx + bw + 2, by + bh + 2);
  c.Brush.Color = platform::clWhite;
  c.Font.Color = platform::clBlack;
  c.Pen.Color = platform::clBlack;
}

// ---- Areas and callouts ----------------------------------------------------------------------------------------------

void TTkArea::Draw(TPoint) {
  PrepareDraw();
  TTkDiagram& d = *Diagram;
  TCanvas& c = *d.ActiveCanvas;
  c.Pen.Color = Color;
  const int x1 = d.PX(Left), y1 = d.PY(Top), x2 = d.PX(Left + Width), y2 = d.PY(Top + Height);
  // Areas are only outlined, so what was painted before shows through. In the asClear style
  // nothing is drawn, and a selected area gets a second outline one pixel further out.
  if (Style == asRect) {
    FrameBox(c, x1, y1, x2, y2);
    if (Selected) FrameBox(c, x1 - 1, y1 - 1, x2 + 1, y2 + 1);
  } else if (Style == asCircle) {
    // An ellipse is filled with the brush, so the brush is cleared for it and made solid again
    // below.
    c.Brush.Style = platform::bsClear;
    c.Ellipse(x1, y1, x2, y2);
    if (Selected) c.Ellipse(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    c.Brush.Style = platform::bsSolid;
  }
  c.Pen.Color = platform::clBlack;
}

void TTkExplBeg::Draw(TPoint) {
  PrepareDraw();
  TTkDiagram& d = *Diagram;
  TCanvas& c = *d.ActiveCanvas;
  const double s = d.Scale;
  SetTextFont(d, c);
  c.Font.Color = d.DiagramTextColor;
  // With a clear brush the ellipses stay open and WriteText fills no background behind the text.
  c.Brush.Style = platform::bsClear;
  c.Pen.Color = Color;
  const int x1 = d.PX(Left), y1 = d.PY(Top), x2 = d.PX(Left + Width), y2 = d.PY(Top + Height);
  if (Style == asClear) {
    // This style has no border of its own, so the selection is shown by a lime frame instead of a
    // second line.
    if (Selected) {
      c.Pen.Color = platform::clLime;
      FrameBox(c, x1 - 1, y1 - 1, x2 + 1, y2 + 1);
      c.Pen.Color = Color;
    }
    WriteText(d, d.PX(Left + 1), d.PY(Top + 1), Text);
  } else if (Style == asRect) {
    if (Selected) FrameBox(c, x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    WriteText(d, d.PX(Left + 1), d.PY(Top + 1), Text);
    // The frame reaches 2 pixels further left than the shape, which keeps the text off the line.
    PolyLine(c, {{x1 - 2, y1}, {x2, y1}, {x2, y2}, {x1 - 2, y2}}, true);
  } else {
    // The lower edge is taken from the width, so the shape stays round even if Height differs.
    const int cy2 = d.PY(Top + Width);
    c.Ellipse(x1, y1, x2, cy2);
    if (Selected) c.Ellipse(x1 - 1, y1 - 1, x2 + 1, cy2 + 1);
    const int cx = c.TextWidth(Text), cy = c.TextHeight(Text);
    // The centre is scaled from diagram units while the text is measured in pixels at the scaled
    // font, so half its size is subtracted after scaling.
    WriteText(d, TruncInt((Left + Width / 2.0) * s) - cx / 2 - d.Origin.X, TruncInt((Top + Height / 2.0) * s) - cy / 2 - d.Origin.Y,
              Text);
  }
  c.Pen.Color = platform::clBlack;
  c.Brush.Style = platform::bsSolid;
}

void TTkExplEnd::Draw(TPoint) {
  PrepareDraw();
  TTkDiagram& d = *Diagram;
  TCanvas& c = *d.ActiveCanvas;
  c.Brush.Style = platform::bsClear;
  c.Pen.Color = Color;
  const int x1 = d.PX(Left), y1 = d.PY(Top), x2 = d.PX(Left + Width), y2 = d.PY(Top + Height);
  if (Style == asClear) {
    // Not closed: only the right and lower sides are drawn, as an open corner one pixel outside
    // the marker.
    PolyLine(c, {{x2 + 1, y1 + 1}, {x2 + 1, y2 + 1}, {x1 - 1, y2 + 1}}, false);
    if (Selected) {
      c.Pen.Color = platform::clLime;
      FrameBox(c, x1 - 1, y1 - 1, x2 + 1, y2 + 1);
      c.Pen.Color = Color;
    }
  } else if (Style == asRect) {
    if (Selected) FrameBox(c, x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    FrameBox(c, x1, y1, x2, y2);
  } else {
    // The ring is drawn 2 pixels outside the marker, so the selection ring at 1 pixel lies inside
    // it, unlike in the other styles.
    c.Ellipse(x1 - 2, y1 - 2, x2 + 2, y2 + 2);
    if (Selected) c.Ellipse(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
  }
  // Puts back the black pen and solid brush that the elements painted next expect on the shared
  // canvas.
  c.Pen.Color = platform::clBlack;
  c.Brush.Style = platform::bsSolid;
}
