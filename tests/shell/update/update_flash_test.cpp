/*
 * Tests run RunUpdateFlash end to end in a temporary working folder. Each test writes a radio
 * read-back file and three scrambled update texts, runs the flash through a prompt asker built on
 * the fixture's own queue, then checks three things: the jobs drained from the recorded core
 * queue, the logged lines and prompts, and which image files remain on disk. The parameterised
 * suites cover which models are accepted, update texts that cannot be read, and the radio's logged
 * outcome. InterruptedUpdate adds a sector list and acts as the core thread by calling the
 * watchers that queued jobs carry, to check what is kept for Retry and how BeginFinishingUpdate
 * and RestoreKeptUpdates resume an update.
 */
#include "shell/update/update_flash.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/shell_targets.h"
#include "engine/core/app_settings.h"
#include "engine/core/device_event.h"
#include "engine/core/job_payloads.h"
#include "engine/core/kernel_error_code.h"
#include "shell/update/update_sessions.h"
#include "shell/update/update_stop_question.h"
#include "update_images.h"

namespace update_test {
namespace {

using shell_test::CoreRecorder;
using shell_test::SRecordText;
using shell_test::UserIoStandIn;
using shell_test::WorkingFolder;
using shell_test::WriteTextFile;

// Refusal lines that ExpectRefused waits for in the log; kNoFirmware also opens the longer line
// that the unread-text test builds.
constexpr const char* kLatest = "Error> The radio has the latest firmware. The flash operation stops.";
constexpr const char* kMismatch =
    "Error> unable to flash due to model mismatch. Please choose the right tool to flash the radio.";
constexpr const char* kNoRadio = "Error> unable to get radio information.";
constexpr const char* kNoFirmware = "Error> unable to get flash file information.";

class UpdateFlash : public ::testing::Test {
 protected:
  // Auto-erase is on, so no sector prompt is asked unless a test turns it off. The recent file is
  // set to a sentinel so a run can be shown to leave it alone. PT_PREPROCESSING is routed to the
  // fixture's own queue, the same queue the asker is built on.
  void SetUp() override {
    CAppSettings& s = GetAppSettings();
    s.SetIntParam(OPTION_COMM_PROTOCOL, 0);
    s.SetIntParam(OPTION_SERIAL_PORT, 5);
    s.SetIntParam(OPTION_AUTO_ERASE_FLASH, 1);
    s.SetAppString(APP_STRING_RECENT_FILE, "sentinel.hex");
    SetTargetThread(PT_PREPROCESSING, own.handle());
  }
  // Unroutes PT_PREPROCESSING before the fixture's queue is destroyed, so no later post reaches a
  // dead queue.
  void TearDown() override { SetTargetThread(PT_PREPROCESSING, platform::kNoHandle); }

  // The read-back is written as rev_flash.s19 with 16-byte records, and each update text uses the
  // firmware's record length. With su false the su text is left out, which the missing-text test
  // relies on.
  void WriteUpdate(const RadioImageSpec& radio, const FirmwareSpec& firmware, bool su = true) {
    WriteTextFile("rev_flash.s19", SRecordText(RadioMemory(radio), 16));
    if (su) WriteTextFile(kSuText, Scrambled(SRecordText(SuMemory(firmware), firmware.recordLength)));
    WriteTextFile(kCpText, Scrambled(SRecordText(CpMemory(firmware), firmware.recordLength)));
    WriteTextFile(kLpText, Scrambled(SRecordText(LpMemory(), firmware.recordLength)));
  }
  // A zero timeout drains only the jobs already queued, so a second call right after returns
  // nothing. The caller takes ownership, and destroying a job also deletes its image file, as the
  // first test shows.
  std::vector<std::unique_ptr<CJobRequest>> Jobs() {
    std::vector<std::unique_ptr<CJobRequest>> jobs;
    while (auto job = core.NextJob(std::chrono::milliseconds(0))) jobs.push_back(std::move(job));
    return jobs;
  }
  // A refusal queues no job, logs its reason, and shows an error prompt with wantReply 0. It
  // leaves neither the read-back nor any image on disk. Only Prompts()[0] is checked, so repeated
  // calls need ClearRecords in between.
  void ExpectRefused(const char* line) {
    EXPECT_TRUE(Jobs().empty());
    EXPECT_TRUE(userIo.WaitLog(line));
    ASSERT_TRUE(userIo.WaitPrompts(1));
    EXPECT_EQ(userIo.Prompts()[0].kind, PROMPT_ERROR);
    EXPECT_EQ(userIo.Prompts()[0].wantReply, 0);
    for (const char* file : {"rev_flash.s19", kSuImage, kCpImage, kLpImage}) {
      EXPECT_FALSE(std::filesystem::exists(file)) << file;
    }
  }

  WorkingFolder folder;
  UserIoStandIn userIo;
  CoreRecorder core;
  // Members are built in declaration order, so own exists before asker takes its queue in the line
  // below.
  platform::RegisteredQueue own;
  CQueuePromptAsker asker{own.queue(), PT_PREPROCESSING};
};

// With the default specs the update's version (…09) is above the radio's (…08). The flash queues
// three WM_FLASH jobs for device 132 in the order cp, lp, su, deletes the read-back and keeps the
// sentinel recent file.
TEST_F(UpdateFlash, ANewerFirmwareQueuesCpLpAndSuHeldUntilTheirJobsGo) {
  WriteUpdate(RadioImageSpec{}, FirmwareSpec{});
  RunUpdateFlash(asker);

  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  const char* order[] = {kCpImage, kLpImage, kSuImage};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(jobs[i]->jobCode, WM_FLASH);
    EXPECT_EQ(jobs[i]->device, 132);
    const std::string path = jobs[i]->payload.Get<FileJobPayload>()->imageFileName;
    EXPECT_EQ(std::filesystem::path(path), folder.Path() / order[i]);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists("rev_flash.s19"));
  EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0), "sentinel.hex");
  // The images go with their jobs, one by one.
  const std::string lp = jobs[1]->payload.Get<FileJobPayload>()->imageFileName;
  // Releasing only the lp job removes only lp's image: each image lives exactly as long as its
  // job.
  jobs[1].reset();
  EXPECT_FALSE(std::filesystem::exists(lp));
  EXPECT_TRUE(std::filesystem::exists(kCpImage));
  jobs.clear();
  for (const char* file : order) EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

// An equal version (…08) and a lower one (…00) are both refused as the latest firmware.
// ClearRecords lets the second pass see its own prompt at index 0.
TEST_F(UpdateFlash, EqualOrOlderFirmwareStops) {
  for (const char* version : {"0102030405060708", "0102030405060700"}) {
    SCOPED_TRACE(version);
    FirmwareSpec firmware;
    firmware.version = version;
    WriteUpdate(RadioImageSpec{}, firmware);
    RunUpdateFlash(asker);
    ExpectRefused(kLatest);
    userIo.ClearRecords();
  }
}

struct RefusalCase {
  const char* name;
  std::string radioModel;
  std::string firmwareModel;
  // A null line means the pair is accepted and three jobs are expected.
  const char* line;  // null: accepted
};

class UpdateModels : public UpdateFlash, public ::testing::WithParamInterface<RefusalCase> {};

// Only the models differ from the defaults, so any refusal here comes from the model check and not
// the version check.
TEST_P(UpdateModels, OnlyTheRightModelsAreFlashed) {
  const RefusalCase& c = GetParam();
  RadioImageSpec radio;
  radio.model = c.radioModel;
  FirmwareSpec firmware;
  firmware.model = c.firmwareModel;
  WriteUpdate(radio, firmware);
  RunUpdateFlash(asker);
  if (c.line == nullptr) {
    EXPECT_EQ(Jobs().size(), 3u);
    return;
  }
  ExpectRefused(c.line);
}

// Two radio models are accepted with the same update model. A third radio model, and a model
// differing only in its last byte on either side, are refused as a mismatch. An update carrying
// the second accepted radio model gets kNoFirmware instead of kMismatch.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateModels,
    ::testing::Values(RefusalCase{"RadioOfTheModel", "4E383231", "4E383231", nullptr},
                      RefusalCase{"RadioOfTheOtherAcceptedModel", "52425231", "4E383231", nullptr},
                      RefusalCase{"RadioOfAThirdModel", "52504431", "4E383231", kMismatch},
                      RefusalCase{"RadioLikeTheModelButNotIt", "4E383232", "4E383231", kMismatch},
                      RefusalCase{"FirmwareLikeTheModelButNotIt", "4E383231", "4E000000", kMismatch},
                      RefusalCase{"FirmwareOfTheOtherRadioModel", "4E383231", "52425231", kNoFirmware}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The su text is the image that carries the version pointer, so without it the update has no
// readable information and is refused with kNoFirmware.
TEST_F(UpdateFlash, AMissingSuTextLeavesNoFlashFileInformation) {
  WriteUpdate(RadioImageSpec{}, FirmwareSpec{}, /*su=*/false);
  RunUpdateFlash(asker);
  ExpectRefused(kNoFirmware);
}

// An update text that cannot be opened stops the update before any image
// is flashed, and the refusal says which texts and which folder.
struct UnreadTextCase {
  const char* name;
  // These texts are deleted after WriteUpdate; names is the list expected in the refusal, in the
  // order su, cp, lp.
  std::vector<const char*> missing;
  bool fromLastImageFolder;  // File > Flash File... moved to another folder first
  const char* names;
};

class UnreadUpdateTexts : public UpdateFlash, public ::testing::WithParamInterface<UnreadTextCase> {};

// The working directory is set with a trailing slash, and the expected line names the current
// directory. For the last-image case, the read-back moves to an images subfolder that becomes the
// current directory and the recent file. None of the texts are there, so all three are named even
// though missing is empty.
TEST_P(UnreadUpdateTexts, TheRefusalNamesTheTextsAndTheFolder) {
  const UnreadTextCase& c = GetParam();
  WriteUpdate(RadioImageSpec{}, FirmwareSpec{});
  for (const char* text : c.missing) std::filesystem::remove(text);
  GetAppSettings().SetAppString(APP_STRING_WORKING_DIRECTORY, folder.Path().string() + "/");
  std::string searched = folder.Path().string();
  if (c.fromLastImageFolder) {
    searched = folder.File("images");
    std::filesystem::create_directory(searched);
    std::filesystem::rename("rev_flash.s19", searched + "/rev_flash.s19");
    GetAppSettings().SetAppString(APP_STRING_RECENT_FILE, searched + "/radio.s19");
    std::filesystem::current_path(searched);
  }
  RunUpdateFlash(asker);
  std::string line = std::string(kNoFirmware) + " Source file could not be opened: " + c.names + " in the folder " +
                     std::filesystem::current_path().string();
  if (c.fromLastImageFolder) {
    line += ", the folder of the last image flashed (File \u2192 Flash File...), not the working folder " +
            folder.Path().string();
  }
  ExpectRefused((line + ".").c_str());
  // However many texts are missing, the refusal is logged once.
  EXPECT_EQ(userIo.CountLogs(kNoFirmware), 1u);
}

// Deleting only the lp text still stops the run, so cp is never flashed ahead of a failure found
// later.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnreadUpdateTexts,
    ::testing::Values(
        UnreadTextCase{"Su", {kSuText}, false, "su.txt"},
        UnreadTextCase{"LpAloneStopsTooBeforeCpIsFlashed", {kLpText}, false, "french_spanish.txt"},
        UnreadTextCase{"AllInTheLastImagesFolder", {}, true, "su.txt, p5E00cp0_VAD3_Vexa20.txt, french_spanish.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the pointer record, RadioMemory starts its block 0x100 higher and writes no pointer. The
// radio's version cannot be located, so the run is refused with kNoRadio and the read-back is
// still deleted.
TEST_F(UpdateFlash, AReadBackWithoutThePointerRecordIsRefusedAndDeleted) {
  RadioImageSpec radio;
  radio.pointerRecord = false;
  WriteUpdate(radio, FirmwareSpec{});
  RunUpdateFlash(asker);
  ExpectRefused(kNoRadio);
}

// With auto-erase off, one sector prompt is asked per image in the order cp, lp, su. Answer 2 on
// the lp prompt drops lp alone and deletes its image, while answer 1 keeps cp and su.
TEST_F(UpdateFlash, WithoutAutoEraseEachImageAsksForItsSectorsAndACancelledOneIsDeleted) {
  GetAppSettings().SetIntParam(OPTION_AUTO_ERASE_FLASH, 0);
  userIo.ScriptAnswers({1, 2, 1});
  WriteUpdate(RadioImageSpec{}, FirmwareSpec{});
  RunUpdateFlash(asker);
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(std::filesystem::path(jobs[0]->payload.Get<FileJobPayload>()->imageFileName).filename(), kCpImage);
  EXPECT_EQ(std::filesystem::path(jobs[1]->payload.Get<FileJobPayload>()->imageFileName).filename(), kSuImage);
  EXPECT_FALSE(std::filesystem::exists(kLpImage));
  EXPECT_EQ(userIo.PromptKinds(), (std::vector<int>{PROMPT_ERASE_SECTORS, PROMPT_ERASE_SECTORS, PROMPT_ERASE_SECTORS}));
}

// Answer 3 on the second prompt ends the run: an error prompt follows, no su prompt is asked, and
// the lp and su images are gone. The cp image stays because its job is still held.
TEST_F(UpdateFlash, AnAbortedSectorQuestionShowsTheErrorAndQueuesNoMore) {
  GetAppSettings().SetIntParam(OPTION_AUTO_ERASE_FLASH, 0);
  userIo.ScriptAnswers({1, 3});
  WriteUpdate(RadioImageSpec{}, FirmwareSpec{});
  RunUpdateFlash(asker);
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_TRUE(userIo.WaitPrompts(3));
  EXPECT_EQ(userIo.PromptKinds(), (std::vector<int>{PROMPT_ERASE_SECTORS, PROMPT_ERASE_SECTORS, PROMPT_ERROR}));
  EXPECT_FALSE(std::filesystem::exists(kLpImage));
  EXPECT_FALSE(std::filesystem::exists(kSuImage));
  EXPECT_TRUE(std::filesystem::exists(kCpImage));
}

// The radio's lines tell how Flash Software ended: what was read from the
// radio and from the update, and whether the radio is being updated or
// keeps its firmware, and why.
struct OutcomeCase {
  const char* name;
  RadioImageSpec radio;
  FirmwareSpec firmware;
  // The expected job count, and the expected "COM6> " lines in order; the last one is waited for
  // before comparing.
  std::size_t jobs;
  std::vector<std::string> lines;
};

// RadioImageSpec with the version, model and pointer-record flag set, other fields at their
// defaults.
RadioImageSpec RadioWith(std::string version, std::string model = "4E383231", bool pointerRecord = true) {
  RadioImageSpec radio;
  radio.version = std::move(version);
  radio.model = std::move(model);
  radio.pointerRecord = pointerRecord;
  return radio;
}

// FirmwareSpec with only the version set; model, pointer and record length keep their defaults.
FirmwareSpec FirmwareWith(std::string version) {
  FirmwareSpec firmware;
  firmware.version = std::move(version);
  return firmware;
}

constexpr const char* kV100 = "56312E30302E3030";  // "V1.00.00"
constexpr const char* kV101 = "56312E30312E3030";  // "V1.01.00"

class UpdateOutcome : public UpdateFlash, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(UpdateOutcome, TheRadiosLinesSayWhatWasComparedAndWhetherItIsUpdated) {
  const OutcomeCase& c = GetParam();
  WriteUpdate(c.radio, c.firmware);
  // Device 132 is passed explicitly, and the radio's lines carry the "COM6> " prefix.
  RunUpdateFlash(asker, 132);
  EXPECT_EQ(Jobs().size(), c.jobs);
  // Waiting for the last expected line makes sure every earlier line is already logged before the
  // filter runs.
  ASSERT_TRUE(userIo.WaitLog(c.lines.back()));
  std::vector<std::string> lines;
  for (const std::string& line : userIo.Logs()) {
    // rfind from position 0 is a prefix test. Lines with other prefixes, such as "Error>", are
    // left out, and the whole sequence must then match with nothing extra.
    if (line.rfind("COM6> ", 0) == 0) lines.push_back(line);
  }
  EXPECT_EQ(lines, c.lines);
}

// Versions are shown as text where the test names them V1.xx and stay hex otherwise. A radio of
// another model ends right after its own line, and a read-back without its pointer record reports
// the identity as not found.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateOutcome,
    ::testing::Values(
        OutcomeCase{"OlderRadioIsUpdated",
                    RadioWith(kV100),
                    FirmwareWith(kV101),
                    3,
                    {"COM6> Radio model 4E383231, firmware version V1.00.00",
                     "COM6> Update model 4E383231, firmware version V1.01.00",
                     "COM6> Updating the radio from firmware version V1.00.00 to V1.01.00: 3 images queued"}},
        OutcomeCase{"UpToDateRadioIsNot",
                    RadioWith(kV101),
                    FirmwareWith(kV101),
                    0,
                    {"COM6> Radio model 4E383231, firmware version V1.01.00",
                     "COM6> Update model 4E383231, firmware version V1.01.00",
                     "COM6> Flash Software ended: the radio was not updated: it is up to date (firmware version "
                     "V1.01.00, the update's is V1.01.00)"}},
        OutcomeCase{"UnprintableVersionsStayHex",
                    RadioWith("0102030405060708"),
                    FirmwareWith("0102030405060700"),
                    0,
                    {"COM6> Radio model 4E383231, firmware version 0102030405060708",
                     "COM6> Update model 4E383231, firmware version 0102030405060700",
                     "COM6> Flash Software ended: the radio was not updated: it is up to date (firmware version "
                     "0102030405060708, the update's is 0102030405060700)"}},
        OutcomeCase{"RadioOfAnotherModel",
                    RadioWith(kV100, "52504431"),
                    FirmwareWith(kV101),
                    0,
                    {"COM6> Radio model 52504431, firmware version V1.00.00",
                     "COM6> Flash Software ended: the radio was not updated: its model 52504431 does not take this "
                     "update"}},
        OutcomeCase{"ReadBackWithoutItsIdentity",
                    RadioWith(kV100, "4E383231", false),
                    FirmwareWith(kV101),
                    0,
                    {"COM6> Radio model and firmware version not found in the read-back",
                     "COM6> Flash Software ended: the radio was not updated: its model and firmware version are not "
                     "in the read-back"}}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// How an update's jobs leave the core thread's queue decides its last line
// and whether a Retry can finish it: the test plays the core thread through
// the watchers that the queued jobs carry. The product's sectors: the
// update's CODE, LANGUAGE and CODEPLUG, and a DATA sector that no image
// touches, whose read-back is the radio's fingerprint.
constexpr std::uint32_t kDataSector = 0x10012000;

// Fixture for updates that stop part way. Here the fixture's held jobs stand for the core thread's
// queue, and their watchers are driven by hand.
class InterruptedUpdate : public UpdateFlash {
 protected:
  // The working directory has no trailing slash here, and Kept() lies under it. The sector list
  // puts su's 0x300 bytes inside CODE (0x10010000–0x10011FFF) and lp's 0x180 bytes inside
  // LANGUAGE. cp's bytes at 0x105D0000 fall in the second CODEPLUG sector, and DATA
  // (0x10012000–0x10013FFF) holds no image.
  void SetUp() override {
    UpdateFlash::SetUp();
    ForgetUpdates();
    GetAppSettings().SetAppString(APP_STRING_WORKING_DIRECTORY, folder.Path().string());
    SectorList sectors;
    sectors.sectors = {{0x10010000, 0x2000, "CODE", 0},
                       {kDataSector, 0x2000, "DATA", 0},
                       {0x10400000, 0x10000, "LANGUAGE", 0},
                       {0x105C0000, 0x10000, "CODEPLUG", 0},
                       {0x105D0000, 0x10000, "CODEPLUG", 0}};
    GetAppSettings().SetSectorList(sectors);
  }
  // Held jobs are released first, which deletes their images. ForgetUpdates then runs and the
  // sector list is emptied, so the next test starts with neither.
  void TearDown() override {
    jobs.clear();
    ForgetUpdates();
    GetAppSettings().SetSectorList(SectorList{});
    UpdateFlash::TearDown();
  }
  // The read-back of a radio whose DATA sector holds `seed`.
  void WriteReadBack(const RadioImageSpec& radio, std::uint8_t seed) {
    // RadioMemory plus 0x40 bytes of seed at the start of DATA. The same seed reads as the same
    // radio, and a different seed as another radio.
    MemoryBlocks blocks = RadioMemory(radio);
    blocks[kDataSector] = std::vector<std::uint8_t>(0x40, seed);
    WriteTextFile("rev_flash.s19", SRecordText(blocks, 16));
  }
  // Flash Software on the COM6 radio with firmware V1.00.00, for V1.01.00.
  void StartUpdate() {
    WriteUpdate(RadioWith(kV100), FirmwareWith(kV101));
    // This overwrites the rev_flash.s19 that WriteUpdate just wrote, so the saved read-back
    // carries the DATA fingerprint 0x5A.
    WriteReadBack(RadioWith(kV100), 0x5A);
    RunUpdateFlash(asker, 132);
    // Jobs are held in the fixture so their watchers stay reachable until a test clears them.
    jobs = Jobs();
    ASSERT_EQ(jobs.size(), 3u);
  }
  // Retry on the row: the radio is read back (here: its read-back is
  // written), and the saved read-back runs the update flash.
  std::vector<std::unique_ptr<CJobRequest>> RetryOn(const RadioImageSpec& radio, std::uint8_t seed) {
    // EXPECT rather than ASSERT lets a failed start still show what the flash run then logs.
    EXPECT_TRUE(BeginFinishingUpdate(132));
    WriteReadBack(radio, seed);
    RunUpdateFlash(asker, 132);
    return Jobs();
  }
  // at() throws on a bad index. The watcher is reached through the held job, so it cannot be used
  // after jobs.clear().
  IJobWatcher& Watcher(std::size_t job) { return *jobs.at(job)->payload.Get<FileJobPayload>()->watcher; }
  // Image file names only, in queue order.
  std::vector<std::string> ImagesOf(const std::vector<std::unique_ptr<CJobRequest>>& queued) {
    std::vector<std::string> names;
    for (const auto& job : queued) {
      names.push_back(std::filesystem::path(job->payload.Get<FileJobPayload>()->imageFileName).filename().string());
    }
    return names;
  }
  // Folder kept for COM6's unfinished update; it holds update.txt and the unwritten images.
  std::filesystem::path Kept() const { return folder.Path() / "unfinished_update_COM6"; }

  std::vector<std::unique_ptr<CJobRequest>> jobs;
};

// Appended to every partly-updated ending line.
constexpr const char* kKeptNote =
    " (the update is kept in the working folder: when the program starts again, the row offers its Retry again)";

// Bootload progress alone does not change the radio. Dropping every job therefore ends with "not
// updated": nothing is interrupted, nothing is kept, and a Retry finds nothing to finish.
TEST_F(InterruptedUpdate, CancelledBeforeAnEraseTheRadioIsNotUpdatedAndThereIsNothingToFinish) {
  StartUpdate();
  Watcher(0).Progress(EVENT_BOOTLOAD_PROGRESS);
  EXPECT_FALSE(LastUpdateOf(132)->ChangedAndRunning());
  for (std::size_t i = 0; i < 3; ++i) Watcher(i).Dropped();
  EXPECT_TRUE(
      userIo.WaitLog("COM6> Flash Software ended: the update to firmware version V1.01.00 was cancelled "
                     "before its end: the radio is not updated"));
  EXPECT_FALSE(LastUpdateOf(132)->Interrupted());
  EXPECT_FALSE(std::filesystem::exists(Kept()));
  EXPECT_FALSE(BeginFinishingUpdate(132));
  EXPECT_TRUE(userIo.WaitLog("COM6> No interrupted update to finish"));
  EXPECT_TRUE(Jobs().empty());
}

// The first erase event marks the radio as changed: the account is saved to update.txt at once,
// and the stop question names what would be missing. After the drops, each image's state is told:
// cp in full, lp erased, su not written.
TEST_F(InterruptedUpdate, CancelledAfterAnEraseItSaysWhatTheRadioHoldsAndRetryFinishesTheRestOnTheSameRadio) {
  StartUpdate();
  Watcher(0).Progress(EVENT_FLASH_ERASE_PROGRESS);
  Watcher(0).Progress(EVENT_FLASH_PROGRESS);
  Watcher(0).Finished();
  Watcher(1).Progress(EVENT_FLASH_ERASE_PROGRESS);
  const auto running = LastUpdateOf(132);
  ASSERT_TRUE(running);
  EXPECT_TRUE(running->ChangedAndRunning());
  EXPECT_TRUE(std::filesystem::exists(Kept() / "update.txt"));
  EXPECT_NE(running->StopQuestion().find("the radio is left without the language image lp.s19 and the firmware "
                                         "image su.s19"),
            std::string::npos)
      << running->StopQuestion();
  Watcher(1).Dropped();
  Watcher(2).Dropped();
  EXPECT_TRUE(userIo.WaitLog(
      std::string("COM6> Flash Software ended: the update to firmware version V1.01.00 stopped after it had changed "
                  "the radio: the radio was left partly updated (cp.s19 was written in full, lp.s19 was erased (in "
                  "part or in full) and not written and su.s19 was not written): it may not start. To finish the "
                  "update, press Retry on the COM6 row") +
      kKeptNote));
  EXPECT_FALSE(userIo.CountLogs("the radio is not updated"));
  EXPECT_TRUE(running->Interrupted());
  jobs.clear();

  // Retry: the partly updated radio's read-back has lost its identity, but
  // the sector the update did not touch reads as before: only the images
  // not written are flashed.
  auto finishing = RetryOn(RadioWith(kV100, "4E383231", false), 0x5A);
  EXPECT_EQ(ImagesOf(finishing), (std::vector<std::string>{kLpImage, kSuImage}));
  EXPECT_TRUE(userIo.WaitLog(
      "COM6> Finishing the interrupted update to firmware version V1.01.00 on the same radio (the sectors it did not "
      "touch read back as before it began): lp.s19 and su.s19 queued"));
  EXPECT_FALSE(userIo.CountLogs("Error>"));
  EXPECT_FALSE(std::filesystem::exists(kCpImage));
  for (const auto& job : finishing) job->payload.Get<FileJobPayload>()->watcher->Finished();
  EXPECT_TRUE(
      userIo.WaitLog("COM6> Flash Software complete: the radio was updated from firmware version V1.00.00 "
                     "to V1.01.00"));
  EXPECT_FALSE(LastUpdateOf(132)->Interrupted());
  EXPECT_FALSE(std::filesystem::exists(Kept()));
}

// An erase event in the first run leaves the radio changed, so the finishing run counts as changed
// before any event of its own. None of the images was finished, so all three are requeued.
TEST_F(InterruptedUpdate, AFinishingRunCancelledAgainStillSaysThePartlyUpdatedRadio) {
  StartUpdate();
  Watcher(0).Progress(EVENT_SMART_FLASH_ERASING);
  for (std::size_t i = 0; i < 3; ++i) Watcher(i).Dropped();
  jobs.clear();
  jobs = RetryOn(RadioWith(kV100, "4E383231", false), 0x5A);
  ASSERT_EQ(ImagesOf(jobs), (std::vector<std::string>{kCpImage, kLpImage, kSuImage}));
  // Cleared so the wait below matches only the second run's ending.
  userIo.ClearRecords();
  // Nothing erased in this run, but the radio was changed before it.
  EXPECT_TRUE(LastUpdateOf(132)->ChangedAndRunning());
  for (std::size_t i = 0; i < 3; ++i) Watcher(i).Dropped();
  EXPECT_TRUE(userIo.WaitLog(
      std::string("COM6> Flash Software ended: the update to firmware version V1.01.00 stopped after it had changed "
                  "the radio: the radio was left partly updated (cp.s19 was not written, lp.s19 was not written and "
                  "su.s19 was not written): it may not start. To finish the update, press Retry on the COM6 row") +
      kKeptNote));
  EXPECT_TRUE(LastUpdateOf(132)->Interrupted());
}

// Another radio on the cable is refused with the reason, and the row keeps
// its Retry; a radio that passes the ordinary checks gets the ordinary
// update; a Retry with another port selected reads nothing back.
TEST_F(InterruptedUpdate, ARetryFinishesOnlyTheRadioItBeganOn) {
  // Flash progress marks the radio changed. Seed 0x33 differs from 0x5A, so the Retry is refused,
  // and the error names DATA as 0x10012000 to 0x10012000 + 0x2000 − 1. The row keeps its Retry,
  // and no image is left.
  StartUpdate();
  Watcher(0).Progress(EVENT_FLASH_PROGRESS);
  for (std::size_t i = 0; i < 3; ++i) Watcher(i).Dropped();
  jobs.clear();
  EXPECT_TRUE(RetryOn(RadioWith(kV100, "4E383231", false), 0x33).empty());
  EXPECT_TRUE(userIo.WaitLog(
      "Error> The interrupted update of COM6 cannot be finished: the radio now on COM6 is not the radio it began on "
      "(the sectors it did not touch, 0x10012000-0x10013FFF, read back otherwise than before it began). Connect that "
      "radio and press Retry again."));
  EXPECT_TRUE(userIo.WaitLog(
      "COM6> The update to firmware version V1.01.00 was interrupted and left the radio partly updated: press Retry "
      "on the COM6 row to finish it"));
  EXPECT_TRUE(LastUpdateOf(132)->Interrupted());
  for (const char* file : {kSuImage, kCpImage, kLpImage}) EXPECT_FALSE(std::filesystem::exists(file)) << file;

  // With another port selected, the Retry is refused before any read-back. The port is set back
  // before waiting, so the next steps run on the original port.
  GetAppSettings().SetIntParam(OPTION_SERIAL_PORT, 2);
  EXPECT_FALSE(BeginFinishingUpdate(132));
  GetAppSettings().SetIntParam(OPTION_SERIAL_PORT, 5);
  EXPECT_TRUE(
      userIo.WaitLog("Error> The interrupted update of COM6 cannot be finished: COM6 is not the port selected "
                     "in Tools \u2192 Options."));
  EXPECT_TRUE(LastUpdateOf(132)->Interrupted());

  // A whole radio of the older firmware (another one, or this one mended)
  // gets the whole update.
  WriteUpdate(RadioWith(kV100), FirmwareWith(kV101));
  // A read-back with its identity passes the ordinary checks, so the whole update is queued even
  // though DATA differs.
  auto whole = RetryOn(RadioWith(kV100), 0x33);
  EXPECT_EQ(ImagesOf(whole), (std::vector<std::string>{kCpImage, kLpImage, kSuImage}));
  EXPECT_TRUE(userIo.WaitLog("COM6> Updating the radio from firmware version V1.00.00 to V1.01.00: 3 images queued"));
}

// The radio refused an image's erase: the account says so, and not that the
// image was erased and partly written.
TEST_F(InterruptedUpdate, AnEraseTheRadioRefusedIsToldAsTheRadioReportedIt) {
  // The radio refused lp's erase through Failed with KERNEL_STATUS_ERASE_FAILED. lp is told as
  // refused and not written, with the radio's own text, and never as erased.
  StartUpdate();
  Watcher(0).Progress(EVENT_SMART_FLASH_ERASING);
  Watcher(0).Progress(EVENT_SMART_FLASH_STREAMING);
  Watcher(0).Finished();
  Watcher(1).Progress(EVENT_SMART_FLASH_ERASING);
  Watcher(1).Progress(EVENT_SMART_FLASH_STREAMING);
  Watcher(1).Failed(KERNEL_STATUS_ERASE_FAILED, "Erase failed on sector 2");
  Watcher(1).Dropped();
  Watcher(2).Dropped();
  EXPECT_TRUE(userIo.WaitLog(
      "the radio was left partly updated (cp.s19 was written in full, the radio refused the erase of lp.s19 (Erase "
      "failed on sector 2) and none of it was written and su.s19 was not written)"));
  EXPECT_FALSE(userIo.CountLogs("lp.s19 was erased"));
}

// The program ends with the update unfinished: its account and images stay
// in the working folder, and the next start restores it; the Retry then
// finishes it from the kept images, with the update texts gone.
TEST_F(InterruptedUpdate, AnUnfinishedUpdateOutlivesTheProgramAndIsFinishedFromItsKeptImages) {
  // cp is erased and partly written but never finished. Clearing the jobs and calling
  // ForgetUpdates plays the program's end, and all three images must stay in Kept().
  StartUpdate();
  Watcher(0).Progress(EVENT_FLASH_ERASE_PROGRESS);
  Watcher(0).Progress(EVENT_FLASH_PROGRESS);
  // The program ends here: nothing more is heard of the jobs.
  jobs.clear();
  ForgetUpdates();
  for (const char* image : {kSuImage, kCpImage, kLpImage}) EXPECT_TRUE(std::filesystem::exists(Kept() / image));
  // The update texts are removed, so the restored update can only be finished from the kept
  // images.
  for (const char* text : {kSuText, kCpText, kLpText}) std::filesystem::remove(text);

  EXPECT_EQ(RestoreKeptUpdates(), (std::vector<DeviceNumber>{132}));
  const auto restored = LastUpdateOf(132);
  ASSERT_TRUE(restored);
  EXPECT_TRUE(restored->Interrupted());
  EXPECT_EQ(restored->Update().version, kV101);
  // cp got flash progress but no Finished, so it still counts as unwritten along with lp and su.
  EXPECT_EQ(restored->Unwritten(), (std::vector<std::string>{kCpImage, kLpImage, kSuImage}));

  auto finishing = RetryOn(RadioWith(kV100, "4E383231", false), 0x5A);
  ASSERT_EQ(ImagesOf(finishing), (std::vector<std::string>{kCpImage, kLpImage, kSuImage}));
  EXPECT_FALSE(userIo.CountLogs("Error>"));
  for (const auto& job : finishing) job->payload.Get<FileJobPayload>()->watcher->Finished();
  EXPECT_TRUE(userIo.WaitLog("COM6> Flash Software complete"));
  EXPECT_FALSE(std::filesystem::exists(Kept()));
}

}  // namespace
}  // namespace update_test
