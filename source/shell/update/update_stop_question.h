#pragma once
// The question before a row's Cancel stops an update that has already
// erased or written the radio: it says what the radio is left without, and
// keeping the update going is its default (Enter, and every run where no
// one can answer, keeps updating).

#include <memory>
#include <string>

#include "engine/core/device_number.h"
#include "shell/prompt/prompt_call.h"
#include "shell/prompt/question_buttons.h"
#include "shell/update/update_progress.h"

// Yes stops the update, No (the default) keeps it going.
inline const QuestionButtons kStopOrKeepUpdatingButtons{"&Stop Updating", "&Keep Updating", true};

std::shared_ptr<PromptCall> StopUpdateQuestion(const UpdateProgress& update, const std::string& caption);

// True when the device's work may be cancelled: no update of it has changed
// the radio and still runs, or the user chose to stop it.
bool ConfirmCancelOfDevice(DeviceNumber device, const std::string& caption);
