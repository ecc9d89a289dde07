#pragma once
// The serial-bus transport: a serial port that carries every message in a
// frame with a checksum and waits for the receiver's one-byte ACK or NAK.
//
// Frame: header 0xF n. n = 1..14 is a short frame of n message bytes
// (n + 2 bytes in all); 0xFF is the extended form
//   FF type L(2, big-endian) payload(L - 1) checksum
// with type 0x22 from the host and 0x23 from the kernel. The checksum is
// 0xFF minus the 8-bit sum of every byte before it. ACK is 0x50, NAK 0x60.
// Every failure throws its ISP_EXCEPTION value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/link/reply_match.h"
#include "engine/link/serial_port.h"

class CSerialBusTransport : public CSerialPort {
 public:
  static constexpr std::uint8_t kAck = 0x50;
  static constexpr std::uint8_t kNak = 0x60;
  static constexpr std::uint8_t kRequestType = 0x22;
  static constexpr std::uint8_t kReplyType = 0x23;
  static constexpr std::size_t kExtendedOverhead = 5;  // FF, type, L (2), checksum
  static constexpr std::uint16_t kAckWaitPolls = 100;
  static constexpr unsigned kRetryPauseMs = 10;

  CSerialBusTransport(const std::string& portPath, std::uint32_t baudRate);

  // The whole length that the header announces; throws 14 for a header
  // whose high nibble is not 0xF or whose low nibble is 0.
  static std::size_t FrameLength(const std::uint8_t* frame);
  // The checksum over the frame's bytes before its checksum byte.
  static std::uint8_t FrameChecksum(const std::uint8_t* frame);
  // FF 22 (n + 1) payload and a checksum byte still to be filled.
  static std::vector<std::uint8_t> WrapExtendedFrame(const std::uint8_t* payload, std::size_t n);
  // Copies the payload of an FF 23 reply frame into `out` (room
  // `capacity`) and returns its length; throws ISP_MESSAGE_NOT_SUPPORTED for another header or a
  // payload that does not fit.
  static std::size_t UnwrapExtendedFrame(const std::uint8_t* frame, std::uint8_t* out, std::size_t capacity);

  // Fills the frame's checksum, writes it (stale input is discarded first)
  // and waits for the acknowledgement: NAK throws 1, another byte 14, none 0.
  void SendFrame(std::uint8_t* frame);
  // Reads one frame into `buffer` (room `capacity`): the header within
  // `polls`, the rest within the port's time-outs. A length of 0, a length
  // beyond the buffer or a bad header throws 14 before more is read; a
  // checksum that does not match throws 16.
  void ReceiveFrame(std::uint8_t* buffer, std::size_t capacity, unsigned polls);

  // SendFrame then ReceiveFrame, the whole exchange repeated 10 ms later on
  // NAK (1) or a malformed frame (14) while retries remain.
  void TransactWithRetry(std::uint8_t* request, std::uint8_t* reply, std::size_t replyCapacity, unsigned polls,
                         unsigned retries);
  // SendFrame, repeated 10 ms later on NAK only.
  void SendWithRetry(std::uint8_t* frame, unsigned retries);
  // ReceiveFrame, repeated 10 ms later on a malformed frame only.
  void ReceiveWithRetry(std::uint8_t* buffer, std::size_t capacity, unsigned polls, unsigned retries);

  // A kernel request in an extended frame: wrapped, exchanged as
  // TransactWithRetry does, and the reply's payload unwrapped into `reply`
  // (room `capacity`); a reply of another type counts as malformed and is
  // retried too. Returns the payload length.
  // With a match, a reply it refuses is set aside (and kept as a stray
  // reply while the watch is on) and the wait goes on for the next one
  // until the same deadline; a kernel reply frame where the acknowledgement
  // belongs is set aside too. Nothing but refused replies by then is a
  // reply time-out.
  std::size_t TransactExtended(const std::uint8_t* payload, std::size_t n, std::uint8_t* reply, std::size_t capacity,
                               unsigned polls, unsigned retries, const ReplyMatch& answers = {});
  void SendExtended(const std::uint8_t* payload, std::size_t n, unsigned retries);
  std::size_t ReceiveExtended(std::uint8_t* buffer, std::size_t capacity, unsigned polls, unsigned retries);

  // With the watch on, a kernel reply that comes for no exchange under way
  // (the answer to a request sent without waiting for one) is kept rather
  // than discarded: found in the stale input before a request leaves, or
  // ahead of a request's acknowledgement. Off, such bytes are stale input
  // and a frame where the acknowledgement belongs is malformed.
  void WatchStrayReplies(bool on) { watchStray_ = on; }
  // The payloads of the stray replies kept since the last call, oldest first.
  std::vector<std::vector<std::uint8_t>> TakeStrayReplies();
  // The payload of the last reply set aside since the last call; empty
  // when none was.
  std::vector<std::uint8_t> TakeRefusedReply() { return std::exchange(lastRefused_, {}); }

 protected:
  void DiscardStaleInput() override;

 private:
  // Reads the rest of a frame whose header byte is already in buffer[0].
  void ReceiveFrameAfterHeader(std::uint8_t* buffer, std::size_t capacity, unsigned polls);
  // Waits for the acknowledgement of the frame just written; kernel reply
  // frames ahead of it are kept (watch on) or set aside (`setAside`).
  void AwaitAcknowledgement(bool setAside);
  // Reads reply frames until one the match takes; returns its payload length.
  std::size_t ReceiveMatchingReply(std::vector<std::uint8_t>& frame, std::uint8_t* reply, std::size_t capacity,
                                   unsigned polls, const ReplyMatch& answers);
  void SetAside(std::vector<std::uint8_t> payload);
  // Reads the frame that starts with `header` and keeps it when it is a
  // kernel reply.
  void KeepStrayFrame(std::uint8_t header);

  std::uint16_t ackWait_ = kAckWaitPolls;
  bool watchStray_ = false;
  std::vector<std::vector<std::uint8_t>> strayReplies_;
  std::vector<std::uint8_t> lastRefused_;
};
