// The catalogue package: the catalogue viewer TKavrCatalogueViewer and the builders of an item's card and of the
// catalogue's table.
//
// A catalogue is an issue section whose structure ("structure.xml", IPSection::GetCatalogueStructure) nests
// "idref" elements naming its items; each item is a document whose folder holds "CatalogueItemMain.xml":
//
//   <item item_id="P1">
//     <attr attr_id="name" attr_type="2"><v val="Pump"/></attr>            text ("2", "3"; several "v" join by blanks)
//     <attr attr_id="code" attr_type="6"><v val="2::f::..."/></attr>       a code as field states ("codeid" of the
//                                                                          template's "catalog.xml" names its layout)
//     <attr attr_id="manual" attr_type="5"><v val="manual.pdf"/></attr>    a file of the item's folder
//     <attr attr_id="doc" attr_type="7"><v val="LINK:...|DM1"/></attr>     a link
//     <attr attr_id="illustration" attr_type="1"><v schema_id="..." product_id="..."/></attr>
//   </item>
//
// The template folder holds "catalog.xml" (the attributes: "id", "namer", "type", "codeid") and the card template
// "RusTempl\index.sgm", a document in which a text "%" + attribute id + "%" stands for that attribute's value.
//
// What is read is bounded: structure nesting (kIvrelMaxDepth), the items shown (kIvrelMaxItems) and the values of
// one attribute (kIvrelMaxValues); what lies beyond is left out.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Kelm_SDK_Kelm.h"
#include "Vosk_SDK_Interface.h"
#include "XMLUnit.h"

class QTreeWidget;
class QTreeWidgetItem;

inline constexpr int kIvrelMaxDepth = 64;
inline constexpr int kIvrelMaxItems = 100000;
inline constexpr int kIvrelMaxValues = 1000;

// The name a link is shown by; empty when it has none (the link itself is shown then).
using TIvrelLinkName = std::function<std::string(const std::string& Link)>;

// Attribute types of "CatalogueItemMain.xml" and "catalog.xml".
inline constexpr const char* kAttrIllustration = "1";
inline constexpr const char* kAttrFile = "5";
inline constexpr const char* kAttrCode = "6";
inline constexpr const char* kAttrLink = "7";

// The value of an attribute element as text: its "v" children's "val"s joined by blanks; for type "6" the short
// code of the first value by the realization CodeID of Codification (the field states as stored when they cannot
// be read or there is no realization).
std::string CatalogueAttrText(const TXMLElement* Attr, const TXMLElement* Codification, const std::string& CodeID);

// The card of an item: a copy of the template "RusTempl\index.sgm" of TemplateFolder in which every "%id%" takes
// the value of the item's attribute id (Attributes: the root of its "CatalogueItemMain.xml"); with Links a type "7"
// value becomes a run linked to it, named by LinkName. The card's Folder is ItemFolder. Nil when the template is
// missing or cannot be read; the caller owns the card.
TUPtr<TUDocument> GetCatalogueItemDocument(const TXMLElement* Attributes, const std::filesystem::path& ItemFolder,
                                           const std::filesystem::path& TemplateFolder,
                                           const TXMLElement* Codification, const TIvrelLinkName& LinkName,
                                           bool Links);

// The table of a catalogue: a document of one paragraph holding a table with a column per attribute of type "2",
// "3" or "6" of the template's "catalog.xml", with Header a first row of their names ("namer"), then a row per item
// in structure order. Borders draws the cells' borders, Indent moves an item's first cell right by its depth in
// the structure, Links makes an item's first cell a link to the item ("IETM:" + ID). The columns hold no link
// values, so LinkName is not called. Nil without a structure or "catalog.xml"; the caller owns it.
TUPtr<TUDocument> GetCatalogueTable(IPDatabase& Database, const std::shared_ptr<IPSection>& Section,
                                    const std::filesystem::path& TemplateFolder, const TXMLElement* Codification,
                                    const TIvrelLinkName& LinkName, bool Header, bool Borders, bool Indent,
                                    bool Links);

// The pdtIllustration documents below a section, depth first in child order.
std::vector<std::shared_ptr<IPDocument>> CatalogueIllustrations(const std::shared_ptr<IPSection>& Section);

// The catalogue viewer: a tree of the catalogue's items (code and name) as the structure nests them; an item's
// file ("5") and link ("7") attributes are rows below it. Selecting a row raises OnItemSelected with its item's
// attributes (once per item); activating (double click or Enter) a file row raises OnOpenFile with the file's full
// name, a link row OnOpenLink.
class TKavrCatalogueViewer : public QWidget {
  Q_OBJECT

 public:
  explicit TKavrCatalogueViewer(QWidget* Owner);
  ~TKavrCatalogueViewer() override;

  // Shows the catalogue of Section (Item, when given, selected); ExpandAll opens every branch of the tree. The tree
  // shows the items' stored codes (RSRV1): TemplateFolder and Codification are not read by it.
  void Open(const std::shared_ptr<IPDatabase>& Database, const std::shared_ptr<IPSection>& Section,
            const std::filesystem::path& TemplateFolder, const TXMLElement* Codification,
            const std::shared_ptr<IPDocument>& Item, bool ExpandAll);
  // Selects the row of an item of the catalogue; another document changes nothing.
  void SelectItem(const std::shared_ptr<IPDocument>& Item);
  void Close();
  bool IsOpen() const { return open_; }

  // The catalogue's illustration documents.
  const std::vector<std::shared_ptr<IPDocument>>& Illustrations() const { return illustrations_; }
  // The item of the selected row and its attributes; nil when none.
  std::shared_ptr<IPDocument> SelectedDocument() const;
  const TXMLElement* SelectedItem() const;
  // The row of an item (by its node ID); nil when the tree has none.
  QTreeWidgetItem* RowOf(const std::string& NodeID) const;

  QTreeWidget* Tree;

  std::function<void(QObject* Sender, const std::filesystem::path& FileName)> OnOpenFile;
  std::function<std::string(QObject* Sender, const std::string& Link)> OnGetLinkName;
  std::function<void(QObject* Sender, const std::string& Link)> OnOpenLink;
  std::function<void(QObject* Sender, const TXMLElement* Item)> OnItemSelected;

 private:
  enum TRowKind { rkItem, rkFile, rkLink };
  struct TRow {
    TRowKind Kind = rkItem;
    int Item = -1;      // the item row this row belongs to (itself for an item)
    std::string Value;  // the file name or the link
  };
  struct TItem {
    std::shared_ptr<IPDocument> Document;
    std::unique_ptr<TXMLElement> Attributes;
  };

  void AddItems(const TXMLElement* element, QTreeWidgetItem* parent, int depth);
  void AddAttributeRows(int item, QTreeWidgetItem* row);
  int RowIndex(const QTreeWidgetItem* row) const;
  void CurrentChanged();
  void Activated(QTreeWidgetItem* row);

  bool open_ = false;
  std::shared_ptr<IPDatabase> database_;
  std::vector<TItem> items_;
  std::vector<TRow> rows_;
  std::unordered_map<std::string, QTreeWidgetItem*> rowByID_;
  std::vector<std::shared_ptr<IPDocument>> illustrations_;
  int selected_ = -1;  // the item last raised by OnItemSelected
};
