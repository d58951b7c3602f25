#include "value/vkArena.h"

#include <algorithm>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VK_ARENA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VK_ARENA_ASAN)
#define VK_ARENA_ASAN 1
#endif
#ifdef VK_ARENA_ASAN
#include <sanitizer/asan_interface.h>
// A released block is poisoned, so that the address sanitizer reports a node used after it was
// released even though its memory stays in the arena's chunk.
#define VK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VK_POISON(p, n) ((void)(p), (void)(n))
#define VK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace vk {

namespace {

// Every block starts with the chunk it came from (null for a block from the heap).
constexpr std::size_t kHeader = 8;
constexpr std::size_t kFirstChunk = 1024;
constexpr std::size_t kLargestChunk = 8 * 1024;
// Larger blocks (pair blocks of very wide segments) come from the heap.
constexpr std::size_t kLargestArenaBlock = 4 * 1024;

constexpr std::size_t RoundUp(std::size_t ASize) { return (ASize + 7) & ~std::size_t(7); }

thread_local TVKArena* GCurrentArena = nullptr;

} // namespace

struct TVKArena::TChunk {
  // Blocks alive, plus one while the chunk is its arena's current chunk: whoever brings it to
  // zero gives the chunk back to the heap.
  std::atomic<std::size_t> Holds{1};
  std::size_t Size = 0; // bytes of room after this header
  std::size_t Used = 0;

  char* Room() { return reinterpret_cast<char*>(this + 1); }
  static void Drop(TChunk* AChunk) noexcept {
    if (AChunk->Holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    AChunk->~TChunk();
    ::operator delete(static_cast<void*>(AChunk));
  }
};

void* TVKArena::HeapBlock(std::size_t ASize) {
  char* base = static_cast<char*>(::operator new(kHeader + ASize));
  ::new (base) TChunk*(nullptr);
  return base + kHeader;
}

TVKArena::~TVKArena() { LetGoOfChunk(); }

void TVKArena::LetGoOfChunk() noexcept {
  if (!FChunk) return;
  TChunk* chunk = FChunk;
  FChunk = nullptr;
  TChunk::Drop(chunk);
}

TVKArena::TChunk* TVKArena::NewChunk(std::size_t AMinimum) {
  LetGoOfChunk();
  const std::size_t size = std::max(std::max(FNextChunkSize, kFirstChunk), AMinimum);
  FNextChunkSize = std::min(size * 2, kLargestChunk);
  void* memory = ::operator new(sizeof(TChunk) + size);
  FChunk = ::new (memory) TChunk();
  FChunk->Size = size;
  FChunkBytes += size;
  VK_POISON(FChunk->Room(), size);
  return FChunk;
}

void* TVKArena::Allocate(std::size_t ASize) {
  const std::size_t need = kHeader + RoundUp(ASize);
  if (need > kLargestArenaBlock) return HeapBlock(ASize);
  if (!FChunk || FChunk->Size - FChunk->Used < need) NewChunk(need);
  char* base = FChunk->Room() + FChunk->Used;
  FChunk->Used += need;
  FChunk->Holds.fetch_add(1, std::memory_order_relaxed);
  VK_UNPOISON(base, need);
  ::new (base) TChunk*(FChunk);
  return base + kHeader;
}

void TVKArena::Recycle() noexcept {
  // Only this arena allocates from its chunk, so a chunk it alone holds stays that way.
  if (!FChunk || FChunk->Holds.load(std::memory_order_acquire) != 1) return;
  FChunk->Used = 0;
  VK_POISON(FChunk->Room(), FChunk->Size);
}

void TVKArena::Release(void* ABlock, std::size_t ASize) noexcept {
  if (!ABlock) return;
  char* base = static_cast<char*>(ABlock) - kHeader;
  TChunk* chunk = *std::launder(reinterpret_cast<TChunk**>(base));
  if (!chunk) {
    ::operator delete(static_cast<void*>(base));
    return;
  }
  VK_POISON(base, kHeader + RoundUp(ASize));
  TChunk::Drop(chunk);
}

TVKArenaScope::TVKArenaScope(TVKArena* AArena) noexcept : FPrevious(GCurrentArena) {
  GCurrentArena = AArena;
}

TVKArenaScope::~TVKArenaScope() { GCurrentArena = FPrevious; }

TVKArena* CurrentArena() noexcept { return GCurrentArena; }

void* AllocateNode(std::size_t ASize) {
  return GCurrentArena ? GCurrentArena->Allocate(ASize) : TVKArena::HeapBlock(ASize);
}

void ReleaseNode(void* ABlock, std::size_t ASize) noexcept { TVKArena::Release(ABlock, ASize); }

} // namespace vk
