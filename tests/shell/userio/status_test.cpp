#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "user_io_fixture.h"

namespace shell_test {
namespace {

class StatusTest : public UserIoFixture {
 protected:
  void SetUp() override {
    WriteDefaultProduct();
    Start();
  }
};

struct Step {
  std::int32_t state;
  const char* text;
};

struct StatusCase {
  const char* name;
  std::vector<Step> reports;
  const char* resetArgument;  // nullptr: no reset
  const char* expected;
  // The reports after a STATUS that showed the first ones, before the reset.
  std::vector<Step> unseen = {};
  bool shownBeforeReset = true;
};

class StatusTable : public StatusTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTable, AnswersTheHeldStatus) {
  for (const Step& step : GetParam().reports) Report(step.state, step.text);
  if (GetParam().shownBeforeReset) Status();
  for (const Step& step : GetParam().unseen) Report(step.state, step.text);
  if (GetParam().resetArgument) Query(QUERY_STATUS, GetParam().resetArgument);
  EXPECT_EQ(Status(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, StatusTable,
    ::testing::Values(
        StatusCase{"BusyReplacesIdle", {{STATUS_BUSY, "Flashing 40%"}}, nullptr, "BUSY \"Flashing 40%\""},
        StatusCase{"DoneAfterBusy",
                   {{STATUS_BUSY, "x"}, {STATUS_DONE, "Processing Complete"}},
                   nullptr,
                   "DONE \"Processing Complete\""},
        StatusCase{"ErrorIsSticky",
                   {{STATUS_ERROR, "Link lost"}, {STATUS_DONE, "Processing Complete"}},
                   nullptr,
                   "ERROR \"Link lost\""},
        StatusCase{"ResetInAnyCase", {{STATUS_ERROR, "Link lost"}}, "rEsEt", "IDLE \"Status reset to idle\""},
        StatusCase{"ReportsCountAgainAfterReset", {{STATUS_ERROR, "e"}}, "RESET", "IDLE \"Status reset to idle\""},
        StatusCase{"OtherArgumentsDoNotReset", {{STATUS_ERROR, "e"}}, "restart", "ERROR \"e\""},
        // A reset clears only the failure a reply showed; the next one is
        // shown then, also one that came after the STATUS.
        StatusCase{"ResetClearsOnlyTheShownFailure",
                   {{STATUS_ERROR, "COM1> a"}, {STATUS_ERROR, "COM2> b"}},
                   "RESET",
                   "ERROR \"COM2> b\""},
        StatusCase{"AFailureAfterTheStatusOutlivesTheReset",
                   {{STATUS_ERROR, "USB3> a"}},
                   "RESET",
                   "ERROR \"COM2> b\"",
                   {{STATUS_ERROR, "COM2> b"}}},
        StatusCase{"AResetBeforeAnyStatusClearsNothing", {{STATUS_ERROR, "e"}}, "RESET", "ERROR \"e\"", {}, false},
        StatusCase{"DoneNeverHidesAHeldFailure",
                   {{STATUS_ERROR, "COM1> a"}, {STATUS_ERROR, "COM2> b"}},
                   "RESET",
                   "ERROR \"COM2> b\"",
                   {{STATUS_DONE, "Processing Complete"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusTest, ResetCancelsTheErrorRowsOfTheWindow) {
  mainWindow.TakeAll();
  Query(QUERY_STATUS, "reset");
  EXPECT_EQ(WindowMessages(), std::vector<std::uint32_t>{WM_RESET_ALL_ROWS});
  Report(STATUS_BUSY, "again");
  EXPECT_EQ(Status(), "BUSY \"again\"");
}

// The reset tells the core which device failure the client was shown, so
// that only that device's work is cancelled; none when it was shown none.
TEST_F(StatusTest, ResetNamesTheFailureTheReplyShowed) {
  auto fail = [this](std::int64_t failure, const char* text) { Report(STATUS_ERROR, text, failure); };
  fail(7, "USB3> refused");
  EXPECT_EQ(Status(), "ERROR \"USB3> refused\"");
  fail(8, "COM2> never started");
  EXPECT_EQ(Query(QUERY_STATUS, "RESET"), "ERROR \"COM2> never started\"");
  EXPECT_EQ(coreReset.shownFailure.load(), 7);
  EXPECT_EQ(Query(QUERY_STATUS, "RESET"), "IDLE \"Status reset to idle\"");
  EXPECT_EQ(coreReset.shownFailure.load(), 8);
  EXPECT_EQ(Query(QUERY_STATUS, "RESET"), "IDLE \"Status reset to idle\"");
  EXPECT_EQ(coreReset.shownFailure.load(), 0);
}

void Post(RunEventKind kind, DeviceNumber device = DEVICE_INDEPENDENT, std::int64_t number = 0) {
  PostToTarget<WM_RUN_EVENT>(PT_USER_IO, std::make_unique<RunEvent>(kind, device, std::string(), number));
}

// A DELETE is work from its query on: BUSY until its entry has ended.
TEST_F(StatusTest, DeleteIsBusyFromItsQueryOnUntilItsEntryEnds) {
  EXPECT_EQ(Query(QUERY_DELETE, "old.s19"), "");
  EXPECT_EQ(Status(), "BUSY \"Job queued\"");
  Post(RunEventKind::WorkQueued);
  Post(RunEventKind::LineTaken);
  EXPECT_EQ(Status(), "BUSY \"Job queued\"");
  Post(RunEventKind::WorkEnded, DEVICE_INDEPENDENT, 1);
  EXPECT_EQ(Status(), "DONE \"Processing Complete\"");
}

// Script downloads run one after another on a thread of their own; each
// ends with its line's DONE, as the real download does. Each waits for the
// test to let it end.
class StatusWhileDownloadingTest : public UserIoFixture {
 protected:
  void SetUp() override {
    WriteDefaultProduct();
    seams.downloadProductFiles = [this](bool) {
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_ >= started_; });
      Post(RunEventKind::DownloadSucceeded);
    };
    Start();
  }
  // The downloads end before the members they wait on go.
  void TearDown() override {
    Release(100);
    Stop();
  }
  void Release(int downloads) {
    std::lock_guard lock(mutex_);
    released_ = downloads;
    changed_.notify_all();
  }
  int Started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int released_ = 0;
};

// The first of two downloads, or the script around them, ending well is not
// the end of the work while the second still runs.
TEST_F(StatusWhileDownloadingTest, DoneWaitsForTheLastScriptDownload) {
  PostToTarget<WM_DOWNLOAD_PRODUCT_FILES>(PT_USER_IO, 1);
  PostToTarget<WM_DOWNLOAD_PRODUCT_FILES>(PT_USER_IO, 1);
  EXPECT_EQ(Status(), "BUSY \"Downloading the latest QLP files\"");
  Release(1);
  // The second starts only after the first's end was posted, so the next
  // STATUS is answered after the user-I/O thread has counted that end.
  ASSERT_TRUE(WaitUntil([&] { return Started() == 2; }));
  EXPECT_EQ(Status(), "BUSY \"Downloading the latest QLP files\"");
  Post(RunEventKind::ScriptStarted);
  Post(RunEventKind::ScriptEnded, DEVICE_INDEPENDENT, 1);  // the script's own end
  EXPECT_EQ(Status(), "BUSY \"Downloading the latest QLP files\"");
  Release(2);
  EXPECT_TRUE(WaitForStatus("DONE \"Processing Complete\""));
}

TEST_F(StatusTest, AnErrorWithoutTextTakesTheLastErrorLineWithItsSentencesOnLines) {
  Log("USB2> Error> Flash failed. Check the cable.");
  Report(STATUS_ERROR, "");
  EXPECT_EQ(Status(), "ERROR \"Error> Flash failed\r\nCheck the cable.\"");
}

TEST_F(StatusTest, EveryWrittenLineGoesToTheWindowsStatusBarInOrder) {
  Log("USB2> Flashing radio.s19");
  Log("USB2> Error> Flash failed. Check the cable.");
  Flush();
  const auto lines = window->LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "USB2> Flashing radio.s19");
  EXPECT_EQ(lines.back(), "USB2> Error> Flash failed. Check the cable.");
  EXPECT_NE(LogText().find("USB2> Error> Flash failed. Check the cable."), std::string::npos);
}

TEST_F(StatusTest, AnErrorWithoutTextAndWithoutALogIsUndefined) {
  Flush();
  std::filesystem::remove(dir.File("Vexa20 Flash.log"));
  Report(STATUS_ERROR, "");
  EXPECT_EQ(Status(), "ERROR \"Error> undefined Quillon error\"");
}

TEST_F(StatusTest, ATitleTextMakesTheStatusBusyWhenIdle) {
  PostToTarget<WM_STATUS_TEXT>(PT_USER_IO, std::make_unique<std::string>("Flashing radio.s19"), 3);
  EXPECT_TRUE(WaitForStatus("BUSY \"3 Flashing radio.s19\""));
  const auto titles = window->Titles();
  // Shown at once without the new prefix, then with it by the idle pass.
  const auto first = std::find(titles.begin(), titles.end(), "Flashing radio.s19");
  ASSERT_NE(first, titles.end());
  EXPECT_NE(std::find(first, titles.end(), "3 Flashing radio.s19"), titles.end());
  EXPECT_EQ(titles.back(), "3 Flashing radio.s19");
}

TEST_F(StatusTest, RefreshTitleEndsTheBusyTitle) {
  PostToTarget<WM_STATUS_TEXT>(PT_USER_IO, std::make_unique<std::string>("Working"), 1);
  ASSERT_TRUE(WaitForStatus("BUSY \"Working\""));
  PostToTarget<WM_REFRESH_TITLE>(PT_USER_IO);
  Report(STATUS_DONE, "Processing Complete");
  EXPECT_EQ(Status(), "DONE \"Processing Complete\"");
  EXPECT_EQ(window->Titles().back(), "Vexa20 Flash");
}

TEST_F(StatusTest, ATitleTextDoesNotEndAnError) {
  Report(STATUS_ERROR, "bad");
  PostToTarget<WM_STATUS_TEXT>(PT_USER_IO, std::make_unique<std::string>("Working"), 0);
  Flush();
  EXPECT_EQ(Status(), "ERROR \"bad\"");
}

TEST_F(StatusTest, AlwaysOnTopFollowsTheOption) {
  settings.SetIntParam(OPTION_ALWAYS_ON_TOP, 0);
  PostToTarget<WM_APPLY_ALWAYS_ON_TOP>(PT_USER_IO);
  Flush();
  settings.SetIntParam(OPTION_ALWAYS_ON_TOP, 1);
  PostToTarget<WM_APPLY_ALWAYS_ON_TOP>(PT_USER_IO);
  Flush();
  EXPECT_EQ(window->OnTop(), (std::vector<bool>{false, true}));
}

TEST_F(StatusTest, TheIdleGuardDropsALogAboveOneMebibyte) {
  Flush();
  std::filesystem::resize_file(dir.File("Vexa20 Flash.log"), 1048577);
  Log("wakes the thread");  // written to the big file; the idle pass after it drops the file
  EXPECT_TRUE(WaitUntil([&] { return !dir.Exists("Vexa20 Flash.log"); }));
  Log("fresh");
  Flush();
  const std::string text = LogText();
  EXPECT_LT(text.size(), 1000u);
  EXPECT_NE(text.find("] fresh\n"), std::string::npos);
}

}  // namespace
}  // namespace shell_test
