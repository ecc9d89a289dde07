/*
 * Turns the grid's rows into ordered device lists and builds the texts of the quit question.
 * DevicesWithRunningJobs and ShownDevices both keep only rows in an in-use slot, pair each with
 * its position, sort the pairs and then drop the positions, so both lists follow row position. The
 * first of them also keeps only rows whose state counts as a running job. RunningJobsText and
 * QuitCancelsJobsLogLine share the count and name helpers, so both texts name the same devices in
 * the list's order.
 */
#include "shell/grid/running_jobs.h"

#include <algorithm>
#include <utility>

#include "shell/grid/device_grid.h"

namespace {

// Only these four states count as work under way; every other state falls to false.
bool RunsAJob(GridRowStateCode state) {
  switch (state) {
    case GRID_ROW_BUSY:
    case GRID_ROW_SCANNING:
    case GRID_ROW_WAITING:
    case GRID_ROW_REMOVED_BUSY: return true;
    default: return false;
  }
}

// The singular is used only for exactly one: 0 gives "0 devices", 1 gives "1 device", 2 gives "2
// devices".
std::string DeviceCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " device" : " devices"); }

std::string DeviceNames(const std::vector<DeviceNumber>& devices) {
  std::string names;
  // A comma goes in only once names already holds text, so the first name has none; an empty list
  // gives an empty string.
  for (DeviceNumber device : devices) names += (names.empty() ? "" : ", ") + GetDeviceName(device);
  return names;
}

}  // namespace

std::vector<DeviceNumber> DevicesWithRunningJobs(const DeviceGrid& grid) {
  std::vector<std::pair<int, DeviceNumber>> shown;
  for (const DeviceRow& row : grid.Rows()) {
    if (row.slot == GRID_SLOT_IN_USE && RunsAJob(row.state)) shown.emplace_back(row.position, row.device);
  }
  // Pairs sort by position first, so the list runs in ascending position; equal positions fall
  // back to the device number.
  std::sort(shown.begin(), shown.end());
  std::vector<DeviceNumber> devices;
  for (const auto& entry : shown) devices.push_back(entry.second);
  return devices;
}

std::vector<DeviceNumber> ShownDevices(const DeviceGrid& grid) {
  std::vector<std::pair<int, DeviceNumber>> shown;
  for (const DeviceRow& row : grid.Rows()) {
    if (row.slot == GRID_SLOT_IN_USE) shown.emplace_back(row.position, row.device);
  }
  std::sort(shown.begin(), shown.end());
  std::vector<DeviceNumber> devices;
  for (const auto& entry : shown) devices.push_back(entry.second);
  return devices;
}

std::string RunningJobsText(const std::vector<DeviceNumber>& devices) {
  const char* start = devices.size() == 1 ? "A job is running on " : "Jobs are running on ";
  // With no devices the text reads "Jobs are running on 0 devices ()."
  return start + DeviceCount(devices.size()) + " (" + DeviceNames(devices) + ").";
}

std::string QuitCancelsJobsLogLine(const std::vector<DeviceNumber>& devices) {
  return "Quit: cancelling the jobs running on " + DeviceCount(devices.size()) + " (" + DeviceNames(devices) + ")";
}
