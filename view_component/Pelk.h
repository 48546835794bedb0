// The view component's face `TPelk`: the widget hosts place on their forms to show one document. It builds the
// engine (`TPelkKernel`) and the visible parts (a panel carrying the paint box, two scroll bars), implements the
// engine's surfaces on Qt widgets, publishes the engine's settings and events, forwards its methods and keeps three
// events of its own. Also the Qt side of the surfaces: the scroll-bar mirror with the class library's semantics, the
// paint box that copies the engine's finished frame, and the panel.
#pragma once

#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "PelkKernels.h"
#include "Platform_Colors.h"
#include "Platform_Keys.h"

class QMimeData;

// The values of a scroll bar as the class library keeps them: positions run from Min to Max - PageSize + 1 (to Max
// without a page size).
struct TPelkScrollBarValues {
  int Min = 0, Max = 100, Position = 0, PageSize = 0;
  int SmallChange = 1, LargeChange = 1;
  bool Enabled = true, Visible = true;
};

// Qt's range of a bar with those values: its maximum is the highest position, Max - PageSize + 1 (Max without a page
// size), never below Min.
int QtScrollBarMaximum(const TPelkScrollBarValues& Values);

// Gives the Qt bar those values (range, page step = PageSize, single step, position, enabled, shown) with its
// signals blocked, so that fitting a bar never reports a scroll.
void MirrorScrollBar(QScrollBar& Bar, const TPelkScrollBarValues& Values);

// An engine scroll bar shown by a QScrollBar: every change of the engine's values is mirrored into the widget, and a
// user's scroll of the widget comes back as the engine bar's Scroll. The thickness (Size) is placed by the
// component's Resize.
class TPelkQtScrollBar : public TPelkScrollBar {
 public:
  TPelkQtScrollBar(bool Vertical, QWidget* Parent);
  QScrollBar* const Widget;  // a child of the component
  TPelkScrollBarValues Values() const;
  void Changed() override;

 private:
  int lastAction_ = QAbstractSlider::SliderNoAction;
};

class TPelk;

// The paint box's widget: shows the engine's last frame and hands the mouse to the component.
class TPelkPaintWidget : public QWidget {
 public:
  TPelkPaintWidget(TPelk* Owner, QWidget* Parent);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  // Drops of objects dragged within the process, answered by the engine.
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dragLeaveEvent(QDragLeaveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  TPelk* owner_;
};

// The engine's paint box on that widget. A frame is copied at once (a synchronous repaint), or from paintEvent when
// Qt asks.
class TPelkQtPaintBox : public TPelkPaintBox {
 public:
  TPelkQtPaintBox(TPelk* Owner, QWidget* Parent);
  TPelkPaintWidget* const Widget;
  void DrawFrame(const QImage& Frame) override;
  void Refresh() override;
  void Changed() override;
  void SetCursor(int Cursor) override;
  bool CursorPos(int& X, int& Y) override;
  void StartLinkDrag(const std::string& Link) override;

  // Set while paintEvent asks the engine for its frame.
  bool InPaint = false;

 private:
  TPelk* owner_;
};

// The engine's panel: the widget that carries the paint box and the embedded controls.
class TPelkQtPanel : public TPelkPanel {
 public:
  explicit TPelkQtPanel(QWidget* Parent);
  QWidget* const Widget;
  QWidget* ControlParent() override { return Widget; }
  void Changed() override;
  void ScreenOrigin(int& X, int& Y) override;
  void ScreenSize(int& Width, int& Height) override;
};

// The size and border of tables made by the create-table commands, written through to the engine.
enum TPelkBorderType { btNone, btSingle, btDouble };
TUBorderType PelkBorderTypeToTUBorderType(TPelkBorderType Value);
TPelkBorderType TUBorderTypeToPelkBorderType(TUBorderType Value);  // anything else btSingle

class TPelkTableDefaults {
 public:
  // Binds a kernel (not owned) and copies all seven values into it.
  void SetPelkKernel(TPelkKernel* Kernel);
  TPelkKernel* PelkKernel() const { return kernel_; }
  // Copies the seven values through the setters.
  void Assign(const TPelkTableDefaults& Source);

  int ColsCount() const;
  int RowsCount() const;
  double ColsWidth() const;
  double RowsHeight() const;
  TPelkBorderType BorderType() const;
  double BorderWidth() const;
  platform::TColor BorderColor() const;
  void SetColsCount(int Value);
  void SetRowsCount(int Value);
  void SetColsWidth(double Value);
  void SetRowsHeight(double Value);
  void SetBorderType(TPelkBorderType Value);
  void SetBorderWidth(double Value);
  void SetBorderColor(platform::TColor Value);

 private:
  // Each getter first takes the kernel's value when one is bound.
  void Refresh() const;
  TPelkKernel* kernel_ = nullptr;
  mutable int colsCount_ = 1, rowsCount_ = 1;
  mutable double colsWidth_ = 100.0, rowsHeight_ = 20.0;
  mutable TPelkBorderType borderType_ = btSingle;
  mutable double borderWidth_ = 1.0;
  mutable platform::TColor borderColor_ = platform::clBlack;
};

using TPelkProcessKeyDownHandler = TPelkProcessKeyDownEvent;

// Accessors of a published setting: a kernel field read and written directly, or written through its setter.
#define PELK_FIELD(Type, Name)                     \
  Type Name() const { return Kernel->Name; }       \
  void Set##Name(Type Value) { Kernel->Name = Value; }
#define PELK_SETTING(Type, Name)               \
  Type Name() const { return Kernel->Name; }   \
  void Set##Name(Type Value) { Kernel->Set##Name(Value); }
#define PELK_COLOR(Name)                                                       \
  platform::TColor Name() const { return TUColorToTColor(Kernel->Name); }      \
  void Set##Name(platform::TColor Value) { Kernel->Set##Name(TColorToTUColor(Value)); }
// A published event that lives in the kernel.
#define PELK_EVENT(Type, Name) \
  Type& Name() { return Kernel->Name; }

class TPelk : public QWidget {
 public:
  explicit TPelk(QWidget* Owner = nullptr);
  ~TPelk() override;

  // The engine; created before anything else of the component, freed after the table defaults.
  const std::unique_ptr<TPelkKernel> Kernel;

  static std::string BuildInfo() { return "1933.RC2"; }

  // ---- Layout ----------------------------------------------------------------------------------------------------
  // The paint box takes the component's size less the shown bars; the bars go to the right and bottom edges; the
  // panel takes the paint box's bounds (the engine relays out through the panel); then OnPelkResize. Called
  // directly by the engine when a bar appears or goes, so a hidden component lays out too.
  void Resize();
  // New bounds, laid out at once.
  void SetBounds(int Left, int Top, int Width, int Height);

  // ---- The component's own events (the component is their Sender) -------------------------------------------------
  TPelkProcessKeyDownEvent OnProcessKeyDown;
  TPelkCreateControl OnCreateControl;
  TPelkResizeEvent OnPelkResize;
  void ProcessKeyDown(TPelkSender Sender, platform::TKeyWord Key, platform::TShiftState Shift, bool& KeyProcessed);
  void CreateControl(TPelkSender Sender, TUControl* UControl, bool ReadOnly, QWidget*& Control);
  void RequestFocus();

  // The drag of a link out of the view. It runs QDrag with the engine's drag object (a TPelkDragLink, the source a
  // drop target in this process receives), the link under PelkDragLinkMimeType and as text, unless a runner is set,
  // which then gets the data instead (tests, hosts with their own drag). The object lives until the next drag.
  std::function<void(std::unique_ptr<QMimeData> Data)> LinkDragRunner;
  void StartLinkDrag(const std::string& Link);

  // ---- Surfaces --------------------------------------------------------------------------------------------------
  TPelkQtPanel& Panel() { return *panel_; }
  TPelkQtPaintBox& PaintBox() { return *paintBox_; }
  TPelkQtScrollBar& HorzScrollBar() { return *horzBar_; }
  // Published read-only.
  TPelkQtScrollBar& VertScrollBar() { return *vertBar_; }

  // ---- Published settings ----------------------------------------------------------------------------------------
  PELK_FIELD(bool, PageSkipBlank)
  PELK_SETTING(int, PageBreaksMode)
  PELK_SETTING(double, PageWidthMM)
  PELK_SETTING(double, PageHeightMM)
  PELK_SETTING(double, PageTopMarginMM)
  PELK_SETTING(double, PageBottomMarginMM)
  PELK_SETTING(double, PageLeftMarginMM)
  PELK_SETTING(double, PageRightMarginMM)
  PELK_FIELD(bool, PageFlipOddMargins)
  PELK_SETTING(double, PageScale)
  PELK_FIELD(bool, PageSyncHiddenChars)
  PELK_FIELD(int, PageStartNumber)
  PELK_FIELD(bool, PageUseTemplates)
  PELK_FIELD(double, EvenScale)
  PELK_FIELD(double, EvenTopMarginMM)
  PELK_FIELD(double, EvenBottomMarginMM)
  PELK_FIELD(double, EvenLeftMarginMM)
  PELK_FIELD(double, EvenRightMarginMM)
  PELK_FIELD(double, OddScale)
  PELK_FIELD(double, OddTopMarginMM)
  PELK_FIELD(double, OddBottomMarginMM)
  PELK_FIELD(double, OddLeftMarginMM)
  PELK_FIELD(double, OddRightMarginMM)
  PELK_COLOR(BgColor)
  PELK_COLOR(GlassColor)
  PELK_COLOR(PageBreakColor)
  PELK_SETTING(int, PageBreakPitch)
  PELK_SETTING(int, CaptureWidth)
  PELK_SETTING(double, MinSize)
  PELK_FIELD(int, MouseMoveThreshold)
  PELK_SETTING(bool, DrawFrames)
  PELK_SETTING(bool, DrawSpaces)
  PELK_SETTING(bool, DrawEOPs)
  PELK_SETTING(bool, DrawAnchors)
  PELK_SETTING(char, SpaceChar)
  PELK_SETTING(char, EOPChar)
  PELK_SETTING(char, NbspChar)
  PELK_SETTING(double, Scale_PPL)
  PELK_SETTING(double, PixelsPerInch)
  PELK_SETTING(std::string, ClipboardPath)
  PELK_SETTING(bool, DBOnline)
  PELK_SETTING(double, MainTopMargin)
  PELK_SETTING(double, MainBottomMargin)
  PELK_SETTING(double, MainLeftMargin)
  PELK_SETTING(double, MainRightMargin)
  PELK_SETTING(double, LeftMargin)
  PELK_SETTING(double, RightMargin)
  PELK_SETTING(double, TextIndent)
  PELK_SETTING(std::int64_t, MaxBitmapMem)
  PELK_SETTING(std::string, DefaultFontName)
  PELK_SETTING(double, DefaultFontSize)
  std::string SpecialFontList() const { return Kernel->GetSpecialFontList(); }
  void SetSpecialFontList(const std::string& CommaText) { Kernel->SetSpecialFontList(CommaText); }
  PELK_SETTING(std::uint8_t, FontCharSet)
  PELK_SETTING(std::string, AttachFontName)
  PELK_SETTING(double, AttachFontSize)
  PELK_SETTING(bool, DrawAttachName)
  PELK_FIELD(platform::TColor, LinkTextColor)
  PELK_FIELD(bool, LinkUnderline)
  // The developer panel and keys (off by default).
  PELK_SETTING(bool, DeveloperMode)
  PELK_SETTING(int, CursorBlinkRate)
  PELK_SETTING(int, MouseScrollRate)
  PELK_FIELD(int, DefaultFormat)
  TPelkTableDefaults& TableDefaults() { return *tableDefaults_; }
  void SetTableDefaults(const TPelkTableDefaults& Value) { tableDefaults_->Assign(Value); }
  PELK_FIELD(bool, TextSubstBreakLinks)
  PELK_FIELD(bool, TextSubstExpandSel)
  int CompareDocChange() const { return Kernel->CompareDocChange; }
  void SetCompareDocChange(int Value) { Kernel->SetCompareDocChange(Value); }
  std::string AudioExtList() const { return Kernel->GetAudioExtList(); }
  void SetAudioExtList(const std::string& CommaText) { Kernel->SetAudioExtList(CommaText); }
  PELK_FIELD(bool, UseCellHighlight)
  PELK_FIELD(std::uint8_t, KeyMapping)
  PELK_FIELD(std::string, HintedObjectList)
  // The active cell's ID: "---" for the no-cell marker, '' for none.
  std::string ActiveCell() const;
  void SetActiveCell(const std::string& Value) { Kernel->SetActiveCell(Value); }
  PELK_SETTING(std::uint8_t, ActiveCellMode)
  PELK_SETTING(bool, ReadOnlySelection)
  PELK_FIELD(bool, BlockUpdateVisuals)
  PELK_SETTING(std::string, RevisionActive)
  PELK_SETTING(bool, RevisionDrawActive)
  PELK_SETTING(bool, RevisionDrawNonActive)
  PELK_COLOR(RevisionColorActive)
  PELK_COLOR(RevisionColorNonActive)
  PELK_SETTING(double, RevisionLineOffset)
  PELK_SETTING(double, RevisionLineWidth)
  PELK_SETTING(bool, DrawSourceBackground)

  // ---- Published events that live in the kernel (fired with the kernel as Sender) ----------------------------------
  PELK_EVENT(TPelkWishToOpenParaEvent, OnWishToOpenPara)
  PELK_EVENT(TPelkWishToMakeLinkEvent, OnWishToMakeLink)
  PELK_EVENT(TPelkWishToOpenFileEvent, OnWishToOpenImage)
  PELK_EVENT(TPelkWishToOpenFileEvent, OnWishToOpenVideo)
  PELK_EVENT(TPelkWishToOpenFileEvent, OnWishToOpenAttach)
  PELK_EVENT(TPelkRequestParaEvent, OnRequestPara)
  PELK_EVENT(TPelkFileSaveAsEvent, OnImageSaveAs)
  PELK_EVENT(TPelkFileChangeEvent, OnImageChange)
  PELK_EVENT(TPelkFileSaveAsEvent, OnAttachSaveAs)
  PELK_EVENT(TPelkFileChangeEvent, OnAttachChange)
  PELK_EVENT(TPelkFileSaveAsEvent, OnACISSaveAs)
  PELK_EVENT(TPelkFileChangeEvent, OnACISChange)
  PELK_EVENT(TPelkFileSaveAsEvent, OnVRMLSaveAs)
  PELK_EVENT(TPelkFileChangeEvent, OnVRMLChange)
  PELK_EVENT(TPelkFileSaveAsEvent, OnVideoSaveAs)
  PELK_EVENT(TPelkFileChangeEvent, OnVideoChange)
  PELK_EVENT(TPelkDragArrivedEvent, OnDragArrived)
  PELK_EVENT(TPelkDragDroppedEvent, OnDragDropped)
  PELK_EVENT(TPelkTargetMouseEvent, OnTargetMouseOver)
  PELK_EVENT(TPelkTargetMouseEvent, OnTargetMouseOut)
  PELK_EVENT(TPelkRequestTextSubstEvent, OnRequestTextSubst)
  PELK_EVENT(TPelkNeedToBackupEvent, OnNeedToBackup)
  PELK_EVENT(TPelkUpdateFieldEvent, OnUpdateField)
  PELK_EVENT(TPelkSetListMarkerEvent, OnSetListMarker)
  PELK_EVENT(TPelkScrollEvent, OnScroll)
  PELK_EVENT(TPelkDocumentChangedEvent, OnDocumentChanged)
  PELK_EVENT(TPelkGetFieldHintEvent, OnGetFieldHint)
  PELK_EVENT(TPelkChangeStyleEvent, OnChangeFontStyle)
  PELK_EVENT(TPelkChangeVAlignEvent, OnChangeVAlign)
  PELK_EVENT(TPelkChangeLinkEvent, OnChangeLink)
  PELK_EVENT(TPelkChangeFontAttrEvent, OnChangeBold)
  PELK_EVENT(TPelkChangeFontAttrEvent, OnChangeItalic)
  PELK_EVENT(TPelkChangeFontAttrEvent, OnChangeUnderline)
  PELK_EVENT(TPelkChangeFontNameEvent, OnChangeFontName)
  PELK_EVENT(TPelkChangeFontSizeEvent, OnChangeFontSize)
  PELK_EVENT(TPelkChangeFontColorEvent, OnChangeFontColor)
  PELK_EVENT(TPelkChangeCreateTableEvent, OnChangeCreateTable)
  PELK_EVENT(TPelkChangeStyleEvent, OnChangeParaStyle)
  PELK_EVENT(TPelkChangeHAlignEvent, OnChangeHAlign)
  PELK_EVENT(TPelkChangeRevisionEvent, OnChangeRevision)
  PELK_EVENT(TPelkNotifyEvent, OnChangeToolbar)
  // The editing object calls the kernel's current handler, so one replaced while a document is shown is used from
  // then on.
  PELK_EVENT(TPelkAppendRevisionEvent, OnAppendRevision)
  PELK_EVENT(TPelkParseRevisionStringEvent, OnParseRevisionString)

  // ---- Public methods --------------------------------------------------------------------------------------------
  // Opens the file; then the engine takes the focus state the component has.
  void OpenLocal(const std::string& FileName, const std::string& Path, bool ReadOnly, const std::string& TargetID);
  void OpenUDocument(const TUDocument* Doc, const std::string& Path, bool ReadOnly, const std::string& TargetID) {
    Kernel->OpenUDocument(Doc, Path, ReadOnly, TargetID);
  }
  std::string CloseLocal() { return Kernel->CloseLocal(); }
  void SaveLocal(int Format, bool ResetModified) { Kernel->SaveLocal(Format, ResetModified); }
  void ExportTo(const std::string& FileName, int Format, const std::string& Title) {
    Kernel->ExportTo(FileName, Format, Title);
  }
  TUPtr<TUDocument> UDocumentClone() const { return Kernel->UDocumentClone(); }
  const std::vector<TUsedFile>& UsedFilesList() { return Kernel->UsedFilesList(); }
  void ScrollTo(const std::string& ID) { Kernel->ScrollTo(ID); }
  void ScrollTo(TUObject* UObject) { Kernel->ScrollTo(UObject); }
  void GetUParagraphPos(TUParagraph* Paragraph, double& X, double& Y) { Kernel->GetUParagraphPos(Paragraph, X, Y); }
  void GetVDocumentViewParam(double& XPos, double& YPos, double& Width, double& Height) {
    Kernel->GetVDocumentViewParam(XPos, YPos, Width, Height);
  }
  void UpdateVisuals() { Kernel->UpdateVisuals(); }
  void SetCursorTo(const std::string& ID) { Kernel->SetCursorTo(ID); }
  // The caret between table cells, a new row below the caret's, and the caret brought into view.
  void ActionNext() { Kernel->ActionNext(); }
  void ActionPrior() { Kernel->ActionPrior(); }
  void InsertNewListRow() { Kernel->InsertNewListRow(); }
  void BringCursorToClient() { Kernel->BringCursorToClient(); }

  // ---- Editing (the engine's commands under the same names) --------------------------------------------------------
  void EditClear() { Kernel->EditClear(); }
  void TableUniteCells(TUCell* UpperLeft, TUCell* LowerRight) { Kernel->TableUniteCells(UpperLeft, LowerRight); }
  void TableBreakCells(TUCell* UpperLeft, TUCell* LowerRight) { Kernel->TableBreakCells(UpperLeft, LowerRight); }
  void TableDeleteRows(TUCell* UpperLeft, TUCell* LowerRight) { Kernel->TableDeleteRows(UpperLeft, LowerRight); }
  void TableDeleteCols(TUCell* UpperLeft, TUCell* LowerRight) { Kernel->TableDeleteCols(UpperLeft, LowerRight); }
  void TableInsertRow(TUTable* Table, int Index) { Kernel->TableInsertRow(Table, Index); }
  void TableInsertCol(TUTable* Table, int Index) { Kernel->TableInsertCol(Table, Index); }
  void TableDeleteTable(TUTable* Table) { Kernel->TableDeleteTable(Table); }
  void EditCopy() { Kernel->EditCopy(); }
  void EditCut() { Kernel->EditCut(); }
  void EditPaste() { Kernel->EditPaste(); }
  void EditPasteUnformatted() { Kernel->EditPasteUnformatted(); }
  void EditSelAll() { Kernel->EditSelAll(); }
  void EditSelCellContent() { Kernel->EditSelCellContent(); }
  void InsertUSegment(const TUSegment* Segment) { Kernel->InsertUSegment(Segment); }
  void InsertDocument(const std::string& FileName, bool NoFileCopy) { Kernel->InsertDocument(FileName, NoFileCopy); }
  void InsertImage(const std::string& FileName) { Kernel->InsertImage(FileName); }
  void InsertFile(const std::string& FileName) { Kernel->InsertFile(FileName); }
  void InsertACIS(const std::string& FileName) { Kernel->InsertACIS(FileName); }
  void InsertVRML(const std::string& FileName) { Kernel->InsertVRML(FileName); }
  void InsertVideo(const std::string& FileName) { Kernel->InsertVideo(FileName); }
  void InsertControl(const std::string& ControlType) { Kernel->InsertControl(ControlType); }
  void InsertEquation() { Kernel->InsertEquation(); }
  void RequestTextSubst() { Kernel->RequestTextSubst(); }
  void UpdateFields(bool All) { Kernel->UpdateFields(All); }
  void CreateTableDefault() { Kernel->CreateTableDefault(); }
  void CreateTableDefault(platform::TColor Color, std::uint8_t BorderType, double BorderWidth) {
    Kernel->CreateTableDefault(Color, BorderType, BorderWidth);
  }
  void CreateTableDefault(int Cols, int Rows, double ColsWidth, double RowsHeight, platform::TColor BorderColor,
                          std::uint8_t BorderType, double BorderWidth) {
    Kernel->CreateTableDefault(Cols, Rows, ColsWidth, RowsHeight, BorderColor, BorderType, BorderWidth);
  }
  void SetTableDefaults(int Cols, int Rows, double ColsWidth, double RowsHeight, platform::TColor BorderColor,
                        std::uint8_t BorderType, double BorderWidth) {
    Kernel->SetTableDefaults(Cols, Rows, ColsWidth, RowsHeight, BorderColor, BorderType, BorderWidth);
  }

  // ---- Formatting -------------------------------------------------------------------------------------------------
  void SetBold(bool Value) { Kernel->SetBold(Value); }
  void SetItalic(bool Value) { Kernel->SetItalic(Value); }
  void SetUnderline(bool Value) { Kernel->SetUnderline(Value); }
  void SetFontName(const std::string& Name) { Kernel->SetFontName(Name); }
  void SetFontSize(double Size, bool Relative) { Kernel->SetFontSize(Size, Relative); }
  void SetFontColor(std::uint8_t R, std::uint8_t G, std::uint8_t B) { Kernel->SetFontColor(R, G, B); }
  void SetVAlign(int Index) { Kernel->SetVAlign(Index); }
  void SetLink(const std::string& Link) { Kernel->SetLink(Link); }
  void SetParaHAlign(int Index) { Kernel->SetParaHAlign(Index); }
  void SetParaIndent(double Indent, bool Relative) { Kernel->SetParaIndent(Indent, Relative); }
  void SetParaMargin(double Value, int Side, bool Relative) { Kernel->SetParaMargin(Value, Side, Relative); }
  void SetParaLinesSpacing(double Value) { Kernel->SetParaLinesSpacing(Value); }
  void SetParaRevision(const std::string& Revision) { Kernel->SetParaRevision(Revision); }
  void SetParaRevisionHax(const std::string& Revision) { Kernel->SetParaRevisionHax(Revision); }
  void SetFontStyle(const TByteSet& Attrs, const std::string& StyleName, int VAlign, const std::string& Link,
                    const std::string& FontName, double Size, std::uint8_t R, std::uint8_t G, std::uint8_t B,
                    bool Bold, bool Italic, bool Underline, std::uint8_t Flags) {
    Kernel->SetFontStyle(Attrs, StyleName, VAlign, Link, FontName, Size, R, G, B, Bold, Italic, Underline, Flags);
  }
  void SetParaStyle(const TByteSet& Attrs, const std::string& StyleName, int HAlign, double Indent, double MarginLeft,
                    double MarginRight, double MarginTop, double MarginBottom, double LinesSpacing, bool Clear,
                    const std::string& Revision, std::uint8_t Flags) {
    Kernel->SetParaStyle(Attrs, StyleName, HAlign, Indent, MarginLeft, MarginRight, MarginTop, MarginBottom,
                         LinesSpacing, Clear, Revision, Flags);
  }
  void RebuildList(int StartIndex) { Kernel->RebuildList(StartIndex); }
  void SetListType(int Index) { Kernel->SetListType(Index); }
  void SetMarkerPostfix(const std::string& Postfix) { Kernel->SetMarkerPostfix(Postfix); }
  void ClearHightlights(TUHighlightClearEvent Event) { Kernel->ClearHighlights(Event); }
  // Pages and printing, as the engine does them.
  int PageCount() { return Kernel->PageCount(); }
  bool PrintDocument(int FromPage, int ToPage, int Copies, bool Collate) {
    return Kernel->PrintDocument(FromPage, ToPage, Copies, Collate);
  }
  void Print() { Kernel->Print(); }
  void PageSetup() { Kernel->PageSetup(); }
  void AsjustScale() { Kernel->AdjustScale(); }

  // ---- Public properties -----------------------------------------------------------------------------------------
  TUDocument* UDocument() const { return Kernel->UDocument.get(); }
  TVDocument* VDocument() const { return Kernel->VDocument.get(); }
  TPlixBuilder* PlixBuilder() const { return Kernel->PlixBuilder.get(); }
  TUCursorPos* UCursorPos() const { return Kernel->UCursorPos.get(); }
  TUSelection* USelection() const { return Kernel->USelection.get(); }
  // The kernel takes the object and frees the one it replaces; the selection (caret) stays as it is.
  void SetUCursorPos(std::unique_ptr<TUCursorPos> Value) { Kernel->UCursorPos = std::move(Value); }
  void SetUSelection(std::unique_ptr<TUSelection> Value) { Kernel->USelection = std::move(Value); }
  std::vector<std::unique_ptr<TUHighlight>>* Highlights() const { return Kernel->Highlights.get(); }
  // The kernel takes the list and frees the one it replaces.
  void SetHightlights(std::unique_ptr<std::vector<std::unique_ptr<TUHighlight>>> Value) {
    Kernel->Highlights = std::move(Value);
  }
  bool PageLayoutMode() const { return Kernel->PageLayoutMode; }
  void SetPageLayoutMode(bool Value) { Kernel->SetPageLayoutMode(Value); }
  PELK_FIELD(TUDocument*, EvenUDocument)
  PELK_FIELD(TUChars*, EvenPageNumberUChars)
  PELK_FIELD(TURow*, EvenMaxHeightURow)
  PELK_FIELD(TUDocument*, OddUDocument)
  PELK_FIELD(TUChars*, OddPageNumberUChars)
  PELK_FIELD(TURow*, OddMaxHeightURow)

  // ---- The paint box's mouse, handed to the engine ----------------------------------------------------------------
  void PaintMouseEvent(QMouseEvent* Event, int Kind);

 protected:
  bool event(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  bool focusNextPrevChild(bool Next) override;

 private:
  std::unique_ptr<TPelkTableDefaults> tableDefaults_;
  std::unique_ptr<TPelkQtPanel> panel_;
  std::unique_ptr<TPelkQtScrollBar> vertBar_, horzBar_;
  std::unique_ptr<TPelkQtPaintBox> paintBox_;
  int wheelRemainder_ = 0;
  std::unique_ptr<TPelkDragLink> draggedLink_;
};

#undef PELK_FIELD
#undef PELK_SETTING
#undef PELK_COLOR
#undef PELK_EVENT
