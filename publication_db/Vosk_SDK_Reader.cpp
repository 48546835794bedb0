#include "Vosk_SDK_Reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Platform_Errors.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Vosk_SDK_Commit.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEndEntryID = "DUMB";

// A run of decimal digits as a number; values past the range saturate (the record is then clamped to the file).
// False for an empty text or any other character.
bool ParseOffset(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t v = 0;
  for (char c : text) {
    if (!platform::IsAsciiDigit(platform::Byte(c))) return false;
    const int d = c - '0';
    v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
  }
  value = v;
  return true;
}

// The zero-terminated string at pos of bytes; false when no zero byte follows (the string is incomplete).
bool TakeString(std::string_view bytes, std::size_t& pos, std::string_view& out) {
  const std::size_t zero = bytes.find('\0', pos);
  if (zero == std::string_view::npos) return false;
  out = bytes.substr(pos, zero - pos);
  pos = zero + 1;
  return true;
}

}  // namespace

bool IsPlainVoskName(std::string_view Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of("\\/:") == std::string_view::npos &&
         Name.find('\0') == std::string_view::npos;
}

// ---- TVoskRecord

TVoskRecord::TVoskRecord(std::string bytes) : bytes_(std::move(bytes)) {
  // Offsets are 32-bit: a record past 4 GiB is cut there.
  if (bytes_.size() > std::numeric_limits<std::uint32_t>::max())
    bytes_.resize(std::numeric_limits<std::uint32_t>::max());
  const char* data = bytes_.data();
  const std::size_t size = bytes_.size();
  std::size_t pos = 0;
  while (pos < size) {
    const void* zero = std::memchr(data + pos, 0, size - pos);
    const std::size_t end = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
    ends_.push_back(static_cast<std::uint32_t>(end));
    pos = end + 1;
  }
}

std::string_view TVoskRecord::Field(int index) const {
  if (!HasField(index)) return {};
  const std::size_t i = static_cast<std::size_t>(index);
  const std::size_t start = i == 0 ? 0 : ends_[i - 1] + 1;
  return std::string_view(bytes_).substr(start, ends_[i] - start);
}

std::vector<std::string> TVoskRecord::Strings() const {
  std::vector<std::string> out;
  out.reserve(ends_.size());
  for (int i = 0; i < Count(); ++i) out.emplace_back(Field(i));
  return out;
}

// ---- the main file: read in aligned blocks, the most recently used ones kept, so that a walk over the tree reads
// each part of the file about once whatever the order of its lookups.

class TVoskReader::TBlockCache {
 public:
  explicit TBlockCache(std::unique_ptr<platform::TStream> stream) : stream_(std::move(stream)) {
    size_ = std::max<std::int64_t>(0, stream_->Size());
  }
  // The whole file held in memory.
  explicit TBlockCache(std::string bytes) : memory_(std::move(bytes)), inMemory_(true) {
    size_ = static_cast<std::int64_t>(memory_.size());
  }

  std::int64_t Size() const { return size_; }

  // The bytes of [begin, end) (already clamped to Size()); fewer when the file has shrunk since it was opened.
  std::string Read(std::int64_t begin, std::int64_t end) {
    if (inMemory_) return memory_.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
    std::string out;
    out.resize(static_cast<std::size_t>(end - begin));
    std::int64_t pos = begin;
    while (pos < end) {
      const std::int64_t start = pos / kBlockSize * kBlockSize;
      const TBlock* block = Get(start);
      const std::int64_t avail = block ? start + block->Length : start;
      if (avail <= pos) break;
      const std::int64_t n = std::min(end, avail) - pos;
      std::memcpy(out.data() + (pos - begin), block->Data.get() + (pos - start), static_cast<std::size_t>(n));
      pos += n;
    }
    out.resize(static_cast<std::size_t>(pos - begin));
    return out;
  }

 private:
  static constexpr std::int64_t kBlockSize = 64 * 1024;
  static constexpr int kBlockCount = 32;

  struct TBlock {
    std::int64_t Start = -1;
    std::int64_t Length = 0;
    std::uint64_t Used = 0;
    std::unique_ptr<char[]> Data;
  };

  const TBlock* Get(std::int64_t start) {
    ++clock_;
    TBlock* victim = &blocks_[0];
    for (TBlock& b : blocks_) {
      if (b.Start == start) {
        b.Used = clock_;
        return &b;
      }
      if (b.Used < victim->Used) victim = &b;
    }
    if (!victim->Data) victim->Data = std::make_unique<char[]>(kBlockSize);
    victim->Start = -1;
    victim->Length = 0;
    try {
      if (stream_->Seek(start, platform::soBeginning) != start) return nullptr;
      const std::int64_t want = std::min(kBlockSize, size_ - start);
      std::int64_t got = 0;
      while (got < want) {
        const std::int64_t n = stream_->Read(victim->Data.get() + got, want - got);
        if (n <= 0) break;
        got += n;
      }
      victim->Length = got;
    } catch (const std::exception&) {
      return nullptr;
    }
    victim->Start = start;
    victim->Used = clock_;
    return victim;
  }

  std::unique_ptr<platform::TStream> stream_;
  std::string memory_;
  bool inMemory_ = false;
  std::int64_t size_ = 0;
  std::uint64_t clock_ = 0;
  TBlock blocks_[kBlockCount];
};

// ---- side files

struct TVoskReader::TSideFile {
  std::string UpperName;
  std::unique_ptr<platform::TStream> Stream;
  std::int64_t Size = 0;  // the length when opened: reading stops there
  std::int64_t Position = 0;

  // The next zero-terminated string; false when the file ends first.
  bool ReadString(std::string& out) {
    out.clear();
    char buf[256];
    while (Position < Size) {
      const std::int64_t want = std::min<std::int64_t>(sizeof buf, Size - Position);
      const std::int64_t got = Stream->Read(buf, want);
      if (got <= 0) break;
      const void* zero = std::memchr(buf, 0, static_cast<std::size_t>(got));
      if (zero) {
        const std::int64_t len = static_cast<const char*>(zero) - buf;
        out.append(buf, static_cast<std::size_t>(len));
        Position += len + 1;
        // Give back what was read past the string.
        if (len + 1 < got) Stream->Seek(Position, platform::soBeginning);
        return true;
      }
      out.append(buf, static_cast<std::size_t>(got));
      Position += got;
    }
    return false;
  }

  void MarkEnded() { Position = Size; }
};

// ---- TVoskReader

TVoskReader::TVoskReader() = default;
TVoskReader::~TVoskReader() = default;

void TVoskReader::Clear() {
  loaded_ = false;
  folder_.clear();
  slots_.clear();
  hashes_.clear();
  entries_.clear();
  indexBytes_.clear();
  endOffset_ = 0;
  main_.reset();
  sideFiles_.clear();
  memorySideFiles_.clear();
}

void TVoskReader::Load(const fs::path& Folder, TVoskFileOps* Ops) {
  if (!platform::DirectoryExists(Folder)) return;
  VoskRecoverCommit(Folder, Ops ? *Ops : VoskSystemFileOps(), false);
  const auto indexPath = VoskCommittedFile(Folder, "index.bin");
  const auto mainPath = VoskCommittedFile(Folder, "main.bin");
  if (!indexPath || !mainPath) return;
  auto bytes = platform::ReadFileBytes(*indexPath);
  if (!bytes) return;
  std::unique_ptr<TBlockCache> main;
  try {
    main = std::make_unique<TBlockCache>(std::make_unique<platform::TSuperFileStream>(*mainPath));
  } catch (const std::exception&) {
    main.reset();  // the index stays; every record reads as absent
  }
  Adopt(Folder, std::move(*bytes), std::move(main));
}

void TVoskReader::LoadFromBytes(std::string IndexBytes, std::string MainBytes,
                                std::vector<std::pair<std::string, std::string>> SideFiles) {
  Adopt({}, std::move(IndexBytes), std::make_unique<TBlockCache>(std::move(MainBytes)));
  for (auto& [name, bytes] : SideFiles) memorySideFiles_.emplace_back(platform::UpperCase(name), std::move(bytes));
}

void TVoskReader::Adopt(const fs::path& folder, std::string indexBytes, std::unique_ptr<TBlockCache> main) {
  // Only now is the database read before replaced: a folder without one leaves the reader as it was.
  Clear();
  folder_ = folder;
  loaded_ = true;
  indexBytes_ = std::move(indexBytes);
  main_ = std::move(main);
  ParseIndex();
}

void TVoskReader::ParseIndex() {
  const std::string_view bytes = indexBytes_;
  const std::int64_t mainSize = main_ ? main_->Size() : 0;
  endOffset_ = mainSize;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::string_view id, parent, offsetText;
    if (!TakeString(bytes, pos, id) || !TakeString(bytes, pos, parent) || !TakeString(bytes, pos, offsetText)) break;
    std::int64_t offset = 0;
    if (!ParseOffset(offsetText, offset)) break;
    // The end entry names itself as its parent; a node that is only called "DUMB" is an ordinary entry.
    if (platform::SameText(id, kEndEntryID) && platform::SameText(parent, kEndEntryID)) {
      endOffset_ = std::min(offset, mainSize);
      break;
    }
    entries_.push_back({id, parent, offset});
  }
  std::size_t capacity = 16;
  while (capacity < entries_.size() * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  hashes_.resize(entries_.size());
  const platform::TextHash hash;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    hashes_[i] = hash(entries_[i].ID);
    // The first of several IDs equal but for letter case keeps the slot.
    if (const int slot = FindSlot(entries_[i].ID, hashes_[i]); slots_[static_cast<std::size_t>(slot)] == 0) {
      slots_[static_cast<std::size_t>(slot)] = static_cast<int>(i) + 1;
    }
  }
}

int TVoskReader::FindSlot(std::string_view ID, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const platform::TextEqual equal;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const int e = slots_[i];
    if (e == 0) return static_cast<int>(i);
    const std::size_t entry = static_cast<std::size_t>(e - 1);
    if (hashes_[entry] == hash && equal(entries_[entry].ID, ID)) return static_cast<int>(i);
  }
}

int TVoskReader::IndexOf(std::string_view ID) const {
  if (slots_.empty()) return -1;
  return slots_[static_cast<std::size_t>(FindSlot(ID, platform::TextHash()(ID)))] - 1;
}

std::string_view TVoskReader::IDAt(int index) const {
  if (index < 0 || index >= Count()) return {};
  return entries_[static_cast<std::size_t>(index)].ID;
}

std::string_view TVoskReader::ParentIDAt(int index) const {
  if (index < 0 || index >= Count()) return {};
  return entries_[static_cast<std::size_t>(index)].ParentID;
}

std::optional<TVoskRecord> TVoskReader::RecordAt(int index) {
  if (index < 0 || index >= Count() || !main_) return std::nullopt;
  const std::size_t i = static_cast<std::size_t>(index);
  const std::int64_t size = main_->Size();
  const std::int64_t begin = std::min(entries_[i].Offset, size);
  const std::int64_t next = i + 1 < entries_.size() ? entries_[i + 1].Offset : endOffset_;
  const std::int64_t end = std::clamp(next, begin, size);
  if (end <= begin) return TVoskRecord();
  return TVoskRecord(main_->Read(begin, end));
}

std::optional<std::vector<std::string>> TVoskReader::GetDataByID(std::string_view ID) {
  auto record = RecordAt(IndexOf(ID));
  if (!record) return std::nullopt;
  return record->Strings();
}

std::string TVoskReader::GetParentID(std::string_view ID) const { return std::string(ParentIDAt(IndexOf(ID))); }

std::string TVoskReader::GetFirstItemID() const { return std::string(IDAt(0)); }

TVoskReader::TSideFile* TVoskReader::FindSideFile(std::string_view Name) {
  const std::string upper = platform::UpperCase(Name);
  for (auto& f : sideFiles_) {
    if (f->UpperName == upper) return f.get();
  }
  return nullptr;
}

bool TVoskReader::OpenCustomFile(std::string_view Name) {
  if (FindSideFile(Name)) return true;
  if (!loaded_) return false;
  // A side file lies in the database folder itself.
  if (!IsPlainVoskName(Name)) return false;
  const std::string upper = platform::UpperCase(Name);
  auto file = std::make_unique<TSideFile>();
  if (folder_.empty()) {
    const auto it = std::find_if(memorySideFiles_.begin(), memorySideFiles_.end(),
                                 [&](const auto& f) { return f.first == upper; });
    if (it == memorySideFiles_.end()) return false;
    file->Stream = std::make_unique<platform::TMemoryStream>(it->second);
  } else {
    const auto path = VoskCommittedFile(folder_, Name);
    if (!path) return false;
    try {
      file->Stream = std::make_unique<platform::TSuperFileStream>(*path);
    } catch (const std::exception&) {
      return false;
    }
  }
  file->UpperName = upper;
  file->Size = std::max<std::int64_t>(0, file->Stream->Size());
  sideFiles_.push_back(std::move(file));
  return true;
}

void TVoskReader::ResetCustomFile(std::string_view Name) {
  TSideFile* f = FindSideFile(Name);
  if (!f) return;
  f->Position = 0;
  f->Stream->Seek(0, platform::soBeginning);
}

std::optional<std::vector<std::string>> TVoskReader::ReadFromCustomFile(std::string_view Name) {
  TSideFile* f = FindSideFile(Name);
  if (!f || f->Position >= f->Size) return std::nullopt;
  if (f->Stream->Position() != f->Position) f->Stream->Seek(f->Position, platform::soBeginning);
  std::string text;
  std::int64_t count = 0;
  if (!f->ReadString(text) || !ParseOffset(text, count)) {
    f->MarkEnded();
    return std::nullopt;
  }
  std::vector<std::string> block;
  // Each string takes at least its zero byte, so a count larger than the rest of the file ends at the file's end.
  for (std::int64_t i = 0; i < count; ++i) {
    if (!f->ReadString(text)) {
      f->MarkEnded();
      return std::nullopt;
    }
    block.push_back(std::move(text));
  }
  return block;
}
