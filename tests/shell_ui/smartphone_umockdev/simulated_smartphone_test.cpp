// The road the README gives to a simulated smartphone: the program runs
// under umockdev with sim/smartphone/smartphone.umockdev, so the USB device
// monitor sees a smartphone, and phonesim serves it to the smartphone
// library. Here the device file is put into this process's umockdev test
// bed, the radio protocol library's smartphone list is read as the window
// reads it, and a format job goes through the program's own core thread
// to the simulator.

#include <gtest/gtest.h>
#include <umockdev.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/app_settings.h"
#include "engine/core/device_number.h"
#include "engine/core/job_options.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/images/srecord_file.h"
#include "platform/target_registry.h"
#include "platform/temp_folder.h"
#include "ralix/ralix.h"
#include "shell/requests/job_building.h"
#include "shell/ui/main/smartphone_ports.h"
#include "shell/ui/main/worker_threads.h"
#include "smartphone_sim/smartphone_server.h"

namespace {

using namespace std::chrono_literals;

class SimulatedSmartphone : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* preload = std::getenv("LD_PRELOAD");
    ASSERT_TRUE(preload != nullptr && std::strstr(preload, "umockdev-preload") != nullptr)
        << "run with umockdev's preload library";
    bed_ = umockdev_testbed_new();
    GError* error = nullptr;
    const std::string file = std::string(QUILLON_SOURCE_DIR) + "/sim/smartphone/smartphone.umockdev";
    ASSERT_TRUE(umockdev_testbed_add_from_file(bed_, file.c_str(), &error)) << (error ? error->message : "");
  }
  static void TearDownTestSuite() {
    if (bed_) g_object_unref(bed_);
    bed_ = nullptr;
  }

  // The next log line, or "<none>" after the deadline.
  std::string NextLogLine() {
    auto m = userIo_.queue().TakeMatching(WM_LOG_LINE, WM_LOG_LINE, 20s);
    if (!m) return "<none>";
    auto text = m->Take<WM_LOG_LINE>();
    return text ? *text : "<null>";
  }
  bool WaitLogLine(const std::string& wanted) {
    for (std::string line = NextLogLine(); line != "<none>"; line = NextLogLine()) {
      seen_ += line + "\n";
      if (line == wanted) return true;
    }
    return false;
  }

  static UMockdevTestbed* bed_;
  std::string seen_;  // the log lines read so far
  platform::RegisteredQueue userIo_;
  platform::RegisteredQueue pre_;
};

UMockdevTestbed* SimulatedSmartphone::bed_ = nullptr;

// The kernel files every job's start reads, one block each, in the folder.
void WriteKernelFiles(const std::string& folder) {
  std::vector<std::uint8_t> block(2048);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  for (const char* name : {"calderkrnl.s19", "harrowkrnl.s19", "harrowkrnlu.s19", "biselkrnl.s19"}) {
    CSRecordFile file;
    file.OpenSRecordFile(folder + "/" + name, CSRecordFile::kModeWrite);
    std::uint32_t written = 0;
    const std::uint8_t header[] = {'k'};
    file.WriteSRecordBlock(header, 1, 0, 0, written);
    file.WriteSRecordBlock(block.data(), static_cast<std::uint32_t>(block.size()), 0x20000000u, 3, written);
    file.WriteSRecordBlock(nullptr, 0, 0x20000000u, 7, written);
    file.CloseSRecordFile();
  }
}

TEST_F(SimulatedSmartphone, TheDeviceFilesPhoneIsInTheSmartphoneList) { EXPECT_EQ(SmartphoneUsbPorts().size(), 1u); }

TEST_F(SimulatedSmartphone, TheProgramsCoreThreadFormatsTheSimulatedPhone) {
  const std::string folder = platform::MakeTemporaryFolder("quillon-phone-");
  ASSERT_FALSE(folder.empty());
  smartphone_sim::SmartphoneServer phone;
  const std::string socket = folder + "/phone.sock";
  ASSERT_TRUE(phone.Start(socket));
  ::setenv(kRalixSocketVariable, socket.c_str(), 1);
  WriteKernelFiles(folder);
  GetAppSettings().SetAppString(APP_STRING_WORKING_DIRECTORY, folder + "/");
  SetTargetThread(PT_USER_IO, userIo_.handle());
  SetTargetThread(PT_PREPROCESSING, pre_.handle());
  std::unique_ptr<platform::WorkerThread> core = ProgramWorkerThreads().core();
  SetTargetThread(PT_CORE, core->Id());
  ASSERT_TRUE(core->Create(false));
  // The window tells the program's core thread once it has listed the
  // devices present at start; device jobs wait for that.
  core->Post(WM_DEVICES_LISTED);

  auto options = std::make_unique<CJobOptions>();
  options->SetAllParams(GetAppSettings().CopyParams());
  ASSERT_TRUE(QueueJobRequest(MakeJobRequest(WM_RALIX_FORMAT, std::move(options), DEVICE_SMARTPHONE)));
  EXPECT_TRUE(WaitLogLine("Smartphone> Ralix Connection succeeded")) << seen_;
  EXPECT_TRUE(WaitLogLine("Smartphone> Item finished with sequence number 0")) << seen_;
  const std::vector<std::string> transcript = phone.Session().Transcript();
  ASSERT_FALSE(transcript.empty());
  EXPECT_EQ(transcript.back(), "format 1");

  core->Post(WM_QUIT_THREAD);
  core->Join();
  for (std::int32_t t : {PT_USER_IO, PT_PREPROCESSING, PT_CORE}) SetTargetThread(t, platform::kNoHandle);
  Func356();
  phone.Stop();
  ::unsetenv(kRalixSocketVariable);
  std::filesystem::remove_all(folder);
}

}  // namespace
