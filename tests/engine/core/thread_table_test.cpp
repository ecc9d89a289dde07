// The table of worker-thread objects hands its readers a share of their own.
#include "engine/core/thread_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "engine/core/post_target.h"
#include "platform/worker_thread.h"

namespace {

class CountedThread : public platform::WorkerThread {
 public:
  explicit CountedThread(std::atomic<int>& destroyed) : destroyed_(destroyed) {}
  ~CountedThread() override {
    Stop();
    ++destroyed_;
  }

 private:
  std::atomic<int>& destroyed_;
};

// A reader (the user-I/O thread resuming the remote-I/O thread) that took
// the object keeps it alive, also when its owner empties the table and lets
// its own share go meanwhile.
TEST(ThreadTable, AReaderKeepsTheObjectItTookAfterTheTableLetsItGo) {
  std::atomic<int> destroyed{0};
  auto owner = std::make_shared<CountedThread>(destroyed);
  ASSERT_TRUE(owner->Create(true));
  SetTargetThreadObject(PT_REMOTE_IO, owner);
  std::shared_ptr<platform::WorkerThread> taken = GetTargetThreadObject(PT_REMOTE_IO);
  ASSERT_EQ(taken, owner);
  SetTargetThreadObject(PT_REMOTE_IO, nullptr);
  owner.reset();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(taken->Resume(), 1);  // still a live object: it was held suspended
  EXPECT_EQ(GetTargetThreadObject(PT_REMOTE_IO), nullptr);
  taken.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(ThreadTable, TargetsOutsideTheWorkerThreadsHaveNoObject) {
  std::atomic<int> destroyed{0};
  auto thread = std::make_shared<CountedThread>(destroyed);
  SetTargetThreadObject(PT_MAIN_WINDOW, thread);
  SetTargetThreadObject(-1, thread);
  EXPECT_EQ(GetTargetThreadObject(PT_MAIN_WINDOW), nullptr);
  EXPECT_EQ(GetTargetThreadObject(-1), nullptr);
  EXPECT_EQ(thread.use_count(), 1);
}

}  // namespace
