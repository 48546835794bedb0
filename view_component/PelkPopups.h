// The view engine's resource holder: a form that is never shown. Each engine makes one at construction and frees
// it at destruction. It holds the thirteen context menus of the view with the 48 pictures of their items, the
// attachment icons with the list that maps file extensions to them and the two pictures the engine copies (the
// picture of a missing image and the float anchor), all drawn here, and the engine's objects the menus act on.
//
// A builder prepares the menu for what was clicked (lending it the anchoring submenu and the link items), shows it
// through the dialog service under the menu's name (the answer is the chosen item's number, 0 for none; see
// ItemNumber), takes the lent items back and only then runs the chosen item's handler.
#pragma once

#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut.h"
#include "Platform_Colors.h"

class QAction;
class QMenu;

class TResourceForm {
 public:
  using TSender = void*;
  using THandler = void (TResourceForm::*)(TSender Sender);

  // One item of the extension list: the caption (an upper-case extension without the dot; three blanks stand for
  // any other extension) and the index of its icon.
  struct TIconItem {
    std::string Caption;
    int ImageIndex = 0;
  };

  // The items of one block menu; nil where the menu has no such item.
  struct TBlockMenu {
    QMenu* Menu = nullptr;
    QAction *FramingOpt = nullptr, *SizeOpt = nullptr, *AnchorFloatOpt = nullptr, *ToTableOpt = nullptr,
            *SaveAsOpt = nullptr, *ChangeFileOpt = nullptr, *ActivateOpt = nullptr, *CutOpt = nullptr,
            *CopyOpt = nullptr, *DeleteOpt = nullptr, *AutoStartSep = nullptr, *AutoStartOpt = nullptr;
  };

  static constexpr int IconCount = 26;
  static constexpr int IconSize = 32;
  static constexpr int MenuImageCount = 48;
  static constexpr int MenuImageSize = 16;

  TResourceForm();
  ~TResourceForm();
  TResourceForm(const TResourceForm&) = delete;
  TResourceForm& operator=(const TResourceForm&) = delete;

  const std::string Caption = "ResourceForm";
  // 48 pictures of 16 x 16 pixels shown by the menu items.
  std::array<QImage, MenuImageCount> MenuImages;
  // 26 icons of 32 x 32 pixels, one per kind of attached file.
  std::array<QImage, IconCount> IconsImgs;
  // The 35 items in stored order.
  std::vector<TIconItem> IconsLst;
  QImage DefaultBitmapImg;  // 28 x 30
  QImage AnchorBitmapImg;   // 9 x 11

  // ---- The menus (owned by the form) ----
  QMenu *CellsPopup = nullptr, *TablePopup = nullptr, *CharsPopup = nullptr, *AnchorFloatPopup = nullptr,
        *FragmentPopup = nullptr, *InsertPopup = nullptr;
  TBlockMenu ImageMenu, AttachMenu, ACISMenu, VRMLMenu, VideoMenu, EquationMenu, ControlMenu;
  QMenu *ImagePopup = nullptr, *AttachPopup = nullptr, *ACISPopup = nullptr, *VRMLPopup = nullptr,
        *VideoPopup = nullptr, *EquationPopup = nullptr, *ControlPopup = nullptr;
  QAction *CellsDlgOpt = nullptr, *CellsSizeDlgOpt = nullptr, *CellsUniteOpt = nullptr, *CellsBreakOpt = nullptr,
          *CellsDelRowsOpt = nullptr, *CellsDelColsOpt = nullptr, *CellsClearOpt = nullptr, *CellsCutOpt = nullptr,
          *CellsCopyOpt = nullptr, *CellsPrintOpt = nullptr;
  QAction *TableSizeOpt = nullptr, *TableFramingDlgOpt = nullptr, *TableInsertRowOpt = nullptr,
          *TableInsertColOpt = nullptr, *TableAnchorFloatOpt = nullptr, *TableCutOpt = nullptr, *TableCopyOpt = nullptr,
          *TableDeleteOpt = nullptr;
  QAction *CharsParaDlgOpt = nullptr, *CharsClearOpt = nullptr, *CharsCutOpt = nullptr, *CharsCopyOpt = nullptr,
          *CharsPasteOpt = nullptr, *CharsPrintOpt = nullptr;
  QAction *AnchorFloatOpt = nullptr, *FloatLeftOpt = nullptr, *FloatRightOpt = nullptr, *FloatNoneSep = nullptr,
          *FloatNoneOpt = nullptr;
  QAction *LineMenuItem = nullptr, *FragmentMakeLinkOpt = nullptr, *FragmentClearLinkOpt = nullptr;
  QAction *InsertValueOpt = nullptr, *InsertConRefOpt = nullptr;

  // ---- Fields (the form owns none of the objects they name) ----
  std::uint8_t LinkContext = 0;  // 0 the selection, 1 the fragment at the caret, 2 Target
  TUCursorPos* UCursorPos = nullptr;
  TUSelection* USelection = nullptr;
  TUEdit* UEdit = nullptr;
  TUInOut* UInOut = nullptr;
  bool DBOnline = false;
  bool ReadOnly = false;
  double MinSize = 10.0;
  TUChars* DefaultUChars = nullptr;
  TUParagraph* DefaultUParagraph = nullptr;
  platform::TColor LinkTextColor = platform::clHighlight;
  bool LinkUnderline = true;
  TUBlock* Target = nullptr;
  int TargetRow = -1;
  int TargetCol = -1;
  TUCell* Cell1 = nullptr;
  TUCell* Cell2 = nullptr;
  // The screen point the last menu opened at.
  int MenuX = 0, MenuY = 0;

  // ---- Hooks (the engine assigns them) ----
  std::function<void(TSender Sender, TUCell* Cell1, TUCell* Cell2)> OnPopupChanged;
  std::function<void(TSender Sender, std::string& Link)> OnMakeLink;
  std::function<void(TSender Sender, const std::string& Link)> OnGotoLink;
  std::function<void(TSender Sender, TUBlock* Block)> OnSaveAs;
  std::function<void(TSender Sender, TUBlock* Block)> OnChangeFile;
  std::function<void(TSender Sender, TUAttach* Attach)> OnActivateAttach;
  std::function<void(TSender Sender, TUImage* Image)> OnActivateImage;
  std::function<void(TSender Sender)> OnInsertValue;
  std::function<void(TSender Sender)> OnInsertConRef;
  std::function<void(TSender Sender)> OnPrint;
  std::function<void(TSender Sender, const std::string& ActionType)> OnNeedToBackup;
  std::function<void()> OnPaste, OnCut, OnCopy, OnClear;
  std::function<void(TUBlock* Block, bool& Selected, bool Update)> OnSelectUBlock;

  // ---- Builders (X, Y: the screen point at which the menu opens) ----
  // Row and Col: where a row and a column would be inserted; -1 none.
  void ExecuteTablePopup(int X, int Y, TUTable* Table, int Row, int Col);
  void ExecuteCellsPopup(int X, int Y, TUCell* ACell1, TUCell* ACell2);
  // Selection: a range selection, or nil for the caret.
  void ExecuteCharsPopup(int X, int Y, TUSelection* Selection);
  void ExecuteBlockPopup(int X, int Y, TUBlock* Block);
  void ExecuteInsertPopup(int X, int Y);

  // ---- Item handlers (Sender: the item, or nil when the engine runs one directly) ----
  void CellsDlgOptClick(TSender Sender);
  void CellsSizeDlgOptClick(TSender Sender);
  void CellsUniteOptClick(TSender Sender);
  void CellsBreakOptClick(TSender Sender);
  void CellsDelRowsOptClick(TSender Sender);
  void CellsDelColsOptClick(TSender Sender);
  void CellsPrintOptClick(TSender Sender);
  void TableSizeOptClick(TSender Sender);
  void BlockSizeOptClick(TSender Sender);
  void BlockFramingOptClick(TSender Sender);
  void TableInsertRowOptClick(TSender Sender);
  void TableInsertColOptClick(TSender Sender);
  void BlockCutOptClick(TSender Sender);
  void BlockCopyOptClick(TSender Sender);
  void BlockDeleteOptClick(TSender Sender);
  void SaveAsOptClick(TSender Sender);
  void ChangeFileOptClick(TSender Sender);
  void ImageActivateOptClick(TSender Sender);
  void AttachActivateOptClick(TSender Sender);
  void AutoStartOptClick(TSender Sender);
  void FloatLeftOptClick(TSender Sender);
  void FloatRightOptClick(TSender Sender);
  void FloatNoneOptClick(TSender Sender);
  void BlockPutToTableOptClick(TSender Sender);
  void CharsParaDlgOptClick(TSender Sender);
  void CharsPrintOptClick(TSender Sender);
  void FragmentMakeLinkOptClick(TSender Sender);
  void FragmentClearLinkOptClick(TSender Sender);
  void InsertValueOptClick(TSender Sender);
  void InsertConRefOptClick(TSender Sender);
  void KernelClear(TSender Sender);
  void KernelCut(TSender Sender);
  void KernelCopy(TSender Sender);
  void KernelPaste(TSender Sender);

  // ---- Supporting operations ----
  // Item moves from Source's items to the end of Dest's when it is among Source's; otherwise nothing.
  static void MoveMenuItem(QMenu* Source, QMenu* Dest, QAction* Item);
  // The link items go back from Menu to FragmentPopup.
  void RestoreFragmentPopup(QMenu* Menu);
  static int VisibleCount(const QMenu* Menu);
  // The link common to all fragments of the range (empty when they differ); NoLink: every fragment's link is empty.
  static std::string GetOverallLink(const TUSelection* Selection, bool& NoLink);
  void AdjustAnchorFloatMenu(const TUBlock* Block);
  // The block menu of Block's class; nil for a class without menu.
  TBlockMenu* BlockMenuOf(const TUBlock* Block);

  // The number that names an item in a menu's answer (1-based; 0 for nil or an item of another form).
  int ItemNumber(const QAction* Item) const;
  // The captions a person sees in Menu, in order: hidden items left out, and separators that would stand first,
  // last or next to another separator dropped ("-" for a separator). A submenu's caption is followed by its own
  // shown items, each prefixed with "> ".
  static std::vector<std::string> ShownCaptions(const QMenu* Menu);
  // The shown item of Menu or its submenus with the caption (UTF-8); nil when none.
  static QAction* ShownItem(const QMenu* Menu, const std::string& Caption);
  // Puts the anchoring submenu at Place's index in Menu, and back to AnchorFloatPopup (Place again in Menu).
  void LendAnchorFloat(QMenu* Menu, QAction* Place);
  void RestoreAnchorFloat(QMenu* Menu, QAction* Place);
  // Sets an item's radio mark; setting it clears the marks of the others of its group.
  void SetChecked(QAction* Item, bool Checked);

 private:
  struct TItem {
    QAction* Action;
    THandler Handler;
  };
  QMenu* NewMenu(const char* Name);
  QAction* AddItem(QMenu* Menu, const char* Name, const char* Caption, int Image, THandler Handler);
  QAction* AddSeparator(QMenu* Menu, const char* Name);
  void BuildMenus();
  void BuildBlockMenu(TBlockMenu& M, const char* Prefix, const char* FramingCaption, int FramingImage, bool Size,
                      bool ToTable, int SaveAsImage, int ChangeFileImage, const char* ChangeFileName,
                      const char* ActivateCaption, THandler ActivateHandler, const char* DeleteCaption,
                      int DeleteImage, bool AutoStart);
  // Shows Menu and gives the chosen item's handler (nil for none).
  TItem* RunMenu(QMenu* Menu, int X, int Y);
  void RunHandler(TItem* Item);
  // Lends the link items to Menu: the separator when Menu shows something, then the given items.
  void LendLinkItems(QMenu* Menu, std::initializer_list<QAction*> Items);
  // Applies the link or the clear values over Selection.
  void SetLinkAttrs(TUSelection* Selection, const std::string& Link, bool Clear);
  void Changed(TSender Sender, TUCell* A, TUCell* B);
  void SetTargetFloat(const QAction* Mark, TUFloatType Float);
  void DeleteCellLines(bool Rows);
  void Backup(const std::string& ActionType);

  std::vector<std::unique_ptr<QMenu>> menus_;
  std::vector<TItem> items_;
  std::vector<std::vector<QAction*>> radioGroups_;
};
