// The lists a layout's blocks hold (a container's children, its page-break intervals, a word's caret offsets) take
// their storage from the block pool (Plix_SDK_BlockPool.h), so that a layout's lists lie in the slabs of its
// blocks and go back with them, and a freed list costs no call to the system's allocator. In the sanitizer builds
// the pool is off unless asked, and the storage is plain heap memory, so leaks and uses after free stay visible.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace plix {

// Bytes from the pool's size class of Bytes, or the system's allocator when the pool is off or Bytes is large.
void* PoolTake(std::size_t Bytes);
// Gives back what PoolTake(Bytes) returned.
void PoolGive(void* Ptr, std::size_t Bytes) noexcept;

template <class T>
struct TPoolAllocator {
  using value_type = T;
  TPoolAllocator() noexcept = default;
  template <class U>
  TPoolAllocator(const TPoolAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(PoolTake(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { PoolGive(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TPoolAllocator<U>&) const noexcept {
    return true;
  }
};

// A list of plain values that keeps up to N of them inside its owner and more in pool storage: most lines hold two
// page-break intervals and most words a few caret offsets, so a layout's blocks hold no separate lists for them.
template <class T, std::uint32_t N>
class TInlineList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  static constexpr std::uint32_t kInline = N;

  TInlineList() = default;
  ~TInlineList() { Release(); }
  TInlineList(const TInlineList&) = delete;
  TInlineList& operator=(const TInlineList&) = delete;

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

  void reserve(std::size_t n) {
    if (n > capacity_) Grow(n);
  }
  // New values are value-initialised (0 for numbers).
  void resize(std::size_t n) {
    reserve(n);
    std::fill(data() + std::min<std::size_t>(size_, n), data() + n, T{});
    size_ = static_cast<std::uint32_t>(n);
  }
  void push_back(const T& v) {
    if (size_ == capacity_) {
      const T copy = v;  // v may lie in the storage that moves
      Grow(std::size_t{capacity_} * 2);
      data()[size_++] = copy;
      return;
    }
    data()[size_++] = v;
  }
  // Inserts v before Pos; returns the place of the new value.
  T* insert(const T* Pos, const T& v) {
    const std::size_t at = static_cast<std::size_t>(Pos - data());
    const T copy = v;
    if (size_ == capacity_) Grow(std::size_t{capacity_} * 2);
    T* d = data();
    std::copy_backward(d + at, d + size_, d + size_ + 1);
    d[at] = copy;
    ++size_;
    return d + at;
  }
  T* erase(const T* Pos) { return erase(Pos, Pos + 1); }
  T* erase(const T* First, const T* Last) {
    T* d = data();
    const std::size_t from = static_cast<std::size_t>(First - d), to = static_cast<std::size_t>(Last - d);
    std::copy(d + to, d + size_, d + from);
    size_ -= static_cast<std::uint32_t>(to - from);
    return d + from;
  }

 private:
  void Grow(std::size_t n) {
    if (n > UINT32_MAX) throw std::length_error("TInlineList");
    T* grown = static_cast<T*>(PoolTake(n * sizeof(T)));
    std::copy(data(), data() + size_, grown);
    Release();
    data_ = grown;
    capacity_ = static_cast<std::uint32_t>(n);
  }
  void Release() noexcept {
    if (data_ != inline_) PoolGive(data_, std::size_t{capacity_} * sizeof(T));
    data_ = inline_;
    capacity_ = N;
  }

  // inline_ or pool storage; the list is never copied or moved, so the pointer stays right.
  T* data_ = inline_;
  std::uint32_t size_ = 0, capacity_ = N;
  T inline_[N];
};

}  // namespace plix
