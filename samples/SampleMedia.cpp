/*
 * Draws small pictures into a memory raster and assembles BMP, WAV and PDF files as strings of
 * bytes, leaving the AVI to the platform helper. Each picture function paints shapes in order,
 * later ones over earlier ones, and ends with BmpBytes, which serialises the finished raster. The
 * filled shapes, outlines, lines and digits all reach the pixel array through SetPixel, so
 * clipping rests on that one check. PutLE writes the numeric header fields of the BMP and WAV
 * files and the sound samples. ManualPdf collects its objects first and writes them afterwards,
 * because its cross-reference table needs their final byte positions.
 */
#include "SampleMedia.h"

#include <algorithm>
#include <cstdlib>

#include "Platform_Numbers.h"
#include "Platform_TestVideos.h"

namespace samples {

namespace {

// Appends the low `bytes` bytes of value, least significant first, whatever the byte order of the
// machine. With value 54 and bytes 4 it appends 54, 0, 0, 0. At most 4 may be asked for, as
// shifting a 32-bit value by 32 or more is undefined.
void PutLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

constexpr TRgb kWhite{255, 255, 255};
constexpr TRgb kBlack{0, 0, 0};
constexpr TRgb kGrey{128, 128, 128};
constexpr TRgb kLightGrey{220, 220, 220};
constexpr TRgb kNavy{20, 50, 120};
constexpr TRgb kSky{90, 150, 220};
constexpr TRgb kYellow{250, 210, 30};
constexpr TRgb kOrange{230, 120, 20};
constexpr TRgb kRed{200, 30, 30};
constexpr TRgb kGreen{40, 140, 60};
constexpr TRgb kSteel{150, 160, 175};

}  // namespace

// ---- TRaster

TRaster::TRaster(int width, int height, TRgb background)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), background) {}

// A position outside the picture reads as black, the default TRgb, not as the background colour.
TRgb TRaster::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

// Ignoring positions outside the picture here lets the disc, ring and triangle loops run past the
// edges without checks of their own.
void TRaster::SetPixel(int x, int y, TRgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = c;
}

void TRaster::FillRect(int x, int y, int w, int h, TRgb c) {
  // The loop bounds are clamped first, so a large rectangle costs only its visible part. With x =
  // -2 and w = 5, columns 0 to 2 are painted; a zero or negative size paints nothing.
  for (int j = std::max(0, y); j < std::min(height_, y + h); ++j)
    for (int i = std::max(0, x); i < std::min(width_, x + w); ++i) SetPixel(i, j, c);
}

void TRaster::FrameRect(int x, int y, int w, int h, TRgb c, int thickness) {
  // The four bars overlap at the corners, which is harmless since they share one colour. For a
  // 60-pixel square at (2, 2) with thickness 2, the bottom bar covers rows 60 and 61, the last two
  // inside.
  FillRect(x, y, w, thickness, c);
  FillRect(x, y + h - thickness, w, thickness, c);
  FillRect(x, y, thickness, h, c);
  FillRect(x + w - thickness, y, thickness, h, c);
}

void TRaster::FillDisc(int cx, int cy, int r, TRgb c) {
  // Squared distances are compared, so no rounding of a root can differ between machines. Both
  // ends are included: radius 33 spans 67 pixels.
  for (int j = cy - r; j <= cy + r; ++j)
    for (int i = cx - r; i <= cx + r; ++i)
      if ((i - cx) * (i - cx) + (j - cy) * (j - cy) <= r * r) SetPixel(i, j, c);
}

void TRaster::Ring(int cx, int cy, int r, TRgb c, int thickness) {
  // The inner bound is exclusive and the outer inclusive: radius 33 with thickness 3 paints
  // squared distances from 901 to 1089. Clamping to 0 keeps a thickness above r from squaring a
  // negative radius into a large hole.
  const int inner = std::max(0, r - thickness);
  for (int j = cy - r; j <= cy + r; ++j)
    for (int i = cx - r; i <= cx + r; ++i) {
      const int d = (i - cx) * (i - cx) + (j - cy) * (j - cy);
      if (d <= r * r && d > inner * inner) SetPixel(i, j, c);
    }
}

void TRaster::Line(int x0, int y0, int x1, int y1, TRgb c, int thickness) {
  // Bresenham over the longer axis; each point is a square of the pen's size.
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  // dy is kept negative so that one error term, dx + dy, serves both axes.
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // An odd pen is centred on the point; an even one reaches one pixel further right and down.
  const int half = (thickness - 1) / 2;
  int err = dx + dy;
  for (;;) {
    FillRect(x0 - half, y0 - half, thickness, thickness, c);
    // Testing after the paint makes a line of zero length leave one pen square.
    if (x0 == x1 && y0 == y1) break;
    // Both tests use this value from before either step, so one pass may move along x and y
    // together. From (0, 0) to (3, 1) err starts at 2 and the points are (0, 0), (1, 0), (2, 1),
    // (3, 1).
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void TRaster::FillTriangle(int x0, int y0, int x1, int y1, int x2, int y2, TRgb c) {
  // The cross product tells by its sign on which side of the line a-b the point lies, and is zero
  // on the line. The products are formed in long long so that large coordinates do not overflow
  // them.
  const auto edge = [](int ax, int ay, int bx, int by, int px, int py) {
    return static_cast<long long>(bx - ax) * (py - ay) - static_cast<long long>(by - ay) * (px - ax);
  };
  const int minX = std::min({x0, x1, x2}), maxX = std::max({x0, x1, x2});
  const int minY = std::min({y0, y1, y2}), maxY = std::max({y0, y1, y2});
  for (int y = minY; y <= maxY; ++y)
    for (int x = minX; x <= maxX; ++x) {
      const long long a = edge(x0, y0, x1, y1, x, y), b = edge(x1, y1, x2, y2, x, y), d = edge(x2, y2, x0, y0, x, y);
      // All three signs must agree, but either sign will do, so callers may give the corners
      // clockwise or counter-clockwise.
      if ((a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0)) SetPixel(x, y, c);
    }
}

void TRaster::Digit(int x, int y, int digit, TRgb c, int scale) {
  // Rows of three cells, the high bit on the left.
  static constexpr std::uint8_t kGlyphs[10][5] = {
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
      {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
  };
  // Besides drawing nothing for other values, this keeps the index inside the glyph table.
  if (digit < 0 || digit > 9) return;
  // The mask 4 >> col is 4, 2 and 1 for columns 0, 1 and 2. Each set cell becomes a square, so
  // scale 2 gives a digit 6 pixels wide and 10 high.
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 3; ++col)
      if (kGlyphs[digit][row] & (4 >> col)) FillRect(x + col * scale, y + row * scale, scale, scale, c);
}

std::string TRaster::BmpBytes() const {
  // BMP rows are padded to a multiple of four bytes: a width of 33 needs 99 bytes and takes 100,
  // while a width of 80 needs 240 and stays.
  const std::uint32_t rowSize = (static_cast<std::uint32_t>(width_) * 3 + 3) & ~3u;
  const std::uint32_t imageSize = rowSize * static_cast<std::uint32_t>(height_);
  const std::uint32_t offset = 14 + 40;
  std::string out;
  out.reserve(offset + imageSize);
  out += "BM";
  // The size field covers headers and pixels: the 80 x 72 logo gives 54 + 240 * 72 = 17334.
  PutLE(out, offset + imageSize, 4);
  PutLE(out, 0, 4);  // reserved
  PutLE(out, offset, 4);
  PutLE(out, 40, 4);  // BITMAPINFOHEADER
  PutLE(out, static_cast<std::uint32_t>(width_), 4);
  PutLE(out, static_cast<std::uint32_t>(height_), 4);
  PutLE(out, 1, 2);   // planes
  PutLE(out, 24, 2);  // bits per pixel
  PutLE(out, 0, 4);   // BI_RGB
  PutLE(out, imageSize, 4);
  PutLE(out, 3780, 4);  // 96 dpi
  PutLE(out, 3780, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  // The positive height written above declares bottom-up rows, so the last row goes first. Within
  // a pixel the format wants blue, green, red.
  for (int y = height_ - 1; y >= 0; --y) {
    std::uint32_t written = 0;
    for (int x = 0; x < width_; ++x) {
      const TRgb p = Pixel(x, y);
      out.push_back(static_cast<char>(p.B));
      out.push_back(static_cast<char>(p.G));
      out.push_back(static_cast<char>(p.R));
      written += 3;
    }
    for (; written < rowSize; ++written) out.push_back('\0');
  }
  return out;
}

// ---- the pictures

std::string LogoBmp() {
  TRaster r(80, 72, kWhite);
  r.FillDisc(40, 36, 33, kNavy);
  r.Ring(40, 36, 33, kSky, 3);
  // A stylised wing over a horizon line.
  r.FillTriangle(14, 44, 66, 22, 40, 40, kWhite);
  r.FillTriangle(40, 40, 66, 22, 56, 44, kSky);
  r.Line(16, 52, 64, 52, kYellow, 3);
  return r.BmpBytes();
}

std::string HeadingPictureBmp() {
  TRaster r(64, 64, kWhite);
  r.FillRect(2, 2, 60, 60, kLightGrey);
  r.FrameRect(2, 2, 60, 60, kNavy, 2);
  // A gear: a disc with eight teeth and a hub.
  for (int k = 0; k < 8; ++k) {
    static constexpr int dx[8] = {0, 14, 20, 14, 0, -14, -20, -14};
    static constexpr int dy[8] = {-20, -14, 0, 14, 20, 14, 0, -14};
    // Each tooth is a 9 x 9 square centred on its offset. The disc drawn afterwards covers the
    // inner parts, leaving the outer ends visible.
    r.FillRect(32 + dx[k] - 4, 32 + dy[k] - 4, 9, 9, kOrange);
  }
  r.FillDisc(32, 32, 16, kOrange);
  r.FillDisc(32, 32, 6, kWhite);
  return r.BmpBytes();
}

std::string WarningIconBmp() {
  TRaster r(32, 32, kWhite);
  r.FillTriangle(16, 1, 1, 30, 31, 30, kBlack);
  // The smaller yellow triangle lies inside the black one, which remains visible as a border.
  r.FillTriangle(16, 5, 4, 28, 28, 28, kYellow);
  r.FillRect(15, 11, 3, 10, kBlack);
  r.FillRect(15, 23, 3, 3, kBlack);
  return r.BmpBytes();
}

std::string ControlUnitBmp() {
  TRaster r(480, 320, kWhite);
  r.FrameRect(0, 0, 480, 320, kGrey);
  // Housing (item 1), cover (item 2), connector block (item 3) and the cable between them.
  r.FillRect(60, 60, 240, 180, kLightGrey);
  r.FrameRect(60, 60, 240, 180, kBlack, 2);
  r.FillRect(80, 40, 200, 20, kSteel);
  r.FrameRect(80, 40, 200, 20, kBlack, 2);
  r.FillRect(340, 110, 80, 80, kSky);
  r.FrameRect(340, 110, 80, 80, kBlack, 2);
  // Bridges the gap between the housing's right edge, 60 + 240 = 300, and the connector block at
  // 340.
  r.Line(300, 150, 340, 150, kBlack, 3);
  for (int i = 0; i < 4; ++i) r.FillDisc(100 + i * 50, 200, 10, kGreen);
  // Callout circles with leader lines.
  const int callouts[3][4] = {{30, 280, 90, 220}, {200, 20, 200, 45}, {450, 280, 400, 185}};
  for (int k = 0; k < 3; ++k) {
    const auto& c = callouts[k];
    // The leader line starts at the circle's centre, so the white disc must come after it to hide
    // that end, and the ring and digit after the disc.
    r.Line(c[0], c[1], c[2], c[3], kBlack);
    r.FillDisc(c[0], c[1], 12, kWhite);
    r.Ring(c[0], c[1], 12, kBlack, 2);
    // Half of the 6 x 10 digit is subtracted to centre it in the circle.
    r.Digit(c[0] - 3, c[1] - 5, k + 1, kBlack);
  }
  return r.BmpBytes();
}

std::string AirDuctBmp() {
  TRaster r(400, 200, kWhite);
  r.FrameRect(0, 0, 400, 200, kGrey);
  r.FillRect(20, 80, 360, 40, kSteel);
  r.FrameRect(20, 80, 360, 40, kBlack, 2);
  for (int x = 80; x < 380; x += 100) r.FillRect(x, 74, 8, 52, kNavy);  // clamps
  r.FillTriangle(340, 60, 380, 100, 340, 140, kRed);                    // flow direction
  return r.BmpBytes();
}

std::string WideSchemeBmp() {
  TRaster r(660, 240, kWhite);
  r.FrameRect(0, 0, 660, 240, kGrey);
  for (int i = 0; i < 5; ++i) {
    r.FillRect(20 + i * 128, 90, 100, 60, kSteel);
    r.FrameRect(20 + i * 128, 90, 100, 60, kBlack, 2);
    r.Digit(60 + i * 128, 110, i + 1, kNavy, 3);
    // Joins a box's right edge to the next box, 28 pixels on; the fifth has no successor.
    if (i < 4) r.Line(120 + i * 128, 120, 148 + i * 128, 120, kRed, 3);
  }
  return r.BmpBytes();
}

std::string PumpAssemblyBmp() {
  TRaster r(400, 300, kWhite);
  r.FrameRect(0, 0, 400, 300, kGrey);
  r.FillDisc(130, 150, 80, kSteel);
  r.Ring(130, 150, 80, kBlack, 3);
  r.FillDisc(130, 150, 25, kNavy);
  r.FillRect(250, 110, 110, 80, kLightGrey);  // filter
  r.FrameRect(250, 110, 110, 80, kBlack, 2);
  r.Line(210, 150, 250, 150, kBlack, 5);
  return r.BmpBytes();
}

// ---- the sound

std::string AlarmWav() {
  constexpr std::uint32_t kRate = 8000;
  constexpr int kSamples = 4800;  // 0.6 s
  constexpr int kAmplitude = 12000;
  std::string data;
  data.reserve(kSamples * 2);
  for (int i = 0; i < kSamples; ++i) {
    // Two tones of 800 and 615 Hz, 0.15 s each, as integer triangle waves.
    const int period = (i / 1200) % 2 == 0 ? 10 : 13;
    // The phase counts from the start of the sound, not of the tone: the second tone begins at
    // sample 1200 with phase 4, since 1200 = 92 * 13 + 4.
    const int phase = i % period;
    // With period 10, phase 0 gives 48000 * 10 / 20 - 12000 = 12000 and phase 5 gives -12000.
    // Multiplying before dividing keeps precision, and the largest product, 624000, fits an int.
    const int value = (4 * kAmplitude * std::abs(2 * phase - period)) / (2 * period) - kAmplitude;
    // Going through 16 unsigned bits keeps the two's complement pattern of negative samples:
    // -12000 becomes 53536.
    PutLE(data, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(value))), 2);
  }
  std::string out;
  out += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 36 + 9600 = 9636 for a file of 9644 bytes.
  PutLE(out, static_cast<std::uint32_t>(36 + data.size()), 4);
  out += "WAVE";
  out += "fmt ";
  PutLE(out, 16, 4);
  PutLE(out, 1, 2);  // PCM
  PutLE(out, 1, 2);  // mono
  PutLE(out, kRate, 4);
  PutLE(out, kRate * 2, 4);  // bytes per second
  PutLE(out, 2, 2);          // block align
  PutLE(out, 16, 2);         // bits per sample
  out += "data";
  PutLE(out, static_cast<std::uint32_t>(data.size()), 4);
  out += data;
  return out;
}

// ---- the video

std::string CheckVideoAvi() {
  return platform::TTestAvi{.Width = 120, .Height = 90, .Frames = 4, .Fps = 4, .Red = 70, .Green = 130, .Blue = 180}
      .Bytes();
}

// ---- the manual

namespace {

// A PDF string literal: backslash, parentheses and bytes outside printable ASCII escaped.
std::string PdfString(std::string_view s) {
  std::string out = "(";
  for (char ch : s) {
    // The unsigned copy makes bytes above 127 compare as large values instead of negative ones;
    // such bytes and control characters come out as a question mark.
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '(' || ch == ')' || ch == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (b < 32 || b > 126) {
      out.push_back('?');
    } else {
      out.push_back(ch);
    }
  }
  out.push_back(')');
  return out;
}

std::string Pad10(std::int64_t value) {
  std::string s = platform::IntToStr(value);
  // Cross-reference offsets have a fixed width of ten digits, so 15 becomes 0000000015. The min
  // keeps the unsigned subtraction from wrapping when the number is longer.
  return std::string(10 - std::min<std::size_t>(10, s.size()), '0') + s;
}

}  // namespace

std::string ManualPdf(std::string_view title, const std::vector<std::vector<std::string>>& pages) {
  // Objects: 1 catalog, 2 pages, 3 font, 4 info, then per page its page object and its content stream.
  const int pageCount = static_cast<int>(pages.size());
  std::vector<std::string> objects;
  std::string kids;
  for (int i = 0; i < pageCount; ++i) {
    if (!kids.empty()) kids += ' ';
    // Page i is object 5 + 2i and its content stream 6 + 2i, so three pages are 5, 7 and 9.
    kids += platform::IntToStr(5 + 2 * i) + " 0 R";
  }
  // The position in the vector decides an object's number, so these four must be pushed in this
  // order for the references 1 to 4 to hold.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + platform::IntToStr(pageCount) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Title " + PdfString(title) + " /Producer (make_sample_publication) >>");
  for (int i = 0; i < pageCount; ++i) {
    std::string content = "0.2 0.3 0.6 RG 2 w 50 50 495 742 re S\n";  // page frame
    content += "BT /F1 20 Tf 70 760 Td " + PdfString(title) + " Tj ET\n";
    int y = 720;
    for (const std::string& line : pages[static_cast<std::size_t>(i)]) {
      content += "BT /F1 12 Tf 70 " + platform::IntToStr(y) + " Td " + PdfString(line) + " Tj ET\n";
      // PDF's y axis points up, so each line goes 18 units lower. Nothing wraps or breaks here:
      // the caller splits the text into lines and pages.
      y -= 18;
    }
    content += "BT /F1 10 Tf 280 60 Td " + PdfString("- " + platform::IntToStr(i + 1) + " -") + " Tj ET\n";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        platform::IntToStr(6 + 2 * i) + " 0 R >>");
    // The length counts the content with its final newline, which also puts endstream on a line of
    // its own.
    objects.push_back("<< /Length " + platform::IntToStr(static_cast<std::int64_t>(content.size())) + " >>\nstream\n" +
                      content + "endstream");
  }

  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::int64_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the object's number.
    offsets.push_back(static_cast<std::int64_t>(out.size()));
    out += platform::IntToStr(static_cast<std::int64_t>(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const auto xref = static_cast<std::int64_t>(out.size());
  // The count includes the free entry 0: three pages make 10 objects and 11 entries.
  out += "xref\n0 " + platform::IntToStr(static_cast<std::int64_t>(objects.size() + 1)) + "\n";
  out += "0000000000 65535 f \n";
  // The space before the newline brings each entry to the 20 bytes that the format prescribes.
  for (std::int64_t off : offsets) out += Pad10(off) + " 00000 n \n";
  out += "trailer\n<< /Size " + platform::IntToStr(static_cast<std::int64_t>(objects.size() + 1)) +
         " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + platform::IntToStr(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace samples
