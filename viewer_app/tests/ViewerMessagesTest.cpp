// The texts the viewer shows for errors: Russian sentences with the arguments put in, never an identifier.
#include <gtest/gtest.h>

#include "Platform_Text.h"
#include "ViewerMessagesUnit.h"

namespace {

std::string W(std::u8string_view text) { return platform::Cp1251FromUtf8(text); }

TEST(ViewerMessages, EveryIdentifierHasARussianSentence) {
  // The identifiers the libraries under the viewer raise.
  const char* ids[] = {
      "OEGeneral_UnexpectedInFile", "OEGeneral_InternalError", "OEGeneral_InvalidFileFormat", "OEGeneral_FileOpenError",
      "OEGeneral_FileWriteError", "OEKelm_SDK_Kelm_WrongElement", "OEKelm_SDK_InOut_NoTargetFolder",
      "OEGeneral_FileCreateError", "OEGeneral_UnexpectedEOF", "OEKelm_SDK_Kelm_WrongAttrEnum",
      "OEGeneral_FileReadError", "OEKelm_SDK_Kelm_WrongMarkUpName", "OEKelm_SDK_Kelm_UndeclaredParamName",
      "OEKelm_SDK_Kelm_NestingLimit", "OEKelm_SDK_Kelm_BinaryLimit", "OEKelm_SDK_Kelm_WrongAttrValue",
      "OEKelm_SDK_Kelm_NoVersionAttr", "OEKelm_SDK_Kelm_NoEmptyElements", "OEKelm_SDK_Kelm_IndexOutOfBounds",
      "OEGeneral_FileCopyError", "OEKelm_SDK_Kelm_WrongUDocumentID", "OEKelm_SDK_Kelm_WrongFormatKind",
      "OEKelm_SDK_Kelm_WrongColorString", "OEKelm_SDK_Kelm_UndeclaredFilename", "OEKelm_SDK_Kelm_NoUAbsoluteBlock",
      "OEKelm_SDK_Kelm_DuplicateParamName", "OEKelm_SDK_Kelm_DuplicateFilename", "OEKelm_SDK_Kelm_AddToOwnSubtree",
      "OEKelm_SDK_InOut_TableIDNotFound", "OEGeneral_ClipboardError", "OEViewer_NotAvailable", "OEHost_NoValues",
      "OEVosk_SDK_Browser_DamagedCatalogueItem", "OEVoskUpdateUnit_UpdateEntriesSkipped", "OEGeneral_FileCloseError",
      "OEViewer_DocumentDamaged", "OEViewer_DataModuleNotShown", "OEViewer_ExtraDataDamaged"};
  for (const char* id : ids) {
    EXPECT_TRUE(ViewerMessageKnown(id)) << id;
    const std::string text = ViewerMessageText(id, {"a", "b", "c"});
    EXPECT_EQ(text.find("OE"), std::string::npos) << id;
    EXPECT_EQ(text.find('%'), std::string::npos) << id;
    EXPECT_GT(std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xC0; }), 3)
        << id << ": Russian words";
  }
}

TEST(ViewerMessages, ArgumentsAndUnknownIdentifiers) {
  EXPECT_EQ(ViewerMessageText("OEViewer_DataModuleNotShown", {W(u8"Введение"), "/pub/DM001/index.sgm", W(u8"испорчен")}),
            W(u8"Модуль данных «Введение» не может быть показан: файл /pub/DM001/index.sgm испорчен"));
  EXPECT_EQ(ViewerMessageText("OEGeneral_FileOpenError", {}), W(u8"Не удалось открыть файл."));
  EXPECT_FALSE(ViewerMessageKnown("OEUnknown_Thing"));
  EXPECT_EQ(ViewerMessageText("OEUnknown_Thing", {"x"}), ViewerMessageText("OEGeneral_InternalError", {}));
  EXPECT_EQ(ViewerCauseText("OEGeneral_UnexpectedEOF"), W(u8"обрывается раньше конца документа (файл обрезан)"));
  EXPECT_EQ(ViewerCauseText("OEGeneral_UnexpectedInFile"), W(u8"содержит неверную разметку (файл испорчен)"));
}

}  // namespace
