#pragma once
// The question before a row's Cancel stops an update that has already
// erased or written the radio: it says what the radio is left without, and
// keeping the update going is its default (Enter, and every run where no
// one can answer, keeps updating).

#include <memory>
#include <string>
#include <vector>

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

// The devices whose last update changed the radio and has not ended well:
// it runs, or it stopped and waits for its Retry.
std::vector<DeviceNumber> DevicesWithUnfinishedUpdates(const std::vector<DeviceNumber>& devices);

// What closing the window leaves each such radio without, and that the update
// is kept for the next start; empty when none of the devices has one.
std::string UnfinishedUpdatesAtCloseText(const std::vector<DeviceNumber>& devices);

// At start: the updates kept from an earlier run become the devices' last
// updates, waiting for their Retry. Returns their devices.
std::vector<DeviceNumber> RestoreKeptUpdates();
