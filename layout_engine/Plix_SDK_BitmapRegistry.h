// The pictures of a document's image blocks, decoded in a bitmap cache within a memory budget. Each registered
// image keeps its cache handle in its RegistryHandle slot and a release hook in OnRelease, so freeing the image
// frees its picture. The host frees the document before the registry; a registry freed first takes its hooks back.
#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "BitmapCaches.h"
#include "Kelm_SDK_Kelm.h"

class TBitmapRegistry {
 public:
  TBitmapRegistry(TUDocument* UDocument, std::int64_t MaxMem, const QImage& DefaultBitmap);
  // Clears the hooks and handles it set on the images still registered.
  ~TBitmapRegistry();
  TBitmapRegistry(const TBitmapRegistry&) = delete;
  TBitmapRegistry& operator=(const TBitmapRegistry&) = delete;

  std::unique_ptr<TBitmapCache> Cache;
  TUDocument* UDocument;  // not owned; its Folder is the base of relative file names

  // Registers the image's file: its TUFile's Name, in the document's folder unless AbsPath. A name that leaves the
  // folder, a missing file or no file at all shows the default picture. An image already registered gets its
  // picture loaded again.
  void Add(TUImage* Image);
  // Loads the image's file again (after its name changed); an image not registered is registered. The handle and
  // the picture object stay, so a laid-out block's picture pointer never dangles; it shows the new file from the
  // next draw on.
  void Change(TUImage* Image);
  // The release hook: frees the picture of Obj.
  void ReleaseUImage(TUObject* Obj);

  // The cached picture and its pixel size; nullptr and 0 for an image that is not registered here.
  const QImage* BitmapOf(TUImage* Image);
  int WidthOf(TUImage* Image);
  int HeightOf(TUImage* Image);
  bool IsRegistered(const TUObject* Obj) const { return handles_.count(Obj) > 0; }

  void SetMaxMem(std::int64_t N) { Cache->SetMaxMem(N); }
  std::int64_t GetMaxMem() const { return Cache->MaxMem(); }
  std::int64_t MemUsed() const { return Cache->MemUsed(); }
  // Writes the cache's description to a file (a real path as CP1251 text).
  void DumpToFile(const std::string& FileName);

  // The real path an image's file stands for, nullopt when it has no file or its name leaves the document folder.
  std::optional<std::filesystem::path> FileOf(const TUImage* Image) const;

 private:
  struct THook {
    TBitmapRegistry* Registry;
    void operator()(TUObject* Obj) const { Registry->ReleaseUImage(Obj); }
  };
  int HandleOf(const TUObject* Obj) const;

  std::unordered_map<const TUObject*, int> handles_;
};
