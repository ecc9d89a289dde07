/*
 * Runs a message loop on its own std::thread. Create starts Main, which waits while the suspend
 * count is non-zero and then calls InitInstance. If InitInstance succeeds, Main pumps the queue
 * until a quit message or an empty Get, then closes and clears the queue and records
 * ExitInstance's result. Suspend and Resume change a counter that is checked before each message.
 * Stop zeroes the counter, posts quit and joins.
 */
#include "platform/worker_thread.h"

namespace platform {

WorkerThread::WorkerThread() : queue_(std::make_shared<MessageQueue>()), registration_(TargetKind::Thread, queue_) {}

WorkerThread::~WorkerThread() {
  // A derived class must have stopped its loop before its own members go;
  // this is the last line of defence for threads that were never told to quit.
  Stop();
  queue_->Close();
}

void WorkerThread::Stop() {
  // Does nothing when called on the worker itself, because a thread joining itself throws.
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  {
    std::lock_guard lock(suspendMutex_);
    // Zeroed so that a suspended worker wakes and reaches the quit message instead of blocking the
    // join.
    suspendCount_ = 0;
  }
  resumed_.notify_all();
  PostQuit();
  thread_.join();
}

bool WorkerThread::Create(bool suspended) {
  {
    std::lock_guard lock(suspendMutex_);
    if (created_) return false;
    created_ = true;
    suspendCount_ = suspended ? 1 : 0;
  }
  try {
    // Set before the thread starts, so Main's final clear cannot be overwritten by this store.
    running_ = true;
    thread_ = std::thread([this] { Main(); });
  } catch (const std::system_error&) {
    running_ = false;
    queue_->Close();
    return false;
  }
  return true;
}

int WorkerThread::Resume() {
  int previous;
  {
    std::lock_guard lock(suspendMutex_);
    if (!created_) return -1;
    previous = suspendCount_;
    // Returns the count before the call; the worker runs only at 0, so two Suspend calls need two
    // Resume calls.
    if (suspendCount_ > 0) --suspendCount_;
  }
  resumed_.notify_all();
  return previous;
}

int WorkerThread::Suspend() {
  std::lock_guard lock(suspendMutex_);
  if (!created_) return -1;
  return suspendCount_++;
}

void WorkerThread::HoldWhileSuspended() {
  std::unique_lock lock(suspendMutex_);
  resumed_.wait(lock, [&] { return suspendCount_ == 0; });
}

bool WorkerThread::Post(std::uint32_t number, WParam w, LParam l) {
  Message m(number, w, l);
  return queue_->Post(m);
}

bool WorkerThread::PostQuit(int exitCode) { return Post<kQuitMessage>(static_cast<WParam>(exitCode)); }

void WorkerThread::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::optional<Message> WorkerThread::WaitForMessage(std::uint32_t first, std::uint32_t last, Milliseconds timeout) {
  return queue_->TakeMatching(first, last, timeout);
}

void WorkerThread::Main() {
  HoldWhileSuspended();
  if (InitInstance()) RunLoop();
  // Later posts fail cleanly; whatever came after the quit is dropped.
  queue_->Close();
  queue_->Clear();
  exitCode_ = ExitInstance();
  running_ = false;
}

void WorkerThread::RunLoop() {
  bool idle = true;
  long idleCount = 0;
  for (;;) {
    // While the queue is empty, OnIdle runs with a rising count until it returns false. Idle
    // processing starts again, from count 0, only after a handled message leaves the queue empty.
    while (idle && queue_->Empty()) {
      if (!OnIdle(idleCount++)) idle = false;
    }
    HoldWhileSuspended();
    std::optional<Message> m = queue_->Get();
    if (!m) return;
    if (m->number == kQuitMessage) {
      exitCode_ = static_cast<int>(m->wParam);
      return;
    }
    if (!map_.Dispatch(*m)) OnUnhandledMessage(*m);
    if (queue_->Empty()) {
      idle = true;
      idleCount = 0;
    }
  }
}

}  // namespace platform
