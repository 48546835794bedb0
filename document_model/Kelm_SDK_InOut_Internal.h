// Helpers shared by the implementation files of Kelm_SDK_InOut; not part of the library's interface.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Kelm_SDK_InOut.h"
#include "ObservedExceptions.h"
#include "Platform_Streams.h"

namespace kelm_inout {

inline constexpr const char* kUnitInOut = "Kelm_SDK_InOut";
inline constexpr const char* kUnitAttachedFiles = "Kelm_SDK_InOut_AttachedFiles";
inline constexpr const char* kUnitImportSGML = "Kelm_SDK_InOut_ImportSGML";
inline constexpr const char* kUnitExportSGML = "Kelm_SDK_InOut_ExportSGML";

[[noreturn]] inline void Raise(const char* unit, const char* id, const char* routine, std::vector<std::string> args) {
  throw EObservedException(id, unit, routine, std::move(args));
}

// The real path of a file name given by a caller (CP1251 text), made absolute.
std::filesystem::path CallerPath(std::string_view FileName);
// The folder of a real path as the model keeps it: CP1251 text without a trailing separator.
std::string FolderText(const std::filesystem::path& File);

// The bare name a copy of Source is first given: the last component of FileName as written (its letter case
// kept), the real file's own name when FileName gives none.
std::string BareName(std::string_view FileName, const std::filesystem::path& Source);

// The name after Name in the numbering of free names: the part before the last dot counts up, the extension stays
// (a.bmp, a1.bmp, a2.bmp; readme, readme1).
std::string NextFreeCandidate(const std::string& Name);

// Opens a file for reading; "OEGeneral_FileOpenError" (FileName) of the given unit and routine when it cannot.
std::unique_ptr<platform::TSuperFileStream> OpenForReading(std::string_view FileName, const char* unit,
                                                           const char* routine);

// Copies the attached files of one import or export into one target folder with RenamedCopyAttachedPath; a source
// met twice is copied once and gets the same name. A copy that fails goes to the exception observer and gives "".
class TAttachedFileCopier {
 public:
  explicit TAttachedFileCopier(std::filesystem::path targetDir) : target_(std::move(targetDir)) {}
  // The new bare name for the file a stored name stands for; "" when it cannot be found or copied.
  std::string Copy(std::string_view folder, std::string_view name, bool absPath, bool allowAbsolute);

 private:
  std::filesystem::path target_;
  std::map<std::string, std::string> done_;  // source path -> new name
};

// Every TUFile among the descendants of root.
std::vector<TUFile*> FilesOf(TUObject& root);

}  // namespace kelm_inout
