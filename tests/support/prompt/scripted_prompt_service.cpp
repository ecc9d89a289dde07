/*
 * Answers message boxes without a user. Each box is recorded under the mutex and given the next
 * scripted answer, or the default once the script is empty. Threads waiting in WaitForBoxes are
 * woken after each box is recorded.
 */
#include "scripted_prompt_service.h"

void CScriptedPromptService::Script(int answer) {
  std::lock_guard lock(mutex_);
  script_.push_back(answer);
}

int CScriptedPromptService::ShowMessageBox(const std::string& text, std::uint32_t buttons) {
  int answer = defaultAnswer_;
  {
    std::lock_guard lock(mutex_);
    boxes_.push_back({text, buttons});
    if (!script_.empty()) {
      answer = script_.front();
      script_.pop_front();
    }
  }
  // Waiters are notified after the lock is released, so a woken waiter does not block on the mutex
  // at once.
  shown_.notify_all();
  return answer;
}

std::vector<CScriptedPromptService::Shown> CScriptedPromptService::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

bool CScriptedPromptService::WaitForBoxes(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked before waiting, so boxes shown before the call already count.
  return shown_.wait_for(lock, timeout, [&] { return boxes_.size() >= count; });
}
