// Fuzz target: the compressed encoding of the markup container. Any input either reads or raises
// EObservedException; what reads is written again and reads back to the same text.
// The same bytes then go on through document and segment reading.
//
// Mutations of the compressed bytes rarely survive inflate, so the custom mutator mostly inflates the input,
// mutates the text and deflates it again with its length in front: the text parser and the model reader behind
// inflate are fuzzed as well. Now and then, and for inputs that do not inflate, the raw bytes are mutated, so the
// framing and damaged zlib streams stay covered. The inputs stay compressed files, so the corpus replays as before.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "Kelm_SDK_Kelm_MarkUps.h"
#include "MarkupFuzzModel.h"
#include "ObservedExceptions.h"
#include "Platform_Streams.h"

// libFuzzer's own mutator; absent (null) in the replay build, which never calls the custom mutator.
extern "C" __attribute__((weak)) std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size,
                                                              std::size_t maxSize);

namespace {

constexpr std::size_t kMaxText = 1 << 20;

// The text of a compressed input (4 bytes of length, then one zlib stream), whatever length the header claims;
// nothing when the zlib stream is damaged.
std::optional<std::string> Inflate(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return std::nullopt;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string text;
  char buffer[16384];
  z.next_in = const_cast<Bytef*>(data + 4);
  z.avail_in = static_cast<uInt>(size - 4);
  int rc = Z_OK;
  while (rc == Z_OK && text.size() < kMaxText) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    text.append(buffer, sizeof buffer - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return text;
}

// The compressed form of a text as the writer makes it: its length, then deflate at level 1.
std::string Deflate(const std::string& text) {
  uLongf length = compressBound(static_cast<uLong>(text.size()));
  std::string out(4 + length, '\0');
  const auto n = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  if (compress2(reinterpret_cast<Bytef*>(out.data() + 4), &length, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), 1) != Z_OK)
    return {};
  out.resize(4 + length);
  return out;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  if (!LLVMFuzzerMutate) return size;
  std::optional<std::string> text = seed % 8 == 0 ? std::nullopt : Inflate(data, size);
  if (text) {
    // Room for the text to grow; text compresses, so the deflated result usually still fits.
    const std::size_t room = std::min(kMaxText, std::max<std::size_t>(text->size() * 2, text->size() + 256));
    const std::size_t used = text->size();
    text->resize(room);
    const std::size_t mutated = LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(text->data()), used, room);
    text->resize(mutated);
    const std::string packed = Deflate(*text);
    if (!packed.empty() && packed.size() <= maxSize) {
      std::memcpy(data, packed.data(), packed.size());
      return packed.size();
    }
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const TMMarkUp m = TMMarkUp::CreateFromZLibSGMLStream(in);
    platform::TMemoryStream first, text;
    m.SaveToZLibSGMLStream(first);
    m.SaveToASCIIStream(text);
    first.SetPosition(0);
    platform::TMemoryStream again;
    TMMarkUp::CreateFromZLibSGMLStream(first).SaveToASCIIStream(again);
    if (again.Bytes() != text.Bytes()) std::abort();
  } catch (const EObservedException&) {
  }
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckDocumentAndSegment(bytes, cuKelmFormat_ZSG);
  return 0;
}
