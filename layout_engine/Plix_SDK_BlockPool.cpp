// The pool the visual blocks are allocated from: one free stack per 16-byte size class, filled from 64 KiB slabs.
// The layout engine runs on one thread. Slabs none of whose slots is in use go back to the system when a layout is
// freed whole.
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

#if defined(__SANITIZE_ADDRESS__)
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

class TBlockPool {
 public:
  void* Take(std::size_t Size) {
    const std::size_t cls = (Size + kGranule - 1) / kGranule;
    const std::size_t bytes = cls * kGranule;
    ++live_;
    std::vector<void*>& stack = free_[cls];
    if (!stack.empty()) {
      void* p = stack.back();
      stack.pop_back();
      PLIX_UNPOISON(p, bytes);
      return p;
    }
    if (left_ < bytes) {
      auto slab = std::make_unique<char[]>(kSlab);
      next_ = slab.get();
      PLIX_POISON(next_, kSlab);
      current_ = next_;
      currentSlab_ = &slabs_.emplace(next_, TSlab{std::move(slab), 0}).first->second;
      left_ = kSlab;
    }
    void* p = next_;
    next_ += bytes;
    left_ -= bytes;
    currentSlab_->Carved += bytes;
    PLIX_UNPOISON(p, bytes);
    return p;
  }
  void Give(void* Ptr, std::size_t Size) noexcept {
    const std::size_t cls = (Size + kGranule - 1) / kGranule;
    PLIX_POISON(Ptr, cls * kGranule);
    --live_;
    try {
      free_[cls].push_back(Ptr);
    } catch (...) {
      // No room to remember the slot: it stays unused until its slab goes.
    }
  }
  std::size_t BytesHeld() const { return slabs_.size() * kSlab; }
  void Trim() {
    if (slabs_.empty()) return;
    // How many bytes of each slab lie free.
    std::map<char*, std::size_t> freeBytes;
    for (std::size_t cls = 0; cls < free_.size(); ++cls)
      for (void* p : free_[cls]) freeBytes[SlabOf(static_cast<char*>(p))] += cls * kGranule;
    std::vector<char*> gone;
    for (auto& [start, slab] : slabs_)
      if (freeBytes[start] == slab.Carved) gone.push_back(start);
    if (gone.empty()) return;
    const auto isGone = [&](void* p) {
      char* s = SlabOf(static_cast<char*>(p));
      return std::binary_search(gone.begin(), gone.end(), s);
    };
    for (std::vector<void*>& stack : free_) {
      std::erase_if(stack, isGone);
      stack.shrink_to_fit();
    }
    for (char* start : gone) {
      if (start == current_) {
        current_ = nullptr;
        currentSlab_ = nullptr;
        next_ = nullptr;
        left_ = 0;
      }
      PLIX_UNPOISON(start, kSlab);
      slabs_.erase(start);
    }
  }

 private:
  struct TSlab {
    std::unique_ptr<char[]> Memory;
    std::size_t Carved = 0;  // bytes handed out from the slab's start, in use or free
  };
  char* SlabOf(char* p) const {
    auto it = slabs_.upper_bound(p);
    return it == slabs_.begin() ? nullptr : std::prev(it)->first;
  }

  std::array<std::vector<void*>, kLargest / kGranule + 1> free_{};
  std::map<char*, TSlab> slabs_;  // by start address
  char* current_ = nullptr;        // the slab being carved
  TSlab* currentSlab_ = nullptr;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t live_ = 0;
};

// Never destroyed: blocks freed during static destruction still find it.
TBlockPool& Pool() {
  static TBlockPool* pool = new TBlockPool;
  return *pool;
}

}  // namespace

void* TVBlock::operator new(std::size_t Size) {
  if (!Pooled() || Size > kLargest) return ::operator new(Size);
  return Pool().Take(Size);
}

void TVBlock::operator delete(void* Ptr, std::size_t Size) noexcept {
  if (!Ptr) return;
  if (!Pooled() || Size > kLargest) {
    ::operator delete(Ptr);
    return;
  }
  Pool().Give(Ptr, Size);
}

namespace plix {

bool BlockPoolActive() { return Pooled(); }
std::size_t BlockPoolBytesHeld() { return Pooled() ? Pool().BytesHeld() : 0; }
void TrimBlockPool() {
  if (Pooled()) Pool().Trim();
}

}  // namespace plix
