// The question before a Cancel stops an update that changed the radio: what
// the radio is left without, buttons named for what they do, and keeping
// the update going as the answer of Enter and of every run where no one can
// answer.
#include "shell/update/update_stop_question.h"

#include <gtest/gtest.h>

#include "engine/core/device_event.h"
#include "engine/prompt/prompt_answer.h"
#include "shell/prompt/unattended_prompt_service.h"
#include "shell/update/update_flash.h"
#include "shell/update/update_sessions.h"

namespace {

constexpr const char* kV100 = "56312E30302E3030";
constexpr const char* kV101 = "56312E30312E3030";

std::shared_ptr<UpdateProgress> Running() {
  return std::make_shared<UpdateProgress>(132, FirmwareIdentity{kV100, kModelCode}, FirmwareIdentity{kV101, kModelCode},
                                          std::vector<std::string>{kCpImage, kLpImage, kSuImage});
}

TEST(StopUpdateQuestion, SaysWhatTheRadioIsLeftWithoutAndKeepsUpdatingByDefault) {
  const auto update = Running();
  update->Progress(0, EVENT_FLASH_ERASE_PROGRESS);
  const auto call = StopUpdateQuestion(*update, "Vexa20 Flash");
  EXPECT_EQ(call->caption, "Vexa20 Flash");
  EXPECT_EQ(call->text,
            "Stop updating the radio?\r\nThe update to firmware version V1.01.00 has already erased or written part "
            "of the radio. If it stops now, the radio is left without the model code image cp.s19, the language "
            "image lp.s19 and the firmware image su.s19: it may not start, and Flash Software can no longer read it "
            "back.\r\nRetry on the COM6 row finishes the update later.");
  EXPECT_EQ(call->style & kStyleButtonsMask, kStyleYesNo);
  EXPECT_NE(call->style & kStyleDefaultButton2, 0u) << "Keep Updating is the default";
  EXPECT_EQ(call->firstButton, "&Stop Updating");
  EXPECT_EQ(call->secondButton, "&Keep Updating");
  // Where no one can answer, the box takes the answer every unseen box takes: No, keep updating.
  EXPECT_EQ(DefaultAnswerFor(*call), kAnswerNo);
  EXPECT_NE(CUnattendedPromptService::LogLineFor(*call, DefaultAnswerFor(*call)).find("answered No: Stop updating"),
            std::string::npos);
}

// Only an update that changed the radio and still runs asks; a device
// without one is cancelled at once.
TEST(StopUpdateQuestion, IsAskedOnlyWhileAnUpdateThatChangedTheRadioRuns) {
  ForgetUpdates();
  EXPECT_TRUE(ConfirmCancelOfDevice(132, "Vexa20 Flash"));
  const auto update = Running();
  RegisterUpdate(update);
  update->Progress(0, EVENT_BOOTLOAD_PROGRESS);
  EXPECT_FALSE(update->ChangedAndRunning());
  EXPECT_TRUE(ConfirmCancelOfDevice(132, "Vexa20 Flash"));
  update->Progress(0, EVENT_SMART_FLASH_STREAMING);
  EXPECT_TRUE(update->ChangedAndRunning());
  // No prompt service: the unseen answer, No: the update is not cancelled.
  EXPECT_FALSE(ConfirmCancelOfDevice(132, "Vexa20 Flash"));
  EXPECT_TRUE(ConfirmCancelOfDevice(5, "Vexa20 Flash"));
  ForgetUpdates();
}

}  // namespace
