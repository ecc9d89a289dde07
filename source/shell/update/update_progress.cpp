#include "shell/update/update_progress.h"

#include <algorithm>
#include <array>

#include "engine/core/device_event.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "shell/log/post_log_line.h"
#include "shell/update/update_flash.h"
#include "shell/update/update_log.h"

namespace {

struct ImageRole {
  const char* image;
  const char* role;
};

constexpr std::array<ImageRole, 3> kImageRoles{{
    {kCpImage, "the model code image"},
    {kLpImage, "the language image"},
    {kSuImage, "the firmware image"},
}};

bool IsEraseEvent(std::int32_t code) { return code == EVENT_FLASH_ERASE_PROGRESS || code == EVENT_SMART_FLASH_ERASING; }

bool IsWriteEvent(std::int32_t code) {
  return code == EVENT_FLASH_PROGRESS || code == EVENT_SMART_FLASH_STREAMING || code == EVENT_SMART_FLASH_PROGRESS;
}

// What the radio holds of one image, for the log.
std::string WhatHappenedTo(const UpdateImageState& image) {
  switch (image.stage) {
    case ImageStage::Written: return image.name + " was written in full";
    case ImageStage::Writing:
      return image.name + (image.erased ? " was erased and only partly written" : " was only partly written");
    case ImageStage::Erasing: return image.name + " was erased (in part or in full) and not written";
    case ImageStage::Waiting: break;
  }
  return image.name + " was not written";
}

}  // namespace

std::string DescribeUpdateImage(const std::string& image) {
  for (const ImageRole& role : kImageRoles) {
    if (image == role.image) return std::string(role.role) + " " + image;
  }
  return image;
}

std::string JoinedList(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

UpdateProgress::UpdateProgress(DeviceNumber device, FirmwareIdentity radio, FirmwareIdentity update,
                               std::vector<std::string> images, bool finishing, const std::vector<std::string>& written)
    : device_(device), radio_(std::move(radio)), update_(std::move(update)), finishing_(finishing) {
  for (std::string& name : images) {
    UpdateImageState state;
    state.name = std::move(name);
    if (std::find(written.begin(), written.end(), state.name) != written.end()) {
      state.stage = ImageStage::Written;
      state.ended = true;
    }
    images_.push_back(std::move(state));
  }
}

std::size_t UpdateProgress::IndexOf(const std::string& image) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < images_.size(); ++i) {
    if (images_[i].name == image) return i;
  }
  return images_.size();
}

void UpdateProgress::Progress(std::size_t image, std::int32_t eventCode) {
  std::lock_guard lock(mutex_);
  if (image >= images_.size() || images_[image].stage == ImageStage::Written) return;
  UpdateImageState& state = images_[image];
  if (IsEraseEvent(eventCode)) {
    state.erased = true;
    if (state.stage == ImageStage::Waiting) state.stage = ImageStage::Erasing;
  } else if (IsWriteEvent(eventCode)) {
    state.stage = ImageStage::Writing;
  }
}

void UpdateProgress::Finished(std::size_t image) {
  std::string endLine;
  bool interrupted = false;
  {
    std::lock_guard lock(mutex_);
    if (image >= images_.size()) return;
    images_[image].stage = ImageStage::Written;
    images_[image].ended = true;
    endLine = TakeEndLineLocked();
    interrupted = !endLine.empty() && ChangedLocked() && !UnwrittenLocked().empty();
  }
  Report(endLine, interrupted);
}

void UpdateProgress::Dropped(std::size_t image) {
  std::string endLine;
  bool interrupted = false;
  {
    std::lock_guard lock(mutex_);
    if (image >= images_.size()) return;
    images_[image].ended = true;
    endLine = TakeEndLineLocked();
    interrupted = !endLine.empty() && ChangedLocked() && !UnwrittenLocked().empty();
  }
  Report(endLine, interrupted);
}

bool UpdateProgress::ChangedAndRunning() const {
  std::lock_guard lock(mutex_);
  return ChangedLocked() && !AllEndedLocked() && !UnwrittenLocked().empty();
}

bool UpdateProgress::Interrupted() const {
  std::lock_guard lock(mutex_);
  return ChangedLocked() && AllEndedLocked() && !UnwrittenLocked().empty();
}

std::vector<std::string> UpdateProgress::Unwritten() const {
  std::lock_guard lock(mutex_);
  return UnwrittenLocked();
}

std::string UpdateProgress::StopQuestion() const {
  std::vector<std::string> missing;
  for (const std::string& image : Unwritten()) missing.push_back(DescribeUpdateImage(image));
  return "Stop updating the radio?\r\nThe update to firmware version " + ReadableVersion(update_.version) +
         " has already erased or written part of the radio. If it stops now, the radio is left without " +
         JoinedList(missing) + ": it may not start, and Flash Software can no longer read it back.\r\nRetry on the " +
         GetDeviceName(device_) + " row finishes the update later.";
}

bool UpdateProgress::ChangedLocked() const {
  return finishing_ || std::any_of(images_.begin(), images_.end(), [](const UpdateImageState& image) {
           return image.stage != ImageStage::Waiting || image.erased;
         });
}

bool UpdateProgress::AllEndedLocked() const {
  return std::all_of(images_.begin(), images_.end(), [](const UpdateImageState& image) { return image.ended; });
}

std::vector<std::string> UpdateProgress::UnwrittenLocked() const {
  std::vector<std::string> names;
  for (const UpdateImageState& image : images_) {
    if (image.stage != ImageStage::Written) names.push_back(image.name);
  }
  return names;
}

std::string UpdateProgress::TakeEndLineLocked() {
  if (reported_ || !AllEndedLocked()) return {};
  reported_ = true;
  const UpdateLog log(device_);
  if (UnwrittenLocked().empty()) return log.UpdatedNote(radio_, update_);
  if (!ChangedLocked()) return log.CancelledNote(update_);
  std::vector<std::string> what;
  for (const UpdateImageState& image : images_) what.push_back(WhatHappenedTo(image));
  return "Flash Software ended: the update to firmware version " + ReadableVersion(update_.version) +
         " stopped after it had changed the radio: the radio was left partly updated (" + JoinedList(what) +
         "): it may not start, and Flash Software cannot read it back. To finish the update, press Retry on the " +
         GetDeviceName(device_) + " row";
}

void UpdateProgress::Report(const std::string& endLine, bool interrupted) const {
  if (endLine.empty()) return;
  PostLogLine(GetDeviceName(device_) + "> " + endLine);
  if (interrupted) PostToTarget<WM_UPDATE_INTERRUPTED>(PT_MAIN_WINDOW, static_cast<platform::WParam>(device_));
}
