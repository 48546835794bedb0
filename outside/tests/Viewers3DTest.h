// Scenes and models the 3-D viewer tests write.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace viewers3d_test {

// A VRML97 scene of one red box, 2 units wide, at the origin.
inline const char* kRedBox =
    "#VRML V2.0 utf8\n"
    "Shape {\n"
    "  appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
    "  geometry Box { size 2 2 2 }\n"
    "}\n";

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

}  // namespace viewers3d_test
