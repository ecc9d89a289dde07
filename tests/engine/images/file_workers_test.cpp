// The owner of the file workers' threads joins every one of them.
#include "engine/images/file_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A worker that holds its request until the test lets it go, then notes
// that it ended.
struct HeldRequest {
  std::atomic<bool>* release;
  std::atomic<int>* ended;
};

void HoldingWorker(std::unique_ptr<HeldRequest> request) {
  while (!request->release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++*request->ended;
}

TEST(FileWorkers, JoinAllReturnsOnlyOnceEveryWorkerHasEnded) {
  std::atomic<bool> release{false};
  std::atomic<int> ended{0};
  CFileWorkers workers;
  for (int i = 0; i < 3; ++i)
    workers.Start(&HoldingWorker, std::make_unique<HeldRequest>(HeldRequest{&release, &ended}));
  EXPECT_EQ(workers.Count(), 3u);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    release = true;
  });
  workers.JoinAll();
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(workers.Count(), 0u);
  releaser.join();
}

TEST(FileWorkers, TheOwnerGoingJoinsTheWorkersStillRunning) {
  std::atomic<bool> release{false};
  std::atomic<int> ended{0};
  std::thread releaser;
  {
    CFileWorkers workers;
    workers.Start(&HoldingWorker, std::make_unique<HeldRequest>(HeldRequest{&release, &ended}));
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      release = true;
    });
  }
  EXPECT_EQ(ended, 1);
  releaser.join();
}

}  // namespace
