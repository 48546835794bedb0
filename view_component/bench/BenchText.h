// The text of generated benchmark documents: paragraph i as `count` words of a maintenance sentence.
#pragma once

#include <string>

inline std::string BenchWords(int i, int count = 11) {
  static const char* const words[] = {"the", "hydraulic", "pump", "assembly", "is", "removed", "from",
                                      "its", "bracket", "after", "draining", "the", "reservoir", "fully"};
  std::string s;
  for (int w = 0; w < count; ++w) {
    if (w) s += ' ';
    s += words[(i * 5 + w * 3) % 14];
  }
  return s;
}
