/*
 * Keeps the four worker-thread objects behind one mutex. Setting swaps in a new share, and getting
 * copies a share out, so every caller holds its own reference. A target outside 0 to 3 is ignored
 * on set and gives null on get.
 */
#include "engine/core/thread_table.h"

#include <array>
#include <mutex>
#include <utility>

#include "engine/core/post_target.h"

namespace {

struct ThreadTable {
  std::mutex lock;
  std::array<std::shared_ptr<platform::WorkerThread>, kWorkerThreadTargetCount> threads{};
};

ThreadTable& Table() {
  // A function-local static is built on first use, and C++ makes that first construction
  // thread-safe.
  static ThreadTable table;
  return table;
}

bool InRange(std::int32_t target) { return target >= 0 && target < kWorkerThreadTargetCount; }

}  // namespace

void SetTargetThreadObject(std::int32_t target, std::shared_ptr<platform::WorkerThread> thread) {
  if (!InRange(target)) return;
  std::shared_ptr<platform::WorkerThread> previous;
  {
    std::lock_guard guard(Table().lock);
    previous = std::exchange(Table().threads[static_cast<std::size_t>(target)], std::move(thread));
  }
  // The previous object, should this be its last share, goes outside the lock.
}

std::shared_ptr<platform::WorkerThread> GetTargetThreadObject(std::int32_t target) {
  if (!InRange(target)) return nullptr;
  std::lock_guard guard(Table().lock);
  return Table().threads[static_cast<std::size_t>(target)];
}
