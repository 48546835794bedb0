/*
 * Converts numbers to text and back without regard to the locale, building on std::to_chars and
 * std::from_chars. The Try functions do the real parsing: they return false for bad text and then
 * leave the caller's variable unwritten. The Def and throwing variants only turn that result into
 * a default or an EConvertError. Int parsing goes through the 64-bit parser and then narrows, so
 * both accept the same syntax. No state is kept between calls.
 */
#include "Platform_Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Platform_Errors.h"
#include "Platform_Text.h"

namespace platform {

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Negative zero compares equal to 0 as well, so it is written without a sign.
  if (value == 0) return "0";

  // 15 significant digits: d.dddddddddddddde±x
  char buf[64];
  // Precision 14 means one digit before the point and 14 after it. All rounding happens here, so a
  // carry is already in the exponent: 9.9999999999999999 arrives as 1.00000000000000e+01.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci[0] == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exp10 = 0;
  // std::from_chars rejects a leading plus, so it is stepped over; a minus is left for it to read.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // Position of the decimal point counted from the first digit.
  const int point = exp10 + 1;
  std::string out = negative ? "-" : "";
  // 123456789012345 has point 15 and stays plain, while 1E15 has point 16 and gets an exponent. At
  // the small end 0.0001 has point -3 and stays plain, while 0.00001 has point -4 and becomes
  // 1E-5.
  if (point > 15 || point < -3) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exp10);
  } else if (point <= 0) {
    out += "0.";
    // For 0.00125 the digits are 125 and point is -2, so two zeros go in front.
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    // Puts back the zeros dropped above: 1200 has digits 12 and point 4, so two are added.
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

namespace {

// The words FloatToStr writes for the values without digits, with an optional sign, in any letter case.
bool TrySpecialFloat(const std::string& s, double& value) {
  std::size_t start = 0;
  bool negative = false;
  // The caller has already refused empty text. A sign before NAN is accepted but has no effect.
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    start = 1;
  }
  const std::string word = UpperCase(std::string_view(s).substr(start));
  if (word == "INF") {
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (word == "NAN") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

// The largest magnitude FloatToStr writes for a finite value: the largest double rounded to 15 digits, which lies
// just above it.
constexpr long double kLargestWritten = 1.79769313486232E308L;

}  // namespace

bool TryStrToFloat(std::string_view text, double& value, bool allowComma) {
  std::string s = Trim(text);
  if (s.empty()) return false;
  if (TrySpecialFloat(s, value)) return true;
  std::size_t start = 0;
  if (s[0] == '+') {
    start = 1;
    // std::from_chars takes a minus itself, so once the plus is cut off, "+-5" would otherwise
    // read as -5.
    if (s.size() > 1 && s[1] == '-') return false;
  }
  std::string t = s.substr(start);
  bool sawDigit = false;
  int points = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char& c = t[i];
    // Commas count as points, so "1,234.5" has two and is refused rather than read with a
    // thousands separator. The loop ends at the exponent, so a comma after it stays and fails the
    // character check below.
    if (allowComma && c == ',') c = '.';
    if (c == '.') ++points;
    if (IsAsciiDigit(Byte(c))) sawDigit = true;
    if (c == 'e' || c == 'E') break;
  }
  if (!sawDigit || points > 1) return false;
  // Reject hexadecimal floats, "inf" and "nan": only digits, signs, point and exponent are numbers here.
  for (char c : t) {
    if (!(IsAsciiDigit(Byte(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  double v = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // The end pointer is tested too, so trailing characters still make the text invalid here.
  // 1.79769313486232E308 comes this way because it lies above the largest double.
  if (res.ec == std::errc::result_out_of_range && res.ptr == t.data() + t.size()) {
    // Beyond the double range: the written form of the largest double reads as that double, a value too small for
    // a double as zero (or the nearest subnormal); anything larger stays no number.
    long double wide = 0;
    auto wideRes = std::from_chars(t.data(), t.data() + t.size(), wide, std::chars_format::general);
    if (wideRes.ec != std::errc() || std::fabs(wide) > kLargestWritten) return false;
    // Between the largest double and its written form the result is clamped to the largest double,
    // keeping the sign.
    if (std::fabs(wide) > std::numeric_limits<double>::max()) {
      value = std::copysign(std::numeric_limits<double>::max(), static_cast<double>(wide));
    } else {
      value = static_cast<double>(wide);
    }
    return true;
  }
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  value = v;
  return true;
}

double StrToFloatDef(std::string_view text, double def, bool allowComma) {
  // Left uninitialised because it is read only after a successful parse, which always sets it.
  double v;
  return TryStrToFloat(text, v, allowComma) ? v : def;
}

double StrToFloat(std::string_view text, bool allowComma) {
  double v;
  if (!TryStrToFloat(text, v, allowComma)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return v;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string IntToHex(std::uint64_t value, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The body runs at least once, so 0 gives "0". Digits come out lowest first and are inserted at
  // the front: 0x2F with four digits grows as F, 2F, 02F, 002F. A longer value is never cut to the
  // requested width.
  do {
    out.insert(out.begin(), kHex[value & 15]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(out.size()) < digits) out.insert(out.begin(), '0');
  return out;
}

// Blanks are skipped only at the front; "12 " fails, unlike in the float parser, which trims both
// ends.
bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(Byte(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  std::uint64_t magnitude = 0;
  // Parsing into an unsigned type makes std::from_chars refuse any further sign, so "--5" fails.
  // It also reports magnitudes over 64 bits.
  auto res = std::from_chars(text.data() + i, text.data() + text.size(), magnitude, base);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  // $FFFFFFFFFFFFFFFF becomes -1. With an explicit minus the range check below applies instead, so
  // -$10 gives -16.
  if (base == 16 && !negative) {
    // Hexadecimal may write the full bit pattern of a negative value.
    value = static_cast<std::int64_t>(magnitude);
    return true;
  }
  // The negative side reaches one further: 9223372036854775808 is valid only after a minus.
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                       : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (magnitude > limit) return false;
  // The subtraction is unsigned and wraps, so the lowest 64-bit value is reached without signed
  // overflow.
  value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

bool TryStrToInt(std::string_view text, int& value) {
  std::int64_t v = 0;
  if (!TryStrToInt64(text, v)) return false;
  // After a successful parse these characters can only belong to the prefix, so a plain search is
  // enough.
  const bool hex = text.find('$') != std::string_view::npos || text.find('x') != std::string_view::npos ||
                   text.find('X') != std::string_view::npos;
  // Hexadecimal may fill all 32 bits: $FFFFFFFF gives -1, while decimal 4294967295 falls through
  // to the range check and fails.
  if (hex && v >= 0 && v <= 0xFFFFFFFFll) {
    value = static_cast<int>(static_cast<std::uint32_t>(v));
    return true;
  }
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToIntDef(std::string_view text, int def) {
  int v;
  return TryStrToInt(text, v) ? v : def;
}

int StrToInt(std::string_view text) {
  int v;
  if (!TryStrToInt(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

// In the default rounding mode 2.5 gives 2 and 3.5 gives 4. In all three functions the rounded
// value must fit in 64 bits, since the cast is undefined for NaN, infinities and larger values.
std::int64_t Round(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }
std::int64_t Trunc(double value) { return static_cast<std::int64_t>(std::trunc(value)); }
std::int64_t Floor(double value) { return static_cast<std::int64_t>(std::floor(value)); }

}  // namespace platform
