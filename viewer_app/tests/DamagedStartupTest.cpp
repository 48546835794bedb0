// The program's start on a damaged publication: the user is told which file is damaged, and no tree is shown.
#include <functional>
#include <random>

#include "Platform_Streams.h"
#include "Platform_TestSupport.h"
#include "ViewerTestSupport.h"

using namespace viewer_test;

namespace {

// Keeps the length and the first quarter of the bytes and overwrites every third byte after that,
// so neither the size nor the beginning of the file betrays the damage. The fixed seed gives the
// same bytes on each run. With 100 bytes, positions 25, 28 and so on up to 97 change.
std::string Scrambled(std::string bytes) {
  std::mt19937 random(7);
  for (std::size_t i = bytes.size() / 4; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(random() % 256);
  return bytes;
}

TEST_F(BrowserFixture, DamagedDatabaseFilesAreNamedAndNothingIsShown) {
  const fs::path& sample = samples::SharedSamplePublication();
  ASSERT_FALSE(sample.empty());
  // A failed read becomes an empty string, which the assertions below turn into a failure of the
  // test's own setup.
  const std::string index = platform::ReadFileBytes(sample / "index.bin").value_or("");
  const std::string main = platform::ReadFileBytes(sample / "main.bin").value_or("");
  ASSERT_FALSE(index.empty());
  ASSERT_FALSE(main.empty());
  const auto half = [](const std::string& b) { return b.substr(0, b.size() / 2); };
  struct TCase {
    const char* what;
    std::string index, main;
    const char* file;  // the file named; "" for a start that succeeds
  };
  const std::vector<TCase> cases = {
      {"whole", index, main, ""},
      {"index.bin cut to half", half(index), main, "index.bin"},
      {"index.bin scrambled", Scrambled(index), main, "index.bin"},
      {"index.bin empty", "", main, "index.bin"},
      {"main.bin cut to half", index, half(main), "main.bin"},
      {"main.bin scrambled", index, Scrambled(main), "main.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::TTempFolder folder("damaged");
    platform::WriteFileAtomic(folder / "index.bin", c.index);
    platform::WriteFileAtomic(folder / "main.bin", c.main);
    // The fixture's recorders outlive a round: without clearing them, the previous case's message
    // and exit code would count for this one.
    dialogs.Messages.clear();
    processes.ExitCode.reset();
    TBrowserForm window;
    const bool started = StartBrowser(window, folder.Path(), {});
    if (*c.file == '\0') {
      EXPECT_TRUE(started);
      EXPECT_TRUE(dialogs.Messages.empty());
      continue;
    }
    EXPECT_FALSE(started);
    // An assertion, because the next checks index the first message.
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, W(u8"Руководство в каталоге ") + platform::FromFsPath(folder.Path()) +
                                            W(u8" повреждено: файл ") + c.file + W(u8" испорчен или неполон"));
    EXPECT_EQ(dialogs.Messages[0].Caption, W(u8"Ошибка"));
    // A value that is still reset does not equal 0, so this also requires that the exit was
    // requested.
    EXPECT_EQ(processes.ExitCode, 0);
    EXPECT_FALSE(window.Database());
  }
}

}  // namespace
