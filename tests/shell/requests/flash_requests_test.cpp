#include "shell/requests/flash_requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/shell_targets.h"
#include "engine/core/app_settings.h"
#include "engine/core/job_payloads.h"
#include "engine/quillon_exception.h"
#include "shell/requests/prompt_asker.h"

namespace {

using shell_test::CoreRecorder;
using shell_test::PromptSeen;
using shell_test::UserIoStandIn;
using shell_test::WorkingFolder;

// The list held in the settings. It differs from DialogSectors in every field, so a test can tell
// which list a job got.
SectorList SettingsSectors() {
  SectorList list;
  list.sectors = {{0x0, 0x1000, "BOOT", 0}, {0x1000, 0x1000, "CODE", 1}};
  list.magicKeyPartition = "ALWAYS";
  list.processorName = "CALDER";
  return list;
}

// What the erase dialog hands back on OK.
SectorList DialogSectors() {
  SectorList list;
  list.sectors = {{0x4000, 0x2000, "CODEPLUG", 1}};
  list.magicKeyPartition = "KEY";
  list.processorName = "HARROW";
  return list;
}

class FlashRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    CAppSettings& s = GetAppSettings();
    // Serial protocol on port index 2, with auto erase and checksum override on.
    s.SetIntParam(OPTION_COMM_PROTOCOL, 0);
    s.SetIntParam(OPTION_SERIAL_PORT, 2);
    s.SetIntParam(OPTION_AUTO_ERASE_FLASH, 1);
    s.SetIntParam(OPTION_OVERRIDE_CHECKSUM, 1);
    s.SetSectorList(SettingsSectors());
    // A sentinel at the head of the recent list: a path that is not remembered leaves it in place.
    s.SetAppString(APP_STRING_RECENT_FILE, "sentinel.s19");
    // The erase dialog fills the asker's selection on OK.
    userIo.SetAnswerer([this](const PromptSeen& p) {
      // Only an OK to the erase prompt with a record fills the asker's shared list; any other
      // answer leaves that list unfilled.
      if (answer == kAnswerOk && p.kind == PROMPT_ERASE_SECTORS && p.record) {
        *std::get<std::shared_ptr<SectorList>>(p.askerRecord) = DialogSectors();
      }
      return answer;
    });
    // Replies addressed to PT_PREPROCESSING reach this queue, where the asker waits.
    SetTargetThread(PT_PREPROCESSING, own.handle());
  }
  void TearDown() override { SetTargetThread(PT_PREPROCESSING, platform::kNoHandle); }

  // A file that holds S-records, as a radio image does.
  static void WriteImage(const std::string& path, const std::string& text = "S00600004844521B\r\nS9030000FC\r\n") {
    // The default text is two S-record lines ending in CRLF.
    std::ofstream(path, std::ios::binary) << text;
  }
  // A zero timeout sees only jobs already posted. That is enough here because each request call
  // returns only after it has posted its job.
  void ExpectNothingQueued() { EXPECT_EQ(core.NextJob(std::chrono::milliseconds(0)), nullptr); }

  WorkingFolder folder;
  UserIoStandIn userIo;
  CoreRecorder core;
  platform::RegisteredQueue own;
  // Replies arrive on own.queue(), and each prompt names PT_PREPROCESSING as its reply target.
  CQueuePromptAsker asker{own.queue(), PT_PREPROCESSING};
  int answer = kAnswerOk;
};

TEST_F(FlashRequests, AutoEraseQueuesAFlashWithTheSettingsSectorsAndAsksNothing) {
  // With auto erase on, no prompt is asked and the job gets the settings' sectors.
  FlashImageFile(asker, "image.s19");
  auto job = core.NextJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->jobCode, WM_FLASH);
  EXPECT_EQ(job->device, 129);  // COM3
  // A local request sets senderFlagA and interactive to 1 and senderFlagB to 0.
  EXPECT_EQ(job->senderFlagB, 0);
  EXPECT_EQ(job->senderFlagA, 1);
  EXPECT_EQ(job->interactive, 1);
  auto* payload = job->payload.Get<FileJobPayload>();
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->imageFileName, "image.s19");
  EXPECT_EQ(payload->loadedImage, nullptr);
  EXPECT_EQ(payload->options.GetSectorList(), SettingsSectors());
  EXPECT_EQ(payload->options.GetIntParam(OPTION_OVERRIDE_CHECKSUM), 1);
  EXPECT_TRUE(userIo.Prompts().empty());
}

TEST_F(FlashRequests, UsbProtocolSendsTheFlashToEveryUsbDevice) {
  GetAppSettings().SetIntParam(OPTION_COMM_PROTOCOL, 1);
  FlashImageFile(asker, "image.s19");
  auto job = core.NextJob();
  ASSERT_NE(job, nullptr);
  // With the USB protocol, the job has no device assigned.
  EXPECT_EQ(job->device, DEVICE_UNASSIGNED);
}

TEST_F(FlashRequests, TheJobKeepsItsOptionsWhenTheSettingsChangeLater) {
  FlashImageFile(asker, "image.s19");
  // The job holds the options as they were when it was queued, so this later change does not reach
  // it.
  GetAppSettings().SetIntParam(OPTION_OVERRIDE_CHECKSUM, 0);
  auto job = core.NextJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->payload.Get<FileJobPayload>()->options.GetIntParam(OPTION_OVERRIDE_CHECKSUM), 1);
}

TEST_F(FlashRequests, WithoutAutoEraseTheAnswerDecides) {
  GetAppSettings().SetIntParam(OPTION_AUTO_ERASE_FLASH, 0);

  answer = kAnswerOk;
  // On OK, the job gets the list the dialog filled.
  FlashImageFile(asker, "a.s19");
  auto job = core.NextJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->payload.Get<FileJobPayload>()->options.GetSectorList(), DialogSectors());

  answer = kAnswerCancel;
  // Cancel returns quietly with nothing queued.
  EXPECT_NO_THROW(FlashImageFile(asker, "b.s19"));
  ExpectNothingQueued();

  answer = kAnswerNo;  // any answer but OK and abort queues nothing either
  EXPECT_NO_THROW(FlashImageFile(asker, "c.s19"));
  ExpectNothingQueued();

  answer = kAnswerAbort;
  // Abort is thrown on to the caller.
  EXPECT_THROW(FlashImageFile(asker, "d.s19"), QUILLON_EXCEPTION);
  ExpectNothingQueued();

  auto prompts = userIo.Prompts();
  // Each of the four answers came from a prompt that wanted a reply to the pre-processing target.
  ASSERT_EQ(prompts.size(), 4u);
  for (const auto& p : prompts) {
    EXPECT_EQ(p.kind, PROMPT_ERASE_SECTORS);
    EXPECT_EQ(p.replyTarget, PT_PREPROCESSING);
    EXPECT_EQ(p.wantReply, 1);
    EXPECT_NE(p.record, 0);
  }
}

TEST_F(FlashRequests, MessagesPostedWhileWaitingForTheAnswerStayQueuedInOrder) {
  GetAppSettings().SetIntParam(OPTION_AUTO_ERASE_FLASH, 0);
  // Messages posted while the asker waits must stay on the queue in their order; only the reply is
  // taken.
  userIo.SetAnswerer([this](const PromptSeen&) {
    PostToTarget<WM_COMM_CHECK>(PT_PREPROCESSING, 1);
    PostToTarget<WM_RESET_TARGET>(PT_PREPROCESSING, 2);
    return kAnswerOk;
  });
  FlashImageFile(asker, "image.s19");
  ASSERT_NE(core.NextJob(), nullptr);
  auto first = own.queue().TryGet();
  auto second = own.queue().TryGet();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->number, WM_COMM_CHECK);
  EXPECT_EQ(second->number, WM_RESET_TARGET);
}

TEST_F(FlashRequests, NobodyToAskIsAnAbort) {
  GetAppSettings().SetIntParam(OPTION_AUTO_ERASE_FLASH, 0);
  // With no user-I/O target the prompt cannot be asked, and that counts as an abort.
  SetTargetThread(PT_USER_IO, platform::kNoHandle);
  EXPECT_THROW(FlashImageFile(asker, "image.s19"), QUILLON_EXCEPTION);
  ExpectNothingQueued();
}

struct RecentCase {
  // A leading "@/" is replaced with the working folder.
  const char* path;
  // Whether the path becomes the head of the recent list.
  bool remembered;
  const char* folder;  // below the working folder; empty: unchanged
};

class FlashImageRecentFiles : public FlashRequests, public ::testing::WithParamInterface<RecentCase> {};

TEST_P(FlashImageRecentFiles, RecentFilesAndCurrentDirectory) {
  std::filesystem::create_directories(folder.Path() / "images" / "sub");
  const RecentCase& c = GetParam();
  std::string path = c.path;
  // The "@" is replaced and the slash kept, so "@/images/sub/app.s19" becomes the working folder's
  // path followed by "/images/sub/app.s19".
  if (path.rfind("@/", 0) == 0) path = folder.Path().string() + path.substr(1);
  WriteImage(path);

  // Every case queues a job, whether the path is remembered or not.
  FlashImageFile(asker, path);

  const std::string head = GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0);
  EXPECT_EQ(head, c.remembered ? path : "sentinel.s19");
  // An empty folder means the current directory must still be the working folder.
  const auto expectedDir = std::string(c.folder).empty() ? folder.Path() : folder.Path() / c.folder;
  EXPECT_EQ(std::filesystem::current_path(), expectedDir);
  auto job = core.NextJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->payload.Get<FileJobPayload>()->imageFileName, path);
}

// The table shows the rule. A path longer than four characters that ends in ".s19", in any case,
// is remembered, and only then does the current directory move to the file's folder. Other endings
// are queued but not remembered.
INSTANTIATE_TEST_SUITE_P(Table, FlashImageRecentFiles,
                         ::testing::Values(RecentCase{"@/images/sub/app.s19", true, "images/sub"},
                                           // A ".bin" in the list is sent to the smartphone when chosen
                                           // again: the radio's flash never puts one there.
                                           RecentCase{"@/images/APP.BIN", false, ""},
                                           RecentCase{"app.S19", true, ""},  // no folder: the directory stays
                                           RecentCase{"x.s19", true, ""},    // five characters
                                           RecentCase{".s19", false, ""},    // four characters or fewer
                                           RecentCase{"@/images/app.s", false, ""},
                                           RecentCase{"@/images/app.hex", false, ""}));

TEST_F(FlashRequests, BackslashFoldersCountToo) {
  std::filesystem::create_directories(folder.Path() / "win");
  // Forward slash and backslash both count as folder separators.
  const std::string path = folder.Path().string() + "/win\\app.s19";
  WriteImage(path);
  FlashImageFile(asker, path);
  EXPECT_EQ(std::filesystem::current_path(), folder.Path() / "win");
}

// The radio's loader reads S-records only: anything else is refused with a
// line that says so before a job starts, and is not remembered; a file that
// does not open is left to the job, which names it.
TEST_F(FlashRequests, AFileThatIsNotSRecordsIsRefusedAndNotRemembered) {
  const std::string bin = (folder.Path() / "phone.bin").string();
  WriteImage(bin, std::string("\x7f"
                              "ELF\x01\x02\x00\x00binary",
                              14));
  // Named .s19, but the file holds no records.
  const std::string text = (folder.Path() / "notes.s19").string();
  WriteImage(text, "\n\nthis is not a record\n");
  // Each file is refused before a job is queued and before the recent list changes.
  for (const std::string& path : {bin, text}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(FlashImageFile(asker, path), QUILLON_EXCEPTION);
    ExpectNothingQueued();
    EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0), "sentinel.s19");
  }
  const std::string missing = (folder.Path() / "gone.s19").string();
  FlashImageFile(asker, missing);
  EXPECT_NE(core.NextJob(), nullptr);
}

TEST_F(FlashRequests, ATemporaryImageIsNotRememberedAndItsJobHoldsIt) {
  auto hold = std::make_shared<int>(1);
  std::weak_ptr<int> watch = hold;
  // With these extras, the path is not remembered, the job keeps the holder's shared pointer, and
  // the two notes are carried in the payload.
  FlashImageFile(asker, "cp.s19", FlashImageExtras{false, hold, "ended well", "cancelled", {}});
  // Once the test drops its own copy, only the queued job keeps the holder alive, until the job is
  // reset.
  hold.reset();
  EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0), "sentinel.s19");
  auto job = core.NextJob();
  ASSERT_NE(job, nullptr);
  EXPECT_FALSE(watch.expired());
  const auto* payload = job->payload.Get<FileJobPayload>();
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->finishedNote, "ended well");
  EXPECT_EQ(payload->cancelledNote, "cancelled");
  job.reset();
  EXPECT_TRUE(watch.expired());
}

TEST_F(FlashRequests, SmartphoneFileGoesToTheSmartphoneWithTheSettingsSectors) {
  std::filesystem::create_directories(folder.Path() / "phone");
  const std::string bin = folder.Path().string() + "/phone/DATA.BIN";
  // A smartphone file ending in ".BIN" is remembered, and its folder becomes the current
  // directory.
  FlashSmartphoneFile(bin);
  EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0), bin);
  EXPECT_EQ(std::filesystem::current_path(), folder.Path() / "phone");

  // A path without ".bin" is still queued, but the recent list keeps the earlier head.
  FlashSmartphoneFile("notes.txt");
  EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0), bin);

  // Jobs arrive in call order, each sent to the smartphone with the settings' sectors and no
  // prompt.
  for (const char* expected : {bin.c_str(), "notes.txt"}) {
    auto job = core.NextJob();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->jobCode, WM_RALIX_FLASH_FILE);
    EXPECT_EQ(job->device, DEVICE_SMARTPHONE);
    EXPECT_EQ(job->senderFlagA, 1);
    EXPECT_EQ(job->interactive, 1);
    auto* payload = job->payload.Get<FileJobPayload>();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->imageFileName, expected);
    EXPECT_EQ(payload->options.GetSectorList(), SettingsSectors());
  }
  EXPECT_TRUE(userIo.Prompts().empty());
}

// A smartphone file with no smartphone in the list is refused before
// anything is queued or remembered; with one it goes on as before.
TEST_F(FlashRequests, ASmartphoneFileWithoutASmartphoneIsRefusedAndNotRemembered) {
  const std::string bin = (folder.Path() / "phone.bin").string();
  // The second argument lists the smartphone devices; an empty list is refused with an exception.
  EXPECT_THROW(FlashSmartphoneFile(bin, [] { return std::vector<int>{}; }), QUILLON_EXCEPTION);
  ExpectNothingQueued();
  EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0), "sentinel.s19");
  // With one device in the list, the same file goes on and is remembered.
  FlashSmartphoneFile(bin, [] { return std::vector<int>{4}; });
  EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0), bin);
  auto job = core.NextJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->jobCode, WM_RALIX_FLASH_FILE);
}

}  // namespace
