/*
 * Provides the helpers both search dialogs use and the text search dialog itself. Its Execute
 * resets the widgets, loads the design files, blocks in the dialog and, once confirmed, calls
 * RunSearch before releasing the files. RunSearch queries by text and, if the code box is ticked
 * and the chosen template uses codification, also by a code pattern, then combines both results.
 * The template menu and template_ point into templateXML_, which therefore has to outlive them.
 */
#include "NavigatorTextSearchUnit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <system_error>

#include "Kavr_Codification_Components.h"
#include "Kavr_Codification_Utils.h"
#include "Platform_Paths.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"
#include "Vosk_SDK_Utils.h"

namespace fs = std::filesystem;

// ---- shared by both search dialogs

std::optional<fs::path> ConfinedFile(const fs::path& Base, const std::string& Name) {
  // The name is checked before it is joined to Base, so a refused one is never resolved.
  if (!platform::IsConfinedName(Name)) return std::nullopt;
  auto path = platform::ResolveStoredName(Base, Name);
  std::error_code ec;
  // The error_code overload does not throw; a path that cannot be examined counts as absent.
  if (!path || !fs::exists(*path, ec)) return std::nullopt;
  return path;
}

TSearchDesignFiles LoadSearchDesignFiles(IPDatabase& Database) {
  TSearchDesignFiles files;
  const fs::path design = Database.GetDesignDir();
  const auto codific = ConfinedFile(design, "codific\\codific.xml");
  const auto templates = ConfinedFile(design, "template\\template.xml");
  if (!codific || !templates) return files;
  // Both trees stay in locals until both have loaded, so a failure of the second leaves the result
  // empty instead of half filled.
  auto codification = LoadXMLFromFile(*codific);
  auto templateXML = LoadXMLFromFile(*templates);
  if (!codification || !templateXML) return files;
  files.Codification = std::move(codification);
  files.Templates = std::move(templateXML);
  // Taken from the resolved path; the catalogue dialog looks up each template's own files below
  // this folder.
  files.TemplateFolder = templates->parent_path();
  return files;
}

std::string SearchRootText(const std::shared_ptr<IPSection>& Root) {
  if (!Root) return "";
  return "[" + Root->GetRSRV1() + "]  " + Root->GetName();
}

void FillTemplatesMenu(QMenu* Menu, TXMLElement* Templates, bool CataloguesOnly,
                       const std::function<void(TXMLElement*)>& Choose) {
  // Clearing deletes the menu's old actions and with them the lambdas that hold elements of an
  // earlier tree. Without Templates the menu simply stays empty.
  Menu->clear();
  if (!Templates) return;
  for (int i = 0; i < Templates->GetFCount(); ++i) {
    TXMLElement* templ = Templates->GetFItems(i);
    if (CataloguesOnly && templ->GetFAttr("type") != "1") continue;
    QAction* action = Menu->addAction(platform::ToQString(templ->GetFAttr("name")));
    // Choose is copied because the reference ends with this call, whereas templ is only borrowed:
    // the menu must be cleared before the Templates tree is destroyed.
    QObject::connect(action, &QAction::triggered, Menu, [Choose, templ] { Choose(templ); });
  }
}

QLineEdit* AddSearchRootRow(QDialog* Dialog, QBoxLayout* Layout) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QString::fromUtf8(u8"Поиск в разделе"), Dialog));
  auto* edit = new QLineEdit(Dialog);
  edit->setReadOnly(true);
  row->addWidget(edit, 1);
  Layout->addLayout(row);
  // The edit belongs to Dialog through its parent; the pointer is returned so that the caller can
  // fill it.
  return edit;
}

void AddSearchButtons(QDialog* Dialog, QBoxLayout* Layout, QPushButton*& FindButton, QPushButton*& CancelButton) {
  auto* buttons = new QHBoxLayout;
  // The stretch takes up the spare width and so pushes both buttons to the right edge.
  buttons->addStretch(1);
  // The buttons go back through the reference parameters, so callers can connect them only after
  // this call.
  FindButton = new QPushButton(QString::fromUtf8(u8"Найти"), Dialog);
  CancelButton = new QPushButton(QString::fromUtf8(u8"Отмена"), Dialog);
  // As the default button it is pressed by Enter in the dialog's line edits.
  FindButton->setDefault(true);
  buttons->addWidget(FindButton);
  buttons->addWidget(CancelButton);
  Layout->addLayout(buttons);
}

void ShowNoTemplateMessage() {
  // The literals are UTF-8 and are converted to CP1251 for platform::ShowMessage.
  platform::ShowMessage(platform::Cp1251FromUtf8(u8"Не указаны параметры поиска - не задан шаблон"),
                        platform::Cp1251FromUtf8(u8"Ошибка"), platform::MB_ICONERROR);
}

// ---- the text search dialog

TNavigatorTextSearchForm::TNavigatorTextSearchForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromUtf8(u8"Поиск"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedHeight(281);
  resize(460, 281);

  auto* layout = new QVBoxLayout(this);
  RootSectionEdit = AddSearchRootRow(this, layout);

  auto* group = new QGroupBox(this);
  auto* groupLayout = new QGridLayout(group);
  UseCodeCheckBox = new QCheckBox(QString::fromUtf8(u8"В указанных модулях данных"), group);
  TemplateButton = new QPushButton(QString::fromUtf8(u8"Шаблон"), group);
  TemplatesPopupMenu = new QMenu(this);
  TemplateNameEdit = new QLineEdit(group);
  TemplateNameEdit->setReadOnly(true);
  OnlySelectedTemplateCheckBox = new QCheckBox(QString::fromUtf8(u8"Только в указанных шаблонах"), group);
  KavrCodeEditor = new TKavrCodeEditor(group);
  groupLayout->addWidget(UseCodeCheckBox, 0, 0, 1, 2);
  groupLayout->addWidget(TemplateButton, 1, 0);
  groupLayout->addWidget(TemplateNameEdit, 1, 1);
  groupLayout->addWidget(OnlySelectedTemplateCheckBox, 2, 0, 1, 2);
  groupLayout->addWidget(new QLabel(QString::fromUtf8(u8"Маска кода:"), group), 3, 0);
  groupLayout->addWidget(KavrCodeEditor, 3, 1);
  KavrCodeEditor->setMinimumHeight(24);
  layout->addWidget(group);

  layout->addWidget(new QLabel(QString::fromUtf8(u8"Сторока поиска"), this));
  FindEdit = new QLineEdit(this);
  layout->addWidget(FindEdit);
  FullTextCheckBox = new QCheckBox(QString::fromUtf8(u8"Полнотекстовый поиск"), this);
  layout->addWidget(FullTextCheckBox);
  AddSearchButtons(this, layout, FindButton, CancelButton);

  // The clicked signal, unlike toggled, is not emitted by setChecked, so Execute can reset the box
  // without running this handler.
  connect(UseCodeCheckBox, &QCheckBox::clicked, this, [this] { UseCodeCheckBoxClick(); });
  connect(TemplateButton, &QPushButton::clicked, this, [this] { TemplateButtonClick(); });
  connect(FindButton, &QPushButton::clicked, this, [this] { FindButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

TNavigatorTextSearchForm::~TNavigatorTextSearchForm() {
  KavrCodeEditor->Close();
}

std::optional<std::vector<std::string>> TNavigatorTextSearchForm::Execute(const std::shared_ptr<IPDatabase>& Database,
                                                                           const std::shared_ptr<IPSection>& Root) {
  if (!Database || !Root) return std::nullopt;
  database_ = Database.get();
  RootSectionEdit->clear();
  TemplateNameEdit->clear();
  FindEdit->clear();
  UseCodeCheckBox->setChecked(false);
  FullTextCheckBox->setChecked(false);
  OnlySelectedTemplateCheckBox->setChecked(false);
  // These two match the unticked code box; UseCodeCheckBoxClick and TemplateMenuItemClick enable
  // them later.
  OnlySelectedTemplateCheckBox->setEnabled(false);
  TemplateButton->setEnabled(false);
  confirmed_ = false;
  template_ = nullptr;

  TSearchDesignFiles files = LoadSearchDesignFiles(*Database);
  if (!files.Codification) {
    database_ = nullptr;
    return std::nullopt;
  }
  KavrCodeEditor->Close();
  codificationXML_ = std::move(files.Codification);
  templateXML_ = std::move(files.Templates);
  KavrCodeEditor->SetDocument(codificationXML_.get());
  // With false every template is offered, also those without codification, which RunSearch then
  // handles by text alone.
  FillTemplatesMenu(TemplatesPopupMenu, templateXML_.get(), false,
                    [this](TXMLElement* templ) { TemplateMenuItemClick(templ); });
  RootSectionEdit->setText(platform::ToQString(SearchRootText(Root)));
  RootSectionEdit->setCursorPosition(0);

  platform::Dialogs().RunModal("TNavigatorTextSearchForm", this, [this] { return exec(); });

  std::optional<std::vector<std::string>> answer;
  // The widgets keep their contents after exec returns; RunSearch reads them and codificationXML_,
  // so it must run before the cleanup.
  if (confirmed_) answer = RunSearch(*Database, Root);

  // The editor is detached and the menu emptied before the trees they refer to are released.
  KavrCodeEditor->Close();
  KavrCodeEditor->SetDocument(nullptr);
  TemplatesPopupMenu->clear();
  template_ = nullptr;
  templateXML_.reset();
  codificationXML_.reset();
  database_ = nullptr;
  return answer;
}

std::vector<std::string> TNavigatorTextSearchForm::RunSearch(IPDatabase& database,
                                                             const std::shared_ptr<IPSection>& root) {
  std::vector<std::string> byText = database.Search(root, platform::Trim(platform::FromQString(FindEdit->text())),
                                                    FullTextCheckBox->isChecked());
  // The code search needs the ticked box, a chosen template and its codification flag; if one is
  // lacking, the text result is returned as it came, without ExpandList.
  if (!UseCodeCheckBox->isChecked() || !template_ || template_->GetFAttr("usecodification") != "1") return byText;

  // Fields the user left alone match anything: their text becomes "_" over the mask's length.
  const TKavrCodeFieldStates& states = KavrCodeEditor->CurrentState();
  // Built once and used both for the field lookups and for the short code.
  const TCodificationIndex index(codificationXML_.get());
  for (const auto& state : states) {
    if (!state) continue;
    const TXMLElement* field = index.Find(state->FieldID);
    if (!field || !field->HasFAttr("fieldmask")) continue;
    const std::string mask = field->GetFAttr("fieldmask");
    // Any text not as long as its mask counts as unfilled, including a partly typed one: for a
    // mask of three characters, "" and "12" both become "___", while "123" stays. The assignment
    // changes the editor's own states, since the list holds pointers.
    if (mask.size() != state->Text.size()) state->Text.assign(mask.size(), '_');
  }
  // Has to follow the loop, so that the pattern contains the filled-in wildcards.
  const std::string pattern = GetShortCode(FieldStatesToStr(states), index, template_->GetFAttr("code"));
  // The template's element name is passed only when the restricting box is ticked; otherwise the
  // argument is empty.
  std::vector<std::string> byCode = database.SearchByRSRV1(
      root, pattern, OnlySelectedTemplateCheckBox->isChecked() ? template_->GetFAttr("elementname") : std::string());
  // Both lists go through ExpandList before they meet, so that CrissCross compares lists prepared
  // in the same way.
  ExpandList(database, byText);
  ExpandList(database, byCode);
  return CrissCross(byText, byCode);
}

void TNavigatorTextSearchForm::TemplateMenuItemClick(TXMLElement* Template) {
  KavrCodeEditor->Close();
  template_ = Template;
  TemplateNameEdit->setText(platform::ToQString(Template->GetFAttr("name")));
  // Loading with no field states starts a blank code. A template without codification leaves the
  // editor closed.
  if (Template->GetFAttr("usecodification") == "1") KavrCodeEditor->Load(Template->GetFAttr("code"), "");
  OnlySelectedTemplateCheckBox->setEnabled(true);
}

void TNavigatorTextSearchForm::UseCodeCheckBoxClick() {
  TemplateButton->setEnabled(UseCodeCheckBox->isChecked());
  // Runs on ticking and on unticking alike, so a template chosen earlier is dropped each time and
  // must be picked again.
  TemplateNameEdit->clear();
  KavrCodeEditor->Close();
  template_ = nullptr;
  OnlySelectedTemplateCheckBox->setChecked(false);
  OnlySelectedTemplateCheckBox->setEnabled(false);
}

void TNavigatorTextSearchForm::TemplateButtonClick() {
  TemplatesPopupMenu->popup(TemplateButton->mapToGlobal(QPoint(0, TemplateButton->height())));
}

void TNavigatorTextSearchForm::FindButtonClick() {
  // A template is required only while the code box is ticked; a plain text search passes without
  // one, even with an empty search string.
  if (UseCodeCheckBox->isChecked() && TemplateNameEdit->text().isEmpty()) {
    ShowNoTemplateMessage();
    return;
  }
  confirmed_ = true;
  accept();
}

// confirmed_ stays false, which makes Execute return nullopt.
void TNavigatorTextSearchForm::CancelButtonClick() { reject(); }
