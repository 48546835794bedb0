// HTML export: a document written as one HTML 4.01 Strict page in windows-1251, beside a resource folder named after
// the page with ".files" appended, which receives copies of the pictures and attached files the page refers to.
//
//   ExportUDocumentToHTMLFile("/out/manual.htm", *doc, "Title");   // -> /out/manual.htm, /out/manual.files/...
//
// Every writer appends to `Html`. Pictures and files are first written as placeholders ("ext_re$#" and five digits,
// one per resource row); when the page is complete each placeholder is replaced by the path of the resource folder
// relative to the page's folder and the copy's file name. Document data never produces a placeholder: a "$" of the
// pattern in text or attribute values is written "&#36;".
//
// Text and attribute values escape '"', '&', '<' and '>'; font names also lose ';', quotes, braces and backslashes, so
// document data adds no markup or style. Character 10 (the model's non-breaking space) is written "&nbsp;"; other
// bytes below 32 but the tab are left out. Lines end in CR LF; numbers are written locale-free, whole numbers without
// decimals; colours as six upper-case hexadecimal digits.
//
// Resources. A file is named as the document stores it: relative names inside the document's Folder, absolute names
// only with AbsPath; names that would leave the folder copy nothing. Its copy is named after the source's bare name
// inside the resource folder (pictures other than ".gif", ".jpg", ".jpeg", ".bmp" are converted to ".bmp"); names equal
// in any letter case get "_!_1", "_!_2", ... before the extension, counting on until the name is unused in the export
// and is none of the export's own source files. The same source used twice is copied once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_Kelm.h"
#include "Platform_Streams.h"

enum TExternalResourceType { rtImageFile, rtCustomFile, rtFont };

// The external files of one export, one row each: placeholder, local path (in the resource folder), source path as
// the document names it, type, and whether that source path is absolute (AbsPath). It also counts the tables the
// export writes (the page header carries a style block only when there are any).
class TExternalResourceTable {
 public:
  // The placeholder of Path: the one already given to it (compared in any letter case), else a new row.
  std::string AddExternalResource(const std::string& Path, TExternalResourceType Kind, bool AbsPath = false);
  // The row of Path, -1 when absent.
  int ExternalResourceIndex(const std::string& Path) const;
  int GetCount() const { return static_cast<int>(rows_.size()); }
  // One cell of a row; an index outside the rows raises platform::EListError.
  const std::string& GetId(int Index) const;
  const std::string& GetExtResource(int Index) const;
  TExternalResourceType GetExtResourceType(int Index) const;
  bool GetExtResourceAbsPath(int Index) const;
  const std::string& GetLocalResource(int Index) const;
  void SetLocalResource(int Index, const std::string& Local);
  // Placeholder, source path and local path of a row, in this order.
  std::vector<std::string> GetRow(int Index) const;
  void Clear();

  // The tables written so far by the export this table belongs to.
  int TablesCount = 0;

 private:
  struct TRow {
    std::string Id, Local, Source;
    TExternalResourceType Type;
    bool AbsPath;
  };
  const TRow& Row(int Index) const;
  std::vector<TRow> rows_;
  std::unordered_map<std::string, int> index_;  // source path in lower case -> row
};

// "ext_re$#" and the number of rows so far, padded with zeros to five digits: the placeholder of the next row.
std::string GetNewTempId(const TExternalResourceTable& Resources);

// Writes an embedded-control block: whatever it appends to Html stands for the control. One for the process; the
// view component's engine sets it and clears it again before it goes away. Unassigned, a control writes nothing.
using TUExportUControlEvent = std::function<void(TUControl* Control, const std::string& Style, int Indent,
                                                 TExternalResourceTable& Resources, std::string& Html)>;
extern TUExportUControlEvent OnExportUControl;

// Creates FileName (written beside it and renamed over it, so a failed export leaves an earlier page intact) and
// writes the page with its resource folder. "OEGeneral_FileCreateError" (FileName) when the file cannot be made,
// "OEGeneral_FileWriteError" when it cannot be written.
void ExportUDocumentToHTMLFile(std::string_view FileName, TUDocument& Document, std::string_view Title);
// Writes the page into Stream and copies the referenced files into FilesDir. BaseDir is the page's folder (the
// resource paths in the page are relative to it). A short write raises "OEGeneral_FileWriteError" (bytes written,
// the stream's class name).
void MakeHTMLFromUDocument(TUDocument& Document, platform::TStream& Stream, std::string_view BaseDir,
                           std::string_view FilesDir, std::string_view Title);

// ---- Writers: each appends one object's HTML, its lines indented by Indent blanks; Links: anchors are written -----

void TUAreaPartToStr(TUAreaPart* Part, int Indent, TExternalResourceTable& Resources, std::string& Html, bool Links);
void TUParagraphToStr(TUParagraph* Paragraph, int Indent, TExternalResourceTable& Resources, std::string& Html,
                      bool Links);
void TUFragmentToStr(TUFragment* Fragment, int Indent, TExternalResourceTable& Resources, std::string& Html,
                     bool Links);
void TUCharsToStr(TUChars* Chars, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                  std::string& Html, bool Links);
void TUBlockToStr(TUBlock* Block, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                  std::string& Html, bool Links);
void TUImageToStr(TUImage* Image, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                  std::string& Html, bool Links);
void TUVideoToStr(TUVideo* Video, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                  std::string& Html, bool Links);
void TUACISToStr(TUACIS* Acis, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                 std::string& Html, bool Links);
void TUVRMLToStr(TUVRML* Vrml, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                 std::string& Html, bool Links);
void TUControlToStr(TUControl* Control, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                    std::string& Html, bool Links);
void TUEquationToStr(TUEquation* Equation, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                     std::string& Html, bool Links);
void TUAttachToStr(TUAttach* Attach, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                   std::string& Html, bool Links);
void TUTableToStr(TUTable* Table, const TUTableInfo& Info, const std::string& Style, int Indent,
                  TExternalResourceTable& Resources, std::string& Html, bool Links);
void TURowToStr(TURow* Row, int RowIndex, const TUCellMatrix& Matrix, int Indent, TExternalResourceTable& Resources,
                std::string& Html, bool Links);
void TUCellToStr(TUCell* Cell, int Indent, TExternalResourceTable& Resources, std::string& Html, bool Links);
void TUAbsoluteToStr(TUAbsolute* Absolute, int Indent, TExternalResourceTable& Resources, std::string& Html,
                     bool Links);

// ---- Helpers ----------------------------------------------------------------------------------------------------

// "ID=" + '"' + the object's ID (escaped) + '"' + " ".
std::string IdToStr(const TUObject* Obj);
std::string GetHTMLHeader(std::string_view Title, int TablesCount);
std::string GetHTMLFooter();
// The text escaped for the page (see the header comment); an empty text gives "&nbsp;" only where the writers say.
std::string HTMLEscape(std::string_view Text);
// The local path of every row: FilesDir + "\" + the source's bare name (see the header comment for pictures and
// equal names); fonts get none.
void FillLocalResources(TExternalResourceTable& Resources, std::string_view FilesDir,
                        std::string_view DocumentFolder = {});
// Replaces every placeholder of the page in one pass by the relative path of FilesDir from BaseDir and the row's
// local file name.
void SubstituteLocalResources(const TExternalResourceTable& Resources, std::string& Html, std::string_view BaseDir,
                              std::string_view FilesDir);
// Copies each row's source (resolved in DocumentFolder) to its local path, making the folder when missing and
// converting pictures whose local name ends in ".bmp" while their own does not. Failures are ignored; fonts skipped.
void SaveLocalResources(const TExternalResourceTable& Resources, std::string_view DocumentFolder);
// The name without the extension of its last component (unchanged when it has none).
std::string CutFileExtention(std::string_view FileName);
// The href of a link: "IETM:t-a" gives "..\t\index.htm#a", "IETM:t" "..\t\index.htm"; "LINK:" + code + "|" + ID
// targets the ID after the last bar; a link without such a prefix is an anchor of the page ("#" + link). Not escaped.
std::string GetHREFString(std::string_view Link);
// The relative path from folder BaseDir to folder or file Target, both CP1251 paths with "\" or "/" (letter case
// ignored); Target itself when they share no root.
std::string ExtractRelativePath(std::string_view BaseDir, std::string_view Target);
