#pragma once
// One update of one radio as its jobs run: for each image, whether the radio
// holds it in full, was being erased or written when it stopped, or never
// received it. The core thread reports each image's job (through
// UpdateImageWatcher); the window asks before it cancels an update that has
// changed the radio; a Retry after such a cancel finishes the images not
// written. When every image's job has left the queue the update's end is
// logged once under the device's name: updated, not updated, or left partly
// updated with how to finish it. An update that is kept (see KeptUpdate)
// writes its account to the working folder at every change, and removes it
// when it ends well or before it changed the radio.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/device_number.h"
#include "shell/update/firmware_identity.h"
#include "shell/update/kept_update.h"

class UpdateProgress {
 public:
  // images: the update's images in flash order. A finishing run (of an
  // update interrupted before) works on a radio already changed: written
  // names the images it holds in full.
  UpdateProgress(DeviceNumber device, FirmwareIdentity radio, FirmwareIdentity update, std::vector<std::string> images,
                 bool finishing = false, const std::vector<std::string>& written = {});

  DeviceNumber Device() const { return device_; }
  const FirmwareIdentity& Radio() const { return radio_; }
  const FirmwareIdentity& Update() const { return update_; }
  std::size_t IndexOf(const std::string& image) const;

  // An update restored from its kept account (every image ended).
  explicit UpdateProgress(const KeptUpdate& kept);
  // From now on the update's account is kept in the working folder, with
  // the radio's fingerprint when there is one.
  void Keep(std::optional<RadioFingerprint> fingerprint);
  std::optional<RadioFingerprint> Fingerprint() const;

  // From the core thread: the job of an image reported progress, ended
  // well, or was dropped. Dropped also stands for an image that got no job.
  void Progress(std::size_t image, std::int32_t eventCode);
  void Finished(std::size_t image);
  void Dropped(std::size_t image);
  // The image's job failed: what the radio reported.
  void Failed(std::size_t image, std::int32_t errorCode, const std::string& reason);

  // Some image's job still waits or runs.
  bool Running() const;

  // An erase or write of an image began and the radio does not hold every
  // image yet, while images still wait or run.
  bool ChangedAndRunning() const;
  // Every job has left, the radio was changed and does not hold every image.
  bool Interrupted() const;
  // The images the radio does not hold in full, in flash order.
  std::vector<std::string> Unwritten() const;

  // The question before a cancel of a running update that changed the radio.
  std::string StopQuestion() const;

 private:
  bool ChangedLocked() const;
  bool AllEndedLocked() const;
  std::vector<std::string> UnwrittenLocked() const;
  // The line that tells how the update ended, once every image has ended.
  std::string TakeEndLineLocked();
  void Report(const std::string& endLine, bool interrupted) const;
  // Writes or removes the kept account as the update now stands.
  void Persist() const;

  const DeviceNumber device_;
  const FirmwareIdentity radio_;
  const FirmwareIdentity update_;
  const bool finishing_;
  mutable std::mutex mutex_;
  std::vector<UpdateImageState> images_;
  bool reported_ = false;
  bool kept_ = false;
  std::optional<RadioFingerprint> fingerprint_;
  // One writer of the kept account at a time, in the order of the changes.
  mutable std::mutex keepMutex_;
};

// What an image is, for the texts: "the firmware image su.s19".
std::string DescribeUpdateImage(const std::string& image);
// "a", "a and b", "a, b and c".
std::string JoinedList(const std::vector<std::string>& items);
