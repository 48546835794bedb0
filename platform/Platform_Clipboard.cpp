/*
 * Clipboard formats held as plain byte strings are translated to and from Qt's MIME data. Presence
 * tests and reads share one lookup, which converts only when the caller wants the bytes; a write
 * gathers every format into one MIME object and hands it over in a single step. Text passes
 * through a pair of line-end converters, so it may come back different from what was stored. The
 * in-memory variant keeps the bytes as given.
 */
#include "Platform_Clipboard.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>
#include <algorithm>
#include <memory>

#include "Platform_QtText.h"

namespace platform {

namespace {

const char* const kKelmSegmentMime = "application/x-kelm-segment";
// Rich text is written under the first type and read under any of them.
const char* const kRichTextMimes[] = {"text/rtf", "application/rtf", "text/richtext"};

// The explicit size keeps zero bytes inside binary data, which a terminated string would cut off.
QByteArray ToBytes(std::string_view bytes) { return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())); }

std::string FromBytes(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Text for other programs: LF line ends; a lone byte 10, the system's non-breaking space, becomes one they read.
std::string TextForOthers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += '\n';
      // Takes the LF of a CR LF pair along, so an LF that reaches the next branch is a lone one:
      // "a", CR LF, "b", LF, "c" becomes "a", LF, "b", byte A0, "c".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += '\xA0';
    } else {
      out += c;
    }
  }
  return out;
}

// Text from other programs: every line end (CR LF, LF, CR) as CR LF.
std::string TextFromOthers(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      // Only an LF right after a CR is skipped: CR LF gives one line end, while LF LF gives two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

class TQtClipboard final : public IClipboard {
 public:
  // Nothing is converted here, so a bitmap can be reported as present and GetData still give
  // nullopt when its image cannot be converted.
  bool HasFormat(TClipboardFormat format) override { return Find(format, nullptr); }
  std::optional<std::string> GetData(TClipboardFormat format) override {
    std::string bytes;
    if (!Find(format, &bytes)) return std::nullopt;
    return bytes;
  }
  bool SetData(const TClipboardData& data) override {
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    // Owned here until release() below, so it is freed if a conversion throws.
    auto mime = std::make_unique<QMimeData>();
    for (const auto& [format, bytes] : data) {
      switch (format) {
        case cbKelmSegment:
          mime->setData(kKelmSegmentMime, ToBytes(bytes));
          break;
        case cbBitmap: {
          QImage image = QImage::fromData(ToBytes(bytes), "BMP");
          // Bytes that do not decode as BMP leave the bitmap out; the other formats are still
          // offered and the result is still true.
          if (!image.isNull()) mime->setImageData(image);
          break;
        }
        case cbRichText:
          mime->setData(kRichTextMimes[0], ToBytes(bytes));
          break;
        case cbMetafilePicture:
          break;  // no Linux clipboard carries Windows metafiles
        case cbText:
          mime->setText(ToQString(TextForOthers(bytes)));
          break;
      }
    }
    clipboard->setMimeData(mime.release());  // the clipboard takes the data
    return true;
  }

 private:
  static QClipboard* Clipboard() {
    // QGuiApplication::clipboard() needs a GUI application; with no application, or only a
    // QCoreApplication, the cast gives null and callers treat the clipboard as absent.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
  }

  // Whether the format is present; its bytes into out when out is given.
  static bool Find(TClipboardFormat format, std::string* out) {
    QClipboard* clipboard = Clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime) return false;
    switch (format) {
      case cbKelmSegment:
        if (!mime->hasFormat(kKelmSegmentMime)) return false;
        if (out) *out = FromBytes(mime->data(kKelmSegmentMime));
        return true;
      case cbBitmap: {
        if (!mime->hasImage()) return false;
        // A presence test stops here and spares the image its conversion.
        if (!out) return true;
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (image.isNull()) return false;
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        // The image is encoded into memory as a BMP file; a failed save counts as the format being
        // absent.
        if (!image.save(&buffer, "BMP")) return false;
        *out = FromBytes(bmp);
        return true;
      }
      case cbRichText:
        for (const char* type : kRichTextMimes) {
          // The types are tried in array order, so "text/rtf" wins when several are offered.
          if (!mime->hasFormat(type)) continue;
          if (out) *out = FromBytes(mime->data(type));
          return true;
        }
        return false;
      case cbMetafilePicture:
        return false;
      case cbText:
        if (!mime->hasText()) return false;
        if (out) *out = TextFromOthers(FromQString(mime->text()));
        return true;
    }
    return false;
  }
};

}  // namespace

const char* ClipboardFormatName(TClipboardFormat format) {
  switch (format) {
    case cbKelmSegment:
      return "Kelm_Segment";
    case cbBitmap:
      return "Bitmap";
    case cbRichText:
      return "Rich Text Format";
    case cbMetafilePicture:
      return "Metafile Picture";
    case cbText:
      return "Text";
  }
  return "";
}

bool TMemoryClipboard::HasFormat(TClipboardFormat format) {
  return std::any_of(Content.begin(), Content.end(), [&](const auto& item) { return item.first == format; });
}

std::optional<std::string> TMemoryClipboard::GetData(TClipboardFormat format) {
  for (const auto& [f, bytes] : Content)
    if (f == format) return bytes;
  return std::nullopt;
}

bool TMemoryClipboard::SetData(const TClipboardData& data) {
  ++SetCount;
  Content.clear();
  // HasFormat looks in the content being built, so a repeated format keeps its first bytes and
  // later ones are dropped.
  for (const auto& item : data)
    if (!HasFormat(item.first)) Content.push_back(item);
  return true;
}

IClipboard& SystemClipboard() {
  // Created on the first call. It holds no state and looks up the Qt clipboard on each use, so it
  // may be obtained before the application exists.
  static TQtClipboard clipboard;
  return clipboard;
}

}  // namespace platform
