// Names inside data (backslashes, any letter case, CP1251) and the real paths they stand for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// CP1251 path text <-> real path. Backslashes become "/"; bytes become UTF-8 (Linux file names are UTF-8).
std::filesystem::path ToFsPath(std::string_view cp1251Path);
// A real path as CP1251 text with "/" separators; characters the code page cannot hold become '?'.
std::string FromFsPath(const std::filesystem::path& path);

// True when a stored name stays inside its base folder: not empty, no ".." component, no absolute path (leading
// separator) and no drive ("C:").
bool IsConfinedName(std::string_view stored);
// True when the stored name is an absolute path ("/x", "\x", "C:\x").
bool IsAbsoluteName(std::string_view stored);

// Turns a stored name and a base folder into a real path. Components are split at "\" and "/", matched exactly
// first, else case-insensitively with the code page's folding (the first match in byte order); components past the
// first that does not exist are kept as written. A name that would leave the base folder gives nullopt, unless
// allowAbsolute is set and the name is absolute (then it is resolved from the root, drive letters dropped).
std::optional<std::filesystem::path> ResolveStoredName(const std::filesystem::path& base, std::string_view stored,
                                                       bool allowAbsolute = false);

// Finds an entry of a folder by CP1251 name, exactly first, else case-insensitively; nullopt when none.
std::optional<std::filesystem::path> FindEntryCaseInsensitive(const std::filesystem::path& dir,
                                                              std::string_view cp1251Name);
// True when the folder holds an entry of that name in any letter case. An on-disk name the code page cannot hold
// is compared by its '?' form, so it still counts as taken.
bool NameTaken(const std::filesystem::path& dir, std::string_view cp1251Name);

// Class-library file-name helpers on CP1251 text; both "\" and "/" separate.
std::string ExtractFileName(std::string_view name);  // after the last separator
std::string ExtractFilePath(std::string_view name);  // up to and including the last separator
std::string ExtractFileDir(std::string_view name);   // up to the last separator, without it
std::string ExtractFileExt(std::string_view name);   // from the last "." of the file name, with the dot; "" if none
std::string ChangeFileExt(std::string_view name, std::string_view ext);
std::string IncludeTrailingBackslash(std::string_view name);
std::string ExcludeTrailingBackslash(std::string_view name);

// The process's private temporary folder (made with mkdtemp under $TMPDIR or /tmp, 0700, removed at exit).
const std::filesystem::path& PrivateTempDir();
// The folder of the running program.
std::filesystem::path ProgramDir();
// A per-user private folder under $XDG_CACHE_HOME (or ~/.cache), created with mode 0700; tightened to 0700 when it
// exists. Empty on failure, and when the folder is a symbolic link or belongs to another user (its mode then stays
// as it is).
std::filesystem::path PrivateUserDir(std::string_view name);

}  // namespace platform
