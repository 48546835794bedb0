/*
 * Turns hexadecimal metafile data into picture files and renders metafiles to bitmap or JPEG
 * images. CreatePicture puts a computed header before the decoded digits, writes both to a fresh
 * metafile and, when another format is wanted, passes that file to ConvertWmf and deletes it
 * afterwards. ConvertWmf loads a metafile, renders it in memory and saves it in the format chosen
 * by the destination's extension. A failed rendering or save reaches a direct caller of ConvertWmf
 * as an exception, while CreatePicture turns it into false.
 */
#include "Kelm_SDK_InOut_Utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "Kelm_SDK_InOut_Internal.h"
#include "ObservedExceptions.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Pictures.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnit = "Kelm_SDK_InOut_Utils";

// Gives 0 to 15 for a digit of either letter case and -1 for other characters, which is how
// CreatePicture knows what to skip.
int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Stores the low byte first whatever the machine's own byte order: 0xCDD7 becomes D7 CD.
void PutU16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// Writes all of bytes to a new file that must not exist yet.
bool WriteNewFile(const fs::path& path, const std::string& bytes) {
  // O_EXCL makes the call fail when the name exists, so an existing file is neither truncated here
  // nor removed by the clean-up below.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == bytes.size() && ::close(fd) == 0;
  if (!ok) {
    ::close(fd);
    std::error_code ec;
    fs::remove(path, ec);
  }
  return ok;
}

}  // namespace

bool CreatePicture(int Width, int Height, std::string_view HexData, std::string_view FileName) {
  if (HexData.empty() || FileName.empty()) return false;
  // The far edge of the box is the size plus 16 and must fit a signed 16-bit word: 32751 + 16 is
  // 32767.
  if (Width <= 0 || Height <= 0 || Width > 32767 - 16 || Height > 32767 - 16) return false;
  const fs::path target = kelm_inout::CallerPath(FileName);
  fs::path metafile = target;
  metafile.replace_extension(".wmf");

  std::string bytes;
  bytes.reserve(22 + HexData.size() / 2);
  const unsigned words[10] = {0xCDD7, 0x9AC6, 0, static_cast<unsigned>(-4) & 0xFFFF, static_cast<unsigned>(-4) & 0xFFFF,
                              static_cast<unsigned>(Width + 16), static_cast<unsigned>(Height + 16), 1440, 0, 0};
  unsigned checksum = 0;
  for (unsigned w : words) {
    PutU16(bytes, w);
    // Equal words cancel out, as the two -4 do; when Width equals Height the sum is 0xCDD7 ^
    // 0x9AC6 ^ 1440 = 0x52B1.
    checksum ^= w;
  }
  PutU16(bytes, checksum);
  int high = -1;
  for (char c : HexData) {
    const int v = HexValue(platform::Byte(c));
    if (v < 0) continue;  // line breaks and other characters between the digits
    if (high < 0) {
      high = v;
    } else {
      // The first digit is the high half, so "1F" gives 0x1F. It waits in high across skipped
      // characters, and a last digit without a partner is dropped.
      bytes += static_cast<char>(high << 4 | v);
      high = -1;
    }
  }
  if (!WriteNewFile(metafile, bytes)) return false;

  const std::string ext = platform::LowerCase(platform::ExtractFileExt(FileName));
  if (ext == ".wmf" || ext == ".emf") return true;
  bool converted = false;
  try {
    converted = ConvertWmf(platform::FromFsPath(metafile), platform::FromFsPath(target));
  } catch (const EObservedException&) {
    converted = false;
  }
  std::error_code ec;
  fs::remove(metafile, ec);
  return converted;
}

bool ConvertWmf(std::string_view Source, std::string_view Dest) {
  const fs::path source = kelm_inout::CallerPath(Source);
  const fs::path dest = kelm_inout::CallerPath(Dest);
  std::error_code ec;
  if (!fs::is_regular_file(source, ec) || source.lexically_normal() == dest.lexically_normal()) return false;
  const std::string ext = platform::LowerCase(platform::ExtractFileExt(Dest));
  if (ext != ".jpg" && ext != ".jpeg" && ext != ".bmp") return false;
  const std::optional<std::string> bytes = platform::ReadFileBytes(source);
  std::optional<platform::TRasterImage> image;
  platform::TMetafilePlayReport played;
  if (bytes) image = platform::RenderMetafile(*bytes, &played);
  // An unreadable file and one that cannot be rendered both leave image empty and end here.
  if (!image) throw EObservedException("OEGeneral_InvalidFileFormat", kUnit, "ConvertWmf", {std::string(Source)});
  // Flood fills past the picture's budget were skipped: the picture is kept, and the loss reported.
  if (played.SkippedFloodFills > 0)
    EObservedException("OEGeneral_InvalidFileFormat", kUnit, "ConvertWmf",
                       {std::string(Source), "FloodFill", platform::IntToStr(played.SkippedFloodFills)})
        .NotifyExceptionObserver();
  const bool saved = ext == ".bmp" ? platform::SaveBmpFile(*image, dest) : platform::SaveJpegFile(*image, dest, 100);
  if (!saved) throw EObservedException("OEGeneral_FileCreateError", kUnit, "ConvertWmf", {std::string(Dest)});
  return true;
}
