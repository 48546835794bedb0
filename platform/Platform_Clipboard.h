// The clipboard as the system sees it: a handful of formats, each a block of bytes. This header is free of Qt so
// that the document model can use it; the Qt backend lives in Platform_Clipboard.cpp.
//
// Formats and what their bytes are:
// - cbKelmSegment: the private format "Kelm_Segment" (a segment as text markup); on the Qt clipboard under the MIME
//   type "application/x-kelm-segment".
// - cbBitmap: a picture as the bytes of a BMP file; on the Qt clipboard an image (QImage), written and read as BMP.
// - cbRichText: "Rich Text Format" bytes; on the Qt clipboard "text/rtf" (read also from "application/rtf" and
//   "text/richtext").
// - cbMetafilePicture: a Windows metafile picture. Linux clipboards carry none: the Qt backend never reports one and
//   ignores one given to it.
// - cbText: plain text as CP1251 bytes; the Qt backend converts to and from Unicode.
// Bytes carry no terminating zero byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum TClipboardFormat { cbKelmSegment, cbBitmap, cbRichText, cbMetafilePicture, cbText };

// The registered name of a format ("Kelm_Segment", "Bitmap", "Rich Text Format", "Metafile Picture", "Text").
const char* ClipboardFormatName(TClipboardFormat format);

// One complete clipboard content: the formats it offers, each once.
using TClipboardData = std::vector<std::pair<TClipboardFormat, std::string>>;

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  IClipboard() = default;
  IClipboard(const IClipboard&) = delete;
  IClipboard& operator=(const IClipboard&) = delete;

  virtual bool HasFormat(TClipboardFormat format) = 0;
  // The bytes of a format now on the clipboard; nullopt when it is absent.
  virtual std::optional<std::string> GetData(TClipboardFormat format) = 0;
  // Empties the clipboard and puts every format of data on it at once.
  virtual void SetData(const TClipboardData& data) = 0;
};

// A clipboard held in memory (tests, and hosts that want a private one).
class TMemoryClipboard : public IClipboard {
 public:
  bool HasFormat(TClipboardFormat format) override;
  std::optional<std::string> GetData(TClipboardFormat format) override;
  void SetData(const TClipboardData& data) override;
  // Counts SetData calls.
  int SetCount = 0;
  TClipboardData Content;
};

// The desktop clipboard through Qt. Without a running QGuiApplication it is an empty clipboard that stores nothing.
IClipboard& SystemClipboard();

}  // namespace platform
