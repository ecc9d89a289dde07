// Work for every USB device: simulated radios attached to the USB stand-in,
// found through the USB communication library and checked in parallel.

#include "core_thread_harness.h"
#include "engine/core/messages.h"
#include "engine/processing/job_starters.h"
#include "pellwick/pellwick.h"
#include "quor_pst/quor_sim_control.h"
#include "radiosim/usb_front_end.h"

using namespace test_support;

namespace {

// Attach has to run at the start of each test, before anything is queued: it resets the USB
// simulation, registers program_ with the USB communication library, attaches one simulated radio
// per id, waits until the library lists exactly that many devices, and only then starts the core
// thread.
class UsbRadios : public CoreThreadTest {
 protected:
  void Attach(const std::vector<std::uint16_t>& ids, radiosim::PowerOnState powerOn) {
    QuorSim_Reset();
    // A failing ASSERT here returns only from Attach, not from the test, so the test body goes on
    // running after a failed setup.
    ASSERT_EQ(PWLInitializeEx(), PWL_RC_SUCCESS);
    ASSERT_EQ(PWLRegisterApp(&program_), PWL_RC_SUCCESS);
    ASSERT_EQ(PWLInitPST(), PWL_RC_SUCCESS);
    char path[256] = {};
    // Every front end attaches through this socket path, and a non-positive length means the
    // simulation has no path to offer.
    ASSERT_GT(QuorSim_SocketPath(path, sizeof path), 0);
    radiosim::RadioConfig config{
        .bootLoader = radiosim::BootLoaderType::Harrow, .link = radiosim::LinkKind::Usb, .powerOn = powerOn};
    for (std::uint16_t id : ids) {
      radios_.push_back(std::make_unique<radiosim::RadioSimulator>(config));
      fronts_.push_back(std::make_unique<radiosim::UsbFrontEnd>(*radios_.back()));
      std::string error;
      // Each front end exposes the USB interfaces that belong to the Harrow boot loader set in
      // config.
      ASSERT_TRUE(fronts_.back()->Attach(path, id, radiosim::UsbInterfacesFor(config.bootLoader), &error)) << error;
    }
    // The wait ends only when the count equals ids.size(), so one radio missing or one extra keeps
    // it waiting until WaitUntil gives up.
    ASSERT_TRUE(shell_.WaitUntil([&] {
      std::uint16_t found[PWL_MAX_DEVICES] = {};
      int count = 0;
      return PWLGetDevicesEx(static_cast<std::uint16_t>(program_), "Corvane_Flash", &count, found) == PWL_RC_SUCCESS &&
             count == static_cast<int>(ids.size());
    }));
    // This is stored before the core thread is created, so the handle is already in the settings
    // when that thread starts.
    GetAppSettings().SetAppInt(APP_INT_USB_APP_HANDLE, program_);
    // The program's own services: the device lists come from the USB
    // communication library.
    core_ = std::make_unique<CCoreProcessingThread>(std::make_unique<CJobStarters>(), DefaultCoreServices());
    SetTargetThread(PT_CORE, core_->Id());
    ASSERT_TRUE(core_->Create());
  }
  // The steps undo Attach in reverse: the core thread goes first, then the front ends, then the
  // radios they were built from, then the library registration and the simulation.
  void TearDown() override {
    core_.reset();
    fronts_.clear();
    radios_.clear();
    PWLDeregisterApp(static_cast<std::uint16_t>(program_));
    PWLTerminatePST();
    PWLTerminateEx(0);
    QuorSim_Reset();
    CoreThreadTest::TearDown();
  }
  // A new options object is built on every call because Queue takes ownership of it.
  static std::unique_ptr<CJobOptions> UsbOptions() {
    auto options = std::make_unique<CJobOptions>();
    options->SetIntParam(OPTION_COMM_PROTOCOL, 1);
    SectorList list;
    list.processorName = "HARROW";
    options->SetSectorList(list);
    return options;
  }

  // The value stays -1 until PWLRegisterApp fills it in, and it is cast to 16 bits for each
  // library call.
  std::int16_t program_ = -1;
  std::vector<std::unique_ptr<radiosim::RadioSimulator>> radios_;
  std::vector<std::unique_ptr<radiosim::UsbFrontEnd>> fronts_;
};

class UsbFanOut : public UsbRadios, public ::testing::WithParamInterface<radiosim::PowerOnState> {};

// A single WM_COMM_CHECK sent to DEVICE_UNASSIGNED fans out to every attached radio, and each
// radio logs under the name USB<id> with the same sequence number 0.
TEST_P(UsbFanOut, EveryPresentRadioIsCheckedUnderOneSequenceNumber) {
  const std::vector<std::uint16_t> ids{2, 3, 5, 8, 13, 21, 34, 55};
  Attach(ids, GetParam());
  Queue(WM_COMM_CHECK, DEVICE_UNASSIGNED, UsbOptions());
  for (std::uint16_t id : ids) {
    const std::string name = "USB" + std::to_string(id);
    ASSERT_TRUE(shell_.WaitLog(name + "> Item finished with sequence number 0")) << shell_.AllLogs();
    EXPECT_TRUE(shell_.WaitStatus(id, EVENT_COMM_CHECK_DONE)) << name;
  }
  EXPECT_EQ(shell_.CountLogs("Queueing item with sequence number 0"), ids.size());
  EXPECT_EQ(shell_.CountLogs("ERROR"), 0u) << shell_.AllLogs();
  // The ids skip 4, so any "USB4>" line would come from a device that was never attached.
  EXPECT_EQ(shell_.CountLogs("USB4>"), 0u);
}

// The name generator gives each power-on state a readable test name instead of an index.
INSTANTIATE_TEST_SUITE_P(PowerOn, UsbFanOut,
                         ::testing::Values(radiosim::PowerOnState::Kernel, radiosim::PowerOnState::BootLoader),
                         [](const auto& info) {
                           return info.param == radiosim::PowerOnState::Kernel ? "KernelRunning" : "BootLoader";
                         });

// Attach succeeds with radio 4, but once APP_INT_USB_AVAILABLE is cleared afterwards, the request
// for every device is refused with a logged error.
TEST_F(UsbRadios, WithoutUsbTheRequestForEveryDeviceIsRefused) {
  Attach({4}, radiosim::PowerOnState::Kernel);
  GetAppSettings().SetAppInt(APP_INT_USB_AVAILABLE, 0);
  Queue(WM_COMM_CHECK, DEVICE_UNASSIGNED, UsbOptions());
  EXPECT_TRUE(shell_.WaitLog("Error> USB capable radio not detected"));
}

}  // namespace
