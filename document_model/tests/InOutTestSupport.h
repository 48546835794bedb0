// Test support for the file and clipboard front end: scratch folders, the error a call raises, text templates and
// a short description of a segment's content.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KelmBuilders.h"
#include "Kelm_SDK_InOut.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"

namespace inout_test {

namespace fs = std::filesystem;

// A fresh folder under the process's private temporary folder, removed with its content at the end of the test.
class TempFolder : public platform::TTempFolder {
 public:
  explicit TempFolder(const std::string& name = "dir") : platform::TTempFolder("inout-" + name) {}

  // A file name inside the folder as system text.
  std::string File(const std::string& name) const { return platform::FromFsPath(Path() / platform::ToFsPath(name)); }

  void Write(const std::string& name, const std::string& bytes) const {
    const fs::path p = Path() / platform::ToFsPath(name);
    fs::create_directories(p.parent_path());
    platform::WriteFileAtomic(p, bytes);
  }
  std::optional<std::string> Read(const std::string& name) const {
    return platform::ReadFileBytes(Path() / platform::ToFsPath(name));
  }
  // The names of the regular files directly in the folder, sorted (CP1251).
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Path()))
      if (e.is_regular_file()) names.push_back(platform::FromFsPath(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The EObservedException that f raises; nothing when it raises none.
inline std::optional<EObservedException> ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EObservedException& e) {
    return e;
  }
  return std::nullopt;
}

// The templates of imported text: a paragraph and a run with attributes off their defaults and identifiers that
// the clones keep.
struct TextTemplates {
  TextTemplates() {
    Paragraph->ID = "P";
    Paragraph->Style = "Body";
    Chars->ID = "C";
    Chars->Font = "Arial";
    Chars->Size = 14;
    Chars->Bold = true;
  }
  TUPtr<TUParagraph> Paragraph = TUParagraph::CreateDefault();
  TUPtr<TUChars> Chars = TUChars::CreateDefault();
};

// The content of a segment's paragraphs, one string per paragraph: the runs' texts joined by "|" with the
// end-of-paragraph run as "$", every block as "#" ("ab|$", "$", "#|$").
inline std::vector<std::string> Lines(const TUSegment& segment) {
  std::vector<std::string> lines;
  for (TUObject* obj : segment.Objects) {
    auto* p = dynamic_cast<TUParagraph*>(obj);
    if (!p) {
      lines.push_back("<" + std::string(obj->ClassName()) + ">");
      continue;
    }
    std::string line;
    for (TUFragment* f : p->Fragments) {
      if (!line.empty()) line += '|';
      auto* c = dynamic_cast<TUChars*>(f);
      line += !c ? "#" : c->Text == "\r" ? "$" : c->Text;
    }
    lines.push_back(line);
  }
  return lines;
}

// The names of every TUFile among the descendants, in pre-order ("*" marks AbsPath).
inline std::vector<std::string> FileNames(TUObject& root) {
  std::vector<std::string> names;
  for (TUObject* obj : root.Children())
    if (auto* f = dynamic_cast<TUFile*>(obj)) names.push_back(f->AbsPath ? "*" + f->Name : f->Name);
  return names;
}

}  // namespace inout_test
