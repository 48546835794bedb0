// Page assembly of the HTML export.
#include "Kelm_SDK_InOut_ExportHTML.h"
#include "ObservedExceptions.h"
#include "Platform_Numbers.h"

// Builds the whole page in memory and writes it to the stream in one call. The body comes first,
// because writing it fills the resource table and counts the tables the header asks about. Local
// names must be set before placeholders are replaced and files copied. A short write raises an
// error.
void MakeHTMLFromUDocument(TUDocument& Document, platform::TStream& Stream, std::string_view BaseDir,
                           std::string_view FilesDir, std::string_view Title) {
  TExternalResourceTable resources;
  std::string body;
  for (TUAreaPart* part : Document.Parts) TUAreaPartToStr(part, 2, resources, body, true);
  std::string page = GetHTMLHeader(Title, resources.TablesCount) + body + GetHTMLFooter();
  FillLocalResources(resources, FilesDir, Document.Folder);
  SubstituteLocalResources(resources, page, BaseDir, FilesDir);
  SaveLocalResources(resources, Document.Folder);
  const std::int64_t written = Stream.Write(page.data(), static_cast<std::int64_t>(page.size()));
  if (written != static_cast<std::int64_t>(page.size()))
    throw EObservedException("OEGeneral_FileWriteError", "Kelm_SDK_InOut_ExportHTML_Main", "MakeHTMLFromUDocument",
                             {platform::IntToStr(written), Stream.ClassName()});
}
