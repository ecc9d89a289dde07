/*
 * Builds job requests from the shared settings and posts them to the core thread. Options are
 * copied from the settings with a chosen sector selection, and the device follows the selected
 * protocol. QueueAcceptedJob first posts a LineAccepted run event, then queues the request. Small
 * path helpers cover the recent-files entry and the change of folder.
 */
#include "shell/requests/job_building.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/core/app_settings.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/run_event.h"

std::unique_ptr<CJobOptions> CopySettingsOptions(const SectorList& selection) {
  auto options = std::make_unique<CJobOptions>();
  options->SetAllParams(GetAppSettings().CopyParams());
  options->SetSectorList(selection);
  return options;
}

SectorList SettingsSectorSelection() { return GetAppSettings().GetSectorList(); }

std::unique_ptr<CJobOptions> SettingsOptions() { return CopySettingsOptions(SettingsSectorSelection()); }

bool Rs232Selected() { return GetAppSettings().GetIntParam(OPTION_COMM_PROTOCOL) == 0; }

DeviceNumber DeviceByProtocol() {
  if (Rs232Selected()) return SelectedSerialDevice();
  // Any protocol setting other than 0 gives DEVICE_UNASSIGNED here.
  return DEVICE_UNASSIGNED;
}

// The port setting is an offset from the first COM device: setting 2 gives DEVICE_FIRST_COM + 2.
DeviceNumber SelectedSerialDevice() { return GetAppSettings().GetIntParam(OPTION_SERIAL_PORT) + DEVICE_FIRST_COM; }

std::unique_ptr<CJobRequest> MakeJobRequest(std::uint32_t jobCode, JobPayload payload, DeviceNumber device) {
  auto request = std::make_unique<CJobRequest>(jobCode, std::move(payload), /*senderFlagB=*/0,
                                               /*senderFlagA=*/1, /*interactive=*/1);
  request->device = device;
  return request;
}

bool QueueJobRequest(std::unique_ptr<CJobRequest> request) {
  // The request is moved into the post. A zero result from PostToTarget becomes false.
  return PostToTarget<WM_QUEUE_JOB>(PT_CORE, std::move(request)) != 0;
}

bool QueueAcceptedJob(std::unique_ptr<CJobRequest> request) {
  // A null request still posts the event, with DEVICE_INDEPENDENT as its device, and is then
  // passed on to QueueJobRequest as it is.
  if (request) request->acceptedLine = 1;
  PostRunEvent(RunEvent{RunEventKind::LineAccepted, request ? request->device : DEVICE_INDEPENDENT});
  return QueueJobRequest(std::move(request));
}

void RememberRecentFile(const std::string& path) { GetAppSettings().SetAppString(APP_STRING_RECENT_FILE, path); }

void ChangeToFileFolder(const std::string& path) {
  const std::string::size_type cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return;
  // The error_code overload reports failure instead of throwing, so a folder that cannot be
  // entered leaves the current directory unchanged.
  std::error_code ignored;
  std::filesystem::current_path(path.substr(0, cut), ignored);
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  // A suffix longer than the text cannot match. The check also keeps offset from wrapping below
  // zero.
  if (text.size() < suffix.size()) return false;
  const std::size_t offset = text.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    // Casting to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
    // Example: "A.S19" against ".s19" gives offset 1 and compares ".S19" letter by letter, which
    // matches.
    const auto a = static_cast<unsigned char>(text[offset + i]);
    const auto b = static_cast<unsigned char>(suffix[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}
