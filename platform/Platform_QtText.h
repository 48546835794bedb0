// The Qt boundary: CP1251 text to and from QString, colours to QColor, paths to QString.
#pragma once

#include <QColor>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform_Colors.h"

namespace platform {

QString ToQString(std::string_view cp1251);
// Characters the code page cannot hold become '?'.
std::string FromQString(const QString& text);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
inline TColor FromQRgb(unsigned int rgb) { return RGBColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
QString PathToQString(const std::filesystem::path& path);
std::filesystem::path PathFromQString(const QString& path);

}  // namespace platform
