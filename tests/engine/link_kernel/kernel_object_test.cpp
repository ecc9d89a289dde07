// The device object's settings, busy rules and starter pattern.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "com_pointing_nowhere.h"
#include "engine/core/region_list.h"
#include "kernel_fixture.h"

namespace {

TEST(KernelSettings, SettersAndNames) {
  CKernel kernel;
  EXPECT_EQ(kernel.LinkMode(), -1);
  EXPECT_EQ(kernel.SetKernelImage(4, nullptr, 0, 0), KERNEL_ERROR_INVALID_KERNEL_TYPE);
  const std::uint8_t image[3] = {1, 2, 3};
  EXPECT_EQ(kernel.SetKernelImage(2, image, 3, 0x1000), 0);
  EXPECT_EQ(kernel.GetKernelImage(2).image, image);
  EXPECT_EQ(kernel.GetKernelImage(2).loadAddress, 0x1000u);
  EXPECT_EQ(kernel.GetKernelImage(3).image, nullptr);
  for (int mode : {-1, 0, 1}) EXPECT_EQ(kernel.SetLinkMode(mode), 0) << mode;
  EXPECT_EQ(kernel.SetLinkMode(2), KERNEL_ERROR_INVALID_PROTOCOL);
  EXPECT_EQ(kernel.LinkMode(), 1);
  EXPECT_EQ(CKernel::GetPortPath(3), "\\\\.\\COM3");
  EXPECT_EQ(CKernel::GetUsbInterfaceName(CHIP_FAMILY_CALDER), "Corvane_Boot");
  EXPECT_EQ(CKernel::GetUsbInterfaceName(CHIP_FAMILY_HARROW), "Corvane_Flash");
  EXPECT_EQ(CKernel::GetUsbInterfaceName(CHIP_FAMILY_UNKNOWN), "Corvane_Flash");
}

class KernelStarter : public ::testing::Test {
 protected:
  void Serve(radiosim::RadioConfig config, int chipFamily) {
    com_ = std::make_unique<RadioOnCom>(config);
    ASSERT_TRUE(com_->started());
    kernel_ = std::make_unique<CKernel>(SerialSettings(chipFamily, 115200, 1, images_, recorder_));
  }
  bool Closed() const {
    for (const auto& e : recorder_.Events())
      if (e.code == EVENT_COMM_CHECK_FAILED || e.code == EVENT_COMM_CHECK_DONE) return true;
    return false;
  }

  KernelImages images_;
  EventRecorder recorder_;
  std::unique_ptr<RadioOnCom> com_;
  std::unique_ptr<CKernel> kernel_;
};

TEST_F(KernelStarter, SecondStartWhileRunningIsRefused) {
  // A silent radio keeps the comm check busy for a few seconds.
  Serve({.bootLoader = radiosim::BootLoaderType::Bisel}, CHIP_FAMILY_UNKNOWN);
  com_->radio().AddFault({radiosim::FaultKind::Silence, -1});
  ASSERT_EQ(kernel_->StartCommCheck(kRunOnThread), 0);
  EXPECT_EQ(kernel_->GetBusyState(), KERNEL_ERROR_BUSY);
  EXPECT_EQ(kernel_->StartCommCheck(kRunOnThread), KERNEL_ERROR_BUSY);
  EXPECT_EQ(kernel_->StartCommCheck(kRunInline), KERNEL_ERROR_BUSY);
  EXPECT_EQ(kernel_->SetLinkMode(0), KERNEL_ERROR_BUSY);
  EXPECT_EQ(kernel_->SetUsbDeviceId(3), KERNEL_ERROR_BUSY);
  EXPECT_EQ(kernel_->LoadDeviceSettings(SerialSettings(CHIP_FAMILY_HARROW, 230400, 1, images_, recorder_)),
            KERNEL_ERROR_BUSY);
  EXPECT_EQ(kernel_->ChipFamily(), CHIP_FAMILY_UNKNOWN);
  EXPECT_EQ(kernel_->SetLinkSpeed(115200, 1), 0);
  EXPECT_EQ(kernel_->SetComPort(RadioOnCom::kComNumber), 0);
  EXPECT_EQ(kernel_->ProbeKernelIfIdle(), 0);
  ASSERT_TRUE(Eventually([&] { return Closed(); }, std::chrono::seconds(20)));
  EXPECT_EQ(kernel_->GetBusyState(), KERNEL_OK);
  const auto events = recorder_.Events();
  EXPECT_EQ(events.back().code, EVENT_COMM_CHECK_FAILED);
  EXPECT_EQ(events.back().argument, KERNEL_ERROR_NOT_RESPONDING);
  // Exactly one closing event.
  std::size_t closings = 0;
  for (const auto& e : events) closings += e.code == EVENT_COMM_CHECK_FAILED || e.code == EVENT_COMM_CHECK_DONE;
  EXPECT_EQ(closings, 1u);
}

TEST_F(KernelStarter, InvalidModeIsRefusedAndTheObjectStaysUsable) {
  Serve({.powerOn = radiosim::PowerOnState::Kernel}, CHIP_FAMILY_HARROW);
  EXPECT_EQ(kernel_->StartCommCheck(2), KERNEL_ERROR_INVALID_OPERATING_MODE);
  EXPECT_EQ(kernel_->GetBusyState(), KERNEL_OK);
  EXPECT_TRUE(recorder_.Events().empty());
  EXPECT_EQ(kernel_->StartCommCheck(kRunInline), 0);
  ASSERT_EQ(recorder_.Events().size(), 1u);
  EXPECT_EQ(recorder_.Events()[0].code, EVENT_COMM_CHECK_DONE);
  EXPECT_EQ(kernel_->ProbeKernelIfIdle(), 1);
  EXPECT_EQ(kernel_->GetBusyState(), KERNEL_OK);
}

TEST_F(KernelStarter, ThreadedCheckReportsOnItsOwnThread) {
  Serve({.powerOn = radiosim::PowerOnState::Kernel}, CHIP_FAMILY_HARROW);
  ASSERT_EQ(kernel_->StartCommCheck(kRunOnThread), 0);
  ASSERT_TRUE(Eventually([&] { return Closed(); }));
  EXPECT_EQ(recorder_.Events().back().code, EVENT_COMM_CHECK_DONE);
  // Settings can change again once it is done.
  EXPECT_TRUE(Eventually([&] { return kernel_->SetLinkMode(0) == 0; }));
}

TEST_F(KernelStarter, TheComPortSetterChoosesThePortTheNextOperationOpens) {
  Serve({.powerOn = radiosim::PowerOnState::Kernel}, CHIP_FAMILY_HARROW);
  // COM6 in the radio's COM map leads nowhere.
  const std::string comFolder = std::getenv("QUILLON_COM_DIR");
  std::error_code ec;
  std::filesystem::create_symlink(comFolder + "/no-such-device", comFolder + "/COM6", ec);
  ASSERT_FALSE(ec) << ec.message();

  EXPECT_EQ(kernel_->SetComPort(6), 0);
  kernel_->StartCommCheck(kRunInline);
  ASSERT_FALSE(recorder_.Events().empty());
  EXPECT_EQ(recorder_.Events().back().code, EVENT_COMM_CHECK_FAILED);

  EXPECT_EQ(kernel_->SetComPort(RadioOnCom::kComNumber), 0);
  EXPECT_EQ(kernel_->StartCommCheck(kRunInline), 0);
  EXPECT_EQ(recorder_.Events().back().code, EVENT_COMM_CHECK_DONE);
}

// A system that has no thread to spare.
class KernelWithoutThreads : public CKernel {
 public:
  using CKernel::CKernel;

 protected:
  std::thread LaunchWorkerThread(std::function<void()>) override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

TEST(KernelThreadStart, FailureClearsBusyAndIsReported) {
  KernelImages images;
  EventRecorder recorder;
  KernelWithoutThreads kernel(SerialSettings(CHIP_FAMILY_HARROW, 115200, 1, images, recorder));
  EXPECT_EQ(kernel.StartCommCheck(kRunOnThread), KERNEL_ERROR_UNKNOWN);
  EXPECT_EQ(kernel.GetBusyState(), KERNEL_OK);
  const auto events = recorder.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, EVENT_COMM_CHECK_FAILED);
  EXPECT_EQ(events[0].argument, KERNEL_ERROR_UNKNOWN);
  EXPECT_EQ(kernel.SetLinkMode(kLinkUsb), 0);
}

// A custom command record whose request names it, on a port that does not
// open: each operation ends at once with its closing event.
struct CommandRecord {
  explicit CommandRecord(std::uint8_t tag) : request{tag, 0x00} {
    list.Add(0, static_cast<std::uint32_t>(request.size()), request.data());
    list.Add(0, static_cast<std::uint32_t>(reply.size()), reply.data());
  }
  std::array<std::uint8_t, 2> request;
  std::array<std::uint8_t, 8> reply{};
  CRegionList list;
};

// Each operation's closing event carries that operation's own list, also
// when the next operation starts the moment the object is free again.
TEST(KernelClosingEvent, CarriesItsOwnListsWhenTheNextJobStartsAtOnce) {
  ComPointingNowhere nowhere(RadioOnCom::kComNumber);
  ASSERT_TRUE(nowhere.ready());
  KernelImages images;
  EventRecorder unused;
  std::mutex mutex;
  std::vector<std::pair<std::int32_t, const CRegionList*>> closings;
  KernelSettingsRecord settings = SerialSettings(CHIP_FAMILY_BISEL, 115200, 1, images, unused);
  settings.callback = [&](const DeviceEvent& event) {
    if (event.eventCode == EVENT_CUSTOM_COMMAND_FAILED || event.eventCode == EVENT_CUSTOM_COMMAND_DONE) {
      std::lock_guard lock(mutex);
      closings.emplace_back(event.eventCode, event.listA);
    }
    return 0;
  };
  CKernel kernel(settings);
  CommandRecord first(0x11);
  CommandRecord second(0x22);
  constexpr int kRounds = 40;
  std::vector<const CRegionList*> started;
  for (int round = 0; round < kRounds; ++round) {
    CRegionList* list = round % 2 ? &second.list : &first.list;
    // Start again as soon as the object takes a start.
    const bool taken = Eventually([&] { return kernel.StartCustomCommand(list, kRunOnThread) == KERNEL_OK; });
    ASSERT_TRUE(taken) << "round " << round;
    started.push_back(list);
  }
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(mutex);
    return closings.size() == kRounds;
  }));
  std::lock_guard lock(mutex);
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_EQ(closings[round].first, EVENT_CUSTOM_COMMAND_FAILED) << "round " << round;
    EXPECT_EQ(closings[round].second, started[round]) << "round " << round;
  }
}

// A set-up that comes while the last operation's thread is still handing
// its closing event to the owner waits until the owner has it.
TEST(KernelClosingEvent, SetUpWaitsUntilTheClosingEventIsDelivered) {
  ComPointingNowhere nowhere(RadioOnCom::kComNumber);
  ASSERT_TRUE(nowhere.ready());
  KernelImages images;
  EventRecorder recorder;
  std::mutex mutex;
  std::condition_variable changed;
  bool inClosing = false;
  bool closingDelivered = false;
  KernelSettingsRecord settings = SerialSettings(CHIP_FAMILY_BISEL, 115200, 1, images, recorder);
  settings.callback = [&](const DeviceEvent& event) {
    if (event.eventCode != EVENT_COMM_CHECK_FAILED) return 0;
    std::unique_lock lock(mutex);
    inClosing = true;
    changed.notify_all();
    // Holds the closing event a while; the set-up below must not end
    // before it is delivered. Nothing releases the hold early.
    changed.wait_for(lock, std::chrono::milliseconds(300), [] { return false; });
    closingDelivered = true;
    return 0;
  };
  CKernel kernel(settings);
  ASSERT_EQ(kernel.StartCommCheck(kRunOnThread), KERNEL_OK);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return inClosing; }));
  }
  ASSERT_TRUE(Eventually([&] { return kernel.GetBusyState() == KERNEL_OK; }));
  EXPECT_EQ(kernel.LoadDeviceSettings(SerialSettings(CHIP_FAMILY_HARROW, 230400, 1, images, recorder)), KERNEL_OK);
  std::lock_guard lock(mutex);
  EXPECT_TRUE(closingDelivered);
  EXPECT_EQ(kernel.ChipFamily(), CHIP_FAMILY_HARROW);
}

// Counts the operation threads it launches and those that have run to
// their very end; the first lingers a second after its operation, so that
// it would be seen if it were left running past the object's end.
struct ThreadCounts {
  std::atomic<int> launched{0};
  std::atomic<int> ended{0};
};

class KernelCountingThreads : public CKernel {
 public:
  KernelCountingThreads(const KernelSettingsRecord& settings, ThreadCounts& counts)
      : CKernel(settings), counts_(counts) {}
  ~KernelCountingThreads() override { EndOperation(); }

 protected:
  std::thread LaunchWorkerThread(std::function<void()> body) override {
    const bool first = ++counts_.launched == 1;
    return std::thread([&counts = counts_, first, body = std::move(body)] {
      body();
      if (first) std::this_thread::sleep_for(std::chrono::seconds(1));
      ++counts.ended;
    });
  }

 private:
  ThreadCounts& counts_;
};

// An owner that starts the next operation from the closing event, on the
// operation's own thread: that thread cannot join itself, and it is not
// detached either; the object joins it before it goes.
TEST(KernelClosingEvent, AnOperationStartedFromAClosingEventLeavesNoThreadRunning) {
  ComPointingNowhere nowhere(RadioOnCom::kComNumber);
  ASSERT_TRUE(nowhere.ready());
  KernelImages images;
  EventRecorder unused;
  ThreadCounts counts;
  std::atomic<CKernel*> self{nullptr};
  std::atomic<int> closings{0};
  KernelSettingsRecord settings = SerialSettings(CHIP_FAMILY_BISEL, 115200, 1, images, unused);
  settings.callback = [&](const DeviceEvent& event) {
    if (event.eventCode != EVENT_COMM_CHECK_FAILED) return 0;
    if (++closings == 1) {
      EXPECT_EQ(self.load()->StartCommCheck(kRunOnThread), KERNEL_OK);
    }
    return 0;
  };
  {
    KernelCountingThreads kernel(settings, counts);
    self = &kernel;
    ASSERT_EQ(kernel.StartCommCheck(kRunOnThread), KERNEL_OK);
    ASSERT_TRUE(Eventually([&] { return closings.load() == 2; }));
  }
  EXPECT_EQ(counts.launched, 2);
  EXPECT_EQ(counts.ended, 2);  // both threads were joined when the object went
}

}  // namespace
