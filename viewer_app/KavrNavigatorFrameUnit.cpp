/*
 * Shows a publication database as a tree that grows as it is opened, with a second tree for search
 * results, and reports the user's choice through OnSelect. Items carry a node cache index, which
 * NodeOf resolves against database_, so both trees must be emptied when the database changes.
 * LoadDatabase makes the root and its children; ExpandNode adds deeper levels when an item opens
 * or when SelectByID walks down to a node. Selection changes of both trees meet in TreeViewChange,
 * which suppressSelection_ silences while code rebuilds or moves things. The search buttons hand
 * SearchRoot to the host's dialog and turn the returned IDs into the second tree.
 */
#include "KavrNavigatorFrameUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "ObservedExceptions.h"
#include "Platform_QtText.h"
#include "Platform_Text.h"
#include "XMLUnit.h"

namespace {

constexpr const char* kUnit = "KavrNavigatorFrameUnit";

// Runs a handler of the event loop, handing what it raises to the exception observer.
template <class F>
void Guarded(const char* routine, F&& f) {
  GuardedCall(kUnit, routine, std::forward<F>(f));
}

// A null node and a node of another kind both give null, so callers test the result instead of
// checking the kind first.
std::shared_ptr<IPSection> AsSection(const std::shared_ptr<IPNode>& node) {
  return std::dynamic_pointer_cast<IPSection>(node);
}
std::shared_ptr<IPDocument> AsDocument(const std::shared_ptr<IPNode>& node) {
  return std::dynamic_pointer_cast<IPDocument>(node);
}

// The pictures of the tree: 0 anything, 1 data module or document, 2 publication, 3 catalogue, 4 catalogue item,
// 5 issue.
std::vector<QIcon> MakeTreeImages() {
  // The order of the pictures is a contract with GetNodeImageIndex, whose results 0 to 5 index
  // this vector directly in AddItem. A new picture needs a higher loop bound as well as a new
  // case.
  std::vector<QIcon> icons;
  for (int i = 0; i < 6; ++i) {
    QPixmap pm(16, 16);
    // A new pixmap starts with undefined contents, so it is cleared before the shapes are drawn;
    // the uncovered parts stay transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(60, 60, 60));
    switch (i) {
      case 0:  // a folder
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(1, 4, 13, 9);
        p.drawRect(1, 2, 5, 2);
        break;
      case 1:  // a sheet with lines
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 10, 13);
        // Draws three text lines, at y = 4, 7 and 10.
        for (int y = 4; y <= 11; y += 3) p.drawLine(5, y, 11, y);
        break;
      case 2:  // a book
        p.setBrush(QColor(70, 110, 180));
        p.drawRect(2, 1, 11, 13);
        p.setPen(Qt::white);
        p.drawLine(4, 4, 11, 4);
        break;
      case 3:  // a catalogue: stacked cards
        p.setBrush(QColor(120, 180, 120));
        p.drawRect(4, 1, 10, 8);
        p.drawRect(2, 4, 10, 8);
        p.drawRect(1, 7, 10, 8);
        break;
      case 4:  // an item: a gear-like square
        p.setBrush(QColor(200, 120, 60));
        p.drawEllipse(3, 3, 10, 10);
        p.setBrush(Qt::white);
        p.drawEllipse(6, 6, 4, 4);
        break;
      case 5:  // an issue: a sheet with a red corner
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 10, 13);
        p.setBrush(QColor(200, 50, 50));
        p.drawRect(9, 1, 4, 4);
        break;
    }
    // Painting ends before the pixmap is shared with the icon, so no painter is still active on it
    // at that point.
    p.end();
    icons.emplace_back(pm);
  }
  return icons;
}

}  // namespace

std::string LanguageCode(std::string_view Language) {
  static constexpr std::string_view kCodes[] = {"sx", "ra", "ru", "en", "sp", "fr"};
  // The length is tested first, so an empty text is not indexed. "3" gives "en", while "6", "03"
  // and "" fall through to "ru".
  if (Language.size() == 1 && Language[0] >= '0' && Language[0] <= '5')
    return std::string(kCodes[Language[0] - '0']);
  return "ru";
}

TKavrNavigatorFrame::TKavrNavigatorFrame(QWidget* owner) : QWidget(owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  TopToolBar = new QToolBar(this);
  TopToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  NamesButton = new QToolButton(TopToolBar);
  NamesButton->setText(QString::fromUtf8(u8"Названия"));
  NamesButton->setCheckable(true);
  NamesButton->setChecked(true);
  CodesButton = new QToolButton(TopToolBar);
  CodesButton->setText(QString::fromUtf8(u8"Коды"));
  CodesButton->setCheckable(true);
  TopToolBar->addWidget(NamesButton);
  TopToolBar->addWidget(CodesButton);
  layout->addWidget(TopToolBar);

  PageControl = new QTabWidget(this);
  TreeTabSheet = new QWidget;
  SearchTabSheet = new QWidget;
  TreeImages = MakeTreeImages();
  const auto setUpTree = [](QTreeWidget* tree) {
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setIndentation(19);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // TreeViewChange reports one node, the current item, which fits only a tree where at most one
    // item can be selected.
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setIconSize(QSize(16, 16));
  };
  TreeView = new QTreeWidget(TreeTabSheet);
  setUpTree(TreeView);
  auto* treeLayout = new QVBoxLayout(TreeTabSheet);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  treeLayout->addWidget(TreeView);

  SerchTopPanel = new QWidget(SearchTabSheet);
  auto* panelLayout = new QHBoxLayout(SerchTopPanel);
  panelLayout->setContentsMargins(2, 2, 2, 2);
  SearchButton = new QPushButton(QString::fromUtf8(u8"Поиск"), SerchTopPanel);
  CtSearchButton = new QPushButton(QString::fromUtf8(u8"Поиск в каталогах"), SerchTopPanel);
  panelLayout->addWidget(SearchButton);
  panelLayout->addWidget(CtSearchButton);
  SearchTreeView = new QTreeWidget(SearchTabSheet);
  setUpTree(SearchTreeView);
  auto* searchLayout = new QVBoxLayout(SearchTabSheet);
  searchLayout->setContentsMargins(0, 0, 0, 0);
  searchLayout->setSpacing(0);
  searchLayout->addWidget(SerchTopPanel);
  searchLayout->addWidget(SearchTreeView);

  PageControl->addTab(TreeTabSheet, QString::fromUtf8(u8"Структура"));
  PageControl->addTab(SearchTabSheet, QString::fromUtf8(u8"Поиск"));
  PageControl->setCurrentIndex(0);
  layout->addWidget(PageControl);

  // The handlers are connected last, after the tabs and button states are set up, because adding
  // the first tab already makes it current and would otherwise run PageControlChange on a
  // half-built frame.
  connect(TreeView, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* item) { Guarded("TreeViewExpanding", [&] { TreeViewExpanding(item); }); });
  // A mouse press makes the item current before it selects it, so the change is taken from the selection, with the
  // current item read then; a press on the node already selected changes nothing and raises nothing.
  for (QTreeWidget* tree : {TreeView, SearchTreeView})
    connect(tree, &QTreeWidget::itemSelectionChanged, this,
            [this, tree] { Guarded("TreeViewChange", [&] { TreeViewChange(tree, tree->currentItem()); }); });
  // clicked comes from the user's press and not from setChecked, so LoadDatabase and ButtonClick
  // can set the buttons without running these handlers again.
  connect(NamesButton, &QToolButton::clicked, this, [this] { Guarded("NamesButtonClick", [&] { NamesButtonClick(); }); });
  connect(CodesButton, &QToolButton::clicked, this, [this] { Guarded("CodesButtonClick", [&] { CodesButtonClick(); }); });
  connect(PageControl, &QTabWidget::currentChanged, this,
          [this](int) { Guarded("PageControlChange", [&] { PageControlChange(); }); });
  connect(SearchButton, &QPushButton::clicked, this,
          [this] { Guarded("SearchButtonClick", [&] { SearchButtonClick(); }); });
  connect(CtSearchButton, &QPushButton::clicked, this,
          [this] { Guarded("CtSearchButtonClick", [&] { CtSearchButtonClick(); }); });
}

TKavrNavigatorFrame::~TKavrNavigatorFrame() {
  // Either of these settings alone makes TreeViewChange return at its first test.
  suppressSelection_ = true;
  OnSelect = nullptr;
}

// The index has a meaning only in the database the item was made from, so an item must not be
// resolved after database_ has been replaced.
std::shared_ptr<IPNode> TKavrNavigatorFrame::NodeOf(const QTreeWidgetItem* TreeNode) const {
  if (!TreeNode || !database_) return nullptr;
  return database_->NodeByIndex(TreeNode->data(0, NodeIndexRole).toInt());
}

// Sections other than issues, and catalogue items, show code and name as the two buttons ask. An
// issue has a fixed form that ignores the buttons, and without status data its text is empty.
std::string TKavrNavigatorFrame::GetNodeText(const std::shared_ptr<IPNode>& Node) const {
  std::string code, name;
  const auto section = AsSection(Node);
  const auto document = AsDocument(Node);
  if ((document && document->GetDocumentType() == pdtCatalogItem) ||
      (section && section->GetSectionType() != pstDMVersion)) {
    code = Node->GetRSRV1();
    name = Node->GetName();
  } else if (section) {  // an issue
    const auto status = section->GetDMIDStat();
    if (!status) return {};
    const std::string issNo = status->GetIssNo();
    // Drops the first character of the issue number: "001" with language "3" starts the text with
    // "[01 , ". The empty case is tested apart because substr(1) throws on an empty string.
    return "[" + (issNo.empty() ? std::string() : issNo.substr(1)) + " , " + status->GetIssDate() + " , " +
           LanguageCode(status->GetLanguage()) + "]   " + Node->GetName();
  }
  std::string text;
  // With code "A1" and name "Pump", both buttons give "[A1]  Pump". With codes alone, Trim removes
  // the two blanks left at the end.
  if (CodesButton->isChecked()) text += "[" + code + "]  ";
  if (NamesButton->isChecked()) text += name;
  return platform::Trim(text);
}

// Each path ends in 0 to 5, the valid positions in TreeImages. A null node fails both casts and
// gets 0.
int TKavrNavigatorFrame::GetNodeImageIndex(const std::shared_ptr<IPNode>& Node) const {
  if (const auto section = AsSection(Node)) {
    switch (section->GetSectionType()) {
      case pstDataModule: return section->GetCType() == "#catalog" ? 3 : 1;
      case pstPublication: return 2;
      case pstDMVersion: return 5;
      default: return 0;
    }
  }
  if (const auto document = AsDocument(Node)) {
    if (document->GetDocumentType() == pdtDocument) return 1;
    if (document->GetDocumentType() == pdtCatalogItem) return 4;
  }
  return 0;
}

QTreeWidgetItem* TKavrNavigatorFrame::AddItem(QTreeWidget* tree, QTreeWidgetItem* parent,
                                              const std::shared_ptr<IPNode>& node) {
  // The constructor appends the item to its parent or tree, which then owns it, so items stand in
  // the order of the calls.
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, platform::ToQString(GetNodeText(node)));
  item->setData(0, NodeIndexRole, database_ ? database_->NodeIndex(node) : -1);
  const int image = GetNodeImageIndex(node);
  item->setData(0, ImageIndexRole, image);
  item->setIcon(0, TreeImages[static_cast<std::size_t>(image)]);
  return item;
}

void TKavrNavigatorFrame::LoadDatabase(const std::shared_ptr<IPDatabase>& Database, bool ShowCatalogueContents) {
  // The old value is put back at the end instead of false, so a caller that had already silenced
  // selections keeps them silenced.
  const bool wasSuppressed = suppressSelection_;
  suppressSelection_ = true;
  database_ = Database;
  showCatalogueContents_ = ShowCatalogueContents;
  TreeView->clear();
  // The buttons are set before any item is made, because AddItem takes its text from GetNodeText,
  // which reads them.
  CodesButton->setChecked(false);
  NamesButton->setChecked(true);
  if (database_) {
    if (const auto root = database_->GetRootSection()) {
      QTreeWidgetItem* top = AddItem(TreeView, nullptr, root);
      // The root starts with its plain name; a later press of a button rewrites it through
      // GetNodeText like the other items.
      top->setText(0, platform::ToQString(root->GetName()));
      ExpandNode(top, root, 1);
    }
  }
  // The old results must go before the tab changes. Leaving the search tab runs PageControlChange,
  // which would otherwise resolve an old item's index in the new database and select that node.
  SearchTreeView->clear();
  PageControl->setCurrentIndex(0);
  suppressSelection_ = wasSuppressed;
}

// Mirrors the XML nesting in the tree: each child's "idref" is looked up as a node, and its own
// children go under the new item. An element that names no catalogue item is skipped together with
// everything below it.
void TKavrNavigatorFrame::AddCatalogueItems(QTreeWidgetItem* parent, const TXMLElement* element) {
  if (!element || !database_) return;
  for (int i = 0; i < element->GetFCount(); ++i) {
    const TXMLElement* child = element->GetFItems(i);
    const auto node = database_->GetNodeByID(child->GetFAttr("idref"));
    const auto document = AsDocument(node);
    if (!document || document->GetDocumentType() != pdtCatalogItem) continue;
    AddCatalogueItems(AddItem(TreeView, parent, node), child);
  }
}

void TKavrNavigatorFrame::ExpandNode(QTreeWidgetItem* TreeNode, const std::shared_ptr<IPSection>& Section, int Depth) {
  if (Depth <= 0 || !TreeNode || !Section) return;
  const std::string ctype = Section->GetCType();
  if (ctype == "#dm" || ctype == "#idoc") return;  // data modules and issues are leaves
  // Children are added only to an item that has none, so repeated calls make no duplicates and can
  // still go deeper below existing children.
  if (TreeNode->childCount() == 0) {
    if (ctype == "#catalog") {
      if (showCatalogueContents_) {
        // A catalogue with a structure of its own gets its items directly beneath it. Without one,
        // each child section gets an item, and that section's structure goes below it.
        if (const TXMLElement* structure = Section->GetCatalogueStructure()) {
          AddCatalogueItems(TreeNode, structure);
        } else {
          for (int i = 0; i < Section->GetCount(); ++i) {
            const auto child = AsSection(Section->GetChildren(i));
            if (!child) continue;
            AddCatalogueItems(AddItem(TreeView, TreeNode, child), child->GetCatalogueStructure());
          }
        }
      }
    } else {
      for (int i = 0; i < Section->GetCount(); ++i) {
        // Children that are not sections get no item here.
        const auto child = AsSection(Section->GetChildren(i));
        if (child) AddItem(TreeView, TreeNode, child);
      }
    }
  }
  // A catalogue was filled to its full depth above, whatever Depth says, so there is nothing to
  // descend into.
  if (ctype == "#catalog") return;
  // Walks the tree items and not the section's children, since the two lists differ where a child
  // was left out. Depth 2 on a section adds its children and, through Depth 1, theirs; Depth 0
  // ends the recursion.
  for (int i = 0; i < TreeNode->childCount(); ++i)
    ExpandNode(TreeNode->child(i), AsSection(NodeOf(TreeNode->child(i))), Depth - 1);
}

QTreeWidgetItem* TKavrNavigatorFrame::FindTreeNode(const std::shared_ptr<IPNode>& Node) const {
  if (!Node || !database_) return nullptr;
  const int wanted = database_->NodeIndex(Node);
  // Stops here because -1 is also what AddItem stores when there is no database, so a negative
  // index could match an unrelated item.
  if (wanted < 0) return nullptr;
  std::vector<QTreeWidgetItem*> stack;
  // Pushing in reverse makes the first item come off the stack first. For A with children A1 and
  // A2, followed by B, the visit goes A, A1, A2, B.
  for (int i = TreeView->topLevelItemCount() - 1; i >= 0; --i) stack.push_back(TreeView->topLevelItem(i));
  while (!stack.empty()) {
    QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    if (item->data(0, NodeIndexRole).toInt() == wanted) return item;
    for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
  }
  return nullptr;
}

// Looks among the existing items first. If the node has none yet, its ancestors are collected and
// the tree is filled along that path until the node appears.
void TKavrNavigatorFrame::SelectByID(std::string_view ID, bool Raise) {
  if (!database_) return;
  const auto node = database_->GetNodeByID(ID);
  if (!node) return;
  QTreeWidgetItem* found = FindTreeNode(node);
  if (!found) {
    std::vector<std::shared_ptr<IPNode>> ancestors;
    for (auto p = node->GetParent(); p; p = p->GetParent()) {
      if (ancestors.size() > 10000) break;  // a parent chain that never ends
      const auto section = AsSection(p);
      // Indicator sections are left out of the path, so the walk below does not stop at one that
      // has no item.
      if (section && section->GetSectionType() == pstIndicator) continue;
      ancestors.push_back(p);
    }
    TreeView->setUpdatesEnabled(false);
    // The list runs from the nearest ancestor to the farthest, so it is read backwards, from the
    // root down. Each step fills two levels below an ancestor, which creates the item that the
    // next step looks up.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
      QTreeWidgetItem* item = FindTreeNode(*it);
      if (!item) break;
      ExpandNode(item, AsSection(*it), 2);
      found = FindTreeNode(node);
      if (found) break;
    }
    TreeView->setUpdatesEnabled(true);
  }
  // Reached with null when an ancestor had no item or the path never showed the node; the current
  // selection then stays as it was.
  if (!found) return;
  const bool wasSuppressed = suppressSelection_;
  if (!Raise) suppressSelection_ = true;
  // Opening an ancestor also runs TreeViewExpanding, which fills in missing levels, so the
  // neighbours of the path can be opened too.
  for (QTreeWidgetItem* p = found->parent(); p; p = p->parent()) p->setExpanded(true);
  TreeView->setCurrentItem(found);
  found->setSelected(true);
  TreeView->scrollToItem(found);
  suppressSelection_ = wasSuppressed;
}

void TKavrNavigatorFrame::TreeViewExpanding(QTreeWidgetItem* TreeNode) {
  // Two levels are needed: the item's own children, and theirs, because a child without children
  // shows no expander and the user could not open it.
  if (const auto section = AsSection(NodeOf(TreeNode))) ExpandNode(TreeNode, section, 2);
}

void TKavrNavigatorFrame::TreeViewChange(QTreeWidget* Tree, QTreeWidgetItem* TreeNode) {
  if (suppressSelection_ || !OnSelect) return;
  (void)Tree;
  // An item can stay current after its selection is removed, for instance by a Ctrl+click, so
  // isSelected decides whether the host gets the node or null.
  OnSelect(this, TreeNode && TreeNode->isSelected() ? NodeOf(TreeNode) : nullptr);
}

// Reports a tree's standing selection when the tab changes, as no selection signal comes then.
// Going through TreeViewChange keeps suppressSelection_ in force.
void TKavrNavigatorFrame::RaiseSelection(QTreeWidget* tree) {
  QTreeWidgetItem* item = tree->currentItem();
  TreeViewChange(tree, item);
}

// Rewrites the texts of existing items in place, leaving selection and open branches alone. Items
// made later pick up the button states in AddItem.
void TKavrNavigatorFrame::RefreshTexts() {
  for (QTreeWidget* tree : {TreeView, SearchTreeView}) {
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) stack.push_back(tree->topLevelItem(i));
    while (!stack.empty()) {
      QTreeWidgetItem* item = stack.back();
      stack.pop_back();
      if (const auto node = NodeOf(item)) item->setText(0, platform::ToQString(GetNodeText(node)));
      for (int i = 0; i < item->childCount(); ++i) stack.push_back(item->child(i));
    }
  }
}

void TKavrNavigatorFrame::ButtonClick(QToolButton* clicked) {
  // The clicked button has already changed state here. If Names was the only one down and is
  // clicked, both are up, so Names goes down again and the texts need no refresh.
  if (!NamesButton->isChecked() && !CodesButton->isChecked()) {
    clicked->setChecked(true);  // one of the two is always down
    return;
  }
  RefreshTexts();
}

void TKavrNavigatorFrame::NamesButtonClick() { ButtonClick(NamesButton); }
void TKavrNavigatorFrame::CodesButtonClick() { ButtonClick(CodesButton); }

void TKavrNavigatorFrame::PageControlChange() {
  if (PageControl->currentWidget() == SearchTabSheet) {
    RaiseSelection(SearchTreeView);
    return;
  }
  // Back on the structure tab, a selected search result is carried over to the structure tree.
  // SelectByID raises the change through the tree's own signal, hence the return before
  // RaiseSelection.
  QTreeWidgetItem* searched = SearchTreeView->currentItem();
  if (searched && searched->isSelected()) {
    if (const auto node = NodeOf(searched)) {
      SelectByID(node->GetID());
      return;
    }
  }
  RaiseSelection(TreeView);
}

std::shared_ptr<IPSection> TKavrNavigatorFrame::SearchRoot() const {
  const auto searchable = [](const std::shared_ptr<IPSection>& s) {
    return s && (s->GetSectionType() == pstSection || s->GetSectionType() == pstPublication);
  };
  // A selected data module, issue or catalogue item does not lead to the section around it; the
  // search then starts from the root item.
  QTreeWidgetItem* current = TreeView->currentItem();
  if (current && current->isSelected()) {
    const auto s = AsSection(NodeOf(current));
    if (searchable(s)) return s;
  }
  if (TreeView->topLevelItemCount() > 0) {
    const auto s = AsSection(NodeOf(TreeView->topLevelItem(0)));
    if (searchable(s)) return s;
  }
  return nullptr;
}

QTreeWidgetItem* TKavrNavigatorFrame::FindIn(QTreeWidget* tree, QTreeWidgetItem* under, std::string_view id,
                                             bool deep, const TKavrNavigatorFrame& self) {
  const auto node = self.database_ ? self.database_->GetNodeByID(id) : nullptr;
  if (!node) return nullptr;
  const int wanted = self.database_->NodeIndex(node);
  std::vector<QTreeWidgetItem*> stack;
  // With under given, the search starts at its children and does not test under itself; otherwise
  // it starts at the top level. Without deep, just that one level is compared.
  if (under) {
    for (int i = under->childCount() - 1; i >= 0; --i) stack.push_back(under->child(i));
  } else {
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) stack.push_back(tree->topLevelItem(i));
  }
  while (!stack.empty()) {
    QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    if (item->data(0, NodeIndexRole).toInt() == wanted) return item;
    if (deep)
      for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
  }
  return nullptr;
}

void TKavrNavigatorFrame::FillSearchTree(const std::vector<std::string>& IDs) {
  const bool wasSuppressed = suppressSelection_;
  suppressSelection_ = true;
  // Clearing a tree with a selected item changes the selection, which the host must not see as a
  // choice of the user.
  SearchTreeView->clear();
  suppressSelection_ = wasSuppressed;
  if (!database_) return;
  for (const std::string& id : IDs) {
    const auto section = AsSection(database_->GetNodeByID(id));
    if (!section) continue;
    const TPSectionType type = section->GetSectionType();
    if (type == pstDataModule) {
      // A data module may already stand here as the parent of an issue listed earlier, so it is
      // looked up before being added.
      if (!FindIn(SearchTreeView, nullptr, section->GetID(), true, *this)) AddItem(SearchTreeView, nullptr, section);
    } else if (type == pstDMVersion) {
      const auto dm = section->GetParent();
      if (!dm) continue;
      // A search of the top level is enough, because this method puts an issue's parent nowhere
      // else.
      QTreeWidgetItem* dmItem = FindIn(SearchTreeView, nullptr, dm->GetID(), false, *this);
      if (!dmItem) dmItem = AddItem(SearchTreeView, nullptr, dm);
      if (!FindIn(SearchTreeView, dmItem, section->GetID(), false, *this)) AddItem(SearchTreeView, dmItem, section);
    }
  }
}

void TKavrNavigatorFrame::FillCatalogueSearchTree(const std::vector<std::string>& IDs) {
  const bool wasSuppressed = suppressSelection_;
  suppressSelection_ = true;
  SearchTreeView->clear();
  suppressSelection_ = wasSuppressed;
  if (!database_) return;
  for (const std::string& id : IDs) {
    const auto node = database_->GetNodeByID(id);
    // Items added for earlier IDs stay. An ID that exists but is of another kind merely gets
    // skipped by the tests below.
    if (!node) break;
    const auto item = AsDocument(node);
    if (!item || item->GetDocumentType() != pdtCatalogItem) continue;
    const auto issue = AsSection(node->GetParent());
    // The item must sit directly in an issue, and the issue in a data module, since these two
    // nodes become the levels above it.
    if (!issue || issue->GetSectionType() != pstDMVersion) continue;
    const auto dm = AsSection(issue->GetParent());
    if (!dm || dm->GetSectionType() != pstDataModule) continue;
    // Items of the same issue share its branch: two hits in one issue give one data module, one
    // issue and two items below.
    QTreeWidgetItem* dmItem = FindIn(SearchTreeView, nullptr, dm->GetID(), true, *this);
    if (!dmItem) dmItem = AddItem(SearchTreeView, nullptr, dm);
    QTreeWidgetItem* issueItem = FindIn(SearchTreeView, dmItem, issue->GetID(), false, *this);
    if (!issueItem) issueItem = AddItem(SearchTreeView, dmItem, issue);
    AddItem(SearchTreeView, issueItem, node);
  }
}

void TKavrNavigatorFrame::SearchButtonClick() {
  if (!OnTextSearch) return;
  const auto root = SearchRoot();
  if (!root) return;
  const auto ids = OnTextSearch(root);
  // A cancelled dialog leaves the earlier results standing, while an empty list clears them.
  if (ids) FillSearchTree(*ids);
}

// Takes the same steps as SearchButtonClick, but the IDs name catalogue items, so the three-level
// filling is used.
void TKavrNavigatorFrame::CtSearchButtonClick() {
  if (!OnCatalogueSearch) return;
  const auto root = SearchRoot();
  if (!root) return;
  const auto ids = OnCatalogueSearch(root);
  if (ids) FillCatalogueSearchTree(*ids);
}
