#pragma once
// A sender's watch on one queued job: the core thread tells it, on its own
// thread, what the job did to the device (its progress events: erase, write),
// and how the job left the queue: ended well, or dropped before it could
// (cancelled, or given up in error). The sender keeps its own account of
// what the device holds from these calls.

#include <cstdint>

class IJobWatcher {
 public:
  virtual ~IJobWatcher() = default;
  virtual void Progress(std::int32_t eventCode) = 0;
  virtual void Finished() = 0;
  virtual void Dropped() = 0;
};
