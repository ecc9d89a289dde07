#pragma once
// A sender's watch on one queued job: the core thread tells it, on its own
// thread, what the job did to the device (its progress events: erase, write),
// and how the job left the queue: ended well, or dropped before it could
// (cancelled, or given up in error), and what the device reported when the
// job failed. The sender keeps its own account of what the device holds from
// these calls.

#include <cstdint>
#include <string>

class IJobWatcher {
 public:
  virtual ~IJobWatcher() = default;
  virtual void Progress(std::int32_t eventCode) = 0;
  virtual void Finished() = 0;
  virtual void Dropped() = 0;
  // The job failed: the engine's error code and its text (the device's own
  // report where it gave one). The job stays queued for a Retry or Cancel.
  virtual void Failed(std::int32_t errorCode, const std::string& reason) {
    (void)errorCode;
    (void)reason;
  }
};
