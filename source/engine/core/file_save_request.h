#pragma once
// Built by the core thread for the read-back save worker. The data is a
// share of the queue entry's read list (the same buffers, each with a
// reference of the request's own), so the save uses nothing of the queue.

#include <cstdint>
#include <string>

#include "engine/core/device_number.h"
#include "engine/core/region_list.h"

struct FileSaveRequest {
  DeviceNumber device = 0;
  std::string outputFileName;
  std::uint32_t outputAddress = 0;
  std::uint32_t readBaseAddress = 0;
  std::uint8_t recordLength = 0;  // S-record count field of the data records
  RegionListPtr data;             // shared buffers
};
