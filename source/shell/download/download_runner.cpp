/*
 * Runs queued downloads one at a time on a single worker thread that the first Start creates.
 * Start pushes each request's script flag onto a mutex-guarded queue and wakes the worker, which
 * pops the flags in order and calls the download and then the end callback.
 */
#include "shell/download/download_runner.h"

#include <utility>

CDownloadRunner::CDownloadRunner(Download download, Ended ended)
    : download_(std::move(download)), ended_(std::move(ended)) {}

CDownloadRunner::~CDownloadRunner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Clearing the queue here lets a download already running finish, but none queued behind it
    // starts.
    waiting_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CDownloadRunner::Start(bool fromScript) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    waiting_.push_back(fromScript);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

void CDownloadRunner::Run() {
  for (;;) {
    bool fromScript = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // stopping, nothing left
      fromScript = waiting_.front();
      waiting_.pop_front();
    }
    try {
      if (download_) download_(fromScript);
    } catch (...) {
      // The download reports its own failures; nothing else may stop the runner.
    }
    if (ended_) ended_(fromScript);
  }
}
