// The generator of the bundled sample publication: a complete publication folder ("index.bin", "main.bin", the
// document folders under "PARA" and the design folder "Design") that the viewer opens and every viewer test can
// start from.
//
//   samples::TSampleResult r = samples::MakeSamplePublication(folder);            // names as stored
//   samples::MakeSamplePublication(folder, {.CaseVariant = true});                // names on disk in other case
//   const std::filesystem::path& pub = samples::SharedSamplePublication();        // tests: made once, read-only
//
// The publication is described as data (SamplePublication(): the node table, the issue contents, the catalogue
// items); the writer turns that description into files. Every run gives the same bytes.
//
// The folder: the generator writes only into a missing or empty folder, or into one that holds its marker file
// from an earlier run; then it removes exactly the entries that marker lists and writes them anew. Anything else
// is refused and left as it was.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SampleContent.h"
#include "Vosk_SDK_Writer.h"

namespace samples {

// ---- the description

enum TSampleNodeKind { snSection, snDocument, snCatalogItem, snIllustration, snSoftLink };

// What a document's folder holds.
enum TSampleFolderKind {
  sfNone,                // no folder
  sfIssue,               // "index.sgm", "xdata.xml" (unless the issue has none) and the attached files
  sfCatalogueStructure,  // "structure.xml"
  sfCatalogueItem,       // "CatalogueItemMain.xml"
  sfIllustration,        // "illustration.xml" and its picture
};

struct TSampleNode {
  std::string ID;        // stored identifier (ASCII)
  std::string ParentID;  // "" for the root
  TSampleNodeKind Kind = snSection;
  std::string Name;  // CP1251
  std::string CType, EName, RSRV1, ItemID;
  std::string RSRV2;  // a data module: its code as the field states of the realization "dmcode"
  std::optional<TVoskIssueStatus> Status;
  TSampleFolderKind Folder = sfNone;
  std::string FolderName;     // the "PARA" bucket ("1" to "10") of a document with a folder
  std::string Database, Ref;  // soft links
};

// A catalogue item's attributes ("CatalogueItemMain.xml").
struct TSampleCatalogueItem {
  std::string Name, Designation;
  std::string CodeCategory, CodeNumber;  // the fields of the "itemcode" realization
  std::string ProductID;                 // its product in the catalogue's illustrations, which links to the item
  std::string File;                      // a file of its folder (attribute type "5"); empty for none
  std::string Link;                      // a link (attribute type "7"); empty for none
};

struct TSamplePublicationData {
  std::vector<TSampleNode> Nodes;                              // in tree order, the root first
  std::map<std::string, TSampleIssueContent> Issues;           // by document ID
  std::map<std::string, TSampleCatalogueItem> CatalogueItems;  // by item ID
  std::vector<TSampleIllustration> CatalogueIllustrations;     // by illustration document, in node order

  const TSampleNode* Find(std::string_view id) const;
  // The IDs of the children of a node as stored (indicators not hidden), in order.
  std::vector<std::string> ChildrenOf(std::string_view id) const;
};

const TSamplePublicationData& SamplePublication();

// Identifiers and codes of the nodes tests refer to.
namespace sample_ids {
inline constexpr std::string_view Root = "PUB";
inline constexpr std::string_view GeneralChapter = "CH01";
inline constexpr std::string_view Introduction = "DM001";       // first data module depth-first; two issues
inline constexpr std::string_view IntroductionOld = "DM001I1";  // issue 001
inline constexpr std::string_view IntroductionNew = "DM001I2";  // issue 002: the document with every feature
inline constexpr std::string_view PlaceholderIllustration = "ILL3";  // in it: "browseprops" 1
inline constexpr std::string_view IntroductionDoc = "DM001I2D";
inline constexpr std::string_view Safety = "DM002";  // issues in Russian and in English
inline constexpr std::string_view SafetyEnglish = "DM002I2";
inline constexpr std::string_view Indicator = "IND01";        // "*": hidden, its children from the second on lifted
inline constexpr std::string_view IndicatorTitle = "IND01T";  // its first child: never shown
inline constexpr std::string_view Tools = "DM003";            // lifted; its issue has no "xdata.xml"
inline constexpr std::string_view ToolsDoc = "DM003I1D";
inline constexpr std::string_view Materials = "DM004";  // lifted; text before the first heading
inline constexpr std::string_view MaterialsDoc = "DM004I1D";
inline constexpr std::string_view SoftLink = "LNK01";
inline constexpr std::string_view StarSection = "REF01";  // element name "*reference": no indicator
inline constexpr std::string_view Torques = "DM005";  // "doprintprep" "0"
inline constexpr std::string_view TorquesDoc = "DM005I1D";
inline constexpr std::string_view DesignChapter = "CH02";
inline constexpr std::string_view Description = "DM006";  // the long data module; issue without status
inline constexpr std::string_view DescriptionDoc = "DM006I1D";
inline constexpr std::string_view Duct = "DM007";  // five levels below the root; "doscreenprep" "0"
inline constexpr std::string_view DuctDoc = "DM007I1D";
inline constexpr std::string_view Catalogue = "CAT01";  // "#catalog" data module
inline constexpr std::string_view CatalogueIssue = "CAT01I1";
inline constexpr std::string_view CatalogueData = "CAT01D";  // "#CatalogueData"
inline constexpr std::string_view CatalogueStructure = "CAT01S";
inline constexpr std::string_view CatalogueIllustration = "CAT01R";   // "#illustration", the first one
inline constexpr std::string_view CatalogueDrawing = "CAT01R2";       // "#ipamodel"
inline constexpr std::string_view CatalogueItem1 = "CAT01P1";
inline constexpr std::string_view CatalogueItem2 = "CAT01P2";

inline constexpr std::string_view IntroductionCode = "00-00-001A";
inline constexpr std::string_view SafetyCode = "00-00-002A";
inline constexpr std::string_view ToolsCode = "00-00-010A";
inline constexpr std::string_view MaterialsCode = "00-00-011A";
inline constexpr std::string_view TorquesCode = "00-00-020A";
inline constexpr std::string_view DescriptionCode = "21-00-001A";
inline constexpr std::string_view DuctCode = "21-10-040A";
inline constexpr std::string_view CatalogueCode = "21-00-941A";
inline constexpr std::string_view CatalogueItem1Code = "KT.001";
inline constexpr std::string_view CatalogueItem2Code = "KT.002";
}  // namespace sample_ids

// ---- writing it

struct TSampleOptions {
  // Names on disk in other letter case than the data names them ("Para", "INDEX.SGM", ...), as publications made
  // on Windows arrive; the files' contents stay the same.
  bool CaseVariant = false;
};

struct TSampleResult {
  bool Ok = false;
  std::string Message;  // UTF-8: what was refused or failed
};

// The file the generator leaves in the folder: a signature line, then one line per entry it wrote there.
inline constexpr std::string_view SampleMarkerName = "SamplePublication.marker";

// Writes the publication into Folder (see the folder rule above). Raises nothing.
TSampleResult MakeSamplePublication(const std::filesystem::path& Folder, const TSampleOptions& Options = {});

// The name a CP1251 file name takes on disk in the letter-case variant; differs from the name whenever it has a
// letter.
std::string CaseVariantName(std::string_view name);

// For tests of other folders: the publication made once per process in the private temporary folder. Treat it as
// read-only; a test that changes files makes its own with MakeSamplePublication. Empty when it cannot be made.
const std::filesystem::path& SharedSamplePublication(bool CaseVariant = false);

// A CP1251 text as Kelm text markup of one paragraph (what a process step's "text" and a connector's "caption"
// hold).
std::string KelmTextMarkup(std::string_view Text);

}  // namespace samples
