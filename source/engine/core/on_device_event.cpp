/*
 * Turns each device event into at most one message for the core thread. A code that
 * IsDeviceObjectEvent refuses is logged and dropped. For any other code, the event table's row
 * says which region lists to release and which action to post. The lists are released before the
 * post, and the posted record is built only from the event's plain fields, never from its lists.
 */
#include "engine/core/on_device_event.h"

#include <memory>
#include <string>

#include "engine/core/device_event_table.h"
#include "engine/core/error_record.h"
#include "engine/core/finish_record.h"
#include "engine/core/log_line.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/progress_record.h"
#include "engine/core/region_list.h"

namespace {

// None releases nothing. ListsAandB also releases listB. Any other value releases listA alone.
void ReleaseEventLists(const DeviceEvent& event, EventListRelease release) {
  if (release == EventListRelease::None) return;
  ReleaseRegionList(event.listA);
  // Released twice only if a device object reports one list as both.
  if (release == EventListRelease::ListsAandB && event.listB != event.listA) {
    ReleaseRegionList(event.listB);
  }
}

std::unique_ptr<ProgressRecord> MakeProgress(const DeviceEvent& event, bool zero) {
  auto record = std::make_unique<ProgressRecord>();
  record->device = event.device;
  record->eventCode = event.eventCode;
  // ProgressZero posts done and total as 0 whatever the event carries. Progress copies argument as
  // done and total as total.
  record->done = zero ? 0 : event.argument;
  record->total = zero ? 0 : event.total;
  return record;
}

std::unique_ptr<FinishRecord> MakeFinish(const DeviceEvent& event) {
  auto record = std::make_unique<FinishRecord>();
  record->device = event.device;
  record->eventCode = event.eventCode;
  return record;
}

// Every action except None posts one message to PT_CORE. The post's result is not checked here; a
// record whose post fails is freed by PostToTarget.
void PostForAction(const DeviceEvent& event, CoreEventAction action) {
  switch (action) {
    case CoreEventAction::None: return;
    case CoreEventAction::Progress:
    case CoreEventAction::ProgressZero:
      PostToTarget<WM_JOB_PROGRESS>(PT_CORE, MakeProgress(event, action == CoreEventAction::ProgressZero));
      return;
    case CoreEventAction::Error:
      PostToTarget<WM_JOB_ERROR>(PT_CORE, MakeErrorRecord(event.device, event.eventCode, event.argument,
                                                          event.errorDetails, event.systemReason));
      return;
    case CoreEventAction::Cancel: PostToTarget<WM_CANCEL_QUEUED>(PT_CORE, MakeFinish(event)); return;
    case CoreEventAction::Finish: PostToTarget<WM_JOB_FINISHED>(PT_CORE, MakeFinish(event)); return;
    case CoreEventAction::Save:
      // Save carries no record: the device number itself travels as the WParam.
      PostToTarget<WM_SAVE_READ_FILE>(PT_CORE, static_cast<platform::WParam>(event.device));
      return;
  }
}

}  // namespace

int OnDeviceEvent(const DeviceEvent& event) {
  if (!IsDeviceObjectEvent(event.eventCode)) {
    // A device object reported a code that the event table does not give
    // to device objects: the event is not passed on, and the log says so.
    PostLogLine("Error> " + GetDeviceName(event.device) + " reported the unknown device event " +
                std::to_string(event.eventCode));
    return 0;
  }
  const DeviceEventInfo* info = GetDeviceEventInfo(event.eventCode);
  // The row is read only after the check above, so every code reaching here has a row.
  ReleaseEventLists(event, info->release);
  PostForAction(event, info->action);
  return 0;
}
