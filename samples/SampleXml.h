// A small XML writer for the publication's XML files: CP1251 bytes with the declaration naming "windows-1251",
// attributes in the order given, one element per line indented by two blanks, CR LF line ends.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace samples {

struct TXmlNode {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attrs;  // CP1251 values
  std::vector<TXmlNode> Children;

  TXmlNode() = default;
  explicit TXmlNode(std::string name, std::vector<std::pair<std::string, std::string>> attrs = {},
                    std::vector<TXmlNode> children = {})
      : Name(std::move(name)), Attrs(std::move(attrs)), Children(std::move(children)) {}

  // Appends a child and returns it.
  TXmlNode& Add(TXmlNode child) {
    Children.push_back(std::move(child));
    return Children.back();
  }
};

// The whole file: declaration, then the tree.
std::string XmlFileBytes(const TXmlNode& root);

// The text escaped for an attribute value in double quotes.
std::string XmlEscape(std::string_view text);

}  // namespace samples
