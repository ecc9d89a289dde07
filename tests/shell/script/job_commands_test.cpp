// Every command that queues a job: its job code, device, payload and flags,
// or its error text and no job, for RS232 and USB and for remote lines and
// script files.

#include <functional>
#include <tuple>

#include "engine/core/run_event.h"
#include "engine/core/status_report.h"
#include "script_fixture.h"

namespace script_test {
namespace {

using Flags = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // flag B, flag A, interactive
using PayloadCheck = std::function<void(const CJobRequest&)>;

// One command line and what it must queue: the protocol and interactive setting it runs under,
// then either the job code, device, flags and payload check it must produce, or, when jobCode is
// 0, the single error line it must log; dataRate and autoErase set the matching app options first.
struct JobCase {
  const char* line;
  int protocol = 0;  // 0 RS232 (device 129 here), 1 USB
  int interactive = 0;
  std::uint32_t jobCode = 0;  // 0: the line fails
  DeviceNumber device = 0;
  Flags flags{};
  PayloadCheck check;
  std::string error;  // the logged line when it fails
  int dataRate = 0;
  int autoErase = 0;
};

// Reads each sector's selected flag in list order, so {1,1,1,1,0} means sectors 0 to 3 of five are
// selected.
std::vector<std::uint32_t> Selected(const CJobOptions& options) {
  std::vector<std::uint32_t> flags;
  for (const auto& s : options.GetSectorList().sectors) flags.push_back(s.selected);
  return flags;
}

std::vector<ImageRegion> Regions(const RegionListPtr& list) {
  // A null region list compares as an empty one.
  return list ? std::vector<ImageRegion>(list->begin(), list->end()) : std::vector<ImageRegion>{};
}

// Checks a file job's payload: the name as parsed with its quotes removed, no image loaded yet,
// and options copied from the app settings, with the serial port of 2 that the settings hold in
// this test.
PayloadCheck File(const std::string& name) {
  return [name](const CJobRequest& job) {
    auto* file = job.payload.Get<FileJobPayload>();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->imageFileName, name);
    EXPECT_FALSE(file->loadedImage);
    EXPECT_EQ(file->options.GetSectorList(), GetAppSettings().GetSectorList());
    EXPECT_EQ(file->options.GetIntParam(OPTION_SERIAL_PORT), 2);
  };
}

PayloadCheck OptionsSelecting(std::vector<std::uint32_t> flags) {
  return [flags](const CJobRequest& job) {
    auto* options = job.payload.Get<CJobOptions>();
    ASSERT_TRUE(options);
    EXPECT_EQ(Selected(*options), flags);
  };
}

// Checks a read-back payload against the expected output address, read base, reserved value,
// record length and regions; every case that uses it writes out.s19.
PayloadCheck ReadBack(std::uint32_t output, std::uint32_t base, std::uint32_t reserved, int length,
                      std::vector<ImageRegion> regions) {
  return [=](const CJobRequest& job) {
    auto* p = job.payload.Get<ReadBackPayload>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->outputAddress, output);
    EXPECT_EQ(p->readBaseAddress, base);
    EXPECT_EQ(p->reserved, reserved);
    EXPECT_EQ(p->recordLength, length);
    EXPECT_EQ(p->outputFileName, "out.s19");
    EXPECT_EQ(Regions(p->regions), regions);
    // The selection as the merge left it: nothing selected.
    EXPECT_EQ(Selected(p->options), (std::vector<std::uint32_t>{0, 0, 0, 0, 0}));
  };
}

// Flag triples in the order (senderFlagB, senderFlagA, interactive): remote lines set only B,
// script-file lines set all three, and the flashpack jobs set none.
const Flags kRemote{1, 0, 0};
const Flags kScript{1, 1, 1};
const Flags kQuiet{0, 0, 0};
// With serial port 2, RS232 jobs go to device 129; USB jobs leave the device unassigned.
constexpr DeviceNumber kCom3 = 129;
constexpr DeviceNumber kUsb = DEVICE_UNASSIGNED;
// Five zeros: no sector is selected in the five-sector list these cases use.
const std::vector<std::uint32_t> kNone{0, 0, 0, 0, 0};

// Builds a failing case: with no job code set, the test expects no job and only the given log
// line.
JobCase Fails(const char* line, std::string error, int protocol = 0) {
  JobCase c;
  c.line = line;
  c.protocol = protocol;
  c.error = std::move(error);
  return c;
}

// Builds a succeeding case; protocol 1 selects USB, and interactive 1 runs the line as if it came
// from a script file.
JobCase Job(const char* line, std::uint32_t code, DeviceNumber device, Flags flags, PayloadCheck check = {},
            int protocol = 0, int interactive = 0) {
  JobCase c;
  c.line = line;
  c.jobCode = code;
  c.device = device;
  c.flags = flags;
  c.check = std::move(check);
  c.protocol = protocol;
  c.interactive = interactive;
  return c;
}

class JobCommands : public ScriptFixture, public ::testing::WithParamInterface<JobCase> {};

TEST_P(JobCommands, QueueTheirJobOrFailWithTheirText) {
  const JobCase& c = GetParam();
  // The options are set before Run because the command reads protocol, data rate and auto erase
  // while handling the line, and the queued job keeps its own copy.
  GetAppSettings().SetIntParam(OPTION_COMM_PROTOCOL, c.protocol);
  GetAppSettings().SetIntParam(OPTION_DATA_RATE, c.dataRate);
  GetAppSettings().SetIntParam(OPTION_AUTO_ERASE_FLASH, c.autoErase);
  context_.interactive = c.interactive;
  const bool failed = Run(c.line);
  auto jobs = Jobs();
  // A failing case may produce only its error line: no job and nothing else logged.
  if (c.jobCode == 0) {
    EXPECT_TRUE(failed);
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(Log(), std::vector<std::string>{c.error});
    return;
  }
  EXPECT_FALSE(failed);
  EXPECT_TRUE(Log().empty());
  ASSERT_EQ(jobs.size(), 1u);
  const CJobRequest& job = *jobs[0];
  EXPECT_EQ(job.jobCode, c.jobCode);
  EXPECT_EQ(job.device, c.device);
  // For example, the same FLASH line gives (1,1,1) with interactive 1 and (1,0,0) as a remote
  // line.
  EXPECT_EQ(Flags(job.senderFlagB, job.senderFlagA, job.interactive), c.flags);
  EXPECT_TRUE(PayloadFitsJob(job.jobCode, job.payload));
  if (c.check) c.check(job);
}

// Changes only the data-rate option: DUMP_RAM is accepted at the default of 0 and refused at 1,
// even over RS232.
JobCase WithRate(JobCase c, int rate) {
  c.dataRate = rate;
  return c;
}
// FLASHPACK_EXTRACT queues a job only when the auto-erase option is on.
JobCase WithAutoErase(JobCase c) {
  c.autoErase = 1;
  return c;
}

// Traced cases: ERASE 0 2-3 code selects 0, 2 and 3 by number and 1 through the name code. In
// REVERSE_FLASH, 010 is octal 8, and record lengths are kept modulo 256, so 0x106 gives 6 and 256
// gives 0, which is refused; DEFAULT gives 21. In these cases the read base follows the lowest
// selected region, or 0 with none, and an empty selection passes only when an output address is
// given. ORVIX_REVERSE_FLASH ends are inclusive: 0x1000 to 0x1FFF is 0x1000 bytes, and 16 to 16 is
// one byte.
INSTANTIATE_TEST_SUITE_P(
    Lines, JobCommands,
    ::testing::Values(
        Job("FLASH image.s19", WM_FLASH, kCom3, kRemote, File("image.s19")),
        Job("flash \"my image.s19\"", WM_FLASH, kUsb, kRemote, File("my image.s19"), 1),
        Job("FLASH image.s19", WM_FLASH, kCom3, kScript, File("image.s19"), 0, 1),
        Fails("FLASH", "Error> FLASH command missing filename"),
        Job("ERASE 0 2-3 code", WM_ERASE, kCom3, kRemote, OptionsSelecting({1, 1, 1, 1, 0})),
        Job("ERASE NOSUCHNAME", WM_ERASE, kUsb, kRemote, OptionsSelecting(kNone), 1),
        Fails("ERASE", "Error> ERASE command missing sector info"),
        Fails("ERASE 4-2", "Error> sector range must be in ascending order"),
        Fails("ERASE 9", "Error> sector 9 is outside range of flash memory map"),
        Fails("ERASE 5-", "Error> sector 5 is outside range of flash memory map"),
        Fails("ERASE 3-", "Error> error in sector range specification"),
        Job("REVERSE_FLASH out.s19 DEFAULT DEFAULT ALL", WM_REVERSE_FLASH, kCom3, kRemote,
            ReadBack(0, 0, 0, 21, {{0, 0x40000, nullptr}})),
        Job("REVERSE_FLASH out.s19 0x20000 DEFAULT 3 2", WM_REVERSE_FLASH, kUsb, kRemote,
            ReadBack(0x20000, 0x20000, 0, 21, {{0x20000, 0x10000, nullptr}}), 1),
        Job("REVERSE_FLASH out.s19 DEFAULT 16 codeplug 1", WM_REVERSE_FLASH, kCom3, kRemote,
            ReadBack(0x10000, 0x10000, 0, 16, {{0x10000, 0x10000, nullptr}, {0x30000, 0x10000, nullptr}})),
        Job("REVERSE_FLASH out.s19 010 0x106 0", WM_REVERSE_FLASH, kCom3, kRemote,
            ReadBack(8, 0, 0, 6, {{0, 0x10000, nullptr}})),
        Job("REVERSE_FLASH out.s19 0x100 21 NOSUCHNAME", WM_REVERSE_FLASH, kCom3, kRemote,
            ReadBack(0x100, 0, 0, 21, {})),
        Fails("REVERSE_FLASH out.s19 DEFAULT 21 NOSUCHNAME", "Error> no sectors selected for reverse flashing"),
        Fails("REVERSE_FLASH out.s19 0 5 ALL", "Error> record length 5 is invalid"),
        Fails("REVERSE_FLASH out.s19 0 256 ALL", "Error> record length 0 is invalid"),
        Fails("REVERSE_FLASH out.s19 0 21", "Error> REVERSE_FLASH command incomplete"),
        Fails("REVERSE_FLASH out.s19 DEFAULT DEFAULT 4-2", "Error> sector range must be in ascending order"),
        Job("ORVIX_FLASH gps.s", WM_ORVIX_FLASH, kCom3, kRemote, File("gps.s")),
        Fails("ORVIX_FLASH gps.s", "Error> Orvix Flash is only available in RS232 mode", 1),
        Fails("ORVIX_FLASH", "Error> ORVIX_FLASH command missing filename"),
        Job("ORVIX_ERASE", WM_ORVIX_ERASE, kCom3, kRemote, OptionsSelecting(kNone)),
        Fails("ORVIX_ERASE", "Error> Orvix Erase is only available in RS232 mode", 1),
        Job("ORVIX_REVERSE_FLASH out.s19 0x1000 0x1FFF DEFAULT", WM_ORVIX_REVERSE_FLASH, kCom3, kRemote,
            ReadBack(0x1000, 0x1000, 0x1FFF, 21, {{0x1000, 0x1000, nullptr}})),
        Job("ORVIX_REVERSE_FLASH out.s19 16 16 6", WM_ORVIX_REVERSE_FLASH, kCom3, kRemote,
            ReadBack(16, 16, 16, 6, {{16, 1, nullptr}})),
        Fails("ORVIX_REVERSE_FLASH out.s19 0x2000 0x1000 16",
              "Error> ORVIX_REVERSE_FLASH end address is below its begin address"),
        Fails("ORVIX_REVERSE_FLASH out.s19 0 16 3", "Error> record length 3 is invalid"),
        Fails("ORVIX_REVERSE_FLASH out.s19 0 16", "Error> ORVIX_REVERSE_FLASH command incomplete"),
        Fails("ORVIX_REVERSE_FLASH out.s19 0 16", "Error> Orvix Reverse Flash is only available in RS232 mode", 1),
        Job("PROGRAM_MAGIC_KEY", WM_PROGRAM_MAGIC_KEY, kCom3, kRemote, OptionsSelecting(kNone)),
        Job("COMM_CHECK", WM_COMM_CHECK, kUsb, kRemote, OptionsSelecting(kNone), 1),
        Job("reset_target", WM_RESET_TARGET, kCom3, kScript, OptionsSelecting(kNone), 0, 1),
        Job("TERMINATE_APP", WM_SHUTDOWN, DEVICE_INDEPENDENT, Flags{0, 1, 1},
            [](const CJobRequest& job) { EXPECT_TRUE(job.payload.Empty()); }),
        Job("DUMP_RAM ram.bin", WM_RAM_DUMP, kCom3, kRemote,
            [](const CJobRequest& job) {
              // DUMP_RAM queues a region list that exists but is empty.
              auto* p = job.payload.Get<RamDumpPayload>();
              ASSERT_TRUE(p);
              EXPECT_EQ(p->outputFileName, "ram.bin");
              ASSERT_TRUE(p->regions);
              EXPECT_TRUE(p->regions->Empty());
            }),
        Fails("DUMP_RAM ram.bin", "Error> Ram dumps must be done using RS232 at 115200bps", 1),
        WithRate(Fails("DUMP_RAM ram.bin", "Error> Ram dumps must be done using RS232 at 115200bps"), 1),
        Fails("DUMP_RAM", "Error> DUMP_RAM command incomplete"),
        WithAutoErase(Job("FLASHPACK_EXTRACT", WM_FLASHPACK_EXTRACT, kCom3, kQuiet, OptionsSelecting(kNone))),
        WithAutoErase(Job("FLASHPACK_EXTRACT", WM_FLASHPACK_EXTRACT, kUsb, kQuiet, OptionsSelecting(kNone), 1, 1)),
        Job("FLASHPACK_ADD pack.bin", WM_FLASHPACK_ADD, kCom3, kQuiet, File("pack.bin")),
        Job("FLASHPACK_ADD pack.bin", WM_FLASHPACK_ADD, kUsb, kQuiet, File("pack.bin"), 1, 1),
        Fails("FLASHPACK_ADD", "Error> FLASHPACK_ADD command missing filename"),
        Job("FLASHPACK_DELETE 3 1 x 65537", WM_FLASHPACK_REMOVE, kCom3, kQuiet,
            [](const CJobRequest& job) {
              // The indices keep the order they were written in; 65537 is stored modulo 65536 as
              // 1, and the non-number x as 0.
              auto* p = job.payload.Get<FlashpackRemovePayload>();
              ASSERT_TRUE(p);
              EXPECT_EQ(p->packIndices, (std::vector<std::uint16_t>{3, 1, 0, 1}));
            }),
        Fails("FLASHPACK_DELETE", "Error> FLASHPACK_DELETE command missing flashpack number"),
        Job("FLASHPACK_UPDATE_FLASH", WM_FLASHPACK_UPDATE_FLASH, kUsb, kQuiet, OptionsSelecting(kNone), 1),
        Fails("FOO bar", "Error> FOO command not supported"), Fails("\"\"", "Error>  command not supported"),
        Fails("", "Error> command string empty"), Fails("   \r", "Error> command string empty"),
        Fails("FLASH \"open", "Error> missing double quote in script file")));

// With auto erase off, a remote FLASHPACK_EXTRACT logs the reason and posts a LineFailed run event
// with no text, yet Run still returns success and queues no job.
TEST_F(ScriptFixture, FlashpackExtractWithAutoEraseOffSetsTheErrorStatusAndTheRunGoesOn) {
  EXPECT_FALSE(Run("FLASHPACK_EXTRACT"));
  EXPECT_TRUE(Jobs().empty());
  auto messages = userIo_.Drain();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(*messages[0].Take<WM_LOG_LINE>(), "Error> Auto erase must be enabled to perform this operation");
  ASSERT_EQ(messages[1].number, WM_RUN_EVENT);
  auto status = messages[1].Take<WM_RUN_EVENT>();
  EXPECT_EQ(status->kind, RunEventKind::LineFailed);
  EXPECT_EQ(status->text, "");
  EXPECT_TRUE(context_.prompts.empty());  // a remote line never asks
}

struct AutoEraseCase {
  int answer;
  bool queued;
};

class RequireAutoEraseAsks : public ScriptFixture, public ::testing::WithParamInterface<AutoEraseCase> {};

// From a script file the user is asked with prompt 8 first; only answer 6 turns auto erase on in
// the settings and queues the job, and the other answers tried leave both unchanged.
TEST_P(RequireAutoEraseAsks, FromAScriptFileTheUserIsAskedFirst) {
  context_.interactive = 1;
  context_.promptAnswer = GetParam().answer;
  EXPECT_FALSE(Run("FLASHPACK_EXTRACT"));
  EXPECT_EQ(context_.prompts, std::vector<std::int32_t>{8});
  EXPECT_EQ(Jobs().size(), GetParam().queued ? 1u : 0u);
  EXPECT_EQ(GetAppSettings().GetIntParam(OPTION_AUTO_ERASE_FLASH), GetParam().queued ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, RequireAutoEraseAsks,
                         ::testing::Values(AutoEraseCase{6, true}, AutoEraseCase{7, false}, AutoEraseCase{2, false},
                                           AutoEraseCase{3, false}));

// With no sectors every number is out of range, but ALL still queues an erase.
TEST_F(ScriptFixture, EraseOfAnEmptySectorListRefusesEveryNumber) {
  GetAppSettings().SetSectorList(SectorList{});
  EXPECT_TRUE(Run("ERASE 0"));
  EXPECT_EQ(Log(), std::vector<std::string>{"Error> sector 0 is outside range of flash memory map"});
  EXPECT_FALSE(Run("ERASE ALL"));
  EXPECT_EQ(Jobs().size(), 1u);
}

TEST_F(ScriptFixture, ReverseFlashNeverGrowsARangeBeyondThe32BitLength) {
  SectorList sectors;
  sectors.sectors = {{0x00000000u, 0x80000000u, "CODE", 0}, {0x80000000u, 0x80000000u, "CODE", 0}};
  GetAppSettings().SetSectorList(sectors);
  EXPECT_FALSE(Run("REVERSE_FLASH out.s19 DEFAULT DEFAULT ALL"));
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  auto* p = jobs[0]->payload.Get<ReadBackPayload>();
  ASSERT_TRUE(p);
  // Together the two sectors span 4 GiB, one more than a range length holds.
  EXPECT_EQ(Regions(p->regions),
            (std::vector<ImageRegion>{{0x00000000u, 0x80000000u, nullptr}, {0x80000000u, 0x80000000u, nullptr}}));
  // The read base is the first sector's start.
  EXPECT_EQ(p->readBaseAddress, 0u);
}

// Each job copies the settings when it is queued: changing the serial port from 2 to 5 changes
// only the second job, and its device moves with the port, from 129 to 132.
TEST_F(ScriptFixture, AJobCarriesTheOptionsOfWhenItWasQueued) {
  EXPECT_FALSE(Run("FLASH a.s19"));
  GetAppSettings().SetIntParam(OPTION_SERIAL_PORT, 5);
  EXPECT_FALSE(Run("FLASH b.s19"));
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]->payload.Get<FileJobPayload>()->options.GetIntParam(OPTION_SERIAL_PORT), 2);
  EXPECT_EQ(jobs[0]->device, 129);
  EXPECT_EQ(jobs[1]->payload.Get<FileJobPayload>()->options.GetIntParam(OPTION_SERIAL_PORT), 5);
  EXPECT_EQ(jobs[1]->device, 132);
}

}  // namespace
}  // namespace script_test
