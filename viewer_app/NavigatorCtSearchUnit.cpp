/*
 * Runs the modal catalogue search: Execute resets the widgets, loads the design files, blocks in
 * the dialog and turns the criteria entered into parallel lists of attribute IDs and values for
 * CatalogSearch. Choosing a template rebuilds the list from that template's catalogue file, with
 * one TVal in vals_ per row. Selecting a row loads its TVal into the text or code editor, and an
 * edit reaches the TVal only through the set button. Criteria, menu actions and template_ hold
 * bare pointers into XML trees that Execute releases at its end, so the order of its cleanup
 * matters.
 */
#include "NavigatorCtSearchUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Kavr_Codification_Components.h"
#include "Kavr_Codification_Utils.h"
#include "NavigatorTextSearchUnit.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

namespace {
// Column 0 of a row keeps, under this role, the index of its criterion in vals_, so rows and vals_
// have to be cleared and filled together.
constexpr int ValRole = Qt::UserRole;

// Type "6" criteria come from the code editor and live in fieldStates; the other listed types, "2"
// and "3", use plain text.
bool IsCodeAttribute(const TXMLElement* attribute) { return attribute->GetFAttr("type") == "6"; }
}  // namespace

TNavigatorCtSearchForm::TNavigatorCtSearchForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromUtf8(u8"Поиск в каталогах"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedHeight(385);
  resize(560, 385);

  auto* layout = new QVBoxLayout(this);
  RootSectionEdit = AddSearchRootRow(this, layout);

  auto* templateRow = new QHBoxLayout;
  TemplateButton = new QPushButton(QString::fromUtf8(u8"Шаблон"), this);
  TemplatesPopupMenu = new QMenu(this);
  TemplateNameEdit = new QLineEdit(this);
  TemplateNameEdit->setReadOnly(true);
  templateRow->addWidget(TemplateButton);
  templateRow->addWidget(TemplateNameEdit, 1);
  layout->addLayout(templateRow);

  ListView = new QTreeWidget(this);
  ListView->setColumnCount(2);
  ListView->setHeaderLabels({QString::fromUtf8(u8"Название атрибута"), QString::fromUtf8(u8"Строка поиска")});
  ListView->setColumnWidth(0, 240);
  ListView->setColumnWidth(1, 300);
  ListView->setRootIsDecorated(false);
  ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(ListView, 1);

  layout->addWidget(new QLabel(QString::fromUtf8(u8"Сторока поиска"), this));
  auto* valueRow = new QHBoxLayout;
  FindEdit = new QLineEdit(this);
  SetButton = new QPushButton(QString::fromUtf8(u8"Задать"), this);
  SetButton->setToolTip(QString::fromUtf8(u8"Задать критерий"));
  valueRow->addWidget(FindEdit, 1);
  valueRow->addWidget(SetButton);
  layout->addLayout(valueRow);
  auto* codeRow = new QHBoxLayout;
  codeRow->addWidget(new QLabel(QString::fromUtf8(u8"Маска кода:"), this));
  KavrCodeEditor = new TKavrCodeEditor(this);
  KavrCodeEditor->setMinimumHeight(24);
  codeRow->addWidget(KavrCodeEditor, 1);
  layout->addLayout(codeRow);

  AddSearchButtons(this, layout, FindButton, CancelButton);

  connect(TemplateButton, &QPushButton::clicked, this, [this] { TemplateButtonClick(); });
  connect(ListView, &QTreeWidget::itemSelectionChanged, this, [this] { ListViewChange(); });
  connect(SetButton, &QPushButton::clicked, this, [this] { SetButtonClick(); });
  connect(FindButton, &QPushButton::clicked, this, [this] { FindButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

TNavigatorCtSearchForm::~TNavigatorCtSearchForm() {
  // Closed here because the XML trees are members and go right after this body, while the child
  // widgets survive until the QWidget base destructor.
  KavrCodeEditor->Close();
  ListView->clear();
}

TVal* TNavigatorCtSearchForm::ValOf(const QTreeWidgetItem* Item) const {
  if (!Item) return nullptr;
  const int index = Item->data(0, ValRole).toInt();
  // An index outside vals_ gives null: with two criteria, 0 and 1 are valid and 2 is not.
  return index >= 0 && index < static_cast<int>(vals_.size()) ? vals_[static_cast<size_t>(index)].get() : nullptr;
}

void TNavigatorCtSearchForm::ClearCriteria() {
  // Clearing a list with a selection can emit itemSelectionChanged; blocking it keeps
  // ListViewChange from running while rows and vals_ disagree.
  const QSignalBlocker block(ListView);
  ListView->clear();
  vals_.clear();
}

std::optional<std::vector<std::string>> TNavigatorCtSearchForm::Execute(const std::shared_ptr<IPDatabase>& Database,
                                                                         const std::shared_ptr<IPSection>& Root) {
  if (!Database || !Root) return std::nullopt;
  database_ = Database.get();
  TemplateNameEdit->clear();
  FindEdit->clear();
  FindEdit->setEnabled(false);
  KavrCodeEditor->Close();
  SetButton->setEnabled(false);
  ClearCriteria();
  ListView->setEnabled(false);
  RootSectionEdit->setText(platform::ToQString(SearchRootText(Root)));
  RootSectionEdit->setCursorPosition(0);
  template_ = nullptr;
  catalogueXML_.reset();
  confirmed_ = false;

  TSearchDesignFiles files = LoadSearchDesignFiles(*Database);
  // LoadSearchDesignFiles returns both trees or neither, so this one test covers Templates too.
  if (!files.Codification) {
    database_ = nullptr;
    return std::nullopt;
  }
  codificationXML_ = std::move(files.Codification);
  templateXML_ = std::move(files.Templates);
  templateFolder_ = files.TemplateFolder;
  KavrCodeEditor->SetDocument(codificationXML_.get());
  FillTemplatesMenu(TemplatesPopupMenu, templateXML_.get(), true,
                    [this](TXMLElement* templ) { TemplateMenuItemClick(templ); });

  platform::Dialogs().RunModal("TNavigatorCtSearchForm", this, [this] { return exec(); });

  std::optional<std::vector<std::string>> answer;
  // Only FindButtonClick sets confirmed_, so cancelling leaves the answer nullopt, while a
  // confirmed dialog without criteria still searches, with two empty lists.
  if (confirmed_ && template_) {
    std::vector<std::string> ids, values;
    // Entries at the same position in ids and values belong together, and a blank criterion adds
    // to neither. With three text rows of which only the second holds "pump", both lists have
    // length one.
    for (const auto& val : vals_) {
      if (IsCodeAttribute(val->attribute)) {
        if (val->fieldStates.empty()) continue;
        ids.push_back(val->attribute->GetFAttr("id"));
        values.push_back(val->fieldStates);
      } else if (!val->text.empty()) {
        ids.push_back(val->attribute->GetFAttr("id"));
        values.push_back(val->text);
      }
    }
    // The query has to precede the cleanup, since template_ and the criteria point into the trees
    // released there.
    answer = Database->CatalogSearch(Root, template_->GetFAttr("elementname"), ids, values);
  }

  // Users go before what they point to: the editor lets go of the codification, the menu drops its
  // actions and the criteria are cleared before the trees are reset.
  KavrCodeEditor->Close();
  KavrCodeEditor->SetDocument(nullptr);
  TemplatesPopupMenu->clear();
  ClearCriteria();
  catalogueXML_.reset();
  template_ = nullptr;
  templateXML_.reset();
  codificationXML_.reset();
  database_ = nullptr;
  return answer;
}

void TNavigatorCtSearchForm::TemplateButtonClick() {
  TemplatesPopupMenu->popup(TemplateButton->mapToGlobal(QPoint(0, TemplateButton->height())));
}

void TNavigatorCtSearchForm::TemplateMenuItemClick(TXMLElement* Template) {
  template_ = Template;
  TemplateNameEdit->setText(platform::ToQString(Template->GetFAttr("name")));
  FindEdit->setEnabled(true);
  KavrCodeEditor->Close();
  // The folder name comes from the template data, so it is looked up through ConfinedFile, which
  // refuses names leading out of templateFolder_.
  const auto file = ConfinedFile(templateFolder_, Template->GetFAttr("elementname") + "\\catalog.xml");
  auto catalogue = file ? LoadXMLFromFile(*file) : nullptr;
  if (catalogue) {
    // Must come before the assignment below, which destroys the old tree that the existing
    // criteria point into.
    ClearCriteria();
    catalogueXML_ = std::move(catalogue);
    const QSignalBlocker block(ListView);
    for (int i = 0; i < catalogueXML_->GetFCount(); ++i) {
      const TXMLElement* attribute = catalogueXML_->GetFItems(i);
      const std::string type = attribute->GetFAttr("type");
      // Other types get no row, so row numbers can differ from positions in the file: for types
      // "1", "2", "6", rows 0 and 1 stand for elements 1 and 2.
      if (type != "2" && type != "3" && type != "6") continue;
      auto* item = new QTreeWidgetItem(ListView, {platform::ToQString(attribute->GetFAttr("namer")), QString()});
      // Read before the push_back, the size is exactly the index the new criterion will get.
      item->setData(0, ValRole, static_cast<int>(vals_.size()));
      vals_.push_back(std::make_unique<TVal>(attribute));
    }
  }
  ListView->setEnabled(true);
  // Signals were blocked during the rebuild, so the editors are updated by hand; with no row
  // selected this also disables FindEdit again.
  ListViewChange();
}

void TNavigatorCtSearchForm::ListViewChange() {
  // Both editors start closed and only the one fitting the selected criterion is reopened, so a
  // value never shows beside the wrong row.
  FindEdit->clear();
  FindEdit->setEnabled(false);
  KavrCodeEditor->Close();
  SetButton->setEnabled(false);
  TVal* val = ValOf(SelectedRow());
  if (!val) return;
  SetButton->setEnabled(true);
  if (!IsCodeAttribute(val->attribute)) {
    FindEdit->setEnabled(true);
    FindEdit->setText(platform::ToQString(val->text));
    return;
  }
  const std::string codeID = val->attribute->GetFAttr("codeid");
  // The code editor stays closed when the attribute names no code or the codification has no
  // element with that ID.
  if (!codeID.empty() && FindFirstXMLAttr("id", codeID, codificationXML_.get()))
    KavrCodeEditor->Load(codeID, val->fieldStates);
}

QTreeWidgetItem* TNavigatorCtSearchForm::SelectedRow() const {
  const QList<QTreeWidgetItem*> rows = ListView->selectedItems();
  return rows.isEmpty() ? nullptr : rows.front();
}

void TNavigatorCtSearchForm::SetButtonClick() {
  QTreeWidgetItem* item = SelectedRow();
  TVal* val = ValOf(item);
  if (!val) return;
  if (!IsCodeAttribute(val->attribute)) {
    // Trimming makes an entry of blanks empty, which removes the criterion from the search.
    val->text = platform::Trim(platform::FromQString(FindEdit->text()));
    item->setText(1, platform::ToQString(val->text));
    return;
  }
  const TKavrCodeFieldStates& states = KavrCodeEditor->CurrentState();
  // One field with text is enough to keep the whole code; if none has any, both strings are
  // cleared and Execute skips the attribute.
  bool allEmpty = true;
  for (const auto& state : states)
    if (state && !state->Text.empty()) allEmpty = false;
  if (allEmpty) {
    val->fieldStates.clear();
    val->shortCode.clear();
  } else {
    // fieldStates is what gets searched and reloaded into the editor, while shortCode serves only
    // as the text of the row.
    val->fieldStates = FieldStatesToStr(states);
    val->shortCode = GetShortCode(val->fieldStates, codificationXML_.get(), val->attribute->GetFAttr("codeid"));
  }
  item->setText(1, platform::ToQString(val->shortCode));
}

void TNavigatorCtSearchForm::FindButtonClick() {
  if (TemplateNameEdit->text().isEmpty()) {
    ShowNoTemplateMessage();
    return;
  }
  // Execute decides by this flag, not by the result of exec, so it must be set before the dialog
  // closes.
  confirmed_ = true;
  accept();
}

void TNavigatorCtSearchForm::CancelButtonClick() { reject(); }
