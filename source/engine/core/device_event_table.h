#pragma once
// The one table of device event codes 0 to 63: for each code its name, what
// the core thread's callback does with it, which lists it releases, how the
// status grid classes it and the text the grid shows for it. The grid's
// state and text are read from these rows; the checks below make a missing,
// doubled or misplaced row a compile error.

#include <array>
#include <cstdint>

#include "engine/core/device_event.h"
#include "engine/core/table_checks.h"

enum class CoreEventAction {
  None,          // nothing is posted
  Progress,      // WM_JOB_PROGRESS with {device, code, argument, total}
  ProgressZero,  // WM_JOB_PROGRESS with done and total 0
  Error,         // WM_JOB_ERROR with a new ErrorRecord
  Cancel,        // WM_CANCEL_QUEUED with a FinishRecord
  Finish,        // WM_JOB_FINISHED with a FinishRecord
  Save,          // WM_SAVE_READ_FILE with the device number
};

enum class EventListRelease {
  None,
  ListA,       // list A is released in the registry before the post
  ListsAandB,  // both lists
};

// Who reports an event: a device object through the core thread's
// callback, or the core thread and the main dialog themselves (status
// events, which the callback never passes on).
enum class EventOrigin {
  DeviceObject,
  Status,
};

// What an event means to a row of the status grid.
enum class GridEventClass {
  Ready,           // the row shows Ready
  Done,            // an operation ended well
  DoneBeforeSave,  // a read-back ended well; its file save follows
  FileSaved,       // a read-back's file was saved: its work ends here
  Error,           // an operation failed
  Cancel,          // an operation ended as cancelled
  Waiting,         // the device works on its own (bootload, smart flash, ...)
  Busy,            // the host drives the work (erase, flash, read)
  Scanning,        // an image file is being scanned
};

struct DeviceEventInfo {
  std::int32_t code;
  const char* name;
  EventOrigin origin;
  CoreEventAction action;
  EventListRelease release;
  GridEventClass gridClass;
  const char* gridText;  // null: no text; "%d" takes the percentage
};

namespace device_event_detail {

inline constexpr const char* kComplete = "Complete";
inline constexpr const char* kError = "Error";
inline constexpr const char* kCancelled = "Cancelled";
inline constexpr const char* kNoText = nullptr;

}  // namespace device_event_detail

#define QUILLON_EVENT_CODE(code) code, #code
// clang-format off
inline constexpr auto kDeviceEvents = [] {
  using O = EventOrigin;
  using A = CoreEventAction;
  using L = EventListRelease;
  using G = GridEventClass;
  using namespace device_event_detail;
  return std::to_array<DeviceEventInfo>({
    {QUILLON_EVENT_CODE(EVENT_PHONE_COMMAND_SENT), O::DeviceObject, A::None, L::ListsAandB, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_PHONE_SEND_FAILED), O::DeviceObject, A::Error, L::ListA, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_PHONE_FAILED), O::DeviceObject, A::Error, L::ListA, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_PHONE_CANCELLED), O::DeviceObject, A::Cancel, L::ListA, G::Ready, kNoText},
    {QUILLON_EVENT_CODE(EVENT_PHONE_FORMAT_PROGRESS), O::DeviceObject, A::None, L::None, G::Ready, "Formating %d%%"},
    {QUILLON_EVENT_CODE(EVENT_COMM_CHECK_FAILED), O::DeviceObject, A::Error, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_COMM_CHECK_DONE), O::DeviceObject, A::Finish, L::ListA, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_BOOTLOAD_PROGRESS), O::DeviceObject, A::Progress, L::None, G::Waiting, "Bootloading %d%%"},
    {QUILLON_EVENT_CODE(EVENT_BOOTLOAD_FAILED), O::DeviceObject, A::Error, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_BOOTLOAD_DONE), O::DeviceObject, A::None, L::None, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_FLASH_ERASE_PROGRESS), O::DeviceObject, A::Progress, L::None, G::Busy, "Erasing %d%%"},
    {QUILLON_EVENT_CODE(EVENT_FLASH_PROGRESS), O::DeviceObject, A::Progress, L::None, G::Busy, "Flashing %d%%"},
    {QUILLON_EVENT_CODE(EVENT_FLASH_FAILED), O::DeviceObject, A::Error, L::ListA, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_FLASH_CANCELLED), O::DeviceObject, A::Cancel, L::ListA, G::Cancel, kCancelled},
    {QUILLON_EVENT_CODE(EVENT_FLASH_DONE), O::DeviceObject, A::Finish, L::ListA, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_SMART_FLASH_ERASING), O::DeviceObject, A::ProgressZero, L::None, G::Busy, "Erasing..."},
    {QUILLON_EVENT_CODE(EVENT_SMART_FLASH_STREAMING), O::DeviceObject, A::Progress, L::None, G::Busy, "Streaming %d%%"},
    {QUILLON_EVENT_CODE(EVENT_SMART_FLASH_PROGRESS), O::DeviceObject, A::Progress, L::None, G::Waiting, "Flashing %d%%"},
    {QUILLON_EVENT_CODE(EVENT_SMART_FLASH_FAILED), O::DeviceObject, A::Error, L::ListA, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_SMART_FLASH_CANCELLED), O::DeviceObject, A::Cancel, L::ListA, G::Cancel, kCancelled},
    {QUILLON_EVENT_CODE(EVENT_SMART_FLASH_DONE), O::DeviceObject, A::Finish, L::ListA, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_REVERSE_FLASH_PROGRESS), O::DeviceObject, A::Progress, L::None, G::Busy, "Rev Flashing %d%%"},
    {QUILLON_EVENT_CODE(EVENT_REVERSE_FLASH_FAILED), O::DeviceObject, A::Error, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_REVERSE_FLASH_CANCELLED), O::DeviceObject, A::Cancel, L::None, G::Cancel, kCancelled},
    {QUILLON_EVENT_CODE(EVENT_REVERSE_FLASH_DONE), O::DeviceObject, A::Save, L::None, G::DoneBeforeSave, kComplete},
    {QUILLON_EVENT_CODE(EVENT_READ_BACK_PROGRESS), O::DeviceObject, A::Progress, L::None, G::Busy, kNoText},
    {QUILLON_EVENT_CODE(EVENT_READ_BACK_FAILED), O::DeviceObject, A::Error, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_READ_BACK_CANCELLED), O::DeviceObject, A::Cancel, L::None, G::Cancel, kCancelled},
    {QUILLON_EVENT_CODE(EVENT_READ_BACK_DONE), O::DeviceObject, A::Save, L::None, G::DoneBeforeSave, kComplete},
    {QUILLON_EVENT_CODE(EVENT_RAM_DUMP_PROGRESS), O::DeviceObject, A::Progress, L::None, G::Busy, "Dumping Ram %d%%"},
    {QUILLON_EVENT_CODE(EVENT_RAM_DUMP_FAILED), O::DeviceObject, A::Error, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_RAM_DUMP_CANCELLED), O::DeviceObject, A::Cancel, L::None, G::Cancel, kCancelled},
    {QUILLON_EVENT_CODE(EVENT_RAM_DUMP_DONE), O::DeviceObject, A::Save, L::None, G::DoneBeforeSave, kComplete},
    {QUILLON_EVENT_CODE(EVENT_MAGIC_KEY_FAILED), O::DeviceObject, A::Error, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_MAGIC_KEY_DONE), O::DeviceObject, A::Finish, L::ListA, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_CUSTOM_COMMAND_FAILED), O::DeviceObject, A::Error, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_CUSTOM_COMMAND_DONE), O::DeviceObject, A::Finish, L::None, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_RESET_TARGET_FAILED), O::DeviceObject, A::Error, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_RESET_TARGET_DONE), O::DeviceObject, A::Finish, L::ListA, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_ORVIX_READ_PROGRESS), O::DeviceObject, A::Progress, L::None, G::Waiting, "Rev Flashing %d%%"},
    {QUILLON_EVENT_CODE(EVENT_ORVIX_READ_FAILED), O::DeviceObject, A::Error, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_ORVIX_READ_DONE), O::DeviceObject, A::Save, L::None, G::DoneBeforeSave, kComplete},
    {QUILLON_EVENT_CODE(EVENT_ORVIX_ERASING), O::DeviceObject, A::Progress, L::None, G::Waiting, "Erasing..."},
    {QUILLON_EVENT_CODE(EVENT_ORVIX_ERASE_FAILED), O::DeviceObject, A::Error, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_ORVIX_ERASE_DONE), O::DeviceObject, A::Finish, L::ListA, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_ORVIX_PROGRAM_PROGRESS), O::DeviceObject, A::Progress, L::None, G::Waiting, "Flashing %d%%"},
    {QUILLON_EVENT_CODE(EVENT_ORVIX_PROGRAM_FAILED), O::DeviceObject, A::Error, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_ORVIX_PROGRAM_DONE), O::DeviceObject, A::Finish, L::ListA, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_FLASHPACK_EXTRACT_PROGRESS), O::DeviceObject, A::Progress, L::None, G::Busy, "Rev Flashing %d%%"},
    {QUILLON_EVENT_CODE(EVENT_FLASHPACK_EXTRACT_FAILED), O::DeviceObject, A::Error, L::ListA, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_FLASHPACK_EXTRACT_CANCELLED), O::DeviceObject, A::Cancel, L::ListA, G::Cancel, kCancelled},
    {QUILLON_EVENT_CODE(EVENT_FLASHPACK_EXTRACT_DONE), O::DeviceObject, A::Finish, L::ListA, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_STATUS_SCANNING_FILE), O::Status, A::None, L::None, G::Scanning, "Scanning File..."},
    {QUILLON_EVENT_CODE(EVENT_STATUS_SAVING_FILE), O::Status, A::None, L::None, G::Ready, "Saving File..."},
    {QUILLON_EVENT_CODE(EVENT_STATUS_FLASHPACK_ADDED), O::Status, A::None, L::None, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_STATUS_FLASHPACK_ADD_FAILED), O::Status, A::None, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_STATUS_FLASHPACKS_REMOVED), O::Status, A::None, L::None, G::Done, kComplete},
    {QUILLON_EVENT_CODE(EVENT_STATUS_FLASHPACK_REMOVE_FAILED), O::Status, A::None, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_STATUS_READ_FILE_SAVED), O::Status, A::None, L::None, G::FileSaved, "Rev Flashing %d%%"},
    {QUILLON_EVENT_CODE(EVENT_STATUS_READ_FILE_SAVE_FAILED), O::Status, A::None, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_STATUS_FILE_OPEN_FAILED), O::Status, A::None, L::None, G::Error, kError},
    {QUILLON_EVENT_CODE(EVENT_STATUS_FILE_DELETED), O::Status, A::None, L::None, G::Ready, kNoText},
    {QUILLON_EVENT_CODE(EVENT_STATUS_REMOTE_TRANSFER_DONE), O::Status, A::None, L::None, G::Ready, kNoText},
    {QUILLON_EVENT_CODE(EVENT_STATUS_ITEM_QUEUED), O::Status, A::None, L::None, G::Ready, kNoText},
  });
}();
// clang-format on
#undef QUILLON_EVENT_CODE

// The row of a code 0 to 63; null for any other code.
constexpr const DeviceEventInfo* GetDeviceEventInfo(std::int32_t code) {
  if (code < 0 || code >= kDeviceEventCodeCount) return nullptr;
  return &kDeviceEvents[static_cast<std::size_t>(code)];
}

// True for a code that a device object reports to the core thread's
// callback; false for status events and numbers that are no event codes.
constexpr bool IsDeviceObjectEvent(std::int32_t code) {
  const DeviceEventInfo* info = GetDeviceEventInfo(code);
  return info && info->origin == EventOrigin::DeviceObject;
}

// The grid class of an event; Ready for numbers that are no event codes.
constexpr GridEventClass GridClassOf(std::int32_t code) {
  const DeviceEventInfo* info = GetDeviceEventInfo(code);
  return info ? info->gridClass : GridEventClass::Ready;
}

namespace device_event_detail {

// The grid shows "Complete" for an operation that ended well, "Error" for a
// failure and "Cancelled" for a cancel.
consteval bool GridTextsFitClasses() {
  for (const auto& row : kDeviceEvents) {
    const bool done = row.gridClass == GridEventClass::Done || row.gridClass == GridEventClass::DoneBeforeSave;
    if (done && !table_checks::SameText(row.gridText, kComplete)) return false;
    if ((row.gridClass == GridEventClass::Error) != table_checks::SameText(row.gridText, kError)) return false;
    if ((row.gridClass == GridEventClass::Cancel) != table_checks::SameText(row.gridText, kCancelled)) return false;
  }
  return true;
}

// The callback passes on only what device objects report, so a status
// event has nothing for it to do.
consteval bool StatusEventsPassNothing() {
  for (const auto& row : kDeviceEvents) {
    if (row.origin == EventOrigin::Status &&
        (row.action != CoreEventAction::None || row.release != EventListRelease::None)) {
      return false;
    }
  }
  return true;
}

}  // namespace device_event_detail

static_assert(kDeviceEvents.size() == static_cast<std::size_t>(kDeviceEventCodeCount),
              "every event code has exactly one row");
static_assert(table_checks::RowsAtTheirCodes(kDeviceEvents), "the rows are in code order, one per code");
static_assert(device_event_detail::GridTextsFitClasses(), "the grid texts fit the grid classes");
static_assert(device_event_detail::StatusEventsPassNothing(), "the callback does nothing with a status event");
