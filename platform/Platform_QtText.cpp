/*
 * Converts text, colours and paths between the platform's own types and Qt's, each function
 * standing alone and keeping no state.
 */
#include "Platform_QtText.h"

#include "Platform_Text.h"

namespace platform {

QString ToQString(std::string_view s) {
  QString out;
  out.reserve(static_cast<qsizetype>(s.size()));
  for (char c : s) out.append(QChar(static_cast<char16_t>(Cp1251ToUnicode(Byte(c)))));
  return out;
}

std::string FromQString(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  // Going through UCS-4 joins surrogate pairs first, so a character outside the BMP becomes one
  // '?' rather than two.
  for (char32_t cp : text.toUcs4()) {
    const int b = UnicodeToCp1251(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

// ColorToRGB runs first because the channel getters need a plain RGB value.
QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& color) { return RGBColor(color.red(), color.green(), color.blue()); }

QString PathToQString(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::filesystem::path PathFromQString(const QString& path) { return std::filesystem::path(path.toStdString()); }

}  // namespace platform
