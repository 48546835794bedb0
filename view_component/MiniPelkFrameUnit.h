// The mini editor's frame: a toolbar, a grid of symbols and an editable view, which loads and saves the text through a
// file.
#pragma once

#include <QWidget>
#include <string>

#include "Pelk.h"

class QPoint;
class QTableWidget;
class QToolBar;
class QToolButton;

class TMiniPelkFrame : public QWidget {
 public:
  explicit TMiniPelkFrame(QWidget* Owner = nullptr);
  ~TMiniPelkFrame() override;

  QToolBar* ToolBar;
  QToolButton* EditCutButton;
  QToolButton* EditCopyButton;
  QToolButton* EditPasteButton;
  QToolButton* BoldButton;
  QToolButton* ItalicButton;
  QToolButton* UnderlineButton;
  QToolButton* SubscriptButton;
  QToolButton* SuperscriptButton;
  QToolButton* SymbolButton;
  QToolButton* SpecSymButton;
  QWidget* SymGridPanel;
  QTableWidget* SymGrid;
  QWidget* PRNTPanel;
  TPelk* Pelk;
  std::string FileName;  // the file last loaded into the view (a CP1251 path)

  // Fills the symbol grid, switches the view's database links off and shows an empty text, through a file in
  // TempDir that exists only inside the call.
  void Init(const std::string& TempDir);
  // Opens the file editable in the view and remembers its name.
  void LoadFromFile(const std::string& Name);
  // Saves the shown document to the file it came from and, when Name is another file, copies it there.
  void SaveToFile(const std::string& Name);

  // The button and grid handlers.
  void EditCutButtonClick();
  void EditCopyButtonClick();
  void EditPasteButtonClick();
  void BoldButtonClick();
  void ItalicButtonClick();
  void UnderlineButtonClick();
  void SubscriptButtonClick();
  void SuperscriptButtonClick();
  void SymbolButtonClick();
  void SpecSymButtonClick();
  // The double click takes the cell under the mouse cursor; the grid's own double clicks pass their position.
  void SymGridDblClick();
  void SymGridDblClickAt(const QPoint& ViewportPos);
  // The view's toolbar-state events.
  void PelkChangeBold(TPelkSender Sender, bool Enabled, bool Defined, bool Value);
  void PelkChangeItalic(TPelkSender Sender, bool Enabled, bool Defined, bool Value);
  void PelkChangeUnderline(TPelkSender Sender, bool Enabled, bool Defined, bool Value);
  void PelkChangeVAlign(TPelkSender Sender, bool Enabled, bool Defined, int Value);

  // The character shown in a symbol-grid cell: Col + (Row + 1) * 32.
  static int SymbolAt(int Col, int Row) { return Col + (Row + 1) * 32; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};
