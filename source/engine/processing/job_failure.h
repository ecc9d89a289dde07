#pragma once
// How a starter ends a job that it cannot start: WM_JOB_ERROR with a new
// ErrorRecord {device, event code, engine error code} and no details, to
// the core thread, which handles it like the failure of a running
// operation.

#include <cstdint>

#include "engine/core/device_number.h"

void PostStarterFailure(DeviceNumber device, std::int32_t eventCode, std::int32_t errorCode);
// The failure event of a job code (EVENT_FLASH_FAILED for a flash,
// EVENT_REVERSE_FLASH_FAILED for a reverse flash, ...); EVENT_PHONE_SEND_FAILED
// for numbers that are no job codes.
std::int32_t FailedEventOfJob(std::uint32_t jobCode);
