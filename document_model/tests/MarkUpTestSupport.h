// Test support for markup trees: an element written as one comparable line.
#pragma once

#include <string>

#include "Kelm_SDK_Kelm_MarkUps.h"

namespace kelm_test {

// The element as one line: Name(attr=bare,attr="quoted"){child,child}.
inline std::string Dump(const TMElement& e) {
  std::string s = e.Name;
  if (!e.Attrs.empty()) {
    s += '(';
    for (std::size_t i = 0; i < e.Attrs.size(); ++i) {
      const TMAttr& a = e.Attrs[i];
      if (i) s += ',';
      s += a.Name + "=" + (a.QuoteStyle == qsQuoted ? "\"" + a.Value + "\"" : a.Value);
    }
    s += ')';
  }
  if (!e.Children.empty()) {
    s += '{';
    for (std::size_t i = 0; i < e.Children.size(); ++i) s += (i ? "," : "") + Dump(*e.Children[i]);
    s += '}';
  }
  return s;
}

}  // namespace kelm_test
