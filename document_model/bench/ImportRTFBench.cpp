// RTF import of a generated file (Cyrillic text, formatting every few words, a table every 40 paragraphs) of about
// 1 MB and of ten times that, beside `unrtf --text` reading the larger file. Reports MB/s; the larger import should
// take at most twelve times the smaller one's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Kelm_SDK_InOut_ImportRTF.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

namespace {

std::string GeneratedRTF(std::size_t bytes) {
  const std::string words = platform::Cp1251FromUtf8(
      u8"Перед снятием крышки блока отключите электропитание и проверьте затяжку болтов крепления ");
  std::string hex;
  for (char c : words) {
    static const char* d = "0123456789abcdef";
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 128) {
      hex += c;
    } else {
      hex += "\\'";
      hex += d[b >> 4];
      hex += d[b & 15];
    }
  }
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\froman Times New Roman CYR;}{\\f1\\fswiss Arial;}}"
                    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue160;}\n";
  for (int p = 0; rtf.size() < bytes; ++p) {
    rtf += "\\pard\\li" + std::to_string(p % 3 * 360) + "\\qj\\f0\\fs24 ";
    for (int w = 0; w < 6; ++w) rtf += hex + (w % 2 ? "{\\b\\cf1 " : "{\\i\\f1\\fs20 ") + hex + "}\n";
    rtf += "\\par\n";
    if (p % 40 == 39) {
      rtf += "\\trowd\\cellx2880\\cellx5760\\cellx8640\n";
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) rtf += "\\intbl " + hex + "\\cell ";
        rtf += "\\row\n";
      }
      rtf += "\\pard\n";
    }
  }
  return rtf + "}";
}

const std::string& Rtf(int megabytes) {
  static std::string one = GeneratedRTF(1 << 20), ten = GeneratedRTF(10 << 20);
  return megabytes == 1 ? one : ten;
}

void BM_ImportRTF(benchmark::State& state) {
  const std::string& rtf = Rtf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    platform::TMemoryStream stream(rtf);
    TUPtr<TUSegment> segment = ImportUSegmentFromRTFStream(stream, "", 96);
    benchmark::DoNotOptimize(segment.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_ImportRTF)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// unrtf on the same 10 MB file, from a file as it reads one.
void BM_Unrtf(benchmark::State& state) {
  const std::filesystem::path file = platform::PrivateTempDir() / "bench.rtf";
  platform::WriteFileAtomic(file, Rtf(10));
  if (!std::filesystem::exists("/usr/bin/unrtf")) {
    state.SkipWithError("unrtf is not installed (./bench installs it)");
    return;
  }
  const std::string command = "/usr/bin/unrtf --text '" + file.string() + "' > /dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Rtf(10).size()));
}
BENCHMARK(BM_Unrtf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
