/*
 * Keeps pictures behind integer handles, each handle owning an entry in an unordered map whose
 * elements keep their address as it grows, so pointers into an entry hold until it is erased.
 * GetBitmap stamps the entry, decodes it and then trims the cache; the size queries go through
 * ReadSize, which decodes only when nothing cheaper gives the size. Decode is the one place that
 * adds to memUsed_ and Drop the one that subtracts, so the total matches the pictures held as long
 * as images change only through those two.
 */
#include "BitmapCaches.h"

#include <QImageReader>
#include <algorithm>
#include <fstream>
#include <map>

#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Pictures.h"

namespace {

QString QtPath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

std::int64_t Bytes(const QImage& image) { return image.isNull() ? 0 : static_cast<std::int64_t>(image.sizeInBytes()); }

// The largest metafile read (its records, not its picture).
constexpr std::uintmax_t kMaxMetafileBytes = 64u * 1024 * 1024;

// The head is cut to the bytes really read: an 18-byte file passes 18 bytes on, not 22 padded with
// zeros.
bool IsMetafile(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size < 18 || size > kMaxMetafileBytes) return false;
  std::ifstream in(file, std::ios::binary);
  std::string head(22, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return platform::LooksLikeMetafile(head);
}

// The metafile played by the platform's picture loader, scaled to the wanted size when one is given.
QImage PlayMetafile(const std::filesystem::path& file, int wantWidth, int wantHeight, int limitMB) {
  const std::optional<platform::TRasterImage> raster = platform::LoadPictureFile(file);
  if (!raster || raster->Width <= 0 || raster->Height <= 0) return {};
  // The limit applies to the played size, before any scaling. The 64-bit product cannot overflow
  // an int; at 256 MB a picture of 8192 x 8192 (268435456 bytes) just fits.
  if (static_cast<std::int64_t>(raster->Width) * raster->Height * 4 > static_cast<std::int64_t>(limitMB) << 20)
    return {};
  QImage image(raster->Width, raster->Height, QImage::Format_ARGB32);
  for (int y = 0; y < raster->Height; ++y)
    std::copy_n(raster->Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(raster->Width),
                raster->Width, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
  if (wantWidth > 0 && wantHeight > 0)
    image = image.scaled(wantWidth, wantHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace

TBitmapCache::TBitmapCache(std::int64_t MaxMem, QImage DefaultBitmap)
    : maxMem_(std::max<std::int64_t>(0, MaxMem)), default_(std::move(DefaultBitmap)) {}

int TBitmapCache::NewBitmap(const std::filesystem::path& FileName, int Width, int Height) {
  const int handle = nextHandle_++;
  Entry& e = entries_[handle];
  e.File = FileName;
  e.WantWidth = std::max(0, Width);
  e.WantHeight = std::max(0, Height);
  e.Failed = FileName.empty();
  return handle;
}

TBitmapCache::Entry* TBitmapCache::Find(int Handle) {
  auto it = entries_.find(Handle);
  return it == entries_.end() ? nullptr : &it->second;
}

// Fills Width and Height by the cheapest means: a wanted size is taken without opening the file,
// then the header is tried, then a full decode. A known size survives Drop, so asking again does
// not decode again.
void TBitmapCache::ReadSize(Entry& e) {
  if (e.Width >= 0 || e.Failed) return;
  if (e.WantWidth > 0 && e.WantHeight > 0) {
    e.Width = e.WantWidth;
    e.Height = e.WantHeight;
    return;
  }
  if (IsMetafile(e.File)) {
    Decode(e);  // played to know its size
    return;
  }
  QImageReader reader(QtPath(e.File));
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (size.isValid()) {
    e.Width = size.width();
    e.Height = size.height();
  } else {
    Decode(e);  // the reader knows the size only after decoding
  }
}

// Does nothing for a picture already held or a file that has failed; Failed sticks until
// ChangeBitmap clears it, so a bad file is not retried on each call.
void TBitmapCache::Decode(Entry& e) {
  if (!e.Image.isNull() || e.Failed) return;
  if (IsMetafile(e.File)) {
    QImage played = PlayMetafile(e.File, e.WantWidth, e.WantHeight, DecodeLimitMB);
    if (played.isNull()) {
      e.Failed = true;
      e.Width = e.Height = -1;
      return;
    }
    e.Image.swap(played);
    e.Width = e.Image.width();
    e.Height = e.Image.height();
    memUsed_ += Bytes(e.Image);
    return;
  }
  QImageReader reader(QtPath(e.File));
  reader.setDecideFormatFromContent(true);
  // Qt keeps this limit as one setting for all its readers, so it is set before each read here.
  reader.setAllocationLimit(DecodeLimitMB);
  if (e.WantWidth > 0 && e.WantHeight > 0) reader.setScaledSize(QSize(e.WantWidth, e.WantHeight));
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    e.Failed = true;
    e.Width = e.Height = -1;
    return;
  }
  e.Image.swap(image);  // in place: pointers to the entry's picture stay valid
  e.Width = e.Image.width();
  e.Height = e.Image.height();
  memUsed_ += Bytes(e.Image);
}

// The bytes are counted before the image is cleared, since a null image counts as 0; that also
// makes dropping an empty entry harmless.
void TBitmapCache::Drop(Entry& e) {
  memUsed_ -= Bytes(e.Image);
  e.Image = QImage();
}

// With a budget of 100, A (60 bytes, LastUse 1) and B (60 bytes, LastUse 2, kept), the total of
// 120 drops A and ends at 60. Each round empties one picture, so the loop ends.
void TBitmapCache::Trim(const Entry* keep) {
  while (memUsed_ > maxMem_) {
    Entry* oldest = nullptr;
    for (auto& [h, e] : entries_)
      if (&e != keep && !e.Image.isNull() && (!oldest || e.LastUse < oldest->LastUse)) oldest = &e;
    if (!oldest) break;  // only the picture in use is left: it stays while it is used
    Drop(*oldest);
  }
}

const QImage* TBitmapCache::GetBitmap(int Handle) {
  Entry* e = Find(Handle);
  if (!e) return nullptr;
  e->LastUse = ++clock_;
  Decode(*e);
  if (e->Failed) return &default_;
  Trim(e);
  return &e->Image;
}

int TBitmapCache::GetWidth(int Handle) {
  Entry* e = Find(Handle);
  if (!e) return 0;
  ReadSize(*e);
  // ReadSize may have decoded the picture, so the budget is checked here too. LastUse is not
  // stamped: a picture decoded only for its size is among the first to go later.
  Trim(e);
  return e->Failed ? default_.width() : e->Width;
}

int TBitmapCache::GetHeight(int Handle) {
  Entry* e = Find(Handle);
  if (!e) return 0;
  ReadSize(*e);
  Trim(e);
  return e->Failed ? default_.height() : e->Height;
}

void TBitmapCache::RemoveBitmap(int Handle) {
  auto it = entries_.find(Handle);
  if (it == entries_.end()) return;
  // Drop comes before the erase so that the entry's bytes leave memUsed_.
  Drop(it->second);
  entries_.erase(it);
}

bool TBitmapCache::ChangeBitmap(int Handle, const std::filesystem::path& FileName, int Width, int Height) {
  Entry* e = Find(Handle);
  if (!e) return false;
  Drop(*e);
  e->File = FileName;
  e->WantWidth = std::max(0, Width);
  e->WantHeight = std::max(0, Height);
  // Unknown size and a fresh Failed flag make ReadSize and Decode start over with the new file.
  e->Width = e->Height = -1;
  e->Failed = FileName.empty();
  return true;
}

void TBitmapCache::SetMaxMem(std::int64_t N) {
  maxMem_ = std::max<std::int64_t>(0, N);
  // No picture is kept here, so even the one last returned by GetBitmap may be emptied.
  Trim(nullptr);
}

bool TBitmapCache::IsDecoded(int Handle) const {
  auto it = entries_.find(Handle);
  return it != entries_.end() && !it->second.Image.isNull();
}

std::string TBitmapCache::DumpToString() const {
  using platform::IntToStr;
  std::string s = "TBitmapCache  MaxMem = " + IntToStr(maxMem_) + "  MemUsed = " + IntToStr(memUsed_) +
                  "  Count = " + IntToStr(static_cast<std::int64_t>(entries_.size())) + "\r\n";
  // The unordered map has no fixed order, so pointers to its entries are sorted by handle; no
  // entry is copied.
  const std::map<int, const Entry*> ordered = [&] {
    std::map<int, const Entry*> m;
    for (const auto& [h, e] : entries_) m.emplace(h, &e);
    return m;
  }();
  for (const auto& [h, e] : ordered) {
    s += "  [" + IntToStr(h) + "]  File = \"" + platform::FromFsPath(e->File) + "\"  ";
    if (e->Failed)
      s += "unreadable, default picture";
    else if (e->Width < 0)
      s += "not read";
    else
      s += "Width = " + IntToStr(e->Width) + "  Height = " + IntToStr(e->Height);
    s += e->Image.isNull() ? "  decoded = 0" : "  decoded = 1  Bytes = " + IntToStr(Bytes(e->Image));
    s += "\r\n";
  }
  return s;
}
