/*
 * Holds, process-wide, the last UpdateProgress registered for each device, under one mutex. Shared
 * pointers keep an update queryable after its jobs end, so the stop question, the close text and
 * Retry can still ask about it. Registering again for a device replaces the earlier entry.
 */
#include "shell/update/update_sessions.h"

#include <map>
#include <mutex>

namespace {

struct Sessions {
  std::mutex mutex;
  std::map<DeviceNumber, std::shared_ptr<UpdateProgress>> last;
};

// A function-local static, so the map is created on first use.
Sessions& TheSessions() {
  static Sessions sessions;
  return sessions;
}

}  // namespace

void RegisterUpdate(const std::shared_ptr<UpdateProgress>& update) {
  if (!update) return;
  Sessions& sessions = TheSessions();
  std::lock_guard lock(sessions.mutex);
  sessions.last[update->Device()] = update;
}

std::shared_ptr<UpdateProgress> LastUpdateOf(DeviceNumber device) {
  Sessions& sessions = TheSessions();
  std::lock_guard lock(sessions.mutex);
  const auto found = sessions.last.find(device);
  return found == sessions.last.end() ? nullptr : found->second;
}

void ForgetUpdates() {
  Sessions& sessions = TheSessions();
  std::lock_guard lock(sessions.mutex);
  sessions.last.clear();
}
