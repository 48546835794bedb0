// Picture files written by the imports: a Windows metafile made from hexadecimal data and converted to JPEG or BMP.
#pragma once

#include <string>
#include <string_view>

// Writes Width x Height twips of hexadecimal metafile data as a placeable metafile (FileName with the extension
// ".wmf"; the standard 22-byte header: key, handle 0, box -4, -4, Width + 16, Height + 16, 1440 units an inch, the
// checksum), the data taken two hexadecimal digits a byte (other characters are passed over one at a time); then,
// unless FileName itself ends in ".wmf" or ".emf", converts it into FileName with ConvertWmf and removes the metafile.
// True when FileName was written. False, with nothing left behind, for empty data or name, a size of 0 or beyond the
// metafile box (Width or Height above 32751), a metafile name that is taken already (nothing is overwritten), a
// failed write or a failed conversion.
bool CreatePicture(int Width, int Height, std::string_view HexData, std::string_view FileName);

// Plays the metafile Source into an opaque image of its size and saves it as Dest: ".bmp" as a bitmap, ".jpg" and
// ".jpeg" as a JPEG of quality 100. False when Source does not exist, is Dest, or Dest has another extension; raises
// EObservedException "OEGeneral_InvalidFileFormat" (Source) when it cannot be played, "OEGeneral_FileCreateError"
// (Dest) when Dest cannot be written. Flood fills the player skipped past its budget are reported to the exception
// observer ("OEGeneral_InvalidFileFormat": Source, "FloodFill", their count); the picture is saved all the same.
bool ConvertWmf(std::string_view Source, std::string_view Dest);
