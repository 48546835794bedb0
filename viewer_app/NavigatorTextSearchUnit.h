// The navigator's text search dialog: data modules by name or full text, narrowed on request to the codes a
// codification template's code mask admits. The catalogue search dialog (NavigatorCtSearchUnit) shares the design
// files and the template menu declared at the end of this header.
//
// The dialogs never own the database: it is held only for the length of one Execute.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vosk_SDK_Interface.h"
#include "XMLUnit.h"

class QBoxLayout;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class TKavrCodeEditor;

class TNavigatorTextSearchForm : public QDialog {
 public:
  explicit TNavigatorTextSearchForm(QWidget* owner = nullptr);
  ~TNavigatorTextSearchForm() override;

  // The IDs found below Root; nullopt when the user cancels or the design folder lacks "codific.xml" or
  // "template.xml" (the dialog then does not open).
  std::optional<std::vector<std::string>> Execute(const std::shared_ptr<IPDatabase>& Database,
                                                  const std::shared_ptr<IPSection>& Root);

  // Handlers.
  void UseCodeCheckBoxClick();
  void TemplateButtonClick();
  void TemplateMenuItemClick(TXMLElement* Template);
  void FindButtonClick();
  void CancelButtonClick();

  const TXMLElement* ChosenTemplate() const { return template_; }

  QLineEdit* RootSectionEdit;
  QCheckBox* UseCodeCheckBox;
  QPushButton* TemplateButton;
  QMenu* TemplatesPopupMenu;
  QLineEdit* TemplateNameEdit;
  QCheckBox* OnlySelectedTemplateCheckBox;
  TKavrCodeEditor* KavrCodeEditor;
  QLineEdit* FindEdit;
  QCheckBox* FullTextCheckBox;
  QPushButton* FindButton;
  QPushButton* CancelButton;

 private:
  std::vector<std::string> RunSearch(IPDatabase& database, const std::shared_ptr<IPSection>& root);

  IPDatabase* database_ = nullptr;  // during Execute only
  bool confirmed_ = false;
  std::unique_ptr<TXMLElement> codificationXML_;
  std::unique_ptr<TXMLElement> templateXML_;
  TXMLElement* template_ = nullptr;
};

// ---- shared by both search dialogs

// The two design files of a search: "codific\codific.xml" and "template\template.xml" of the design folder; both nil
// unless both load.
struct TSearchDesignFiles {
  std::unique_ptr<TXMLElement> Codification;
  std::unique_ptr<TXMLElement> Templates;
  std::filesystem::path TemplateFolder;  // the design folder's "template"
};
TSearchDesignFiles LoadSearchDesignFiles(IPDatabase& Database);

// How the search root is shown: "[" + RSRV1 + "]  " + name.
std::string SearchRootText(const std::shared_ptr<IPSection>& Root);

// Fills a template menu with one item per template (only those of type "1" with CataloguesOnly); choosing an item
// calls Choose with its template element.
void FillTemplatesMenu(QMenu* Menu, TXMLElement* Templates, bool CataloguesOnly,
                       const std::function<void(TXMLElement*)>& Choose);

// The dialogs' own rows: "Поиск в разделе" with its read-only edit, and the "Найти" and "Отмена" buttons at the end.
QLineEdit* AddSearchRootRow(QDialog* Dialog, QBoxLayout* Layout);
void AddSearchButtons(QDialog* Dialog, QBoxLayout* Layout, QPushButton*& FindButton, QPushButton*& CancelButton);

// The message of a search without a template ("Ошибка", error icon).
void ShowNoTemplateMessage();

// A real path for a name from data inside Base (the name's separators and letter case as the platform resolves
// them); nullopt when the name would leave Base or nothing of that name exists.
std::optional<std::filesystem::path> ConfinedFile(const std::filesystem::path& Base, const std::string& Name);
