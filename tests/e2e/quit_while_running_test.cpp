// The program ended (SIGTERM: its window cancels the running jobs and quits
// at once) while a job repeats an exchange that the radio leaves
// unanswered. The job still works on what its queue entry holds: the
// program ends cleanly only once the job's thread has ended, and frees
// nothing under it (the sanitizer builds check the memory itself).

#include <gtest/gtest.h>

#include <ostream>

#include "program_fixture.h"

namespace e2e {
namespace {

struct QuitCase {
  const char* name;
  int smartFlashing;
  const char* line;       // the remote line of the job
  const char* startLine;  // its log line once the device object works
  const char* request;    // a transcript line of the job's own exchanges (null: any)
  bool firmware;          // the radio runs its firmware (a RAM dump's)
  // The exchanges the radio leaves unanswered before the end: the kernel
  // link repeats its requests; the firmware's link waits once for its reply.
  std::size_t unanswered;
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }

class E2eQuitWhileRunning : public ::testing::TestWithParam<QuitCase> {};

TEST_P(E2eQuitWhileRunning, SigtermWhileAnExchangeIsRepeatedEndsTheProgramCleanly) {
  const QuitCase& c = GetParam();
  Program program;
  radiosim::RadioConfig config = ProductRadio();
  if (c.firmware) config.powerOn = radiosim::PowerOnState::Firmware;
  radiosim::RadioSimulator& radio = program.ServeRadioOnCom1(config);
  ASSERT_TRUE(radio.SetFlash(0, PatternBytes(12 * kSectorSize, 0x31)));
  ProgramOptions options;
  options.smartFlashing = c.smartFlashing;
  if (c.firmware) options.dataRate = 0;  // RAM dumps run at 115200 bit/s
  ASSERT_TRUE(program.Start(options));
  LineClient client = program.Connect();
  ASSERT_TRUE(client.Valid());
  ASSERT_TRUE(client.Send(c.line));
  ASSERT_TRUE(program.WaitLog(c.startLine, std::chrono::seconds(120)));
  if (c.request) {
    ASSERT_TRUE(PollUntil([&] { return radio.GetTranscript().Count(c.request) > 0; }, std::chrono::seconds(120)));
  }
  // From now on the radio answers nothing: the link waits for its reply and
  // repeats the exchange.
  radio.AddFault({radiosim::FaultKind::Silence, -1});
  ASSERT_TRUE(PollUntil([&] { return radio.GetTranscript().Count("fault silence") >= c.unanswered; }));
  program.Terminate();
  const auto status = program.WaitForExit(std::chrono::seconds(120));
  ASSERT_TRUE(status.has_value()) << "vexaload did not end cleanly:\n" << program.Output();
  EXPECT_EQ(program.Output().find("did not end in time"), std::string::npos) << program.Output();
  // The read-back never finished: no file claims to hold the radio's flash.
  EXPECT_FALSE(program.Exists("readback.s19"));
  EXPECT_FALSE(program.Exists("dump.ram"));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, E2eQuitWhileRunning,
    ::testing::Values(QuitCase{"ReverseFlash", 0, "REVERSE_FLASH readback.s19 DEFAULT DEFAULT 0-11",
                               "COM1> Starting Reverse Flash", "kernel request 01 06", false, 2},
                      QuitCase{"FdiReverseFlash", 1, "REVERSE_FLASH readback.s19 DEFAULT DEFAULT 0-11",
                               "COM1> Starting FDI-Enhanced Reverse Flash", "kernel request 01 06", false, 2},
                      QuitCase{"RamDump", 0, "DUMP_RAM dump.ram", "COM1> Starting RAM Dump", nullptr, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
