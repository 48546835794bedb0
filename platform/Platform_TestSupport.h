// Test support shared by every folder's tests: a scratch folder inside the process's private temporary folder.
#pragma once

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "Platform_Paths.h"

namespace platform {

// A fresh folder path (created unless asked not to) named after a CP1251 prefix and a process-wide counter, removed
// with its content when the object goes, even where a test took away its permissions.
class TTempFolder {
 public:
  explicit TTempFolder(std::string_view prefix = "tmp", bool create = true) {
    static std::atomic<int> counter{0};
    path_ = PrivateTempDir() / ToFsPath(std::string(prefix) + "-" + std::to_string(++counter));
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (create) std::filesystem::create_directories(path_);
  }
  ~TTempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }
  // The folder as system text (CP1251).
  std::string Text() const { return FromFsPath(path_); }

 private:
  std::filesystem::path path_;
};

// Runs the named test of this test binary again in a child process whose main makes no GUI application (only a
// QCoreApplication); true when it passed there. Inside that child, InChildWithoutGui() is true.
inline bool InChildWithoutGui() { return std::getenv("HALVO_TEST_NO_GUI") != nullptr; }
inline bool RunWithoutGui(std::string_view testName) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  const std::string command = "HALVO_TEST_NO_GUI=1 '" + self.string() + "' --gtest_filter='" +
                              std::string(testName) + "' > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Standard output of a shell command the test runs (the tools of poppler-utils, say); empty when it cannot start.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

}  // namespace platform
