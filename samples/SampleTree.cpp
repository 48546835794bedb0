// The sample publication as data: its node tree and the content of every data-module issue. To add a node, add a
// line to SampleTreeData(); to add content, add items to an issue's body.
//
//   PUB  #publication "Руководство по технической эксплуатации ..."
//     CH01  chapter "Общие сведения"
//       DM001  #dm 00-00-001A "Введение"           issues 001 (ru), 002 (ru, every feature of a document)
//       DM002  #dm 00-00-002A "Меры безопасности"  issues ru and en
//       IND01  "*" indicator (hidden)
//         IND01T  title (first child of an indicator: never shown)
//         DM003  #dm 00-00-010A "Перечень инструмента"      issue without "xdata.xml"
//         DM004  #dm 00-00-011A "Перечень расходных материалов"   text before its first heading
//       LNK01  soft link
//       REF01  "*reference" (begins with "*", no indicator)
//         DM005  #dm 00-00-020A "Нормы затяжки резьбовых соединений"   "doprintprep" "0"
//     CH02  chapter "Конструкция и работа"
//       DM006  #dm 21-00-001A "Описание и работа"   long (about 50 pages), issue without status
//       SEC21 > SEC211 > SEC2111 > DM007  #dm 21-10-040A, five levels below the root, "doscreenprep" "0"
//       CAT01  #catalog 21-00-941A > CAT01I1 issue > CAT01D "#CatalogueData" (CAT01S "#CatalogueStructure",
//              CAT01R "#illustration", CAT01R2 "#ipamodel"), CAT01P1 and CAT01P2 catalogue items
#include <algorithm>

#include "Platform_Numbers.h"
#include "SamplePublication.h"

namespace samples {

namespace {

namespace id = sample_ids;

// Builds the status block of an issue. Only the issue number, the date and the language differ
// between issues; the other fields are the same for each caller. The language is passed as a code:
// the Russian issues use "2" and the English one "3". The Cyrillic values go through W, as the
// node names do, because the description holds CP1251 text while the literals are UTF-8.
TVoskIssueStatus Status(std::string issNo, std::string date, std::string language) {
  TVoskIssueStatus s;
  s.IssNo = std::move(issNo);
  s.IssDate = std::move(date);
  s.Language = std::move(language);
  s.Security = "1";
  s.RPC = "RPC-01";
  s.Orig = W(u8"ООО «Техническая документация»");
  s.Applic = W(u8"Все изделия");
  s.TechStd = W(u8"ГОСТ 2.601");
  s.QA = W(u8"Проверено");
  return s;
}

// The field states (the realization "dmcode" of the codification document: fields "fsys", "fsub" and "finfo"
// joined by "-") of a data-module code, typed values; empty for a code of another layout. The print layout takes
// the chapter number from the field marked "chpnum".
std::string DataModuleCodeStates(std::string_view code) {
  // The order of these names is the order of the parts in a code: part i becomes the value of
  // field i. For "21-10-040A" that is fsys = 21, fsub = 10 and finfo = 040A.
  static constexpr std::string_view kFields[] = {"fsys", "fsub", "finfo"};
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // Splits at each dash and keeps empty parts, so "21--001A" still gives three parts, the middle
  // one empty. A code that ends in a dash leaves pos equal to the length, which substr accepts and
  // answers with an empty last part. The test for npos comes after the part is stored, so the text
  // behind the last dash is not lost.
  for (;;) {
    const std::size_t dash = code.find('-', pos);
    parts.emplace_back(code.substr(pos, dash == std::string_view::npos ? std::string_view::npos : dash - pos));
    if (dash == std::string_view::npos) break;
    pos = dash + 1;
  }
  // An empty code gives one empty part and a code such as "KT.001" gives one part, so both return
  // "" here. The check also keeps the loop below from indexing past the end of kFields.
  if (parts.size() != std::size(kFields)) return "";
  // Each field appends its name and then its value twice, around "Value". "00-00-001A" becomes
  // "2::fsys::00::Value::00::0::fsub::00::Value::00::0::finfo::001A::Value::001A::0".
  std::string states = "2";
  for (std::size_t i = 0; i < parts.size(); ++i)
    states += "::" + std::string(kFields[i]) + "::" + parts[i] + "::Value::" + parts[i] + "::0";
  return states;
}

// Collects the nodes by appending them, so the order of the calls is the tree order stored in
// Data.Nodes. It checks neither that a parent exists nor that an ID is new; the caller must name
// parents before their children and keep the IDs unique. AssignFolders must run after the last
// node is added.
class TTree {
 public:
  // Public because SampleTreeData() also works on it directly: it sets the status of the catalogue
  // issue, fills the catalogue maps and finally moves the whole object out.
  TSamplePublicationData Data;

  // Appends a node of kind snSection, which serves chapters, data modules, issues and indicator
  // nodes alike; the element name and the "#..." type tell them apart. The code goes to RSRV1.
  // ItemID is already set to the node's own ID by Node().
  void Section(std::string_view sid, std::string_view parent, std::u8string_view name, std::string ename,
               std::string_view code = "", std::string ctype = "") {
    TSampleNode n = Node(sid, parent, snSection, name);
    n.EName = std::move(ename);
    n.RSRV1 = code;
    n.CType = std::move(ctype);
    Data.Nodes.push_back(std::move(n));
  }

  // A data module is a section with a default type and element name plus the code's field states.
  // The catalogue passes its own type and element name and still gets the states, since its code
  // "21-00-941A" has three parts too.
  void DataModule(std::string_view sid, std::string_view parent, std::u8string_view name, std::string_view code,
                  std::string ctype = "#dm", std::string ename = "dmodule") {
    Section(sid, parent, name, std::move(ename), code, std::move(ctype));
    // Section() has just appended the module, so back() is that node. Adding another node between
    // the two lines would put the states on the wrong one.
    Data.Nodes.back().RSRV2 = DataModuleCodeStates(code);
  }

  // An issue of a data module and its document (the issue's ID + "D"), whose folder holds the content.
  void Issue(std::string_view sid, std::string_view dm, std::u8string_view name, std::optional<TVoskIssueStatus> status,
             TSampleIssueContent content) {
    // One call adds two nodes: the issue as a section under the data module, then its document
    // under the issue. The name and the status go to both, but only the document gets a folder.
    TSampleNode issue = Node(sid, dm, snSection, name);
    issue.CType = "#idoc";
    issue.EName = "issue";
    // Copied here, because the document below takes the same status by move. Moving at this point
    // would leave the document with emptied strings.
    issue.Status = status;
    Data.Nodes.push_back(std::move(issue));
    // The document's ID is derived, not passed: "DM001I2" gives "DM001I2D". The constants in
    // sample_ids such as IntroductionDoc spell out the result, so a change of the suffix must be
    // made there as well.
    const std::string doc = std::string(sid) + "D";
    TSampleNode d = Node(doc, sid, snDocument, name);
    d.Status = std::move(status);  // a document with a status keeps its folder name after it
    d.Folder = sfIssue;
    Data.Nodes.push_back(std::move(d));
    // The content is keyed by the document's ID, not by that of the issue or the data module.
    // emplace leaves an existing entry alone, so with a repeated issue ID the second content would
    // be dropped without notice.
    Data.Issues.emplace(doc, std::move(content));
  }

  // Adds a single node with a folder for the catalogue's documents, items and illustrations.
  // Unlike Issue() it stores no content: the caller fills CatalogueItems and
  // CatalogueIllustrations separately. ItemID is overwritten even by the empty default, so a
  // document without one, such as the catalogue structure, keeps it empty.
  void Document(std::string_view sid, std::string_view parent, TSampleNodeKind kind, std::u8string_view name,
                TSampleFolderKind folder, std::string itemID = "", std::string_view code = "") {
    TSampleNode n = Node(sid, parent, kind, name);
    n.Folder = folder;
    n.ItemID = std::move(itemID);
    n.RSRV1 = code;
    Data.Nodes.push_back(std::move(n));
  }

  // A soft link has no folder and so takes no bucket. Its target is described by the database name
  // and the reference alone, which are stored as given.
  void SoftLink(std::string_view sid, std::string_view parent, std::u8string_view name, std::string database,
                std::string ref) {
    TSampleNode n = Node(sid, parent, snSoftLink, name);
    n.Database = std::move(database);
    n.Ref = std::move(ref);
    Data.Nodes.push_back(std::move(n));
  }

  // The "PARA" buckets, one after another in node order.
  void AssignFolders() {
    // Counts only nodes with a folder, so sections and soft links use up no number. The first ten
    // get "1" to "10", and the eleventh starts again at "1". Here the catalogue structure is the
    // tenth and gets "10", while the first catalogue illustration shares "1" with the document
    // DM001I1D. A bucket therefore does not identify a document.
    int next = 0;
    for (TSampleNode& n : Data.Nodes)
      if (n.Folder != sfNone) n.FolderName = platform::IntToStr(next++ % 10 + 1);
  }

 private:
  // Common start of each node: the identifiers, the kind and the name converted by W. Callers add
  // the fields that are special to their kind.
  static TSampleNode Node(std::string_view sid, std::string_view parent, TSampleNodeKind kind,
                          std::u8string_view name) {
    TSampleNode n;
    n.ID = sid;
    n.ParentID = parent;
    n.Kind = kind;
    n.Name = W(name);
    // Sections use their own ID as item ID. The other kinds start with an empty one, which
    // Document() then sets from its argument.
    if (n.ItemID.empty() && kind == snSection) n.ItemID = n.ID;
    return n;
  }
};

// ---- issue contents

TSampleIssueContent IntroductionFirstIssue() {
  // The short first issue of the introduction. It has no illustrations and no change list, which
  // makes it the plain counterpart of the second issue. The link target joins code and node ID,
  // here "LINK:00-00-002A|DM002", and names the data module rather than one of its issues.
  TSampleIssueContent c;
  c.Body = {
      Heading(0, W(u8"Введение"), "head_general"),
      Para({Text(W(u8"Настоящее руководство содержит сведения о конструкции, работе и техническом обслуживании "
                   u8"блока управления БУ-21 системы кондиционирования воздуха."))}),
      Heading(1, W(u8"Назначение руководства")),
      Para({Text(W(u8"Требования безопасности изложены в модуле данных ")),
            Text(W(u8"«Меры безопасности»"), "LINK:" + std::string(id::SafetyCode) + "|" + std::string(id::Safety)),
            Text(".")}),
      Notice("note", W(u8"ПРИМЕЧАНИЕ"), {Text(W(u8"Руководство действует для всех изделий выпуска 2004 года."))}),
  };
  return c;
}

// The references in the body must agree with the data that follows it. "XILL1" is "X" plus the
// illustration ID, "XILL1-P1" adds a product of that illustration and "XILL1-N3" a note.
// "#techdata" matches the anchor given as the last argument of the heading "Технические данные".
// "REV1" and "REV2" on the paragraphs match the keys in c.Changes. Renaming one side alone leaves
// a reference without its target.
TSampleIssueContent IntroductionSecondIssue() {
  TSampleIssueContent c;
  c.Body = {
      Heading(0, W(u8"Введение"), "head_general"),
      Para({Text(W(u8"Настоящее руководство содержит сведения о конструкции, работе и техническом обслуживании "
                   u8"блока управления БУ-21 системы кондиционирования воздуха. Руководство предназначено для "
                   u8"технического персонала, выполняющего обслуживание изделия."))}),
      Heading(1, W(u8"Назначение руководства")),
      Para({Text(W(u8"Требования безопасности изложены в модуле данных ")),
            Text(W(u8"«Меры безопасности»"), "LINK:" + std::string(id::SafetyCode) + "|" + std::string(id::Safety)),
            Text(W(u8". Необходимый инструмент приведён в ")),
            Text(W(u8"перечне инструмента"), "IETM:" + std::string(id::Tools)), Text(".")}),
      Para({Text(W(u8"Во втором выпуске руководство дополнено сведениями о проверке исправности блока и об "
                   u8"аварийной звуковой сигнализации."))},
           "REV1"),
      Heading(2, W(u8"Состав изделия")),
      Para({Text(W(u8"Общий вид блока показан на ")), Text(W(u8"рисунке 1"), "XILL1"), Text(W(u8". Корпус блока (")),
            Text(W(u8"поз. 1"), "XILL1-P1"), Text(W(u8") закрыт крышкой (")), Text(W(u8"поз. 2"), "XILL1-P2"),
            Text(W(u8"). Основные параметры блока приведены в разделе ")),
            Text(W(u8"«Технические данные»"), "#techdata"), Text(".")}),
      Figure(W(u8"схема_1.bmp"), "ILL1-1", W(u8"Рисунок 1 – Блок управления")),
      Para({Text(W(u8"Контакты разъёма Ш1 закрывают заглушкой (")),
            Text(W(u8"примечание к поз. 3"), "XILL1-N3"),
            Text(W(u8"). Блок управляет насосами подкачки, показанными на ")), Text(W(u8"рисунке 2"), "XILL3"),
            Text(".")}),
      Figure("pumps.bmp", "ILL3-1", W(u8"Рисунок 2 – Насосы подкачки")),
      Heading(2, W(u8"Технические данные"), "", "techdata"),
      Table(W(u8"Таблица 1 – Основные технические данные"),
            {{W(u8"Параметр"), W(u8"Значение")},
             {W(u8"Напряжение питания, В"), "27"},
             {W(u8"Потребляемая мощность, Вт, не более"), "150"},
             {W(u8"Масса, кг, не более"), "4,5"},
             {W(u8"Диапазон рабочих температур, °C"), W(u8"от минус 60 до плюс 60")}}),
      Heading(1, W(u8"Указания мер безопасности")),
      Notice("warning", W(u8"ПРЕДУПРЕЖДЕНИЕ"),
             {Text(W(u8"Перед снятием крышки блока отключите электропитание. Напряжение на клеммах блока опасно "
                     u8"для жизни."))},
             "warning"),
      Notice("caution", W(u8"ВНИМАНИЕ"),
             {Text(W(u8"Не прикладывайте к разъёмам блока усилий более 50 Н: это может повредить контакты."))},
             "caution"),
      Notice("note", W(u8"ПРИМЕЧАНИЕ"), {Text(W(u8"Время прогрева блока после включения составляет не более 3 мин."))}),
      Heading(1, W(u8"Подготовка к работе")),
      Para({Text(W(u8"Выполните следующие операции:"))}),
      List(true, {Item({Text(W(u8"Проверьте целостность корпуса и крышки блока."))}),
                  Item({Text(W(u8"Подготовьте блок к включению:"))},
                       {List(true, {Item({Text(W(u8"подключите жгут питания к разъёму Ш1;"))}),
                                    Item({Text(W(u8"подключите жгут управления к разъёму Ш2;"))}),
                                    Item({Text(W(u8"установите переключатель режимов в положение «АВТ»."))})})}),
                  Item({Text(W(u8"Включите электропитание и убедитесь, что индикатор «ГОТОВ» светится."))})}),
      Para({Text(W(u8"Для работы необходимы:"))}),
      List(false, {Item({Text(W(u8"ключ гаечный 10x12;"))}), Item({Text(W(u8"отвёртка крестовая;"))}),
                   Item({Text(W(u8"мультиметр."))})}),
      Heading(2, W(u8"Проверка")),
      Heading(3, W(u8"Контроль исправности")),
      Para({Wingdings("\xFE"), Text(W(u8" – операция выполнена; ")), Wingdings("\xA8"),
            Text(W(u8" – операция не выполнялась. Отметки ставятся в карте контроля после каждой проверки."))},
           "REV2"),
      Heading(1, W(u8"Приложения")),
      Para({Text(W(u8"Звуковой сигнал аварийной сигнализации: ")), Attachment("sound.wav"), Text(".")}),
      Para({Text(W(u8"Руководство по эксплуатации в формате PDF: ")), Attachment("manual.pdf"), Text(".")}),
      Para({Text(W(u8"Видеозапись проверки блока: ")), Video("check.avi")}),
  };
  // Each entry repeats the picture name that the body's Figure uses, and the Figure's identifier
  // begins with the illustration's ID ("ILL1-1" for "ILL1"). Products hold their notes: P3 has
  // both N3 and N4. A reference such as "XILL1-N3" does not name the product, so note IDs must be
  // unique within the illustration and differ from the product IDs.
  c.Illustrations = {{"ILL1",
                      "1",
                      W(u8"Рисунок 1. Блок управления"),
                      "0",
                      "2",
                      "graphic",
                      W(u8"схема_1.bmp"),
                      {{"P1", W(u8"БУ-21.01"), W(u8"Корпус"), {{"N1", W(u8"Материал – сплав АМг6")}}},
                       {"P2", W(u8"БУ-21.02"), W(u8"Крышка"), {{"N2", W(u8"Крепить винтами М4")}}},
                       {"P3",
                        W(u8"БУ-21.03"),
                        W(u8"Разъём Ш1"),
                        {{"N3", W(u8"Контакты защищены заглушкой")}, {"N4", W(u8"Момент затяжки 2 Н·м")}}}}},
                     // Shown on screen as the placeholder picture ("browseprops" 1), printed at its own width.
                     {"ILL3",
                      "1",
                      W(u8"Рисунок 2. Насосы подкачки"),
                      "1",
                      "2",
                      "graphic",
                      "pumps.bmp",
                      {{"Q1", W(u8"НП-21-001"), W(u8"Насос подкачки"), {{"QN1", W(u8"Заменять после 500 ч работы")}}}}}};
  // One entry for each revision mark used in the body, with the text that describes the change. A
  // new mark on a paragraph needs its entry here.
  c.Changes = {{"REV1", W(u8"Изменение 1. Дополнены сведения о назначении руководства")},
               {"REV2", W(u8"Изменение 2. Введена карта контроля исправности")}};
  return c;
}

// Links back to the introduction, whose issues link to this module, so the two data modules refer
// to each other in a circle. Code that follows links through the sample must not expect them to
// end.
TSampleIssueContent SafetyRussian() {
  TSampleIssueContent c;
  c.Body = {
      Heading(0, W(u8"Меры безопасности")),
      Heading(1, W(u8"Общие требования")),
      Para({Text(W(u8"К работам с блоком допускается персонал, прошедший обучение и инструктаж по технике "
                   u8"безопасности. Общие сведения о блоке приведены во ")),
            Text(W(u8"введении"), "LINK:" + std::string(id::IntroductionCode) + "|" + std::string(id::Introduction)),
            Text(".")}),
      Notice("warning", W(u8"ПРЕДУПРЕЖДЕНИЕ"), {Text(W(u8"Работы под напряжением запрещены."))}, "warning"),
      Heading(1, W(u8"Электробезопасность")),
      Para({Text(W(u8"Перед началом работ убедитесь в отсутствии напряжения на разъёмах блока."))}),
      Notice("caution", W(u8"ВНИМАНИЕ"), {Text(W(u8"Используйте только исправный инструмент."))}, "caution"),
  };
  return c;
}

// Mirrors SafetyRussian() item by item: the same headings, paragraphs and notices in the same
// order, with the same link target. Keep the two in step when editing. The text is plain ASCII,
// which reads the same in CP1251, so it needs no W.
TSampleIssueContent SafetyEnglish() {
  TSampleIssueContent c;
  c.Body = {
      Heading(0, "Safety precautions"),
      Heading(1, "General requirements"),
      Para({Text("Only personnel trained and instructed in safety may work on the unit. General information on the "
                 "unit is given in the "),
            Text("introduction", "LINK:" + std::string(id::IntroductionCode) + "|" + std::string(id::Introduction)),
            Text(".")}),
      Notice("warning", "WARNING", {Text("Never work on the unit while it is energised.")}, "warning"),
      Heading(1, "Electrical safety"),
      Para({Text("Before starting work make sure that no voltage is present at the connectors of the unit.")}),
      Notice("caution", "CAUTION", {Text("Use serviceable tools only.")}, "caution"),
  };
  return c;
}

// This issue sets neither illustrations nor changes and refers to none in its body. Keep it so
// while HasXData is false.
TSampleIssueContent ToolsList() {
  TSampleIssueContent c;
  c.HasXData = false;
  c.Body = {
      Heading(0, W(u8"Перечень инструмента")),
      Para({Text(W(u8"Для обслуживания блока применяется инструмент, приведённый в таблице 1."))}),
      Table(W(u8"Таблица 1 – Инструмент"), {{W(u8"№"), W(u8"Наименование"), W(u8"Обозначение"), W(u8"Кол.")},
                                            {"1", W(u8"Ключ гаечный 10x12"), W(u8"ГОСТ 2839"), "1"},
                                            {"2", W(u8"Отвёртка крестовая"), W(u8"ГОСТ 17199"), "1"},
                                            {"3", W(u8"Мультиметр"), W(u8"ТУ 25-04"), "1"},
                                            {"4", W(u8"Ключ моментный"), W(u8"ГОСТ 33530"), "1"}}),
  };
  return c;
}

// The paragraph ahead of the level 0 heading must stay the first item of the body; the node's role
// in the sample rests on that order.
TSampleIssueContent MaterialsList() {
  TSampleIssueContent c;
  c.Body = {
      // Text before the first heading.
      Para({Text(W(u8"Перечень действителен для блоков всех серий."))}),
      Heading(0, W(u8"Перечень расходных материалов")),
      Para({Text(W(u8"При обслуживании блока применяются:"))}),
      List(false, {Item({Text(W(u8"спирт этиловый ректификованный;"))}),
                   Item({Text(W(u8"салфетки хлопчатобумажные;"))}), Item({Text(W(u8"смазка ЦИАТИМ-221."))})}),
      Notice("note", W(u8"ПРИМЕЧАНИЕ"), {Text(W(u8"Допускается замена материалов равноценными."))}),
  };
  return c;
}

// The closing paragraph reaches the same data module in both link forms: "IETM:DM007" by ID alone,
// and "LINK:21-10-040A|DM007" by code and ID. DM007 comes later in the tree, so these links point
// forward.
TSampleIssueContent TorqueTables() {
  TSampleIssueContent c;
  c.DoPrintPrep = "0";  // printed as authored
  c.Body = {
      Heading(0, W(u8"Нормы затяжки резьбовых соединений")),
      Table(W(u8"Таблица 1 – Моменты затяжки"), {{W(u8"Резьба"), W(u8"Момент, Н·м")},
                                                 {W(u8"М4"), "2,0"},
                                                 {W(u8"М5"), "3,5"},
                                                 {W(u8"М6"), "6,0"},
                                                 {W(u8"М8"), "14"}}),
      Para({Text(W(u8"Хомуты ")), Text(W(u8"трубопровода подачи воздуха"), "IETM:" + std::string(id::Duct)),
            Text(W(u8" затягивают моментом 6 Н·м (см. также ")),
            Text(W(u8"модуль данных 21-10-040A"), "LINK:" + std::string(id::DuctCode) + "|" + std::string(id::Duct)),
            Text(").")}),
  };
  return c;
}

// About fifty printed pages of text, headings, tables and notes, for scrolling and pagination.
TSampleIssueContent LongDescription() {
  // Thirteen sentences; some are split over two adjacent literals, which the compiler joins, so
  // the commas decide where an entry ends. The number of entries matters to the step of 7 used
  // below: it must not be a multiple of 7. With fourteen entries the formula would reach only the
  // indexes 3 and 10.
  static constexpr const char8_t* kSentences[] = {
      u8"Блок управления обеспечивает автоматическое поддержание заданной температуры воздуха в кабине.",
      u8"Сигналы датчиков температуры поступают на входы блока через фильтры помех и преобразователи уровня.",
      u8"Вычислитель блока сравнивает измеренную температуру с заданной и формирует команды исполнительным "
      u8"механизмам.",
      u8"При отказе основного канала управление автоматически передаётся резервному каналу без перерыва в работе.",
      u8"Исправность каналов контролируется встроенной системой контроля при каждом включении электропитания.",
      u8"Результаты контроля отображаются на индикаторах передней панели и передаются в систему регистрации.",
      u8"Заслонки распределения воздуха перемещаются электромеханизмами с концевыми выключателями.",
      u8"Трубопроводы системы выполнены из алюминиевого сплава и соединяются хомутами с уплотнительными кольцами.",
      u8"Периодичность технического обслуживания блока установлена регламентом и указана в карте работ.",
      u8"Замену блока выполняют при отключённом электропитании с соблюдением мер защиты от статического "
      u8"электричества.",
      u8"После замены блока выполняют проверку системы в автоматическом и ручном режимах работы.",
      u8"Все регулировки выполняются только инструментом из комплекта, приведённого в перечне инструмента.",
      u8"Маркировка блока нанесена на табличку, закреплённую на боковой стенке корпуса.",
  };
  // The number of chapters is also written out in fixed text: the opening paragraph says twelve
  // and links to "#chapter12", and the table after the loop is captioned as number 13. Adding or
  // removing a chapter means changing those places too.
  static constexpr const char8_t* kChapters[] = {
      u8"Общее описание",
      u8"Состав системы",
      u8"Блок управления",
      u8"Датчики температуры",
      u8"Исполнительные механизмы",
      u8"Распределение воздуха",
      u8"Электропитание",
      u8"Встроенный контроль",
      u8"Режимы работы",
      u8"Резервирование",
      u8"Сигнализация",
      u8"Маркировка и пломбирование",
  };
  // The order counts: the section at index 2, "Работа", is the one that receives an extra level 3
  // heading below.
  static constexpr const char8_t* kSections[] = {u8"Назначение", u8"Устройство", u8"Работа", u8"Контроль",
                                                 u8"Обслуживание"};
  // Taken as int so that the index arithmetic with the signed counter stays free of mixed signed
  // and unsigned operands.
  constexpr int kSentenceCount = static_cast<int>(std::size(kSentences));
  constexpr int kChapterCount = static_cast<int>(std::size(kChapters));

  TSampleIssueContent c;
  c.Body.push_back(Heading(0, W(u8"Описание и работа"), "head_general"));
  // Both links point forward to anchors that the chapter loop creates from the chapter number. The
  // quoted titles repeat the first and the last entry of kChapters and must follow them.
  c.Body.push_back(Para({Text(W(u8"Руководство состоит из двенадцати разделов; первый – ")),
                         Text(W(u8"«Общее описание»"), "#chapter1"), Text(W(u8", последний – ")),
                         Text(W(u8"«Маркировка и пломбирование»"), "#chapter12"), Text(".")}));
  // Runs on through the whole text and is not reset per chapter or section, so neighbouring
  // paragraphs begin with different sentences. No random source is involved, which keeps the text
  // identical on each run.
  int counter = 0;
  for (int ch = 0; ch < kChapterCount; ++ch) {
    // The anchor counts from 1 while ch counts from 0: the first chapter gets "chapter1" and the
    // last "chapter12", the names used by the opening paragraph.
    c.Body.push_back(Heading(1, W(kChapters[ch]), "", "chapter" + platform::IntToStr(ch + 1)));
    for (int s = 0; s < static_cast<int>(std::size(kSections)); ++s) {
      c.Body.push_back(Heading(2, W(kSections[s])));
      if (s == 2) c.Body.push_back(Heading(3, W(u8"Особенности работы")));
      // Eight paragraphs of five sentences in each section. With 5 sections and 12 chapters this
      // makes 480 paragraphs and 2400 sentences, so these two limits largely set the printed
      // length.
      for (int p = 0; p < 8; ++p) {
        std::string text;
        for (int k = 0; k < 5; ++k) {
          // The space goes in only before the second and later sentences, so a paragraph neither
          // starts nor ends with one.
          if (!text.empty()) text += ' ';
          // Steps through the sentences by 7, starting at index 3. The first paragraph takes 3,
          // 10, 4, 11 and 5. Because 7 and 13 have no common factor, thirteen steps in a row visit
          // each sentence once before the sequence repeats.
          text += W(kSentences[(counter * 7 + 3) % kSentenceCount]);
          ++counter;
        }
        c.Body.push_back(Para({Text(std::move(text))}));
      }
    }
    // The first row is the header. Each later row must have the same three cells, which is why the
    // loop passes an empty string for the remark.
    std::vector<std::vector<std::string>> rows = {{W(u8"Параметр"), W(u8"Значение"), W(u8"Примечание")}};
    // The values follow from chapter and row: chapter 1 has 11 to 18 and chapter 12 has 121 to
    // 128. As r stays below 10, no value occurs in two chapters, so a value found in the text
    // tells its table.
    for (int r = 1; r <= 8; ++r)
      rows.push_back({W(u8"Параметр ") + platform::IntToStr(r), platform::IntToStr((ch + 1) * 10 + r), ""});
    c.Body.push_back(Table(
        W(u8"Таблица ") + platform::IntToStr(ch + 1) + W(u8" – Параметры раздела «") + W(kChapters[ch]) + W(u8"»"),
        std::move(rows)));
    // True for ch = 0, 3, 6 and 9, so chapters 1, 4, 7 and 10 end with a note after their table.
    if (ch % 3 == 0)
      c.Body.push_back(
          Notice("note", W(u8"ПРИМЕЧАНИЕ"), {Text(W(u8"Значения параметров приведены для нормальных условий."))}));
  }
  // A table over three printed pages under its caption, its header row repeated on each of them.
  c.Body.push_back(Heading(1, W(u8"Перечень контролируемых параметров")));
  // A separate table from the ones in the loop, whose rows went out of scope with each chapter. It
  // starts with its own header of three cells.
  std::vector<std::vector<std::string>> rows = {{W(u8"№"), W(u8"Параметр"), W(u8"Диапазон")}};
  // Row r covers the range from 5r to 5r + 40: row 1 reads "5 - 45" and row 150 "750 - 790". The
  // number of rows is what spreads the table over several pages; a much shorter table would no
  // longer do so.
  for (int r = 1; r <= 150; ++r)
    rows.push_back({platform::IntToStr(r), W(u8"Контролируемый параметр ") + platform::IntToStr(r),
                    platform::IntToStr(r * 5) + " - " + platform::IntToStr(r * 5 + 40)});
  // The number is fixed text that continues after the twelve chapter tables, which are numbered by
  // the loop.
  c.Body.push_back(Table(W(u8"Таблица 13 – Контролируемые параметры"), std::move(rows)));
  // A figure printed on a page of its own ("printprops" "1"), wider than the page's text column.
  c.Body.push_back(Heading(1, W(u8"Общая схема системы")));
  c.Body.push_back(Figure("wide_scheme.bmp", "ILL6-1", W(u8"Рисунок 1 – Общая схема системы")));
  // The fourth field concerns the screen and the fifth the print, where "1" asks for the page of
  // its own. The empty braces at the end mean that this illustration has no products to refer to.
  c.Illustrations = {{"ILL6", "0", W(u8"Рисунок 1. Общая схема системы"), "2", "1", "drawing", "wide_scheme.bmp", {}}};
  return c;
}

// Refers to two entries of c.Illustrations: "XILL2" to the illustration and "XPR1" to the process
// "PR1". The process has no figure in the body and is reached only through that reference.
TSampleIssueContent DuctRemoval() {
  TSampleIssueContent c;
  c.DoScreenPrep = "0";
  c.Body = {
      Heading(0, W(u8"Трубопровод подачи воздуха"), "head_general"),
      Para({Text(W(u8"Трубопровод соединяет блок распределения с заслонками кабины (")),
            Text(W(u8"рисунок 1"), "XILL2"), Text(").")}),
      Figure("duct.bmp", "ILL2-1", W(u8"Рисунок 1 – Трубопровод подачи воздуха")),
      Heading(1, W(u8"Снятие")),
      Para({Text(W(u8"Порядок снятия показан в ")), Text(W(u8"процессе снятия"), "XPR1"), Text(".")}),
      List(true, {Item({Text(W(u8"Ослабьте хомуты трубопровода."))}), Item({Text(W(u8"Снимите трубопровод."))}),
                  Item({Text(W(u8"Закройте отверстия заглушками."))})}),
      Notice("caution", W(u8"ВНИМАНИЕ"), {Text(W(u8"Не допускайте попадания посторонних предметов в трубопровод."))},
             "caution"),
  };
  // Both entries name the same picture, "duct.bmp". The second field goes with the type in the
  // entries of this description: "0" with "drawing", "1" with "graphic" and "2" with "process".
  // The process leaves the screen and print fields empty and has no products.
  c.Illustrations = {{"ILL2",
                      "0",
                      W(u8"Рисунок 1. Трубопровод подачи воздуха"),
                      "2",
                      "2",
                      "drawing",
                      "duct.bmp",
                      {{"D1", W(u8"21-10-040.01"), W(u8"Трубопровод"), {}},
                       {"D2", W(u8"21-10-040.02"), W(u8"Хомут"), {{"DN1", W(u8"Момент затяжки 6 Н·м")}}}}},
                     {"PR1", "2", W(u8"Снятие трубопровода"), "", "", "process", "duct.bmp", {}}};
  return c;
}

// Builds the description from top to bottom: nodes in tree order, then the catalogue's items and
// illustrations, and the folder numbers last. The position of a call fixes the order among
// siblings, and the parent argument fixes the level; the indentation of the tree is not stored
// anywhere else.
TSamplePublicationData SampleTreeData() {
  TTree t;
  // The empty parent marks the root. Consequently ChildrenOf("") returns just this node.
  t.Section(id::Root, "", u8"Руководство по технической эксплуатации блока управления БУ-21", "publication", "BU-21",
            "#publication");

  t.Section(id::GeneralChapter, id::Root, u8"Общие сведения", "chapter", "00");
  t.DataModule(id::Introduction, id::GeneralChapter, u8"Введение", id::IntroductionCode);
  t.Issue(id::IntroductionOld, id::Introduction, u8"Введение", Status("001", "2004-05-01", "2"),
          IntroductionFirstIssue());
  t.Issue(id::IntroductionNew, id::Introduction, u8"Введение", Status("002", "2005-02-10", "2"),
          IntroductionSecondIssue());
  t.DataModule(id::Safety, id::GeneralChapter, u8"Меры безопасности", id::SafetyCode);
  t.Issue("DM002I1", id::Safety, u8"Меры безопасности", Status("001", "2004-05-01", "2"), SafetyRussian());
  // Has the same issue number and date as the Russian issue and differs in the language code, "3"
  // instead of "2". Code that picks an issue by number alone cannot tell the two apart.
  t.Issue(id::SafetyEnglish, id::Safety, u8"Меры безопасности (на английском языке)", Status("001", "2004-05-01", "3"),
          SafetyEnglish());
  t.Section(id::Indicator, id::GeneralChapter, u8"Перечни", "*");
  // Must remain the first node added under the indicator, since the first child is the one not
  // shown. With a data module in this place, that module would disappear from view instead.
  t.Section(id::IndicatorTitle, id::Indicator, u8"Перечни инструмента и материалов", "title");
  t.DataModule(id::Tools, id::Indicator, u8"Перечень инструмента", id::ToolsCode);
  t.Issue("DM003I1", id::Tools, u8"Перечень инструмента", Status("001", "2004-05-01", "2"), ToolsList());
  t.DataModule(id::Materials, id::Indicator, u8"Перечень расходных материалов", id::MaterialsCode);
  t.Issue("DM004I1", id::Materials, u8"Перечень расходных материалов", Status("001", "2004-05-01", "2"),
          MaterialsList());
  t.SoftLink(id::SoftLink, id::GeneralChapter, u8"Руководство по ремонту", "REPAIR", "IETM:PUB");
  // The star stands in the element name, the same field in which the indicator above holds "*"
  // alone. A test for an indicator must therefore compare the whole name and not just its first
  // character.
  t.Section(id::StarSection, id::GeneralChapter, u8"Справочные данные", "*reference");
  t.DataModule(id::Torques, id::StarSection, u8"Нормы затяжки резьбовых соединений", id::TorquesCode);
  t.Issue("DM005I1", id::Torques, u8"Нормы затяжки резьбовых соединений", Status("001", "2004-05-01", "2"),
          TorqueTables());

  t.Section(id::DesignChapter, id::Root, u8"Конструкция и работа", "chapter", "21");
  t.DataModule(id::Description, id::DesignChapter, u8"Описание и работа", id::DescriptionCode);
  // Without a status, both the issue node and its document have none, so this is the one
  // data-module document here whose status is empty.
  t.Issue("DM006I1", id::Description, u8"Описание и работа", std::nullopt, LongDescription());
  // These three sections exist to give depth: CH02, SEC21, SEC211 and SEC2111 are levels one to
  // four, which puts the data module DM007 on level five. Each names the one before it as its
  // parent.
  t.Section("SEC21", id::DesignChapter, u8"Система кондиционирования", "section", "21-00");
  t.Section("SEC211", "SEC21", u8"Распределение воздуха", "subsection", "21-10");
  t.Section("SEC2111", "SEC211", u8"Трубопроводы", "subject", "21-10-01");
  t.DataModule(id::Duct, "SEC2111", u8"Трубопровод подачи воздуха", id::DuctCode);
  t.Issue("DM007I1", id::Duct, u8"Трубопровод подачи воздуха", Status("001", "2005-06-20", "2"), DuctRemoval());

  t.DataModule(id::Catalogue, id::DesignChapter, u8"Каталог деталей и сборочных единиц", id::CatalogueCode, "#catalog",
               "catalog");
  // Added with Section() and not with Issue(), because Issue() would set the type "#idoc" and
  // append a document with issue content. The catalogue's issue has the type "#catalog" and other
  // children.
  t.Section(id::CatalogueIssue, id::Catalogue, u8"Каталог деталей и сборочных единиц", "catalog", "", "#catalog");
  // Section() takes no status, so it is set on the node just appended. This line has to stay
  // directly behind that call.
  t.Data.Nodes.back().Status = Status("001", "2006-03-15", "2");
  t.Section(id::CatalogueData, id::CatalogueIssue, u8"#CatalogueData", "cataloguedata");
  t.Document(id::CatalogueStructure, id::CatalogueData, snDocument, u8"#CatalogueStructure", sfCatalogueStructure);
  // The first of two illustration documents. Their order here must match the order of the entries
  // in CatalogueIllustrations below, which are assigned by position: CAT01R goes with "CILL1" and
  // CAT01R2 with "CILL2".
  t.Document(id::CatalogueIllustration, id::CatalogueData, snIllustration, u8"Блок насосов", sfIllustration,
             "#illustration");
  t.Document(id::CatalogueDrawing, id::CatalogueData, snIllustration, u8"Насос подкачки. Чертёж", sfIllustration,
             "#ipamodel");
  // Items hang under the catalogue's issue, beside the data node and not inside it. Their code
  // serves both as item ID and as RSRV1, whereas sections carry their own node ID as item ID.
  t.Document(id::CatalogueItem1, id::CatalogueIssue, snCatalogItem, u8"Насос подкачки", sfCatalogueItem,
             std::string(id::CatalogueItem1Code), id::CatalogueItem1Code);
  t.Document(id::CatalogueItem2, id::CatalogueIssue, snCatalogItem, u8"Фильтр тонкой очистки", sfCatalogueItem,
             std::string(id::CatalogueItem2Code), id::CatalogueItem2Code);
  // The key is the node ID "CAT01P1", not the item code "KT.001". The code appears in its two
  // parts, "KT" and "001", and has to agree with CatalogueItem1Code. "CP1" must name a product in
  // the catalogue illustrations below.
  t.Data.CatalogueItems[std::string(id::CatalogueItem1)] = {
      W(u8"Насос подкачки"), W(u8"НП-21-001"), "KT", "001", "CP1", "manual.pdf",
      "LINK:" + std::string(id::DescriptionCode) + "|" + std::string(id::Description)};
  // The counterpart with neither file nor link: both are empty strings, so the two items cover the
  // attributes being present and absent.
  t.Data.CatalogueItems[std::string(id::CatalogueItem2)] = {
      W(u8"Фильтр тонкой очистки"), W(u8"ФТ-21-002"), "KT", "002", "CP2", "", ""};
  // Both illustrations use the product IDs CP1 and CP2, the ProductID values of the two items, so
  // each item is reachable from either picture. Only CP2 in the first one has a note.
  t.Data.CatalogueIllustrations = {{"CILL1",
                                    "1",
                                    W(u8"Блок насосов"),
                                    "0",
                                    "0",
                                    "graphic",
                                    "pumps.bmp",
                                    {{"CP1", std::string(id::CatalogueItem1Code), W(u8"Насос подкачки"), {}},
                                     {"CP2",
                                      std::string(id::CatalogueItem2Code),
                                      W(u8"Фильтр тонкой очистки"),
                                      {{"CN1", W(u8"Заменять после 500 ч работы")}}}}},
                                   {"CILL2",
                                    "0",
                                    W(u8"Насос подкачки. Чертёж"),
                                    "0",
                                    "0",
                                    "drawing",
                                    "pumps.bmp",
                                    {{"CP1", std::string(id::CatalogueItem1Code), W(u8"Насос подкачки"), {}},
                                     {"CP2", std::string(id::CatalogueItem2Code), W(u8"Фильтр тонкой очистки"), {}}}}};

  // Has to come after the last node: a document added later would keep an empty folder name.
  // Inserting a document earlier in the tree shifts the buckets of those behind it.
  t.AssignFolders();
  // The move is needed because Data is a member of t; a plain return of a member would copy the
  // whole description.
  return std::move(t.Data);
}

}  // namespace

// Linear search with an exact, case-sensitive comparison; it returns the first match, or null for
// an unknown ID. The pointer refers into Nodes, so it becomes invalid when the vector grows or is
// destroyed. For SamplePublication() the vector no longer changes.
const TSampleNode* TSamplePublicationData::Find(std::string_view sid) const {
  for (const TSampleNode& n : Nodes)
    if (n.ID == sid) return &n;
  return nullptr;
}

// Scans the nodes once and compares parent IDs, so the result is in stored order: "IND01" gives
// IND01T, DM003 and DM004, the hidden title included. A leaf and an unknown ID both give an empty
// list. A node that names itself as parent is skipped, which keeps a recursive walk from calling
// itself on the same node without end.
std::vector<std::string> TSamplePublicationData::ChildrenOf(std::string_view sid) const {
  std::vector<std::string> out;
  for (const TSampleNode& n : Nodes)
    if (n.ParentID == sid && !n.ID.empty() && n.ID != sid) out.push_back(n.ID);
  return out;
}

// The description is built on the first call and shared from then on. Initialisation of a local
// static is thread-safe in C++, so concurrent first calls build it once. Callers get a const
// reference to the same object, and pointers obtained through Find stay valid until static objects
// are destroyed at exit.
const TSamplePublicationData& SamplePublication() {
  static const TSamplePublicationData data = SampleTreeData();
  return data;
}

}  // namespace samples
