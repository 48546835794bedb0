// The texts the viewer shows for errors: Russian sentences with the arguments put in, never an identifier.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "MessageTextSupport.h"
#include "Platform_Text.h"
#include "ViewerMessagesUnit.h"

namespace {

namespace fs = std::filesystem;

// The tests compare bytes: in Windows-1251 a Russian letter is one byte, which the letter count
// below relies on.
std::string W(std::u8string_view text) { return platform::Cp1251FromUtf8(text); }

// The identifiers the libraries under the viewer raise or report, gathered from their sources (tests and
// benchmarks left out), so an identifier added anywhere without its sentence is found here.
std::set<std::string> RaisedIdentifiers() {
  const char* data = std::getenv("HALVO_TEST_DATA");
  // Without the variable the set stays empty, and the size check in the test fails instead of
  // passing with nothing to look at.
  if (!data) return {};
  // Three levels up: /src/a/b/c gives /src. A trailing slash would use up one of the steps.
  const fs::path root = fs::path(data).parent_path().parent_path().parent_path();
  std::set<std::string> ids;
  for (const char* folder : {"platform", "utility", "document_model", "layout_engine", "shared_controls",
                             "view_component", "publication_db", "viewer_app", "outside"}) {
    if (!fs::is_directory(root / folder)) continue;
    for (auto it = fs::recursive_directory_iterator(root / folder); it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() && (name == "tests" || name == "bench")) {
        // A plain continue would skip only the folder's own entry; this keeps the iterator from
        // going into it.
        it.disable_recursion_pending();
        continue;
      }
      const std::string ext = it->path().extension().string();
      if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(it->path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // String literals "OE<Unit>_<Name>" (the sources are ASCII).
      const auto word = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      };
      for (std::size_t at = text.find("\"OE"); at != std::string::npos; at = text.find("\"OE", at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && word(text[end])) ++end;
        const std::string id = text.substr(at + 1, end - at - 1);
        // Keeps a literal only if the closing quote follows the word directly, the third character
        // is a capital and there is an underscore: "OEGeneral_UnexpectedEOF" passes, "OEGeneral"
        // and "OEGeneral_X: " do not. The size check comes before id[2] is read.
        if (end < text.size() && text[end] == '"' && id.size() > 3 && id[2] >= 'A' && id[2] <= 'Z' &&
            id.find('_') != std::string::npos)
          ids.insert(id);
      }
    }
  }
  return ids;
}

TEST(ViewerMessages, EveryIdentifierHasARussianSentence) {
  const std::set<std::string> raised = RaisedIdentifiers();
  ASSERT_GT(raised.size(), 30u) << "the library sources were found";
  std::vector<std::string> ids(raised.begin(), raised.end());
  for (const char* id : {"OEGeneral_UnexpectedEOF", "OEViewer_NotAvailable", "OEViewer_DataModuleNotShown"})
    EXPECT_TRUE(raised.contains(id)) << id;
  for (const std::string& id : ids) {
    EXPECT_TRUE(ViewerMessageKnown(id)) << id;
    const std::string text = ViewerMessageText(id, {"a", "b", "c"});
    EXPECT_FALSE(viewer_test::ShowsAMessageIdentifier(text)) << id;
    // A placeholder left unfilled would show as a percent sign.
    EXPECT_EQ(text.find('%'), std::string::npos) << id;
    // Bytes from 0xC0 up are Russian letters in Windows-1251; at least four must be there, and the
    // arguments a, b and c add none. The cast is needed because a signed char is never that large.
    EXPECT_GT(std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xC0; }), 3)
        << id << ": Russian words";
  }
}

TEST(ViewerMessages, ArgumentsAndUnknownIdentifiers) {
  EXPECT_EQ(ViewerMessageText("OEViewer_DataModuleNotShown", {W(u8"Введение"), "/pub/DM001/index.sgm", W(u8"испорчен")}),
            W(u8"Модуль данных «Введение» не может быть показан: файл /pub/DM001/index.sgm испорчен"));
  EXPECT_EQ(ViewerMessageText("OEGeneral_FileOpenError", {}), W(u8"Не удалось открыть файл."));
  EXPECT_FALSE(ViewerMessageKnown("OEUnknown_Thing"));
  // An unknown identifier falls back to the internal error text, and its argument is dropped.
  EXPECT_EQ(ViewerMessageText("OEUnknown_Thing", {"x"}), ViewerMessageText("OEGeneral_InternalError", {}));
  // Cause texts start in lower case because they continue a sentence after the file name, like the
  // third argument above.
  EXPECT_EQ(ViewerCauseText("OEGeneral_UnexpectedEOF"), W(u8"обрывается раньше конца документа (файл обрезан)"));
  EXPECT_EQ(ViewerCauseText("OEGeneral_UnexpectedInFile"), W(u8"содержит неверную разметку (файл испорчен)"));
}

}  // namespace
