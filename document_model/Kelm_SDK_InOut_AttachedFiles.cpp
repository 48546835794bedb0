// Attached files: free names, copying between folders, resolving stored names.
#include <exception>
#include <system_error>

#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_Internal.h"
#include "Platform_Paths.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;
using namespace kelm_inout;

namespace {

// The real path of a file name given as text.
std::optional<fs::path> SourcePath(std::string_view FileName) {
  // An empty name stays "no source", which the callers answer with "" or false instead of an
  // exception.
  if (FileName.empty()) return std::nullopt;
  return CallerPath(FileName);
}

// Adds 1 to a run of decimal digits of any length.
std::string Increment(std::string digits) {
  // Leading zeros are dropped first, so "007" becomes "7" and then "8"; a run of zeros only is cut
  // to "0" and gives "1".
  std::size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  // The carry runs from the right: in "199" both nines turn to "0", then the 1 becomes 2, giving
  // "200".
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  // Reached only when every digit was 9: "99" has become "00" and gets a new leading 1, "100".
  // Working on text means no number can overflow.
  return "1" + digits;
}

}  // namespace

// Only digits at the very end count: "Pic09" gives "Pic10", "a1b" gives "a1b1", and an empty name
// gives "1".
std::string NextFilename(std::string_view Name) {
  std::size_t i = Name.size();
  while (i > 0 && platform::IsAsciiDigit(platform::Byte(Name[i - 1]))) --i;
  if (i == Name.size()) return std::string(Name) + "1";
  return std::string(Name.substr(0, i)) + Increment(std::string(Name.substr(i)));
}

std::string RenamedCopyAttachedPath(const fs::path& Source, const fs::path& TargetDir, std::string_view FileName) {
  const char* routine = "RenamedCopyAttachedFile";
  const std::string shown = FileName.empty() ? platform::FromFsPath(Source) : std::string(FileName);
  // Tested before the folder, so a missing source gives "" even when TargetDir is empty.
  if (!platform::FileExists(Source)) return "";
  if (TargetDir.empty()) Raise(kUnitAttachedFiles, "OEKelm_SDK_InOut_NoTargetFolder", routine, {shown});
  // The wanted name is tried first, then counted on until free in TargetDir. Callers must store
  // the returned bare name, as it may differ from the source's.
  std::string name = BareName(FileName, Source);
  while (platform::NameTaken(TargetDir, name)) name = NextFreeCandidate(name);
  const fs::path target = TargetDir / platform::ToFsPath(name);
  if (!platform::CopyFileTo(Source, target, false))
    Raise(kUnitAttachedFiles, "OEGeneral_FileCopyError", routine, {shown, platform::FromFsPath(target)});
  return name;
}

std::string RenamedCopyAttachedFile(std::string_view FileName, std::string_view TargetDir) {
  const auto source = SourcePath(FileName);
  if (!source) return "";
  // FileName goes along unchanged, so errors show the caller's spelling and the copy is named
  // after it.
  return RenamedCopyAttachedPath(*source, TargetDir.empty() ? fs::path() : platform::ToFsPath(TargetDir), FileName);
}

bool CopyAttachedFile(std::string_view FileName, std::string_view TargetDir) {
  const auto source = SourcePath(FileName);
  if (!source || !platform::FileExists(*source)) return false;
  if (TargetDir.empty())
    Raise(kUnitAttachedFiles, "OEKelm_SDK_InOut_NoTargetFolder", "CopyAttachedFile", {std::string(FileName)});
  // Unlike RenamedCopyAttachedFile, this searches for no free name: the copy keeps the bare name.
  return platform::CopyFileTo(*source, platform::ToFsPath(TargetDir) / platform::ToFsPath(BareName(FileName, *source)),
                              true);
}

std::string GetFullFilename(std::string_view Folder, std::string_view Name, bool AbsPath) {
  if (AbsPath) return std::string(Name);
  return platform::ExcludeTrailingBackslash(Folder) + "\\" + std::string(Name);
}

// An absolute name needs both flags. A relative name is looked up in Folder, even with AbsPath
// set, provided AllowAbsolute is set too; AbsPath without AllowAbsolute resolves nothing.
std::optional<fs::path> ResolveAttachedFile(std::string_view Folder, std::string_view Name, bool AbsPath,
                                            bool AllowAbsolute) {
  if (Name.empty()) return std::nullopt;
  if (platform::IsAbsoluteName(Name)) {
    if (!AbsPath || !AllowAbsolute) return std::nullopt;
    return platform::ResolveStoredName(fs::path("/"), Name, true);
  }
  if (AbsPath && !AllowAbsolute) return std::nullopt;
  if (Folder.empty()) return std::nullopt;
  return platform::ResolveStoredName(platform::ToFsPath(Folder), Name, false);
}

namespace kelm_inout {

// The number grows before the extension: "photo9.jpg" gives "photo10.jpg".
std::string NextFreeCandidate(const std::string& Name) {
  const std::string ext = platform::ExtractFileExt(Name);
  return NextFilename(std::string_view(Name).substr(0, Name.size() - ext.size())) + ext;
}

fs::path CallerPath(std::string_view FileName) {
  std::error_code ec;
  fs::path p = fs::absolute(platform::ToFsPath(FileName), ec);
  if (ec) p = platform::ToFsPath(FileName);
  p = p.lexically_normal();
  // symlink_status looks at the link itself, so a link whose target is gone still counts as found.
  if (fs::exists(fs::symlink_status(p, ec))) return p;
  // A name written in another letter case than the file's (a publication made on a system that ignores case).
  if (auto found = platform::ResolveStoredName(fs::path("/"), platform::FromFsPath(p), true))
    if (fs::exists(fs::symlink_status(*found, ec))) return *found;
  // A name found nowhere is still returned: the HTML export creates its page under it, and
  // OpenForReading lets the failed open report it.
  return p;
}

std::string FolderText(const fs::path& File) { return platform::FromFsPath(File.parent_path()); }

std::string BareName(std::string_view FileName, const fs::path& Source) {
  std::string name = platform::ExtractFileName(FileName);
  // These names denote no file, so the copy would have no usable name; the source's own is taken.
  if (name.empty() || name == "." || name == "..") name = platform::FromFsPath(Source.filename());
  return name;
}

std::unique_ptr<platform::TSuperFileStream> OpenForReading(std::string_view FileName, const char* unit,
                                                           const char* routine) {
  try {
    return std::make_unique<platform::TSuperFileStream>(CallerPath(FileName));
  } catch (const platform::EStreamError&) {
    Raise(unit, "OEGeneral_FileOpenError", routine, {std::string(FileName)});
  }
}

std::string TAttachedFileCopier::Copy(std::string_view folder, std::string_view name, bool absPath,
                                      bool allowAbsolute) {
  const auto source = ResolveAttachedFile(folder, name, absPath, allowAbsolute);
  if (!source) return "";
  // Normalising lets different spellings of one path share a key, so a file is copied once per
  // copier and later calls get the same name.
  const std::string key = source->lexically_normal().string();
  if (auto it = done_.find(key); it != done_.end()) return it->second;
  std::string result;
  try {
    result = RenamedCopyAttachedPath(*source, target_, GetFullFilename(folder, name, absPath));
  } catch (...) {
    // The failure is reported and not passed on. Nothing is stored in done_, so a later call for
    // this file tries again.
    NotifyCaughtException(std::current_exception(), kUnitAttachedFiles, "RenamedCopyAttachedFile");
    return "";
  }
  // The "" of a missing source is remembered too, so that file is not looked for again.
  done_.emplace(key, result);
  return result;
}

// Keeps the order of Children(); classes derived from TUFile are included.
std::vector<TUFile*> FilesOf(TUObject& root) {
  std::vector<TUFile*> files;
  for (TUObject* obj : root.Children())
    if (auto* f = dynamic_cast<TUFile*>(obj)) files.push_back(f);
  return files;
}

}  // namespace kelm_inout
