/*
 * JoinAll joins every worker thread and empties the list; JoinEnded partitions workers whose ended
 * flag is set to the front, then joins and erases them.
 */
#include "engine/images/file_workers.h"

#include <algorithm>

void CFileWorkers::JoinAll() {
  for (Worker& worker : workers_) worker.thread.join();
  workers_.clear();
}

void CFileWorkers::JoinEnded() {
  auto running =
      std::partition(workers_.begin(), workers_.end(), [](const Worker& worker) { return worker.ended->load(); });
  for (auto it = workers_.begin(); it != running; ++it) it->thread.join();
  workers_.erase(workers_.begin(), running);
}
