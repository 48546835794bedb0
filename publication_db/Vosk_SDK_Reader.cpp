#include "Vosk_SDK_Reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// True when a text holds no control character (a name, an ID, a child list).
bool Reads(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return platform::Byte(c) < 0x20; });
}

// The kinds of record the node tree knows, by the first byte of field 1.
bool KnownKind(std::string_view kind) { return !kind.empty() && std::string_view("0SR15").find(kind[0]) != std::string_view::npos; }

// Whether a database file may be read: a regular file (without FollowLinks, one that is not a link either) of at
// most Bound bytes. Answers the reason it may not, or "" when it may.
std::string CheckDatabaseFile(const fs::path& file, bool followLinks, std::int64_t bound) {
  struct stat st {};
  if ((followLinks ? ::stat(file.c_str(), &st) : ::lstat(file.c_str(), &st)) != 0) return "cannot be read";
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_size > bound) return "is larger than " + std::to_string(bound) + " bytes";
  return {};
}

// The bytes of a file of at most bound bytes; nullopt when it cannot be read, is no regular file or is longer.
std::optional<std::string> ReadBounded(const fs::path& file, bool followLinks, std::int64_t bound) {
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= bound) {
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    bool ok = true;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A file that grew since is read up to its length then; one that shrank, as far as it goes.
    bytes.resize(got);
    if (ok) out = std::move(bytes);
  }
  ::close(fd);
  return out;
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
  while (pos < size && ends_.size() < static_cast<std::size_t>(kVoskMaxRecordFields)) {
    const void* zero = std::memchr(data + pos, 0, size - pos);
    const std::size_t end = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
    ends_.push_back(static_cast<std::uint32_t>(end));
    pos = end + 1;
  }
  if (pos < size) {
    bytes_.resize(ends_.empty() ? 0 : ends_.back());
    bytes_.shrink_to_fit();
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
  indexName_ = "index.bin";
  mainName_ = "main.bin";
  fileDamage_.reset();
  damage_.reset();
  recordsChecked_ = false;
  main_.reset();
  sideFiles_.clear();
  memorySideFiles_.clear();
}

void TVoskReader::Load(const fs::path& Folder, TVoskFileOps* Ops) {
  if (!platform::DirectoryExists(Folder)) return;
  VoskRecoverCommit(Folder, Ops ? *Ops : VoskSystemFileOps(), false);
  LoadFolder(Folder, true);
}

void TVoskReader::LoadUntouched(const fs::path& Folder, bool FollowLinks) {
  if (!platform::DirectoryExists(Folder)) return;
  LoadFolder(Folder, FollowLinks);
}

void TVoskReader::LoadFolder(const fs::path& Folder, bool followLinks) {
  const auto indexPath = VoskCommittedFile(Folder, "index.bin");
  const auto mainPath = VoskCommittedFile(Folder, "main.bin");
  if (!indexPath || !mainPath) return;
  // The name a file has in the folder, whichever copy of it is read.
  const auto nameOf = [&](const fs::path& path, std::string_view name) {
    const auto onDisk = platform::FindEntryCaseInsensitive(Folder, name);
    return platform::FromFsPath((onDisk ? *onDisk : path).filename());
  };
  const std::string indexName = nameOf(*indexPath, "index.bin");
  const std::string mainName = nameOf(*mainPath, "main.bin");
  // A damaged folder replaces what was read before as well: nothing of it is shown as if it were whole.
  const auto refuse = [&](const std::string& file, std::string what) {
    Clear();
    SetDamage(file, std::move(what));
  };
  if (auto why = CheckDatabaseFile(*indexPath, followLinks, kVoskMaxIndexBytes); !why.empty()) {
    return refuse(indexName, std::move(why));
  }
  if (auto why = CheckDatabaseFile(*mainPath, followLinks, kVoskMaxMainBytes); !why.empty()) {
    return refuse(mainName, std::move(why));
  }
  auto bytes = ReadBounded(*indexPath, followLinks, kVoskMaxIndexBytes);
  if (!bytes) return refuse(indexName, "cannot be read");
  std::unique_ptr<TBlockCache> main;
  try {
    main = std::make_unique<TBlockCache>(std::make_unique<platform::TSuperFileStream>(*mainPath));
  } catch (const std::exception&) {
    main.reset();  // the index stays; every record reads as absent
  }
  if (main && main->Size() > kVoskMaxMainBytes) return refuse(mainName, "is larger than the bound");
  Adopt(Folder, std::move(*bytes), std::move(main), indexName, mainName);
}

void TVoskReader::LoadFromBytes(std::string IndexBytes, std::string MainBytes,
                                std::vector<std::pair<std::string, std::string>> SideFiles) {
  Adopt({}, std::move(IndexBytes), std::make_unique<TBlockCache>(std::move(MainBytes)), "index.bin", "main.bin");
  for (auto& [name, bytes] : SideFiles) memorySideFiles_.emplace_back(platform::UpperCase(name), std::move(bytes));
}

void TVoskReader::Adopt(const fs::path& folder, std::string indexBytes, std::unique_ptr<TBlockCache> main,
                        std::string indexName, std::string mainName) {
  // Only now is the database read before replaced: a folder without one leaves the reader as it was.
  Clear();
  folder_ = folder;
  indexName_ = std::move(indexName);
  mainName_ = std::move(mainName);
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
  std::optional<std::int64_t> closing;  // the end entry's offset
  while (pos < bytes.size()) {
    std::string_view id, parent, offsetText;
    if (!TakeString(bytes, pos, id) || !TakeString(bytes, pos, parent) || !TakeString(bytes, pos, offsetText)) break;
    std::int64_t offset = 0;
    if (!ParseOffset(offsetText, offset)) break;
    // The end entry names itself as its parent; a node that is only called "DUMB" is an ordinary entry.
    if (platform::SameText(id, kEndEntryID) && platform::SameText(parent, kEndEntryID)) {
      endOffset_ = std::min(offset, mainSize);
      closing = offset;
      break;
    }
    if (id.empty() || !Reads(id) || !Reads(parent)) SetDamage(indexName_, "holds an ID that does not read");
    entries_.push_back({id, parent, offset});
  }
  if (!closing) {
    SetDamage(indexName_, "ends before its closing entry");
  } else if (pos != bytes.size()) {
    SetDamage(indexName_, "goes on after its closing entry");
  } else if (!main_) {
    SetDamage(mainName_, "cannot be read");
  } else {
    std::int64_t last = 0;
    for (const TEntry& e : entries_) {
      if (e.Offset < last || e.Offset > *closing) {
        SetDamage(indexName_, "places a record outside " + mainName_);
        break;
      }
      last = e.Offset;
    }
    if (*closing > mainSize) SetDamage(mainName_, "is shorter than its index says");
    if (*closing < mainSize) SetDamage(mainName_, "is longer than its index says");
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

void TVoskReader::SetDamage(const std::string& file, std::string what) {
  if (!fileDamage_) fileDamage_ = damage_ = TVoskDamage{file, std::move(what)};
}

const std::optional<TVoskDamage>& TVoskReader::Damage() {
  if (loaded_ && !recordsChecked_) {
    recordsChecked_ = true;
    if (!fileDamage_) CheckRecords();
  }
  return damage_;
}

const std::optional<TVoskDamage>& TVoskReader::FileDamage() {
  Damage();
  return fileDamage_;
}

void TVoskReader::CheckRecords() {
  const std::int64_t size = main_ ? main_->Size() : 0;
  for (std::size_t i = 0; i < entries_.size() && !fileDamage_; ++i) {
    const std::int64_t begin = entries_[i].Offset;
    const std::int64_t end = i + 1 < entries_.size() ? entries_[i + 1].Offset : endOffset_;
    if (end - begin > kVoskMaxRecordBytes) return SetDamage(mainName_, "holds a record past the bound");
    if (end <= begin) return SetDamage(mainName_, "lacks a record");
    const std::string bytes = main_->Read(begin, std::min(end, size));
    if (bytes.size() != static_cast<std::size_t>(end - begin) || bytes.back() != '\0') {
      return SetDamage(mainName_, "holds a record that does not end where its index says");
    }
    // Fields 0 (the children), 1 (the kind) and 2 (the name); the record ends at a zero byte, so each ends at one.
    std::string_view fields[3];
    std::size_t pos = 0;
    for (std::string_view& field : fields) {
      if (pos >= bytes.size()) break;
      const std::size_t zero = bytes.find('\0', pos);
      field = std::string_view(bytes).substr(pos, zero - pos);
      pos = zero + 1;
    }
    if (!KnownKind(fields[1])) return SetDamage(mainName_, "holds a record of no known kind");
    if (!Reads(fields[0]) || !Reads(fields[2])) return SetDamage(mainName_, "holds a name that does not read");
    const std::string_view list = fields[0];
    for (std::size_t at = 0; !damage_ && at < list.size();) {
      std::size_t stop = list.find(' ', at);
      if (stop == std::string_view::npos) stop = list.size();
      if (stop > at && IndexOf(list.substr(at, stop - at)) < 0) {
        damage_ = TVoskDamage{indexName_, "lacks an ID a child list of " + mainName_ + " names"};
      }
      at = stop + 1;
    }
  }
}

std::optional<TVoskRecord> TVoskReader::RecordAt(int index) {
  if (index < 0 || index >= Count() || !main_) return std::nullopt;
  const std::size_t i = static_cast<std::size_t>(index);
  const std::int64_t size = main_->Size();
  const std::int64_t begin = std::min(entries_[i].Offset, size);
  const std::int64_t next = i + 1 < entries_.size() ? entries_[i + 1].Offset : endOffset_;
  // A record is read up to its bound (a longer one is reported by Damage).
  const std::int64_t end = std::clamp(next, begin, std::min(size, begin + kVoskMaxRecordBytes));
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
