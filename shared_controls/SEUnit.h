// The structure-diagram editor: a publication's structure as a scrollable diagram of boxes (sections, documents,
// catalogues, soft links) joined by connector pictures and vertical lines, with small connector nodes, optional task
// and attaches buttons beside a box, expand and collapse, selection, drops onto boxes, a context menu, and a compact
// tree view of the same structure over the diagram or in a tool window. The host builds the tree through
// TSEElements; every element carries an untyped data reference of the host. Pictures come from the host's lists.
#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform_Colors.h"
#include "TDImageButtonUnit.h"

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TSEEditor;
class TSEElements;

enum TSEElementType { seSection, seSwitcher, seSoftLink, seDocument, seVirtual, sePlus, seAsterisk, seQMark, seCatalog };

bool IsBoxType(TSEElementType t);        // section, soft link, document, catalogue
bool IsContainerType(TSEElementType t);  // section, catalogue
bool IsWideNodeType(TSEElementType t);   // plus, asterisk, question mark
bool IsNarrowNodeType(TSEElementType t); // switcher, virtual

// Which list a button picture comes from.
enum TSEPictureList { seImages, seSmallImages };

class TSEElement {
 public:
  TSEElement(const TSEElement&) = delete;
  TSEElement& operator=(const TSEElement&) = delete;

  // The element's controls on the editor's canvas (the box's children move with it).
  QWidget* Box = nullptr;
  QToolButton* Button = nullptr;
  QLabel* Label = nullptr;
  QLabel* Connector = nullptr;
  QWidget* VLine = nullptr;
  QWidget* TaskPanel = nullptr;
  QToolButton* TaskButton = nullptr;
  QLabel* TaskImage = nullptr;
  QWidget* TaskShape = nullptr;
  QWidget* AttachesPanel = nullptr;
  QToolButton* AttachesButton = nullptr;
  QLabel* AttachesImage = nullptr;
  QWidget* AttachesShape = nullptr;
  QWidget* Frame = nullptr;

  int ConnectorIndex = 1;
  int X = 0, Y = 0, Height = 0;
  TSEElement* ParentElement = nullptr;
  TSEElements* Elements = nullptr;
  std::vector<TSEElement*> Children;  // owned
  TImageList* Images = nullptr;
  bool Shown = true;
  QTreeWidgetItem* Node = nullptr;
  std::string Caption;
  bool StackFirstChild = false;
  bool HasTask = false, HasAttaches = false, Expanded = false, Decomposed = true;
  bool IsModel = false, IsSchema = false, IsCID = false, IsSystem = false, IsCatalog = false;
  TSEElementType ElementType;
  void* Data = nullptr;

  // The look as drawn: the box's colour, the frame's brush (clNone: clear) and pen, the label's colour, the
  // button's picture.
  platform::TColor BoxColor() const { return BoxColor_; }
  platform::TColor FrameBrush() const { return FrameBrush_; }
  platform::TColor FramePen() const { return FramePen_; }
  platform::TColor LabelColor() const { return LabelColor_; }
  TSEPictureList ButtonList() const { return ButtonList_; }
  int ButtonPicture() const { return ButtonPicture_; }
  std::string Hint() const;

  void SetProperty_Parent(TSEElement* NewParent);
  int GetProperty_Index() const;
  void SetProperty_Index(int i);
  void Reorder(int From, int To);
  int Count() const { return static_cast<int>(Children.size()); }
  TSEElement* Child(int i) const;

  void SetProperty_Caption(const std::string& Text);
  void SetProperty_Hint(const std::string& Text);
  void SetProperty_HasTask(bool Value);
  void SetProperty_HasAttaches(bool Value);
  void SetProperty_Decomposed(bool Value);
  void SetProperty_Darker();
  void SetProperty_IsModel(bool Value);
  void SetProperty_IsSchema(bool Value);
  void SetProperty_IsCID(bool Value);
  void SetProperty_IsSystem(bool Value);
  void SetProperty_IsCatalog(bool Value);

  // Frees every child (and its subtree).
  void Clear();
  // A container with children: collapsed when expanded, children freed, the editor updated.
  void CollapseAndFreeChildren();
  // A collapsed container with children is expanded.
  void Expand();
  // The element's controls and its subtree's go to -200, -200.
  void Hide();

  // What the element's controls do (the editor's input handlers).
  void Select();
  void Activate();
  void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);

 private:
  friend class TSEElements;
  friend class TSEEditor;
  TSEElement(TSEElements* Owner, TSEElement* Parent, TSEElementType Type, void* Data);
  ~TSEElement();
  TSEEditor* Editor() const;
  void SetBoxColor(platform::TColor c);
  void SetFrameBrush(platform::TColor c);
  void SetLabelColor(platform::TColor c);
  void SetButtonPicture(TSEPictureList list, int index);
  void Draw();      // this element, then its children
  void DrawOne();   // this element only
  void PlaceTaskGroups();
  void FreeTaskGroup();
  void FreeAttachesGroup();
  void ToggleChildren();
  bool IsFirstChild() const;

  platform::TColor BoxColor_ = platform::clWhite;
  platform::TColor FrameBrush_ = platform::clNone;
  platform::TColor FramePen_ = platform::clBlack;
  platform::TColor LabelColor_ = platform::clNone;
  TSEPictureList ButtonList_ = seImages;
  int ButtonPicture_ = -1;
  bool InItems_ = true;  // still among the owner's Items (a subtree being freed leaves them at once)
};

class TSEElements {
 public:
  explicit TSEElements(TSEEditor* Editor);
  ~TSEElements();
  TSEElements(const TSEElements&) = delete;
  TSEElements& operator=(const TSEElements&) = delete;

  // None when the data is used already and the editor does not allow it; a parent outside Items is refused too.
  TSEElement* AddChild(TSEElement* Parent, TSEElementType ElementType, void* Data);
  // As AddChild, refused whenever the data is used; at Index among the parent's children (appended out of range).
  TSEElement* Insert(TSEElement* Parent, TSEElementType ElementType, void* Data, int Index);
  TSEElement* FindData(const void* Data) const;
  void Delete(TSEElement* Element);
  void Clear();
  int Count() const { return static_cast<int>(Items.size()); }
  TSEElement* Item(int i) const;
  bool Contains(const TSEElement* Element) const;
  // Whether a data reference belongs to an element already (nil never does).
  bool DataUsed(const void* Data) const;

  std::vector<TSEElement*> Items;  // the root first
  TSEEditor* Editor;

 private:
  friend class TSEElement;
  TSEElement* Create(TSEElement* Parent, TSEElementType ElementType, void* Data, int Index);
  void FreeSubtree(TSEElement* Element);
  void Unregister(const void* Data);
  std::unordered_map<const void*, int> UsedData_;
};

// Heights and positions of the diagram, from an element down.
void ReCountHeight(TSEElement* Element);
void ReCountTopLeft(TSEElement* Element);
// The canvas: 1.5 screens wide from 1024 wide screens, else 1200; a screen high.
QSize SECanvasSize(QSize Screen);

class TSEEditor : public QWidget {
  Q_OBJECT

 public:
  explicit TSEEditor(QWidget* Owner = nullptr, QSize Screen = QSize());
  ~TSEEditor() override;

  using TSEElementEvent = std::function<void(TSEEditor* Sender, TSEElement* Element)>;
  TSEElementEvent OnSelectElement, OnActivateElement, OnTaskClick, OnAttachesClick, OnPopup, OnCreateContent;
  // Source: what an in-process drag carries (platform/Platform_Drag.h).
  std::function<void(TSEEditor* Sender, void* Source, TSEElement* Element, bool& Accept)> OnDragArrived;
  std::function<void(TSEEditor* Sender, void* Source, TSEElement* Element)> OnDragDropped;

  QScrollArea* ScrollBox() const { return ScrollBox_; }
  QWidget* Canvas() const { return Canvas_; }
  QLabel* Background() const { return Background_; }
  QTreeWidget* TreeView() const { return TreeView_; }
  QWidget* TreeForm() const { return TreeForm_; }
  int TotalHeight = 0;
  bool AllowMultiExistance = false;
  TSEElements* Elements() const { return Elements_; }
  TImageList* Images() const { return Images_; }
  void SetImages(TImageList* Images) { Images_ = Images; }
  TImageList* SmallImages() const { return SmallImages_; }
  void SetSmallImages(TImageList* Images);
  QMenu* PopupMenu = nullptr;
  bool ShortView() const { return ShortView_; }
  void SetShortView(bool Value);
  TSEElement* Selected = nullptr;
  platform::TColor SelectedColor = platform::clNone;

  // Heights, positions and drawing of the whole diagram.
  void Update();
  void ShowTreeView();
  void TreeSync();
  // Suspend and resume the screen updates of the canvas and the scroll box (nested calls count).
  void DoubleBufferOn();
  void DoubleBufferOff();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TSEElement;
  void TreeFormClosed();
  bool TreeShowing() const;

  QScrollArea* ScrollBox_;
  QWidget* Holder_;
  QWidget* Canvas_;
  QLabel* Background_;
  QTreeWidget* TreeView_;
  QWidget* TreeForm_;
  TSEElements* Elements_;
  TImageList* Images_ = nullptr;
  TImageList* SmallImages_ = nullptr;
  bool ShortView_ = false;
  int Suspended_ = 0;
};
