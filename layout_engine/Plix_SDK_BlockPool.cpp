// The pool the visual blocks are allocated from: one free list per 16-byte size class, filled from 64 KiB slabs.
// The layout engine runs on one thread. Slabs are kept for the life of the process.
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "Plix_SDK_Plix.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargest = 1024;
constexpr std::size_t kSlab = 64 * 1024;

class TBlockPool {
 public:
  void* Take(std::size_t Size) {
    const std::size_t cls = (Size + kGranule - 1) / kGranule;
    void*& head = free_[cls];
    if (head) {
      void* p = head;
      head = *static_cast<void**>(p);
      return p;
    }
    const std::size_t bytes = cls * kGranule;
    if (left_ < bytes) {
      slabs_.emplace_back(new char[kSlab]);
      next_ = slabs_.back().get();
      left_ = kSlab;
    }
    void* p = next_;
    next_ += bytes;
    left_ -= bytes;
    return p;
  }
  void Give(void* Ptr, std::size_t Size) noexcept {
    const std::size_t cls = (Size + kGranule - 1) / kGranule;
    *static_cast<void**>(Ptr) = free_[cls];
    free_[cls] = Ptr;
  }

 private:
  std::array<void*, kLargest / kGranule + 1> free_{};
  std::vector<std::unique_ptr<char[]>> slabs_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

// Never destroyed: blocks freed during static destruction still find it.
TBlockPool& Pool() {
  static TBlockPool* pool = new TBlockPool;
  return *pool;
}

}  // namespace

void* TVBlock::operator new(std::size_t Size) {
  if (!kPooled || Size > kLargest) return ::operator new(Size);
  return Pool().Take(Size);
}

void TVBlock::operator delete(void* Ptr, std::size_t Size) noexcept {
  if (!Ptr) return;
  if (!kPooled || Size > kLargest) {
    ::operator delete(Ptr);
    return;
  }
  Pool().Give(Ptr, Size);
}
