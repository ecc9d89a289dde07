#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/prompt_kind_table.h"
#include "preproc_fixture.h"
#include "shell/preproc/reverse_flash_request.h"

namespace preproc_test {
namespace {

// Boxes answered in turn: the whole-flash question first, then any
// overwrite question.
class QueuedBoxes : public ScriptedDialogs {
 public:
  // Called from the pre-processing thread, so it records the question and its buttons under the
  // mutex before popping the next scripted answer; an empty queue answers 2.
  int AskYesNoCancel(const std::string& text, const QuestionButtons& buttons) override {
    std::lock_guard lock(mutex);
    boxes.push_back(text);
    boxButtons.push_back(buttons);
    if (answers.empty()) return 2;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
};

class ChosenReadBackTest : public PreprocFixture {
 protected:
  void SetUp() override {
    PreprocFixture::SetUp();
    // Must run before StartThread, which copies this pointer into the thread's services; the
    // thread then asks its questions through the queue.
    dialogs = boxes;
  }
  void Ask(std::initializer_list<int> answers) { boxes->answers.assign(answers); }
  std::vector<std::unique_ptr<CJobRequest>> ReverseFlash() {
    StartThread();
    Post(WM_REVERSE_FLASH, kChosenReadBackRequest);
    return FlushJobs();
  }
  static std::vector<ImageRegion> Regions(const ReadBackPayload& p) {
    return std::vector<ImageRegion>(p.regions->begin(), p.regions->end());
  }
  std::shared_ptr<QueuedBoxes> boxes = std::make_shared<QueuedBoxes>();
};

TEST_F(ChosenReadBackTest, TheWholeFlashIsReadIntoTheFileTheUserNames) {
  Ask({kAnswerYes});
  dialogs->saveAnswer = folder.File("radio.s19");
  GetAppSettings().SetAppInt(APP_INT_REVERSE_FLASH_RECORD_LENGTH, 37);
  auto jobs = ReverseFlash();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]->jobCode, WM_REVERSE_FLASH);
  EXPECT_EQ(jobs[0]->device, kSelectedCom);
  auto* payload = jobs[0]->payload.Get<ReadBackPayload>();
  ASSERT_NE(payload, nullptr);
  // Yes reads the whole flash as one region: the settings' three sectors of 0x1000 from 0x0 end at
  // 0x3000.
  EXPECT_EQ(Regions(*payload), (std::vector<ImageRegion>{{0x0, 0x3000, nullptr}}));
  EXPECT_EQ(payload->outputAddress, 0x0u);
  EXPECT_EQ(payload->readBaseAddress, 0x0u);
  // The app setting's record length, 37, reaches the payload unchanged when no sector dialog is
  // shown.
  EXPECT_EQ(payload->recordLength, 37);
  EXPECT_EQ(payload->outputFileName, folder.File("radio.s19"));
  ASSERT_EQ(dialogs->saved.size(), 1u);
  EXPECT_EQ(dialogs->saved[0].initialName, "rev_flash.s19");
  EXPECT_EQ(dialogs->saved[0].filter, kReadBackFileFilter);
  EXPECT_TRUE(dialogs->saved[0].promptOverwrite);
  EXPECT_TRUE(userIo.Prompts().empty()) << "the whole flash needs no sector dialog";
}

TEST_F(ChosenReadBackTest, ChosenSectorsAreReadWithTheDialogsAddressAndRecordLength) {
  Ask({kAnswerNo});
  dialogs->saveAnswer = folder.File("codeplug.s19");
  userIo.SetAnswerer([](const PromptSeen& p) {
    if (p.kind == PROMPT_REVERSE_FLASH_SECTORS && p.record) {
      // As the user-I/O thread answers: the settings' sectors, then the
      // dialog's list with the user's choice (the last sector only).
      auto& payload = *std::get<std::shared_ptr<ReadBackPayload>>(p.askerRecord);
      // The answered list has six entries: the settings' three, then the dialog's three, of which
      // only the last one, at 0x2000, is selected.
      SectorList answered = ProductSectors();
      SectorList dialog = ProductSectors();
      for (auto& sector : dialog.sectors) sector.selected = 0;
      dialog.sectors[2].selected = 1;
      answered.sectors.insert(answered.sectors.end(), dialog.sectors.begin(), dialog.sectors.end());
      payload.options.SetSectorList(answered);
      payload.outputAddress = 0x10000;
      payload.recordLength = 20;
    }
    return 1;
  });
  auto jobs = ReverseFlash();
  ASSERT_EQ(jobs.size(), 1u);
  auto* payload = jobs[0]->payload.Get<ReadBackPayload>();
  ASSERT_NE(payload, nullptr);
  // Only the dialog's half counts: its one selected sector gives the region 0x2000..0x3000 and the
  // read base. The output address and record length come from what the dialog wrote.
  EXPECT_EQ(Regions(*payload), (std::vector<ImageRegion>{{0x2000, 0x1000, nullptr}}));
  EXPECT_EQ(payload->outputAddress, 0x10000u);
  EXPECT_EQ(payload->readBaseAddress, 0x2000u);
  EXPECT_EQ(payload->recordLength, 20);
  // After the answer the payload keeps only the dialog's three sectors, not all six.
  EXPECT_EQ(payload->options.GetSectorList().sectors.size(), 3u);
  EXPECT_EQ(userIo.PromptKinds(), std::vector<int>{PROMPT_REVERSE_FLASH_SECTORS});
}

TEST_F(ChosenReadBackTest, NoChosenSectorIsRefusedWithItsReason) {
  Ask({kAnswerNo});
  dialogs->saveAnswer = folder.File("none.s19");
  userIo.SetAnswerer([](const PromptSeen&) { return 1; });  // OK, nothing chosen
  // Nothing is queued, and the save dialog never opens, so the sector check comes before the file
  // is asked for.
  EXPECT_TRUE(ReverseFlash().empty());
  EXPECT_TRUE(userIo.WaitLog("Error> no sectors selected for reverse flashing"));
  // The error prompt may reach the user-I/O thread after the jobs are flushed, so the test waits
  // for both prompts.
  ASSERT_TRUE(userIo.WaitPrompts(2));
  EXPECT_EQ(userIo.PromptKinds(), (std::vector<int>{PROMPT_REVERSE_FLASH_SECTORS, PROMPT_ERROR}));
  EXPECT_TRUE(dialogs->saved.empty());
}

TEST_F(ChosenReadBackTest, CancelAtTheQuestionAsksNothingMore) {
  // Cancel at the first question ends the request before either dialog.
  Ask({kAnswerCancel});
  EXPECT_TRUE(ReverseFlash().empty());
  EXPECT_TRUE(dialogs->saved.empty());
  EXPECT_TRUE(userIo.Prompts().empty());
}

struct OverwriteCase {
  const char* name;
  std::vector<int> answers;  // after the whole-flash Yes
  bool queued;
  // No at the overwrite question opens the save dialog again, so this counts every save dialog
  // shown.
  std::size_t saveDialogs;
};

class ExistingFile : public ChosenReadBackTest, public ::testing::WithParamInterface<OverwriteCase> {};

// A file that exists is never replaced without asking: Yes replaces it, No
// asks for another name, Cancel reads nothing.
TEST_P(ExistingFile, IsReplacedOnlyWhenTheUserSaysSo) {
  const std::string path = folder.File("kept.s19");
  // The file exists before the request, so the save dialog's answer leads to the overwrite
  // question.
  std::ofstream(path) << "S0030000FC\n";
  boxes->answers = {kAnswerYes};
  boxes->answers.insert(boxes->answers.end(), GetParam().answers.begin(), GetParam().answers.end());
  dialogs->saveAnswer = path;
  EXPECT_EQ(ReverseFlash().size(), GetParam().queued ? 1u : 0u);
  EXPECT_EQ(dialogs->saved.size(), GetParam().saveDialogs);
  // boxes[0] is the whole-flash question, so the overwrite question is the second box.
  ASSERT_GE(boxes->boxes.size(), 2u);
  EXPECT_EQ(boxes->boxes[1], "File already exists. Overwrite it?");
}

// NoThenYes gets the same path from the second save dialog, is asked again and then queues the
// job.
INSTANTIATE_TEST_SUITE_P(Answers, ExistingFile,
                         ::testing::Values(OverwriteCase{"Yes", {kAnswerYes}, true, 1},
                                           OverwriteCase{"NoThenYes", {kAnswerNo, kAnswerYes}, true, 2},
                                           OverwriteCase{"Cancel", {kAnswerCancel}, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChosenReadBackSectors, IsTheDialogsHalfOfTheAnswer) {
  SectorList answered;
  answered.sectors = {{0x0, 0x10, "A", 0}, {0x10, 0x10, "B", 0}, {0x0, 0x10, "A", 1}, {0x10, 0x10, "B", 0}};
  answered.processorName = "HARROW";
  // Takes the second half of the answered list, the dialog's entries, and keeps the processor
  // name.
  const SectorList chosen = ChosenReadBackSectors(answered);
  EXPECT_EQ(chosen.sectors, (std::vector<SectorEntry>{{0x0, 0x10, "A", 1}, {0x10, 0x10, "B", 0}}));
  EXPECT_EQ(chosen.processorName, "HARROW");
}

}  // namespace
}  // namespace preproc_test
