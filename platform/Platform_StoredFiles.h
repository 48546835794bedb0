// Existing files by stored name: the real path of a name from data below a base folder, only when it exists.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The file or folder a stored name (backslashes, any letter case) stands for below `base`; nullopt when the base is
// empty, the name leaves the base, or nothing of that name exists.
std::optional<std::filesystem::path> ExistingStoredName(const std::filesystem::path& base, std::string_view stored);

}  // namespace platform
