// A cache of decoded pictures within a memory budget. Each file registered gets a handle that stays valid until it
// is removed; the picture is decoded when it is first asked for, the least recently used decoded pictures are
// dropped (and decoded again when asked for) to keep within the budget, and a file that cannot be read shows the
// default picture. Windows metafiles are played by the platform's picture loader (at the size of a placeable
// header's box); everything else goes through Qt's image readers under an allocation limit.
#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

class TBitmapCache {
 public:
  TBitmapCache(std::int64_t MaxMem, QImage DefaultBitmap);
  TBitmapCache(const TBitmapCache&) = delete;
  TBitmapCache& operator=(const TBitmapCache&) = delete;

  // Registers a file (nothing is read yet) and returns its handle (> 0). Width and Height, when positive, are the
  // size the picture is scaled to when decoded. An empty path stands for a file that cannot be read.
  int NewBitmap(const std::filesystem::path& FileName, int Width = 0, int Height = 0);
  // The picture of a handle, decoded when needed; the default picture for a file that cannot be read; nullptr for
  // an unknown handle. The pointer stays valid until the handle is removed; the budget may empty the picture it
  // points to, and the next GetBitmap decodes it again.
  const QImage* GetBitmap(int Handle);
  // Pixel size, read from the file's header without decoding where the reader can; 0 for an unknown handle.
  int GetWidth(int Handle);
  int GetHeight(int Handle);
  // Forgets a handle and frees its picture; an unknown handle does nothing.
  void RemoveBitmap(int Handle);
  // Points a handle at another file (or the same file changed on disk): the picture is read again when asked for.
  // The picture object stays where it is, so a pointer from GetBitmap stays valid (its content is emptied until the
  // next GetBitmap). False for an unknown handle.
  bool ChangeBitmap(int Handle, const std::filesystem::path& FileName, int Width = 0, int Height = 0);
  // A new budget in bytes; decoded pictures are dropped at once to fit it.
  void SetMaxMem(std::int64_t N);
  std::int64_t MaxMem() const { return maxMem_; }
  std::int64_t MemUsed() const { return memUsed_; }
  int Count() const { return static_cast<int>(entries_.size()); }
  // Whether a handle's picture is decoded and held now.
  bool IsDecoded(int Handle) const;
  // One line on the budget, then one per handle in handle order (locale-free, "\r\n" line ends).
  std::string DumpToString() const;
  const QImage& DefaultBitmap() const { return default_; }

  // Largest picture decoded, in megabytes of decoded pixels; a larger one shows the default picture.
  int DecodeLimitMB = 256;

 private:
  struct Entry {
    std::filesystem::path File;
    int WantWidth = 0, WantHeight = 0;
    int Width = -1, Height = -1;  // -1: not known yet
    bool Failed = false;          // the file cannot be read: the default picture stands in
    QImage Image;                 // decoded, or null
    std::uint64_t LastUse = 0;
  };
  Entry* Find(int Handle);
  void ReadSize(Entry& e);
  void Decode(Entry& e);
  void Drop(Entry& e);
  // Drops least recently used pictures until the budget holds, keeping `keep`.
  void Trim(const Entry* keep);

  std::int64_t maxMem_;
  std::int64_t memUsed_ = 0;
  QImage default_;
  std::unordered_map<int, Entry> entries_;
  int nextHandle_ = 1;
  std::uint64_t clock_ = 0;
};
