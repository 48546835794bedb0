// The file and clipboard front end of the document model: loading and saving documents as markup, importing files
// into segments, exporting documents as markup and plain text, the attached files that travel with content, tables
// that take their content from another document, and clipboard exchange of segments.
//
//   TUPtr<TUDocument> doc = TUInOut::LoadUDocumentFromFile("/pub/DM1/index.sgm");   // doc->Folder = "/pub/DM1"
//   TUInOut::SaveUDocumentToFile(*doc, "/pub/DM1/index.sgm", cuKelmFormat_SGM);
//   TUInOut::SaveUDocumentToPath(*doc, std::filesystem::path(...));                 // the same for a real path
//
// File names and folders are system text (CP1251); names stored in documents, and file names given as text, may use
// backslashes and any letter case and are resolved to real files case-insensitively when no file has the exact name.
// Every save writes a temporary file beside the target and renames it over the target, so a failed save leaves the old
// file as it was.
//
// Attached files. A `TUFile` names its file relative to its document's `Folder` (or a segment's `FilePath`), or by
// a full path when `AbsPath`. When content moves between folders every file it names is copied into the target
// folder under a free name (a number appended before the extension), never overwriting, and the reference takes
// the new name. Names read from a file or from the clipboard never leave their folder ("..", absolute paths); a
// name marked `AbsPath` is honoured for markup the user imports explicitly and for the content of a document being
// exported, never for clipboard data. A file that does not exist gives an empty name; files are never copied into
// an empty target folder (a document never saved): that is an error.
//
// Errors are EObservedException; unless a routine says otherwise, of the unit "Kelm_SDK_InOut". A file that cannot
// be copied while content is imported or exported is reported to the exception observer and does not stop the
// operation.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Kelm_SDK_Kelm.h"
#include "Platform_Streams.h"

namespace platform {
class IClipboard;
}

// Export kinds of TUInOut::ExportUDocumentToFile (stored ordinals).
enum TUFormatKind { cuFormat_SGM, cuFormat_ZSG, cuFormat_HTM, cuFormat_TXT, cuFormat_Kelm };

class TUInOut {
 public:
  // ClipboardPath starts as the user's private clipboard folder.
  TUInOut();

  // Screen resolution the RTF import converts its units with.
  double PixelsPerInch = 96;
  // Folder that receives the attached files of a segment put on the clipboard; pasting takes files only from here.
  std::string ClipboardPath;
  // The clipboard to exchange with; nil means the desktop clipboard (platform::SystemClipboard).
  platform::IClipboard* Clipboard = nullptr;

  // Documents -----------------------------------------------------------------------------------------------------

  // Reads a document by the file's extension in any letter case: ".SGM" text, ".ZSG" compressed, ".KELM" binary.
  // Sets the document's Folder to the file's folder. "OEGeneral_FileOpenError" (FileName) when the file cannot be
  // opened or the extension is none of these; the markup readers' errors otherwise.
  static TUPtr<TUDocument> LoadUDocumentFromFile(std::string_view FileName);
  static TUPtr<TUDocument> LoadUDocumentFromPath(const std::filesystem::path& Path);

  // Writes the document as markup in the encoding Kind, whatever the extension; attached files are not copied.
  // "OEGeneral_FileCreateError" (FileName) when the file cannot be created, "OEGeneral_FileWriteError" when writing
  // fails; the old file then stays as it was.
  static void SaveUDocumentToFile(TUDocument& Document, std::string_view FileName, TKelmFormatKind Kind);
  static void SaveUDocumentToPath(TUDocument& Document, const std::filesystem::path& Path,
                                  TKelmFormatKind Kind = cuKelmFormat_SGM);

  // Import and export ---------------------------------------------------------------------------------------------

  // Reads a file into a new segment by its extension in any letter case: ".TXT" plain text (paragraphs and runs
  // cloned from Paragraph and Chars), ".SGM"/".SGML", ".ZSG", ".KELM" markup with its attached files copied into
  // TargetDir (unless NoFileCopy), ".RTF" and ".DOC" through the RTF reader (Kelm_SDK_InOut_ImportRTF.h) with its
  // pictures written into TargetDir. Any other extension raises "OEGeneral_InvalidFileFormat" (FileName).
  TUPtr<TUSegment> ImportUSegmentFromFile(std::string_view FileName, std::string_view TargetDir,
                                          const TUParagraph& Paragraph, const TUChars& Chars, bool NoFileCopy);

  // Writes the document as markup (cuFormat_SGM, cuFormat_ZSG, cuFormat_Kelm) with its attached files copied next
  // to the file, as plain text (cuFormat_TXT), or as an HTML page titled Title with its resource folder
  // (cuFormat_HTM, Kelm_SDK_InOut_ExportHTML.h); the extension is not looked at.
  void ExportUDocumentToFile(TUDocument& Document, std::string_view FileName, TUFormatKind Kind,
                             std::string_view Title);

  // Fills Table with the columns and rows of a table of the document FileName: the first table (in pre-order) whose
  // ID is TableID, or the first table when TableID is empty ("OEKelm_SDK_InOut_TableIDNotFound" (TableID) when
  // there is none). Relative file names inside it (marked AbsPath or not) are prefixed with the source folder and
  // marked AbsPath, so they keep naming the source's files; full paths marked AbsPath stay, and names that would
  // leave the source folder or are full paths without the mark become empty. With CopyVAlign Table takes the found
  // table's VAlign. Table's other fields, ConRef included, stay.
  static void ImportConRefTable(TUTable& Table, std::string_view FileName, std::string_view TableID, bool CopyVAlign);

  // Clipboard -----------------------------------------------------------------------------------------------------

  // Puts the segment on the clipboard as plain text and as "Kelm_Segment" markup, its attached files copied into
  // ClipboardPath; takes the segment and frees it whatever happens. A clipboard that takes nothing (no desktop
  // session) raises "OEGeneral_ClipboardError". When ClipboardPath is the user's private clipboard folder, the files
  // there that the new content does not name are removed afterwards: no clipboard content refers to them any more.
  void ExportUSegmentToClipboard(TUPtr<TUSegment> Segment);
  // A new segment (never nil) from the clipboard: with TextOnly its plain text, else the first present of
  // "Kelm_Segment", a bitmap, RTF, a metafile picture and plain text; an empty segment (ID "0") when none is there.
  // Paragraph and Chars are the templates for text; every file the content needs is put into TargetDir.
  TUPtr<TUSegment> ImportUSegmentFromClipboard(std::string_view TargetDir, const TUParagraph& Paragraph,
                                               const TUChars& Chars, bool TextOnly);

 private:
  static TUPtr<TUDocument> LoadDocument(const std::filesystem::path& Path, std::string_view FileName);
  platform::IClipboard& UsedClipboard() const;
};

// ---------------------------------------------------------------------------------------------------------------
// Attached files (unit "Kelm_SDK_InOut_AttachedFiles")

// pic gives pic1, pic9 gives pic10, a07 gives a8: a trailing run of digits counts up, otherwise "1" is appended.
std::string NextFilename(std::string_view Name);

// Copies the file into TargetDir under the first free name of its bare name as FileName writes it (a.bmp, a1.bmp,
// a2.bmp, ...; a name counts as taken in any letter case) and returns that bare name; never overwrites. A file that
// does not exist gives "" and copies nothing. "OEGeneral_FileCopyError" (FileName, target path) when the copy
// fails, "OEKelm_SDK_InOut_NoTargetFolder" (FileName) when the file exists and TargetDir is empty.
std::string RenamedCopyAttachedFile(std::string_view FileName, std::string_view TargetDir);
// The same for a file already resolved to its real path; FileName is the name it was given by (its bare name and
// the errors' argument), the real path's own when empty.
std::string RenamedCopyAttachedPath(const std::filesystem::path& Source, const std::filesystem::path& TargetDir,
                                    std::string_view FileName = {});

// Copies the file into TargetDir under its own bare name (as FileName writes it), overwriting; true when it was
// copied, a failed copy is otherwise ignored. "OEKelm_SDK_InOut_NoTargetFolder" (FileName) when the file exists
// and TargetDir is empty.
bool CopyAttachedFile(std::string_view FileName, std::string_view TargetDir);

// Name when AbsPath, else Folder without its trailing backslash, "\" and Name.
std::string GetFullFilename(std::string_view Folder, std::string_view Name, bool AbsPath);

// The real file a stored name stands for: relative names inside Folder (nullopt for an empty Folder or a name that
// would leave it), absolute names only when AllowAbsolute. Nullopt for an empty name.
std::optional<std::filesystem::path> ResolveAttachedFile(std::string_view Folder, std::string_view Name, bool AbsPath,
                                                         bool AllowAbsolute);

// ---------------------------------------------------------------------------------------------------------------
// Plain text (units "Kelm_SDK_InOut_ImportTXT", "Kelm_SDK_InOut_ExportTXT")
//
// A line ends at CR LF, CR or LF. Every line gives a clone of Paragraph holding a clone of Chars with the line's text
// and a clone of Chars as the end-of-paragraph run; an empty line gives a paragraph with only the end-of-paragraph
// run. Byte 0xA0 (no-break space) becomes character 10, the model's non-breaking space; every other byte is kept.
// Export writes the text of every top-level paragraph's runs, character 10 as byte 0xA0, then CR LF when the
// paragraph ends with its end-of-paragraph run; blocks and tables write nothing.

TUPtr<TUSegment> ImportUSegmentFromTXTFile(std::string_view FileName, const TUParagraph& Paragraph,
                                           const TUChars& Chars);
TUPtr<TUSegment> ImportUSegmentFromTXTStream(platform::TStream& Stream, const TUParagraph& Paragraph,
                                             const TUChars& Chars);
void ExportUDocumentToTXTFile(std::string_view FileName, const TUDocument& Document);
void ExportUDocumentToTXTStream(platform::TStream& Stream, const TUDocument& Document);
// The paragraphs among the segment's Objects, and the text of a run that stands directly in Objects.
void ExportUSegmentToTXTStream(platform::TStream& Stream, const TUSegment& Segment);

// ---------------------------------------------------------------------------------------------------------------
// Markup with attached files (units "Kelm_SDK_InOut_ImportSGML", "Kelm_SDK_InOut_ExportSGML")

// Reads a document from the file, copies its attached files (unless NoFileCopy) into TargetDir and moves its parts
// into a new segment whose FilePath is TargetDir; object identifiers are those of the file.
TUPtr<TUSegment> ImportUSegmentFromSGMLFile(std::string_view FileName, std::string_view TargetDir, TKelmFormatKind Kind,
                                            bool NoFileCopy);
// Reads a segment and copies its attached files into TargetDir; FilePath becomes TargetDir. The files are taken
// from the folder the segment's FilePath names; when SourceDir is given, only from SourceDir and only when FilePath
// names that folder (else every name comes out empty). Only relative names that stay inside the folder are followed.
TUPtr<TUSegment> ImportUSegmentFromSGMLStream(platform::TStream& Stream, std::string_view TargetDir,
                                              TKelmFormatKind Kind,
                                              std::optional<std::string_view> SourceDir = std::nullopt);

// Writes the document as markup with every attached file copied into the file's folder under a free name (into the
// document's own folder nothing is copied and names stay); content-reference tables are written with their content
// (an empty one as one empty cell) and without ConRef. The document is restored afterwards.
void ExportUDocumentToSGMLFile(std::string_view FileName, TUDocument& Document, TKelmFormatKind Kind);
// Writes the segment as markup with every attached file copied into TargetDir under its own name (overwriting; two
// different files of one name get distinct names), FilePath := TargetDir, tables without ConRef; a file that could
// not be copied is written with an empty name. Takes the segment and frees it.
void ExportUSegmentToSGMLStream(platform::TStream& Stream, std::string_view TargetDir, TUPtr<TUSegment> Segment,
                                TKelmFormatKind Kind);
