#pragma once
// The owner of the file workers' threads (image loads, read-back saves).
// Each worker runs on a thread of its own; the owner joins the ones that
// have ended whenever it starts another, and every one when told to or when
// it goes, so no worker outlives what it uses (the buffer registry, the
// target tables). Start and JoinAll are called from one thread.

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class CFileWorkers {
 public:
  CFileWorkers() = default;
  CFileWorkers(const CFileWorkers&) = delete;
  CFileWorkers& operator=(const CFileWorkers&) = delete;
  ~CFileWorkers() { JoinAll(); }

  // Runs body(argument) on a new thread; the argument (a request) moves
  // into the thread.
  template <class Body, class Argument>
  void Start(Body body, Argument argument) {
    JoinEnded();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([ended, body, argument = std::move(argument)]() mutable {
      body(std::move(argument));
      ended->store(true);
    });
    workers_.push_back(Worker{std::move(thread), std::move(ended)});
  }
  // Waits until every worker has ended.
  void JoinAll();
  // The workers not yet joined.
  std::size_t Count() const { return workers_.size(); }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void JoinEnded();

  std::vector<Worker> workers_;
};
