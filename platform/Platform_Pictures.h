// Picture files: raster pictures read through Qt's image readers and written as BMP or JPEG. The header is free of
// Qt so that the document model can convert the pictures it exports and imports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// An image in memory: Width x Height pixels, rows top to bottom, each pixel 0xAARRGGBB.
struct TRasterImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
  std::uint32_t Pixel(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

// The largest picture read: at most this many pixels a side (larger files are refused, never decoded).
inline constexpr int kMaxPictureSide = 8192;

// Reads a picture file by its content, not its extension: a Windows metafile (placeable or plain) is played into an
// opaque image on white, anything else goes to Qt's raster readers (BMP, PNG, JPEG, GIF, ...). Nullopt when it cannot
// be read or is larger than kMaxPictureSide a side.
std::optional<TRasterImage> LoadPictureFile(const std::filesystem::path& file);
// Raster picture bytes (PNG, JPEG, BMP, GIF, ...) decoded by Qt's readers, under the same bounds. Nullopt when they
// cannot be decoded.
std::optional<TRasterImage> DecodePicture(std::string_view bytes);
// A Windows metafile played into an opaque image on white: a placeable one at its box's size at 96 pixels per inch
// (rounded), a plain one at its own size at 96 dpi. The records are parsed and played by libwmflite through our own
// drawing functions on QPainter; bitmaps inside are decoded by QImage, fonts go through the platform's alias table.
// Nullopt for bytes that are no playable metafile or would give an image larger than kMaxPictureSide a side.
//
// Flood fills are bounded: the fills of one picture fill at most kMetafileFloodFillBudget pixels together; a fill
// that would pass the budget is skipped (its pixels stay as they were), and so is every later one; they are counted in
// the report.
struct TMetafilePlayReport {
  int SkippedFloodFills = 0;
};
inline constexpr std::int64_t kMetafileFloodFillBudget = std::int64_t{1} << 23;
std::optional<TRasterImage> RenderMetafile(std::string_view bytes, TMetafilePlayReport* report = nullptr);
// True when the bytes start like a Windows metafile (the placeable key, or a plain metafile header).
bool LooksLikeMetafile(std::string_view bytes);

// Writes the image as a 24-bit BMP, or as a JPEG of the given quality (0-100), replacing the file atomically. False on
// failure (the old file then stays).
bool SaveBmpFile(const TRasterImage& image, const std::filesystem::path& file);
bool SaveJpegFile(const TRasterImage& image, const std::filesystem::path& file, int quality = 100);
// LoadPictureFile, then SaveBmpFile; false when either fails.
bool ConvertPictureFileToBmp(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace platform
