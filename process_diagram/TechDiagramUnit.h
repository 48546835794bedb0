// The process diagram control `TTkDiagram` and its elements: activity and decision boxes, sync lines, notes, titled
// boxes, start and end points, areas, callouts (explanations) with their begin shapes and end markers, and the
// connectors between them with their caption labels. Every element writes and reads its geometry as a short text
// form; a host keeps a diagram as those forms and rebuilds it by adding elements and applying them.
//
// Coordinates and sizes are integers in diagram units. The control maps them to paint-box pixels as
// trunc(v * Scale) - Origin; a pixel maps back as trunc((p + Origin) / Scale).
//
// Ownership: the control's thirteen lists own their elements; taking an element out of its list frees it. A
// connector owns its vertices; its label sits in the control's label list.
#pragma once

#include <QImage>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform_Canvas.h"
#include "Platform_Colors.h"
#include "Platform_EnhMetafile.h"
#include "Platform_Keys.h"
#include "PelkKernels_Classes.h"

class TTkDiagram;
class TTkExpl;
class TTkConnector;
class TTkObject;
class TPelkQtScrollBar;
class TEmfPaintDevice;

// ---- Enumerations (ordinals may be stored by hosts: never reorder) -------------------------------------------------

enum AreaNoteStyle { asRect, asCircle, asClear };
enum MouseStyle { msUp, msDown, msLeft, msRight, msLftUp, msLftDown, msRtUp, msRtDown, msDisable };
enum AreaType { atUp, atDown, atLeft, atRight, atLftUp, atLftDown, atRtUp, atRtDown, atIner };
enum CornersType { ctLftUp, ctLftDown, ctRtUp, ctRtDown };
enum TTkObjType : std::uint8_t {
  otNone,
  otAction,
  otDecision,
  otTitled,
  otSync,
  otConnector,
  otVertex,
  otStart,
  otEnd,
  otExplEnd,
  otNote,
  otLabel,
  otAreaNote,
  otExplBeg
};

// What a hit test found: the kind, the position in the list of that kind (-1 none) and the vertex or segment number
// (-1 none).
struct TResult {
  TTkObjType Kind = otNone;
  int Index = -1;
  int SubIndex = -1;
};

// ---- Events --------------------------------------------------------------------------------------------------------

class TTkBase;

// The Sender of the diagram's events: the control, its paint box, or an element, as each event says.
using TTkSender = void*;

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

using TTkSelectEvent = std::function<void(TTkSender Sender, TTkBase* Item)>;
using TTkActivateEvent = std::function<void(TTkSender Sender, TTkBase* Item)>;
using TTkConnectorDestroyEvent = std::function<void(TTkSender Sender, TTkConnector* Item)>;
using TTkMouseDownEvent =
    std::function<void(TTkSender Sender, TMouseButton Button, platform::TShiftState Shift, int X, int Y)>;
using TTkRtMouseDowmEvent = std::function<void(TTkSender Sender, platform::TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TTkSender Sender, platform::TKeyWord& Key, platform::TShiftState Shift)>;
// Declared for hosts; the control raises neither.
using TTkPreventiveSelect = std::function<void(TTkSender Sender)>;
using TTkChahgeEvent = std::function<void(TTkSender Sender)>;
using TNotifyEvent = std::function<void(TTkSender Sender)>;
// Source: the object an in-process drag carries (nil for other data).
using TDragOverEvent =
    std::function<void(TTkSender Sender, void* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TTkSender Sender, void* Source, int X, int Y)>;

// ---- A memo whose wrapped lines the line-by-line text output writes ------------------------------------------------

// A plain-text memo a host may give an element: the element's text is set into it at the width the painting asks
// for, and its wrapped lines are written one by one onto the canvas.
class TTkMemo : public QPlainTextEdit {
 public:
  explicit TTkMemo(QWidget* Parent = nullptr);
  // The text (CP1251) as the memo wraps it at its current width with its current font, one entry per line.
  std::vector<std::string> WrappedLines() const;
  void SetText(const std::string& Text);
};

// ---- Elements ------------------------------------------------------------------------------------------------------

class TTkBase {
 public:
  virtual ~TTkBase() = default;
  TTkBase() = default;
  TTkBase(const TTkBase&) = delete;
  TTkBase& operator=(const TTkBase&) = delete;

  bool Selected = false;

  virtual std::string ToString() = 0;
  // Parses the whole form before changing anything: a bad token raises platform::EConvertError and leaves the
  // element as it was.
  virtual void FromString(const std::string& S) = 0;
};

// Every box-like element.
class TTkObject : public TTkBase {
 public:
  TTkObject() = default;

  TTkMemo* Memo = nullptr;  // host-supplied, not owned; only the line-by-line text output uses it
  int Left = 100, Top = 100;
  int Height = 100, Width = 150;
  bool Bold = false;
  TTkExpl* Expl = nullptr;         // the explanation a callout part belongs to
  TTkDiagram* Diagram = nullptr;   // not owned

  // "Left,Top,Width,Height,"
  std::string ToString() override;
  void FromString(const std::string& S) override;
  // Least Width (X) and Height (Y).
  virtual platform::TPoint MinSize() = 0;

  void SetSelected(bool Value);
  void SetBold(bool Value);
  platform::TPoint GetCoords() const { return {Left, Top}; }
  platform::TPoint GetSize() const { return {Width, Height}; }

  // The shadow: every colour channel of the pixels under it halved and raised by 64, corners cut by Radius.
  void DrawGlass(int X, int Y, int Width, int Height, int Radius);
  // Flashes the element on the paint box: three 300 ms phases, drawn by the paint box's paint events.
  void Blink();

 protected:
  // The steps every box-like Draw begins with: a negative Left or Top becomes 1, the scroll ranges grow by 400 while
  // the element reaches past them.
  void PrepareDraw();
};

// What activity and decision boxes share: the markup text, the two attribute cells and their switch.
class TTkTaskBox : public TTkObject {
 public:
  std::string Text, Executors, Place;
  bool ShowAttr = false;

  platform::TPoint MinSize() override { return {70, 70}; }
  const std::string& GetText() const { return Text; }
  void SetText(const std::string& S) { Text = S; }
  const std::string& GetExecutors() const { return Executors; }
  void SetExecutors(const std::string& S) { Executors = S; }
  const std::string& GetPlace() const { return Place; }
  void SetPlace(const std::string& S) { Place = S; }
  void SetShowAttr(bool Value);
  void PlaceText(platform::TPoint Origin);
  void PlaceAttr(platform::TPoint Origin);
};

class TTkActivityBox : public TTkTaskBox {
 public:
  void Draw(platform::TPoint Origin);
};

class TTkDecisionBox : public TTkTaskBox {
 public:
  void Draw(platform::TPoint Origin);
};

class TTkSyncLine : public TTkObject {
 public:
  platform::TPoint MinSize() override { return {10, 100}; }
  void Draw(platform::TPoint Origin);
};

class TTkNote : public TTkObject {
 public:
  std::string Text;

  platform::TPoint MinSize() override { return {100, 100}; }
  const std::string& GetText() const { return Text; }
  void SetText(const std::string& S) { Text = S; }
  void Draw(platform::TPoint Origin);
  void PlaceText(platform::TPoint Origin);
};

class TTkTitledBox : public TTkObject {
 public:
  explicit TTkTitledBox(platform::TColor AColor) : Color(AColor) {}

  platform::TColor Color;
  std::string Title, Text;

  platform::TPoint MinSize() override { return {100, 100}; }
  platform::TColor GetColor() const { return Color; }
  void SetColor(platform::TColor Value) { Color = Value; }
  const std::string& GetTitle() const { return Title; }
  void SetTitle(const std::string& S) { Title = S; }
  const std::string& GetText() const { return Text; }
  void SetText(const std::string& S) { Text = S; }
  void Draw(platform::TPoint Origin);
  void PlaceText(platform::TPoint Origin);
};

// Start and end points are never resized and have no caption.
class TTkTerminal : public TTkObject {
 public:
  platform::TPoint MinSize() override { return {Width, Height}; }
  std::string GetCaption() const { return {}; }
  void SetCaption(const std::string&) {}
};

class TTkStartPoint : public TTkTerminal {
 public:
  void Draw(platform::TPoint Origin);
};

class TTkEndPoint : public TTkTerminal {
 public:
  void Draw(platform::TPoint Origin);
};

class TTkArea : public TTkObject {
 public:
  TTkArea(platform::TColor AColor, AreaNoteStyle AStyle) : Style(AStyle), Color(AColor) {}

  AreaNoteStyle Style;
  platform::TColor Color;

  platform::TPoint MinSize() override { return {5, 5}; }
  void SetColor(platform::TColor Value) { Color = Value; }
  void SetStyle(AreaNoteStyle Value) { Style = Value; }
  void Draw(platform::TPoint Origin);
};

// The begin shape of a callout: a short plain text in a rectangle, a circle or nothing.
class TTkExplBeg : public TTkObject {
 public:
  TTkExplBeg(platform::TColor AColor, AreaNoteStyle AStyle, TTkDiagram* ADiagram);

  AreaNoteStyle Style;
  platform::TColor Color;
  std::string Text;

  platform::TPoint MinSize() override { return {Width, Height}; }
  void SetColor(platform::TColor Value) { Color = Value; }
  void SetStyle(AreaNoteStyle Value) { Style = Value; }
  // Stores the text and sizes the shape to it, measured at font height 11 on the control's canvas.
  void SetText(const std::string& S);
  void Draw(platform::TPoint Origin);
};

// The end marker of a callout (5 x 5).
class TTkExplEnd : public TTkObject {
 public:
  TTkExplEnd(platform::TColor AColor, AreaNoteStyle AStyle, TTkDiagram* ADiagram);

  AreaNoteStyle Style;
  platform::TColor Color;

  platform::TPoint MinSize() override { return {5, 5}; }
  void SetColor(platform::TColor Value) { Color = Value; }
  void SetStyle(AreaNoteStyle Value) { Style = Value; }
  void Draw(platform::TPoint Origin);
};

// One point of a connector's path: attached to an element at anchors given in percent of its size, or a bend point
// at (X, Y).
class TVertex {
 public:
  TTkObject* Obj = nullptr;
  int X = 0, Y = 0;
  int AnchorX = 50, AnchorY = 50;
};

// The caption box of a connector.
class TTkLabel {
 public:
  TTkConnector* Connector = nullptr;
  int X = 0, Y = 0;  // the base point: the path's midpoint, set at each paint
  int Width = 50, Height = 20;
  int OffsetX = 0, OffsetY = 0;
  std::string Caption;  // markup
  platform::TColor CaptionColor = platform::clBlack;
  platform::TColor BackGroundColor = platform::RGBColor(250, 255, 200);

  void SetCaption(const std::string& S) { Caption = S; }
  void SetCaptionColor(platform::TColor Value) { CaptionColor = Value; }
  void SetBackGroundColor(platform::TColor Value) { BackGroundColor = Value; }
  void Draw(platform::TPoint Origin);

  // The last caption tested by LabelHasCaption and its answer (the test parses markup).
  mutable std::string TestedCaption;
  mutable bool TestedAnswer = false;
  mutable bool Tested = false;
};

// A directed line between two elements through optional bend points. Its text form differs from the boxes' and is
// taken through a connector reference.
class TTkConnector : public TTkBase {
 public:
  // Makes the vertex list and the label (its caption the empty text markup). The label is not yet in the control's
  // label list: the control adds it.
  explicit TTkConnector(platform::TCanvas* ACanvas);
  // Takes the label out of the control's label list (which frees it) and frees the vertices.
  ~TTkConnector() override;

  std::string Caption;
  platform::TCanvas* Canvas = nullptr;
  bool IsSelected = false;
  std::vector<std::unique_ptr<TVertex>> Vertices;
  TTkObject* FromObj = nullptr;
  TTkObject* ToObj = nullptr;
  int PressX = 0, PressY = 0;
  int PressSegment = -1;
  platform::TColor CaptionColor = platform::clBlack;
  bool Bold = false;
  bool ArrowInd = false;  // True: the path ends plainly; False: in an arrow head
  TTkLabel* Label = nullptr;  // owned by the control's label list
  TTkExpl* Expl = nullptr;
  TTkDiagram* Diagram = nullptr;

  // "ax ay,bx by,ox oy," then "x y," per bend point.
  std::string ToString() override;
  // Replaces the bend points with the form's.
  void FromString(const std::string& S) override;

  void AddVertex(int X, int Y, int Index, TTkObject* Obj);
  std::string GetCaption() const;
  void SetCaption(const std::string& S);
  // Stores the colour and gives it to the label too.
  void SetCaptionColor(platform::TColor Value);
  void SetArrowInd(bool Value) { ArrowInd = Value; }
  void SetBold(bool Value);

  void Draw(platform::TPoint Origin);
  // The point at half the path's length, diagram units.
  platform::TPoint MidCoords();
  // Where the segment from (X1, Y1) inside the rectangle towards (X2, Y2) leaves it, one pixel right of and below
  // the border; without a crossing the anchor point (X1, Y1).
  platform::TPoint Intersect(int Left, int Top, int Right, int Bottom, int X1, int Y1, int X2, int Y2);
  platform::TPoint IntersectRing(int CX, int CY, int X2, int Y2, int Diameter);
  void DrawLineEnd(platform::TCanvas& Canvas, int X1, int Y1, int X2, int Y2);
};

// A callout: a begin shape, an end marker and the connector between them, all kept in the control's lists.
class TTkExpl : public TTkBase {
 public:
  TTkExpl(TTkDiagram* ADiagram, const std::string& Text, AreaNoteStyle BegStyle, AreaNoteStyle EndStyle, bool Arrow,
          platform::TColor AColor);
  // Takes its connector, begin shape and end marker out of the control's lists (freeing them) where they still are.
  ~TTkExpl() override;

  TTkConnector* Connector = nullptr;
  platform::TColor Color;
  TTkDiagram* Diagram = nullptr;
  TTkExplBeg* Beg = nullptr;
  TTkExplEnd* End = nullptr;

  std::string ToString() override;
  void FromString(const std::string& S) override;

  bool GetArrow() const;
  void SetArrow(bool Value);
  AreaNoteStyle GetBegObjStyle() const;
  AreaNoteStyle GetEndObjStyle() const;
  std::string GetBegObjText() const;
  void SetBegStyle(AreaNoteStyle Style);
  void SetEndStyle(AreaNoteStyle Style);
  void SetColor(platform::TColor Value);
  void SetSelected(bool Value);
  void SetText(const std::string& S);
};

// ---- Owning element lists ------------------------------------------------------------------------------------------

// A list that owns its items: taking an item out (Remove, Delete, Clear, destruction) frees it after it has left the
// list, so that its destructor sees the list without it.
template <class T>
class TTkList {
 public:
  TTkList() = default;
  ~TTkList() { Clear(); }
  TTkList(const TTkList&) = delete;
  TTkList& operator=(const TTkList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  T* operator[](int Index) const { return items_.at(static_cast<std::size_t>(Index)); }
  T* Items(int Index) const { return (*this)[Index]; }
  int Add(T* Item) {
    items_.push_back(Item);
    return Count() - 1;
  }
  void Insert(int Index, T* Item) { items_.insert(items_.begin() + Index, Item); }
  int IndexOf(const void* Item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == Item) return static_cast<int>(i);
    return -1;
  }
  // Takes the item out without freeing it.
  T* Extract(const void* Item) {
    const int i = IndexOf(Item);
    if (i < 0) return nullptr;
    T* p = items_[static_cast<std::size_t>(i)];
    items_.erase(items_.begin() + i);
    return p;
  }
  // Takes the item out and frees it; false when it is not in the list.
  bool Remove(const void* Item) {
    T* p = Extract(Item);
    delete p;
    return p != nullptr;
  }
  void Delete(int Index) { Remove(items_.at(static_cast<std::size_t>(Index))); }
  void Clear() {
    while (!items_.empty()) {
      T* p = items_.back();
      items_.pop_back();
      delete p;
    }
  }
  // Replaces an item in place (the old one is not freed).
  void Put(int Index, T* Item) { items_.at(static_cast<std::size_t>(Index)) = Item; }
  const std::vector<T*>& Vector() const { return items_; }

 private:
  std::vector<T*> items_;
};

// ---- The control ---------------------------------------------------------------------------------------------------

// The paint box: shows the control's bitmap (and a blink in progress) and receives the mouse and drags.
class TTkPaintBox : public QWidget {
 public:
  TTkPaintBox(TTkDiagram* Owner, QWidget* Parent);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dragLeaveEvent(QDragLeaveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  // Editing: the mouse, handed to the control's handlers
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

  TTkDiagram* owner_;
};

// The background picture: a raster image stretched with the zoom, or a picture drawn as a metafile at its size
// times the zoom.
// The picture keeps its own size (BaseWidth x BaseHeight); painting zooms its display size and sets it back.
struct TTkBackground {
  QImage Raster;
  std::unique_ptr<platform::TMetafile> Picture;
  int BaseWidth = 0, BaseHeight = 0;
  bool IsMetafile() const { return Picture != nullptr; }
  int Width() const { return Picture ? BaseWidth : Raster.width(); }
  int Height() const { return Picture ? BaseHeight : Raster.height(); }
  bool Empty() const { return Width() <= 0 || Height() <= 0; }
};

class TTkDiagram : public QWidget {
 public:
  explicit TTkDiagram(QWidget* Owner = nullptr);
  ~TTkDiagram() override;

  bool PanMode = false;
  bool UpdateLock = false;
  platform::TPoint Origin;
  TTkObject* SelectedObject = nullptr;
  TTkConnector* SelectedConnector = nullptr;
  MouseStyle Grip = msDisable;
  bool Resizing = false;
  bool ReadOnly = false;
  TTkSelectEvent OnSelect;
  TTkActivateEvent OnActivate;
  TTkConnectorDestroyEvent OnConnectorDestroy;
  TTkMouseDownEvent OnMDown;
  TTkRtMouseDowmEvent OnMRtDown;
  std::unique_ptr<TPelkQtScrollBar> HorzBar, VertBar;  // their widgets are children of the control
  TTkPaintBox* PaintBox = nullptr;                      // a child of the control
  QImage Bitmap;                                        // RGB32, sized to the paint box
  TTkBackground Background;
  std::unique_ptr<TEmfPaintDevice> Metafile;            // only during DrawAlltoMetaFile
  std::unique_ptr<platform::TCanvas> MetaCanvas;        // only during DrawAlltoMetaFile
  platform::TCanvas BitmapCanvas;
  platform::TCanvas* ActiveCanvas = nullptr;
  TTkList<TTkActivityBox> FActivities;
  TTkList<TTkDecisionBox> FDecisions;
  TTkList<TTkTitledBox> FTitledBoxes;
  TTkList<TTkNote> FNotes;
  TTkList<TTkConnector> FConnectors;
  TTkList<TTkSyncLine> FSyncLines;
  TTkList<TTkStartPoint> FStartPoints;
  TTkList<TTkEndPoint> FEndPoints;
  TTkList<TTkLabel> FLabels;
  TTkList<TTkArea> FAreaNotes;
  TTkList<TTkExplBeg> FExplBegs;
  TTkList<TTkExplEnd> FExplEnds;
  TTkList<TTkExpl> FExpls;
  int LastX = 0, LastY = 0;
  TResult Pressed;
  double Scale = 1.0;
  std::string BackgroundExt;
  TDragOverEvent OnTTkDragOver;
  TDragDropEvent OnTTkDragDrop;
  TNotifyEvent OnChange;
  TKeyEvent OnKeyUp, OnKeyDown;
  platform::TColor DiagramTextColor = platform::clBlack;
  platform::TColor BorderColor = platform::clBlack;
  platform::TColor ConnectorColor = platform::clBlack;
  platform::TColor SelectionColor = platform::clLime;
  // How many times DrawAll drew the diagram (a redraw counter for hosts and tests).
  int DrawCount = 0;

  // Colour setters: one redraw each.
  void SetDiagramTextColor(platform::TColor Value);
  void SetBorderColor(platform::TColor Value);
  void SetConnectorColor(platform::TColor Value);
  void SetSelectionColor(platform::TColor Value);
  void SetOnTTkDragOver(TDragOverEvent Value) { OnTTkDragOver = std::move(Value); }
  void SetOnTTkDragDrop(TDragDropEvent Value) { OnTTkDragDrop = std::move(Value); }
  void SetOnChange(TNotifyEvent Value) { OnChange = std::move(Value); }
  void SetOnKeyUp(TKeyEvent Value) { OnKeyUp = std::move(Value); }
  void SetOnKeyDown(TKeyEvent Value) { OnKeyDown = std::move(Value); }

  // Counts and items by index (the list's own range check).
  int GetActivityCount() const { return FActivities.Count(); }
  TTkActivityBox* GetActivities(int I) const { return FActivities[I]; }
  int GetDecisionCount() const { return FDecisions.Count(); }
  TTkDecisionBox* GetDecisions(int I) const { return FDecisions[I]; }
  int GetTitledBoxCount() const { return FTitledBoxes.Count(); }
  TTkTitledBox* GetTitledBox(int I) const { return FTitledBoxes[I]; }
  int GetNoteCount() const { return FNotes.Count(); }
  TTkNote* GetNotes(int I) const { return FNotes[I]; }
  int GetConnectorCount() const { return FConnectors.Count(); }
  TTkConnector* GetConnectors(int I) const { return FConnectors[I]; }
  int GetSyncLineCount() const { return FSyncLines.Count(); }
  TTkSyncLine* GetSyncLines(int I) const { return FSyncLines[I]; }
  int GetStartCount() const { return FStartPoints.Count(); }
  TTkStartPoint* GetStartPoints(int I) const { return FStartPoints[I]; }
  int GetEndCount() const { return FEndPoints.Count(); }
  TTkEndPoint* GetEndPoints(int I) const { return FEndPoints[I]; }
  int GetAreaCount() const { return FAreaNotes.Count(); }
  TTkArea* GetAreaNotes(int I) const { return FAreaNotes[I]; }
  int GetExplBegCount() const { return FExplBegs.Count(); }
  TTkExplBeg* GetExplBeg(int I) const { return FExplBegs[I]; }
  int GetExplEndCount() const { return FExplEnds.Count(); }
  TTkExplEnd* GetExplEnd(int I) const { return FExplEnds[I]; }
  int GetExplCount() const { return FExpls.Count(); }
  TTkExpl* GetExpls(int I) const { return FExpls[I]; }

  // Adding elements: X, Y are paint-box pixels, sizes diagram units.
  TTkActivityBox* AddActivity(int X, int Y, int Width, int Height);
  TTkDecisionBox* AddDecision(int X, int Y, int Width, int Height);
  TTkSyncLine* AddSyncLine(int X, int Y, int Width);
  TTkNote* AddNote(int X, int Y, int Width, int Height);
  TTkStartPoint* AddStartPoint(int X, int Y);
  TTkEndPoint* AddEndPoint(int X, int Y);
  TTkTitledBox* AddTitledBox(int X, int Y, int Width, int Height, const std::string& Title, platform::TColor Color);
  TTkArea* AddAreaNote(int X, int Y, int Width, int Height, platform::TColor Color, AreaNoteStyle Style);
  TTkExplBeg* AddExplBeg(int X, int Y, AreaNoteStyle Style, const std::string& Text, platform::TColor Color);
  TTkExplEnd* AddExplEnd(int X, int Y, AreaNoteStyle Style, platform::TColor Color);
  TTkConnector* AddConnector(TTkObject* FromObj, TTkObject* ToObj, bool ArrowInd);
  TTkExpl* AddExpl(int BegX, int BegY, int EndX, int EndY, AreaNoteStyle BegStyle, AreaNoteStyle EndStyle, bool Arrow,
                   platform::TColor Color, const std::string& Text);

  void SetSelected(TTkBase* Item);
  TTkBase* GetSelected();
  void RemoveObject(TTkBase* Item);
  // Appends the connectors attached to Item: incoming ones first, then outgoing ones by their target's Left.
  void RelatedConnectors(TTkBase* Item, std::vector<TTkConnector*>& List);
  void UpdateDiagramCoords(int X, int Y);
  TTkDecisionBox* TransformToDecision(TTkActivityBox* Box);
  TTkActivityBox* TransformToActivity(TTkDecisionBox* Box);
  // Splits the connector at its midpoint with an activity box (1), a decision box (2) or a sync line (3).
  TTkObject* InsertObject(TTkConnector* Connector, int Kind);
  bool ScrollToObject(TTkBase* Item);
  platform::TRect GetDiagSize();
  // Writes the diagram as a BMP file of its size plus Margin at scale 1.0, at most 16,384 pixels a side. False when
  // nothing was written: an empty diagram, or a file that could not be written.
  bool RenderToBitmap(int Margin, const std::string& FileName);
  // Writes the diagram as an enhanced metafile at scale 1.0; a failure shows its message and answers False.
  bool DrawAlltoMetaFile(const std::string& FileName);
  // Raises platform::EPlatformError for a picture that cannot be read.
  void LoadBackGround(const std::string& FileName);
  void SetScale(double Value);
  void Zoom();
  void SetActiveCanvas(platform::TCanvas* Canvas);
  void BeginUpdate();
  void EndUpdate();
  void Refresh(TTkSender Sender = nullptr);
  void WrkPaint(TTkSender Sender = nullptr);
  void WrkHorizChange(TTkSender Sender = nullptr);
  void WrkVertChange(TTkSender Sender = nullptr);
  void ClearUpCache();
  void DrawAll();

  // Hit testing, grips and anchors.
  TResult TargetInfo(int X, int Y);
  MouseStyle BorderInfo(const TResult& Target, int X, int Y);
  int GetTrashold();
  void ObjectResize(TTkObject* Obj, int X, int Y, MouseStyle AGrip);
  AreaType VertexArea(int ConnectorIndex);
  AreaType OutVertexArea(int ConnectorIndex);
  void AdjustAncor(int ConnectorIndex, platform::TPoint& Anchor);
  void AdjustOutAncor(int ConnectorIndex, platform::TPoint& Anchor);

  // The paint box's mouse handlers (paint-box pixels).
  void WrkMouseDown(TTkSender Sender, TMouseButton Button, platform::TShiftState Shift, int X, int Y);
  void WrkMouseMove(TTkSender Sender, platform::TShiftState Shift, int X, int Y);
  void WrkMouseUp(TTkSender Sender, TMouseButton Button, platform::TShiftState Shift, int X, int Y);
  void WrkDblClick(TTkSender Sender);
  // Keys at the control (Space holds pan mode) and the wheel (Delta > 0: away from the user).
  void KeyDown(platform::TKeyWord& Key, platform::TShiftState Shift);
  void KeyUp(platform::TKeyWord& Key, platform::TShiftState Shift);
  void MouseWheelHandler(int Delta);

  // Drags over the paint box, handed to the host's events (paint-box pixels).
  void PaintBoxDragOver(void* Source, int X, int Y, TDragState State, bool& Accept);
  void PaintBoxDragDrop(void* Source, int X, int Y);

  // A flash in progress: the shape drawn inverted over the bitmap while the phase is odd.
  struct TBlinkState {
    bool Active = false;
    int Phase = 0;  // 0 .. 3; shown inverted in phases 0 and 2
    bool Circle = false;
    platform::TRect Shape;
  };
  TBlinkState BlinkState;
  QTimer BlinkTimer;
  void StartBlink(const platform::TRect& Shape, bool Circle);
  void PaintBlink(QPainter& Painter);

  // The canvas of the bitmap when painting goes there (shadows are drawn only then).
  bool PaintingToBitmap() const { return ActiveCanvas == &BitmapCanvas; }
  // Paint-box pixel of a diagram value: trunc(v * Scale) - Origin.
  int PX(int V) const;
  int PY(int V) const;
  // Diagram value of a paint-box pixel: trunc((p + Origin) / Scale).
  int DX(int P) const;
  int DY(int P) const;
  // Grows the horizontal or vertical scroll range by 400.
  void GrowHorz();
  void GrowVert();

 protected:
  void resizeEvent(QResizeEvent* Event) override;

  // Editing: hit tests, grips, mouse and keys
 public:
  // The element a hit-test result names: a box-like one, or the connector of a segment, bend point or label; null
  // for another kind or a position out of range.
  TTkObject* ObjectOf(const TResult& Target) const;
  TTkConnector* ConnectorOf(const TResult& Target) const;
  // A mouse event of the paint box in the class library's order: a double click arrives as the double click and
  // then a press with ssDouble.
  void PaintBoxMouseEvent(QMouseEvent* Event);

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;

 private:
  // The screen cursor of pan mode, taken away again when the control goes.
  struct TPanCursor {
    bool Shown = false;
    void Set(int Number);
    ~TPanCursor();
  };
  TPanCursor panCursor_;
  int wheelRemainder_ = 0;

 private:
  void Added();
  void FreeConnector(TTkConnector* Connector, bool Notify);
  void RemoveExpl(TTkExpl* Expl);
  void ClearSelection();
  platform::TRect DiagExtent(bool& Any);
  void RestoreBitmapSize();
  bool destroying_ = false;
};

// trunc and Round (half to even) of a pixel or unit value, held within the range of int.
int TruncInt(double V);
int RoundInt(double V);

// One caption test for size, export, hit and paint: the label's caption as plain text is neither empty nor a single
// CR LF.
bool LabelHasCaption(const TTkLabel& Label);
