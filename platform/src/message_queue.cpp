/*
 * Thread-safe queue of messages behind one mutex, with a condition variable for blocking readers
 * and a list of wakers fired on every post. Readers take either from the front or the first
 * message whose number lies in a range. removals_ counts removals, so a ranged wait knows when its
 * earlier scan no longer holds. Close wakes all waiters and makes later posts fail.
 */
#include "platform/message_queue.h"

#include <algorithm>

namespace platform {

namespace {
std::chrono::steady_clock::time_point DeadlineAfter(Milliseconds timeout) {
  // kInfinite maps to the largest time point, which TakeMatching treats as a wait with no
  // deadline.
  if (timeout == kInfinite) return std::chrono::steady_clock::time_point::max();
  return std::chrono::steady_clock::now() + timeout;
}
}  // namespace

bool MessageQueue::Post(Message& message) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  // Moves out of the caller's message and leaves it in a moved-from state.
  messages_.push_back(std::move(message));
  posted_.notify_all();
  // Fired under the lock, as an event fires its wakers: a waiter leaves the
  // list under this lock before its waker goes.
  for (auto* w : wakers_) w->Fire();
  return true;
}

std::optional<Message> MessageQueue::Get() {
  std::unique_lock lock(mutex_);
  // Messages left after Close are still handed out; nullopt comes only once the queue is both
  // closed and empty.
  posted_.wait(lock, [&] { return !messages_.empty() || closed_; });
  if (messages_.empty()) return std::nullopt;
  Message m = std::move(messages_.front());
  messages_.pop_front();
  ++removals_;
  return m;
}

// The range 0 to UINT32_MAX accepts every number, so this takes the front message, waiting up to
// the time-out.
std::optional<Message> MessageQueue::Get(Milliseconds timeout) { return TakeMatching(0, UINT32_MAX, timeout); }

std::optional<Message> MessageQueue::TakeMatchingLocked(std::uint32_t first, std::uint32_t last, std::size_t from) {
  // from is the count of leading messages already known not to match.
  if (from >= messages_.size()) return std::nullopt;
  auto it = std::find_if(messages_.begin() + static_cast<std::ptrdiff_t>(from), messages_.end(),
                         [&](const Message& m) { return m.number >= first && m.number <= last; });
  if (it == messages_.end()) return std::nullopt;
  Message m = std::move(*it);
  messages_.erase(it);
  ++removals_;
  return m;
}

std::optional<Message> MessageQueue::TakeMatching(std::uint32_t first, std::uint32_t last, Milliseconds timeout) {
  const auto deadline = DeadlineAfter(timeout);
  std::unique_lock lock(mutex_);
  // Posts only add at the back: while nothing was taken out, the messages
  // looked at before still do not match and need no second look.
  std::size_t looked = 0;
  std::uint64_t removalsSeen = removals_;
  for (;;) {
    if (removals_ != removalsSeen) {
      looked = 0;
      removalsSeen = removals_;
    }
    if (auto m = TakeMatchingLocked(first, last, looked)) return m;
    // With five non-matching messages queued, the next pass after a post starts at index 5.
    looked = messages_.size();
    if (closed_) return std::nullopt;
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      posted_.wait(lock);
    } else if (posted_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last scan from index 0 once the time-out has run out.
      return TakeMatchingLocked(first, last);
    }
  }
}

std::optional<Message> MessageQueue::TryGet() {
  std::lock_guard lock(mutex_);
  if (messages_.empty()) return std::nullopt;
  Message m = std::move(messages_.front());
  messages_.pop_front();
  ++removals_;
  return m;
}

bool MessageQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return messages_.empty();
}

std::size_t MessageQueue::Size() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

void MessageQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  posted_.notify_all();
}

bool MessageQueue::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void MessageQueue::Clear() {
  std::deque<Message> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(messages_);
    // Counted as a removal so that a ranged wait rescans from the start.
    ++removals_;
  }
  // Payloads are freed here, outside the lock.
}

void MessageQueue::AddWaker(Waker* waker) {
  std::lock_guard lock(mutex_);
  wakers_.push_back(waker);
}

void MessageQueue::RemoveWaker(Waker* waker) {
  std::lock_guard lock(mutex_);
  std::erase(wakers_, waker);
}

}  // namespace platform
