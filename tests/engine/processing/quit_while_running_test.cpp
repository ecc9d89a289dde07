// Quitting while an operation runs: a cancel and the quit posted back to
// back while the radio leaves an exchange unanswered (so the kernel repeats
// it). The operation still writes into what its queue entry holds (a
// read-back's buffers, a RAM dump's regions, a flash's image): the core
// thread ends only after the operation's thread has ended, and nothing is
// freed under it (the sanitizer builds check the memory itself).

#include <memory>
#include <ostream>

#include "engine/processing/job_starters.h"
#include "radio_jobs_fixture.h"

using namespace test_support;

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { ReverseFlash, FdiReverseFlash, RamDump, Flash, CustomCommand };

struct QuitCase {
  const char* name;
  Kind kind;
  std::uint32_t jobCode;
  radiosim::PowerOnState powerOn;
  const char* startLine;
  // The exchanges the radio leaves unanswered before the quit: the kernel
  // link repeats its requests; the firmware's link waits once for its
  // reply.
  std::size_t unanswered;
  // The radio is silent from the start: the job's one exchange (a custom
  // command's) would otherwise be over before the radio falls silent.
  bool silentFromStart = false;
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }

class QuitWhileRunning : public RadioJobsTest, public ::testing::WithParamInterface<QuitCase> {
 protected:
  // Serves the radio and starts the core thread with the program's
  // starters, keeping a view of them to ask the device object.
  void Serve(radiosim::PowerOnState powerOn) {
    link_ = RadioLink::Serial;
    radiosim::RadioConfig config = Config(RadioLink::Serial, powerOn);
    pty_ = std::make_unique<RadioOnPty>(config, kComNumber);
    ASSERT_TRUE(pty_->started());
    auto starters = std::make_unique<CJobStarters>();
    starters_ = starters.get();
    StartCore({}, std::move(starters), {}, true);
  }

  JobPayload PayloadOf(Kind kind) {
    constexpr std::uint32_t kLength = 0x80000;
    switch (kind) {
      case Kind::ReverseFlash:
      case Kind::FdiReverseFlash: {
        auto payload = std::make_unique<ReadBackPayload>();
        payload->outputFileName = folder_.File("readback.s19");
        payload->recordLength = 21;
        payload->options = JobOptions();
        payload->options.SetIntParam(OPTION_ENABLE_SMART_FLASHING, kind == Kind::FdiReverseFlash ? 1 : 0);
        payload->regions = MakeRegionList();
        payload->regions->Add(0x10000, kLength, GetBufferRegistry().Allocate(kLength));
        return payload;
      }
      case Kind::RamDump: {
        auto payload = std::make_unique<RamDumpPayload>();
        payload->outputFileName = folder_.File("dump.ram");
        payload->options = JobOptions();
        return payload;
      }
      case Kind::Flash: {
        WriteSRecordFile(folder_.File("image.s19"), {{0x10000, Pattern(kLength, 4)}}, 0x10000);
        return FlashPayload("image.s19", JobOptions({0x10000}));
      }
      case Kind::CustomCommand: {
        auto payload = std::make_unique<CustomCommandPayload>();
        payload->label = "Read serial";
        payload->command = {0x0A, 0x01, 0x07};
        payload->commandLength = 3;
        payload->options = JobOptions();
        return payload;
      }
    }
    return {};
  }

  CJobStarters* starters_ = nullptr;
};

TEST_P(QuitWhileRunning, TheCoreThreadEndsOnlyAfterTheOperationHasEnded) {
  const QuitCase& c = GetParam();
  Serve(c.powerOn);
  if (c.silentFromStart) Radio().AddFault({radiosim::FaultKind::Silence, -1});
  Queue(c.jobCode, Device(), PayloadOf(c.kind));
  ASSERT_TRUE(shell_.WaitLog(Name() + c.startLine)) << shell_.AllLogs();
  // From now on the radio answers nothing: the link waits for the reply and
  // repeats the exchange until its retries run out.
  if (!c.silentFromStart) Radio().AddFault({radiosim::FaultKind::Silence, -1});
  ASSERT_TRUE(shell_.WaitUntil([&] { return Radio().GetTranscript().Count("fault silence") >= c.unanswered; }))
      << shell_.AllLogs();
  // A program that cancels and quits at once, as a closing window does.
  Post(WM_CANCEL_DEVICE, Device());
  Post(WM_QUIT_THREAD, Device());
  ASSERT_TRUE(shell_.WaitUntil([&] { return !core_->Running(); })) << shell_.AllLogs();
  // The operation's thread has ended and its object is free: nothing of it
  // still writes into the entry that the queue let go.
  CKernel* kernel = starters_->Objects().KernelOf(Device());
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(kernel->GetBusyState(), KERNEL_OK);
  core_.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, QuitWhileRunning,
    ::testing::Values(QuitCase{"ReverseFlash", Kind::ReverseFlash, WM_REVERSE_FLASH, radiosim::PowerOnState::Kernel,
                               "> Starting Reverse Flash", 2},
                      QuitCase{"FdiReverseFlash", Kind::FdiReverseFlash, WM_REVERSE_FLASH,
                               radiosim::PowerOnState::Kernel, "> Starting FDI-Enhanced Reverse Flash", 2},
                      QuitCase{"RamDump", Kind::RamDump, WM_RAM_DUMP, radiosim::PowerOnState::Firmware,
                               "> Starting RAM Dump", 1},
                      QuitCase{"Flash", Kind::Flash, WM_FLASH, radiosim::PowerOnState::Kernel, "> Starting Flash", 2},
                      QuitCase{"CustomCommand", Kind::CustomCommand, WM_CUSTOM_COMMAND, radiosim::PowerOnState::Kernel,
                               "> Starting Custom Command", 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
