// The navigator's catalogue search dialog: catalogue items of one catalogue template by the values of their
// attributes, one criterion per attribute of the template's "catalog.xml" (text, or a code entered in the code
// editor). Shares the design files and the template menu with the text search (NavigatorTextSearchUnit).
#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vosk_SDK_Interface.h"
#include "XMLUnit.h"

class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TKavrCodeEditor;

// One criterion, carried by its list row; Attribute is an element of the dialog's "catalog.xml".
class TVal {
 public:
  explicit TVal(const TXMLElement* Attribute) : attribute(Attribute) {}
  std::string fieldStates;
  std::string shortCode;
  std::string text;
  const TXMLElement* attribute;
};

class TNavigatorCtSearchForm : public QDialog {
 public:
  explicit TNavigatorCtSearchForm(QWidget* owner = nullptr);
  ~TNavigatorCtSearchForm() override;

  // The IDs of the catalogue items found below Root; nullopt when the user cancels or the design folder lacks
  // "codific.xml" or "template.xml" (the dialog then does not open).
  std::optional<std::vector<std::string>> Execute(const std::shared_ptr<IPDatabase>& Database,
                                                  const std::shared_ptr<IPSection>& Root);

  // Handlers.
  void TemplateButtonClick();
  void TemplateMenuItemClick(TXMLElement* Template);
  void ListViewChange();
  void SetButtonClick();
  void FindButtonClick();
  void CancelButtonClick();

  // The criterion of a list row; nil for nil.
  TVal* ValOf(const QTreeWidgetItem* Item) const;

  QLineEdit* RootSectionEdit;
  QPushButton* TemplateButton;
  QMenu* TemplatesPopupMenu;
  QLineEdit* TemplateNameEdit;
  QTreeWidget* ListView;
  QLineEdit* FindEdit;
  TKavrCodeEditor* KavrCodeEditor;
  QPushButton* SetButton;
  QPushButton* FindButton;
  QPushButton* CancelButton;

 private:
  void ClearCriteria();
  QTreeWidgetItem* SelectedRow() const;

  IPDatabase* database_ = nullptr;  // during Execute only
  bool confirmed_ = false;
  std::unique_ptr<TXMLElement> codificationXML_;
  std::unique_ptr<TXMLElement> templateXML_;
  TXMLElement* template_ = nullptr;
  std::unique_ptr<TXMLElement> catalogueXML_;
  std::vector<std::unique_ptr<TVal>> vals_;  // the rows' criteria, in row order
  std::filesystem::path templateFolder_;
};
