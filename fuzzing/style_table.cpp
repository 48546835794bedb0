// Fuzz target: the style-table file and the INI reader beneath it. Any bytes read as a table (the file exists, so
// loading must succeed); a table saved and read back settles after one round: the second save gives the bytes of the
// first. The INI text of any bytes rewrites to itself.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Kavr_StyleTables.h"
#include "Platform_IniFiles.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"

namespace {

std::string RoundTrip(const std::string& from, const std::string& to) {
  TKavrStyleTable t;
  if (!t.LoadStyleTable(from)) std::abort();
  for (int i = 0; i < t.StylesCount(kstNone); ++i)
    for (const std::string& code : t.GetStyle(i)->ShortCuts)
      if (!TKavrStyleTable::CorrectShortCut(code)) std::abort();
  for (int i = 0; i < t.GetIconsCount(); ++i)
    if (t.GetIcon(t.GetIconName(i)).isNull()) std::abort();
  t.SaveStyleTable(to);
  return *platform::ReadFileBytes(platform::ToFsPath(to));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = platform::TIniFile::FromText(bytes).Text();
  if (platform::TIniFile::FromText(text).Text() != text) std::abort();

  const auto dir = platform::PrivateTempDir();
  {
    std::ofstream in(dir / "fuzz-style-table.sty", std::ios::binary | std::ios::trunc);
    in.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string input = platform::FromFsPath(dir / "fuzz-style-table.sty");
  const std::string first = platform::FromFsPath(dir / "fuzz-style-table-1.sty");
  const std::string second = platform::FromFsPath(dir / "fuzz-style-table-2.sty");
  const std::string third = platform::FromFsPath(dir / "fuzz-style-table-3.sty");
  RoundTrip(input, first);
  const std::string settled = RoundTrip(first, second);
  if (RoundTrip(second, third) != settled) std::abort();
  return 0;
}
