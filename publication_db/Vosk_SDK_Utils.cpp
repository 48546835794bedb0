#include "Vosk_SDK_Utils.h"

#include <array>
#include <unordered_set>

#include "Kavr_Codification_Classes.h"
#include "Kavr_Codification_Utils.h"
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_Kelm.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"
#include "XMLUnit.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnit = "Vosk_SDK_Utils";

bool ContainsAll(const std::vector<std::string>& words, const std::vector<std::string>& upperTexts) {
  for (const std::string& w : words) {
    bool found = false;
    for (const std::string& t : upperTexts) {
      if (t.find(w) != std::string::npos) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> SplitSearchWords(std::string_view Text) {
  std::vector<std::string> words;
  const std::string upper = platform::Trim(platform::UpperCase(Text));
  std::size_t pos = 0;
  while (pos <= upper.size()) {
    std::size_t end = upper.find(' ', pos);
    if (end == std::string::npos) end = upper.size();
    std::string piece = platform::Trim(std::string_view(upper).substr(pos, end - pos));
    if (!piece.empty()) words.push_back(std::move(piece));
    pos = end + 1;
  }
  return words;
}

std::vector<std::string> CrissCross(const std::vector<std::string>& A, const std::vector<std::string>& B) {
  std::unordered_set<std::string> inB;
  inB.reserve(B.size());
  for (const std::string& b : B) inB.insert(platform::UpperCase(b));
  std::vector<std::string> out;
  for (const std::string& a : A) {
    if (inB.count(platform::UpperCase(a))) out.push_back(a);
  }
  return out;
}

bool FindStringsInString(std::string_view Words, std::string_view Text) {
  const std::vector<std::string> words = SplitSearchWords(Words);
  if (words.empty()) return true;
  return ContainsAll(words, {platform::UpperCase(Text)});
}

bool FullTextFind(const fs::path& Folder, std::string_view Text) {
  const std::vector<std::string> words = SplitSearchWords(Text);
  if (words.empty()) return true;
  if (Folder.empty()) return false;
  const auto file = platform::FindEntryCaseInsensitive(Folder, "index.sgm");
  if (!file || !platform::FileExists(*file)) return false;
  // Run texts stand in the text markup as they are (only a double quote is doubled), so a word without one that
  // the file's bytes do not hold is in no run: most documents are passed over without being read as documents.
  if (auto bytes = platform::ReadFileBytes(*file)) {
    static const auto table = [] {
      std::array<char, 256> t{};
      for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<char>(platform::UpCaseByte(static_cast<unsigned char>(b)));
      return t;
    }();
    std::string& upper = *bytes;
    for (char& c : upper) c = table[static_cast<unsigned char>(c)];
    for (const std::string& w : words) {
      if (w.find('"') == std::string::npos && upper.find(w) == std::string::npos) return false;
    }
  }
  std::vector<std::string> runs;
  try {
    TUPtr<TUDocument> doc = TUInOut::LoadUDocumentFromPath(*file);
    if (!doc) return false;
    for (TUObject* o : doc->Children()) {
      if (auto* chars = dynamic_cast<TUChars*>(o); chars && !chars->Text.empty()) {
        runs.push_back(platform::UpperCase(chars->Text));
      }
    }
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "FullTextFind");
    return false;
  }
  return ContainsAll(words, runs);
}

namespace {

// The text of an attribute element: the "val" attributes of its children joined with single blanks, trimmed.
std::string AttributeText(const TXMLElement& attr) {
  std::string text;
  for (int i = 0; i < attr.GetFCount(); ++i) {
    if (i > 0) text.push_back(' ');
    text += attr.GetFItems(i)->GetFAttr("val");
  }
  return platform::Trim(text);
}

// Codification criteria: the wanted and the item's field states, position by position. The wanted value is the
// caller's and raises when it cannot be parsed; the item's own string that cannot be parsed fails the item and is
// reported.
bool FieldStatesAccept(std::string_view wanted, const std::string& itemText) {
  const TKavrCodeFieldStates want = StrToFieldStates(wanted);
  TKavrCodeFieldStates have;
  try {
    have = StrToFieldStates(itemText);
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "CtValuesAccept");
    return false;
  }
  if (want.size() != have.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (!want[i]->Text.empty() && want[i]->Text != have[i]->Text) return false;
  }
  return true;
}

}  // namespace

bool CtValuesAccept(const TXMLElement* Item, const std::vector<std::string>& AttrIDs,
                    const std::vector<std::string>& Values) {
  for (std::size_t i = 0; i < AttrIDs.size(); ++i) {
    const std::string_view wanted = i < Values.size() ? std::string_view(Values[i]) : std::string_view();
    if (wanted.empty()) continue;
    if (!Item) return false;
    const TXMLElement* attr = FindFirstXMLAttr("attr_id", AttrIDs[i], const_cast<TXMLElement*>(Item));
    if (!attr || attr->GetFCount() == 0) return false;
    const std::string text = AttributeText(*attr);
    if (text.empty()) return false;
    const std::string type = attr->GetFAttr("attr_type");
    if (type == "2" || type == "3") {
      if (!FindStringsInString(wanted, text)) return false;
    } else if (type == "6") {
      if (!FieldStatesAccept(wanted, text)) return false;
    } else {
      return false;
    }
  }
  return true;
}
