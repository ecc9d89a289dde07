/*
 * Tests what the pre-processing thread does with a list of paths posted as WM_FILES_DROPPED. An
 * image becomes a flash job whose file name runs through the fixture's shortcut expansion, which
 * appends ".target", while the recent files remember the path as dropped. With auto erase off, one
 * image opens the sector dialog and several images ask to enable auto erase. .bin files become
 * WM_RALIX_FLASH_FILE jobs and .s files WM_ORVIX_FLASH jobs. .xml files are copied into the
 * working directory, with a question before an existing one is replaced.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "preproc_fixture.h"

namespace preproc_test {
namespace {

// Binary mode keeps the bytes exactly as given, so later reads compare them whole.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DroppedFiles : public PreprocFixture {
 protected:
  void SetUp() override {
    PreprocFixture::SetUp();
    // A folder apart from the working directory, so menu files dropped from there must be copied
    // in.
    std::filesystem::create_directories(outside());
  }
  std::filesystem::path outside() const { return folder.Path() / "elsewhere"; }
  // Hands the thread ownership of the path list; a failed ASSERT inside this void helper ends only
  // the helper, not the test.
  void Drop(std::vector<std::string> paths) {
    ASSERT_TRUE(
        PostToTarget<WM_FILES_DROPPED>(PT_PREPROCESSING, std::make_unique<std::vector<std::string>>(std::move(paths))));
  }
};

TEST_F(DroppedFiles, OneImageWithAutoEraseOffAsksForTheSectors) {
  GetAppSettings().SetIntParam(OPTION_AUTO_ERASE_FLASH, 0);
  // Answer 1 to the sector dialog makes the fixture fill its record with DialogSectors, which the
  // job then carries.
  Answer({1});
  StartThread();
  Drop({"/images/app.s19"});
  auto jobs = FlushJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]->jobCode, WM_FLASH);
  EXPECT_EQ(jobs[0]->device, kSelectedCom);
  auto* payload = jobs[0]->payload.Get<FileJobPayload>();
  EXPECT_EQ(payload->imageFileName, "/images/app.s19.target");  // through the shortcut expansion
  EXPECT_EQ(payload->options.GetSectorList(), DialogSectors());
  // The recent file is the path as dropped, before expansion.
  EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0), "/images/app.s19");
  EXPECT_TRUE(userIo.WaitLog("/images/app.s19 dragged & dropped into Quillon"));
  EXPECT_EQ(userIo.PromptKinds(), std::vector<int>{PROMPT_ERASE_SECTORS});
}

TEST_F(DroppedFiles, OneImageWhoseSectorDialogIsCancelledQueuesNothing) {
  GetAppSettings().SetIntParam(OPTION_AUTO_ERASE_FLASH, 0);
  Answer({2});
  StartThread();
  Drop({"/images/app.s19"});
  EXPECT_TRUE(FlushJobs().empty());
  // Cancelling the dialog also skips the drop's log line; FlushUserIo makes sure every log has
  // arrived before counting.
  FlushUserIo();
  EXPECT_EQ(userIo.CountLogs("dragged & dropped"), 0u);
}

TEST_F(DroppedFiles, TwoImagesWithAutoEraseOffAskToEnableIt) {
  GetAppSettings().SetIntParam(OPTION_AUTO_ERASE_FLASH, 0);
  // Two images ask to enable auto erase instead. This answer enables it, so both jobs take the
  // settings' sectors and the last image heads the recent files.
  Answer({6});
  StartThread();
  Drop({"/images/a.s19", "/images/b.hex"});
  auto jobs = FlushJobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto& job : jobs) {
    EXPECT_EQ(job->jobCode, WM_FLASH);
    EXPECT_EQ(job->payload.Options()->GetSectorList(), ProductSectors());
  }
  EXPECT_EQ(userIo.PromptKinds(), std::vector<int>{PROMPT_ENABLE_AUTO_ERASE});
  EXPECT_EQ(GetAppSettings().GetIntParam(OPTION_AUTO_ERASE_FLASH), 1);
  EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0), "/images/b.hex");
}

TEST_F(DroppedFiles, TwoImagesRefusedAutoEraseQueueNothingAndWaitForTheErrorBox) {
  GetAppSettings().SetIntParam(OPTION_AUTO_ERASE_FLASH, 0);
  // The refusal is followed by an error prompt, which takes the second value.
  Answer({7, 1});
  StartThread();
  Drop({"/images/a.s19", "/images/b.s19"});
  EXPECT_TRUE(FlushJobs().empty());
  const auto prompts = userIo.Prompts();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1].kind, PROMPT_ERROR);
  EXPECT_EQ(prompts[1].wantReply, 1);  // the drop waits for the error box
}

// The radio's loader reads S-records only: a dropped radio image that is
// not is refused with a line that says so and the error box, queues
// nothing and is not remembered.
TEST_F(DroppedFiles, ARadioImageThatIsNotSRecordsIsRefusedAsSuch) {
  // Only the file behind the expanded name is read, and it holds bytes that are not S-records.
  const std::string image = (folder.Path() / "dump.hex").string();
  // The file the drop's shortcut expansion leads to.
  std::ofstream(image + ".target", std::ios::binary) << std::string("\x00\x01\x02binary", 9);
  Answer({1});
  StartThread();
  Drop({image});
  EXPECT_TRUE(FlushJobs().empty());
  EXPECT_TRUE(userIo.WaitLog(image + " is not an S-record file"));
  FlushUserIo();
  ASSERT_EQ(userIo.Prompts().size(), 1u);
  EXPECT_EQ(userIo.Prompts()[0].kind, PROMPT_ERROR);
  EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0), "sentinel.hex");
}

TEST_F(DroppedFiles, UsbModeSendsBinFilesToTheSmartphoneAndImagesToEveryUsbDevice) {
  // Protocol 1 is USB mode. The .BIN file, matched whatever its case, goes to the smartphone, and
  // the image goes to no assigned device.
  GetAppSettings().SetIntParam(OPTION_COMM_PROTOCOL, 1);
  StartThread();
  Drop({"/phone/data.BIN", "/images/app.s19"});
  auto jobs = FlushJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]->jobCode, WM_RALIX_FLASH_FILE);
  EXPECT_EQ(jobs[0]->device, DEVICE_SMARTPHONE);
  EXPECT_EQ(jobs[0]->payload.Get<FileJobPayload>()->imageFileName, "/phone/data.BIN.target");
  EXPECT_EQ(jobs[1]->jobCode, WM_FLASH);
  EXPECT_EQ(jobs[1]->device, DEVICE_UNASSIGNED);
  // The smartphone file never enters the recent files.
  EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0), "/images/app.s19");
  // The image pushes the older recent file down to the second slot.
  EXPECT_EQ(GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 1), "sentinel.hex");
}

TEST_F(DroppedFiles, Rs232SendsBinFilesToTheSelectedPort) {
  // The fixture's protocol 0 is RS232, where a .bin file goes to the selected serial port's
  // device.
  StartThread();
  Drop({"/phone/data.bin"});
  auto jobs = FlushJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]->jobCode, WM_RALIX_FLASH_FILE);
  EXPECT_EQ(jobs[0]->device, kSelectedCom);
}

TEST_F(DroppedFiles, GpsChipImagesNeedRs232AndStopTheRestOtherwise) {
  StartThread();
  Drop({"/gps/chip.s", "/gps/CHIP.S"});  // ".S" is no GPS-chip image: a plain flash
  auto jobs = FlushJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]->jobCode, WM_ORVIX_FLASH);
  EXPECT_EQ(jobs[0]->device, kSelectedCom);
  EXPECT_EQ(jobs[1]->jobCode, WM_FLASH);

  // Over USB the .s file is refused and the drop stops there: the image before it is queued, the
  // one after it is not.
  GetAppSettings().SetIntParam(OPTION_COMM_PROTOCOL, 1);
  Drop({"/images/first.s19", "/gps/chip.s", "/images/after.s19"});
  jobs = FlushJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]->payload.Get<FileJobPayload>()->imageFileName, "/images/first.s19.target");
  EXPECT_TRUE(userIo.WaitLog("Error> Orvix Flash is only available in RS232 mode"));
}

TEST_F(DroppedFiles, AnExistingMenuFileAnsweredNoIsSkippedAndTheRestProcessed) {
  WriteText(folder.Path() / "menu.xml", "old");
  WriteText(outside() / "menu.xml", "new");
  WriteText(outside() / "fresh.XML", "fresh");
  // The overwrite question is answered 7 here, and the old menu.xml is kept. fresh.XML has no copy
  // in the working directory, so it is copied without a question.
  dialogs->boxAnswer = 7;
  StartThread();
  Drop({(outside() / "menu.xml").string(), "/images/app.s19", (outside() / "fresh.XML").string()});
  auto jobs = FlushJobs();
  // The skipped menu file does not stop the rest: the image still queues.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]->payload.Get<FileJobPayload>()->imageFileName, "/images/app.s19.target");
  EXPECT_EQ(ReadText(folder.Path() / "menu.xml"), "old");
  EXPECT_EQ(ReadText(folder.Path() / "fresh.XML"), "fresh");
  EXPECT_EQ(dialogs->boxes, std::vector<std::string>{"File already exists. Overwrite it?"});
  // A copy sends a custom-menu reload to the user-I/O thread.
  ASSERT_TRUE(userIo.WaitMessage(WM_RELOAD_CUSTOM_MENU));
  EXPECT_TRUE(userIo.WaitLog("Copying " + (outside() / "fresh.XML").string() + " to the Quillon directory as " +
                             (folder.Path() / "fresh.XML").string() + "."));
  FlushUserIo();
  // Menu files are copied, not flashed, so they get no dragged-and-dropped log line.
  EXPECT_EQ(userIo.CountLogs("menu.xml dragged"), 0u);
}

TEST_F(DroppedFiles, AnExistingMenuFileAnsweredYesIsReplaced) {
  WriteText(folder.Path() / "menu.xml", "old");
  WriteText(outside() / "menu.xml", std::string(20000, 'x'));
  // Answered 6, the old file is replaced; the 20000-byte file is compared whole.
  dialogs->boxAnswer = 6;
  StartThread();
  Drop({(outside() / "menu.xml").string()});
  EXPECT_TRUE(FlushJobs().empty());
  ASSERT_TRUE(userIo.WaitMessage(WM_RELOAD_CUSTOM_MENU));
  EXPECT_EQ(ReadText(folder.Path() / "menu.xml"), std::string(20000, 'x'));
}

TEST_F(DroppedFiles, AMenuFileDroppedOntoItselfKeepsItsContentAndAsksNothing) {
  WriteText(folder.Path() / "menu.xml", "<content/>");
  GetAppSettings().SetIntParam(OPTION_AUTO_ERASE_FLASH, 0);
  dialogs->boxAnswer = 6;
  StartThread();
  // Source and destination are the same file, so no question is asked and the content stays as it
  // was.
  Drop({(folder.Path() / "menu.xml").string()});
  EXPECT_TRUE(FlushJobs().empty());
  FlushUserIo();
  EXPECT_EQ(ReadText(folder.Path() / "menu.xml"), "<content/>");
  EXPECT_TRUE(dialogs->boxes.empty());
  // Only menu files: nothing about auto erase is asked.
  EXPECT_TRUE(userIo.Prompts().empty());
}

TEST_F(DroppedFiles, AMenuFileThatCannotBeReadIsReported) {
  StartThread();
  const std::string missing = (outside() / "missing.xml").string();
  // The failed copy stops the drop: the image after the missing file is not queued, and no file is
  // left behind.
  Drop({missing, "/images/app.s19"});
  EXPECT_TRUE(FlushJobs().empty());
  EXPECT_TRUE(
      userIo.WaitLog("Error> Unable to copy " + missing + " to " + (folder.Path() / "missing.xml").string() + "."));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing.xml"));
}

TEST_F(DroppedFiles, PathsAreTakenWhole) {
  // A directory name of 300 characters; the job's file name must keep the whole path.
  const std::string longPath = "/images/" + std::string(300, 'd') + "/app.s19";
  StartThread();
  Drop({longPath});
  auto jobs = FlushJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]->payload.Get<FileJobPayload>()->imageFileName, longPath + ".target");
}

}  // namespace
}  // namespace preproc_test
