#include "BitmapCaches.h"

#include <QImageReader>
#include <algorithm>
#include <map>

#include "Platform_Numbers.h"
#include "Platform_Paths.h"

namespace {

QString QtPath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

std::int64_t Bytes(const QImage& image) { return image.isNull() ? 0 : static_cast<std::int64_t>(image.sizeInBytes()); }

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

void TBitmapCache::ReadSize(Entry& e) {
  if (e.Width >= 0 || e.Failed) return;
  if (e.WantWidth > 0 && e.WantHeight > 0) {
    e.Width = e.WantWidth;
    e.Height = e.WantHeight;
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

void TBitmapCache::Decode(Entry& e) {
  if (!e.Image.isNull() || e.Failed) return;
  QImageReader reader(QtPath(e.File));
  reader.setDecideFormatFromContent(true);
  reader.setAllocationLimit(DecodeLimitMB);
  if (e.WantWidth > 0 && e.WantHeight > 0) reader.setScaledSize(QSize(e.WantWidth, e.WantHeight));
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    e.Failed = true;
    e.Width = e.Height = -1;
    return;
  }
  e.Image = std::move(image);
  e.Width = e.Image.width();
  e.Height = e.Image.height();
  memUsed_ += Bytes(e.Image);
}

void TBitmapCache::Drop(Entry& e) {
  memUsed_ -= Bytes(e.Image);
  e.Image = QImage();
}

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
  Drop(it->second);
  entries_.erase(it);
}

void TBitmapCache::SetMaxMem(std::int64_t N) {
  maxMem_ = std::max<std::int64_t>(0, N);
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
