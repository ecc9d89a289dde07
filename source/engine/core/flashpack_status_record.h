#pragma once
// Posted with WM_FLASHPACK_STATUS to the pre-processing thread when a
// device's pack set was built anew: when a flashpack extract is done, and
// when a flash of pack files has read the partition again and replaced the
// set. The record holds a share of the set, so the set stays alive for its
// readers on other threads even after a later job has replaced it in the
// device object.

#include <memory>

#include "engine/core/device_number.h"

class CPackManager;

// What built the set: an extract (the FlashPack Manager may show it), or a
// flash of pack files (the set is only kept up to date).
enum class FlashpackSetOrigin { Extract, Flash };

struct FlashpackStatusRecord {
  std::shared_ptr<CPackManager> share;  // the device's set; null when it has none
  DeviceNumber device = 0;
  FlashpackSetOrigin origin = FlashpackSetOrigin::Extract;
};
