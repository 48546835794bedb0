// Locale-free number conversions in the class library's forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The general float form: 15 significant digits, "." as separator, trailing zeros dropped; an exponent ("1E-5",
// "1.5E20") only when the decimal exponent is below -4 or above 15 digits. NaN and infinities give "NAN", "INF",
// "-INF".
std::string FloatToStr(double value);

// Parses a float: surrounding blanks, an optional sign, digits with "." (and "," when allowComma), an optional
// exponent; or the words "INF" and "NAN" (any letter case, "INF" with an optional sign). Nothing else may follow.
// Every form FloatToStr writes reads back: the largest double, whose 15-digit form lies just above it, reads as
// itself. Returns false on anything else (a value beyond that, hexadecimal, other words).
bool TryStrToFloat(std::string_view text, double& value, bool allowComma = false);
double StrToFloatDef(std::string_view text, double def, bool allowComma = false);
// Throws EConvertError with the text when it is no number.
double StrToFloat(std::string_view text, bool allowComma = false);

std::string IntToStr(std::int64_t value);
// Uppercase hexadecimal with at least `digits` digits.
std::string IntToHex(std::uint64_t value, int digits);

// Parses an integer: leading blanks, an optional sign, decimal digits or "$"/"0x" followed by hexadecimal digits.
// Out of range or anything trailing gives false.
bool TryStrToInt(std::string_view text, int& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);
int StrToIntDef(std::string_view text, int def);
// Throws EConvertError with the text when it is no integer.
int StrToInt(std::string_view text);

// Rounding as the system's formulas use it: Round is half-to-even, Trunc toward zero, Floor down.
std::int64_t Round(double value);
std::int64_t Trunc(double value);
std::int64_t Floor(double value);

}  // namespace platform
