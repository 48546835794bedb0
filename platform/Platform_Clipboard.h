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
// - cbText: plain text as CP1251 bytes, lines ended by CR LF as the system writes them, byte 10 alone standing for a
//   non-breaking space. The Qt backend converts to and from Unicode: other programs get LF line ends (CR LF and a
//   lone CR become LF, a lone byte 10 a non-breaking space), and text they put there is read with any line end
//   (CR LF, LF, CR) as CR LF.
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
  // Empties the clipboard and puts every format of data on it at once; false when the clipboard took nothing.
  virtual bool SetData(const TClipboardData& data) = 0;
};

// A clipboard held in memory (tests, and hosts that want a private one).
class TMemoryClipboard : public IClipboard {
 public:
  bool HasFormat(TClipboardFormat format) override;
  std::optional<std::string> GetData(TClipboardFormat format) override;
  bool SetData(const TClipboardData& data) override;
  // Counts SetData calls.
  int SetCount = 0;
  TClipboardData Content;
};

// The desktop clipboard through Qt. Without a running QGuiApplication it is an empty clipboard that stores nothing
// and says so (SetData gives false).
IClipboard& SystemClipboard();

}  // namespace platform
