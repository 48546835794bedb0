// Test support: tiny uncompressed AVI files (one video stream of 32-bit bottom-up DIB frames, with an index) for
// the tests and benchmarks of the video player and the video panel, and the clip of the sample publication.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform {

struct TTestAvi {
  int Width = 32;
  int Height = 24;
  int Frames = 10;
  int Fps = 10;  // 10 frames at 10 per second: one second
  // The colour of every pixel, as red, green and blue.
  std::uint8_t Red = 200, Green = 40, Blue = 40;

  std::string Bytes() const {
    // 32 bits a pixel (blue, green, red, unused): Qt's players show 24-bit frames with a wrong stride.
    const int row = Width * 4;
    const std::uint32_t frameSize = static_cast<std::uint32_t>(row * Height);
    std::string frame(frameSize, '\0');
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * row + x * 4);
        frame[at] = static_cast<char>(Blue);
        frame[at + 1] = static_cast<char>(Green);
        frame[at + 2] = static_cast<char>(Red);
      }

    std::string avih;
    U32(avih, 1000000u / static_cast<std::uint32_t>(Fps));
    U32(avih, frameSize * static_cast<std::uint32_t>(Fps));
    U32(avih, 0);
    U32(avih, 0x10);  // has an index
    U32(avih, static_cast<std::uint32_t>(Frames));
    U32(avih, 0);
    U32(avih, 1);
    U32(avih, frameSize);
    U32(avih, static_cast<std::uint32_t>(Width));
    U32(avih, static_cast<std::uint32_t>(Height));
    for (int i = 0; i < 4; ++i) U32(avih, 0);

    std::string strh = "vidsDIB ";
    U32(strh, 0);
    U32(strh, 0);  // priority, language
    U32(strh, 0);
    U32(strh, 1);  // scale
    U32(strh, static_cast<std::uint32_t>(Fps));
    U32(strh, 0);
    U32(strh, static_cast<std::uint32_t>(Frames));
    U32(strh, frameSize);
    U32(strh, 0xFFFFFFFFu);
    U32(strh, 0);
    U16(strh, 0);
    U16(strh, 0);
    U16(strh, static_cast<std::uint16_t>(Width));
    U16(strh, static_cast<std::uint16_t>(Height));

    std::string strf;
    U32(strf, 40);
    U32(strf, static_cast<std::uint32_t>(Width));
    U32(strf, static_cast<std::uint32_t>(Height));
    U16(strf, 1);
    U16(strf, 32);
    U32(strf, 0);
    U32(strf, frameSize);
    for (int i = 0; i < 4; ++i) U32(strf, 0);

    const std::string strl = List("strl", Chunk("strh", strh) + Chunk("strf", strf));
    const std::string hdrl = List("hdrl", Chunk("avih", avih) + strl);
    std::string movi;
    std::string idx;
    for (int i = 0; i < Frames; ++i) {
      idx += "00db";
      U32(idx, 0x10);
      U32(idx, static_cast<std::uint32_t>(4 + movi.size()));  // from the "movi" word
      U32(idx, frameSize);
      movi += Chunk("00db", frame);
    }
    return Chunk("RIFF", "AVI " + hdrl + List("movi", movi) + Chunk("idx1", idx));
  }

  // Writes the file; false when it could not be written.
  bool Write(const std::filesystem::path& file) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string bytes = Bytes();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  }

 private:
  static void U16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  }
  static void U32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static std::string Chunk(const char* id, const std::string& data) {
    std::string s(id, 4);
    U32(s, static_cast<std::uint32_t>(data.size()));
    s += data;
    if (data.size() % 2) s += '\0';
    return s;
  }
  static std::string List(const char* type, const std::string& data) { return Chunk("LIST", std::string(type, 4) + data); }
};

}  // namespace platform
