// Windows-1251 text: every text of the system is single-byte CP1251 held in std::string (one byte, one character).
// This header is free of Qt; the Qt boundary is Platform_QtText.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The byte of a char, for table lookups.
inline unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// The Unicode code point of a CP1251 byte. All 256 bytes map; the unassigned 0x98 maps to U+0098.
char32_t Cp1251ToUnicode(unsigned char b);
// The CP1251 byte of a code point, or -1 when the code page has no such character.
int UnicodeToCp1251(char32_t cp);

// UTF-8 <-> CP1251. Characters the code page cannot hold become '?'; malformed UTF-8 bytes become '?' as well.
std::string Cp1251FromUtf8(std::u8string_view utf8);
std::string Cp1251FromUtf8Bytes(std::string_view utf8);
std::string Utf8FromCp1251(std::string_view cp1251);

// Case folding over every letter pair of the code page (Latin, Cyrillic А-Я/а-я, Ё/ё, Ђ/ђ, Ѓ/ѓ, Є/є, Ѕ/ѕ, І/і, Ї/ї,
// Ј/ј, Љ/љ, Њ/њ, Ћ/ћ, Ќ/ќ, Ў/ў, Џ/џ, Ґ/ґ). Other bytes are returned unchanged.
unsigned char UpCaseByte(unsigned char b);
unsigned char LoCaseByte(unsigned char b);
inline char UpCase(char c) { return static_cast<char>(UpCaseByte(Byte(c))); }
inline char LoCase(char c) { return static_cast<char>(LoCaseByte(Byte(c))); }
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Case-insensitive comparison with the code page's folding: <0, 0, >0 by the lower-case bytes.
int CompareText(std::string_view a, std::string_view b);
inline bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }
// Hash consistent with SameText.
std::size_t HashText(std::string_view s);

// Byte classes of the code page.
bool IsAsciiDigit(unsigned char b);
bool IsHexDigit(unsigned char b);
bool IsLetter(unsigned char b);  // any letter of the code page, Latin or Cyrillic
bool IsAsciiLetter(unsigned char b);
bool IsBlank(unsigned char b);  // byte 32 or below (the class library's Trim set)

// Trim: drops bytes of 32 and below at both ends (the class library's Trim).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

bool StartsWithText(std::string_view s, std::string_view prefix);  // case-insensitive
bool EndsWithText(std::string_view s, std::string_view suffix);    // case-insensitive

// Replaces every occurrence of `from` (non-empty) by `to`.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Functors for unordered containers keyed case-insensitively; string views look keys up without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return HashText(s); }
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};

}  // namespace platform
