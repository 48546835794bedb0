// Test support shared by every folder's tests: a scratch folder inside the process's private temporary folder.
#pragma once

#include <atomic>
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

}  // namespace platform
