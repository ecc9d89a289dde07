#pragma once
// The side of the core processing thread that starts operations on device
// objects: DispatchJob hands a queue entry to the starter of its job code.
// The dispatcher owns the per-device objects; everything runs on the core
// thread.

#include <memory>

#include "engine/core/device_number.h"
#include "engine/core/job_queue_entry.h"
#include "engine/processing/erase_account.h"
#include "engine/processing/kernel_image_slots.h"

class CPackManager;

// The answer of DispatchJob.
enum class DispatchResult {
  Started,      // the starter ran; the job's end comes back as a message
  UnknownCode,  // no starter for the job code: nothing started
};

struct DispatchContext {
  const CKernelImageSlots& kernels;
  bool interactive;
};

class CJobDispatcher {
 public:
  virtual ~CJobDispatcher() = default;
  virtual DispatchResult DispatchJob(JobQueueEntry& entry, const DispatchContext& context) = 0;
  // Asks the device's objects to abort the operation that runs.
  virtual void AbortDevice(DeviceNumber device) = 0;
  // Stops every operation that runs and waits until each one's thread has
  // ended: afterwards nothing of the device objects uses a queue entry's
  // payload. A dispatcher that runs nothing on threads has nothing to do.
  virtual void EndOperations() {}
  // The device's flashpack pack set with a share of its own (null when it
  // has none): the share keeps it alive on whatever thread reads it.
  virtual std::shared_ptr<CPackManager> SharePackManagerOf(DeviceNumber device) = 0;
  // The account of the sectors that the device's running job erases and
  // writes, when it is a flash or an erase; null otherwise. Taken when the
  // job ends, so that no later job's end finds it.
  virtual EraseAccount* EraseAccountOf(DeviceNumber) { return nullptr; }
  virtual std::unique_ptr<EraseAccount> TakeEraseAccount(DeviceNumber) { return nullptr; }
};

// The program's dispatcher with every starter.
std::unique_ptr<CJobDispatcher> MakeJobDispatcher();
