// Test support: an exported HTML page as Debian's html5lib parses it (run by /usr/bin/python3), and screenshots of it
// by headless Chromium, for the tests of the HTML export.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform_Text.h"

namespace html_report {

namespace fs = std::filesystem;

inline std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

inline fs::path ScreenshotDir() {
  fs::path dir = fs::current_path();
  while (!dir.empty() && !fs::exists(dir / "CMakeCache.txt") && dir != dir.root_path()) dir = dir.parent_path();
  dir = (dir.empty() || dir == dir.root_path() ? fs::current_path() : dir) / "screenshots";
  fs::create_directories(dir);
  return dir;
}

// html5lib reads the page (as windows-1251) and reports one line per fact: "RUN <text>", "IMG <src>", "ROW <cells>",
// "HREF <href>", "ELEM <tag> <attributes>".
constexpr const char* kReport = R"PY(
import sys, html5lib
with open(sys.argv[1], 'rb') as f:
    doc = html5lib.parse(f.read(), transport_encoding='windows-1251', namespaceHTMLElements=False)
for el in doc.iter():
    tag = el.tag
    if not isinstance(tag, str):
        continue
    print('ELEM', tag, ' '.join(sorted(el.attrib.keys())).encode('utf-8').hex())
    if tag == 'span':
        print('RUN', ''.join(el.itertext()).encode('utf-8').hex())
    elif tag == 'img':
        print('IMG', el.get('src', '').encode('utf-8').hex())
    elif tag == 'tr' and el.get('class') != 'VirtualRow':
        print('ROW', len([c for c in el if c.tag == 'td']))
    elif tag == 'a' and el.get('href') is not None:
        print('HREF', el.get('href').encode('utf-8').hex())
)PY";

inline std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

struct TPageReport {
  std::vector<std::string> Runs, Images, Hrefs, Elements;
  std::vector<int> Rows;
};

inline TPageReport ParsePage(const fs::path& page) {
  const fs::path script = page.parent_path() / "report.py";
  std::ofstream(script) << kReport;
  std::istringstream lines(RunCommand("/usr/bin/python3 '" + script.string() + "' '" + page.string() + "' 2>&1"));
  TPageReport report;
  std::string kind, value;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    in >> kind;
    std::getline(in >> std::ws, value);
    if (kind == "RUN") report.Runs.push_back(platform::Cp1251FromUtf8Bytes(FromHex(value)));
    if (kind == "IMG") report.Images.push_back(FromHex(value));
    if (kind == "HREF") report.Hrefs.push_back(FromHex(value));
    if (kind == "ROW") report.Rows.push_back(std::stoi(value));
    if (kind == "ELEM") report.Elements.push_back(line);
    if (kind == "Traceback" || kind == "ModuleNotFoundError:") ADD_FAILURE() << line;
  }
  return report;
}

// The page's own folder plus a backslash resource path as a browser resolves it.
inline fs::path ResolveSrc(const fs::path& pageDir, const std::string& src) {
  std::string s = src;
  std::replace(s.begin(), s.end(), '\\', '/');
  return pageDir / fs::u8path(s);
}

// Screenshots the page with headless Chromium into the build folder's screenshots/ under `name`; the path, or empty
// when no browser is installed or it made no picture.
inline fs::path Screenshot(const fs::path& page, const std::string& name, int width, int height) {
  if (!fs::exists("/usr/bin/chromium")) return {};
  const fs::path shot = ScreenshotDir() / name;
  fs::remove(shot);
  const fs::path profile = page.parent_path() / ".chromium-profile";
  RunCommand("/usr/bin/chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir='" +
             profile.string() + "' --window-size=" + std::to_string(width) + "," + std::to_string(height) +
             " --screenshot='" + shot.string() + "' 'file://" + page.string() + "' >/dev/null 2>&1");
  return fs::exists(shot) ? shot : fs::path();
}

}  // namespace html_report
