// The XML element tree the publication's XML files are read into. Names and values are CP1251 bytes whatever the
// file's encoding (Windows-1251, declared or not, or UTF-8).
//
// The encoding of a file: a byte-order mark decides first (UTF-8, UTF-16); then the encoding its declaration names
// ("windows-1251" and its aliases, "UTF-8", ...). A file that names none (no declaration, or one without
// "encoding", as the Windows tools and editors often write) is CP1251, the system's own code page, unless its bytes
// are valid UTF-8 that holds a lowercase Cyrillic letter or a character of three or four bytes: what an editor
// writes as UTF-8. So a CP1251 value that happens to be valid UTF-8 ("РЁ") keeps its bytes, and the sample, which
// declares "windows-1251", reads as declared. A UTF-8 file whose only non-ASCII text is capital Cyrillic letters
// needs its declaration (or a byte-order mark) to be read as UTF-8.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Attributes in document order.
using TXMLAttributes = std::vector<std::pair<std::string, std::string>>;

class TXMLElement {
 public:
  TXMLElement() = default;  // Create: an empty element
  TXMLElement(const TXMLElement&) = delete;
  TXMLElement& operator=(const TXMLElement&) = delete;

  TXMLAttributes Attributes;
  std::string ElementName;
  TXMLElement* Parent = nullptr;  // nil at the root
  std::string Text;               // the element's own character data, concatenated

  int GetFCount() const { return static_cast<int>(children_.size()); }
  // 0-based; nil when out of range.
  TXMLElement* GetFItems(int index) const;
  // The value, "" when absent.
  std::string GetFAttr(std::string_view name) const;
  bool HasFAttr(std::string_view name) const;
  // Adds or replaces.
  void SetFAttr(std::string_view name, std::string_view value);
  void SetFElementName(std::string_view name) { ElementName = name; }
  // index -1 appends; otherwise inserts before index (clamped). Returns the new child, owned by this element.
  TXMLElement* AddItem(int index = -1);

 private:
  std::vector<std::unique_ptr<TXMLElement>> children_;
};

// The root of a file's tree, nil when the file is missing, unreadable or malformed.
std::unique_ptr<TXMLElement> LoadXMLFromFile(const std::filesystem::path& fileName);
// The same from bytes in memory.
std::unique_ptr<TXMLElement> LoadXMLFromBytes(std::string_view bytes);

// The first element of root's subtree (pre-order, root included) whose attribute has that value (and, when
// elementName is not empty, whose name is elementName); nil when none.
TXMLElement* FindFirstXMLAttr(std::string_view attribute, std::string_view value, TXMLElement* root,
                              std::string_view elementName = "");
// The first child of element with that name; nil when none (or element is nil).
TXMLElement* GetChildByName(std::string_view name, const TXMLElement* element);
