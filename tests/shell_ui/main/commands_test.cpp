// Commands of the main window: what each posts, the rule for several
// devices, and Flash Software waiting for its read-back.
#include <QAction>
#include <QTimer>
#include <QToolBar>
#include <csignal>

#include "engine/core/device_event.h"
#include "engine/core/kernel_error_code.h"
#include "engine/core/prompt_request.h"
#include "engine/core/status_report.h"
#include "main_window_fixture.h"
#include "shell/grid/main_commands.h"
#include "shell/preproc/reverse_flash_request.h"
#include "shell/prompt/prompt_call.h"

namespace maintest {
namespace {

struct PostCase {
  int command;
  std::uint32_t message;
  platform::WParam wParam;
};

class WindowCommands : public MainWindowTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(WindowCommands, PostToThePreProcessingThread) {
  Open();
  // One device is attached so that single-device commands are not refused, and the attach-time
  // traffic is then drained so that the count below sees only what OnCommand posted.
  Attach(4);
  Drain(pre);
  window->OnCommand(GetParam().command);
  auto posted = Drain(pre);
  // Each command posts exactly one message; streaming the command id names the failing table row
  // in the output.
  ASSERT_EQ(posted.size(), 1u) << GetParam().command;
  EXPECT_EQ(posted[0].number, GetParam().message);
  EXPECT_EQ(posted[0].wParam, GetParam().wParam);
}

// Commands whose message takes no argument expect wParam 0, prompt commands carry their prompt
// kind in wParam, and the two read-back commands carry kChosenReadBackRequest.
INSTANTIATE_TEST_SUITE_P(Commands, WindowCommands,
                         ::testing::Values(PostCase{32772, WM_REVERSE_FLASH, kChosenReadBackRequest},
                                           PostCase{32808, WM_REVERSE_FLASH, kChosenReadBackRequest},
                                           PostCase{32793, WM_ERASE, 0}, PostCase{32805, WM_PROGRAM_MAGIC_KEY, 0},
                                           PostCase{32809, WM_COMM_CHECK, 0}, PostCase{32788, WM_RESET_TARGET, 0},
                                           PostCase{32790, WM_RUN_SCRIPT_FILE, 0},
                                           PostCase{32775, WM_USER_PROMPT, PROMPT_ABOUT},
                                           PostCase{32801, WM_USER_PROMPT, PROMPT_ORVIX_OPTIONS},
                                           PostCase{32817, WM_FLASHPACK_MANAGER, 0}, PostCase{32813, WM_RAM_DUMP, 0},
                                           PostCase{32820, WM_RECENT_FILE, 2},
                                           PostCase{32855, WM_CUSTOM_MENU_ITEM, 2}));

// One row of the refusal table: a command id, and the single log line that command must produce
// when two devices are attached.
struct RefusalCase {
  int command;
  const char* line;
};

class RefusedWithTwoDevices : public MainWindowTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedWithTwoDevices, LogsTheErrorAndShowsTheErrorPrompt) {
  Open();
  Attach(4);
  // A second device, at index 9, creates the several-device case that these commands refuse.
  Attach(9);
  Drain(pre);
  // This call consumes the log lines from both attaches, so the comparison below sees only the
  // refusal's line.
  LogLines();
  window->OnCommand(GetParam().command);
  // A refused command posts nothing at all to the pre-processing queue.
  EXPECT_TRUE(Drain(pre).empty());
  EXPECT_EQ(LogLines(), std::vector<std::string>{GetParam().line});
  // With two devices the error prompt arrives on the user-I/O queue. TakeMatching with 0ms takes
  // it only if it is already queued, so a prompt posted late fails here.
  auto prompt = userIo.queue().TakeMatching(WM_USER_PROMPT, WM_USER_PROMPT, 0ms);
  ASSERT_TRUE(prompt);
  auto request = prompt->Take<WM_USER_PROMPT>();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, PROMPT_ERROR);
  // Both reply fields are zero, so the prompt asks for no answer back.
  EXPECT_EQ(request->replyTarget, 0);
  EXPECT_EQ(request->wantReply, 0);
  // Flash Software stays usable: nothing waits for a read-back.
  EXPECT_TRUE(window->FlashEnabled());
  EXPECT_TRUE(window->ToolBar()->isEnabled());
}

// 32772 and 32808 post WM_REVERSE_FLASH in the table above when one device is attached; here, with
// two, they and two more ids share one refusal text. 32817 posts WM_FLASHPACK_MANAGER above and
// has its own text here.
INSTANTIATE_TEST_SUITE_P(Commands, RefusedWithTwoDevices,
                         ::testing::Values(RefusalCase{32772, kReverseFlashRefusal},
                                           RefusalCase{32808, kReverseFlashRefusal},
                                           RefusalCase{32771, kReverseFlashRefusal},
                                           RefusalCase{32806, kReverseFlashRefusal},
                                           RefusalCase{32817, kFlashpackManagerRefusal}));

// Two separate runs share one test: ID_EXIT ends Exec with 0, while WM_QUIT_THREAD posted to the
// window ends it with 1.
TEST_F(MainWindowTest, ExitEndsTheWindowWithResultZeroAndTheCoreThreadWithOne) {
  Open();
  int result = -1;
  // Exec blocks until the window ends, so the command is scheduled with a zero timer and runs once
  // Exec's event loop is up.
  QTimer::singleShot(0, [&] { window->OnCommand(ID_EXIT); });
  result = window->Exec();
  EXPECT_EQ(result, 0);
  // The first window is destroyed before the second Open, so each run starts on a fresh window.
  window.reset();
  Open();
  QTimer::singleShot(0, [&] { PostToWindow(WM_QUIT_THREAD); });
  EXPECT_EQ(window->Exec(), 1);
}

TEST_F(MainWindowTest, StartsWithoutAnErrorAndWithTheSpecifiedMenus) {
  Open();
  // Start-up work queued when the window opened runs here, before the checks that it logged,
  // prompted and posted nothing.
  FlushWindow();
  EXPECT_TRUE(LogLines().empty());
  EXPECT_TRUE(prompts->Boxes().empty());
  EXPECT_TRUE(Drain(pre).empty());
  for (int id : {ID_FLASH_SOFTWARE, ID_EXIT, ID_ABOUT, ID_TOOL_FLASH_SOFTWARE})
    EXPECT_NE(window->CommandAction(id), nullptr);
  EXPECT_EQ(window->CommandAction(ID_ERROR_REPORT), nullptr);
  // The '&' marks the menu mnemonic and is part of the action text.
  EXPECT_EQ(window->CommandAction(ID_FLASH_SOFTWARE)->text(), "&Flash Software...");
  EXPECT_EQ(window->CommandAction(ID_TOOL_FLASH_SOFTWARE)->toolTip(), "Flash Software");
}

TEST_F(MainWindowTest, ATerminationRequestClosesTheWindowInOrder) {
  Open();
  // The handler is armed before SIGTERM is raised. Exec then returns 2, which the checks keep
  // distinct from the 0 of Exit and the 1 of WM_QUIT_THREAD.
  window->CloseOnTerminationSignal();
  QTimer::singleShot(0, [] { std::raise(SIGTERM); });
  EXPECT_EQ(window->Exec(), 2);
}

TEST_F(MainWindowTest, FormatAsksFirstAndPostsTheWindowHandle) {
  Open();
  // Script sets the answer for the next box. Here Cancel means the first command posts nothing.
  prompts->Script(kAnswerCancel);
  window->OnCommand(32848);
  EXPECT_TRUE(Drain(pre).empty());
  prompts->Script(kAnswerOk);
  // Both ids 32848 and 32849 ask the question before they act: two boxes are recorded in total,
  // one per command.
  window->OnCommand(32849);
  auto posted = Drain(pre);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].number, WM_RALIX_FORMAT);
  // The wParam carries the window's own handle rather than a device index.
  EXPECT_EQ(posted[0].wParam, window->Handle());
  ASSERT_EQ(prompts->Boxes().size(), 2u);
  // The question names the device; Cancel is its default, so Enter never formats.
  EXPECT_EQ(prompts->Boxes()[0].text.rfind("Format File System?", 0), 0u);
  EXPECT_NE(prompts->Boxes()[0].text.find("Smartphone"), std::string::npos);
  // Masking keeps only the default-button bit, so the other style bits the box uses do not affect
  // the check.
  EXPECT_EQ(prompts->Boxes()[0].buttons & kStyleDefaultButton2, kStyleDefaultButton2);
}

TEST_F(MainWindowTest, GpsChipEraseAsksFirstWithCancelTheDefault) {
  Open();
  prompts->Script(kAnswerCancel);
  window->OnCommand(ID_ORVIX_ERASE);
  EXPECT_TRUE(Drain(pre).empty());
  prompts->Script(kAnswerOk);  // Erase
  window->OnCommand(ID_ORVIX_ERASE);
  auto posted = Drain(pre);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].number, WM_ORVIX_ERASE);
  // One box per command again: the Cancel run still asked first.
  ASSERT_EQ(prompts->Boxes().size(), 2u);
  EXPECT_EQ(prompts->Boxes()[0].text.rfind("Erase GPS Chip?", 0), 0u);
  EXPECT_EQ(prompts->Boxes()[0].buttons & kStyleDefaultButton2, kStyleDefaultButton2);
}

// Flash Software needs a selected product, so SetUp copies a product file into a temporary working
// folder before any window opens.
class FlashSoftware : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    UseFolderWithProduct();
  }
  // percent and errorCode default to 0. An error record is built only for a non-zero errorCode.
  // The two 1 arguments are the counts that a row shows as "(1/1)".
  void Status(int event, int device, int percent = 0, int errorCode = 0, bool updateReadBack = false) {
    std::unique_ptr<ErrorRecord> error;
    if (errorCode) error = MakeErrorRecord(device, event, errorCode, nullptr);
    auto record = MakeDeviceStatusRecord(event, device, 1, 1, percent, error.get());
    record->startsUpdateFlash = updateReadBack;
    // The record is moved into the message. An ASSERT failure here returns only from this helper,
    // and gtest still marks the test as failed.
    ASSERT_TRUE(platform::PostWindowMessage<WM_DEVICE_STATUS>(window->Handle(), std::move(record)));
  }
  // A status record of Flash Software's own read-back.
  void UpdateReadBack(int event, int device, int percent = 0, int errorCode = 0) {
    Status(event, device, percent, errorCode, true);
  }
  // The three checks must all pass: the window's flag, the menu action and the toolbar.
  bool FlashSoftwareUsable() const {
    return window->FlashEnabled() && window->CommandAction(ID_FLASH_SOFTWARE)->isEnabled() &&
           window->ToolBar()->isEnabled();
  }
  // Drains the pre-processing queue and keeps only the message numbers, so comparisons ignore
  // payloads.
  std::vector<std::uint32_t> PreMessages() {
    std::vector<std::uint32_t> numbers;
    for (auto& m : Drain(pre)) numbers.push_back(m.number);
    return numbers;
  }
};

TEST_F(FlashSoftware, ItsSavedReadBackStartsTheUpdateFlashAndGivesTheToolbarBack) {
  Open();
  Attach(4);
  Drain(pre);
  // With one device, the toolbar command posts the read-back and disables Flash Software in all
  // three places until that read-back is resolved.
  window->OnCommand(ID_TOOL_FLASH_SOFTWARE);
  EXPECT_EQ(PreMessages(), std::vector<std::uint32_t>{WM_REVERSE_FLASH});
  EXPECT_FALSE(window->FlashEnabled());
  EXPECT_FALSE(window->CommandAction(ID_FLASH_SOFTWARE)->isEnabled());
  EXPECT_FALSE(window->ToolBar()->isEnabled());
  // These four marked records play out a whole read-back. After them exactly one WM_FLASH is
  // posted, so the update flash starts once and only after the saved file.
  UpdateReadBack(EVENT_REVERSE_FLASH_PROGRESS, 4, 50);
  UpdateReadBack(EVENT_REVERSE_FLASH_DONE, 4, 100);
  UpdateReadBack(EVENT_STATUS_SAVING_FILE, 4);
  UpdateReadBack(EVENT_STATUS_READ_FILE_SAVED, 4, 100);
  FlushWindow();
  EXPECT_EQ(PreMessages(), std::vector<std::uint32_t>{WM_FLASH});
  // The toolbar is back, but while the update runs Flash Software starts no
  // second one: a press reads nothing back.
  EXPECT_TRUE(window->ToolBar()->isEnabled());
  EXPECT_FALSE(window->CommandAction(ID_FLASH_SOFTWARE)->isEnabled());
  EXPECT_FALSE(window->CommandAction(ID_TOOL_FLASH_SOFTWARE)->isEnabled());
  // The action is disabled, so this press posts nothing to the pre-processing queue.
  window->OnCommand(ID_TOOL_FLASH_SOFTWARE);
  FlushWindow();
  EXPECT_TRUE(PreMessages().empty());
  // WM_UPDATE_ENDED for device 4 ends the update and restores all three parts of Flash Software.
  PostToWindow(WM_UPDATE_ENDED, 4);
  FlushWindow();
  EXPECT_TRUE(FlashSoftwareUsable());
  // A script's read-back later saved starts nothing.
  Status(EVENT_REVERSE_FLASH_DONE, 4, 100);
  Status(EVENT_STATUS_READ_FILE_SAVED, 4, 100);
  FlushWindow();
  EXPECT_TRUE(PreMessages().empty());
}

// The row of a refused update flash ends in "Error" with the reason as its
// tooltip, instead of staying at "Rev Flashing 100%".
TEST_F(FlashSoftware, ARefusedUpdateEndsTheRowInErrorWithItsReason) {
  Open();
  Attach(4);
  // No Drain is needed before the row check: only the row's text and the refusal are tested here.
  window->OnCommand(ID_FLASH_SOFTWARE);
  UpdateReadBack(EVENT_REVERSE_FLASH_PROGRESS, 4, 100);
  UpdateReadBack(EVENT_STATUS_READ_FILE_SAVED, 4, 100);
  FlushWindow();
  const int row = window->Grid().FindGridRow(4);
  ASSERT_GE(row, 0);
  // The marked progress and saved-file records bring the row to "Complete" before the refusal
  // arrives.
  EXPECT_EQ(window->Grid().Row(row).progressText, "Complete");
  const std::string reason = "The radio has the latest firmware. The flash operation stops.";
  // The reason string travels as an owned payload of WM_UPDATE_REFUSED.
  ASSERT_TRUE(platform::PostWindowMessage<WM_UPDATE_REFUSED>(window->Handle(), std::make_unique<std::string>(reason)));
  FlushWindow();
  EXPECT_EQ(window->Grid().Row(row).progressText, "Error");
  EXPECT_EQ(window->Grid().Row(row).tooltip, reason);
  // The refusal alone makes Flash Software usable again; no WM_UPDATE_ENDED is posted in this
  // test.
  EXPECT_TRUE(FlashSoftwareUsable());
}

// A failed read-back gives the toolbar back while its row waits; Retry
// runs the same read-back, the toolbar waits for it again, and its saved
// file starts the update flash. Another read-back's file starts nothing.
TEST_F(FlashSoftware, AFailedReadBackGivesTheToolbarBackAndItsRetryGoesOnToTheUpdate) {
  Open();
  Attach(4);
  window->OnCommand(ID_FLASH_SOFTWARE);
  ASSERT_FALSE(window->FlashEnabled());
  // A marked failure record carries a non-zero error code, so it includes an error record.
  UpdateReadBack(EVENT_REVERSE_FLASH_FAILED, 4, 0, LINK_ERROR_MESSAGE_NOT_SUPPORTED);
  FlushWindow();
  EXPECT_TRUE(FlashSoftwareUsable());
  Drain(pre);
  // After the failure, an unmarked saved file posts nothing: the window no longer waits on this
  // device.
  Status(EVENT_STATUS_READ_FILE_SAVED, 4, 100);
  FlushWindow();
  EXPECT_TRUE(PreMessages().empty());

  const int row = window->Grid().FindGridRow(4);
  ASSERT_GE(row, 0);
  // A row's retryId is a command id, so Retry is driven through OnCommand just like a menu
  // command.
  window->OnCommand(window->Grid().Row(row).retryId);
  FlushWindow();
  EXPECT_EQ(PreMessages(), std::vector<std::uint32_t>{WM_RETRY_DEVICE});
  // The window treats the retried read-back's marked progress as Flash Software's own again and
  // goes back to waiting.
  UpdateReadBack(EVENT_REVERSE_FLASH_PROGRESS, 4, 40);
  FlushWindow();
  EXPECT_FALSE(window->FlashEnabled());
  EXPECT_FALSE(window->ToolBar()->isEnabled());
  UpdateReadBack(EVENT_STATUS_READ_FILE_SAVED, 4, 100);
  FlushWindow();
  EXPECT_EQ(PreMessages(), std::vector<std::uint32_t>{WM_FLASH});
  PostToWindow(WM_UPDATE_ENDED, 4);
  FlushWindow();
  EXPECT_TRUE(FlashSoftwareUsable());
}

// Without a product there is no flash map: Flash Software says so and
// starts nothing (before, the kernel files' error was all a user saw).
TEST_F(MainWindowTest, FlashSoftwareWithoutAProductSaysSoAndStartsNothing) {
  // This uses the plain fixture, with no product folder.
  Open();
  Attach(4);
  Drain(pre);
  LogLines();
  window->OnCommand(ID_FLASH_SOFTWARE);
  EXPECT_EQ(LogLines(), std::vector<std::string>{
                            "Error> No product is selected. Choose one in the product list, or copy a product file "
                            "(.qlp) into the working folder with the list's last entry, Select a new product file"});
  // Here the error prompt goes to the pre-processing queue as WM_USER_PROMPT, whereas the
  // two-device refusal above sent its prompt to the user-I/O queue.
  auto posted = Drain(pre);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].number, WM_USER_PROMPT);
  auto prompt = posted[0].Take<WM_USER_PROMPT>();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->kind, PROMPT_ERROR);
  EXPECT_TRUE(window->FlashEnabled());
  EXPECT_TRUE(window->ToolBar()->isEnabled());
}

TEST_F(FlashSoftware, WithoutADeviceNothingWaits) {
  Open();
  window->OnCommand(ID_FLASH_SOFTWARE);
  // With no device attached, the read-back is still posted, but there is no device for the window
  // to wait on.
  EXPECT_EQ(PreMessages(), std::vector<std::uint32_t>{WM_REVERSE_FLASH});
  EXPECT_TRUE(FlashSoftwareUsable());
}

// How work goes is the core thread's to tell the run status, for every
// device: the top row's progress posts nothing to it.
TEST_F(FlashSoftware, TheTopRowLeavesTheRunStatusToTheCore) {
  Open();
  Attach(4);
  // Empties the user-I/O queue of the attach-time messages, so the check below sees only what the
  // progress record caused.
  while (userIo.queue().TryGet()) {
  }
  Status(EVENT_FLASH_PROGRESS, 4, 30);
  FlushWindow();
  // TakeMatching with 0ms looks only at what is already queued: no WM_RUN_EVENT may have been
  // posted.
  EXPECT_FALSE(userIo.queue().TakeMatching(WM_RUN_EVENT, WM_RUN_EVENT, 0ms));
}

}  // namespace
}  // namespace maintest
