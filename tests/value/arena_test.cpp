// Node memory from arenas: blocks outlive their arena, a recycled arena reuses its memory only
// when nothing in it is alive, blocks may be released on another thread, and the chunks of a
// released tree go to the next arena on the thread.
#include "value/vkArena.h"
#include "value/vkObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace vk {
namespace {

TEST(Arena, NodesBuiltInAScopeOutliveTheArena) {
  std::unique_ptr<TVKObject> object;
  {
    TVKArena arena;
    TVKArenaScope scope(&arena);
    object = std::make_unique<TVKObject>();
    for (int i = 0; i < 2000; ++i) // several chunks
      object->SetString("k" + std::to_string(i), "value " + std::to_string(i));
    EXPECT_GT(arena.ChunkBytes(), 8u * 1024);
  }
  EXPECT_EQ(CurrentArena(), nullptr);
  ASSERT_EQ(object->Count(), 2000);
  EXPECT_EQ(object->GetString("k1999"), "value 1999");
  EXPECT_EQ(object->GetPair(0)->GetName(), "k0");
}

TEST(Arena, RecycleReusesTheChunkOnlyWhenNothingInItIsAlive) {
  TVKArena arena;
  TVKArenaScope scope(&arena);
  auto first = std::make_unique<TVKValueString>("kept");
  void* const firstAddress = first.get();
  arena.Recycle(); // "kept" is alive: the chunk must not start over
  auto second = std::make_unique<TVKValueString>("other");
  EXPECT_NE(static_cast<void*>(second.get()), firstAddress);
  EXPECT_EQ(first->GetAsString(), "kept");

  first.reset();
  second.reset();
  arena.Recycle();
  auto third = std::make_unique<TVKValueString>("again");
  EXPECT_EQ(static_cast<void*>(third.get()), firstAddress);
}

TEST(Arena, ScopesNestAndRestore) {
  TVKArena outer, inner;
  {
    TVKArenaScope a(&outer);
    {
      TVKArenaScope b(&inner);
      EXPECT_EQ(CurrentArena(), &inner);
      TVKArenaScope none(nullptr); // the heap
      EXPECT_EQ(CurrentArena(), nullptr);
      auto onHeap = std::make_unique<TVKValueString>("heap");
      EXPECT_EQ(onHeap->GetAsString(), "heap");
    }
    EXPECT_EQ(CurrentArena(), &outer);
  }
  EXPECT_EQ(CurrentArena(), nullptr);
  EXPECT_EQ(outer.ChunkBytes(), 0u);
}

TEST(Arena, BlocksMayBeReleasedOnAnotherThread) {
  std::vector<std::unique_ptr<TVKValue>> values;
  {
    TVKArena arena;
    TVKArenaScope scope(&arena);
    for (int i = 0; i < 5000; ++i)
      values.push_back(std::make_unique<TVKValueString>(std::string(i % 40, 'x')));
  }
  std::thread releaser([&values] {
    for (std::size_t i = 0; i < values.size(); i += 2) values[i].reset();
  });
  for (std::size_t i = 1; i < values.size(); i += 2) values[i].reset();
  releaser.join();
}

TEST(Arena, ReleasesCountedInABatchAreSettled) {
  TVKArena arena;
  TVKArenaScope scope(&arena);
  std::vector<std::unique_ptr<TVKValue>> values;
  for (int i = 0; i < 3000; ++i) values.push_back(std::make_unique<TVKValueInteger>(i));
  void* const firstAddress = values.front().get();
  {
    TVKReleaseBatch batch;
    values.clear();
    arena.Recycle(); // settles the batch first, so it sees the current chunk unused
  }
  auto next = std::make_unique<TVKValueInteger>(7);
  EXPECT_NE(static_cast<void*>(next.get()), firstAddress); // that chunk was an earlier one
  const std::size_t reserved = arena.ChunkBytes();
  next.reset();
  arena.Recycle();
  for (int i = 0; i < 40; ++i) values.push_back(std::make_unique<TVKValueInteger>(i)); // 1.3 KB
  EXPECT_EQ(arena.ChunkBytes(), reserved); // the recycled chunk took them
  // Chunks given up by the arena whose blocks were released in the batch went back to the heap:
  // the leak checker of the sanitizer build fails this test otherwise.
}

TEST(Arena, LargeBlocksComeFromTheHeap) {
  TVKArena arena;
  TVKArenaScope scope(&arena);
  auto pairs = std::make_unique<TVKPair[]>(1000); // 24 KB: more than a chunk gives
  EXPECT_EQ(arena.ChunkBytes(), 0u);
  pairs[999].SetName("last");
  EXPECT_EQ(pairs[999].GetName(), "last");
}

struct alignas(64) TWideValue : TVKValueString {
  using TVKValueString::TVKValueString;
};

TEST(Arena, OverAlignedValuesComeAlignedFromTheHeap) {
  TVKArena arena;
  TVKArenaScope scope(&arena);
  auto value = std::make_unique<TWideValue>("wide");
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(value.get()) % 64, 0u);
  EXPECT_EQ(arena.ChunkBytes(), 0u);
  std::unique_ptr<TVKValue> asBase = std::move(value); // released through the base
  EXPECT_EQ(asBase->GetAsString(), "wide");
}

TEST(Pair, NamesAreOwnedOrBorrowedAndSurviveAMove) {
  const std::string borrowed = "borrowed";
  TVKPair pair;
  pair.SetBorrowedName(borrowed);
  EXPECT_EQ(pair.GetName().data(), borrowed.data());
  pair.SetName(pair.GetName()); // a copy of its own name
  EXPECT_NE(pair.GetName().data(), borrowed.data());
  EXPECT_EQ(pair.GetName(), "borrowed");
  static_cast<void>(pair.SetValue(std::make_unique<TVKValueString>("v")));

  TVKPair moved(std::move(pair));
  EXPECT_EQ(moved.GetName(), "borrowed");
  EXPECT_EQ(moved.GetValue()->GetAsString(), "v");
  EXPECT_EQ(pair.GetName(), ""); // NOLINT(bugprone-use-after-move): left empty on purpose
  EXPECT_EQ(pair.GetValue(), nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
#define VK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VK_TEST_ASAN 1
#endif
#endif

#ifndef VK_TEST_ASAN
// The addresses of ACount integer values built in a fresh arena, all released afterwards, the
// arena told first that its tree goes (as a message does).
std::vector<void*> BuildAndRelease(int ACount) {
  TVKArena arena;
  std::vector<void*> addresses;
  {
    TVKArenaScope scope(&arena);
    std::vector<std::unique_ptr<TVKValue>> values;
    for (int i = 0; i < ACount; ++i) values.push_back(std::make_unique<TVKValueInteger>(i));
    for (const auto& value : values) addresses.push_back(value.get());
    arena.KeepChunksForNextRead();
    TVKReleaseBatch batch;
    values.clear();
  }
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}
#endif

TEST(Arena, ChunksOfAReleasedTreeGoToTheNextArenaOnTheThread) {
#ifdef VK_TEST_ASAN
  GTEST_SKIP() << "the address sanitizer build gives released chunks back to the heap";
#else
  // 20,000 values of 32 bytes: 640 KB of chunks, more than a thread keeps unless told.
  constexpr int kValues = 20'000;
  TVKArena::ReleaseKeptChunks(); // what earlier tests left
  const std::vector<void*> first = BuildAndRelease(kValues);
  const std::vector<void*> second = BuildAndRelease(kValues);
  EXPECT_EQ(second, first); // the same chunks, laid out the same way
#endif
}

} // namespace
} // namespace vk
