/*
 * Builds the file as one string: the declaration first, then a recursive walk that appends each
 * element to the same buffer and nests its children between the opening and closing tags.
 * Attribute values are escaped on the way, while element and attribute names go out as they stand.
 * Bytes are not converted, so callers supply CP1251.
 */
#include "SampleXml.h"

namespace samples {

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // A parser reads a raw tab or line break in an attribute value as a blank; written as
      // character references these three survive.
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out.push_back(ch);
    }
  }
  return out;
}

namespace {

void WriteNode(std::string& out, const TXmlNode& node, int depth) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += '<';
  out += node.Name;
  for (const auto& [name, value] : node.Attrs) {
    out += ' ';
    out += name;
    out += "=\"";
    out += XmlEscape(value);
    out += '"';
  }
  if (node.Children.empty()) {
    out += "/>\r\n";
    return;
  }
  out += ">\r\n";
  for (const TXmlNode& child : node.Children) WriteNode(out, child, depth + 1);
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += "</";
  out += node.Name;
  out += ">\r\n";
}

}  // namespace

std::string XmlFileBytes(const TXmlNode& root) {
  std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
  WriteNode(out, root, 0);
  return out;
}

}  // namespace samples
