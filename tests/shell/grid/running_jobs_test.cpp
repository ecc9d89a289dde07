// What the window says before it closes with work under way: which rows
// run a job, the question's text and the log line of the quit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/device_event.h"
#include "engine/core/kernel_error_code.h"
#include "shell/grid/device_grid.h"
#include "shell/grid/running_jobs.h"

namespace {

// Attach applies row changes only when the attach effects ask for it. Status always reports 1 of 1
// items started, so a done event finishes the row. A FLASH_FAILED record also carries an error
// record for the same device and event.
class RunningJobs : public ::testing::Test {
 protected:
  void Attach(DeviceNumber device) {
    GridEffects e = grid.OnDeviceAttached(device);
    if (e.applyWanted) grid.ApplyGridRowChanges();
  }
  void Status(int event, DeviceNumber device, int percent = 0) {
    DeviceStatusRecord r;
    r.eventCode = event;
    r.device = device;
    r.itemsStarted = 1;
    r.itemsQueued = 1;
    r.percent = percent;
    if (event == EVENT_FLASH_FAILED) {
      r.error = std::make_unique<ErrorRecord>();
      r.error->device = device;
      r.error->eventCode = event;
      r.error->errorCode = KERNEL_ERROR_INVALID_OPERATING_MODE;
    }
    grid.OnGridStatus(r);
  }
  DeviceGrid grid;
};

// Only the two rows still in progress count; the finished row (3) and the failed row (5) do not.
// COM's progress is reported before 9's, yet 9 comes first, so the order follows the rows, not the
// events.
TEST_F(RunningJobs, OnlyRowsWithWorkUnderWayCountTopRowFirst) {
  for (DeviceNumber d : {9, 3, 5, DEVICE_FIRST_COM}) Attach(d);
  Status(EVENT_FLASH_PROGRESS, DEVICE_FIRST_COM, 20);
  Status(EVENT_FLASH_PROGRESS, 9, 40);
  Status(EVENT_FLASH_DONE, 3, 100);
  Status(EVENT_FLASH_FAILED, 5);
  EXPECT_EQ(DevicesWithRunningJobs(grid), (std::vector<DeviceNumber>{9, DEVICE_FIRST_COM}));
}

// Removing the device while busy leaves its row in the grid, and it still counts as running.
TEST_F(RunningJobs, ADeviceRemovedWhileBusyStillRunsItsJob) {
  Attach(4);
  Status(EVENT_FLASH_PROGRESS, 4, 10);
  grid.OnDeviceRemoved(4);
  EXPECT_EQ(DevicesWithRunningJobs(grid), (std::vector<DeviceNumber>{4}));
}

TEST_F(RunningJobs, NoRowsOrIdleRowsRunNothing) {
  EXPECT_TRUE(DevicesWithRunningJobs(grid).empty());
  Attach(2);
  EXPECT_TRUE(DevicesWithRunningJobs(grid).empty());
}

// One device reads "A job is running on 1 device", and more read "Jobs are running on N devices".
// DEVICE_FIRST_COM + 2 is labelled COM3, a USB device number is labelled USB plus the number, and
// DEVICE_SMARTPHONE is labelled "Smartphone".
TEST(RunningJobsText, NamesTheCountAndTheDevices) {
  EXPECT_EQ(RunningJobsText({DEVICE_FIRST_COM}), "A job is running on 1 device (COM1).");
  EXPECT_EQ(RunningJobsText({3, DEVICE_FIRST_COM + 2}), "Jobs are running on 2 devices (USB3, COM3).");
  EXPECT_EQ(QuitCancelsJobsLogLine({3, DEVICE_FIRST_COM + 2}),
            "Quit: cancelling the jobs running on 2 devices (USB3, COM3)");
  EXPECT_EQ(QuitCancelsJobsLogLine({DEVICE_SMARTPHONE}), "Quit: cancelling the jobs running on 1 device (Smartphone)");
}

}  // namespace
