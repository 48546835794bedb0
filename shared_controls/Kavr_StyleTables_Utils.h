// The alignment bytes of the style tables as the document model's alignment types. The bytes number the values
// differently from the enumerations, so each is mapped explicitly.
#pragma once

#include <cstdint>

#include "Kelm_SDK_Kelm.h"

// 1 superscript, 2 subscript, anything else the base line.
TUVAlignType GetUVAlign(std::uint8_t Value);
// 1 right, 2 centre, 3 justify, anything else left.
TUHAlignType GetUHAlign(std::uint8_t Value);
