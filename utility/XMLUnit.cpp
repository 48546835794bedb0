#include "XMLUnit.h"

#include <pugixml.hpp>

#include "Platform_Streams.h"
#include "Platform_Text.h"

TXMLElement* TXMLElement::GetFItems(int index) const {
  if (index < 0 || index >= GetFCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

std::string TXMLElement::GetFAttr(std::string_view name) const {
  for (const auto& [n, v] : Attributes) {
    if (n == name) return v;
  }
  return "";
}

bool TXMLElement::HasFAttr(std::string_view name) const {
  for (const auto& a : Attributes) {
    if (a.first == name) return true;
  }
  return false;
}

void TXMLElement::SetFAttr(std::string_view name, std::string_view value) {
  for (auto& [n, v] : Attributes) {
    if (n == name) {
      v = value;
      return;
    }
  }
  Attributes.emplace_back(std::string(name), std::string(value));
}

TXMLElement* TXMLElement::AddItem(int index) {
  auto child = std::make_unique<TXMLElement>();
  child->Parent = this;
  TXMLElement* raw = child.get();
  if (index < 0 || index >= GetFCount()) {
    children_.push_back(std::move(child));
  } else {
    children_.insert(children_.begin() + index, std::move(child));
  }
  return raw;
}

namespace {

enum class Source { Cp1251, Utf8 };

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = platform::Byte(s[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || (extra == 1 && c < 0xC2)) return false;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (platform::Byte(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// Whether a file that names no encoding is taken as UTF-8: its bytes must be valid UTF-8 and show it, holding a
// lowercase Cyrillic letter (U+0430..U+045F) or a character of three or four bytes (dashes, quotes, the numero
// sign...). CP1251 text is valid UTF-8 only by accident, and then it is a capital letter followed by a symbol byte
// ("РЁ" reads as "Ш") and shows neither: a Russian text written as UTF-8 by an editor has lowercase letters, and
// CP1251 lowercase letters are the lead bytes of three- and four-byte forms, so their accidents need two symbol
// bytes in a row behind a letter.
bool ShowsUtf8(std::string_view s) {
  if (!IsValidUtf8(s)) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = platform::Byte(s[i]);
    if (c >= 0xE0) return true;
    if (c >= 0xC0 && i + 1 < s.size()) {
      const unsigned code = ((c & 0x1Fu) << 6) | (platform::Byte(s[i + 1]) & 0x3Fu);
      if (code >= 0x430 && code <= 0x45F) return true;
      ++i;
    }
  }
  return false;
}

// The encoding named in the declaration, lower-cased; "" when none.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return "";
  const std::size_t end = bytes.find("?>");
  std::string_view decl = bytes.substr(0, end);
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return "";
  std::size_t q = decl.find_first_of("\"'", at);
  if (q == std::string_view::npos) return "";
  const char quote = decl[q];
  const std::size_t close = decl.find(quote, q + 1);
  if (close == std::string_view::npos) return "";
  return platform::LowerCase(decl.substr(q + 1, close - q - 1));
}

// pugixml reads a CP1251 file as Latin-1, so each byte becomes one code point below 256; back to bytes here.
std::string ToBytes(const char* utf8, Source src) {
  std::string_view s(utf8);
  if (src == Source::Utf8) return platform::Cp1251FromUtf8Bytes(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = platform::Byte(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) | (platform::Byte(s[i + 1]) & 0x3F));
      ++i;
    } else {
      out += '?';
    }
  }
  return out;
}

void Build(TXMLElement& into, const pugi::xml_node& node, Source src, int depth) {
  into.ElementName = ToBytes(node.name(), src);
  for (const auto& a : node.attributes()) {
    into.Attributes.emplace_back(ToBytes(a.name(), src), ToBytes(a.value(), src));
  }
  if (depth > 1000) return;
  for (const auto& child : node.children()) {
    if (child.type() == pugi::node_element) {
      Build(*into.AddItem(-1), child, src, depth + 1);
    } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      into.Text += ToBytes(child.value(), src);
    }
  }
}

}  // namespace

std::unique_ptr<TXMLElement> LoadXMLFromBytes(std::string_view bytes) {
  pugi::xml_encoding enc = pugi::encoding_utf8;
  Source src = Source::Utf8;
  const bool bom8 = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
  const bool bom16 = bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF");
  if (bom16) {
    enc = pugi::encoding_auto;
  } else if (!bom8) {
    const std::string declared = DeclaredEncoding(bytes);
    const bool cp = declared == "windows-1251" || declared == "cp1251" || declared == "cp-1251" ||
                    declared == "x-cp1251" || declared == "win-1251";
    if (cp || (declared.empty() && !ShowsUtf8(bytes))) {
      enc = pugi::encoding_latin1;
      src = Source::Cp1251;
    }
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result res =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration, enc);
  if (!res) return nullptr;
  pugi::xml_node root = doc.document_element();
  if (!root) return nullptr;
  auto out = std::make_unique<TXMLElement>();
  Build(*out, root, src, 0);
  return out;
}

std::unique_ptr<TXMLElement> LoadXMLFromFile(const std::filesystem::path& fileName) {
  auto bytes = platform::ReadFileBytes(fileName);
  if (!bytes) return nullptr;
  return LoadXMLFromBytes(*bytes);
}

TXMLElement* FindFirstXMLAttr(std::string_view attribute, std::string_view value, TXMLElement* root,
                              std::string_view elementName) {
  if (!root) return nullptr;
  // Pre-order without recursion, so a deep file cannot exhaust the stack.
  std::vector<TXMLElement*> stack{root};
  while (!stack.empty()) {
    TXMLElement* e = stack.back();
    stack.pop_back();
    if ((elementName.empty() || e->ElementName == elementName) && e->HasFAttr(attribute) &&
        e->GetFAttr(attribute) == value) {
      return e;
    }
    for (int i = e->GetFCount() - 1; i >= 0; --i) stack.push_back(e->GetFItems(i));
  }
  return nullptr;
}

TXMLElement* GetChildByName(std::string_view name, const TXMLElement* element) {
  if (!element) return nullptr;
  for (int i = 0; i < element->GetFCount(); ++i) {
    if (element->GetFItems(i)->ElementName == name) return element->GetFItems(i);
  }
  return nullptr;
}
