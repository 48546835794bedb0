/*
 * Loads pictures into TRasterImage and writes them out as BMP or JPEG. A file whose first bytes
 * look like a metafile goes to RenderMetafile; other files and in-memory bytes meet in Read, which
 * applies the size limits and converts to 32-bit pixels. Both save functions go through SaveAs,
 * which flattens, encodes in memory and then replaces the file.
 */
#include "Platform_Pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string_view>

#include "Platform_QtText.h"
#include "Platform_Streams.h"

namespace platform {

namespace {

// Pixels must hold Width x Height values, which SaveAs checks beforehand. Rows are copied one at a
// time because QImage decides its own row length in bytes.
QImage ToQImage(const TRasterImage& image) {
  QImage q(image.Width, image.Height, QImage::Format_ARGB32);
  for (int y = 0; y < image.Height; ++y)
    std::memcpy(q.scanLine(y), image.Pixels.data() + static_cast<std::size_t>(y) * image.Width,
                static_cast<std::size_t>(image.Width) * 4);
  return q;
}

bool SaveAs(const TRasterImage& image, const std::filesystem::path& file, const char* format, int quality) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.Pixels.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height))
    return false;
  // Neither format keeps transparency: the picture is flattened onto white.
  QImage q(image.Width, image.Height, QImage::Format_RGB888);
  q.fill(Qt::white);
  {
    QImage argb = ToQImage(image);
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) {
        const QRgb p = argb.pixel(x, y);
        const int a = qAlpha(p);
        // Alpha 255 gives c itself and alpha 0 gives 255. For c = 100 and a = 128: (12800 + 255 *
        // 127) / 255 = 177, rounded down.
        auto blend = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
        q.setPixel(x, y, qRgb(blend(qRed(p)), blend(qGreen(p)), blend(qBlue(p))));
      }
  }
  // Encoding into memory first means that a failed encode never touches the target file.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!q.save(&buffer, format, quality)) return false;
  try {
    WriteFileAtomic(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

namespace {

std::optional<TRasterImage> Read(QImageReader& reader) {
  reader.setDecideFormatFromContent(true);
  // 8192 x 8192 x 4 bytes is 256 megabytes, just under this limit.
  reader.setAllocationLimit(300);  // megabytes: a full-size picture of 8192 x 8192 at 32 bits fits
  // The size comes from the picture's header, before decoding. Some formats cannot tell it, so the
  // check is repeated on the decoded image.
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)) return std::nullopt;
  QImage q = reader.read();
  if (q.isNull() || q.width() > kMaxPictureSide || q.height() > kMaxPictureSide) return std::nullopt;
  q = q.convertToFormat(QImage::Format_ARGB32);
  TRasterImage image;
  image.Width = q.width();
  image.Height = q.height();
  image.Pixels.resize(static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height));
  for (int y = 0; y < image.Height; ++y)
    std::memcpy(image.Pixels.data() + static_cast<std::size_t>(y) * image.Width, q.constScanLine(y),
                static_cast<std::size_t>(image.Width) * 4);
  return image;
}

// The first bytes of a file, enough to tell a metafile by its header.
std::string FileHead(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[18] = {};
  in.read(head, sizeof head);
  // A missing or unreadable file gives an empty string, a short one just the bytes it has.
  return std::string(head, static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
}

}  // namespace

std::optional<TRasterImage> LoadPictureFile(const std::filesystem::path& file) {
  if (LooksLikeMetafile(FileHead(file))) {
    if (std::optional<std::string> bytes = ReadFileBytes(file)) return RenderMetafile(*bytes);
    return std::nullopt;
  }
  QImageReader reader(PathToQString(file));
  return Read(reader);
}

std::optional<TRasterImage> DecodePicture(std::string_view bytes) {
  // The buffer reads from data, so data has to stay alive until Read returns.
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  return Read(reader);
}

bool SaveBmpFile(const TRasterImage& image, const std::filesystem::path& file) {
  // -1 leaves the quality to Qt's default.
  return SaveAs(image, file, "BMP", -1);
}

bool SaveJpegFile(const TRasterImage& image, const std::filesystem::path& file, int quality) {
  return SaveAs(image, file, "JPEG", quality);
}

bool ConvertPictureFileToBmp(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::optional<TRasterImage> image = LoadPictureFile(source);
  return image && SaveBmpFile(*image, target);
}

}  // namespace platform
