/*
 * Holds two mutex-guarded stores shared between driver calls and test queries. CallLog keeps
 * QuorSimCall entries in the order they were added. ForcedStatuses maps a function name to a
 * status and a remaining count that Take uses up. MakeCall builds a zeroed log entry from a call's
 * arguments. Each method holds the lock for its whole operation, so a query never sees a
 * half-added entry.
 */
#include "call_log.h"

#include <algorithm>
#include <cstring>

namespace quor_pst {

void CallLog::Add(const QuorSimCall& call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(call);
}

int CallLog::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(calls_.size());
}

std::optional<QuorSimCall> CallLog::At(int index) const {
  std::lock_guard lock(mutex_);
  // Negative indexes and indexes past the end both give nullopt.
  if (index < 0 || static_cast<std::size_t>(index) >= calls_.size()) return std::nullopt;
  return calls_[static_cast<std::size_t>(index)];
}

int CallLog::CountOf(const std::string& function) const {
  std::lock_guard lock(mutex_);
  // Compares against the stored name, which MakeCall cuts to 47 characters, so a longer full name
  // never matches entries it built.
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [&](const QuorSimCall& c) { return function == c.function; }));
}

void CallLog::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void ForcedStatuses::Force(const std::string& function, int status, int count) {
  std::lock_guard lock(mutex_);
  // A count of 0 removes any forcing for the function. Any other count replaces the earlier entry,
  // resetting its count.
  if (count == 0) {
    forced_.erase(function);
    return;
  }
  forced_[function] = Forced{status, count};
}

std::optional<int> ForcedStatuses::Take(const std::string& function) {
  std::lock_guard lock(mutex_);
  auto it = forced_.find(function);
  if (it == forced_.end()) return std::nullopt;
  int status = it->second.status;
  // Only positive counts are decremented. With count 2, the first Take leaves 1 and the second
  // returns the status and erases the entry. A negative count is never decremented and lasts until
  // cleared.
  if (it->second.remaining > 0 && --it->second.remaining == 0) forced_.erase(it);
  return status;
}

void ForcedStatuses::Clear() {
  std::lock_guard lock(mutex_);
  forced_.clear();
}

QuorSimCall MakeCall(const char* function, unsigned device, int handle, int pipe, unsigned requested,
                     unsigned timeoutMs) {
  // Zero-initialising leaves moved and status at 0 and ends the name with NUL, since strncpy
  // copies at most 47 bytes.
  QuorSimCall call{};
  std::strncpy(call.function, function, sizeof call.function - 1);
  // The device is narrowed to 16 bits to fit the log field.
  call.device = static_cast<std::uint16_t>(device);
  call.handle = handle;
  call.pipe = pipe;
  call.requested = requested;
  call.timeoutMs = timeoutMs;
  return call;
}

}  // namespace quor_pst
