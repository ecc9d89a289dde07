/*
 * Delivers platform messages posted from any thread to a QObject on the GUI thread as queued
 * custom events. The forwarder is shared with the registry, and under its lock a post either
 * reaches the receiver or fails once it is closed.
 */
#include "shell/ui/main/window_target.h"

#include <QCoreApplication>
#include <mutex>

QEvent::Type WindowMessageEvent::EventType() {
  // The static local registers the event type only once, on the first call.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class GuiWindowTarget::Forwarder : public platform::MessageTarget {
 public:
  explicit Forwarder(QObject* receiver) : receiver_(receiver) {}

  bool Post(platform::Message& message) override {
    // The lock keeps Close from clearing the receiver while a post is in progress.
    std::lock_guard guard(lock_);
    if (receiver_ == nullptr) return false;
    QCoreApplication::postEvent(receiver_, new WindowMessageEvent(std::move(message)));
    return true;
  }

  void Close() {
    std::lock_guard guard(lock_);
    receiver_ = nullptr;
  }

 private:
  std::mutex lock_;
  QObject* receiver_;
};

GuiWindowTarget::GuiWindowTarget(QObject* receiver)
    : forwarder_(std::make_shared<Forwarder>(receiver)), registration_(platform::TargetKind::Window, forwarder_) {}

GuiWindowTarget::~GuiWindowTarget() { Close(); }

void GuiWindowTarget::Close() {
  // The handle is unregistered first, then the forwarder is closed for any poster that still holds
  // it.
  registration_.Reset();
  forwarder_->Close();
}
