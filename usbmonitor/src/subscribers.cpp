/*
 * Keeps each application's notification targets (a window, a thread and an event per app id),
 * along with shared window and thread lists in which free slots hold kNoHandle. A handle stays
 * listed while any application still points at it, and is unlisted only when the last one lets go.
 * Every change and read happens under one mutex. Take copies both lists so that senders can use
 * them after the lock is released.
 */
#include "subscribers.h"

#include <algorithm>

namespace kovrin {

template <class Of>
bool Subscribers::SharedByOther(const Of& ofId, std::uint32_t handle, std::uint16_t except) {
  // except is the caller's own id, so its own slot never counts as sharing.
  for (std::size_t id = 0; id < ofId.size(); ++id) {
    if (id != except && ofId[id] == handle) return true;
  }
  return false;
}

template <class List>
bool Subscribers::AddToList(List& list, std::uint32_t handle) {
  // Adding a handle that is already listed succeeds without a second copy; a full list with no
  // free slot fails.
  if (std::find(list.begin(), list.end(), handle) != list.end()) return true;
  auto free = std::find(list.begin(), list.end(), platform::kNoHandle);
  if (free == list.end()) return false;
  *free = handle;
  return true;
}

template <class List>
void Subscribers::RemoveFromList(List& list, std::uint32_t handle) {
  // Every slot holding the handle is freed.
  std::replace(list.begin(), list.end(), handle, platform::kNoHandle);
}

void Subscribers::DropWindowLocked(std::uint16_t appId) {
  const auto window = windowOf_[appId];
  if (window == platform::kNoHandle) return;
  if (!SharedByOther(windowOf_, window, appId)) RemoveFromList(windowList_, window);
  windowOf_[appId] = platform::kNoHandle;
}

int Subscribers::SetWindow(std::uint16_t appId, platform::WindowHandle window) {
  if (!ValidId(appId)) return 0;
  std::lock_guard lock(mutex_);
  // A null window does not clear anything: it succeeds only when the application has no window
  // set, and changes nothing.
  if (window == platform::kNoHandle) return windowOf_[appId] == platform::kNoHandle ? 1 : 0;
  if (windowOf_[appId] == window) return 1;
  // The new window is listed before the old one is dropped, so a full list leaves the
  // application's old window in place.
  if (!AddToList(windowList_, window)) return 0;
  // A window the application used before is unlisted unless another shares it.
  DropWindowLocked(appId);
  windowOf_[appId] = window;
  return 1;
}

int Subscribers::ClearWindow(std::uint16_t appId, platform::WindowHandle window) {
  if (!ValidId(appId)) return 0;
  std::lock_guard lock(mutex_);
  // Unlists the window passed in when no other application holds it, then empties this
  // application's slot whatever it held.
  if (window != platform::kNoHandle && !SharedByOther(windowOf_, window, appId)) RemoveFromList(windowList_, window);
  windowOf_[appId] = platform::kNoHandle;
  return 1;
}

int Subscribers::SubscribeThread(std::uint16_t appId, platform::ThreadId thread) {
  if (!ValidId(appId) || thread == platform::kNoHandle) return 0;
  std::lock_guard lock(mutex_);
  if (!AddToList(threadList_, thread)) return 0;
  const auto before = threadOf_[appId];
  threadOf_[appId] = thread;
  // The old thread is unlisted only once the new one is in, and only when no other application
  // still uses it.
  if (before != platform::kNoHandle && before != thread && !SharedByOther(threadOf_, before, appId))
    RemoveFromList(threadList_, before);
  return 1;
}

int Subscribers::UnsubscribeThread(std::uint16_t appId) {
  if (!ValidId(appId)) return 0;
  std::lock_guard lock(mutex_);
  const auto thread = threadOf_[appId];
  threadOf_[appId] = platform::kNoHandle;
  if (thread != platform::kNoHandle && !SharedByOther(threadOf_, thread, appId)) RemoveFromList(threadList_, thread);
  return 1;
}

int Subscribers::SetEvent(std::uint16_t appId, platform::Event* event) {
  if (!ValidId(appId)) return 0;
  std::lock_guard lock(mutex_);
  // Only the pointer is stored; a null event clears it, and the caller keeps the event alive.
  eventOf_[appId] = event;
  return 1;
}

void Subscribers::Forget(std::uint16_t appId) {
  if (!ValidId(appId)) return;
  std::lock_guard lock(mutex_);
  DropWindowLocked(appId);
  // Drops the window and the event but leaves any thread subscription in place.
  eventOf_[appId] = nullptr;
}

Subscribers::Lists Subscribers::Take() const {
  std::lock_guard lock(mutex_);
  return Lists{windowList_, threadList_};
}

void Subscribers::SetAllEvents() {
  std::lock_guard lock(mutex_);
  for (auto* event : eventOf_) {
    // An event shared by several applications is set once for each of them.
    if (event) event->Set();
  }
}

platform::WindowHandle Subscribers::WindowOf(std::uint16_t appId) const {
  if (!ValidId(appId)) return platform::kNoHandle;
  std::lock_guard lock(mutex_);
  return windowOf_[appId];
}

platform::ThreadId Subscribers::ThreadOf(std::uint16_t appId) const {
  if (!ValidId(appId)) return platform::kNoHandle;
  std::lock_guard lock(mutex_);
  return threadOf_[appId];
}

platform::Event* Subscribers::EventOf(std::uint16_t appId) const {
  if (!ValidId(appId)) return nullptr;
  std::lock_guard lock(mutex_);
  return eventOf_[appId];
}

}  // namespace kovrin
