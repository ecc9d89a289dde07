/*
 * Builds the status record the core thread posts for one device from the event's values, and gives
 * the record its own copy of the error record so that it never shares one with the caller.
 */
#include "engine/core/device_status_record.h"

std::unique_ptr<DeviceStatusRecord> MakeDeviceStatusRecord(std::int32_t eventCode, DeviceNumber device,
                                                           std::int32_t itemsStarted, std::int32_t itemsQueued,
                                                           std::int32_t percent, const ErrorRecord* error) {
  auto record = std::make_unique<DeviceStatusRecord>();
  record->eventCode = eventCode;
  record->device = device;
  record->itemsStarted = itemsStarted;
  record->itemsQueued = itemsQueued;
  record->percent = percent;
  // startsUpdateFlash and leftBehind are not set here and keep their defaults, false and empty.
  record->error = CloneErrorRecord(error);
  return record;
}
