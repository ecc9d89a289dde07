#include "shell/update/update_stop_question.h"

#include "engine/prompt/prompt_answer.h"
#include "shell/prompt/shell_prompt_service.h"
#include "shell/update/update_sessions.h"

std::shared_ptr<PromptCall> StopUpdateQuestion(const UpdateProgress& update, const std::string& caption) {
  auto call = std::make_shared<PromptCall>();
  call->kind = kMessageBoxPrompt;
  call->caption = caption;
  call->text = update.StopQuestion();
  call->style = kStyleYesNo | kIconExclamation | (kStopOrKeepUpdatingButtons.noIsDefault ? kStyleDefaultButton2 : 0);
  call->firstButton = kStopOrKeepUpdatingButtons.yes;
  call->secondButton = kStopOrKeepUpdatingButtons.no;
  return call;
}

bool ConfirmCancelOfDevice(DeviceNumber device, const std::string& caption) {
  const auto update = LastUpdateOf(device);
  if (!update || !update->ChangedAndRunning()) return true;
  return ShowPromptAndWait(GetShellPromptService(), StopUpdateQuestion(*update, caption)) == kAnswerYes;
}
