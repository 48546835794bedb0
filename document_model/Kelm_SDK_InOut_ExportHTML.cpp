// The entry point of the HTML export: the page file beside its resource folder.
#include "Kelm_SDK_InOut_ExportHTML.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "Kelm_SDK_InOut_Internal.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"

namespace fs = std::filesystem;

void ExportUDocumentToHTMLFile(std::string_view FileName, TUDocument& Document, std::string_view Title) {
  constexpr const char* kUnit = "Kelm_SDK_InOut_ExportHTML";
  constexpr const char* kRoutine = "ExportUDocumentToHTMLFile";
  const fs::path target = kelm_inout::CallerPath(FileName);
  std::unique_ptr<platform::TFileWriteStream> stream;
  try {
    stream = std::make_unique<platform::TFileWriteStream>(target);
  } catch (const std::exception&) {
    throw EObservedException("OEGeneral_FileCreateError", kUnit, kRoutine, {std::string(FileName)});
  }
  const std::string page = platform::FromFsPath(target);
  const std::string baseDir = platform::ExtractFileDir(page);
  // The resource folder is named after the page file itself, whatever its folders are called.
  const std::string filesDir = CutFileExtention(page) + ".files";
  MakeHTMLFromUDocument(Document, *stream, baseDir, filesDir, Title);
  try {
    stream->Commit();
  } catch (const std::exception&) {
    throw EObservedException("OEGeneral_FileWriteError", kUnit, kRoutine, {std::string(FileName)});
  }
}
