/*
 * Turns a stored name into a path through ResolveStoredName, then drops it unless it exists; file
 * system errors count as missing.
 */
#include "Platform_StoredFiles.h"

#include <system_error>

#include "Platform_Paths.h"

namespace platform {

std::optional<std::filesystem::path> ExistingStoredName(const std::filesystem::path& base, std::string_view stored) {
  if (base.empty()) return std::nullopt;
  auto p = ResolveStoredName(base, stored);
  std::error_code ec;
  if (!p || !std::filesystem::exists(*p, ec)) return std::nullopt;
  return p;
}

}  // namespace platform
