/*
 * Tests that a headless window, running its own message loop, receives typed status messages
 * posted from another thread in posting order, and that a closed window refuses posts. A test
 * message number is bound to CountedPayload, whose live count shows whether every payload was
 * freed, whether it was delivered or refused.
 */
#include "platform/headless_window.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "test_support.h"

namespace platform {
namespace {

using testing::CountedPayload;
using testing::WaitUntil;

constexpr std::uint32_t kStatus = 0x809B;

}  // namespace
}  // namespace platform

// Binds kStatus to CountedPayload, so the typed posts below carry that record.
template <>
struct platform::MessagePayload<platform::kStatus> : platform::Carries<platform::testing::CountedPayload> {};

namespace platform {
namespace {

class RecordingWindow : public HeadlessWindow {
 public:
  RecordingWindow() {
    // The handler runs on the window's loop, hence the lock. A missing record is recorded as -1.
    Map().On<kStatus>([this](std::unique_ptr<CountedPayload> p) {
      std::lock_guard lock(mutex);
      values.push_back(p ? p->value : -1);
    });
  }
  // Closes the window before the mutex and vector that the handler uses are destroyed.
  ~RecordingWindow() override { Close(); }
  std::mutex mutex;
  std::vector<int> values;
};

TEST(HeadlessWindow, DeliversWindowMessagesInOrderOnItsOwnLoop) {
  RecordingWindow w;
  ASSERT_TRUE(w.Open());
  const WindowHandle h = w.Handle();
  EXPECT_TRUE(IsRegisteredWindow(h));
  // The handle is registered as a window, not as a thread.
  EXPECT_FALSE(IsRegisteredThread(h));
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(PostWindowMessage<kStatus>(h, std::make_unique<CountedPayload>(i)));
  });
  // Joining first means all 100 posts have returned true. The loop may still be handling them,
  // hence WaitUntil.
  poster.join();
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard l(w.mutex);
    return w.values.size() == 100;
  }));
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[i] = i;
  EXPECT_EQ(w.values, expected);
  // Zero live payloads means each delivered record was freed once its handler finished with it.
  EXPECT_EQ(CountedPayload::alive, 0);
}

TEST(HeadlessWindow, AClosedWindowRefusesPostsAndFreesThePayload) {
  WindowHandle h;
  {
    RecordingWindow w;
    ASSERT_TRUE(w.Open());
    h = w.Handle();
    w.Close();
    // A post to a closed window fails, and the refused payload is destroyed, not leaked.
    EXPECT_FALSE(PostWindowMessage<kStatus>(h, std::make_unique<CountedPayload>(1)));
    EXPECT_EQ(CountedPayload::alive, 0);
  }
  EXPECT_FALSE(IsRegisteredWindow(h));
}

}  // namespace
}  // namespace platform
