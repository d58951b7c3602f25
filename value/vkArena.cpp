#include "value/vkArena.h"

#include <algorithm>
#include <bit>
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
// Chunks grow to 2 KB, no further: a message keeps its last chunk whole, so the room it leaves
// unused is up to a chunk per message kept. With 8 KB chunks a 2 KB message of thirty segments
// (8.4 KB of nodes) held 15 KB of chunks; with 2 KB chunks it holds 9 KB, and reads no slower.
// Smaller chunks (1 KB) cost more room than they save: a chunk header and the tail of every chunk
// that the next block does not fit.
constexpr std::size_t kLargestChunk = 2 * 1024;
// Larger blocks (pair blocks of very wide segments) come from the heap.
constexpr std::size_t kLargestArenaBlock = 4 * 1024;

constexpr std::size_t RoundUp(std::size_t ASize) { return (ASize + 7) & ~std::size_t(7); }

thread_local TVKReleaseBatch* GReleaseBatch = nullptr;

// A chunk's count starts this high, so that releases settled before its arena has settled what
// it handed out can never bring it to zero.
constexpr std::size_t kBias = std::size_t(1) << 62;

// Chunks whose blocks are all released go to a cache of the thread that released the last block,
// so that the next message read on the thread takes them instead of the heap: a large tree
// released and read again would otherwise hand its memory back to the system and fault it in
// again page by page (a read of 10,000 OBX took 1.5 times as long per OBX as one of 1,000, 1.1
// times with the cache). The cache keeps as many bytes as the tree released last on the thread
// had taken (TVKArena::KeepChunksForNextRead), at least kCacheFloor, at most kCacheCeiling, and
// gives back the rest. Without the cache (the address sanitizer build, which poisons released
// memory, and after the thread's cache is gone) chunks go back to the heap.
constexpr std::size_t kCacheFloor = 256 * 1024;
constexpr std::size_t kCacheCeiling = 64 * 1024 * 1024;
// Cached chunks by size: 1 KB shifted left by the class, up to the largest a chunk can be.
constexpr std::size_t kSizeClasses = 4;
static_assert(kFirstChunk << (kSizeClasses - 1) >= std::bit_ceil(kLargestArenaBlock));

#ifndef VK_ARENA_ASAN

struct TChunkCache {
  void* Heads[kSizeClasses] = {}; // free chunks, each holding the next in its first word
  std::size_t Bytes = 0;          // room of the chunks held
  std::size_t Budget = kCacheFloor;
  ~TChunkCache();
  void Trim() noexcept;
};

thread_local bool GChunkCacheGone = false;
thread_local TChunkCache GChunkCache;

// The class of a chunk of ASize bytes of room, or kSizeClasses when no class holds it.
std::size_t SizeClass(std::size_t ASize) noexcept {
  for (std::size_t c = 0; c < kSizeClasses; ++c)
    if (ASize == kFirstChunk << c) return c;
  return kSizeClasses;
}

void* PopChunk(void*& AHead) noexcept {
  void* chunk = AHead;
  if (chunk) AHead = *static_cast<void**>(chunk);
  return chunk;
}

TChunkCache::~TChunkCache() {
  GChunkCacheGone = true;
  Budget = 0;
  Trim();
}

// Gives chunks back to the heap until the cache holds no more than its budget, largest first.
void TChunkCache::Trim() noexcept {
  for (std::size_t c = kSizeClasses; c-- > 0 && Bytes > Budget;)
    while (Bytes > Budget)
      if (void* chunk = PopChunk(Heads[c])) {
        Bytes -= kFirstChunk << c;
        ::operator delete(chunk);
      } else {
        break;
      }
}

// Whether the chunk of AMemory (ASize bytes of room) went to the cache.
bool CacheChunk(void* AMemory, std::size_t ASize) noexcept {
  if (GChunkCacheGone) return false;
  TChunkCache& cache = GChunkCache;
  const std::size_t c = SizeClass(ASize);
  if (c == kSizeClasses || cache.Bytes + ASize > cache.Budget) return false;
  *static_cast<void**>(AMemory) = cache.Heads[c];
  cache.Heads[c] = AMemory;
  cache.Bytes += ASize;
  return true;
}

// A cached chunk of ASize bytes of room, or null.
void* CachedChunk(std::size_t ASize) noexcept {
  if (GChunkCacheGone) return nullptr;
  TChunkCache& cache = GChunkCache;
  const std::size_t c = SizeClass(ASize);
  if (c == kSizeClasses) return nullptr;
  void* chunk = PopChunk(cache.Heads[c]);
  if (chunk) cache.Bytes -= ASize;
  return chunk;
}

// The cache of this thread keeps at most AChunkBytes from now on.
void SetChunkCacheBudget(std::size_t AChunkBytes) noexcept {
  if (GChunkCacheGone) return;
  GChunkCache.Budget = AChunkBytes;
  GChunkCache.Trim();
}

#else

bool CacheChunk(void*, std::size_t) noexcept { return false; }
void* CachedChunk(std::size_t) noexcept { return nullptr; }
void SetChunkCacheBudget(std::size_t) noexcept {}

#endif

} // namespace

struct TVKArena::TChunk {
  // kBias less the blocks released (as settled). The arena subtracts kBias less the blocks it
  // handed out when it lets go of the chunk; whoever brings the count to zero, the arena or the
  // last release, gives the chunk back to the heap.
  std::atomic<std::size_t> Holds{kBias};
  std::size_t Size = 0;      // bytes of room after this header
  std::size_t Used = 0;      // bytes handed out
  std::size_t HandedOut = 0; // blocks handed out; only the arena's thread counts them

  char* Room() { return reinterpret_cast<char*>(this + 1); }
  static void Drop(TChunk* AChunk, std::size_t ACount) noexcept {
    if (AChunk->Holds.fetch_sub(ACount, std::memory_order_acq_rel) != ACount) return;
    const std::size_t size = AChunk->Size;
    AChunk->~TChunk();
    if (!CacheChunk(AChunk, size)) ::operator delete(static_cast<void*>(AChunk));
  }
};

void* TVKArena::HeapBlock(std::size_t ASize) {
  char* base = static_cast<char*>(::operator new(kHeader + ASize));
  ::new (base) TChunk*(nullptr);
  return base + kHeader;
}

TVKArena::~TVKArena() { LetGoOfChunk(); }

void TVKArena::KeepChunksForNextRead() noexcept {
  SetChunkCacheBudget(std::clamp(FReadChunkBytes, kCacheFloor, kCacheCeiling));
}

// Nothing is kept until a tree is released again (KeepChunksForNextRead).
void TVKArena::ReleaseKeptChunks() noexcept { SetChunkCacheBudget(0); }

void TVKArena::LetGoOfChunk() noexcept {
  if (!FChunk) return;
  TChunk* chunk = FChunk;
  FChunk = nullptr;
  TChunk::Drop(chunk, kBias - chunk->HandedOut);
}

TVKArena::TChunk* TVKArena::NewChunk(std::size_t AMinimum) {
  LetGoOfChunk();
  // Sizes are powers of two, so that cached chunks fit the next arena's needs.
  const std::size_t size = std::bit_ceil(std::max(std::max(FNextChunkSize, kFirstChunk), AMinimum));
  FNextChunkSize = std::min(size * 2, kLargestChunk);
  void* memory = CachedChunk(size);
  if (!memory) memory = ::operator new(sizeof(TChunk) + size);
  FChunk = ::new (memory) TChunk();
  FChunk->Size = size;
  FChunkBytes += size;
  FReadChunkBytes += size;
  VK_POISON(FChunk->Room(), size);
  return FChunk;
}

void* TVKArena::Allocate(std::size_t ASize) {
  const std::size_t need = kHeader + RoundUp(ASize);
  if (need > kLargestArenaBlock) return HeapBlock(ASize);
  if (!FChunk || FChunk->Size - FChunk->Used < need) NewChunk(need);
  char* base = FChunk->Room() + FChunk->Used;
  FChunk->Used += need;
  ++FChunk->HandedOut;
  VK_UNPOISON(base, need);
  ::new (base) TChunk*(FChunk);
  return base + kHeader;
}

void TVKArena::Recycle() noexcept {
  if (GReleaseBatch) GReleaseBatch->Settle();
  // Every block handed out has been released (and settled): nothing refers to the chunk but the
  // arena, and only the arena could hand out more of it.
  if (!FChunk || FChunk->Holds.load(std::memory_order_acquire) != kBias - FChunk->HandedOut) {
    FReadChunkBytes = 0;
    return;
  }
  FReadChunkBytes = FChunk->Size;
  FChunk->Holds.store(kBias, std::memory_order_relaxed);
  FChunk->Used = 0;
  FChunk->HandedOut = 0;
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
  TVKReleaseBatch* batch = GReleaseBatch;
  if (!batch) {
    TChunk::Drop(chunk, 1);
    return;
  }
  if (batch->FChunk != chunk) {
    batch->Settle();
    batch->FChunk = chunk;
  }
  ++batch->FCount;
}

TVKReleaseBatch::TVKReleaseBatch() noexcept : FPrevious(GReleaseBatch) { GReleaseBatch = this; }

TVKReleaseBatch::~TVKReleaseBatch() {
  Settle();
  GReleaseBatch = FPrevious;
}

void TVKReleaseBatch::Settle() noexcept {
  if (FChunk) TVKArena::TChunk::Drop(static_cast<TVKArena::TChunk*>(FChunk), FCount);
  FChunk = nullptr;
  FCount = 0;
}
} // namespace vk
