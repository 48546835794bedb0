// The code editor: one realization of the codification document as a row of drawn separator texts and small field
// edits, each checked against its mask while typing and when left, numbered in fill-in order; the value list of a
// field opens in a popup below or above it, or, in extended mode, docked in the editor beside a description memo.
//
//   TKavrCodeEditor editor(parent);
//   editor.SetDocument(codification.get());      // not owned; one id index is built here
//   editor.Load("dmcode", fieldStatesString);    // raises EConvertError on a bad string, keeping what it showed
//   std::string states = FieldStatesToStr(editor.CurrentState());
//
// Keys in a field: Ctrl+1..9 go to the field with that fill-in number, the context-menu key or Shift+F10 open the
// list, Ctrl+Alt+Shift+Backspace then Page Down shows the version window. A pick from the list commits the field.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Kavr_Codification_Classes.h"
#include "Kavr_Codification_Components_Classes.h"
#include "Kavr_Codification_Components_Popups.h"
#include "Kavr_Codification_Utils.h"
#include "Platform_Colors.h"
#include "Platform_Keys.h"
#include "Views.h"

// Offered every key pressed in a field before the editor's own keys; Processed swallows it.
using TKavrCodeProcessKeyDownEvent =
    std::function<void(platform::TKeyWord& Key, platform::TShiftState Shift, bool& Processed)>;
// Asked each time a value list is built, with the field's id, an empty list and Action 0. Elements the host puts in
// the list (detached, shaped like "value" elements) become the editor's. Action: 0 the field's own values only, 1 the
// host's only, 2 the host's before the field's, 3 after them.
using TKavrCodeGetValuesEvent = std::function<void(const std::string& FieldID,
                                                   std::vector<std::unique_ptr<TXMLElement>>& Values,
                                                   std::uint8_t& Action)>;

class TKavrCodeEditor : public QWidget {
 public:
  // How a host lays the control out (its parent's alignment of the control); the auto-size step keeps the sides
  // an alignment fixes.
  enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

  explicit TKavrCodeEditor(QWidget* parent = nullptr);
  ~TKavrCodeEditor() override;

  // The codification root (not owned; must outlive the loaded realization). Builds the id index.
  void SetDocument(TXMLElement* root);
  TXMLElement* Document() const { return document_; }

  // Parses the string first (raising platform::EConvertError with nothing changed), then loads.
  bool Load(std::string_view realizationId, std::string_view fieldStates);
  // Builds the editor for the realization; the given states are only read. False (and empty) without a document,
  // for an id naming nothing, a realization without parts or with more than kKavrMaxRealizationFields fields, or
  // value references forming a cycle.
  bool Load(std::string_view realizationId, const TKavrCodeFieldStates& states);
  void Close();
  bool Loaded() const { return loaded_; }

  // Commits the focused field as if it were left, then the states (owned by the editor, valid until the next Close
  // or Load). A host may change them in place (the text search pads the texts of untouched fields) and close the
  // editor afterwards; the fields do not show such changes.
  const TKavrCodeFieldStates& CurrentState();

  TKavrCodeEdit* GetEditByOrder(int n) const;
  TKavrCodeEdit* GetEditAt(int x, int y) const;
  std::string GetEditText(const TKavrCodeFieldState* state) const;
  TKavrCodeEdit* GetActiveEdit() const;
  void SetActiveEdit(TKavrCodeEdit* edit);
  std::string GetCurrentName() const;
  std::string GetVersion() const { return "1.03"; }

  void RecalculateFieldsOrder();
  void UpdateVisuals();
  void RenderAll();
  QPoint GetAbsCoord(int x, int y) const;
  bool DoAutoSize();
  void PopupActiveEdit();
  void DoPopup(QObject* sender, QPoint mousePos, bool& handled);
  void ShowControls();
  void HideControls();
  void PopupFormHide();
  void ShowDebugForm();
  void UpdateExtendedPanel();

  // Properties.
  bool Extended() const { return extended_; }
  void SetExtended(bool extended);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  TKavrAlignment ControlsAlignment = taLeftTop;
  TAlign Align = alNone;
  bool AutoChangeEdit = true;
  bool AutoPopupOnEnter = false;
  bool AutoFocusListView = false;
  int DropDownCount = 8;
  int FontSize = 10;  // points
  int ExtendedPanelWidth = 300;
  platform::TColor BgColor() const { return bgColor_; }
  void SetBgColor(platform::TColor color);
  TTrueColor BgTrueColor() const { return bgTrueColor_; }
  platform::TColor FieldEnabledColor() const { return fieldEnabledColor_; }
  void SetFieldEnabledColor(platform::TColor color);
  platform::TColor FieldDisabledColor() const { return fieldDisabledColor_; }
  void SetFieldDisabledColor(platform::TColor color);
  platform::TColor LabelColor() const { return labelColor_; }
  void SetLabelColor(platform::TColor color);
  platform::TColor ActiveEditBorderColor() const { return activeEditBorderColor_; }
  void SetActiveEditBorderColor(platform::TColor color);
  TKavrCodeProcessKeyDownEvent OnProcessKeyDown;
  TKavrCodeGetValuesEvent OnGetValues;

  // State, read by hosts and tests.
  int CodeWidth() const { return codeWidth_; }
  int CodeHeight() const { return codeHeight_; }
  int CharWidth() const { return charWidth_; }
  bool DebugKeyArmed() const { return debugKeyArmed_; }
  TKavrCodeEdit* LastEdit() const { return lastEdit_; }
  const std::vector<TXMLElement*>& Parts() const { return parts_; }
  const std::vector<std::unique_ptr<TFieldData>>& PartControls() const { return partControls_; }
  const std::vector<TKavrCodeEdit*>& Edits() const { return edits_; }
  const TBoundMatrix& BoundMatrix() const { return boundMatrix_; }
  const TFieldsOrder& FieldsOrder() const { return fieldsOrder_; }
  TView* View() const { return view_.get(); }
  TCodePopupForm* PopupForm() const { return popupForm_.get(); }
  QPlainTextEdit* DescriptionMemo() const { return descriptionMemo_; }
  QTimer* PopupTimer() const { return popupTimer_; }
  const std::vector<std::unique_ptr<TXMLElement>>& ExtraValues() const { return extraValues_; }
  const TCodificationIndex& Index() const { return index_; }

  // Handlers (the edits' events go here).
  void DoEditChange(TKavrCodeEdit* edit);
  void DoEditEnter(TKavrCodeEdit* edit);
  void DoEditExit(TKavrCodeEdit* edit);
  void DoKeyDown(TKavrCodeEdit* edit, platform::TKeyWord& key, platform::TShiftState shift);
  void DoKeyPress(TKavrCodeEdit* edit, char& key);
  void DoPanelClick(QPoint at);
  void DoListViewSelectItem();
  void ExtendedItemSelected();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void RenderView();
  void DrawEditBorder(TView& view, TKavrCodeEdit* edit, QPoint at);
  void PlaceEdits();
  void ColourEdit(TKavrCodeEdit* edit);
  void PopupTimerTick();
  void FreeExtraValues();
  TFieldData* DataOf(const TKavrCodeEdit* edit) const;
  int StateIndex(const TKavrCodeFieldState* state) const;
  std::string FieldMask(const TKavrCodeEdit* edit) const;
  QFont CodeQFont() const;
  int CodeFontPixels() const;
  void DockPanel();

  TXMLElement* document_ = nullptr;
  TCodificationIndex index_;
  std::unique_ptr<TView> view_;
  std::vector<TXMLElement*> parts_;
  std::vector<std::unique_ptr<TFieldData>> partControls_;  // one record per part; fields carry their edit
  std::vector<TKavrCodeEdit*> edits_;
  TBoundMatrix boundMatrix_;
  TFieldsOrder fieldsOrder_;
  TKavrCodeFieldStates states_;
  int charWidth_ = 0;
  bool loaded_ = false;
  std::unique_ptr<TCodePopupForm> popupForm_;
  int codeWidth_ = -1, codeHeight_ = -1;
  bool autoSize_ = false;
  QTimer* popupTimer_;
  platform::TColor bgColor_ = platform::clBtnFace;
  TTrueColor bgTrueColor_;
  QPointer<TKavrCodeEdit> lastEdit_;
  platform::TColor fieldEnabledColor_ = platform::clWindow;
  platform::TColor fieldDisabledColor_ = platform::clBtnFace;
  platform::TColor labelColor_ = platform::clWindowText;
  platform::TColor activeEditBorderColor_ = platform::clBlue;
  bool debugKeyArmed_ = false;
  bool extended_ = false;
  std::vector<std::unique_ptr<TXMLElement>> extraValues_;
  QPlainTextEdit* descriptionMemo_;
  bool changing_ = false;   // the one guard against text changes made while a change is handled
  bool popupBuilding_ = false;
};
