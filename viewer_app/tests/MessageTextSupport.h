// What a user-facing message must not show: a message identifier ("OEViewer_DocumentDamaged") left untranslated.
// File names inside a message may hold "OE" by chance (a temporary folder "halvo-aOEAxK"), so the test looks for the
// identifier's shape: "OE", letters, an underscore and a letter.
#pragma once

#include <cctype>
#include <string_view>

namespace viewer_test {

inline bool ShowsAMessageIdentifier(std::string_view text) {
  const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t at = text.find("OE"); at != std::string_view::npos; at = text.find("OE", at + 1)) {
    std::size_t i = at + 2;
    while (i < text.size() && letter(text[i])) ++i;
    if (i > at + 2 && i + 1 < text.size() && text[i] == '_' && letter(text[i + 1])) return true;
  }
  return false;
}

}  // namespace viewer_test
