// Windows metafiles played into an image: libwmflite parses the records and plays them through our device functions,
// which draw with QPainter; DIBs are decoded by QImage, fonts go through the platform's alias table.
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Platform_Pictures.h"
#include "Platform_QtFonts.h"
#include "Platform_QtText.h"

// libwmf's headers define short macros of their own (U8, U16, ...): they come after every Qt header.
#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>

namespace platform {

namespace {

// What the device functions draw on, hung on the API's device data. The player hands over device coordinates
// (logical units times the DC's pixel size); the metafile's window maps onto the whole image, as when a picture of
// the metafile's size is drawn, or, while no window is set, the placeable box (the scanned extent without one).
struct TDevice {
  QImage* Image = nullptr;
  QPainter* Painter = nullptr;
  wmfD_Rect Box{};  // in device units
  wmfDC* Dc = nullptr;
  std::int64_t FloodBudget = kMetafileFloodFillBudget;  // pixels the flood fills of the picture may still fill
  int SkippedFills = 0;
};

TDevice& Dev(wmfAPI* api) { return **static_cast<TDevice**>(api->device_data); }

struct TMapping {
  double ScaleX, ScaleY, OriginX, OriginY;  // pixel = (device - origin) * scale
};

TMapping Mapping(wmfAPI* api) {
  TDevice& d = Dev(api);
  const double w = d.Image->width(), h = d.Image->height();
  wmfDC* dc = d.Dc;
  if (dc && dc->Window.width != 0 && dc->Window.height != 0) {
    const double pw = dc->pixel_width > 0 ? dc->pixel_width : 1, ph = dc->pixel_height > 0 ? dc->pixel_height : 1;
    return {w / (dc->Window.width * pw), h / (dc->Window.height * ph), dc->Window.Ox * pw, dc->Window.Oy * ph};
  }
  const double bw = d.Box.BR.x - d.Box.TL.x, bh = d.Box.BR.y - d.Box.TL.y;
  return {bw != 0 ? w / bw : 1, bh != 0 ? h / bh : 1, d.Box.TL.x, d.Box.TL.y};
}

QPointF Map(wmfAPI* api, wmfD_Coord c) {
  const TMapping m = Mapping(api);
  return {(c.x - m.OriginX) * m.ScaleX, (c.y - m.OriginY) * m.ScaleY};
}
double ScaleX(wmfAPI* api) { return std::abs(Mapping(api).ScaleX); }
double ScaleY(wmfAPI* api) { return std::abs(Mapping(api).ScaleY); }

// Every device function starts here: the DC whose window maps the coordinates.
wmfAPI* On(wmfAPI* api, wmfDC* dc) {
  Dev(api).Dc = dc;
  return api;
}

QColor Rgb(const wmfRGB* c) { return QColor(c->r, c->g, c->b); }

QPen PenOf(wmfAPI* api, wmfDC* dc) {
  wmfPen* pen = dc->pen;
  if (!pen || WMF_PEN_STYLE(pen) == PS_NULL) return Qt::NoPen;
  QPen p(Rgb(WMF_PEN_COLOR(pen)));
  p.setWidthF(std::max(1.0, pen->width * ScaleX(api)));
  switch (WMF_PEN_STYLE(pen)) {
    case PS_DASH: p.setStyle(Qt::DashLine); break;
    case PS_DOT: p.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: p.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine); break;
  }
  switch (WMF_PEN_ENDCAP(pen)) {
    case PS_ENDCAP_SQUARE: p.setCapStyle(Qt::SquareCap); break;
    case PS_ENDCAP_FLAT: p.setCapStyle(Qt::FlatCap); break;
    default: p.setCapStyle(Qt::RoundCap); break;
  }
  switch (WMF_PEN_JOIN(pen)) {
    case PS_JOIN_BEVEL: p.setJoinStyle(Qt::BevelJoin); break;
    case PS_JOIN_MITER: p.setJoinStyle(Qt::MiterJoin); break;
    default: p.setJoinStyle(Qt::RoundJoin); break;
  }
  return p;
}

QBrush BrushOf(wmfDC* dc) {
  wmfBrush* brush = dc->brush;
  if (!brush) return Qt::NoBrush;
  switch (WMF_BRUSH_STYLE(brush)) {
    case BS_NULL: return Qt::NoBrush;
    case BS_HATCHED: {
      static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                               Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      const unsigned h = WMF_BRUSH_HATCH(brush);
      return QBrush(Rgb(WMF_BRUSH_COLOR(brush)), h < 6 ? hatches[h] : Qt::SolidPattern);
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
      if (auto* image = static_cast<QImage*>(brush->bmp.data)) return QBrush(*image);
      return QBrush(Rgb(WMF_BRUSH_COLOR(brush)));
    default: return QBrush(Rgb(WMF_BRUSH_COLOR(brush)));
  }
}

QPainter& Use(wmfAPI* api, wmfDC* dc, bool fill = true) {
  On(api, dc);
  QPainter& p = *Dev(api).Painter;
  p.setPen(PenOf(api, dc));
  p.setBrush(fill ? BrushOf(dc) : QBrush(Qt::NoBrush));
  return p;
}

QRectF Box(wmfAPI* api, wmfD_Coord tl, wmfD_Coord br) { return QRectF(Map(api, tl), Map(api, br)).normalized(); }

// ---- Device functions --------------------------------------------------------------------------------------------

void DeviceNop(wmfAPI*) {}

// A flood fill from the point on the image's own pixels, a scanline at a time: over the pixels of the record's colour
// (a surface fill), or up to that colour (a border fill). The fills of one picture share a pixel budget; a fill that would
// pass it is undone and counted as skipped, so a few records cannot keep the player busy for minutes.
void FloodFill(wmfAPI* api, wmfFlood_t* f) {
  TDevice& d = Dev(api);
  On(api, f->dc);
  QImage& img = *d.Image;
  const QPointF start = Map(api, f->pt);
  const int width = img.width(), height = img.height();
  if (!(start.x() >= 0 && start.y() >= 0 && start.x() < width && start.y() < height)) return;
  const int x0 = static_cast<int>(start.x()), y0 = static_cast<int>(start.y());
  // The painter lets go of the image while its pixels are changed; its clip and raster state come back after.
  QPainter& painter = *d.Painter;
  const bool clipping = painter.hasClipping();
  const QRegion clip = painter.clipRegion();
  const QPainter::CompositionMode mode = painter.compositionMode();
  const QFont font = painter.font();
  painter.end();

  auto* bits = reinterpret_cast<QRgb*>(img.bits());
  const auto stride = static_cast<std::size_t>(img.bytesPerLine() / 4);
  auto at = [&](int x, int y) -> QRgb& { return bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)]; };
  const bool surface = f->type == FLOODFILLSURFACE;
  const QRgb fill = BrushOf(f->dc).color().rgb();
  const QRgb ref = Rgb(&f->color).rgb();
  auto inside = [&](int x, int y) {
    const QRgb c = at(x, y);
    return surface ? c == ref : c != ref && c != fill;
  };
  if (inside(x0, y0) && !(surface && fill == ref)) {
    struct TSpan {
      int Y, Left, Right;
    };
    std::vector<TSpan> painted;        // the spans filled, to undo a fill past the budget
    std::vector<QRgb> before;          // their pixels before (an exterior fill passes over several colours)
    std::vector<std::pair<int, int>> seeds{{x0, y0}};
    std::int64_t used = 0;
    bool over = false;
    while (!seeds.empty() && !over) {
      const auto [sx, sy] = seeds.back();
      seeds.pop_back();
      if (!inside(sx, sy)) continue;
      int left = sx, right = sx;
      while (left > 0 && inside(left - 1, sy)) --left;
      while (right + 1 < width && inside(right + 1, sy)) ++right;
      used += right - left + 1;
      if (used > d.FloodBudget) {
        over = true;
        break;
      }
      painted.push_back({sy, left, right});
      for (int x = left; x <= right; ++x) {
        if (!surface) before.push_back(at(x, sy));
        at(x, sy) = fill;
      }
      for (const int ny : {sy - 1, sy + 1}) {
        if (ny < 0 || ny >= height) continue;
        for (int x = left; x <= right; ++x) {
          if (!inside(x, ny)) continue;
          seeds.push_back({x, ny});
          while (x <= right && inside(x, ny)) ++x;  // one seed per run of the neighbouring line
        }
      }
    }
    if (over) {
      // The work done counts too: once a fill has passed the budget, the picture's later fills are skipped.
      std::size_t k = 0;
      for (const TSpan& span : painted)
        for (int x = span.Left; x <= span.Right; ++x) at(x, span.Y) = surface ? ref : before[k++];
      ++d.SkippedFills;
      d.FloodBudget = 0;
    } else {
      d.FloodBudget -= used;
    }
  }

  painter.begin(&img);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(mode);
  painter.setFont(font);
  if (clipping) painter.setClipRegion(clip);
}
void FloodInterior(wmfAPI* api, wmfFlood_t* f) { FloodFill(api, f); }
void FloodExterior(wmfAPI* api, wmfFlood_t* f) { FloodFill(api, f); }

void DrawPixel(wmfAPI* api, wmfDrawPixel_t* p) {
  On(api, p->dc);
  const QPointF a = Map(api, p->pt);
  const QSizeF size(std::max(1.0, p->pixel_width * ScaleX(api)), std::max(1.0, p->pixel_height * ScaleY(api)));
  Dev(api).Painter->fillRect(QRectF(a, size), Rgb(&p->color));
}

// Start and end points of arcs are given relative to the ellipse's centre.
void Arc(wmfAPI* api, wmfDrawArc_t* a, char kind) {
  QPainter& p = Use(api, a->dc, kind != 'a');
  const QRectF r = Box(api, a->TL, a->BR);
  if (kind == 'e') {
    p.drawEllipse(r);
    return;
  }
  // libwmf hands the radial points over so that the arc runs clockwise on the image from start to end (device y
  // grows downwards); Qt counts angles counter-clockwise, so the span is negative.
  auto angle = [](wmfD_Coord c) { return std::atan2(-static_cast<double>(c.y), static_cast<double>(c.x)) * 180 / M_PI; };
  const double start = angle(a->start);
  double span = angle(a->end) - start;
  if (span >= 0) span -= 360;
  const int s16 = static_cast<int>(std::lround(start * 16)), span16 = static_cast<int>(std::lround(span * 16));
  if (kind == 'a') p.drawArc(r, s16, span16);
  else if (kind == 'p') p.drawPie(r, s16, span16);
  else p.drawChord(r, s16, span16);
}
void DrawPie(wmfAPI* api, wmfDrawArc_t* a) { Arc(api, a, 'p'); }
void DrawChord(wmfAPI* api, wmfDrawArc_t* a) { Arc(api, a, 'c'); }
void DrawArc(wmfAPI* api, wmfDrawArc_t* a) { Arc(api, a, 'a'); }
void DrawEllipse(wmfAPI* api, wmfDrawArc_t* a) { Arc(api, a, 'e'); }

void DrawLine(wmfAPI* api, wmfDrawLine_t* l) { Use(api, l->dc, false).drawLine(Map(api, l->from), Map(api, l->to)); }

QPolygonF Polygon(wmfAPI* api, const wmfD_Coord* pt, unsigned count) {
  QPolygonF poly;
  for (unsigned i = 0; i < count; ++i) poly << Map(api, pt[i]);
  return poly;
}

Qt::FillRule FillRule(wmfDC* dc) { return dc->polyfillmode == WINDING ? Qt::WindingFill : Qt::OddEvenFill; }

void PolyLine(wmfAPI* api, wmfPolyLine_t* l) { Use(api, l->dc, false).drawPolyline(Polygon(api, l->pt, l->count)); }
void DrawPolygon(wmfAPI* api, wmfPolyLine_t* l) {
  Use(api, l->dc).drawPolygon(Polygon(api, l->pt, l->count), FillRule(l->dc));
}
void DrawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* pp) {
  QPainterPath path;
  path.setFillRule(FillRule(pp->dc));
  for (unsigned i = 0; i < pp->npoly; ++i) {
    QPolygonF poly = Polygon(api, pp->pt[i], pp->count[i]);
    if (!poly.isEmpty()) {
      poly << poly.first();
      path.addPolygon(poly);
    }
  }
  Use(api, pp->dc).drawPath(path);
}
void DrawRectangle(wmfAPI* api, wmfDrawRectangle_t* r) {
  QPainter& p = Use(api, r->dc);
  const QRectF box = Box(api, r->TL, r->BR);
  if (r->width > 0 || r->height > 0)
    p.drawRoundedRect(box, r->width * ScaleX(api) / 2, r->height * ScaleY(api) / 2);
  else
    p.drawRect(box);
}

void RopDraw(wmfAPI* api, wmfROP_Draw_t* r) {
  On(api, r->dc);
  QPainter& p = *Dev(api).Painter;
  const QRectF box = Box(api, r->TL, r->BR);
  switch (r->ROP) {
    case BLACKNESS: p.fillRect(box, Qt::black); break;
    case WHITENESS: p.fillRect(box, Qt::white); break;
    case DSTINVERT:
      p.setCompositionMode(QPainter::RasterOp_NotDestination);
      p.fillRect(box, Qt::black);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
    case PATINVERT:
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.fillRect(box, BrushOf(r->dc));
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
    default: p.fillRect(box, BrushOf(r->dc)); break;
  }
}

// A DIB (BITMAPINFOHEADER, colours, bits) decoded by QImage behind a file header of our own.
void BmpRead(wmfAPI*, wmfBMP_Read_t* r) {
  r->bmp.data = nullptr;
  r->bmp.width = r->bmp.height = 0;
  if (!r->buffer || r->length < 40) return;
  const unsigned char* b = r->buffer;
  auto u32 = [b](int at) { return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
  auto u16 = [b](int at) { return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8); };
  const std::uint32_t headerSize = u32(0);
  if (headerSize < 40 || headerSize > static_cast<std::uint32_t>(r->length)) return;
  const std::uint32_t bits = u16(14), compression = u32(16), used = u32(32);
  std::uint64_t colours = used ? used : (bits <= 8 ? (1u << bits) : 0);
  std::uint64_t offset = 14 + headerSize + colours * 4 + (compression == 3 && headerSize == 40 ? 12 : 0);
  if (offset > static_cast<std::uint64_t>(r->length) + 14) return;
  QByteArray file(14, '\0');
  const std::uint32_t total = static_cast<std::uint32_t>(r->length + 14);
  file[0] = 'B';
  file[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = static_cast<char>((total >> (8 * i)) & 0xFF);
    file[10 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  }
  file.append(reinterpret_cast<const char*>(b), static_cast<qsizetype>(r->length));
  QImage image;
  if (!image.loadFromData(file, "BMP") || image.width() > kMaxPictureSide || image.height() > kMaxPictureSide) return;
  r->bmp.data = new QImage(image.convertToFormat(QImage::Format_ARGB32));
  r->bmp.width = static_cast<U16>(image.width());
  r->bmp.height = static_cast<U16>(image.height());
}
void BmpFree(wmfAPI*, wmfBMP* bmp) {
  delete static_cast<QImage*>(bmp->data);
  bmp->data = nullptr;
}
void BmpDraw(wmfAPI* api, wmfBMP_Draw_t* d) {
  auto* image = static_cast<QImage*>(d->bmp.data);
  if (!image) return;
  On(api, d->dc);
  const QRectF source(d->crop.x, d->crop.y, d->crop.w, d->crop.h);
  const QPointF at = Map(api, d->pt);
  const QRectF target(at, QSizeF(d->crop.w * d->pixel_width * ScaleX(api), d->crop.h * d->pixel_height * ScaleY(api)));
  Dev(api).Painter->drawImage(target, *image, source);
}

void DrawText(wmfAPI* api, wmfDrawText_t* t) {
  if (!t->str || !t->dc->font) return;
  On(api, t->dc);
  QPainter& p = *Dev(api).Painter;
  wmfFont* font = t->dc->font;
  const double pixels = std::max(1.0, t->font_height * ScaleY(api));
  QFont f = MakeQFont(font->lfFaceName ? font->lfFaceName : "Arial", std::max(1, static_cast<int>(std::lround(pixels))),
                      font->lfWeight >= 600, font->lfItalic != 0, font->lfUnderline != 0);
  f.setStrikeOut(font->lfStrikeOut != 0);
  const QString text = ToQString(t->str);
  const QPointF at = Map(api, t->pt);
  p.save();
  p.translate(at);
  if (font->lfEscapement) p.rotate(-font->lfEscapement / 10.0);
  p.setFont(f);
  if (t->dc->bgmode == OPAQUE) {
    QFontMetricsF m(f);
    p.fillRect(QRectF(0, -m.ascent(), m.horizontalAdvance(text), m.height()), Rgb(&t->dc->bgcolor));
  }
  p.setPen(Rgb(&t->dc->textcolor));
  p.drawText(QPointF(0, 0), text);
  p.restore();
}

void UserDataNop(wmfAPI*, wmfUserData_t*) {}

void RegionPaint(wmfAPI* api, wmfPolyRectangle_t* r) {
  On(api, r->dc);
  for (unsigned i = 0; i < r->count; ++i) Dev(api).Painter->fillRect(Box(api, r->TL[i], r->BR[i]), BrushOf(r->dc));
}
void RegionFrame(wmfAPI* api, wmfPolyRectangle_t* r) {
  On(api, r->dc);
  QPainter& p = *Dev(api).Painter;
  const QBrush brush = BrushOf(r->dc);
  const double w = std::max(1.0, r->width * ScaleX(api)), h = std::max(1.0, r->height * ScaleY(api));
  for (unsigned i = 0; i < r->count; ++i) {
    const QRectF b = Box(api, r->TL[i], r->BR[i]);
    p.fillRect(QRectF(b.left(), b.top(), b.width(), h), brush);
    p.fillRect(QRectF(b.left(), b.bottom() - h, b.width(), h), brush);
    p.fillRect(QRectF(b.left(), b.top(), w, b.height()), brush);
    p.fillRect(QRectF(b.right() - w, b.top(), w, b.height()), brush);
  }
}
void RegionClip(wmfAPI* api, wmfPolyRectangle_t* r) {
  On(api, r->dc);
  QPainter& p = *Dev(api).Painter;
  if (r->count == 0) {
    p.setClipping(false);
    return;
  }
  QRegion region;
  for (unsigned i = 0; i < r->count; ++i) region += Box(api, r->TL[i], r->BR[i]).toAlignedRect();
  p.setClipRegion(region);
}

// Fonts: the player asks for a mapping (nothing to do: faces are resolved when drawn) and for string widths in
// points at a size of one point.
void FontMap(wmfAPI*, wmfFont*) {}
float StringWidth(wmfAPI*, wmfFont* font, char* str) {
  if (!str) return 0;
  QFont f = MakeQFont(font && font->lfFaceName ? font->lfFaceName : "Arial", 100, font && font->lfWeight >= 600,
                      font && font->lfItalic);
  return static_cast<float>(QFontMetricsF(f).horizontalAdvance(ToQString(str)) / 100.0);
}

TDevice* currentDevice = nullptr;

void SetUpDevice(wmfAPI* api) {
  auto* fr = static_cast<wmfFunctionReference*>(api->function_reference);
  fr->device_open = DeviceNop;
  fr->device_close = DeviceNop;
  fr->device_begin = DeviceNop;
  fr->device_end = DeviceNop;
  fr->flood_interior = FloodInterior;
  fr->flood_exterior = FloodExterior;
  fr->draw_pixel = DrawPixel;
  fr->draw_pie = DrawPie;
  fr->draw_chord = DrawChord;
  fr->draw_arc = DrawArc;
  fr->draw_ellipse = DrawEllipse;
  fr->draw_line = DrawLine;
  fr->poly_line = PolyLine;
  fr->draw_polygon = DrawPolygon;
  fr->draw_polypolygon = DrawPolyPolygon;
  fr->draw_rectangle = DrawRectangle;
  fr->rop_draw = RopDraw;
  fr->bmp_draw = BmpDraw;
  fr->bmp_read = BmpRead;
  fr->bmp_free = BmpFree;
  fr->draw_text = DrawText;
  fr->udata_init = UserDataNop;
  fr->udata_copy = UserDataNop;
  fr->udata_set = UserDataNop;
  fr->udata_free = UserDataNop;
  fr->region_frame = RegionFrame;
  fr->region_paint = RegionPaint;
  fr->region_clip = RegionClip;
  auto** slot = static_cast<TDevice**>(wmf_malloc(api, sizeof(TDevice*)));
  if (slot) *slot = currentDevice;
  api->device_data = slot;
  auto* fonts = static_cast<wmfFontData*>(wmf_malloc(api, sizeof(wmfFontData)));
  if (fonts) {
    fonts->map = FontMap;
    fonts->stringwidth = StringWidth;
    fonts->user_data = nullptr;
  }
  api->font_data = fonts;
}

// The placeable header's box at 96 pixels per inch, else the metafile's own size at 96 dpi.
bool PictureSize(wmfAPI* api, int& width, int& height) {
  if (api->File && api->File->placeable && api->PlaceableMetaHeader.Inch > 0) {
    const auto& h = api->PlaceableMetaHeader;
    width = static_cast<int>(std::nearbyint(std::abs(static_cast<double>(h.Right) - h.Left) * 96.0 / h.Inch));
    height = static_cast<int>(std::nearbyint(std::abs(static_cast<double>(h.Bottom) - h.Top) * 96.0 / h.Inch));
  } else {
    unsigned w = 0, h = 0;
    if (wmf_display_size(api, &w, &h, 96, 96) != wmf_E_None) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
  }
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

// The metafile's own header must describe the bytes it comes with: the player allocates what the header says (its
// largest record) before reading a record, so a damaged header could ask for gigabytes.
bool HeaderFits(std::string_view bytes) {
  std::size_t at = 0;
  if (bytes.size() >= 22 && static_cast<unsigned char>(bytes[0]) == 0xD7 && static_cast<unsigned char>(bytes[1]) == 0xCD)
    at = 22;
  if (bytes.size() < at + 18) return false;
  auto u16 = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]) |
                                      static_cast<unsigned char>(bytes[at + i + 1]) << 8);
  };
  const std::uint64_t maxRecordBytes = (static_cast<std::uint64_t>(u16(12)) | static_cast<std::uint64_t>(u16(14)) << 16) * 2;
  return u16(2) == 9 && maxRecordBytes <= bytes.size() - at;
}

// Every allocation of the player counts against one budget; past it the player gets nothing and fails.
struct TAllocationBudget {
  std::size_t Left = 256u << 20;
  std::map<void*, std::size_t> Sizes;
};
void* BudgetMalloc(void* context, std::size_t size) {
  auto* b = static_cast<TAllocationBudget*>(context);
  if (size > b->Left) return nullptr;
  void* p = std::malloc(size);
  if (p) {
    b->Left -= size;
    b->Sizes[p] = size;
  }
  return p;
}
void BudgetFree(void* context, void* mem) {
  auto* b = static_cast<TAllocationBudget*>(context);
  if (!mem) return;
  if (auto it = b->Sizes.find(mem); it != b->Sizes.end()) {
    b->Left += it->second;
    b->Sizes.erase(it);
  }
  std::free(mem);
}
void* BudgetRealloc(void* context, void* mem, std::size_t size) {
  if (!mem) return BudgetMalloc(context, size);
  auto* b = static_cast<TAllocationBudget*>(context);
  const auto it = b->Sizes.find(mem);
  const std::size_t old = it == b->Sizes.end() ? 0 : it->second;
  if (size > old && size - old > b->Left) return nullptr;
  void* p = std::realloc(mem, size);
  if (!p) return nullptr;
  if (it != b->Sizes.end()) b->Sizes.erase(it);
  b->Left = b->Left + old - size;
  b->Sizes[p] = size;
  return p;
}

}  // namespace

std::optional<TRasterImage> RenderMetafile(std::string_view bytes, TMetafilePlayReport* report) {
  if (report) *report = {};
  if (!HeaderFits(bytes)) return std::nullopt;
  std::string data(bytes);
  TDevice device;
  currentDevice = &device;
  wmfAPI* api = nullptr;
  wmfAPI_Options options{};
  options.function = SetUpDevice;
  TAllocationBudget budget;
  options.context = &budget;
  options.malloc = BudgetMalloc;
  options.realloc = BudgetRealloc;
  options.free = BudgetFree;
  const unsigned long flags =
      WMF_OPT_FUNCTION | WMF_OPT_ALLOC | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  if (wmf_lite_create(&api, flags, &options) != wmf_E_None) {
    if (api) wmf_lite_destroy(api);
    currentDevice = nullptr;
    return std::nullopt;
  }
  std::optional<TRasterImage> result;
  wmfD_Rect box{};
  int width = 0, height = 0;
  if (api->device_data && api->font_data &&
      wmf_mem_open(api, reinterpret_cast<unsigned char*>(data.data()), static_cast<long>(data.size())) == wmf_E_None) {
    if (wmf_scan(api, 0, &box) == wmf_E_None && PictureSize(api, width, height) && box.BR.x > box.TL.x &&
        box.BR.y > box.TL.y) {
      QImage image(width, height, QImage::Format_ARGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      device.Image = &image;
      device.Painter = &painter;
      device.Box = box;
      if (api->File->placeable && api->PlaceableMetaHeader.Inch > 0) {
        // The placeable box in device units (points).
        const auto& h = api->PlaceableMetaHeader;
        const float unit = 72.0f / h.Inch;
        device.Box.TL = {h.Left * unit, h.Top * unit};
        device.Box.BR = {h.Right * unit, h.Bottom * unit};
      }
      const wmf_error_t played = wmf_play(api, 0, &box);
      if (painter.isActive()) painter.end();
      if (report) report->SkippedFloodFills = device.SkippedFills;
      if (played == wmf_E_None) {
        TRasterImage out;
        out.Width = width;
        out.Height = height;
        out.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
          std::memcpy(out.Pixels.data() + static_cast<std::size_t>(y) * width, image.constScanLine(y),
                      static_cast<std::size_t>(width) * 4);
        result = std::move(out);
      }
    }
    wmf_mem_close(api);
  }
  wmf_lite_destroy(api);
  currentDevice = nullptr;
  return result;
}

bool LooksLikeMetafile(std::string_view bytes) {
  if (bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xD7 && static_cast<unsigned char>(bytes[1]) == 0xCD &&
      static_cast<unsigned char>(bytes[2]) == 0xC6 && static_cast<unsigned char>(bytes[3]) == 0x9A)
    return true;  // placeable header
  // A plain metafile header: type 1 (memory) or 2 (disk), header size 9 words, version 0x0100 or 0x0300.
  if (bytes.size() < 18) return false;
  auto u16 = [&](int at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8); };
  return (u16(0) == 1 || u16(0) == 2) && u16(2) == 9 && (u16(4) == 0x0100 || u16(4) == 0x0300);
}

}  // namespace platform
