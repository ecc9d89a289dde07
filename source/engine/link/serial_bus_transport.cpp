/*
 * Frames requests and replies on a serial line: short frames carry their length in the header's
 * low nibble, extended frames (header FF) carry a 16-bit length after a type byte, and each frame
 * ends in a checksum byte. Sending fills the checksum in place, writes the frame and waits for a
 * one-byte acknowledgement; receiving reads the header first, then the bytes it announces.
 * Retrying calls go through WithRetry, which repeats the whole exchange on listed failures. With
 * watchStray_ set or a reply match given, frames met while waiting are read whole and set aside.
 */
#include "engine/link/serial_bus_transport.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/tick.h"

namespace {

constexpr std::uint8_t kHeaderNibble = 0xF0;
constexpr std::uint8_t kExtendedHeader = 0xFF;
constexpr std::size_t kExtendedHead = 4;  // FF, type, L (2)
// Room for the longest frame a length field can announce.
constexpr std::size_t kLongestFrame = 0xFFFF + kExtendedHead;
// Stray replies kept at most until the caller takes them.
constexpr std::size_t kMostStrayReplies = 64;

// Accepts F1 through FF only; F0, whose low nibble announces nothing, is no header.
bool IsFrameHeader(std::uint8_t header) { return (header & 0xF0) == kHeaderNibble && (header & 0x0F) != 0; }

std::size_t ExtendedLengthField(const std::uint8_t* frame) {
  // High byte first: length bytes 01 02 give 0x0102.
  return static_cast<std::size_t>(frame[2]) << 8 | frame[3];
}

// Runs the exchange; repeats it after a pause on the listed failures while
// retries remain.
template <class Exchange>
void WithRetry(unsigned retries, std::initializer_list<ISP_EXCEPTION> retried, Exchange exchange) {
  // With retries = 2 there are three attempts, with a kRetryPauseMs pause before each repeat; an
  // unlisted failure leaves at once.
  for (;;) {
    try {
      exchange();
      return;
    } catch (ISP_EXCEPTION failure) {
      bool again = false;
      for (auto r : retried) again = again || r == failure;
      if (!again || retries == 0) throw;
      --retries;
      platform::SleepMs(CSerialBusTransport::kRetryPauseMs);
    }
  }
}

}  // namespace

CSerialBusTransport::CSerialBusTransport(const std::string& portPath, std::uint32_t baudRate)
    : CSerialPort(portPath, baudRate) {}

// Reads only the header, and for FF the two length bytes: F3 gives 3 + 2 = 5 bytes, and FF with
// field 0x0010 gives 20.
std::size_t CSerialBusTransport::FrameLength(const std::uint8_t* frame) {
  if (!IsFrameHeader(frame[0])) throw ISP_MESSAGE_NOT_SUPPORTED;
  if (frame[0] == kExtendedHeader) return ExtendedLengthField(frame) + kExtendedHead;
  return static_cast<std::size_t>(frame[0] & 0x0F) + 2;
}

std::uint8_t CSerialBusTransport::FrameChecksum(const std::uint8_t* frame) {
  const std::size_t length = FrameLength(frame);
  std::uint8_t sum = 0;
  // Sums all bytes but the last modulo 256 and subtracts the sum from FF: F1 10 sum to 01, so the
  // checksum is FE.
  for (std::size_t i = 0; i + 1 < length; ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
  return static_cast<std::uint8_t>(0xFF - sum);
}

std::vector<std::uint8_t> CSerialBusTransport::WrapExtendedFrame(const std::uint8_t* payload, std::size_t n) {
  // The length field is 16 bits: a payload it cannot announce is not sent.
  if (n + 1 > 0xFFFF) throw ISP_MESSAGE_NOT_SUPPORTED;
  // The field counts payload plus checksum: n = 3 gives field 0004, an 8-byte frame by
  // FrameLength; the checksum byte is filled in when the frame is sent.
  std::vector<std::uint8_t> frame(n + kExtendedOverhead);
  frame[0] = kExtendedHeader;
  frame[1] = kRequestType;
  frame[2] = static_cast<std::uint8_t>((n + 1) >> 8);
  frame[3] = static_cast<std::uint8_t>(n + 1);
  if (n) std::memcpy(frame.data() + kExtendedHead, payload, n);
  return frame;
}

std::size_t CSerialBusTransport::UnwrapExtendedFrame(const std::uint8_t* frame, std::uint8_t* out,
                                                     std::size_t capacity) {
  if (frame[0] != kExtendedHeader || frame[1] != kReplyType) throw ISP_MESSAGE_NOT_SUPPORTED;
  const std::size_t length = FrameLength(frame);
  if (length < kExtendedOverhead || length - kExtendedOverhead > capacity) throw ISP_MESSAGE_NOT_SUPPORTED;
  const std::size_t payload = length - kExtendedOverhead;
  if (payload) std::memcpy(out, frame + kExtendedHead, payload);
  return payload;
}

void CSerialBusTransport::SendFrame(std::uint8_t* frame) {
  const std::size_t length = FrameLength(frame);
  // The checksum is written into the caller's frame, which must hold the full announced length.
  frame[length - 1] = FrameChecksum(frame);
  Write(frame, length);
  AwaitAcknowledgement(false);
}

void CSerialBusTransport::AwaitAcknowledgement(bool setAside) {
  std::uint8_t answer = 0;
  ReadWithTimeout(&answer, 1, ackWait_);
  // A reply to an earlier request still on its way when this one left
  // comes before this one's acknowledgement.
  while ((watchStray_ || setAside) && IsFrameHeader(answer)) {
    KeepStrayFrame(answer);
    // Each stray frame read restarts the wait with a fresh ackWait_ for the next byte.
    ReadWithTimeout(&answer, 1, ackWait_);
  }
  if (answer == kAck) return;
  if (answer == kNak) throw ISP_NAK_DETECTED;
  // Any other byte counts as an unsupported message, which the transact calls repeat but
  // SendWithRetry does not.
  throw ISP_MESSAGE_NOT_SUPPORTED;
}

void CSerialBusTransport::ReceiveFrame(std::uint8_t* buffer, std::size_t capacity, unsigned polls) {
  // A buffer too small for an extended head is refused before a byte is taken from the line.
  if (capacity < kExtendedOverhead) throw ISP_MESSAGE_NOT_SUPPORTED;
  ReadWithTimeout(buffer, 1, polls);
  ReceiveFrameAfterHeader(buffer, capacity, polls);
}

void CSerialBusTransport::ReceiveFrameAfterHeader(std::uint8_t* buffer, std::size_t capacity, unsigned polls) {
  if (!IsFrameHeader(buffer[0])) throw ISP_MESSAGE_NOT_SUPPORTED;
  std::size_t length;
  std::size_t have = 1;
  if (buffer[0] == kExtendedHeader) {
    ReadWithTimeout(buffer + 1, kExtendedHead - 1, polls);
    have = kExtendedHead;
    const std::size_t announced = ExtendedLengthField(buffer);
    // The radio's length is checked before a byte more is read into the
    // buffer: an empty frame or one beyond the buffer is malformed.
    if (announced == 0 || announced + kExtendedHead > capacity) throw ISP_MESSAGE_NOT_SUPPORTED;
    length = announced + kExtendedHead;
  } else {
    length = FrameLength(buffer);
    if (length > capacity) throw ISP_MESSAGE_NOT_SUPPORTED;
  }
  ReadWithTimeout(buffer + have, length - have, polls);
  // ISP_BAD_CHECKSUM is in none of this file's retry lists, so it ends the exchange.
  if (FrameChecksum(buffer) != buffer[length - 1]) throw ISP_BAD_CHECKSUM;
}

void CSerialBusTransport::TransactWithRetry(std::uint8_t* request, std::uint8_t* reply, std::size_t replyCapacity,
                                            unsigned polls, unsigned retries) {
  // Each attempt resends the request and reads a new reply.
  WithRetry(retries, {ISP_NAK_DETECTED, ISP_MESSAGE_NOT_SUPPORTED}, [&] {
    SendFrame(request);
    ReceiveFrame(reply, replyCapacity, polls);
  });
}

void CSerialBusTransport::SendWithRetry(std::uint8_t* frame, unsigned retries) {
  WithRetry(retries, {ISP_NAK_DETECTED}, [&] { SendFrame(frame); });
}

void CSerialBusTransport::ReceiveWithRetry(std::uint8_t* buffer, std::size_t capacity, unsigned polls,
                                           unsigned retries) {
  WithRetry(retries, {ISP_MESSAGE_NOT_SUPPORTED}, [&] { ReceiveFrame(buffer, capacity, polls); });
}

std::size_t CSerialBusTransport::TransactExtended(const std::uint8_t* payload, std::size_t n, std::uint8_t* reply,
                                                  std::size_t capacity, unsigned polls, unsigned retries,
                                                  const ReplyMatch& answers) {
  auto request = WrapExtendedFrame(payload, n);
  // Sized for capacity plus the frame overhead, so a longer reply is refused before its body is
  // read.
  std::vector<std::uint8_t> frame(capacity + kExtendedOverhead);
  std::size_t length = 0;
  WithRetry(retries, {ISP_NAK_DETECTED, ISP_MESSAGE_NOT_SUPPORTED}, [&] {
    if (!answers) {
      SendFrame(request.data());
      ReceiveFrame(frame.data(), frame.size(), polls);
      length = UnwrapExtendedFrame(frame.data(), reply, capacity);
      return;
    }
    // With a match, the acknowledgement wait sets early replies aside even when watchStray_ is
    // off.
    const std::size_t frameLength = FrameLength(request.data());
    request[frameLength - 1] = FrameChecksum(request.data());
    Write(request.data(), frameLength);
    AwaitAcknowledgement(true);
    length = ReceiveMatchingReply(frame, reply, capacity, polls, answers);
  });
  return length;
}

// The deadline is the request's: a refused reply does not lengthen the wait.
std::size_t CSerialBusTransport::ReceiveMatchingReply(std::vector<std::uint8_t>& frame, std::uint8_t* reply,
                                                      std::size_t capacity, unsigned polls, const ReplyMatch& answers) {
  // Only the header read is bound to this deadline; the rest of each frame waits up to polls per
  // read.
  const auto deadline = ReplyDeadline(polls);
  for (;;) {
    ReadBefore(frame.data(), 1, deadline);
    ReceiveFrameAfterHeader(frame.data(), frame.size(), polls);
    // A frame that is no extended reply throws here, and TransactExtended then sends the whole
    // request again while retries remain.
    const std::size_t length = UnwrapExtendedFrame(frame.data(), reply, capacity);
    if (answers(std::span<const std::uint8_t>(reply, length))) return length;
    // The refused payload was already copied into reply; the next frame overwrites it.
    SetAside(std::vector<std::uint8_t>(reply, reply + length));
  }
}

void CSerialBusTransport::SetAside(std::vector<std::uint8_t> payload) {
  // Only with watchStray_ set, and at most 64 are kept; lastRefused_ always takes the latest
  // payload.
  if (watchStray_ && strayReplies_.size() < kMostStrayReplies) strayReplies_.push_back(payload);
  lastRefused_ = std::move(payload);
}

void CSerialBusTransport::SendExtended(const std::uint8_t* payload, std::size_t n, unsigned retries) {
  auto request = WrapExtendedFrame(payload, n);
  SendWithRetry(request.data(), retries);
}

std::size_t CSerialBusTransport::ReceiveExtended(std::uint8_t* buffer, std::size_t capacity, unsigned polls,
                                                 unsigned retries) {
  std::vector<std::uint8_t> frame(capacity + kExtendedOverhead);
  std::size_t length = 0;
  WithRetry(retries, {ISP_MESSAGE_NOT_SUPPORTED}, [&] {
    ReceiveFrame(frame.data(), frame.size(), polls);
    length = UnwrapExtendedFrame(frame.data(), buffer, capacity);
  });
  return length;
}

void CSerialBusTransport::KeepStrayFrame(std::uint8_t header) {
  // Sized for the longest frame any length field announces, so every stray frame fits.
  std::vector<std::uint8_t> frame(kLongestFrame);
  frame[0] = header;
  ReceiveFrameAfterHeader(frame.data(), frame.size(), ackWait_);
  // Frames other than extended replies are read and dropped; a kept payload leaves out the four
  // head bytes and the checksum.
  if (frame[0] != kExtendedHeader || frame[1] != kReplyType) return;
  const std::size_t length = FrameLength(frame.data());
  if (length < kExtendedOverhead) return;
  SetAside(std::vector<std::uint8_t>(frame.begin() + kExtendedHead,
                                     frame.begin() + static_cast<std::ptrdiff_t>(length - 1)));
}

// The stale input is read frame by frame while it lasts; a frame that
// breaks off or does not check out ends the look, and the rest goes with
// the purge.
void CSerialBusTransport::DiscardStaleInput() {
  if (watchStray_) {
    try {
      while (InputPending()) {
        std::uint8_t first = 0;
        // Zero polls: only bytes already pending are read; a non-header byte is dropped.
        ReadWithTimeout(&first, 1, 0);
        if (IsFrameHeader(first)) KeepStrayFrame(first);
      }
    } catch (ISP_EXCEPTION) {
    }
  }
  // Runs whether or not watchStray_ is set, discarding whatever the look left.
  PurgeReceive();
}

std::vector<std::vector<std::uint8_t>> CSerialBusTransport::TakeStrayReplies() {
  // Each kept reply is handed over once; the list is left empty.
  return std::exchange(strayReplies_, {});
}
