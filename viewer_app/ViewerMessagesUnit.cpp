/*
 * Turns error identifiers into Russian sentences and shows them to the user. The observer gets an
 * identifier with its arguments, logs both untranslated, and has ViewerMessageText look up the
 * sentence and fill in its placeholders before the message box is posted. ViewerCauseText works
 * apart from the table and supplies a phrase that can itself serve as an argument. Texts are
 * written in UTF-8 and handed on in CP1251.
 */
#include "ViewerMessagesUnit.h"

#include <QCoreApplication>
#include <QTimer>
#include <map>
#include <string_view>

#include "Platform_Services.h"
#include "Platform_Text.h"

namespace {

// The sentences by identifier; "%0", "%1", ... stand for the arguments.
const std::map<std::string, std::string, std::less<>>& Table() {
  // Built once, on first use, and never deleted, so the table can still be read while other static
  // objects are being destroyed at program end.
  static const auto* table = [] {
    static const std::pair<const char*, const char8_t*> entries[] = {
    {"OEGeneral_InternalError", u8"Внутренняя ошибка программы."},
    {"OEGeneral_FileOpenError", u8"Не удалось открыть файл %0."},
    {"OEGeneral_FileReadError", u8"Не удалось прочитать файл."},
    {"OEGeneral_FileWriteError", u8"Не удалось записать файл."},
    {"OEGeneral_FileCreateError", u8"Не удалось создать файл %0."},
    {"OEGeneral_FileCloseError", u8"Не удалось закрыть файл %0."},
    {"OEGeneral_FileCopyError", u8"Не удалось скопировать файл %0 в %1."},
    {"OEGeneral_UnexpectedEOF", u8"Файл обрывается раньше конца документа (файл обрезан)."},
    {"OEGeneral_UnexpectedInFile", u8"Файл содержит неверные данные (файл испорчен)."},
    {"OEGeneral_InvalidFileFormat", u8"Файл имеет неверный формат."},
    {"OEGeneral_ClipboardError", u8"Не удалось обратиться к буферу обмена."},
    {"OEKelm_SDK_Kelm_WrongElement", u8"Документ содержит неизвестный элемент разметки."},
    {"OEKelm_SDK_Kelm_WrongAttrEnum", u8"Документ содержит неверное значение атрибута."},
    {"OEKelm_SDK_Kelm_WrongAttrValue", u8"Документ содержит неверное значение атрибута."},
    {"OEKelm_SDK_Kelm_WrongMarkUpName", u8"Документ записан в неизвестной разметке."},
    {"OEKelm_SDK_Kelm_UndeclaredParamName", u8"Документ ссылается на необъявленный параметр."},
    {"OEKelm_SDK_Kelm_DuplicateParamName", u8"Документ объявляет параметр дважды."},
    {"OEKelm_SDK_Kelm_UndeclaredFilename", u8"Документ ссылается на необъявленный файл."},
    {"OEKelm_SDK_Kelm_DuplicateFilename", u8"Документ объявляет файл дважды."},
    {"OEKelm_SDK_Kelm_NestingLimit", u8"Документ вложен глубже допустимого."},
    {"OEKelm_SDK_Kelm_BinaryLimit", u8"Документ содержит данные больше допустимого размера."},
    {"OEKelm_SDK_Kelm_NoVersionAttr", u8"В документе не указана версия разметки."},
    {"OEKelm_SDK_Kelm_NoEmptyElements", u8"Документ содержит пустой элемент, который должен иметь содержимое."},
    {"OEKelm_SDK_Kelm_IndexOutOfBounds", u8"Обращение за пределы списка."},
    {"OEKelm_SDK_Kelm_WrongUDocumentID", u8"Документ имеет неверный идентификатор."},
    {"OEKelm_SDK_Kelm_WrongFormatKind", u8"Неверный вид формата документа."},
    {"OEKelm_SDK_Kelm_WrongColorString", u8"Документ содержит неверное обозначение цвета."},
    {"OEKelm_SDK_Kelm_NoUAbsoluteBlock", u8"Документ содержит неверно размещённый блок."},
    {"OEKelm_SDK_Kelm_AddToOwnSubtree", u8"Объект нельзя вставить внутрь самого себя."},
    {"OEKelm_SDK_InOut_NoTargetFolder", u8"Папка для файлов документа не найдена."},
    {"OEKelm_SDK_InOut_TableIDNotFound", u8"Таблица, на которую ссылается документ, не найдена."},
    {"OEVosk_SDK_Browser_DamagedCatalogueItem", u8"Элемент каталога повреждён."},
    {"OEVoskUpdateUnit_UpdateEntriesSkipped", u8"Часть записей обновления пропущена."},
    {"OEVoskUpdateUnit_UpdateFilesReplaced", u8"Обновление заменило файлы текущей публикации."},
    {"OEVoskUpdateUnit_OldContentLeft", u8"Прежнее содержимое папки результата удалено не полностью: %0"},
    {"OEPelkKernels_ConRefRecursion", u8"Таблица %0 ссылается сама на себя или вложена слишком глубоко."},
    {"OEPelkKernels_NoPageTextArea", u8"Поля страницы не оставляют места для текста."},
    {"OEHost_NoValues", u8"Нет значений."},
    {"OEViewer_NotAvailable", u8"Эта функция недоступна в данной версии программы."},
    {"OEViewer_DocumentDamaged", u8"Документ %0 не может быть показан: %1"},
    {"OEViewer_DataModuleNotShown", u8"Модуль данных «%0» не может быть показан: файл %1 %2"},
    {"OEViewer_ExtraDataDamaged", u8"Файл дополнительных данных %0 повреждён; документ показан без подготовки, иллюстраций и списка изменений."},
    {"OEViewer_PrintFailed", u8"Печать не удалась; задание отменено."},
    {"OEViewer_WrongSecurity", u8"Гриф модуля данных записан неверно: %0"},
    {"OEViewer_WrongFieldStates", u8"Код модуля данных записан неверно: %0"},
    };
    auto* t = new std::map<std::string, std::string, std::less<>>;
    // The first entry for an identifier wins; emplace ignores a later one with the same key.
    for (const auto& [id, text] : entries) t->emplace(id, platform::Cp1251FromUtf8(text));
    return t;
  }();
  return *table;
}

}  // namespace

bool ViewerMessageKnown(const std::string& Id) { return Table().contains(Id); }

// The answers are predicates without subject or full stop, worded to follow a file name, as "%2"
// does after "%1" in the sentence of OEViewer_DataModuleNotShown.
std::string ViewerCauseText(const std::string& Id) {
  using platform::Cp1251FromUtf8;
  if (Id == "OEGeneral_UnexpectedEOF") return Cp1251FromUtf8(u8"обрывается раньше конца документа (файл обрезан)");
  if (Id == "OEGeneral_FileOpenError" || Id == "OEGeneral_FileReadError") return Cp1251FromUtf8(u8"не читается");
  if (Id == "OEKelm_SDK_Kelm_NestingLimit" || Id == "OEKelm_SDK_Kelm_BinaryLimit")
    return Cp1251FromUtf8(u8"превышает допустимые размеры");
  if (Id == "OEKelm_SDK_Kelm_WrongMarkUpName" || Id == "OEGeneral_InvalidFileFormat")
    return Cp1251FromUtf8(u8"имеет неизвестный формат");
  // Every identifier not named above is described as wrong markup, an unknown one included.
  return Cp1251FromUtf8(u8"содержит неверную разметку (файл испорчен)");
}

// Copies the sentence character by character and replaces placeholders on the way. Inserted
// arguments are not scanned again, so a "%1" inside a file name stays as it is.
std::string ViewerMessageText(const std::string& Id, const std::vector<std::string>& Args) {
  const auto it = Table().find(Id);
  // The entry OEGeneral_InternalError has to stay in the table: at() throws without it, and it is
  // the fallback for unknown identifiers.
  const std::string& pattern = it != Table().end() ? it->second : Table().at("OEGeneral_InternalError");
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only one digit is read, so "%10" means argument 1 followed by a "0", and ten arguments are
    // the limit. A "%" without a digit after it is copied as ordinary text.
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '0' && pattern[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(pattern[i + 1] - '0');
      // Without arguments, "Не удалось открыть файл %0." becomes "Не удалось открыть файл.": the
      // blank before the placeholder is dropped and the full stop closes up.
      if (n < Args.size())
        text += Args[n];
      else if (!text.empty() && text.back() == ' ')
        text.pop_back();  // a missing argument takes its blank with it
      // Skips the digit; the loop's own step then passes from there to the next character.
      ++i;
      continue;
    }
    text += pattern[i];
  }
  return text;
}

TExceptionObserver ViewerExceptionObserver() {
  return [](const std::string& id, const std::string& unit, const std::string& routine,
            const std::vector<std::string>& args) {
    // Two arguments a and b give "Id (Unit, Routine): a, b"; without arguments the line ends at
    // the bracket.
    std::string line = id + " (" + unit + ", " + routine + ")";
    for (std::size_t i = 0; i < args.size(); ++i) line += (i == 0 ? ": " : ", ") + args[i];
    LogToExceptionObserver(line);
    const std::string text = ViewerMessageText(id, args);
    // The text is captured by value, because the box may open after this call has returned and its
    // local variables are gone.
    const auto show = [text] {
      platform::ShowMessage(text, platform::Cp1251FromUtf8(u8"Ошибка"), platform::MB_ICONERROR);
    };
    // After the current event: the handler that reported goes on and finishes first.
    if (QCoreApplication::instance())
      QTimer::singleShot(0, QCoreApplication::instance(), show);
    else
      show();
  };
}
