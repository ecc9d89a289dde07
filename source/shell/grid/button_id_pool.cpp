/*
 * Hands out row-button command ids from a fixed range, lowest free first, and takes them back.
 */
#include "shell/grid/button_id_pool.h"

#include <algorithm>

ButtonIdPool::ButtonIdPool() { inUse_.fill(false); }

std::optional<int> ButtonIdPool::Take() {
  for (std::size_t i = 0; i < inUse_.size(); ++i) {
    if (!inUse_[i]) {
      inUse_[i] = true;
      return kFirstRowButtonId + static_cast<int>(i);
    }
  }
  return std::nullopt;
}

void ButtonIdPool::Give(int id) {
  // Ids outside the range are ignored, and giving back an id that is already free changes nothing.
  if (id < kFirstRowButtonId || id > kLastRowButtonId) return;
  inUse_[static_cast<std::size_t>(id - kFirstRowButtonId)] = false;
}

int ButtonIdPool::FreeCount() const { return static_cast<int>(std::count(inUse_.begin(), inUse_.end(), false)); }
