/*
 * Builds and asks the stop-or-keep question before a cancel, and finds which devices still have an
 * update that changed the radio and did not end well. All queries go through the sessions' last
 * update of each device.
 */
#include "shell/update/update_stop_question.h"

#include "engine/prompt/prompt_answer.h"
#include "shell/prompt/shell_prompt_service.h"
#include "shell/update/kept_update.h"
#include "shell/update/update_log.h"
#include "shell/update/update_sessions.h"

std::shared_ptr<PromptCall> StopUpdateQuestion(const UpdateProgress& update, const std::string& caption) {
  auto call = std::make_shared<PromptCall>();
  call->kind = kMessageBoxPrompt;
  call->caption = caption;
  call->text = update.StopQuestion();
  // Because noIsDefault is set for these buttons, the second button, Keep Updating, becomes the
  // default.
  call->style = kStyleYesNo | kIconExclamation | (kStopOrKeepUpdatingButtons.noIsDefault ? kStyleDefaultButton2 : 0);
  call->firstButton = kStopOrKeepUpdatingButtons.yes;
  call->secondButton = kStopOrKeepUpdatingButtons.no;
  return call;
}

bool ConfirmCancelOfDevice(DeviceNumber device, const std::string& caption) {
  const auto update = LastUpdateOf(device);
  // Cancel is allowed without asking when the device has no update, or when its update has not
  // changed the radio or no longer runs.
  if (!update || !update->ChangedAndRunning()) return true;
  // Blocks until the prompt is answered. Only Yes lets the cancel go ahead.
  return ShowPromptAndWait(GetShellPromptService(), StopUpdateQuestion(*update, caption)) == kAnswerYes;
}

namespace {

std::string ImagesLeftOut(const UpdateProgress& update) {
  std::vector<std::string> missing;
  for (const std::string& image : update.Unwritten()) missing.push_back(DescribeUpdateImage(image));
  return JoinedList(missing);
}

}  // namespace

std::vector<DeviceNumber> DevicesWithUnfinishedUpdates(const std::vector<DeviceNumber>& devices) {
  std::vector<DeviceNumber> unfinished;
  for (DeviceNumber device : devices) {
    const auto update = LastUpdateOf(device);
    // Counts both updates still running after a change and updates that stopped part-way.
    if (update && (update->ChangedAndRunning() || update->Interrupted())) unfinished.push_back(device);
  }
  return unfinished;
}

std::string UnfinishedUpdatesAtCloseText(const std::vector<DeviceNumber>& devices) {
  std::string text;
  for (DeviceNumber device : DevicesWithUnfinishedUpdates(devices)) {
    const auto update = LastUpdateOf(device);
    const std::string name = GetDeviceName(device);
    const std::string version = ReadableVersion(update->Update().version);
    // Checked again here, so a running update gets the "ends now" wording and a stopped one gets
    // the "unfinished" wording.
    if (update->ChangedAndRunning()) {
      text += "The update of " + name + " to firmware version " + version +
              " has already erased or written part of the radio. If the program ends now, the radio is left without " +
              ImagesLeftOut(*update) + ": it may not start.";
    } else {
      text += "The update of " + name + " to firmware version " + version +
              " is unfinished: the radio is left without " + ImagesLeftOut(*update) + ": it may not start.";
    }
    text += " The update is kept in the working folder: when the program starts again, Retry on the " + name +
            " row finishes it.\n";
  }
  // Each device ends with a newline; only the last one is removed, so an empty result means no
  // device qualified.
  if (!text.empty()) text.pop_back();
  return text;
}

std::vector<DeviceNumber> RestoreKeptUpdates() {
  std::vector<DeviceNumber> devices;
  for (const KeptUpdate& kept : LoadKeptUpdates()) {
    auto update = std::make_shared<UpdateProgress>(kept);
    // A kept account that no longer reads as interrupted is skipped and is not registered.
    if (!update->Interrupted()) continue;
    RegisterUpdate(update);
    devices.push_back(kept.device);
  }
  return devices;
}
