#pragma once
// Runs the product-file downloads on a thread of their own, one after
// another in the order asked, so that the user-I/O thread goes on
// answering STATUS, writing the log and holding the errors of other work
// while a server is slow or never answers. Each download ends within the
// bounds of its HTTP time-outs.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CDownloadRunner {
 public:
  // Runs one download (on the runner's thread); the flag is set when a
  // script asked.
  using Download = std::function<void(bool fromScript)>;
  // Called on the runner's thread after each download, whatever its end.
  using Ended = std::function<void(bool fromScript)>;

  CDownloadRunner(Download download, Ended ended);
  // Downloads not begun yet are dropped; the running one is waited for.
  ~CDownloadRunner();
  CDownloadRunner(const CDownloadRunner&) = delete;
  CDownloadRunner& operator=(const CDownloadRunner&) = delete;

  // Queues a download behind those asked before.
  void Start(bool fromScript);

 private:
  void Run();

  Download download_;
  Ended ended_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<bool> waiting_;
  bool stopping_ = false;
  std::thread thread_;  // started with the first download
};
