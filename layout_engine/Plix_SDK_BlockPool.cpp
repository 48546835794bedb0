// The pool the visual blocks and their lists are allocated from: one free stack per 16-byte size class and
// stream, filled from 64 KiB slabs. The layout engine runs on one thread. Slabs none of whose slots is in use go
// back to the system when a layout is freed whole.
#include "Plix_SDK_BlockPool.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PoolList.h"

// GCC says that AddressSanitizer is on by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define PLIX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLIX_ASAN 1
#endif
#endif

#if defined(PLIX_ASAN)
#include <sanitizer/asan_interface.h>
#define PLIX_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define PLIX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
constexpr bool kPooledByDefault = false;
#else
#define PLIX_POISON(p, n) ((void)(p), (void)(n))
#define PLIX_UNPOISON(p, n) ((void)(p), (void)(n))
constexpr bool kPooledByDefault = true;
#endif

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargest = 1024;
constexpr std::size_t kSlab = 64 * 1024;

bool Pooled() {
  static const bool on = [] {
    const char* e = std::getenv("HALVO_BLOCK_POOL");
    return e && *e ? *e == '1' : kPooledByDefault;
  }();
  return on;
}

// Containers are carved from slabs of their own: a walk over an area's lines (page breaks, the band index, a
// frame's search) then reads consecutive memory instead of one place among each line's words.
enum TPoolStream : std::size_t { psBlocks, psContainers, psStreams };

class TBlockPool {
 public:
  void* Take(std::size_t Size, TPoolStream Stream) {
    const std::size_t cls = (Size + kGranule - 1) / kGranule;
    const std::size_t bytes = cls * kGranule;
    ++live_;
    std::vector<void*>& stack = free_[Stream][cls];
    if (!stack.empty()) {
      void* p = stack.back();
      stack.pop_back();
      PLIX_UNPOISON(p, bytes);
      return p;
    }
    TCarver& c = carver_[Stream];
    if (c.Left < bytes) {
      auto slab = std::make_unique<char[]>(kSlab);
      c.Next = slab.get();
      PLIX_POISON(c.Next, kSlab);
      c.Current = c.Next;
      c.Slab = &slabs_.emplace(c.Next, TSlab{std::move(slab), 0}).first->second;
      c.Left = kSlab;
    }
    void* p = c.Next;
    c.Next += bytes;
    c.Left -= bytes;
    c.Slab->Carved += bytes;
    PLIX_UNPOISON(p, bytes);
    return p;
  }
  void Give(void* Ptr, std::size_t Size, TPoolStream Stream) noexcept {
    const std::size_t cls = (Size + kGranule - 1) / kGranule;
    PLIX_POISON(Ptr, cls * kGranule);
    --live_;
    try {
      free_[Stream][cls].push_back(Ptr);
    } catch (...) {
      // No room to remember the slot: it stays unused until its slab goes.
    }
  }
  std::size_t BytesHeld() const { return slabs_.size() * kSlab; }
  void Trim() {
    if (slabs_.empty()) return;
    // How many bytes of each slab lie free.
    std::map<char*, std::size_t> freeBytes;
    for (const auto& stream : free_)
      for (std::size_t cls = 0; cls < stream.size(); ++cls)
        for (void* p : stream[cls]) freeBytes[SlabOf(static_cast<char*>(p))] += cls * kGranule;
    std::vector<char*> gone;
    for (auto& [start, slab] : slabs_)
      if (freeBytes[start] == slab.Carved) gone.push_back(start);
    if (gone.empty()) return;
    const auto isGone = [&](void* p) {
      char* s = SlabOf(static_cast<char*>(p));
      return std::binary_search(gone.begin(), gone.end(), s);
    };
    for (auto& stream : free_)
      for (std::vector<void*>& stack : stream) {
        std::erase_if(stack, isGone);
        stack.shrink_to_fit();
      }
    for (char* start : gone) {
      for (TCarver& c : carver_)
        if (start == c.Current) c = TCarver{};
      PLIX_UNPOISON(start, kSlab);
      slabs_.erase(start);
    }
  }

 private:
  struct TSlab {
    std::unique_ptr<char[]> Memory;
    std::size_t Carved = 0;  // bytes handed out from the slab's start, in use or free
  };
  // The slab a stream carves new slots from.
  struct TCarver {
    char* Current = nullptr;
    TSlab* Slab = nullptr;
    char* Next = nullptr;
    std::size_t Left = 0;
  };
  char* SlabOf(char* p) const {
    auto it = slabs_.upper_bound(p);
    return it == slabs_.begin() ? nullptr : std::prev(it)->first;
  }

  std::array<std::array<std::vector<void*>, kLargest / kGranule + 1>, psStreams> free_{};
  std::map<char*, TSlab> slabs_;  // by start address
  std::array<TCarver, psStreams> carver_{};
  std::size_t live_ = 0;
};

// Never destroyed: blocks freed during static destruction still find it.
TBlockPool& Pool() {
  static TBlockPool* pool = new TBlockPool;
  return *pool;
}

void* TakeFrom(std::size_t Bytes, TPoolStream Stream) {
  Bytes = std::max<std::size_t>(Bytes, 1);
  if (!Pooled() || Bytes > kLargest) return ::operator new(Bytes);
  return Pool().Take(Bytes, Stream);
}

void GiveTo(void* Ptr, std::size_t Bytes, TPoolStream Stream) noexcept {
  if (!Ptr) return;
  Bytes = std::max<std::size_t>(Bytes, 1);
  if (!Pooled() || Bytes > kLargest) {
    ::operator delete(Ptr);
    return;
  }
  Pool().Give(Ptr, Bytes, Stream);
}

}  // namespace

void* TVBlock::operator new(std::size_t Size) { return TakeFrom(Size, psBlocks); }
void TVBlock::operator delete(void* Ptr, std::size_t Size) noexcept { GiveTo(Ptr, Size, psBlocks); }
void* TVContainer::operator new(std::size_t Size) { return TakeFrom(Size, psContainers); }
void TVContainer::operator delete(void* Ptr, std::size_t Size) noexcept { GiveTo(Ptr, Size, psContainers); }

namespace plix {

void* PoolTake(std::size_t Bytes) { return TakeFrom(Bytes, psBlocks); }
void PoolGive(void* Ptr, std::size_t Bytes) noexcept { GiveTo(Ptr, Bytes, psBlocks); }

bool BlockPoolActive() { return Pooled(); }
std::size_t BlockPoolBytesHeld() { return Pooled() ? Pool().BytesHeld() : 0; }
void TrimBlockPool() {
  if (Pooled()) Pool().Trim();
}

}  // namespace plix
