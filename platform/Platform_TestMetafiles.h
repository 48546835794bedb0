// Test support: Windows metafiles written record by record (a plain metafile, optionally behind a placeable header),
// for the tests of the metafile player, the picture conversion and the RTF import.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TTestMetafile {
 public:
  // COLORREF as the records store it: 0x00BBGGRR.
  static std::uint32_t Rgb(int r, int g, int b) { return static_cast<std::uint32_t>(r | g << 8 | b << 16); }

  TTestMetafile& WindowOrg(int x, int y) { return Record(0x020B, {W(y), W(x)}); }
  TTestMetafile& WindowExt(int cx, int cy) { return Record(0x020C, {W(cy), W(cx)}); }
  // Creates a solid (style 0) or null (style 1) brush as the next object.
  TTestMetafile& Brush(std::uint32_t color, int style = 0) {
    ++objects_;
    return Record(0x02FC, {W(style), W(color & 0xFFFF), W(color >> 16), W(0)});
  }
  TTestMetafile& Pen(std::uint32_t color, int width = 1, int style = 0) {
    ++objects_;
    return Record(0x02FA, {W(style), W(width), W(0), W(color & 0xFFFF), W(color >> 16)});
  }
  TTestMetafile& Font(int height, std::string_view face, int weight = 400) {
    ++objects_;
    std::vector<std::uint16_t> p = {W(-height), W(0), W(0), W(0), W(weight), W(0), W(0 | 204 << 8), W(0), W(0)};
    std::string name(face);
    name.resize(32, '\0');
    for (std::size_t i = 0; i < name.size(); i += 2)
      p.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(name[i]) | static_cast<unsigned char>(name[i + 1]) << 8));
    return Record(0x02FB, p);
  }
  TTestMetafile& Select(int object) { return Record(0x012D, {W(object)}); }
  TTestMetafile& TextColor(std::uint32_t color) { return Record(0x0209, {W(color & 0xFFFF), W(color >> 16)}); }
  TTestMetafile& Transparent() { return Record(0x0102, {W(1)}); }
  TTestMetafile& Rectangle(int left, int top, int right, int bottom) {
    return Record(0x041B, {W(bottom), W(right), W(top), W(left)});
  }
  TTestMetafile& Ellipse(int left, int top, int right, int bottom) {
    return Record(0x0418, {W(bottom), W(right), W(top), W(left)});
  }
  // A pie of the ellipse in the box, counter-clockwise from the radial through (xs, ys) to the one through (xe, ye).
  TTestMetafile& Pie(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
    return Record(0x081A, {W(ye), W(xe), W(ys), W(xs), W(bottom), W(right), W(top), W(left)});
  }
  // SetTextAlign: TA_TOP 0, TA_BASELINE 24, TA_BOTTOM 8; TA_LEFT 0, TA_CENTER 6, TA_RIGHT 2.
  // ExtFloodFill with the selected brush: a surface fill over the pixels of the colour, else a fill up to it.
  TTestMetafile& ExtFlood(int x, int y, std::uint32_t color, bool surface) {
    return Record(0x0548, {W(surface ? 1 : 0), W(color & 0xFFFF), W(color >> 16), W(y), W(x)});
  }
  TTestMetafile& IntersectClip(int left, int top, int right, int bottom) {
    return Record(0x0416, {W(bottom), W(right), W(top), W(left)});
  }
  TTestMetafile& TextAlign(int mode) { return Record(0x012E, {W(mode)}); }
  TTestMetafile& Polyline(const std::vector<std::pair<int, int>>& points) {
    std::vector<std::uint16_t> p = {W(static_cast<int>(points.size()))};
    for (auto [x, y] : points) {
      p.push_back(W(x));
      p.push_back(W(y));
    }
    return Record(0x0325, p);
  }
  // A 24-bit DIB of width x height pixels (rows bottom-up, colours 0x00RRGGBB given top-down, row by row),
  // stretched into the destination rectangle.
  TTestMetafile& StretchDib(int x, int y, int w, int h, int width, int height, const std::vector<std::uint32_t>& rgb) {
    std::string dib(40, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(0, 40);
    put32(4, static_cast<std::uint32_t>(width));
    put32(8, static_cast<std::uint32_t>(height));
    dib[12] = 1;
    dib[14] = 24;
    const int stride = (width * 3 + 3) / 4 * 4;
    for (int row = height - 1; row >= 0; --row) {
      std::string line(static_cast<std::size_t>(stride), '\0');
      for (int col = 0; col < width; ++col) {
        const std::uint32_t c = rgb[static_cast<std::size_t>(row * width + col)];
        line[col * 3] = static_cast<char>(c & 0xFF);
        line[col * 3 + 1] = static_cast<char>((c >> 8) & 0xFF);
        line[col * 3 + 2] = static_cast<char>((c >> 16) & 0xFF);
      }
      dib += line;
    }
    std::vector<std::uint16_t> p = {W(0x0020), W(0x00CC), W(0),     W(height), W(width), W(0),
                                    W(0),      W(h),      W(w),     W(y),      W(x)};
    for (std::size_t i = 0; i < dib.size(); i += 2)
      p.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(dib[i]) | static_cast<unsigned char>(dib[i + 1]) << 8));
    return Record(0x0F43, p);
  }
  TTestMetafile& TextOut(int x, int y, std::string_view text) {
    std::vector<std::uint16_t> p = {W(static_cast<int>(text.size()))};
    std::string s(text);
    if (s.size() % 2) s += '\0';
    for (std::size_t i = 0; i < s.size(); i += 2)
      p.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(s[i]) | static_cast<unsigned char>(s[i + 1]) << 8));
    p.push_back(W(y));
    p.push_back(W(x));
    return Record(0x0521, p);
  }

  // The plain metafile: header, records, end record.
  std::string Bytes() const {
    std::vector<std::uint16_t> words = records_;
    words.insert(words.end(), {3, 0, 0});  // end of file
    std::string out;
    auto put16 = [&](unsigned v) {
      out += static_cast<char>(v & 0xFF);
      out += static_cast<char>((v >> 8) & 0xFF);
    };
    const std::uint32_t total = static_cast<std::uint32_t>(9 + words.size());
    put16(1);
    put16(9);
    put16(0x0300);
    put16(total & 0xFFFF);
    put16(total >> 16);
    put16(static_cast<unsigned>(objects_));
    put16(maxRecord_ & 0xFFFF);
    put16(maxRecord_ >> 16);
    put16(0);
    for (std::uint16_t w : words) put16(w);
    return out;
  }
  // The metafile behind a placeable header whose box is (left, top, right, bottom) in units of `inch` an inch.
  std::string Placeable(int left, int top, int right, int bottom, int inch) const {
    std::string out;
    unsigned checksum = 0;
    auto put16 = [&](unsigned v) {
      out += static_cast<char>(v & 0xFF);
      out += static_cast<char>((v >> 8) & 0xFF);
    };
    const unsigned words[10] = {0xCDD7, 0x9AC6, 0, W(left), W(top), W(right), W(bottom), static_cast<unsigned>(inch), 0, 0};
    for (unsigned w : words) {
      put16(w);
      checksum ^= w;
    }
    put16(checksum);
    return out + Bytes();
  }
  // The plain metafile as the hexadecimal text an RTF "\pict" group carries, lines of 64 digits.
  std::string Hex() const {
    static const char* digits = "0123456789abcdef";
    std::string out;
    const std::string bytes = Bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      out += digits[b >> 4];
      out += digits[b & 15];
      if (i % 32 == 31) out += "\r\n";
    }
    return out;
  }

 private:
  static std::uint16_t W(int v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
  static std::uint16_t W(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
  TTestMetafile& Record(unsigned function, const std::vector<std::uint16_t>& params) {
    const std::uint32_t size = static_cast<std::uint32_t>(3 + params.size());
    records_.push_back(static_cast<std::uint16_t>(size & 0xFFFF));
    records_.push_back(static_cast<std::uint16_t>(size >> 16));
    records_.push_back(static_cast<std::uint16_t>(function));
    records_.insert(records_.end(), params.begin(), params.end());
    if (size > maxRecord_) maxRecord_ = size;
    return *this;
  }
  std::vector<std::uint16_t> records_;
  std::uint32_t maxRecord_ = 3;
  int objects_ = 0;
};

}  // namespace platform
