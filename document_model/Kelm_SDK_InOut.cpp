// TUInOut: loading and saving documents, the import and export dispatch, content-reference tables.
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_ExportHTML.h"
#include "Kelm_SDK_InOut_ImportRTF.h"

#include <system_error>

#include "Kelm_SDK_InOut_Internal.h"
#include "Platform_Clipboard.h"
#include "Platform_Errors.h"
#include "Platform_Paths.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;
using namespace kelm_inout;

namespace {

// The markup encoding an extension names; false for any other extension.
bool KindOfExtension(std::string_view FileName, TKelmFormatKind& Kind) {
  // The upper-cased extension makes ".sgm" and ".Sgm" both match ".SGM". Kind is assigned only on
  // a match, so a caller must test the result before using it.
  const std::string ext = platform::UpperCase(platform::ExtractFileExt(FileName));
  if (ext == ".KELM") {
    Kind = cuKelmFormat_Kelm;
  } else if (ext == ".SGM") {
    Kind = cuKelmFormat_SGM;
  } else if (ext == ".ZSG") {
    Kind = cuKelmFormat_ZSG;
  } else {
    return false;
  }
  return true;
}

// Writes the document into a temporary file beside the target and renames it over the target.
void WriteDocument(TUDocument& Document, const fs::path& Target, std::string_view FileName, const char* unit,
                   const char* routine, TKelmFormatKind Kind) {
  // Declared outside the try because the stream must outlive the block that opens it: SaveToStream
  // and Commit both still need it.
  std::unique_ptr<platform::TFileWriteStream> out;
  try {
    out = std::make_unique<platform::TFileWriteStream>(Target);
  } catch (const platform::EStreamError&) {
    Raise(unit, "OEGeneral_FileCreateError", routine, {std::string(FileName)});
  }
  // This call stands outside both try blocks, so an exception from it reaches the caller unchanged
  // and skips Commit, the step that replaces the target.
  Document.SaveToStream(*out, Kind);
  try {
    out->Commit();
  } catch (const platform::EStreamError&) {
    Raise(unit, "OEGeneral_FileWriteError", routine, {"-1", std::string(FileName)});
  }
}

}  // namespace

TUInOut::TUInOut() : ClipboardPath(platform::FromFsPath(platform::PrivateUserDir("clipboard"))) {}

// The pointer is tested on each call, so assigning Clipboard later takes effect at the next
// exchange.
platform::IClipboard& TUInOut::UsedClipboard() const { return Clipboard ? *Clipboard : platform::SystemClipboard(); }

TUPtr<TUDocument> TUInOut::LoadUDocumentFromFile(std::string_view FileName) {
  // CallerPath supplies the path to open, while the caller's own spelling goes along for error
  // messages.
  return LoadDocument(CallerPath(FileName), FileName);
}

TUPtr<TUDocument> TUInOut::LoadUDocumentFromPath(const fs::path& Path) {
  return LoadDocument(Path, platform::FromFsPath(Path));
}

TUPtr<TUDocument> TUInOut::LoadDocument(const fs::path& Path, std::string_view FileName) {
  const char* routine = "TUInOut.LoadUDocumentFromFile";
  std::unique_ptr<platform::TSuperFileStream> in;
  try {
    in = std::make_unique<platform::TSuperFileStream>(Path);
  } catch (const platform::EStreamError&) {
    Raise(kUnitInOut, "OEGeneral_FileOpenError", routine, {std::string(FileName)});
  }
  TKelmFormatKind kind;
  // The check runs after the open, and both failures raise the same error, so a caller cannot tell
  // a missing file from an unsupported extension.
  if (!KindOfExtension(platform::FromFsPath(Path.filename()), kind))
    Raise(kUnitInOut, "OEGeneral_FileOpenError", routine, {std::string(FileName)});
  TUPtr<TUDocument> doc = TUDocument::CreateFromStream(*in, kind);
  std::error_code ec;
  // The error_code overload keeps a failure here from throwing; the path as given then serves
  // instead. Normalizing is purely textual: "/pub/x/../DM1/index.sgm" gives the folder "/pub/DM1".
  fs::path full = fs::absolute(Path, ec);
  if (ec) full = Path;
  doc->Folder = FolderText(full.lexically_normal());
  return doc;
}

void TUInOut::SaveUDocumentToFile(TUDocument& Document, std::string_view FileName, TKelmFormatKind Kind) {
  WriteDocument(Document, platform::ToFsPath(FileName), FileName, kUnitInOut, "TUInOut.SaveUDocumentToFile", Kind);
}

void TUInOut::SaveUDocumentToPath(TUDocument& Document, const fs::path& Path, TKelmFormatKind Kind) {
  // Errors carry the routine name of the text variant, so both save routines report alike.
  WriteDocument(Document, Path, platform::FromFsPath(Path), kUnitInOut, "TUInOut.SaveUDocumentToFile", Kind);
}

TUPtr<TUSegment> TUInOut::ImportUSegmentFromFile(std::string_view FileName, std::string_view TargetDir,
                                                 const TUParagraph& Paragraph, const TUChars& Chars, bool NoFileCopy) {
  const std::string ext = platform::UpperCase(platform::ExtractFileExt(FileName));
  // Paragraph and Chars matter only for plain text; the other branches ignore them.
  if (ext == ".TXT") return ImportUSegmentFromTXTFile(FileName, Paragraph, Chars);
  if (ext == ".SGM" || ext == ".SGML")
    return ImportUSegmentFromSGMLFile(FileName, TargetDir, cuKelmFormat_SGM, NoFileCopy);
  if (ext == ".ZSG") return ImportUSegmentFromSGMLFile(FileName, TargetDir, cuKelmFormat_ZSG, NoFileCopy);
  if (ext == ".KELM") return ImportUSegmentFromSGMLFile(FileName, TargetDir, cuKelmFormat_Kelm, NoFileCopy);
  // NoFileCopy is not passed on, so it has no influence on this branch.
  if (ext == ".RTF" || ext == ".DOC") return ImportUSegmentFromRTFFile(FileName, TargetDir, PixelsPerInch);
  Raise(kUnitInOut, "OEGeneral_InvalidFileFormat", "ImportUDocumentFromFile", {std::string(FileName)});
}

void TUInOut::ExportUDocumentToFile(TUDocument& Document, std::string_view FileName, TUFormatKind Kind,
                                    std::string_view Title) {
  // There is no default label: a Kind outside the enumeration, possible when it comes from a
  // stored ordinal, falls through to the Raise below.
  switch (Kind) {
    case cuFormat_SGM:
      return ExportUDocumentToSGMLFile(FileName, Document, cuKelmFormat_SGM);
    case cuFormat_ZSG:
      return ExportUDocumentToSGMLFile(FileName, Document, cuKelmFormat_ZSG);
    case cuFormat_Kelm:
      return ExportUDocumentToSGMLFile(FileName, Document, cuKelmFormat_Kelm);
    case cuFormat_TXT:
      return ExportUDocumentToTXTFile(FileName, Document);
    case cuFormat_HTM:
      return ExportUDocumentToHTMLFile(FileName, Document, Title);
  }
  Raise(kUnitInOut, "OEGeneral_InvalidFileFormat", "ExportUDocumentToFile", {std::string(FileName)});
}

void TUInOut::ImportConRefTable(TUTable& Table, std::string_view FileName, std::string_view TableID, bool CopyVAlign) {
  // Loading and the search come before any change to Table, so an error in either leaves it
  // untouched.
  TUPtr<TUDocument> source = LoadUDocumentFromFile(FileName);
  TUTable* found = nullptr;
  for (TUObject* obj : source->Children()) {
    auto* table = dynamic_cast<TUTable*>(obj);
    if (table && (TableID.empty() || table->ID == TableID)) {
      found = table;
      break;
    }
  }
  if (!found) Raise(kUnitInOut, "OEKelm_SDK_InOut_TableIDNotFound", "ImportConRefTable", {std::string(TableID)});

  // The files keep naming the source document's files.
  const std::string prefix = platform::IncludeTrailingBackslash(source->Folder);
  // Names are rewritten before the rows move, because a relative name has meaning only against the
  // source's folder.
  for (TUFile* file : FilesOf(*found)) {
    // A relative name marked AbsPath does not stop here; it is checked and prefixed like an
    // unmarked one.
    if (file->Name.empty() || (file->AbsPath && platform::IsAbsoluteName(file->Name))) continue;
    if (!platform::IsConfinedName(file->Name)) {
      file->Name.clear();  // a name that leaves the source folder names nothing
      continue;
    }
    // With the folder "/pub/DM1", "pic.bmp" becomes "/pub/DM1\pic.bmp". The mark set next keeps it
    // from being resolved against the folder of Table's document.
    file->Name = prefix + file->Name;
    file->AbsPath = true;
  }
  if (CopyVAlign) Table.VAlign = found->VAlign;

  while (!Table.Rows.empty()) FreeUObject(Table.Rows.First());
  while (!Table.Cols.empty()) FreeUObject(Table.Cols.First());
  // Copies of both lists are walked, so handing an object to Table through AddTo cannot disturb
  // the loops. Table's old rows and columns are already freed, so it ends up with only the found
  // ones, in their order.
  const std::vector<TURow*> rows = found->Rows.Items();
  const std::vector<TUCol*> cols = found->Cols.Items();
  for (TURow* row : rows) Table.AddTo(Table.Rows, row);
  for (TUCol* col : cols) Table.AddTo(Table.Cols, col);
}
