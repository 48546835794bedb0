// The publication navigator: the sections of the publication as a tree filled lazily as the user expands it, the
// results of a search as a second tree, and one selection event for the host. Tree items never hold database
// nodes: an item's data is the node's position in the database's node cache (NodeIndex), turned back into the node
// with NodeByIndex when needed.
#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vosk_SDK_Interface.h"

class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TXMLElement;

// The short code of an issue's language index: "0" "sx", "1" "ra", "2" "ru", "3" "en", "4" "sp", "5" "fr"; any
// other text, also no number, "ru".
std::string LanguageCode(std::string_view Language);

class TKavrNavigatorFrame : public QWidget {
  Q_OBJECT

 public:
  // The data role of a tree item holding its node's cache position, and the one holding its image index.
  static constexpr int NodeIndexRole = Qt::UserRole;
  static constexpr int ImageIndexRole = Qt::UserRole + 1;

  explicit TKavrNavigatorFrame(QWidget* owner = nullptr);
  ~TKavrNavigatorFrame() override;

  // Raised for every selection of either tree; Node is nil when nothing is selected.
  std::function<void(QObject* Sender, const std::shared_ptr<IPNode>& Node)> OnSelect;
  // The search dialogs: given the search root they answer a list of node IDs, or nullopt when the user cancelled.
  // Unset, the search buttons do nothing.
  using TSearchDialog = std::function<std::optional<std::vector<std::string>>(const std::shared_ptr<IPSection>& Root)>;
  TSearchDialog OnTextSearch, OnCatalogueSearch;

  // Fills the structure tree anew: the root and its children, names shown, codes not.
  void LoadDatabase(const std::shared_ptr<IPDatabase>& Database, bool ShowCatalogueContents);
  // Selects the item of that node, opening the path to it; nothing for a node the tree cannot show. With Raise off
  // the selection raises no OnSelect (the window shows the node itself).
  void SelectByID(std::string_view ID, bool Raise = true);
  std::string GetNodeText(const std::shared_ptr<IPNode>& Node) const;
  int GetNodeImageIndex(const std::shared_ptr<IPNode>& Node) const;
  // Adds the shown children of Section under TreeNode when it has none yet, down to Depth levels.
  void ExpandNode(QTreeWidgetItem* TreeNode, const std::shared_ptr<IPSection>& Section, int Depth);
  // The first structure-tree item, in tree order, whose node has Node's ID; nil when none.
  QTreeWidgetItem* FindTreeNode(const std::shared_ptr<IPNode>& Node) const;
  // The node of an item (either tree); nil for nil.
  std::shared_ptr<IPNode> NodeOf(const QTreeWidgetItem* TreeNode) const;

  // Where a search starts: the selected structure item when it is a section of type pstSection or
  // pstPublication, else the root item when it is one; nil when no search can start.
  std::shared_ptr<IPSection> SearchRoot() const;
  // The search tree from a text search's answer: data modules at the top level, issues under their data module,
  // each once; other IDs ignored.
  void FillSearchTree(const std::vector<std::string>& IDs);
  // The search tree from a catalogue search's answer: data module, issue, item; an ID of no node ends the filling.
  void FillCatalogueSearchTree(const std::vector<std::string>& IDs);

  // Handlers.
  void TreeViewExpanding(QTreeWidgetItem* TreeNode);
  void TreeViewChange(QTreeWidget* Tree, QTreeWidgetItem* TreeNode);
  void NamesButtonClick();
  void CodesButtonClick();
  void PageControlChange();
  void SearchButtonClick();
  void CtSearchButtonClick();

  const std::shared_ptr<IPDatabase>& Database() const { return database_; }

  QToolBar* TopToolBar;
  QToolButton* NamesButton;
  QToolButton* CodesButton;
  QTabWidget* PageControl;
  QWidget* TreeTabSheet;
  QWidget* SearchTabSheet;
  QTreeWidget* TreeView;
  QWidget* SerchTopPanel;
  QPushButton* SearchButton;
  QPushButton* CtSearchButton;
  QTreeWidget* SearchTreeView;
  std::vector<QIcon> TreeImages;

 private:
  // A new item for a node (text, data, image) under parent, or at the top level of tree when parent is nil.
  QTreeWidgetItem* AddItem(QTreeWidget* tree, QTreeWidgetItem* parent, const std::shared_ptr<IPNode>& node);
  void AddCatalogueItems(QTreeWidgetItem* parent, const TXMLElement* element);
  void RaiseSelection(QTreeWidget* tree);
  void RefreshTexts();
  void ButtonClick(QToolButton* clicked);
  static QTreeWidgetItem* FindIn(QTreeWidget* tree, QTreeWidgetItem* under, std::string_view id, bool deep,
                                 const TKavrNavigatorFrame& self);

  std::shared_ptr<IPDatabase> database_;
  bool showCatalogueContents_ = false;
  bool suppressSelection_ = false;
};
