/*
 * Tracks one radio update image by image while its jobs run, and tells how it ended. The core
 * thread finds an image's index with IndexOf, then reports Progress, Failed, Finished or Dropped
 * for that index. Each call changes the per-image state under mutex_ and then calls Persist, which
 * writes or removes the kept account once Keep has been called. When the last image has ended,
 * Finished or Dropped takes the end line once and Report logs it and posts to the main window.
 * Persist takes keepMutex_ before mutex_, so no caller may hold mutex_ when it calls Persist.
 */
#include "shell/update/update_progress.h"

#include <algorithm>
#include <array>

#include "engine/core/device_event.h"
#include "engine/core/kernel_error_code.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "shell/log/post_log_line.h"
#include "shell/update/update_flash.h"
#include "shell/update/update_log.h"

namespace {

// Pairs an image file name with the words that say what it is in the texts. Names not listed here
// are shown bare.
struct ImageRole {
  const char* image;
  const char* role;
};

constexpr std::array<ImageRole, 3> kImageRoles{{
    {kCpImage, "the model code image"},
    {kLpImage, "the language image"},
    {kSuImage, "the firmware image"},
}};

// Any of these events means the radio has begun erasing the image, so the image counts as changing
// the radio.
bool IsEraseEvent(std::int32_t code) { return code == EVENT_FLASH_ERASE_PROGRESS || code == EVENT_SMART_FLASH_ERASING; }

// Any of these events means data is being written into the image.
bool IsWriteEvent(std::int32_t code) {
  return code == EVENT_FLASH_PROGRESS || code == EVENT_SMART_FLASH_STREAMING || code == EVENT_SMART_FLASH_PROGRESS;
}

// Kernel statuses that mean the radio refused the erase itself, as opposed to a later failure.
bool IsEraseRefusal(std::int32_t errorCode) {
  return errorCode == KERNEL_STATUS_ERASE_FAILED || errorCode == KERNEL_STATUS_ERASE_PROTECTED ||
         errorCode == KERNEL_STATUS_NO_SUCH_SECTOR || errorCode == KERNEL_STATUS_NOT_SECTOR_BOUNDARY;
}

// What the radio reported about the image, for the log: " (the radio
// reported: ...)", or nothing.
std::string Reported(const UpdateImageState& image) {
  return image.reported.empty() ? std::string() : " (the radio reported: " + image.reported + ")";
}

// What the radio holds of one image, for the log.
std::string WhatHappenedTo(const UpdateImageState& image) {
  // Builds one clause per image for the partly-updated end line. Waiting leaves the switch and
  // takes the shared "not written" text.
  switch (image.stage) {
    case ImageStage::Written: return image.name + " was written in full";
    case ImageStage::Writing:
      return image.name + (image.erased ? " was erased and only partly written" : " was only partly written") +
             Reported(image);
    case ImageStage::Erasing: return image.name + " was erased (in part or in full) and not written" + Reported(image);
    case ImageStage::EraseRefused:
      return "the radio refused the erase of " + image.name + " (" + image.reported + ") and none of it was written";
    case ImageStage::Waiting: break;
  }
  return image.name + " was not written";
}

}  // namespace

// Looks the name up in kImageRoles and puts its role in front of it. An unknown name comes back
// unchanged.
std::string DescribeUpdateImage(const std::string& image) {
  for (const ImageRole& role : kImageRoles) {
    if (image == role.image) return std::string(role.role) + " " + image;
  }
  return image;
}

std::string JoinedList(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator is chosen before each item after the first. With three items, i=1 gives ", "
    // and i=2 gives " and ", because i+1 equals the size. An empty list gives "".
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// An image named in written starts as Written and already ended. It therefore never blocks
// AllEndedLocked and is never listed by Unwritten. The other images keep UpdateImageState's
// defaults.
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

// reported_ is set so that a restored update never logs an end line again. kept_ is set so that
// any further change is saved again. finishing_ makes ChangedLocked true, so Interrupted depends
// only on whether some image is unwritten.
UpdateProgress::UpdateProgress(const KeptUpdate& kept)
    : device_(kept.device),
      radio_(kept.radio),
      update_(kept.update),
      finishing_(true),
      images_(kept.images),
      reported_(true),
      kept_(true),
      fingerprint_(kept.fingerprint) {
  for (UpdateImageState& image : images_) image.ended = true;
}

// kept_ and fingerprint_ are set under mutex_ and released before Persist, because Persist takes
// mutex_ itself. Persist runs at once, so an update that has already changed the radio is saved
// straight away.
void UpdateProgress::Keep(std::optional<RadioFingerprint> fingerprint) {
  {
    std::lock_guard lock(mutex_);
    kept_ = true;
    fingerprint_ = std::move(fingerprint);
  }
  Persist();
}

std::optional<RadioFingerprint> UpdateProgress::Fingerprint() const {
  std::lock_guard lock(mutex_);
  return fingerprint_;
}

bool UpdateProgress::Running() const {
  std::lock_guard lock(mutex_);
  return !AllEndedLocked();
}

// An unknown name yields images_.size(). Every per-image method ignores an index that large, so
// reports about such an image are dropped.
std::size_t UpdateProgress::IndexOf(const std::string& image) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < images_.size(); ++i) {
    if (images_[i].name == image) return i;
  }
  return images_.size();
}

// A Written image ignores any later event. Persist runs only when the stage or the erased flag
// really changed. For example, a Waiting image that gets an erase event becomes Erasing with
// erased set and is saved. A second erase event changes nothing and saves nothing.
void UpdateProgress::Progress(std::size_t image, std::int32_t eventCode) {
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    if (image >= images_.size() || images_[image].stage == ImageStage::Written) return;
    UpdateImageState& state = images_[image];
    const UpdateImageState before = state;
    // An erase event never moves Writing back to Erasing. A write event never overrides an erase
    // refusal.
    if (IsEraseEvent(eventCode)) {
      state.erased = true;
      if (state.stage == ImageStage::Waiting) state.stage = ImageStage::Erasing;
    } else if (IsWriteEvent(eventCode) && state.stage != ImageStage::EraseRefused) {
      state.stage = ImageStage::Writing;
    }
    changed = state.stage != before.stage || state.erased != before.erased;
  }
  if (changed) Persist();
}

// Failed does not end the image; Finished or Dropped does. Any other error code keeps the stage
// and only records the reason.
void UpdateProgress::Failed(std::size_t image, std::int32_t errorCode, const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    if (image >= images_.size() || images_[image].stage == ImageStage::Written) return;
    UpdateImageState& state = images_[image];
    state.reported = reason;
    // The radio refused the erase: nothing of the image was written after
    // it (the kernel stops at the refusal, and in smart flash the radio
    // drops what was queued behind it).
    if (IsEraseRefusal(errorCode)) state.stage = ImageStage::EraseRefused;
  }
  Persist();
}

// Marks the image Written whatever stage it had reached. The end line is taken under the lock, but
// it is logged and posted after the lock and Persist, so Report never runs with mutex_ held.
void UpdateProgress::Finished(std::size_t image) {
  std::string endLine;
  bool interrupted = false;
  {
    std::lock_guard lock(mutex_);
    if (image >= images_.size()) return;
    images_[image].stage = ImageStage::Written;
    images_[image].ended = true;
    endLine = TakeEndLineLocked();
    // An interruption is signalled only with the end line itself. It needs the radio to have been
    // changed and at least one image left unwritten.
    interrupted = !endLine.empty() && ChangedLocked() && !UnwrittenLocked().empty();
  }
  Persist();
  Report(endLine, interrupted);
}

// Ends the image but leaves its stage as it was. An image dropped while Writing therefore still
// counts as changed and unwritten.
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
  Persist();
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

// Unwritten takes mutex_ itself, so this must not be called while mutex_ is held. update_ and
// device_ are const and are read without the lock.
std::string UpdateProgress::StopQuestion() const {
  std::vector<std::string> missing;
  for (const std::string& image : Unwritten()) missing.push_back(DescribeUpdateImage(image));
  return "Stop updating the radio?\r\nThe update to firmware version " + ReadableVersion(update_.version) +
         " has already erased or written part of the radio. If it stops now, the radio is left without " +
         JoinedList(missing) + ": it may not start, and Flash Software can no longer read it back.\r\nRetry on the " +
         GetDeviceName(device_) + " row finishes the update later.";
}

// A finishing run counts as changed from the start, because the radio it works on was already
// partly updated.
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

// Returns empty until every image has ended, and again after the first end line because of
// reported_. Cases are tried in order: all written gives UpdatedNote; unchanged gives
// CancelledNote; otherwise each image gets its clause. For example, A Written, B erased and
// Writing, C Waiting gives "A was written in full, B was erased and only partly written and C was
// not written".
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
         "): it may not start. To finish the update, press Retry on the " + GetDeviceName(device_) + " row" +
         (kept_ ? " (the update is kept in the working folder: when the program starts again, the row offers its "
                  "Retry again)"
                : "");
}

void UpdateProgress::Report(const std::string& endLine, bool interrupted) const {
  if (endLine.empty()) return;
  PostLogLine(GetDeviceName(device_) + "> " + endLine);
  // The interrupted message is posted before the ended message, so the window learns of the
  // interruption first.
  if (interrupted) PostToTarget<WM_UPDATE_INTERRUPTED>(PT_MAIN_WINDOW, static_cast<platform::WParam>(device_));
  PostToTarget<WM_UPDATE_ENDED>(PT_MAIN_WINDOW, static_cast<platform::WParam>(device_));
}

// keepMutex_ is held across the snapshot and the file call, so saves happen one at a time in the
// order of the changes. A complete update, or one that ended without changing the radio, is
// forgotten. A changed one is saved. An unchanged one that is still running leaves the account as
// it is.
void UpdateProgress::Persist() const {
  std::lock_guard keeping(keepMutex_);
  KeptUpdate snapshot;
  bool changed = false, complete = false, ended = false;
  {
    std::lock_guard lock(mutex_);
    if (!kept_) return;
    snapshot = KeptUpdate{device_, radio_, update_, images_, fingerprint_};
    changed = ChangedLocked();
    complete = UnwrittenLocked().empty();
    ended = AllEndedLocked();
  }
  if (complete || (ended && !changed)) {
    ForgetKeptUpdate(device_);
  } else if (changed) {
    SaveKeptUpdate(snapshot);
  }
}
