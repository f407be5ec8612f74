/*
 * Replaces global operator new and delete with versions that keep the requested size in front of
 * the block and maintain two shared counters, the live bytes and their peak. Deleting reads that
 * size back to lower the live count. A measurement resets the peak, notes the live bytes, makes
 * its call and then reads the peak.
 */
#include "heap_meter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace zuvo::bench {
namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

// Each block carries its size in front, aligned for any type new may place there.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted_allocate(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
  // A failed exchange loads the current peak into peak, so the loop ends once this total is stored
  // or another thread has recorded one at least as high.
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void counted_free(void* pointer) {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  live_bytes.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

std::size_t heap_live_bytes() { return live_bytes.load(); }
void heap_reset_peak() { peak_bytes.store(live_bytes.load()); }
std::size_t heap_peak_bytes() { return peak_bytes.load(); }

}  // namespace zuvo::bench

void* operator new(std::size_t size) { return zuvo::bench::counted_allocate(size); }
void* operator new[](std::size_t size) { return zuvo::bench::counted_allocate(size); }
void operator delete(void* pointer) noexcept { zuvo::bench::counted_free(pointer); }
void operator delete[](void* pointer) noexcept { zuvo::bench::counted_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { zuvo::bench::counted_free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { zuvo::bench::counted_free(pointer); }
