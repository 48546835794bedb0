/*
 * Maps stored names, written in code page 1251 with either slash, to UTF-8 file system paths, and
 * matches them to disk entries without regard to letter case. ResolveStoredName checks a name,
 * splits it and looks up one component at a time from a base folder. The Extract, Change, Include
 * and Exclude functions work on text alone and never touch the disk. The private folders are
 * separate: the temporary one is created on first use, shared by the whole process and removed at
 * normal exit, and it also serves as fallback root for the per-user one.
 */
#include "Platform_Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "Platform_Text.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view s) { return s.size() >= 2 && IsAsciiLetter(Byte(s[0])) && s[1] == ':'; }

// Empty pieces are dropped, so doubled, leading and trailing separators leave no trace: "a\\b/"
// gives a and b.
std::vector<std::string> SplitComponents(std::string_view s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (IsSep(c)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

}  // namespace

fs::path ToFsPath(std::string_view cp1251Path) {
  std::string s(cp1251Path);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return fs::path(Utf8FromCp1251(s));
}

std::string FromFsPath(const fs::path& path) { return Cp1251FromUtf8Bytes(path.string()); }

// A drive prefix alone is enough, so "C:file" counts as absolute even without a separator.
bool IsAbsoluteName(std::string_view stored) {
  return (!stored.empty() && IsSep(stored[0])) || HasDrive(stored);
}

// Judged on the text alone: "a/../b" is refused although it would end up inside the base.
bool IsConfinedName(std::string_view stored) {
  if (stored.empty() || IsAbsoluteName(stored)) return false;
  for (const auto& part : SplitComponents(stored)) {
    if (part == "..") return false;
  }
  return !SplitComponents(stored).empty();
}

std::optional<fs::path> FindEntryCaseInsensitive(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  const fs::path exact = dir / ToFsPath(name);
  // An exact spelling wins without a scan of the folder. The link itself is examined, so a
  // dangling symbolic link still counts as an entry.
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  std::optional<std::string> best;
  fs::path bestPath;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string onDisk = entry.path().filename().string();
    const std::string cp = Cp1251FromUtf8Bytes(onDisk);
    // Several entries may differ only in case. The smallest on-disk name in byte order is taken,
    // so the choice does not depend on the listing order: README wins over Readme.
    if (SameText(cp, name) && (!best || onDisk < *best)) {
      best = onDisk;
      bestPath = entry.path();
    }
  }
  if (best) return bestPath;
  return std::nullopt;
}

bool NameTaken(const fs::path& dir, std::string_view name) { return FindEntryCaseInsensitive(dir, name).has_value(); }

// An empty result means the name was refused, not that the file is absent; a returned path need
// not exist.
std::optional<fs::path> ResolveStoredName(const fs::path& base, std::string_view stored, bool allowAbsolute) {
  fs::path cur;
  std::string_view rest = stored;
  if (IsAbsoluteName(stored)) {
    if (!allowAbsolute) return std::nullopt;
    // The drive letter is discarded, so "C:\Data\a.txt" is looked up as Data and a.txt below "/".
    if (HasDrive(rest)) rest.remove_prefix(2);
    cur = "/";
  } else {
    if (!IsConfinedName(stored)) return std::nullopt;
    cur = base;
  }
  bool found = true;
  for (const auto& part : SplitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      // Only reachable for absolute names the caller allowed.
      cur = cur.parent_path();
      continue;
    }
    if (found) {
      if (auto hit = FindEntryCaseInsensitive(cur, part)) {
        cur = *hit;
        continue;
      }
      // After the first miss there is no folder left to search, so the remaining components are
      // appended as spelled.
      found = false;
    }
    cur /= ToFsPath(part);
  }
  return cur;
}

std::string ExtractFileName(std::string_view name) {
  std::size_t i = name.size();
  while (i > 0 && !IsSep(name[i - 1])) --i;
  return std::string(name.substr(i));
}

// Keeps the trailing separator, so this result followed by ExtractFileName gives back the whole
// name.
std::string ExtractFilePath(std::string_view name) {
  std::size_t i = name.size();
  while (i > 0 && !IsSep(name[i - 1])) --i;
  return std::string(name.substr(0, i));
}

std::string ExtractFileDir(std::string_view name) {
  std::string p = ExtractFilePath(name);
  // A lone separator stays, since removing it would turn the root into an empty name.
  if (p.size() > 1 && IsSep(p.back())) p.pop_back();
  return p;
}

// The dot is part of the result, and dots in folder names do not count: "a.b\c" gives an empty
// string.
std::string ExtractFileExt(std::string_view name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    const char c = name[i - 1];
    if (IsSep(c)) break;
    if (c == '.') return std::string(name.substr(i - 1));
  }
  return "";
}

// The new extension must bring its own dot; a name without an extension simply gets it appended.
std::string ChangeFileExt(std::string_view name, std::string_view ext) {
  const std::string old = ExtractFileExt(name);
  return std::string(name.substr(0, name.size() - old.size())) + std::string(ext);
}

std::string IncludeTrailingBackslash(std::string_view name) {
  std::string s(name);
  if (s.empty() || !IsSep(s.back())) s += '\\';
  return s;
}

std::string ExcludeTrailingBackslash(std::string_view name) {
  std::string s(name);
  while (s.size() > 1 && IsSep(s.back())) s.pop_back();
  return s;
}

namespace {

// Written only inside the call_once below; stays empty when no folder could be created.
fs::path g_temp;

void RemovePrivateTemp() {
  std::error_code ec;
  if (!g_temp.empty()) fs::remove_all(g_temp, ec);
}

}  // namespace

const fs::path& PrivateTempDir() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* env = std::getenv("TMPDIR");
    fs::path root = env && *env ? fs::path(env) : fs::path("/tmp");
    std::string pattern = (root / "halvo-XXXXXX").string();
    // mkdtemp replaces the X characters in place and creates the folder for the owner only, so the
    // buffer must be writable and afterwards holds the real name.
    if (::mkdtemp(pattern.data())) {
      g_temp = pattern;
    } else {
      // The pattern is set afresh for a second try in /tmp, for when the TMPDIR location cannot be
      // used.
      pattern = "/tmp/halvo-XXXXXX";
      if (::mkdtemp(pattern.data())) g_temp = pattern;
    }
    std::atexit(RemovePrivateTemp);
  });
  return g_temp;
}

fs::path ProgramDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path PrivateUserDir(std::string_view name) {
  fs::path root;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
    root = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    root = fs::path(home) / ".cache";
  } else {
    root = PrivateTempDir();
  }
  const fs::path dir = root / "halvo" / fs::path(std::string(name));
  std::error_code ec;
  // The error is ignored because the open below decides whether the folder is usable.
  fs::create_directories(dir, ec);
  // The folder itself is opened without following a symbolic link, and checked and tightened through that handle:
  // a link or a folder of another user is refused and never has its mode changed.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  // A folder already at exactly 0700 is left alone; one at 0755 is changed, and a failed change
  // gives an empty path.
  const bool tight = ours && ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
  ::close(fd);
  if (!tight) return {};
  return dir;
}

}  // namespace platform
