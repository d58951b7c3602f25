// Node memory. The values and pairs of a tree come from an arena while one is in use on the
// thread (TVKArenaScope), else from the heap. An arena hands out memory from chunks by moving a
// pointer; every block remembers its chunk, and a chunk is free once its last block is released
// and its arena has moved on to another chunk or is gone: it goes to the chunks the releasing
// thread keeps for its next read (KeepChunksForNextRead), else back to the heap. Nodes therefore
// need no heap call each, a message's nodes go with a few frees, and a node a caller takes out
// of a tree may still outlive the arena that made it.
//
// An arena allocates on one thread at a time (the one its scope is open on); blocks may be
// released on any thread. Counting costs no atomic operation per block where it can be avoided:
// an arena counts what it hands out of its current chunk privately and settles it once when it
// lets go of the chunk, and a TVKReleaseBatch settles the releases of a whole tree per chunk.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace vk {

class TVKArena {
public:
  TVKArena() = default;
  // Lets go of the current chunk; chunks whose blocks are still alive stay until they go.
  ~TVKArena();
  TVKArena(const TVKArena&) = delete;
  TVKArena& operator=(const TVKArena&) = delete;

  // ASize bytes aligned to 8, from the current chunk (a new one when it is full). Large blocks
  // come from the heap.
  [[nodiscard]] void* Allocate(std::size_t ASize);
  // Starts the current chunk over when none of its blocks is alive any more, so that a message
  // read again reuses the memory of its previous tree.
  void Recycle() noexcept;
  // Bytes of the chunks this arena has taken from the heap so far.
  std::size_t ChunkBytes() const noexcept { return FChunkBytes; }
  // Called before the tree built from this arena since it was made or recycled is released:
  // released chunks are kept on this thread, up to as many bytes as that tree took (at least
  // 256 KB, at most 64 MB), for the next read, instead of going back to the heap, which may hand
  // them back to the system to fault them in again page by page. What the thread keeps beyond
  // that goes back now.
  void KeepChunksForNextRead() noexcept;
  // Gives the chunks this thread keeps for its next read back to the heap now (a thread about
  // to go idle; a measurement of what a read takes from the heap).
  static void ReleaseKeptChunks() noexcept;

  // A block of ASize bytes from the heap, released like any other.
  [[nodiscard]] static void* HeapBlock(std::size_t ASize);
  // The memory of a block from AllocateNode, from whichever arena (or the heap) it came.
  static void Release(void* ABlock, std::size_t ASize) noexcept;

private:
  friend class TVKReleaseBatch;
  struct TChunk;
  TChunk* NewChunk(std::size_t AMinimum);
  void LetGoOfChunk() noexcept;

  TChunk* FChunk = nullptr;
  std::size_t FNextChunkSize = 0;
  std::size_t FChunkBytes = 0;
  std::size_t FReadChunkBytes = 0; // since made or recycled
};

namespace detail {
// The arena of the innermost open scope on this thread, or null; in the header, so that opening a
// scope (once for each node a read makes later) costs no call.
constinit inline thread_local TVKArena* tCurrentArena = nullptr;
} // namespace detail

// The arena nodes built on this thread come from while the scope is open (null: the heap).
// Scopes nest; closing one restores the arena before it.
class TVKArenaScope {
public:
  explicit TVKArenaScope(TVKArena* AArena) noexcept : FPrevious(detail::tCurrentArena) {
    detail::tCurrentArena = AArena;
  }
  ~TVKArenaScope() { detail::tCurrentArena = FPrevious; }
  TVKArenaScope(const TVKArenaScope&) = delete;
  TVKArenaScope& operator=(const TVKArenaScope&) = delete;

private:
  TVKArena* FPrevious;
};

// While open, releases on this thread are counted per chunk and settled when the chunk changes or
// the batch closes, instead of one atomic operation per block. For destroying a whole tree, whose
// blocks mostly lie side by side.
class TVKReleaseBatch {
public:
  TVKReleaseBatch() noexcept;
  ~TVKReleaseBatch();
  TVKReleaseBatch(const TVKReleaseBatch&) = delete;
  TVKReleaseBatch& operator=(const TVKReleaseBatch&) = delete;

  // Settles what has been counted so far.
  void Settle() noexcept;

private:
  friend class TVKArena;
  TVKReleaseBatch* FPrevious;
  void* FChunk = nullptr;
  std::size_t FCount = 0;
};

// The arena of the innermost open scope on this thread, or null.
inline TVKArena* CurrentArena() noexcept { return detail::tCurrentArena; }

// Memory for a node of ASize bytes (aligned to 8) from the current arena, else from the heap;
// given back with ReleaseNode.
[[nodiscard]] inline void* AllocateNode(std::size_t ASize) {
  TVKArena* arena = detail::tCurrentArena;
  return arena ? arena->Allocate(ASize) : TVKArena::HeapBlock(ASize);
}
// ASize: the size the block was allocated with.
inline void ReleaseNode(void* ABlock, std::size_t ASize) noexcept {
  TVKArena::Release(ABlock, ASize);
}

// A standard allocator that takes its memory as nodes do (AllocateNode): a container inside a
// tree, such as the elements of a list, lives in its arena with the nodes it holds, instead of
// costing a heap allocation of its own. Any instance frees what any other allocated.
template <class T> struct TVKNodeAllocator {
  static_assert(alignof(T) <= 8, "nodes are aligned to 8");
  using value_type = T;
  TVKNodeAllocator() noexcept = default;
  template <class U> TVKNodeAllocator(const TVKNodeAllocator<U>&) noexcept {}
  [[nodiscard]] T* allocate(std::size_t ACount) {
    if (ACount > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateNode(ACount * sizeof(T)));
  }
  void deallocate(T* ABlock, std::size_t ACount) noexcept {
    ReleaseNode(ABlock, ACount * sizeof(T));
  }
  friend bool operator==(const TVKNodeAllocator&, const TVKNodeAllocator&) noexcept { return true; }
};

} // namespace vk
