// Writing the sample publication: the folder rule, the database records, the document folders, the design folder
// and the letter-case variant.
#include "SamplePublication.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <set>
#include <stdexcept>
#include <system_error>

#include "Kelm_SDK_InOut.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "SampleMedia.h"
#include "SampleXml.h"
#include "Vosk_SDK_Reader.h"

namespace samples {

namespace fs = std::filesystem;

namespace {

// The first line of every marker file. ParseMarker compares it exactly, so after a change of this
// text folders made earlier are refused.
constexpr std::string_view kMarkerSignature = "sample publication generator: entries written by it";

// The entries the generator puts at the top of the publication folder, as the data names them.
const std::vector<std::string>& TopLevelNames() {
  // One list serves three uses: the names recorded in the marker, the names that must not belong
  // to somebody else, and the starting points of the case renaming. A new top-level entry has to
  // be added here, or a repeated run will not remove it.
  static const std::vector<std::string> names = {"index.bin", "main.bin", "PARA", "Design"};
  return names;
}

// Failures the generator detects itself. MakeSamplePublication passes their text on as it is,
// while other exceptions get a prefix.
class EGenerate : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Some callers pass a relative path with backslashes, such as codific\codific.xml, and not just a
// single name.
fs::path Child(const fs::path& dir, std::string_view cp1251Name) { return dir / platform::ToFsPath(cp1251Name); }

void WriteFile(const fs::path& file, std::string_view bytes) {
  // Parent folders are created on demand, so callers may write into a subfolder that does not
  // exist yet, as the design files do.
  if (!platform::ForceDirectories(file.parent_path()))
    throw EGenerate("cannot create the folder " + file.parent_path().string());
  platform::WriteFileAtomic(file, bytes);
}

// ---- the folder rule

std::string DiskName(const fs::path& p) { return platform::FromFsPath(p.filename()); }

// Directory iteration has no defined order, so the paths are sorted. Collecting them all first
// also lets callers remove or rename entries without disturbing a running iterator.
std::vector<fs::path> Entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The names a marker lists; nullopt when the text is not a marker of this generator.
std::optional<std::vector<std::string>> ParseMarker(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A last line without a newline still counts, and a final newline adds no empty line, because
    // the loop stops once pos reaches the end. Both LF and CRLF endings are accepted.
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  // An empty text yields no lines and is refused here, which also makes the front() call valid.
  if (lines.empty() || lines.front() != kMarkerSignature) return std::nullopt;
  // What remains are the listed names. A marker holding just the signature gives an empty list,
  // which differs from nullopt: it is valid but permits no removal.
  lines.erase(lines.begin());
  // The listed names are later joined to the folder and deleted recursively, so one unacceptable
  // name rejects the whole marker instead of being skipped.
  for (const std::string& name : lines) {
    // Only plain names of this folder; a marker naming anything else was not written by the generator.
    if (!IsPlainVoskName(name) || platform::SameText(name, SampleMarkerName)) return std::nullopt;
  }
  return lines;
}

// Writes the form ParseMarker reads back: the signature, then one name per line. The two have to
// change together.
std::string MarkerText(const std::vector<std::string>& names) {
  std::string text(kMarkerSignature);
  text += "\r\n";
  for (const std::string& n : names) text += n + "\r\n";
  return text;
}

bool ListedIn(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return platform::SameText(n, name); });
}

// Makes the folder ready: created when missing; left as it is when empty; with its marker, the entries the marker
// lists are removed. Anything else refuses without touching the folder.
void PrepareFolder(const fs::path& folder, const std::vector<std::string>& ourNames) {
  std::error_code ec;
  // The error_code overload reports a missing folder through the status instead of throwing. It
  // follows links, so a link to a folder is accepted as the folder.
  const fs::file_status st = fs::status(folder, ec);
  if (!fs::exists(st)) {
    if (!platform::ForceDirectories(folder)) throw EGenerate("cannot create the folder " + folder.string());
    return;
  }
  if (!fs::is_directory(st)) throw EGenerate(folder.string() + " is not a folder");
  const std::vector<fs::path> entries = Entries(folder);
  if (entries.empty()) return;

  const fs::path marker = folder / std::string(SampleMarkerName);
  // Here links are not followed: a marker that is itself a symbolic link does not count as one.
  if (!fs::is_regular_file(fs::symlink_status(marker, ec)))
    throw EGenerate("the folder " + folder.string() + " is not empty and was not made by this generator");
  // A marker that yields no bytes is treated as empty text, which ParseMarker rejects, so a failed
  // read ends in a refusal and not in a removal.
  const auto listed = ParseMarker(platform::ReadFileBytes(marker).value_or(std::string()));
  if (!listed) throw EGenerate("the marker file in " + folder.string() + " was not written by this generator");

  // The entries are sorted out completely before the first deletion, so a refusal found at the
  // last entry still leaves the folder as it was.
  std::vector<fs::path> remove;
  for (const fs::path& e : entries) {
    const std::string name = DiskName(e);
    if (name == SampleMarkerName) continue;
    // There are three outcomes: a listed entry is removed, an unlisted one under a name the
    // generator needs stops the run, and any other unlisted entry stays where it is.
    if (ListedIn(*listed, name)) {
      remove.push_back(e);
    } else if (ListedIn(ourNames, name)) {
      throw EGenerate("the folder " + folder.string() + " holds " + e.filename().string() +
                      ", which this generator did not write there");
    }
  }
  for (const fs::path& e : remove) fs::remove_all(e);  // a symbolic link goes, not what it points to
  // The marker goes last. If a removal throws midway, it is still there and the next run can
  // continue the cleaning.
  fs::remove(marker);
}

// ---- the database records

std::vector<std::string> RecordFields(const TSampleNode& n, const TSamplePublicationData& data) {
  std::vector<std::string> fields;
  // Each kind of node fills its own record type, whose Fields() produces the field list. The list
  // of children is not stored in the node but asked from the data by ID.
  switch (n.Kind) {
    case snSection: {
      TVoskSectionRecord r;
      r.Children = data.ChildrenOf(n.ID);
      r.Name = n.Name;
      r.CType = n.CType;
      r.RSRV1 = n.RSRV1;
      r.RSRV2 = n.RSRV2;
      r.ItemID = n.ItemID;
      r.Version = "1";
      r.EName = n.EName;
      r.DTD = "ietm";
      r.Model = "1";
      r.Status = n.Status;
      fields = r.Fields();
      break;
    }
    case snDocument:
    case snCatalogItem:
    case snIllustration: {
      TVoskDocumentRecord r;
      r.Children = data.ChildrenOf(n.ID);
      // The document, catalogue item and illustration kinds share one record layout and differ in
      // this type value, with plain documents as the fallback.
      r.Type = n.Kind == snCatalogItem ? pdtCatalogItem : n.Kind == snIllustration ? pdtIllustration : pdtDocument;
      r.Name = n.Name;
      r.CType = n.CType;
      r.RSRV1 = n.RSRV1;
      r.ItemID = n.ItemID;
      r.Version = "1";
      // WriteDatabase makes a folder under the same condition, Folder != sfNone, so the record and
      // the disk agree. Changing one test without the other would break that.
      r.HasFolder = n.Folder != sfNone;
      r.FolderName = n.FolderName;
      r.Status = n.Status;
      fields = r.Fields();
      break;
    }
    // A soft link carries a database and a reference to its target in place of the item ID,
    // version, folder and status.
    case snSoftLink: {
      TVoskSoftLinkRecord r;
      r.Children = data.ChildrenOf(n.ID);
      r.Name = n.Name;
      r.CType = n.CType;
      r.RSRV1 = n.RSRV1;
      r.Database = n.Database;
      r.Ref = n.Ref;
      fields = r.Fields();
      break;
    }
  }
  return fields;
}

// ---- the files of the folders

std::string ManualBytes() {
  // Each inner list becomes one page, its first string the heading line. The text stays in ASCII
  // because PdfString replaces other characters with question marks.
  return ManualPdf("BU-21 control unit: operating manual",
                   {{"1 Purpose", "The BU-21 control unit keeps the cabin air temperature at the set value.",
                     "It works in automatic and manual modes and reports its state to the recorder."},
                    {"2 Technical data", "Supply voltage: 27 V DC", "Power consumption: 150 W at most",
                     "Mass: 4.5 kg at most", "Operating temperature: -60 to +60 C"},
                    {"3 Maintenance", "Check the unit every 500 operating hours.",
                     "Replace the unit only with the power switched off."}});
}

// The bytes of an attached file or picture the description names; nullopt for a name the generator cannot make.
std::optional<std::string> MediaBytes(std::string_view name) {
  // The table maps names to functions, not to bytes, so a file is built only when it is asked for.
  // Another attachment needs an entry here, otherwise WriteMedia stops the run.
  static const std::vector<std::pair<std::string, std::function<std::string()>>> media = {
      {W(u8"схема_1.bmp"), ControlUnitBmp}, {"duct.bmp", AirDuctBmp},
      {"wide_scheme.bmp", WideSchemeBmp},   {"pumps.bmp", PumpAssemblyBmp},       {"sound.wav", AlarmWav},
      {"manual.pdf", ManualBytes},          {"check.avi", CheckVideoAvi},
  };
  // The comparison is exact, letter case included.
  for (const auto& [n, make] : media)
    if (n == name) return make();
  return std::nullopt;
}

void WriteMedia(const fs::path& dir, std::string_view name, std::set<std::string>& written) {
  // One set is kept per folder. A file named both in the text and by an illustration, or named
  // twice, is written on its first mention and skipped afterwards.
  if (!written.insert(std::string(name)).second) return;
  // An unknown name ends the run, so that no description is left pointing at a file that is
  // absent. The message turns the name into UTF-8.
  const auto bytes = MediaBytes(name);
  if (!bytes)
    throw EGenerate("the description names a file the generator cannot make: " + platform::Utf8FromCp1251(name));
  WriteFile(Child(dir, name), *bytes);
}

// The process of the duct's removal: the start leads to the second activity (the one with the picture), which leads
// on to a decision of two captioned ways; one goes back to the first activity, the other through two
// synchronisation bars to the end.
TXmlNode DuctRemovalProcess() {
  // The text attribute does not hold plain text but a complete small document made by
  // KelmTextMarkup. The picture is optional and the attribute is left out without one.
  const auto step = [](const char* name, const char* id, std::u8string_view text, const char* attach = nullptr) {
    TXmlNode n(name, {{"id", id}, {"text", KelmTextMarkup(W(text))}});
    if (attach) n.Attrs.emplace_back("attach", attach);
    return n;
  };
  // Captions are written only where given, which here means the two ways out of the decision.
  const auto connector = [](const char* id, const char* from, const char* to, std::u8string_view caption = {}) {
    TXmlNode n("connector", {{"id", id}, {"from", from}, {"to", to}});
    if (!caption.empty()) n.Attrs.emplace_back("caption", KelmTextMarkup(W(caption)));
    return n;
  };
  // The connectors refer to the ids given in the lists beside them, so an id has to be changed in
  // both places. The walk is ST, A2, D1, then either A1 and back to A2 (C3, C7) or S1, S2, E1 (C4,
  // C5, C6).
  return TXmlNode(
      "process", {},
      {TXmlNode("activities", {},
                {step("activity", "A1", u8"Закройте отверстия заглушками."),
                 step("activity", "A2", u8"Ослабьте хомуты трубопровода.", "pict\\duct.bmp")}),
       TXmlNode("decisions", {}, {step("decision", "D1", u8"Трубопровод снимается без усилия?")}),
       TXmlNode("bars", {}, {TXmlNode("sync", {{"id", "S1"}}), TXmlNode("sync", {{"id", "S2"}})}),
       TXmlNode("ends", {}, {TXmlNode("end", {{"id", "E1"}})}),
       TXmlNode("connectors", {},
                {connector("C1", "ST", "A2"), connector("C2", "A2", "D1"),
                 connector("C3", "D1", "A1", u8"Нет: ослабьте хомуты ещё раз"),
                 connector("C4", "D1", "S1", u8"Да: снимите трубопровод"), connector("C5", "S1", "S2"),
                 connector("C6", "S2", "E1"), connector("C7", "A1", "A2")}),
       TXmlNode("starts", {}, {TXmlNode("start", {{"id", "ST"}})})});
}

// A catalogue illustration's products link to the items they stand for; links of other illustrations are the
// description's own. The product links of an illustration by product ID.
using TProductLinks = std::map<std::string, std::string>;

TProductLinks CatalogueProductLinks(const TSamplePublicationData& data) {
  TProductLinks links;
  // The key is the product ID and the value a reference such as IETM: followed by the item's ID.
  // emplace keeps the first entry, so if two items share a product ID the later one gets no link.
  for (const auto& [itemID, item] : data.CatalogueItems) links.emplace(item.ProductID, "IETM:" + itemID);
  return links;
}

TXmlNode IllustrationNode(const TSampleIllustration& ill, const TProductLinks& links = {}) {
  // A process is built in code, so the file, products and properties of the description play no
  // part in its node.
  if (ill.ContentName == "process") {
    TXmlNode node("illustration", {{"id", ill.ID}, {"type", ill.Type}, {"name", ill.Name}});
    node.Add(DuctRemovalProcess());
    return node;
  }
  TXmlNode content(ill.ContentName, {{"file", ill.File}});
  for (const TSampleProduct& p : ill.Products) {
    // Add returns the stored child, so the link and the notes are attached to the node inside
    // content and not to a temporary. With the default empty links no product gets a link here.
    TXmlNode& product = content.Add(TXmlNode("product", {{"id", p.ID}, {"code", p.Code}, {"name", p.Name}}));
    if (const auto link = links.find(p.ID); link != links.end()) product.Attrs.emplace_back("link", link->second);
    for (const auto& [nid, caption] : p.Notes) product.Add(TXmlNode("note", {{"id", nid}, {"caption", caption}}));
  }
  TXmlNode node("illustration", {{"id", ill.ID}, {"type", ill.Type}, {"name", ill.Name}});
  // Empty properties are left out instead of being written as empty attributes.
  if (!ill.BrowseProps.empty()) node.Attrs.emplace_back("browseprops", ill.BrowseProps);
  if (!ill.PrintProps.empty()) node.Attrs.emplace_back("printprops", ill.PrintProps);
  node.Add(std::move(content));
  return node;
}

void WriteIssueFolder(const fs::path& dir, const TSampleIssueContent& content) {
  // Building comes first because its result feeds all that follows: the document to save, the
  // names of the attached files and the highest ID for xdata.xml.
  TBuiltDocument built = BuildSampleDocument(content.Body);
  TUInOut::SaveUDocumentToPath(*built.Document, Child(dir, "index.sgm"), cuKelmFormat_SGM);
  // Shared by the two loops below, so a picture used in the text and again as an illustration is
  // written once.
  std::set<std::string> written;
  for (const std::string& file : built.Files) WriteMedia(dir, file, written);
  for (const TSampleIllustration& ill : content.Illustrations) WriteMedia(dir, ill.File, written);
  // The text and its media are complete at this point; an issue without extra data simply has no
  // xdata.xml.
  if (!content.HasXData) return;

  TXmlNode root("document",
                {{"doscreenprep", content.DoScreenPrep}, {"doprintprep", content.DoPrintPrep}, {"maxid", built.MaxID}});
  root.Add(TXmlNode("structure"));
  root.Add(TXmlNode("multimedia"));
  root.Add(TXmlNode("tables"));
  // Each list is filled before the next one is added to root, so no reference to a child is used
  // after root has grown again.
  TXmlNode& illustrations = root.Add(TXmlNode("illustrations"));
  for (const TSampleIllustration& ill : content.Illustrations) illustrations.Add(IllustrationNode(ill));
  TXmlNode& changes = root.Add(TXmlNode("changes"));
  for (const TSampleChange& ch : content.Changes)
    changes.Add(TXmlNode("change", {{"content", ch.Content}, {"id", ch.ID}}));
  WriteFile(Child(dir, "xdata.xml"), XmlFileBytes(root));
}

void AddStructure(TXmlNode& parent, const TSamplePublicationData& data, const std::vector<std::string>& items,
                  std::size_t from) {
  // The catalogue's items form a chain: each one the assembly of the next.
  if (from >= items.size()) return;
  // Add returns the new item, which becomes the parent for the rest of the list: items a, b, c
  // give a containing b containing c. The recursion ends when from reaches the size, so an empty
  // list adds nothing.
  AddStructure(parent.Add(TXmlNode("item", {{"idref", items[from]}})), data, items, from + 1);
}

void WriteDocumentFolder(const fs::path& dir, const TSampleNode& n, const TSamplePublicationData& data) {
  switch (n.Folder) {
    case sfNone:
      break;
    case sfIssue:
      // at() throws when the data has no content under this ID, which ends the run with a message
      // instead of an empty folder.
      WriteIssueFolder(dir, data.Issues.at(n.ID));
      break;
    case sfCatalogueStructure: {
      std::vector<std::string> items;
      // The nesting in structure.xml follows the iteration order of CatalogueItems.
      for (const auto& [itemID, item] : data.CatalogueItems) items.push_back(itemID);
      TXmlNode root("structure");
      AddStructure(root, data, items, 0);
      WriteFile(Child(dir, "structure.xml"), XmlFileBytes(root));
      break;
    }
    case sfCatalogueItem: {
      const TSampleCatalogueItem& item = data.CatalogueItems.at(n.ID);
      // The code is stored as its field values strung together, where fcat and fnum are the field
      // ids of the itemcode realization in CodificationDocument. Category KT with number 012 gives
      // 2::fcat::KT::Value::KT::0::fnum::012::Value::012::0.
      const std::string code = "2::fcat::" + item.CodeCategory + "::Value::" + item.CodeCategory +
                               "::0::fnum::" + item.CodeNumber + "::Value::" + item.CodeNumber + "::0";
      TXmlNode root("item", {{"item_id", n.ID}});
      // The name, designation, code, manual and link attributes repeat the ids and types that
      // WriteDesignFolder declares in catalog.xml, for example name with type 2. They must be kept
      // in step.
      root.Add(TXmlNode("attr", {{"attr_id", "name"}, {"attr_type", "2"}}, {TXmlNode("v", {{"val", item.Name}})}));
      root.Add(TXmlNode("attr", {{"attr_id", "designation"}, {"attr_type", "3"}},
                        {TXmlNode("v", {{"val", item.Designation}})}));
      root.Add(TXmlNode("attr", {{"attr_id", "code"}, {"attr_type", "6"}}, {TXmlNode("v", {{"val", code}})}));
      // The item gets one place for each illustration node of the publication, always with its own
      // product ID. That ID is also the key by which CatalogueProductLinks leads from the drawing
      // back to the item.
      std::vector<TXmlNode> places;
      for (const TSampleNode& ill : data.Nodes)
        if (ill.Kind == snIllustration)
          places.push_back(TXmlNode("v", {{"schema_id", "IETM:" + ill.ID}, {"product_id", item.ProductID}}));
      root.Add(TXmlNode("attr", {{"attr_id", "illustration"}, {"attr_type", "1"}}, std::move(places)));
      // The attribute and the file go together: an item without a manual gets neither.
      if (!item.File.empty()) {
        root.Add(TXmlNode("attr", {{"attr_id", "manual"}, {"attr_type", "5"}}, {TXmlNode("v", {{"val", item.File}})}));
        std::set<std::string> written;
        WriteMedia(dir, item.File, written);
      }
      if (!item.Link.empty())
        root.Add(TXmlNode("attr", {{"attr_id", "link"}, {"attr_type", "7"}}, {TXmlNode("v", {{"val", item.Link}})}));
      WriteFile(Child(dir, "CatalogueItemMain.xml"), XmlFileBytes(root));
      break;
    }
    case sfIllustration: {
      // The n-th illustration node belongs to the n-th entry of CatalogueIllustrations, so the
      // index is the number of illustration nodes before this one: the second gets index 1.
      // Reordering one list means reordering the other.
      std::size_t index = 0;
      for (const TSampleNode& other : data.Nodes) {
        // Nodes are compared by address, so n has to be the element of data.Nodes itself. A copy
        // would never match and the count would run to the end.
        if (&other == &n) break;
        if (other.Kind == snIllustration) ++index;
      }
      const TSampleIllustration& ill = data.CatalogueIllustrations.at(index);
      // Only catalogue illustrations receive the product links; those in issue folders are built
      // without them.
      WriteFile(Child(dir, "illustration.xml"), XmlFileBytes(IllustrationNode(ill, CatalogueProductLinks(data))));
      std::set<std::string> written;
      WriteMedia(dir, ill.File, written);
      break;
    }
  }
}

void WriteDatabase(const fs::path& folder, const TSamplePublicationData& data) {
  // The writer is used in a fixed order: BeginExport, then for each node its record and, if it has
  // one, its folder, and finally EndExport. A failure at any step throws and leaves the rest
  // unwritten.
  TVoskWriter writer;
  if (!writer.BeginExport(folder)) throw EGenerate("cannot start the database in " + folder.string());
  for (const TSampleNode& n : data.Nodes) {
    if (!writer.WriteBlock(n.ID, n.ParentID, RecordFields(n, data)))
      throw EGenerate("cannot write the record of " + n.ID);
    if (n.Folder == sfNone) continue;
    // The writer chooses the path from the folder name and ID, and an empty path is its sign of
    // failure. Testing it matters, as Child would otherwise build paths relative to the current
    // directory.
    const fs::path dir = writer.MakeDocumentDirectory(n.FolderName, n.ID);
    if (dir.empty()) throw EGenerate("cannot create the folder of " + n.ID);
    WriteDocumentFolder(dir, n, data);
  }
  if (!writer.EndExport()) throw EGenerate("cannot finish the database in " + folder.string());
}

// ---- the design folder

TXmlNode CodificationDocument() {
  // The given name serves as both namer and descriptionr. The optional children are references to
  // other values, made by the next helper.
  const auto value = [](std::string vid, std::string fix, std::u8string_view name, std::vector<TXmlNode> refs = {}) {
    return TXmlNode(
        "value", {{"id", std::move(vid)}, {"fixvalue", std::move(fix)}, {"namer", W(name)}, {"descriptionr", W(name)}},
        std::move(refs));
  };
  const auto ref = [](std::string target) { return TXmlNode("valueref", {{"ref", std::move(target)}}); };
  TXmlNode root("codification");
  // The ids given here are referred to by name elsewhere: grpsys by the dmcode realization below,
  // and vsys21 by the subsystem value 10, which is thereby tied to system 21.
  root.Add(TXmlNode(
      "group", {{"id", "grpsys"}},
      {TXmlNode("field", {{"id", "fsys"}, {"fieldid", W(u8"Система")}, {"fieldmask", "XX"}, {"chpnum", "1"}},
                {TXmlNode("values", {},
                          {value("vsys00", "00", u8"Общие сведения"), value("vsys21", "21", u8"Кондиционирование")})}),
       TXmlNode("separator", {{"type", "-"}}),
       TXmlNode("field", {{"id", "fsub"}, {"fieldid", W(u8"Подсистема")}, {"fieldmask", "XX"}},
                {TXmlNode("values", {},
                          {value("vsub00", "00", u8"Общие сведения"),
                           value("vsub10", "10", u8"Распределение воздуха", {ref("vsys21")})})})}));
  // Joins the group and an information code with hyphens, so system 21, subsystem 10 and
  // information code 040A read 21-10-040A.
  root.Add(TXmlNode(
      "realization", {{"id", "dmcode"}},
      {TXmlNode("groupref", {{"ref", "grpsys"}}), TXmlNode("separator", {{"type", "-"}}),
       TXmlNode("field", {{"id", "finfo"}, {"fieldid", W(u8"Код информации")}, {"fieldmask", "XXXA"}},
                {TXmlNode("values", {},
                          {value("vinf001", "001A", u8"Введение"), value("vinf040", "040A", u8"Описание и работа"),
                           value("vinf941", "941A", u8"Каталог деталей")})})}));
  // The code of catalogue items, a category and a number joined by a dot. The number field has a
  // mask but no list of values. The ids fcat and fnum also appear in the code string that
  // WriteDocumentFolder builds.
  root.Add(TXmlNode("realization", {{"id", "itemcode"}},
                    {TXmlNode("field", {{"id", "fcat"}, {"fieldid", W(u8"Категория")}, {"fieldmask", "AA"}},
                              {TXmlNode("values", {}, {value("vcatkt", "KT", u8"Комплектующие")})}),
                     TXmlNode("separator", {{"type", "."}}),
                     TXmlNode("field", {{"id", "fnum"}, {"fieldid", W(u8"Номер")}, {"fieldmask", "XXX"}})}));
  return root;
}

void WriteDesignFolder(const fs::path& folder) {
  const fs::path design = Child(folder, "Design");
  WriteFile(Child(design, "design.xml"),
            XmlFileBytes(TXmlNode("design", {{"orguser", W(u8"АО «Завод электроавтоматики»")}})));

  const fs::path pict = Child(design, "pict");
  // The file names given in pict.xml have to match the three pictures written right after it.
  WriteFile(Child(pict, "pict.xml"),
            XmlFileBytes(TXmlNode("pict", {{"logo", "logo.bmp"}},
                                  {TXmlNode("picture", {{"id", "head_general"}, {"file", "head_general.bmp"}}),
                                   TXmlNode("picture", {{"id", "warning"}, {"file", "warning.bmp"}})})));
  WriteFile(Child(pict, "logo.bmp"), LogoBmp());
  WriteFile(Child(pict, "head_general.bmp"), HeadingPictureBmp());
  WriteFile(Child(pict, "warning.bmp"), WarningIconBmp());

  WriteFile(Child(design, "codific\\codific.xml"), XmlFileBytes(CodificationDocument()));

  const fs::path templ = Child(design, "template");
  // The code attributes name the realizations dmcode and itemcode from codific.xml, so renaming
  // one there means changing it here as well.
  WriteFile(Child(templ, "template.xml"),
            XmlFileBytes(TXmlNode("templates", {},
                                  {TXmlNode("template", {{"name", W(u8"Модули данных")},
                                                         {"type", "0"},
                                                         {"usecodification", "1"},
                                                         {"code", "dmcode"},
                                                         {"elementname", "dmodule"}}),
                                   TXmlNode("template", {{"name", W(u8"Каталог деталей и сборочных единиц")},
                                                         {"type", "1"},
                                                         {"usecodification", "0"},
                                                         {"code", "itemcode"},
                                                         {"elementname", "catalog"}})})));
  WriteFile(Child(templ, "catalog\\catalog.xml"),
            XmlFileBytes(TXmlNode(
                "catalog", {},
                {TXmlNode("attr", {{"id", "name"}, {"namer", W(u8"Наименование")}, {"type", "2"}}),
                 TXmlNode("attr", {{"id", "designation"}, {"namer", W(u8"Обозначение")}, {"type", "3"}}),
                 TXmlNode("attr", {{"id", "code"}, {"namer", W(u8"Код")}, {"type", "6"}, {"codeid", "itemcode"}}),
                 TXmlNode("attr", {{"id", "manual"}, {"namer", W(u8"Документация")}, {"type", "5"}}),
                 TXmlNode("attr", {{"id", "link"}, {"namer", W(u8"Описание")}, {"type", "7"}})})));
  // The card of an item: "%id%" stands for the value of the item's attribute id.
  const TBuiltDocument card = BuildSampleDocument(
      {Para({Bold(W(u8"Карточка изделия"))}),
       Table(W(u8"Таблица 1 – Сведения об изделии"), {{W(u8"Параметр"), W(u8"Значение")},
                                          {W(u8"Наименование"), "%name%"},
                                          {W(u8"Обозначение"), "%designation%"},
                                          {W(u8"Код"), "%code%"},
                                          {W(u8"Документация"), "%manual%"},
                                          {W(u8"Описание"), "%link%"}})});
  // The card is saved by the document library and not by WriteFile, so its folder has to be
  // created explicitly first.
  const fs::path cardFile = Child(templ, "catalog\\RusTempl\\index.sgm");
  if (!platform::ForceDirectories(cardFile.parent_path()))
    throw EGenerate("cannot create the folder " + cardFile.parent_path().string());
  TUInOut::SaveUDocumentToPath(*card.Document, cardFile, cuKelmFormat_SGM);
}

// ---- the letter-case variant

void RenameToVariant(const fs::path& entry) {
  std::error_code ec;
  // Children are renamed before their folder, while the path in entry is still valid; the other
  // order would leave their paths pointing at the old folder name. Symbolic links are renamed
  // themselves but not entered.
  if (fs::is_directory(fs::symlink_status(entry, ec)))
    for (const fs::path& child : Entries(entry)) RenameToVariant(child);
  const std::string name = DiskName(entry);
  const std::string variant = CaseVariantName(name);
  // Names that have no other letter case, such as those made of digits, are left alone.
  if (variant != name) fs::rename(entry, Child(entry.parent_path(), variant));
}

}  // namespace

std::string CaseVariantName(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kNames[] = {
      {"PARA", "Para"},
      {"Design", "DESIGN"},
      {"index.bin", "INDEX.BIN"},
      {"main.bin", "Main.Bin"},
      {"index.sgm", "INDEX.SGM"},
      {"xdata.xml", "XData.Xml"},
      {"pict", "Pict"},
      {"pict.xml", "PICT.XML"},
      {"codific", "CODIFIC"},
      {"codific.xml", "Codific.xml"},
      {"design.xml", "Design.XML"},
      {"template", "Template"},
      {"template.xml", "TEMPLATE.XML"},
      {"catalog.xml", "Catalog.Xml"},
      {"structure.xml", "Structure.xml"},
      {"CatalogueItemMain.xml", "CATALOGUEITEMMAIN.XML"},
      {"illustration.xml", "Illustration.XML"},
  };
  // The table is searched by exact spelling, so these names get a fixed variant, often a mixed
  // one, that the general rule below would not give.
  for (const auto& [plain, variant] : kNames)
    if (name == plain) return std::string(variant);
  // Names outside the table go to capitals, so sound.wav becomes SOUND.WAV. A name already in
  // capitals would not change that way and goes to small letters instead.
  std::string upper = platform::UpperCase(name);
  if (upper != name) return upper;
  return platform::LowerCase(name);
}

TSampleResult MakeSamplePublication(const fs::path& Folder, const TSampleOptions& Options) {
  TSampleResult result;
  try {
    std::vector<std::string> names;
    // The marker records the final names, in the variant's spelling if one is wanted, while
    // PrepareFolder gets the plain ones. Its name comparisons go through SameText for both lists.
    for (const std::string& n : TopLevelNames()) names.push_back(Options.CaseVariant ? CaseVariantName(n) : n);
    PrepareFolder(Folder, TopLevelNames());
    // The marker goes first, so that a run that fails midway can be repeated.
    WriteFile(Folder / std::string(SampleMarkerName), MarkerText(names));

    const TSamplePublicationData& data = SamplePublication();
    WriteDatabase(Folder, data);
    WriteDesignFolder(Folder);
    // Renaming comes last because the writers above use the plain names throughout. It starts from
    // the four top-level entries, so the marker and the publication folder keep their names.
    if (Options.CaseVariant)
      for (const std::string& n : TopLevelNames()) RenameToVariant(Child(Folder, n));
    // Reached only when no step has thrown, so Ok never stands for a partly written folder.
    result.Ok = true;
  } catch (const EGenerate& e) {
    // This handler has to precede the general one: EGenerate is itself a std::exception and would
    // otherwise get the prefix too.
    result.Message = e.what();
  } catch (const std::exception& e) {
    result.Message = std::string("generation failed: ") + e.what();
  }
  return result;
}

const fs::path& SharedSamplePublication(bool CaseVariant) {
  static const auto make = [](bool variant) {
    // The two variants have separate folders, so making one does not clear the other.
    fs::path folder = platform::PrivateTempDir() / (variant ? "sample-publication-case" : "sample-publication");
    return MakeSamplePublication(folder, {.CaseVariant = variant}).Ok ? folder : fs::path();
  };
  // Each variant has its own static, so it is made at the first request for it and at most once
  // per process. A failure is remembered as well: later calls return the same empty path without
  // another attempt.
  if (CaseVariant) {
    static const fs::path variant = make(true);
    return variant;
  }
  static const fs::path plain = make(false);
  return plain;
}

std::string KelmTextMarkup(std::string_view Text) {
  // Builds a one-paragraph document around the text and returns its SGM form. The IDs are fixed, 1
  // for the document up to 4 for the last run, so they do not vary from call to call.
  TUPtr<TUDocument> doc = TUDocument::CreateDefault();
  doc->ID = "1";
  TUParagraph* p = doc->AddTo(doc->Parts, TUParagraph::CreateDefault());
  p->ID = "2";
  TUChars* run = p->AddTo(p->Fragments, TUChars::CreateDefault());
  run->ID = "3";
  run->Text = std::string(Text);
  run->Font = "Arial";
  run->Size = 13.333333333;
  // The paragraph is closed by a run of its own holding just a carriage return, with the same font
  // and size as the text.
  TUChars* eop = p->AddTo(p->Fragments, TUChars::CreateDefault());
  eop->ID = "4";
  eop->Text = "\r";
  eop->Font = "Arial";
  eop->Size = 13.333333333;
  // Saving to memory gives the markup as a string without a temporary file.
  platform::TMemoryStream out;
  doc->SaveToStream(out, cuKelmFormat_SGM);
  return out.Bytes();
}

}  // namespace samples
