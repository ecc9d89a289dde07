#include "shell/update/update_flash.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/core/app_settings.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/prompt_kind_table.h"
#include "platform/file_io.h"
#include "shell/log/post_log_line.h"
#include "shell/requests/flash_requests.h"
#include "shell/requests/job_building.h"
#include "shell/update/flash_file_info.h"
#include "shell/update/kept_update.h"
#include "shell/update/radio_fingerprint.h"
#include "shell/update/radio_info.h"
#include "shell/update/update_image_watcher.h"
#include "shell/update/update_log.h"
#include "shell/update/update_progress.h"
#include "shell/update/update_read_back.h"
#include "shell/update/update_sessions.h"
#include "shell/update/update_text_conversion.h"

namespace {

struct UpdatePair {
  const char* text;
  const char* image;
};

constexpr UpdatePair kUpdatePairs[] = {{kSuText, kSuImage}, {kCpText, kCpImage}, {kLpText, kLpImage}};
// The order in which the images are flashed.
constexpr const char* kFlashOrder[] = {kCpImage, kLpImage, kSuImage};

constexpr const char* kNoRadioInfo = "Error> unable to get radio information.";
constexpr const char* kModelMismatch =
    "Error> unable to flash due to model mismatch. Please choose the right tool to flash the radio.";
constexpr const char* kNoFlashFileInfo = "Error> unable to get flash file information.";
constexpr const char* kLatestFirmware = "Error> The radio has the latest firmware. The flash operation stops.";

// A converted image in the working directory, deleted when the last holder
// (the update itself, or a queued job) lets it go.
class TemporaryImage {
 public:
  explicit TemporaryImage(std::string path) : path_(std::move(path)) {}
  ~TemporaryImage() { platform::RemoveFile(path_); }
  TemporaryImage(const TemporaryImage&) = delete;
  TemporaryImage& operator=(const TemporaryImage&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string CurrentFolder() {
  std::error_code ignored;
  return std::filesystem::current_path(ignored).string();
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ignored);
}

// The update texts are read from the current folder, which File > Flash
// File... moves to the folder of the image it flashes.
UpdateFolderContext FolderContextNow() {
  const CAppSettings& settings = GetAppSettings();
  const std::string working = settings.GetAppString(APP_STRING_WORKING_DIRECTORY);
  const std::string recent = settings.GetAppString(APP_STRING_RECENT_FILE);
  const std::string current = CurrentFolder();
  UpdateFolderContext context;
  context.workingFolder = working;
  context.lastImageFolder =
      !SameFolder(current, working) && SameFolder(current, std::filesystem::path(recent).parent_path().string());
  return context;
}

std::string AbsolutePath(const char* name) {
  std::error_code ignored;
  return std::filesystem::absolute(name, ignored).string();
}

// The update texts that could not be opened, in the order su, cp, lp; their
// images are left out. (An image that cannot be written is found missing by
// the checks.)
std::vector<std::string> ConvertUpdateTexts() {
  std::vector<std::string> unread;
  for (const UpdatePair& pair : kUpdatePairs) {
    platform::RemoveFile(pair.image);
    if (!ConvertUpdateText(pair.text, pair.image) && !std::ifstream(pair.text, std::ios::binary).is_open()) {
      unread.emplace_back(pair.text);
    }
  }
  return unread;
}

void Refuse(const std::string& line) {
  PostLogLine(line);
  // The row of the radio that was read back ends with the reason.
  PostToTarget<WM_UPDATE_REFUSED>(PT_MAIN_WINDOW, std::make_unique<std::string>(line.substr(line.find("> ") + 2)));
  PostErrorPrompt();
}

// What the check found, for the lines that tell how Flash Software ended.
struct UpdateCheck {
  std::optional<FirmwareIdentity> radio;
  std::optional<FirmwareIdentity> firmware;
  std::string refusal;  // the reason to refuse the update, or empty to go ahead
};

// An update text that cannot be read stops the update before any image is
// flashed, so no radio is left with part of a new firmware.
UpdateCheck CheckUpdate(const std::vector<std::string>& unreadTexts) {
  UpdateCheck check;
  check.radio = GetRadioInfo(kUpdateReadBackFile);
  if (!check.radio) {
    check.refusal = kNoRadioInfo;
    return check;
  }
  if (check.radio->modelCode != kModelCode && check.radio->modelCode != kOtherRadioModelCode) {
    check.refusal = kModelMismatch;
    return check;
  }
  if (!unreadTexts.empty()) {
    check.refusal = UnreadUpdateTextsLine(unreadTexts, CurrentFolder(), FolderContextNow());
    return check;
  }
  check.firmware = GetFlashFileInfo(kSuImage, kCpImage);
  if (!check.firmware) {
    check.refusal = kNoFlashFileInfo;
  } else if (check.firmware->modelCode != kModelCode) {
    check.refusal = kModelMismatch;
  } else if (!(check.firmware->version > check.radio->version)) {
    check.refusal = kLatestFirmware;
  }
  return check;
}

// Queues a job for each named image (in flash order), each with its
// watcher on the update's progress; an image that gets no job (a cancelled
// sector question, an abort) ends there. Returns how many were queued. The
// images that no job holds are deleted at once, the others when their jobs
// go.
int QueueUpdateImages(IPromptAsker& asker, const std::shared_ptr<UpdateProgress>& progress,
                      const std::vector<std::string>& names) {
  std::vector<std::shared_ptr<TemporaryImage>> images;
  for (const std::string& name : names) images.push_back(std::make_shared<TemporaryImage>(AbsolutePath(name.c_str())));
  std::vector<bool> queued(names.size(), false);
  try {
    for (std::size_t i = 0; i < names.size(); ++i) {
      FlashImageExtras extras{false, images[i], {}, {}, {}};
      extras.watcher = std::make_shared<UpdateImageWatcher>(progress, progress->IndexOf(names[i]));
      queued[i] = FlashImageFile(asker, images[i]->Path(), extras);
    }
  } catch (...) {
    PostErrorPrompt();
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!queued[i]) progress->Dropped(progress->IndexOf(names[i]));
  }
  return static_cast<int>(std::count(queued.begin(), queued.end(), true));
}

std::vector<std::string> FlashOrder() { return {std::begin(kFlashOrder), std::end(kFlashOrder)}; }

// Without kept images (an update that could not keep them) the images are
// converted again: the update files must still hold the interrupted update.
std::string ConvertedAgainRefusal(const FirmwareIdentity& interrupted) {
  const std::vector<std::string> unread = ConvertUpdateTexts();
  if (!unread.empty()) return UnreadUpdateTextsLine(unread, CurrentFolder(), FolderContextNow());
  const std::optional<FirmwareIdentity> firmware = GetFlashFileInfo(kSuImage, kCpImage);
  if (!firmware) return kNoFlashFileInfo;
  if (firmware->modelCode != kModelCode) return kModelMismatch;
  if (firmware->version != interrupted.version) {
    return "Error> The update files no longer hold firmware version " + ReadableVersion(interrupted.version) +
           " (they hold " + ReadableVersion(firmware->version) + "): the interrupted update cannot be finished.";
  }
  return {};
}

// The images still to write, as the working folder's converted images: the
// kept copies when the update kept them all, else converted again.
std::string PrepareImagesToFinish(DeviceNumber device, const FirmwareIdentity& interrupted) {
  std::vector<std::string> kept;
  for (const char* image : kFlashOrder) {
    const std::string path = KeptImagePath(device, image);
    if (path.empty()) break;
    kept.push_back(path);
  }
  if (kept.size() != std::size(kFlashOrder)) return ConvertedAgainRefusal(interrupted);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    std::string contents;
    if (!platform::ReadWholeFile(kept[i], contents) || !platform::WriteFileAtomically(kFlashOrder[i], contents)) {
      return "Error> The kept update image " + kept[i] + " could not be read or copied into the working folder.";
    }
  }
  return {};
}

// Why the radio just read back is not the one whose update was interrupted,
// or empty when it is: the sectors that update did not touch read back as
// they did before it began.
std::string NotTheSameRadio(DeviceNumber device, const UpdateProgress& interrupted,
                            const std::optional<RadioFingerprint>& now) {
  const std::optional<RadioFingerprint> before = interrupted.Fingerprint();
  const std::string start = "Error> The interrupted update of " + GetDeviceName(device) + " cannot be finished: ";
  if (!before) return start + "nothing was kept to tell its radio from another, so no radio can be finished by it.";
  if (!now) return start + "the read-back of the radio now on " + GetDeviceName(device) + " could not be read.";
  if (*now != *before) {
    return start + "the radio now on " + GetDeviceName(device) +
           " is not the radio it began on (the sectors it did not touch, " + RangesText(before->ranges) +
           ", read back otherwise than before it began). Connect that radio and press Retry again.";
  }
  return {};
}

void KeepFinishRefused(DeviceNumber device, const UpdateProgress& last, const std::string& refusal) {
  for (const char* image : kFlashOrder) platform::RemoveFile(image);
  PostLogLine(refusal);
  PostErrorPrompt();
  UpdateLog(device).StillToFinish(last.Update());
  PostToTarget<WM_UPDATE_INTERRUPTED>(PT_MAIN_WINDOW, static_cast<platform::WParam>(device));
}

// Finishes the interrupted update on the radio just read back, once it is
// found to be the same radio: the images it does not hold in full.
void FinishOnTheSameRadio(IPromptAsker& asker, DeviceNumber device, const std::shared_ptr<UpdateProgress>& last,
                          const std::optional<RadioFingerprint>& now) {
  std::string refusal = NotTheSameRadio(device, *last, now);
  if (refusal.empty()) refusal = PrepareImagesToFinish(device, last->Update());
  if (!refusal.empty()) {
    KeepFinishRefused(device, *last, refusal);
    return;
  }
  const std::vector<std::string> missing = last->Unwritten();
  std::vector<std::string> written;
  for (const std::string& image : FlashOrder()) {
    if (std::find(missing.begin(), missing.end(), image) == missing.end()) written.push_back(image);
  }
  for (const std::string& image : written) platform::RemoveFile(image);
  auto progress = std::make_shared<UpdateProgress>(device, last->Radio(), last->Update(), FlashOrder(), true, written);
  progress->Keep(last->Fingerprint());
  RegisterUpdate(progress);
  UpdateLog(device).Finishing(last->Update(), missing);
  QueueUpdateImages(asker, progress, missing);
}

}  // namespace

void RunUpdateFlash(IPromptAsker& asker, DeviceNumber device) {
  const std::vector<std::string> unread = ConvertUpdateTexts();
  const auto last = LastUpdateOf(device);
  const bool interrupted = last && last->Interrupted();
  // The fingerprints come from the read-back before the check deletes it:
  // the one this update would keep, and the one an interrupted update of
  // the device compares with its own.
  const std::optional<RadioFingerprint> fingerprint =
      FingerprintOf(kUpdateReadBackFile, UntouchedRanges(SettingsSectorSelection(), FlashOrder()));
  std::optional<RadioFingerprint> sameRadio;
  if (interrupted && last->Fingerprint()) sameRadio = FingerprintOf(kUpdateReadBackFile, last->Fingerprint()->ranges);
  const UpdateCheck check = CheckUpdate(unread);
  const UpdateLog log(device);
  log.Compared(check.radio, check.firmware);
  if (!check.refusal.empty() && interrupted) {
    // A radio that the interrupted update left partly updated fails the
    // checks: the update is finished on it when it is the same radio.
    FinishOnTheSameRadio(asker, device, last, sameRadio);
    return;
  }
  if (!check.refusal.empty()) {
    for (const char* image : kFlashOrder) platform::RemoveFile(image);
    Refuse(check.refusal);
    log.NotUpdated(check.radio, check.firmware);
    return;
  }
  auto progress = std::make_shared<UpdateProgress>(device, *check.radio, *check.firmware, FlashOrder());
  // The update is kept in the working folder before it touches the radio.
  if (KeepUpdateImages(device, FlashOrder())) progress->Keep(fingerprint);
  RegisterUpdate(progress);
  const int queued = QueueUpdateImages(asker, progress, FlashOrder());
  log.Updating(*check.radio, *check.firmware, queued, static_cast<int>(std::size(kFlashOrder)));
}

bool BeginFinishingUpdate(DeviceNumber device) {
  const UpdateLog log(device);
  const auto last = LastUpdateOf(device);
  if (!last || !last->Interrupted()) {
    log.NothingToFinish();
    return false;
  }
  // The read-back goes to the radio of the protocol and port now selected.
  const DeviceNumber target = DeviceByProtocol();
  if (target != device && !(target == DEVICE_UNASSIGNED && IsUsbDevice(device))) {
    KeepFinishRefused(device, *last,
                      "Error> The interrupted update of " + GetDeviceName(device) + " cannot be finished: " +
                          GetDeviceName(device) + " is not the port selected in Tools \u2192 Options.");
    return false;
  }
  log.ReadingBackToFinish(last->Update());
  return true;
}

std::string UnreadUpdateTextsLine(const std::vector<std::string>& texts, const std::string& folder,
                                  const UpdateFolderContext& context) {
  std::string names;
  for (const std::string& text : texts) names += (names.empty() ? "" : ", ") + text;
  std::string line =
      std::string(kNoFlashFileInfo) + " Source file could not be opened: " + names + " in the folder " + folder;
  if (context.lastImageFolder) {
    std::string working = context.workingFolder;
    while (working.size() > 1 && working.back() == '/') working.pop_back();
    line += ", the folder of the last image flashed (File \u2192 Flash File...), not the working folder " + working;
  }
  return line + ".";
}
