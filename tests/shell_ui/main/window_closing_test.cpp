// Closing the window: at once when nothing runs; while jobs run, a question
// first (Keep Working is the default), and a quit that cancels every
// running job before the threads end and says so in the log. A radio left
// partly updated is asked about too, and its kept update comes back at start.
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

#include "engine/core/device_event.h"
#include "main_window_fixture.h"
#include "shell/grid/main_commands.h"
#include "shell/ui/grid/device_grid_view.h"
#include "shell/update/kept_update.h"
#include "shell/update/update_sessions.h"

namespace maintest {
namespace {

// Base fixture for the closing tests: Busy makes a device's job count as running, Question finds
// the close question only while it is shown, and CancelsToCore reads what closing sent to the core
// thread.
class ClosingTest : public MainWindowTest {
 protected:
  void Busy(DeviceNumber device) {
    // Posts a flash-progress record (1 started, 1 queued, 40 percent) and flushes it, so the row
    // is mid-job before close() is tried; a device without it stays idle and closing does not ask
    // about it.
    ASSERT_TRUE(platform::PostWindowMessage<WM_DEVICE_STATUS>(
        window->Handle(), MakeDeviceStatusRecord(EVENT_FLASH_PROGRESS, device, 1, 1, 40)));
    FlushWindow();
  }
  QMessageBox* Question() {
    QMessageBox* box = window->findChild<QMessageBox*>("closeQuestion");
    // A box that was answered and hidden reads as nullptr, which is what the PumpUntil checks
    // after each click wait for.
    return box != nullptr && box->isVisible() ? box : nullptr;
  }
  // The core thread's cancels, in order.
  std::vector<platform::WParam> CancelsToCore() {
    std::vector<platform::WParam> devices;
    // Drain empties the core queue, so each call sees only what was posted since the previous
    // drain; messages other than WM_CANCEL_DEVICE are thrown away with it.
    for (const platform::Message& m : Drain(core)) {
      if (m.number == WM_CANCEL_DEVICE) devices.push_back(m.wParam);
    }
    return devices;
  }
};

// An update of COM1 kept from an earlier run: cp.s19 written, lp.s19 erased
// and partly written, su.s19 not written.
class UnfinishedUpdateTest : public ClosingTest {
 protected:
  void SetUp() override {
    ClosingTest::SetUp();
    // Clears any update a previous test registered before this one's kept update is saved.
    ForgetUpdates();
    UseFolderWithProduct();
    // Protocol 0 is RS232, so start-up lists the COM1 row that the kept update belongs to.
    GetAppSettings().SetIntParam(OPTION_COMM_PROTOCOL, 0);
    KeptUpdate kept;
    kept.device = DEVICE_FIRST_COM;
    kept.radio = {"56312E30302E3030", "4E383231"};
    kept.update = {"56312E30312E3030", "4E383231"};
    // Only cp.s19 is Written, so both the log line and the question name lp.s19 and su.s19 as
    // missing, even though lp.s19 was partly written.
    kept.images = {{"cp.s19", ImageStage::Written, true, true, {}},
                   {"lp.s19", ImageStage::Writing, true, true, {}},
                   {"su.s19", ImageStage::Waiting, false, true, {}}};
    kept.fingerprint = RadioFingerprint{{{0x10012000, 0x10013FFF}}, 0x1234};
    ASSERT_TRUE(SaveKeptUpdate(kept));
  }
  void TearDown() override {
    // Clears the update registered at start before the base tear-down, so the next test does not
    // see a radio left partly updated.
    ForgetUpdates();
    ClosingTest::TearDown();
  }
};

TEST_F(UnfinishedUpdateTest, TheNextStartShowsTheRowWithRetryAndClosingAsksFirst) {
  Open();
  // The kept update is read back in during the start-up steps that this message runs, not when the
  // window opens.
  PostToWindow(WM_STARTUP_CONTINUE);
  FlushWindow();
  const int row = window->Grid().FindGridRow(DEVICE_FIRST_COM);
  ASSERT_GE(row, 0);
  EXPECT_EQ(window->Grid().Row(row).progressText, "Update unfinished");
  ASSERT_NE(window->GridView()->RetryButton(row), nullptr);
  EXPECT_TRUE(window->GridView()->RetryButton(row)->isVisible());
  EXPECT_TRUE(window->GridView()->RetryButton(row)->isEnabled());
  bool told = false;
  // told stays true once any log line matches the expected one exactly.
  for (const std::string& line : LogLines()) {
    told = told || line ==
                       "COM1> The update to firmware version V1.01.00 was left unfinished when the program last "
                       "ended: the radio does not hold lp.s19 and su.s19: press Retry on the COM1 row to finish it";
  }
  EXPECT_TRUE(told);

  // Nothing runs, but the radio is left partly updated: closing asks.
  window->close();
  QMessageBox* box = Question();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text().toStdString(),
            "The update of COM1 to firmware version V1.01.00 is unfinished: the radio is left without the language "
            "image lp.s19 and the firmware image su.s19: it may not start. The update is kept in the working folder: "
            "when the program starts again, Retry on the COM1 row finishes it.");
  auto* keep = box->findChild<QPushButton*>("closeQuestionKeepWorking");
  ASSERT_NE(keep, nullptr);
  // Keep Working is the default button, so pressing Enter leaves the radio and the window as they
  // are.
  EXPECT_EQ(box->defaultButton(), keep);
  auto* quit = box->findChild<QPushButton*>("closeQuestionQuit");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->text().toStdString(), "&Quit");
  keep->click();
  EXPECT_TRUE(PumpUntil([&] { return Question() == nullptr; }));
  EXPECT_TRUE(window->isVisible());
  // The Retry reads the radio back first.
  Drain(pre);
  window->GridView()->RetryButton(row)->click();
  FlushWindow();
  // pre was drained before the click, so exactly one message is expected: the WM_FINISH_UPDATE
  // that the Retry posts.
  const auto posted = Drain(pre);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].number, WM_FINISH_UPDATE);
  // Posting the finish leaves the kept update's files in the working folder.
  EXPECT_TRUE(std::filesystem::exists(KeptUpdateFolder(DEVICE_FIRST_COM) / "update.txt"));
}

TEST_F(ClosingTest, WithNothingRunningTheWindowEndsAtOnce) {
  Open();
  // Device 3 is attached but never made busy, so there is neither a question nor a cancel.
  Attach(3);
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Question(), nullptr);
  EXPECT_TRUE(CancelsToCore().empty());
}

TEST_F(ClosingTest, WhileAJobRunsItAsksAndKeepWorkingIsTheDefault) {
  Open();
  Attach(3);
  Busy(3);
  window->close();
  QMessageBox* box = Question();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(window->isVisible());
  // With one device the text is singular and names it; compare the plural form with two devices
  // below.
  EXPECT_EQ(box->text(), "A job is running on 1 device (USB3).");
  EXPECT_EQ(box->informativeText(), "Cancel the jobs and quit, or keep working?");
  auto* keep = box->findChild<QPushButton*>("closeQuestionKeepWorking");
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(box->defaultButton(), keep);
  // Escape also keeps working, so closing the box by key never cancels jobs.
  EXPECT_EQ(box->escapeButton(), keep);
  keep->click();
  EXPECT_TRUE(PumpUntil([&] { return Question() == nullptr; }));
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(CancelsToCore().empty());
  // rfind with position 0 is a prefix test: no "Quit:" line may be logged after Keep Working.
  for (const std::string& line : LogLines()) EXPECT_EQ(line.rfind("Quit:", 0), std::string::npos) << line;
}

TEST_F(ClosingTest, QuitCancelsEveryRunningJobLogsItAndEnds) {
  Open();
  Attach(3);
  // Device 8 stays idle, so the question counts only USB3 and COM1.
  Attach(8);
  PostToWindow(WM_DEVICE_ATTACHED, DEVICE_FIRST_COM, 0);
  FlushWindow();
  Busy(3);
  Busy(DEVICE_FIRST_COM);
  window->close();
  QMessageBox* box = Question();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Jobs are running on 2 devices (USB3, COM1).");
  // Clears earlier core messages so CancelsToCore sees only the cancels the Quit sends.
  Drain(core);
  auto* quit = box->findChild<QPushButton*>("closeQuestionQuit");
  ASSERT_NE(quit, nullptr);
  quit->click();
  EXPECT_TRUE(PumpUntil([&] { return !window->isVisible(); }));
  // The cancels follow the order in which the question lists the devices.
  EXPECT_EQ(CancelsToCore(), (std::vector<platform::WParam>{3, DEVICE_FIRST_COM}));
  const auto lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Quit: cancelling the jobs running on 2 devices (USB3, COM1)"),
            lines.end());
}

TEST_F(ClosingTest, ExitAsksTooAndASecondCloseRaisesTheSameQuestion) {
  Open();
  Attach(3);
  Busy(3);
  // The Exit command raises the same question as the window's close button.
  window->OnCommand(ID_EXIT);
  QMessageBox* box = Question();
  ASSERT_NE(box, nullptr);
  window->close();
  // A close while the question is already open reuses it and never opens a second box.
  EXPECT_EQ(window->findChildren<QMessageBox*>("closeQuestion").size(), 1u);
  box->findChild<QPushButton*>("closeQuestionQuit")->click();
  EXPECT_TRUE(PumpUntil([&] { return !window->isVisible(); }));
  EXPECT_EQ(CancelsToCore(), (std::vector<platform::WParam>{3}));
}

}  // namespace
}  // namespace maintest
