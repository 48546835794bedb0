/*
 * Converts text between CP1251 and UTF-8, and folds, compares, hashes, trims and replaces within
 * single-byte strings. Conversion goes through code points in both directions, using one 64-entry
 * table and one contiguous Cyrillic range. Folding, comparison and letter tests share one set of
 * tables, built on first use and unchanged afterwards. Comparison and hashing fold with the same
 * lower-case table, so texts that compare equal also hash equally.
 */
#include "Platform_Text.h"

#include <array>

namespace platform {

namespace {

// Code points of bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char32_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Upper/lower pairs outside the two contiguous alphabets.
constexpr unsigned char kPairs[][2] = {
    {0xA8, 0xB8}, {0x80, 0x90}, {0x81, 0x83}, {0xAA, 0xBA}, {0xBD, 0xBE}, {0xB2, 0xB3}, {0xAF, 0xBF}, {0xA3, 0xBC},
    {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x8D, 0x9D}, {0xA1, 0xA2}, {0x8F, 0x9F}, {0xA5, 0xB4},
};

// Each byte starts as its own upper and lower form, so a byte in no pair folds to itself; the
// pairs then overwrite one direction each and mark both members as letters.
struct Tables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  std::array<bool, 256> letter{};
  Tables() {
    for (int i = 0; i < 256; ++i) {
      upper[i] = lower[i] = static_cast<unsigned char>(i);
    }
    auto pair = [this](int u, int l) {
      lower[u] = static_cast<unsigned char>(l);
      upper[l] = static_cast<unsigned char>(u);
      letter[u] = letter[l] = true;
    };
    for (int i = 0; i < 26; ++i) pair('A' + i, 'a' + i);
    // The capitals 0xC0..0xDF lie exactly 32 below their small letters, so i = 5 pairs 0xC5 with
    // 0xE5.
    for (int i = 0; i < 32; ++i) pair(0xC0 + i, 0xE0 + i);
    for (auto& p : kPairs) pair(p[0], p[1]);
  }
};

const Tables& T() {
  // Being local to the function, the tables are built once, on the first call, even when several
  // threads arrive together.
  static const Tables t;
  return t;
}

// The lead byte tells the length and each later byte carries six bits: 0x20AC takes the three-byte
// branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t Cp1251ToUnicode(unsigned char b) {
  if (b < 0x80) return b;
  if (b < 0xC0) return kHigh[b - 0x80];
  return 0x0410 + (b - 0xC0);
}

int UnicodeToCp1251(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  // The contiguous block is computed: U+0416 is 6 past U+0410 and gives 0xC6. Other code points
  // need the search of kHigh, where the index plus 0x80 is the byte.
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
  for (int i = 0; i < 64; ++i) {
    if (kHigh[i] == cp) return 0x80 + i;
  }
  return -1;
}

std::string Cp1251FromUtf8Bytes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = Byte(s[i]);
    char32_t cp = 0;
    int extra = 0;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {  // a stray continuation byte or an invalid lead byte
      out += '?';
      ++i;
      continue;
    }
    bool ok = true;
    // Every continuation byte adds six bits: D0 96 starts as 0x10 and ends as 0x416, written as
    // byte 0xC6. Input that ends too early counts as malformed.
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + k >= s.size() || (Byte(s[i + k]) & 0xC0) != 0x80) {
        ok = false;
      } else {
        cp = (cp << 6) | (Byte(s[i + k]) & 0x3F);
      }
    }
    // Only the lead byte is skipped, so a valid character right after a broken sequence survives:
    // E2 41 gives "?A".
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    i += extra + 1;
    int b = UnicodeToCp1251(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

std::string Cp1251FromUtf8(std::u8string_view utf8) {
  return Cp1251FromUtf8Bytes(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

std::string Utf8FromCp1251(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char c : s) AppendUtf8(out, Cp1251ToUnicode(Byte(c)));
  return out;
}

unsigned char UpCaseByte(unsigned char b) { return T().upper[b]; }
unsigned char LoCaseByte(unsigned char b) { return T().lower[b]; }

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpCase(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LoCase(c);
  return r;
}

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Order follows the folded byte values, not the alphabet: 0xB8 sorts before 0xE0, with the
    // result -40.
    const int x = LoCaseByte(Byte(a[i]));
    const int y = LoCaseByte(Byte(b[i]));
    if (x != y) return x - y;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::size_t HashText(std::string_view s) {
  // FNV-1a over the folded bytes.
  std::uint64_t h = 1469598103934665603ull;
  for (char c : s) {
    h ^= LoCaseByte(Byte(c));
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}

bool IsAsciiDigit(unsigned char b) { return b >= '0' && b <= '9'; }
bool IsHexDigit(unsigned char b) {
  return IsAsciiDigit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}
bool IsLetter(unsigned char b) { return T().letter[b]; }
bool IsAsciiLetter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
// The no-break space 0xA0 lies above this range, so the trimming functions keep it.
bool IsBlank(unsigned char b) { return b <= 32; }

std::string TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(Byte(s[i]))) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsBlank(Byte(s[n - 1]))) --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

bool StartsWithText(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsWithText(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern would match at the same position again and again, and the loop below would
  // not end.
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t f = s.find(from, pos);
    if (f == std::string_view::npos) break;
    out.append(s.substr(pos, f - pos));
    out.append(to);
    // The search goes on behind the match in the source, so inserted text is not searched again:
    // "aaa" with "aa" replaced by "b" gives "ba".
    pos = f + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

}  // namespace platform
