/*
 * A session owns one thread, Run, which waits on the port's events, feeds every received byte to
 * the BisyncParser and carries out the Actions it returns. Write sends a frame and then blocks on
 * changed_ until that thread stores an acknowledgement in ack_. Request wraps Write. In sync mode
 * it then waits for reply_, which Deliver fills. The caller and the thread share ack_,
 * awaitingAck_, reply_, request_ and waitingReply_, all guarded by state_. Stop interrupts the
 * wait and joins the thread.
 */
#include "bisync_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "gantrel/gantrel.h"
#include "library_state.h"
#include "link_poster.h"

namespace gantrel {
namespace {

// Bytes taken from the receive queue per read. Run's inner loop repeats until a read comes back
// empty, so this limits only one piece and not how much is read per event.
constexpr std::size_t kReadPiece = 50;
// Only the first 256 bytes of a request are kept. AnswersRequest looks at bytes 0 and 1 alone.
constexpr std::size_t kMaxRequest = 256;

// The acknowledgement alternation: Ack1 gives Ack0, and any other value, Ack0 included, gives
// Ack1.
BisyncAckType Next(BisyncAckType ack) { return ack == BisyncAckType::Ack1 ? BisyncAckType::Ack0 : BisyncAckType::Ack1; }

}  // namespace

BisyncSession::BisyncSession(std::uint16_t id, std::shared_ptr<SerialLink> link, bool sync)
    : id_(id), link_(std::move(link)), sync_(sync), wait_(link_->port()) {
  parser_.Reset();
  // The thread starts last, after every member Run reads has been set. If the thread cannot be
  // created, std::system_error leaves the constructor; both callers catch it.
  thread_ = std::thread([this] { Run(); });
}

BisyncSession::~BisyncSession() { Stop(); }

void BisyncSession::Stop() {
  // Interrupt makes Wait in Run return Interrupted, so the loop ends and purges the receive queue
  // before the join returns. On a second call the thread is no longer joinable, so that call only
  // interrupts again.
  wait_.Interrupt();
  if (thread_.joinable()) thread_.join();
}

int BisyncSession::SendControl(std::uint8_t control) {
  const std::uint8_t pair[2] = {kDle, control};
  return link_->WriteFrame(pair, sizeof pair, false);
}

int BisyncSession::Write(const std::uint8_t* data, std::size_t length) {
  auto frame = EncodeBisyncFrame(data, length);
  if (!frame) return GANTREL_RC_FRAME_TOO_LONG;
  // sendLock_ serializes writers, so at most one frame waits for an acknowledgement at a time.
  std::lock_guard sending(sendLock_);
  {
    // The flag is set before the frame goes out. An acknowledgement the thread parses right after
    // the write is then kept and not dropped as stray.
    std::lock_guard lock(state_);
    ack_.reset();
    awaitingAck_ = true;
  }
  auto finish = [this](int result) {
    std::lock_guard lock(state_);
    awaitingAck_ = false;
    ack_.reset();
    return result;
  };
  if (int r = link_->WriteFrame(frame->data(), frame->size())) return finish(r);
  int enquiries = 0;
  int resends = 0;
  while (enquiries < kBisyncEnquiries) {
    std::optional<BisyncAckType> answer;
    {
      std::unique_lock lock(state_);
      // The answer is read and cleared while the lock is still held, so an acknowledgement
      // arriving after this point counts for the next wait.
      changed_.wait_for(lock, std::chrono::milliseconds(kBisyncAckWaitMs), [&] { return ack_.has_value(); });
      answer = ack_;
      ack_.reset();
    }
    if (!answer) {
      // Silence sends an ENQ. After kBisyncEnquiries silent waits in a row, the loop ends with
      // GANTREL_RC_NO_ACK.
      if (int r = SendControl(kEnq)) return finish(r);
      ++enquiries;
      continue;
    }
    if (*answer == expectedAck_) {
      // Example: expectedAck_ is Ack1 and Ack1 arrives, so the next frame expects Ack0.
      expectedAck_ = Next(expectedAck_);
      return finish(0);
    }
    // A NAK, or the acknowledgement of the previous frame: this frame did not
    // arrive, so it goes again.
    if (++resends > kBisyncMaxResends) return finish(GANTREL_RC_NO_ACK);
    if (int r = link_->WriteFrame(frame->data(), frame->size())) return finish(r);
    // Each resend gets its full count of enquiries again.
    enquiries = 0;
  }
  return finish(GANTREL_RC_NO_ACK);
}

int BisyncSession::Request(const std::uint8_t* request, std::size_t length, std::uint8_t* reply,
                           std::uint32_t* replyLength) {
  {
    std::lock_guard lock(state_);
    reply_.reset();
    request_.assign(request, request + std::min(length, kMaxRequest));
    // waitingReply_ is set before Write. A reply that arrives while the frame is still being
    // acknowledged is therefore kept by Deliver.
    waitingReply_ = true;
  }
  auto finish = [this](int result) {
    std::lock_guard lock(state_);
    waitingReply_ = false;
    request_.clear();
    return result;
  };
  if (int r = Write(request, length)) return finish(r);
  if (!sync_) return finish(0);
  std::unique_lock lock(state_);
  if (!changed_.wait_for(lock, std::chrono::milliseconds(kBisyncReplyWaitMs), [&] { return reply_.has_value(); })) {
    lock.unlock();
    return finish(GANTREL_RC_TIMEOUT);
  }
  const std::size_t room = replyLength ? *replyLength : 0;
  // Example: room 10 and a 4-byte reply give n = 4 and *replyLength = 4. A null reply gives n = 0,
  // so *replyLength becomes 0.
  const std::size_t n = reply ? std::min(room, reply_->size()) : 0;
  if (n > 0) std::memcpy(reply, reply_->data(), n);
  if (replyLength) *replyLength = static_cast<std::uint32_t>(n);
  reply_.reset();
  lock.unlock();
  return finish(0);
}

bool BisyncSession::AnswersRequest(const std::vector<std::uint8_t>& message) const {
  // Example: request {0x20, 0x05} is answered by a message starting {0x20, 0x85}. Either side
  // shorter than 2 bytes never matches.
  return request_.size() >= 2 && message.size() >= 2 && message[0] == request_[0] && message[1] == (request_[1] | 0x80);
}

void BisyncSession::Deliver(std::vector<std::uint8_t> message) {
  if (!sync_) {
    // In async mode every good frame goes to the window MessageWindowOf gives for the id, with no
    // matching.
    PostLinkData(MessageWindowOf(id_), id_, message.data(), message.size());
    return;
  }
  std::lock_guard lock(state_);
  if (!waitingReply_ || !AnswersRequest(message)) return;  // not the awaited reply: dropped
  reply_ = std::move(message);
  request_.clear();
  changed_.notify_all();
}

void BisyncSession::Handle(BisyncParser::Actions& actions) {
  // Control pairs are written before state_ is taken.
  if (!actions.send.empty()) link_->WriteFrame(actions.send.data(), actions.send.size(), false);
  if (actions.acknowledgement) {
    std::lock_guard lock(state_);
    // An acknowledgement that no frame waits for is a stray: ignored.
    if (awaitingAck_) {
      ack_ = actions.acknowledgement;
      changed_.notify_all();
    }
  }
  if (actions.purgeReceive) {
    std::lock_guard lock(link_->io());
    // The purge takes the link's io lock, as every port call does.
    link_->port().Purge(platform::kPurgeRxClear);
  }
  if (actions.delivered) Deliver(std::move(*actions.delivered));
}

void BisyncSession::Run() {
  for (;;) {
    std::uint32_t error = 0;
    const auto outcome = wait_.Wait(&error);
    if (outcome == platform::SerialEventWait::Outcome::Interrupted) break;
    if (outcome == platform::SerialEventWait::Outcome::Failed) {
      // A failed wait posts device-gone and ends the thread without Stop.
      PostLineStatus(Library().slots[id_].window.load(), id_, LINK_STATUS_DEVICE_GONE);
      break;
    }
    if (outcome == platform::SerialEventWait::Outcome::DsrChanged) {
      std::uint32_t bits = 0;
      {
        std::lock_guard lock(link_->io());
        link_->port().GetModemStatus(bits);
      }
      PostLineStatus(Library().slots[id_].window.load(), id_,
                     (bits & platform::kDsrOn) ? LINK_STATUS_DSR_ON : LINK_STATUS_DSR_OFF);
      // A DSR change only posts the line status; no bytes are read for that event.
      continue;
    }
    for (;;) {
      auto bytes = link_->ReadQueued(kReadPiece, &error);
      if (bytes.empty()) break;
      for (std::uint8_t byte : bytes) {
        BisyncParser::Actions actions;
        parser_.Feed(byte, actions);
        Handle(actions);
      }
    }
  }
  std::lock_guard lock(link_->io());
  link_->port().Purge(platform::kPurgeRxClear);
}

}  // namespace gantrel
