#pragma once
// The last update started for each device while the program runs, so that
// the window can ask before it cancels one that has changed the radio, and
// a Retry can finish one that was interrupted.

#include <memory>

#include "engine/core/device_number.h"
#include "shell/update/update_progress.h"

void RegisterUpdate(const std::shared_ptr<UpdateProgress>& update);
// The last update of the device, or null.
std::shared_ptr<UpdateProgress> LastUpdateOf(DeviceNumber device);
// Forgets every update (a test's fresh start).
void ForgetUpdates();
