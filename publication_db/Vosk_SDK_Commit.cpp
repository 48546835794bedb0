/*
 * Turns a journal into bytes and back, replays a decided commit from it, and picks the copy of a
 * file that a reader should open. All state lives on disk: a journal that parses, inside the
 * staging folder, is what separates a decided commit from an undecided one. Recovery can therefore
 * stop at a rename and be run again, since a staged file that has gone missing counts as already
 * moved. Its changes to the disk go through the TVoskFileOps passed in, while lookups read the
 * file system directly.
 */
#include "Vosk_SDK_Commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"
#include "Vosk_SDK_Reader.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalSignature = "VOSK COMMIT 1";
constexpr std::string_view kJournalEnd = "END";

class TSystemFileOps final : public TVoskFileOps {
 public:
  int Create(const fs::path& File) override {
    int fd;
    do {
      // O_TRUNC empties a file left under the same name, so no old bytes trail behind shorter new
      // ones. A signal that interrupts the open only causes another try.
      fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }

  bool Write(int Handle, std::string_view Bytes) override {
    // write may take fewer bytes than offered: if 4 of 10 are accepted, the view shrinks to the
    // last 6 and the loop goes on.
    while (!Bytes.empty()) {
      const ssize_t n = ::write(Handle, Bytes.data(), Bytes.size());
      if (n < 0 && errno == EINTR) continue;
      // A result of 0 counts as failure too, otherwise the loop could spin without progress.
      if (n <= 0) return false;
      Bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool Sync(int Handle) override { return ::fsync(Handle) == 0; }

  bool Close(int Handle) override { return ::close(Handle) == 0; }

  bool Rename(const fs::path& From, const fs::path& To) override { return std::rename(From.c_str(), To.c_str()) == 0; }

  // A name that is already missing counts as removed, so a cleanup that was cut short can be
  // repeated.
  bool Remove(const fs::path& Path) override { return ::remove(Path.c_str()) == 0 || errno == ENOENT; }

  bool MakeFolder(const fs::path& Folder) override {
    if (::mkdir(Folder.c_str(), 0777) == 0) return true;
    std::error_code ec;
    // errno is tested first, before the directory query can overwrite it. A plain file of that
    // name gives false.
    return errno == EEXIST && fs::is_directory(Folder, ec);
  }

  bool SyncFolder(const fs::path& Folder) override {
    const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }
};

// The two working folder names are refused as targets, so replaying a journal cannot rename a
// staged file onto the folders the commit itself depends on.
bool IsPlainTarget(const fs::path& name) {
  const std::string s = name.native();
  return IsPlainVoskName(s) && s != VoskStagingFolderName && s != VoskFinishedFolderName;
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link still counts as present.
  return fs::exists(fs::symlink_status(p, ec));
}

// Removes every entry of the staging folder and the folder itself; anything else of that name (a symbolic link, a
// file) is only removed itself, never what a link points to.
bool DropStaging(const fs::path& staging, TVoskFileOps& ops) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(staging, ec))) return ops.Remove(staging);
  // The paths are collected before anything is removed, because changing a folder during iteration
  // leaves it unspecified what the iterator still sees.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return false;
  bool ok = true;
  // Remove stands left of the &&, so one failure does not keep the remaining entries from being
  // tried.
  for (const fs::path& e : entries) ok = ops.Remove(e) && ok;
  return ok && ops.Remove(staging);
}

std::optional<std::vector<TVoskJournalEntry>> ReadJournal(const fs::path& staging) {
  const auto bytes = platform::ReadFileBytes(staging / std::string(VoskJournalName));
  if (!bytes) return std::nullopt;
  return VoskParseJournal(*bytes);
}

}  // namespace

bool VoskDropStaging(const fs::path& Folder, TVoskFileOps& Ops) {
  const fs::path staging = VoskStagingFolder(Folder);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(staging, ec))) return true;
  return DropStaging(staging, Ops);
}

TVoskFileOps& VoskSystemFileOps() {
  static TSystemFileOps ops;
  return ops;
}

fs::path VoskStagingFolder(const fs::path& Folder) { return Folder / std::string(VoskStagingFolderName); }

fs::path VoskStagedFile(const fs::path& Folder, std::size_t Index) {
  return VoskStagingFolder(Folder) / std::to_string(Index);
}

// Each string ends in a zero byte, which no POSIX path can contain, so names need no escaping. One
// entry moving file 0 to main.bin gives five strings: signature, "1", "0", "main.bin", "END".
std::string VoskJournalBytes(const std::vector<TVoskJournalEntry>& Entries) {
  std::string out;
  const auto add = [&](std::string_view s) {
    out.append(s);
    out.push_back('\0');
  };
  add(kJournalSignature);
  add(std::to_string(Entries.size()));
  for (const TVoskJournalEntry& e : Entries) {
    add(std::to_string(e.Staged));
    add(e.Target.native());
  }
  add(kJournalEnd);
  return out;
}

std::optional<std::vector<TVoskJournalEntry>> VoskParseJournal(std::string_view Bytes) {
  std::vector<std::string_view> strings;
  std::size_t pos = 0;
  while (pos < Bytes.size()) {
    const std::size_t zero = Bytes.find('\0', pos);
    if (zero == std::string_view::npos) return std::nullopt;  // a string without its end: not a whole journal
    strings.push_back(Bytes.substr(pos, zero - pos));
    pos = zero + 1;
  }
  // A count written as plain decimal digits.
  const auto number = [](std::string_view text, std::size_t& value) {
    int v = -1;
    // Converting back and comparing leaves one accepted spelling per number: "007" fails because 7
    // prints as "7".
    if (!platform::TryStrToInt(text, v) || v < 0 || std::to_string(v) != text) return false;
    value = static_cast<std::size_t>(v);
    return true;
  };
  std::size_t count = 0;
  // The size test comes first because the later ones index into the list. Two entries need 2 * 2 +
  // 3 = 7 strings, so a journal cut off between strings is rejected; a count of 0 with three
  // strings is valid.
  if (strings.size() < 3 || strings.front() != kJournalSignature || strings.back() != kJournalEnd ||
      !number(strings[1], count) || count * 2 + 3 != strings.size())
    return std::nullopt;
  std::vector<TVoskJournalEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    TVoskJournalEntry e;
    e.Target = fs::path(std::string(strings[3 + 2 * i]));
    if (!number(strings[2 + 2 * i], e.Staged) || !IsPlainTarget(e.Target)) return std::nullopt;
    entries.push_back(std::move(e));
  }
  return entries;
}

TVoskRecovery VoskRecoverCommit(const fs::path& Folder, TVoskFileOps& Ops, bool UndoUndecided) {
  const fs::path staging = VoskStagingFolder(Folder);
  const fs::path done = Folder / std::string(VoskFinishedFolderName);
  std::error_code ec;
  // The remains of a finished commit belong to nobody any more.
  if (fs::is_directory(fs::symlink_status(done, ec))) DropStaging(done, Ops);
  if (!fs::is_directory(fs::symlink_status(staging, ec))) return vrNothing;
  const auto targets = ReadJournal(staging);
  if (!targets) {
    if (!UndoUndecided) return vrUndecided;
    return DropStaging(staging, Ops) && Ops.SyncFolder(Folder) ? vrUndone : vrFailed;
  }
  // Decided: whatever is still staged goes in place, in the journal's order; a staged file already gone was moved.
  for (const TVoskJournalEntry& e : *targets) {
    const fs::path staged = VoskStagedFile(Folder, e.Staged);
    if (!Exists(staged)) continue;
    // A failed rename matters only while the staged file is still there; if it is gone, something
    // else, such as another recovery, has already moved it.
    if (!Ops.Rename(staged, Folder / e.Target) && Exists(staged)) return vrFailed;
  }
  // The moves must be on disk before the staging folder loses its name, or a crash could keep the
  // end of the commit but lose a move.
  if (!Ops.SyncFolder(Folder)) return vrFailed;
  // One rename ends the commit: the staging folder becomes the finished one, which anybody may then remove.
  if (!Ops.Rename(staging, done) || !Ops.SyncFolder(Folder)) return vrFailed;
  if (!DropStaging(done, Ops) || !Ops.SyncFolder(Folder)) return vrFailed;
  return vrFinished;
}

std::optional<fs::path> VoskCommittedFile(const fs::path& Folder, std::string_view Name) {
  const fs::path staging = VoskStagingFolder(Folder);
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(staging, ec))) {
    if (const auto targets = ReadJournal(staging)) {
      for (const TVoskJournalEntry& e : *targets) {
        if (!platform::SameText(platform::FromFsPath(e.Target), Name)) continue;
        const fs::path staged = VoskStagedFile(Folder, e.Staged);
        // A listed file no longer in staging has already been renamed over its target, so the
        // search ends and the database folder is used.
        if (platform::FileExists(staged)) return staged;
        break;
      }
    }
  }
  auto hit = platform::FindEntryCaseInsensitive(Folder, Name);
  if (hit && platform::FileExists(*hit)) return hit;
  return std::nullopt;
}
