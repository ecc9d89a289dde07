/*
 * Tests how the user-I/O thread shows prompts and applies their answers. Prompt asks for a box of
 * one kind, the fixture's scripted prompt service answers it, and PromptReply reads the answer
 * sent back to the asker. The tests check each box's kind, caption, text and style. They also
 * check how a dialog's answer is written into the asker's shared record, into the settings and the
 * config file, or into a message to the remote thread. HeldPromptService stands in for the
 * scripted service and keeps boxes open until the test answers them, so later tests can check what
 * the thread does while a box is open.
 */
#include <gtest/gtest.h>

#include "engine/core/job_payloads.h"
#include "engine/core/orvix_read_back_range.h"
#include "engine/core/prompt_kind_table.h"
#include "engine/core/prompt_request.h"
#include "engine/prompt/prompt_service.h"
#include "shell/prompt/prompt_call.h"
#include "user_io_fixture.h"

namespace shell_test {
namespace {

// Every test here starts the thread with the default product file already written, so dialogs that
// take their sectors from the settings see that product's list.
class PromptsTest : public UserIoFixture {
 protected:
  void SetUp() override {
    // The product is written before Start so the thread loads it when it starts; the erase and
    // reverse-flash tests depend on its 10 sectors.
    WriteDefaultProduct();
    Start();
  }
};

// One row of the kind table; a row with no expected text must show no box at all.
struct BoxCase {
  const char* name;
  PromptKind kind;
  // With 0 the service is given no scripted answer, so the reply is whatever that kind answers by
  // default.
  int scripted;  // 0: none (the default answer)
  int expectedReply;
  const char* expectedText;  // nullptr: no box
  // Compared as a whole value, not masked, so any extra style bit fails the row.
  std::uint32_t expectedStyle;
};

class PromptKindTable : public PromptsTest, public ::testing::WithParamInterface<BoxCase> {};

// The error line is logged first so the error kinds have a last error line to show. Its first ". "
// becomes the box's line break: "Error> Flash failed. Retry it." is shown as "Error> Flash
// failed\r\nRetry it.".
TEST_P(PromptKindTable, ShowsAndReplies) {
  const BoxCase& c = GetParam();
  Log("Error> Flash failed. Retry it.");
  if (c.scripted) prompts->Script(c.scripted);
  // Counted before the prompt because earlier rows of the same fixture may have left boxes in the
  // list.
  const auto before = prompts->Prompts().size();
  Prompt(c.kind);
  EXPECT_EQ(PromptReply(), c.expectedReply);
  const auto shown = prompts->Prompts();
  // A kind that shows nothing must add no box, and its reply has already been checked as 0 above.
  if (c.expectedText == nullptr) {
    EXPECT_EQ(shown.size(), before);
    return;
  }
  // Exactly one new box; the checks below read the last one.
  ASSERT_EQ(shown.size(), before + 1);
  EXPECT_EQ(shown.back().kind, c.kind);
  EXPECT_EQ(shown.back().caption, "Vexa20 Flash");
  EXPECT_EQ(shown.back().text, c.expectedText);
  EXPECT_EQ(shown.back().style, c.expectedStyle);
}

// Row names become the test names. The unanswered rows show that the default depends on the kind:
// Rerun Script defaults to No, About to Cancel. Error Report and kinds outside the table (13, -1)
// reply 0 whatever is scripted.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PromptKindTable,
    ::testing::Values(BoxCase{"EnableAutoEraseYes", PROMPT_ENABLE_AUTO_ERASE, kAnswerYes, kAnswerYes,
                              "Auto erase flash memory is not enabled\r\nDo you wish to enable auto erase and continue",
                              0x24},
                      BoxCase{"EnableAutoEraseNo", PROMPT_ENABLE_AUTO_ERASE, kAnswerNo, kAnswerNo,
                              "Auto erase flash memory is not enabled\r\nDo you wish to enable auto erase and continue",
                              0x24},
                      BoxCase{"ErrorShowsTheLastErrorLine", PROMPT_ERROR, kAnswerOk, kAnswerOk,
                              "Error> Flash failed\r\nRetry it.", 0x10},
                      BoxCase{"RetryCancelRetry", PROMPT_RETRY_CANCEL, kAnswerRetry, kAnswerRetry,
                              "Error> Flash failed\r\nRetry it.", 0x15},
                      BoxCase{"RetryCancelCancel", PROMPT_RETRY_CANCEL, kAnswerCancel, kAnswerCancel,
                              "Error> Flash failed\r\nRetry it.", 0x15},
                      BoxCase{"Complete", PROMPT_COMPLETE, kAnswerOk, kAnswerOk, "Processing complete", 0x40},
                      BoxCase{"RerunScriptYes", PROMPT_RERUN_SCRIPT, kAnswerYes, kAnswerYes,
                              "Processing complete. Rerun script?", 0x44},
                      BoxCase{"RerunScriptUnansweredIsNo", PROMPT_RERUN_SCRIPT, 0, kAnswerNo,
                              "Processing complete. Rerun script?", 0x44},
                      BoxCase{"ErrorReportRepliesZero", PROMPT_ERROR_REPORT, kAnswerOk, 0,
                              "http://support.quillon.invalid/error_report.html", 0},
                      BoxCase{"AboutDialog", PROMPT_ABOUT, kAnswerOk, kAnswerOk, "", 0},
                      BoxCase{"AboutUnanswered", PROMPT_ABOUT, 0, kAnswerCancel, "", 0},
                      BoxCase{"OptionsCancelled", PROMPT_OPTIONS, kAnswerCancel, kAnswerCancel, "", 0},
                      BoxCase{"FlashpackManagerKind", PROMPT_FLASHPACK_MANAGER, kAnswerOk, kAnswerOk, "", 0},
                      BoxCase{"KindOutsideShowsNothing", 13, kAnswerOk, 0, nullptr, 0},
                      BoxCase{"NegativeKindShowsNothing", -1, kAnswerOk, 0, nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// No box is lost with the log: it shows the last error line logged.
TEST_F(PromptsTest, AnErrorBoxWithoutALogIsShownWithTheLastErrorLine) {
  // The error line reaches the thread as a log message. The log file is then removed, so the box
  // cannot read that line back from the file and must show the line the thread kept.
  PostToTarget<WM_LOG_LINE>(PT_USER_IO, std::make_unique<std::string>("Error> The radio does not answer"));
  Flush();
  std::filesystem::remove(dir.File("Vexa20 Flash.log"));
  const auto before = prompts->Prompts().size();
  prompts->Script(kAnswerOk);
  Prompt(PROMPT_ERROR);
  EXPECT_EQ(PromptReply(), kAnswerOk);
  const auto shown = prompts->Prompts();
  ASSERT_EQ(shown.size(), before + 1);
  EXPECT_EQ(shown.back().text, "Error> The radio does not answer");
  // The failure to read the log file is only logged after the box, so it is flushed before the log
  // is checked.
  Flush();
  EXPECT_NE(LogText().find("Error> Unable to read Quillon log file"), std::string::npos);
}

TEST_F(PromptsTest, NoReplyIsPostedWhenNoneIsWanted) {
  // wantReply 0: the box is shown, but no reply may be posted.
  Prompt(PROMPT_COMPLETE, 0);
  Flush();
  // A zero timeout only checks what is already queued; the Flush above ensures the thread has
  // finished the prompt.
  EXPECT_FALSE(asker.Queue().TakeMatching(WM_PROMPT_REPLY, WM_PROMPT_REPLY, platform::Milliseconds(0)));
}

// Each prompt brings the window forward exactly once, counted against the value before it.
TEST_F(PromptsTest, EachPromptBringsTheWindowForward) {
  const int before = window->Foregrounds();
  Prompt(PROMPT_COMPLETE);
  PromptReply();
  EXPECT_EQ(window->Foregrounds(), before + 1);
}

// The filler plays the dialog. OK replaces the whole record, entries and both names, with what the
// dialog chose.
TEST_F(PromptsTest, EraseSectorsFillsTheAskersListOnOk) {
  prompts->SetDialogFiller([](PromptCall& call) {
    auto& data = std::get<EraseSectorsDialogData>(call.dialog);
    EXPECT_EQ(data.given.sectors.size(), 10u);  // the settings' list of the product
    data.chosen = SectorList{{{0x2000, 0x2000, "CODE", 1}}, "CODE", "HARROW"};
  });
  // The record starts with two entries, so a replacement by one entry cannot be mistaken for a
  // merge.
  auto record = std::make_shared<SectorList>(SectorList{{{1, 1, "OLD", 0}, {2, 2, "OLD", 0}}, "X", "Y"});
  prompts->Script(kAnswerOk);
  Prompt(PROMPT_ERASE_SECTORS, 1, record);
  ASSERT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(*record, (SectorList{{{0x2000, 0x2000, "CODE", 1}}, "CODE", "HARROW"}));
}

// The prompt holds a share of the asker's record: an asker that stopped
// waiting (its queue closed) leaves the dialog a live record to fill, which
// goes with the request.
TEST_F(PromptsTest, TheRecordOfAnAskerThatStoppedWaitingStaysAliveForTheDialog) {
  // After the move the test keeps only a weak_ptr. The dialog still writes into the record on OK,
  // and the record must expire once the answered request is dropped, so no share of it is kept
  // past the prompt.
  prompts->SetDialogFiller([](PromptCall& call) {
    std::get<EraseSectorsDialogData>(call.dialog).chosen = SectorList{{{0x2000, 0x2000, "CODE", 1}}, "CODE", "HARROW"};
  });
  auto record = std::make_shared<SectorList>();
  const std::weak_ptr<SectorList> watched = record;
  prompts->Script(kAnswerOk);
  Prompt(PROMPT_ERASE_SECTORS, 1, std::move(record));
  ASSERT_EQ(PromptReply(), kAnswerOk);
  EXPECT_TRUE(WaitUntil([&] { return watched.expired(); }));
}

// The record is typed: a record that is not the kind's own is not written
// as if it were.
TEST_F(PromptsTest, ARecordOfAnotherKindIsLeftAlone) {
  // A read-back range is passed to an erase-sectors prompt. Its four fields must keep 7, 0x1234, 8
  // and 9 although the dialog chose sectors.
  prompts->SetDialogFiller([](PromptCall& call) {
    std::get<EraseSectorsDialogData>(call.dialog).chosen = SectorList{{{0x2000, 0x2000, "CODE", 1}}, "CODE", "HARROW"};
  });
  auto range = std::make_shared<OrvixReadBackRange>(OrvixReadBackRange{7, 0x1234, 8, 9});
  prompts->Script(kAnswerOk);
  Prompt(PROMPT_ERASE_SECTORS, 1, range);
  ASSERT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(range->beginAddress, 7u);
  EXPECT_EQ(range->readBase, 0x1234u);
  EXPECT_EQ(range->endAddress, 8u);
  EXPECT_EQ(range->recordLength, 9);
}

// The filler copies the dialog's image name each time, so the second prompt overwrites the first
// result.
TEST_F(PromptsTest, EraseSectorsForAnImageNamesTheImageToTheDialog) {
  std::string image = "<none>";
  prompts->SetDialogFiller([&image](PromptCall& call) { image = std::get<EraseSectorsDialogData>(call.dialog).image; });
  auto record = std::make_shared<SectorList>();
  // The request is built by hand so that subject can be set; Prompt gives no subject.
  auto request = std::make_unique<PromptRequest>();
  request->kind = PROMPT_ERASE_SECTORS;
  request->replyTarget = PT_REMOTE_IO;
  // Asks for the reply that PromptReply waits for below.
  request->wantReply = 1;
  request->subject = "p5E00cp0.s19";
  request->askerRecord = record;
  prompts->Script(kAnswerOk);
  PostToTarget<WM_USER_PROMPT>(PT_USER_IO, std::move(request));
  ASSERT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(image, "p5E00cp0.s19");
  // An erase of its own names nothing.
  prompts->Script(kAnswerOk);
  Prompt(PROMPT_ERASE_SECTORS, 1, record);
  ASSERT_EQ(PromptReply(), kAnswerOk);
  // The plain Prompt carries no subject, so the dialog gets an empty image name and nothing is
  // kept from the earlier request.
  EXPECT_EQ(image, "");
}

TEST_F(PromptsTest, EraseSectorsCancelledLeavesTheRecord) {
  // Cancel leaves the record as it was, one entry, even though the dialog emptied its chosen list.
  prompts->SetDialogFiller([](PromptCall& call) { std::get<EraseSectorsDialogData>(call.dialog).chosen = {}; });
  auto record = std::make_shared<SectorList>(SectorList{{{1, 1, "OLD", 0}}, "X", "Y"});
  prompts->Script(kAnswerCancel);
  Prompt(PROMPT_ERASE_SECTORS, 1, record);
  ASSERT_EQ(PromptReply(), kAnswerCancel);
  EXPECT_EQ(record->sectors.size(), 1u);
}

// The start address text "0x1F000" is parsed into outputAddress 0x1F000. The dialog's two sectors
// are appended after the product's 10, giving 12, and the partition and processor names come from
// the dialog.
TEST_F(PromptsTest, ReverseFlashFillsTheAskersPayload) {
  prompts->SetDialogFiller([](PromptCall& call) {
    auto& data = std::get<ReverseFlashDialogData>(call.dialog);
    data.startAddress = "0x1F000";
    data.recordLength = 37;
    data.chosen = SectorList{{{0x80000, 0x1000, "DATA", 1}, {0x81000, 0x1000, "DATA", 0}}, "DATA", "CALDER"};
  });
  auto payload = std::make_shared<ReadBackPayload>();
  prompts->Script(kAnswerOk);
  Prompt(PROMPT_REVERSE_FLASH_SECTORS, 1, payload);
  ASSERT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(payload->outputAddress, 0x1F000u);
  EXPECT_EQ(payload->recordLength, 37);
  const SectorList list = payload->options.GetSectorList();
  ASSERT_EQ(list.sectors.size(), 12u);  // the settings' 10 followed by the dialog's 2
  EXPECT_EQ(list.sectors[10], (SectorEntry{0x80000, 0x1000, "DATA", 1}));
  EXPECT_EQ(list.sectors[11], (SectorEntry{0x81000, 0x1000, "DATA", 0}));
  EXPECT_EQ(list.magicKeyPartition, "DATA");
  EXPECT_EQ(list.processorName, "CALDER");
}

struct AddressCase {
  const char* text;
  std::uint32_t value;
};

class OrvixRangeTable : public PromptsTest, public ::testing::WithParamInterface<AddressCase> {};

// Shows an automatic base: "0x10" is hex 16, "010" octal 8, "10" decimal 10. Texts with no digits
// to read give 0, and in " 42k" the leading space is skipped and reading stops at the k, giving
// 42.
TEST_P(OrvixRangeTable, ParsesTheAddressTextsWithAutomaticBase) {
  const std::string text = GetParam().text;
  prompts->SetDialogFiller([text](PromptCall& call) {
    auto& data = std::get<OrvixReverseFlashDialogData>(call.dialog);
    data.beginAddress = text;
    data.endAddress = "0x200";
    data.recordLength = 20;
  });
  // Starts with 7 in each written field so every write is visible; readBase 0x1234 must survive
  // because the dialog sets no read base.
  auto range = std::make_shared<OrvixReadBackRange>(OrvixReadBackRange{7, 0x1234, 7, 7});
  prompts->Script(kAnswerOk);
  Prompt(PROMPT_ORVIX_REVERSE_FLASH, 1, range);
  ASSERT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(range->beginAddress, GetParam().value);
  EXPECT_EQ(range->endAddress, 0x200u);
  EXPECT_EQ(range->readBase, 0x1234u);  // untouched
  EXPECT_EQ(range->recordLength, 20);
}

// "0x" has a prefix but no digits, so it gives 0 like "zz".
INSTANTIATE_TEST_SUITE_P(Texts, OrvixRangeTable,
                         ::testing::Values(AddressCase{"0x10", 16}, AddressCase{"010", 8}, AddressCase{"10", 10},
                                           AddressCase{"", 0}, AddressCase{"zz", 0}, AddressCase{"0", 0},
                                           AddressCase{"0x", 0}, AddressCase{" 42k", 42}));

// Chip select 3 is set before the prompt to show that the dialog is loaded from the settings. OK
// stores all four values: enable 1, select 5, offset 4096, programming option 2.
TEST_F(PromptsTest, OrvixOptionsAreLoadedAndStoredAndWritten) {
  settings.SetIntParam(OPTION_ORVIX_CHIP_SELECT, 3);
  prompts->SetDialogFiller([](PromptCall& call) {
    auto& data = std::get<OrvixOptionsDialogData>(call.dialog);
    EXPECT_EQ(data.chipSelect, 3);
    data = OrvixOptionsDialogData{1, 5, 4096, 2};
  });
  prompts->Script(kAnswerOk);
  Prompt(PROMPT_ORVIX_OPTIONS);
  ASSERT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(settings.GetIntParam(OPTION_ORVIX_ENABLE_CHIP_SELECTION), 1);
  EXPECT_EQ(settings.GetIntParam(OPTION_ORVIX_CHIP_SELECT), 5);
  EXPECT_EQ(settings.GetIntParam(OPTION_ORVIX_CHIP_OFFSET), 4096);
  EXPECT_EQ(settings.GetIntParam(OPTION_ORVIX_PROGRAMMING_OPTION), 2);
  // The config file is written at OK, not only the settings in memory.
  EXPECT_NE(dir.Read("Vexa20 Flash.cfg").find("orvix_chip_offset=4096\n"), std::string::npos);
}

// OK applies always-on-top to the window exactly once, with false, and writes the new value to the
// file.
TEST_F(PromptsTest, OptionsOkAppliesAlwaysOnTopAndWritesTheFile) {
  prompts->SetDialogFiller([](PromptCall& call) {
    std::get<OptionsDialogData>(call.dialog).settings->SetIntParam(OPTION_ALWAYS_ON_TOP, 0);
  });
  prompts->Script(kAnswerOk);
  Prompt(PROMPT_OPTIONS);
  ASSERT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(window->OnTop(), std::vector<bool>{false});
  EXPECT_NE(dir.Read("Vexa20 Flash.cfg").find("always_on_top=0\n"), std::string::npos);
}

// The remote-I/O thread is told to listen on the port now set, after OK
// only.
TEST_F(PromptsTest, OptionsOkTellsTheRemoteThreadToListenOnThePortNowSet) {
  // TakeAll empties the asker's queue, so each count covers only the messages since the previous
  // count.
  const auto listens = [this] {
    int count = 0;
    for (const auto& m : asker.TakeAll()) count += m.number == WM_REMOTE_LISTEN ? 1 : 0;
    return count;
  };
  // A cancelled Options box must send no listen message. The OK with port 4100 that follows must
  // send exactly one.
  prompts->Script(kAnswerCancel);
  Prompt(PROMPT_OPTIONS);
  ASSERT_EQ(PromptReply(), kAnswerCancel);
  EXPECT_EQ(listens(), 0);
  prompts->SetDialogFiller([](PromptCall& call) {
    std::get<OptionsDialogData>(call.dialog).settings->SetIntParam(OPTION_REMOTE_PORT, 4100);
  });
  prompts->Script(kAnswerOk);
  Prompt(PROMPT_OPTIONS);
  ASSERT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(listens(), 1);
}

// The device number of the manager target, 131, must reach the dialog's data unchanged.
TEST_F(PromptsTest, TheFlashpackManagerPairReachesTheDialog) {
  auto request = std::make_unique<PromptRequest>();
  request->kind = PROMPT_FLASHPACK_MANAGER;
  request->replyTarget = PT_REMOTE_IO;
  request->wantReply = 1;
  request->flashpackManager = PromptRequest::FlashpackManagerTarget{nullptr, 131};
  DeviceNumber seen = -1;
  prompts->SetDialogFiller(
      [&seen](PromptCall& call) { seen = std::get<FlashpackManagerDialogData>(call.dialog).device; });
  prompts->Script(kAnswerOk);
  PostToTarget<WM_USER_PROMPT>(PT_USER_IO, std::move(request));
  EXPECT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(seen, 131);
}

// A prompt service that keeps each prompt open until the test answers it.
class HeldPromptService : public IShellPromptService {
 public:
  // Stores the box with its callback and wakes WaitOpen. It never answers, so the box stays open
  // until Answer.
  void Begin(std::shared_ptr<PromptCall> call, Done done) override {
    std::lock_guard lock(mutex_);
    open_.push_back({std::move(call), std::move(done)});
    opened_.notify_all();
  }
  // Does nothing, so open boxes end only through Answer.
  void Shutdown(int) override {}
  // Waits up to kDeadline and returns false on timeout. The count includes boxes already answered,
  // because entries are never removed.
  bool WaitOpen(std::size_t count) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, kDeadline, [&] { return open_.size() >= count; });
  }
  // The callback is copied under the lock and called after it is released, so a Begin that the
  // answer leads to can take mutex_. Indexes follow the order of Begin, and at() throws for an
  // index not yet opened.
  void Answer(std::size_t index, int result) {
    Done done;
    {
      std::lock_guard lock(mutex_);
      done = open_.at(index).second;
    }
    done(result);
  }
  std::string Text(std::size_t index) {
    std::lock_guard lock(mutex_);
    return open_.at(index).first->text;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  // Every box begun, in order, with its callback; it only grows, so indexes stay valid.
  std::vector<std::pair<std::shared_ptr<PromptCall>, Done>> open_;
};

class OpenPromptTest : public UserIoFixture {
 protected:
  // The thread is built here instead of by Start, so that it is given the held prompt service.
  void SetUp() override {
    WriteDefaultProduct();
    // Set before the thread is constructed from seams, so the thread shows its boxes through held.
    seams.prompts = held;
    thread = std::make_unique<CUserIOThread>(settings, seams);
    // The thread is registered as the user-I/O target before it starts, so messages posted to
    // PT_USER_IO reach it.
    SetTargetThread(PT_USER_IO, thread->Id());
    ASSERT_TRUE(thread->Create());
  }
  std::shared_ptr<HeldPromptService> held = std::make_shared<HeldPromptService>();
};

// While the box is open, log lines are written and status reports are taken. The status read after
// the reply is the report made meanwhile.
TEST_F(OpenPromptTest, LogLinesAndReportsAreHandledWhileABoxIsOpen) {
  Prompt(PROMPT_COMPLETE);
  ASSERT_TRUE(held->WaitOpen(1));
  Log("written while the box is open");
  Report(STATUS_BUSY, "busy meanwhile");
  EXPECT_TRUE(WaitUntil([&] { return LogText().find("written while the box is open") != std::string::npos; }));
  held->Answer(0, kAnswerOk);
  EXPECT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(Status(), "BUSY \"busy meanwhile\"");
}

// The error prompt waits behind the open box. It must show "Error> first", the line logged just
// before it, not "Error> second" logged after it.
TEST_F(OpenPromptTest, ASecondPromptWaitsAndShowsTheLineLoggedJustBeforeIt) {
  Prompt(PROMPT_COMPLETE);
  ASSERT_TRUE(held->WaitOpen(1));
  Log("Error> first");
  Prompt(PROMPT_ERROR);
  Log("Error> second");
  Log("after both");
  // The lines are written at once; the second prompt waits and shows the
  // line logged just before it.
  EXPECT_TRUE(WaitUntil([&] { return LogText().find("Error> first") != std::string::npos; }));
  held->Answer(0, kAnswerOk);
  // The second box opens only after the first is answered.
  ASSERT_TRUE(held->WaitOpen(2));
  EXPECT_EQ(held->Text(1), "Error> first");
  held->Answer(1, kAnswerOk);
  EXPECT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(PromptReply(), kAnswerOk);
  Flush();
  const std::string text = LogText();
  // Lines logged after the waiting prompt keep their order in the file.
  EXPECT_LT(text.find("Error> second"), text.find("after both"));
}

// The log is complete at every moment: lines behind a prompt that waits
// are written when they come, not when the waiting prompt has been shown.
TEST_F(OpenPromptTest, LinesBehindAWaitingPromptAreWrittenWhenTheyCome) {
  // The auto-erase question waits behind the open box, but the line logged after it is written
  // before the first box is answered. Replies come in order: Ok, then No.
  Prompt(PROMPT_COMPLETE);
  ASSERT_TRUE(held->WaitOpen(1));
  Prompt(PROMPT_ENABLE_AUTO_ERASE);
  Log("Queueing behind the waiting question");
  EXPECT_TRUE(WaitUntil([&] { return LogText().find("Queueing behind the waiting question") != std::string::npos; }));
  held->Answer(0, kAnswerOk);
  ASSERT_TRUE(held->WaitOpen(2));
  held->Answer(1, kAnswerNo);
  EXPECT_EQ(PromptReply(), kAnswerOk);
  EXPECT_EQ(PromptReply(), kAnswerNo);
}

class FlashpackManagerOpenTest : public OpenPromptTest {
 protected:
  // Opens the manager for device 131 and waits until it shows, so every test starts with the
  // manager as box 0.
  void OpenManager() {
    auto request = std::make_unique<PromptRequest>();
    request->kind = PROMPT_FLASHPACK_MANAGER;
    request->replyTarget = PT_REMOTE_IO;
    request->wantReply = 1;
    request->flashpackManager = PromptRequest::FlashpackManagerTarget{nullptr, 131};
    PostToTarget<WM_USER_PROMPT>(PT_USER_IO, std::move(request));
    ASSERT_TRUE(held->WaitOpen(1));
  }
};

// The error of the FlashPack Manager's own work is shown over it at once,
// with its line, not after the dialog closes.
TEST_F(FlashpackManagerOpenTest, ItsErrorBoxOpensOverItAtOnce) {
  // The error box, wanting no reply, opens as box 1 while the manager is still open and shows the
  // last error line. Only the manager posts a reply, so the one reply read is its Ok.
  OpenManager();
  Log("Error> No flashpacks selected");
  Prompt(PROMPT_ERROR, 0);
  ASSERT_TRUE(held->WaitOpen(2));
  EXPECT_EQ(held->Text(1), "Error> No flashpacks selected");
  Log("written while both are open");
  EXPECT_TRUE(WaitUntil([&] { return LogText().find("written while both are open") != std::string::npos; }));
  held->Answer(1, kAnswerOk);
  held->Answer(0, kAnswerOk);
  EXPECT_EQ(PromptReply(), kAnswerOk);
}

// The manager's answer may come while its error box is still open (the
// program shuts down): it is kept for the manager, not lost.
TEST_F(FlashpackManagerOpenTest, ItsAnswerWhileItsErrorBoxIsOpenIsKept) {
  // The manager is answered before its error box. Its Cancel must still be the reply sent to the
  // asker.
  OpenManager();
  Log("Error> Illegal character found");
  Prompt(PROMPT_ERROR, 0);
  ASSERT_TRUE(held->WaitOpen(2));
  held->Answer(0, kAnswerCancel);  // comes first in the thread's queue
  held->Answer(1, kAnswerOk);
  EXPECT_EQ(PromptReply(), kAnswerCancel);
}

// A quit posted while a box is open does not end the thread until the box is answered with Abort.
// The target is cleared before the thread object is destroyed.
TEST_F(OpenPromptTest, QuitWhileABoxIsOpenEndsOnceItIsAnswered) {
  Prompt(PROMPT_COMPLETE);
  ASSERT_TRUE(held->WaitOpen(1));
  PostToTarget<WM_QUIT_THREAD>(PT_USER_IO);
  held->Answer(0, kAnswerAbort);
  EXPECT_EQ(PromptReply(), kAnswerAbort);
  thread->Join();
  SetTargetThread(PT_USER_IO, platform::kNoHandle);
  thread.reset();
}

}  // namespace
}  // namespace shell_test
