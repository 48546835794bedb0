/*
 * Ties image objects to cached pictures through handles_, which maps an object's address to its
 * cache handle. Add resolves the file, obtains a handle and hooks the image; the hook later calls
 * ReleaseUImage, which drops picture and entry. Lookups use this map, not the image's own slot, so
 * an image registered elsewhere counts as unregistered.
 */
#include "Plix_SDK_BitmapRegistry.h"

#include "Platform_Paths.h"
#include "Platform_Streams.h"

TBitmapRegistry::TBitmapRegistry(TUDocument* UDocument, std::int64_t MaxMem, const QImage& DefaultBitmap)
    : Cache(std::make_unique<TBitmapCache>(MaxMem, DefaultBitmap)), UDocument(UDocument) {}

// Dereferences the map's keys, so images still listed must be alive; ReleaseUImage erases an entry
// when its hook fires. A hook or handle set since by another registry stays.
TBitmapRegistry::~TBitmapRegistry() {
  for (const auto& [obj, handle] : handles_) {
    auto* o = const_cast<TUObject*>(obj);
    if (const THook* h = o->OnRelease.target<THook>(); h && h->Registry == this) o->OnRelease = nullptr;
    if (o->RegistryHandle == handle) o->RegistryHandle = 0;
  }
}

std::optional<std::filesystem::path> TBitmapRegistry::FileOf(const TUImage* Image) const {
  if (!Image || !Image->File || Image->File->Name.empty()) return std::nullopt;
  const std::filesystem::path base = UDocument ? platform::ToFsPath(UDocument->Folder) : std::filesystem::path();
  return platform::ResolveStoredName(base, Image->File->Name, Image->File->AbsPath);
}

int TBitmapRegistry::HandleOf(const TUObject* Obj) const {
  auto it = handles_.find(Obj);
  return it == handles_.end() ? 0 : it->second;
}

void TBitmapRegistry::Add(TUImage* Image) {
  if (!Image) return;
  const std::optional<std::filesystem::path> file = FileOf(Image);
  const std::filesystem::path name = file ? *file : std::filesystem::path();
  // Registered already: the entry is pointed at the file again in place, so a picture pointer a laid-out block
  // holds stays valid.
  int handle = HandleOf(Image);
  // Handle 0 means unregistered and skips ChangeBitmap; if that call returns false, NewBitmap
  // supplies a handle that replaces the old one below.
  if (!handle || !Cache->ChangeBitmap(handle, name, 0, 0)) handle = Cache->NewBitmap(name, 0, 0);
  handles_[Image] = handle;
  Image->RegistryHandle = handle;
  Image->OnRelease = THook{this};
}

void TBitmapRegistry::Change(TUImage* Image) { Add(Image); }

void TBitmapRegistry::ReleaseUImage(TUObject* Obj) {
  auto it = handles_.find(Obj);
  if (it == handles_.end()) return;
  Cache->RemoveBitmap(it->second);
  if (Obj->RegistryHandle == it->second) Obj->RegistryHandle = 0;
  // Erased last, since the steps above read the handle through the iterator; a repeated release
  // then finds no entry and returns early.
  handles_.erase(it);
}

const QImage* TBitmapRegistry::BitmapOf(TUImage* Image) {
  const int h = HandleOf(Image);
  return h ? Cache->GetBitmap(h) : nullptr;
}

int TBitmapRegistry::WidthOf(TUImage* Image) {
  const int h = HandleOf(Image);
  return h ? Cache->GetWidth(h) : 0;
}

int TBitmapRegistry::HeightOf(TUImage* Image) {
  const int h = HandleOf(Image);
  return h ? Cache->GetHeight(h) : 0;
}

void TBitmapRegistry::DumpToFile(const std::string& FileName) {
  platform::WriteFileAtomic(platform::ToFsPath(FileName), Cache->DumpToString());
}
