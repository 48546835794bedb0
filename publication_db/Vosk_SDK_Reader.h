// The reader of a publication database folder: "index.bin" (one entry per node: ID, parent ID, record offset, each
// a CP1251 string ending in a zero byte, closed by the end entry "DUMB" under "DUMB") and "main.bin" (the records,
// one string per field), plus the optional side files (blocks of a count followed by that many strings).
//
// The reader never raises and never loops on damaged files: it stops at the end of a truncated file, drops an
// incomplete entry, ends an unterminated string at its record's end, clamps a record to the file, takes a
// non-numeric offset for the end of the index, and reads a missing "main.bin" as no records. The folder is outside
// input: an "index.bin" or "main.bin" above its bound is not read at all, a record is read up to a bound and split
// into at most kVoskMaxRecordFields fields (the format uses 25; the rest is ignored).
//
// What the files carry is also checked, and Damage() says which file is damaged and how, so that a caller never
// shows a partial tree as if it were whole: the index must end in its closing entry, right at its end, and that
// entry holds the length of "main.bin"; every record must lie inside "main.bin", in index order; IDs and names must
// read (no control characters); every record must end at a zero byte, be of a known kind and list only children the
// index holds. The queries themselves keep answering what can be read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform_Text.h"

namespace platform {
class TStream;
}
class TVoskFileOps;

// True when a name from the database can stand as one component of a path: not empty, no backslash, slash or ":",
// not "." or "..". Folder and side-file names from data are used only when they pass.
bool IsPlainVoskName(std::string_view Name);

// One record: its strings (field 0 first), kept as one run of bytes.
// Bounds on what is read of a database folder.
inline constexpr std::int64_t kVoskMaxIndexBytes = 64 << 20;
inline constexpr std::int64_t kVoskMaxMainBytes = 256 << 20;
inline constexpr std::int64_t kVoskMaxRecordBytes = 4 << 20;
inline constexpr int kVoskMaxRecordFields = 32;

// A damaged database: the file at fault as the folder names it ("index.bin" or "main.bin" in the letter case found,
// the plain names for a database read from bytes) and what is wrong with it (system text, for the log).
struct TVoskDamage {
  std::string File;
  std::string What;
};

class TVoskRecord {
 public:
  TVoskRecord() = default;
  // Splits bytes at each zero byte, at most kVoskMaxRecordFields strings (the bytes past the last kept one are
  // dropped); text after the last zero byte is one more string.
  explicit TVoskRecord(std::string bytes);

  int Count() const { return static_cast<int>(ends_.size()); }
  // The field's string; "" for a field the record does not hold.
  std::string_view Field(int index) const;
  bool HasField(int index) const { return index >= 0 && index < Count(); }
  std::vector<std::string> Strings() const;

 private:
  std::string bytes_;
  std::vector<std::uint32_t> ends_;  // end of each string in bytes_ (its zero byte or the end of the record)
};

class TVoskReader {
 public:
  TVoskReader();
  ~TVoskReader();
  TVoskReader(const TVoskReader&) = delete;
  TVoskReader& operator=(const TVoskReader&) = delete;

  // Reads the database of a folder, replacing anything read before. Nothing happens unless the folder holds both
  // "index.bin" and "main.bin" (names in any letter case). Files that cannot be read, or lie past their bounds,
  // leave nothing read and Damage() naming the file. A commit an export left decided
  // but unfinished is finished first (through Ops, the real file system by default); where that cannot be done, as
  // in a read-only folder, the staged files it holds are read in place of their targets (Vosk_SDK_Commit.h).
  void Load(const std::filesystem::path& Folder, TVoskFileOps* Ops = nullptr);
  // Reads as Load does but writes nothing into the folder: a pending commit is left as it is, and the files it has
  // staged are read in place of their targets. With FollowLinks false a database file that is not a regular file
  // of its own (a symbolic link, a device) is not read, and the database is reported damaged.
  void LoadUntouched(const std::filesystem::path& Folder, bool FollowLinks = true);
  // Reads a database from the bytes of its two files, and side files from (name, bytes) pairs, replacing anything
  // read before; Folder() is then empty. The same reading as Load's.
  void LoadFromBytes(std::string IndexBytes, std::string MainBytes,
                     std::vector<std::pair<std::string, std::string>> SideFiles = {});

  // The record of a stored ID (case-insensitive, first entry wins), field 0 first; nullopt when the ID is not in the
  // index or no database was read.
  std::optional<std::vector<std::string>> GetDataByID(std::string_view ID);
  // The parent ID of a stored ID; "" for an ID not in the index.
  std::string GetParentID(std::string_view ID) const;
  // The first ID of the index (the root); "" when none was read.
  std::string GetFirstItemID() const;

  // Side files of the database folder, by name in any letter case.
  // True when the file is open (already or now).
  bool OpenCustomFile(std::string_view Name);
  // Moves an open side file back to its start.
  void ResetCustomFile(std::string_view Name);
  // The next block of an open side file; nullopt when the name is not open, at the length the file had when it was
  // opened, or when the rest of the file holds no whole block (the file then reads as ended until reset).
  std::optional<std::vector<std::string>> ReadFromCustomFile(std::string_view Name);

  // The damage found in the files read (checked on the first call after a load, reading every record once);
  // nullopt for a whole database and when no database was read.
  const std::optional<TVoskDamage>& Damage();
  // The same without the check that every child ID is in the index: a part of a database (an update package)
  // names children only the whole holds.
  const std::optional<TVoskDamage>& FileDamage();

  // The index, for the node tree.
  bool Loaded() const { return loaded_; }
  const std::filesystem::path& Folder() const { return folder_; }
  // The number of index entries, the end entry excluded.
  int Count() const { return static_cast<int>(entries_.size()); }
  // The position of a stored ID in the index (case-insensitive, first match); -1 when absent.
  int IndexOf(std::string_view ID) const;
  std::string_view IDAt(int index) const;
  std::string_view ParentIDAt(int index) const;
  // The record of an index entry; nullopt outside the index or when "main.bin" could not be opened.
  std::optional<TVoskRecord> RecordAt(int index);

 private:
  struct TEntry {
    std::string_view ID;
    std::string_view ParentID;
    std::int64_t Offset;
  };
  struct TSideFile;
  class TBlockCache;

  void Clear();
  void LoadFolder(const std::filesystem::path& Folder, bool followLinks);
  // Takes the index bytes and the main file (nil when it could not be opened) as the database read.
  void Adopt(const std::filesystem::path& folder, std::string indexBytes, std::unique_ptr<TBlockCache> main,
             std::string indexName, std::string mainName);
  void ParseIndex();
  void SetDamage(const std::string& file, std::string what);
  // The record checks of Damage().
  void CheckRecords();
  TSideFile* FindSideFile(std::string_view Name);
  // The slot of an ID: the one holding its entry, else the free one where it would go.
  int FindSlot(std::string_view ID, std::size_t hash) const;

  bool loaded_ = false;
  std::filesystem::path folder_;
  std::string indexBytes_;  // the whole of "index.bin"; the entries' views point into it
  std::vector<TEntry> entries_;
  std::int64_t endOffset_ = 0;  // where the last record ends: the end entry's offset, clamped to "main.bin"
  std::string indexName_ = "index.bin", mainName_ = "main.bin";  // the files' names as found
  std::optional<TVoskDamage> fileDamage_, damage_;
  bool recordsChecked_ = false;
  // The case-insensitive index of the IDs: open addressing over entry numbers + 1 (0 = free), with each entry's hash.
  std::vector<int> slots_;
  std::vector<std::size_t> hashes_;
  std::unique_ptr<TBlockCache> main_;
  std::vector<std::unique_ptr<TSideFile>> sideFiles_;
  std::vector<std::pair<std::string, std::string>> memorySideFiles_;  // LoadFromBytes: upper-cased name, bytes
};
