/*
 * Tests CBufferRegistry, which hands out byte buffers with a reference count of one, counts AddRef
 * and Release on them, frees a buffer at its last Release and reports each free to an observer set
 * with SetFreeObserver. The cases cover the count itself, pointers the registry never allocated
 * and null, the allocation order kept by Buffers() after a removal, the destructor freeing what is
 * left, AddRef and Release racing on several threads, and the single instance GetBufferRegistry
 * returns.
 */
#include "engine/core/buffer_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(BufferRegistry, FreedAtTheLastReleaseNotBefore) {
  CBufferRegistry registry;
  std::vector<const std::uint8_t*> freed;
  // The observer records each freed pointer, so the test can tell exactly at which Release the
  // free happens.
  registry.SetFreeObserver([&](const std::uint8_t* b) { freed.push_back(b); });
  std::uint8_t* b = registry.Allocate(16);
  EXPECT_EQ(registry.ReferenceCount(b), 1);
  registry.AddRef(b);
  EXPECT_EQ(registry.ReferenceCount(b), 2);
  registry.Release(b);
  EXPECT_EQ(registry.ReferenceCount(b), 1);
  EXPECT_TRUE(freed.empty());
  // The count goes from 1 to 0 here, so this is the release that frees the buffer and removes it
  // from Size().
  registry.Release(b);
  EXPECT_EQ(registry.ReferenceCount(b), 0);
  EXPECT_EQ(registry.Size(), 0u);
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0], b);
}

TEST(BufferRegistry, UnknownPointers) {
  CBufferRegistry registry;
  int frees = 0;
  registry.SetFreeObserver([&](const std::uint8_t*) { ++frees; });
  std::uint8_t* known = registry.Allocate(4);
  auto* foreign = new std::uint8_t[8];
  // A pointer the registry did not allocate gets no entry: its count stays 0 and Size still counts
  // only the known buffer.
  registry.AddRef(foreign);  // left alone
  EXPECT_EQ(registry.ReferenceCount(foreign), 0);
  EXPECT_EQ(registry.Size(), 1u);
  registry.Release(foreign);  // freed at once (the sanitizer build sees a leak otherwise)
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(registry.Size(), 1u);
  EXPECT_EQ(registry.ReferenceCount(known), 1);
  // Null is ignored by both calls, so the free count stays at the single foreign free.
  registry.Release(nullptr);
  registry.AddRef(nullptr);
  EXPECT_EQ(frees, 1);
}

TEST(BufferRegistry, ReleasingTheMiddleKeepsTheOrder) {
  CBufferRegistry registry;
  std::uint8_t* a = registry.Allocate(1);
  std::uint8_t* b = registry.Allocate(1);
  std::uint8_t* c = registry.Allocate(1);
  // Buffers() lists buffers in allocation order, and removing b must not reorder a and c.
  EXPECT_EQ(registry.Buffers(), (std::vector<const std::uint8_t*>{a, b, c}));
  registry.Release(b);
  EXPECT_EQ(registry.Buffers(), (std::vector<const std::uint8_t*>{a, c}));
  registry.Release(a);
  registry.Release(c);
}

TEST(BufferRegistry, DestructorFreesWhatIsLeft) {
  // The sanitizer build reports a leak if the destructor forgets one.
  auto registry = std::make_unique<CBufferRegistry>();
  std::uint8_t* a = registry->Allocate(32);
  registry->AddRef(a);
  // A zero-size allocation is still tracked, and a stays at count 2 when the registry is
  // destroyed.
  registry->Allocate(0);
  registry.reset();
}

TEST(BufferRegistry, ConcurrentAddRefAndRelease) {
  CBufferRegistry registry;
  std::atomic<int> frees{0};
  registry.SetFreeObserver([&](const std::uint8_t*) { ++frees; });
  std::uint8_t* shared = registry.Allocate(64);
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        registry.AddRef(shared);
        std::uint8_t* own = registry.Allocate(8);
        // Each thread's own buffer is freed at once, giving 8 × 2000 = 16000 frees, while shared
        // never reaches zero because its first reference is held outside the threads.
        registry.Release(own);
        registry.Release(shared);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(registry.ReferenceCount(shared), 1);
  EXPECT_EQ(frees.load(), kThreads * kRounds);
  // Releasing the last reference frees shared and leaves the registry empty.
  registry.Release(shared);
  EXPECT_EQ(registry.Size(), 0u);
}

TEST(BufferRegistry, ProgramWideInstanceIsOne) { EXPECT_EQ(&GetBufferRegistry(), &GetBufferRegistry()); }

}  // namespace
