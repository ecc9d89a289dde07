#include "engine/link/serial_port.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/link/link_failure_reason.h"

namespace {

// The line as the link layer wants it, built from nothing rather than read
// from the port: binary, 8 data bits, no parity, one stop bit, no output
// flow control, data-terminal-ready off and request-to-send raised.
platform::CommSettings LinkSettings(std::uint32_t baudRate) {
  platform::CommSettings s;
  s.baudRate = baudRate;
  s.binary = true;
  s.parityCheck = false;
  s.ctsOutFlow = false;
  s.dsrOutFlow = false;
  s.dtrControl = platform::DtrControl::Disable;
  s.rtsControl = platform::RtsControl::Enable;
  s.xonXoffOut = false;
  s.xonXoffIn = false;
  s.byteSize = 8;
  s.parity = platform::Parity::None;
  s.stopBits = platform::StopBits::One;
  return s;
}

}  // namespace

CSerialPort::CSerialPort(const std::string& portPath, std::uint32_t baudRate) { Open(portPath, baudRate); }

CSerialPort::~CSerialPort() {
  // A failed close cannot be reported from here; the handle is gone either way.
  if (port_.IsOpen()) port_.Close();
}

void CSerialPort::CloseAfterFailure(ISP_EXCEPTION failure) {
  port_.Close();
  throw failure;
}

void CSerialPort::Open(const std::string& portPath, std::uint32_t baudRate) {
  if (port_.IsOpen()) port_.Close();
  if (!port_.Open(portPath)) {
    NoteLinkFailureReason(port_.OpenFailure());
    throw ISP_OPEN_PORT_FAILED;
  }
  if (!port_.SetState(LinkSettings(baudRate))) CloseAfterFailure(ISP_SET_COMM_STATE_FAILED);
  baudRate_ = baudRate;
  lineFreeAt_ = {};
  if (!port_.SetTimeouts(kPortTimeouts)) CloseAfterFailure(ISP_SET_COMM_TIMEOUTS_FAILED);
}

void CSerialPort::Close() {
  if (!port_.Close()) throw ISP_CLOSE_PORT_FAILED;
}

void CSerialPort::SetBaudRate(std::uint32_t baudRate) {
  platform::CommSettings s;
  if (!port_.GetState(s)) throw ISP_GET_COMM_STATE_FAILED;
  s.baudRate = baudRate;
  if (!port_.SetState(s)) throw ISP_SET_COMM_STATE_FAILED;
  baudRate_ = baudRate;
}

void CSerialPort::SetHardwareFlowControl(int on) {
  platform::CommSettings s;
  if (!port_.GetState(s)) throw ISP_GET_COMM_STATE_FAILED;
  s.ctsOutFlow = on == 1;
  s.rtsControl = on == 1 ? platform::RtsControl::Handshake : platform::RtsControl::Disable;
  if (!port_.SetState(s)) throw ISP_SET_COMM_STATE_FAILED;
}

// A poll stands for a millisecond: the wait for the first byte ends after
// `polls` ms with none, or at once when a byte comes. The ms count from
// when the request has left the line; a wait that starts later (the host
// was busy, or not scheduled) still has them all.
void CSerialPort::ReadWithTimeout(std::uint8_t* buffer, std::size_t length, unsigned polls) {
  ReadBefore(buffer, length, ReplyDeadline(polls));
}

std::chrono::steady_clock::time_point CSerialPort::ReplyDeadline(unsigned polls) const {
  using namespace std::chrono;
  return std::max(steady_clock::now(), lineFreeAt_) + milliseconds(std::uint64_t{polls} * kPollMs);
}

void CSerialPort::ReadBefore(std::uint8_t* buffer, std::size_t length, std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  const auto wait = ceil<milliseconds>(deadline - steady_clock::now()).count();
  bool ready = false;
  if (!port_.WaitForInput(static_cast<std::uint32_t>(std::max<std::int64_t>(wait, 0)), ready))
    throw ISP_PORT_STATUS_FAILED;
  if (!ready) throw ISP_SERIAL_BUS_TIMEOUT;
  if (Read(buffer, length) < length) throw ISP_READ_COUNT_MISMATCH;
}

std::size_t CSerialPort::Read(std::uint8_t* buffer, std::size_t length) {
  std::memset(buffer, 0, length);
  std::size_t read = 0;
  if (!port_.Read(buffer, length, read)) throw ISP_READ_PORT_FAILED;
  return read;
}

int CSerialPort::Write(const std::uint8_t* buffer, std::size_t length) {
  DiscardStaleInput();
  PurgeTransmit();
  if (WriteRaw(buffer, length) < length) throw ISP_WRITE_COUNT_MISMATCH;
  // Counted from when the write returned: the bytes cannot have left
  // sooner, however early a driver reports its queue empty.
  const auto onLineUntil = std::chrono::steady_clock::now() + LineTime(length);
  WaitUntilOutputDrained(length);
  lineFreeAt_ = std::max(onLineUntil, std::chrono::steady_clock::now());
  return 1;
}

std::chrono::steady_clock::duration CSerialPort::LineTime(std::size_t bytes) const {
  constexpr std::uint64_t kBitsPerByte = 10;
  if (baudRate_ == 0) return {};
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::nanoseconds(bytes * kBitsPerByte * 1'000'000'000ull / baudRate_));
}

// Waits until the output queue has drained, so that a following read
// measures its time-out from the moment the request has left. A queue that
// does not drain within the port's write time-out (a line held by flow
// control) means the bytes did not leave: a short write, not a hang.
void CSerialPort::WaitUntilOutputDrained(std::size_t length) {
  const auto limit = kPortTimeouts.WriteTotalTimeoutMultiplier * length + kPortTimeouts.WriteTotalTimeoutConstant;
  bool drained = false;
  if (!port_.WaitForOutputDrained(static_cast<std::uint32_t>(limit), drained)) throw ISP_PORT_STATUS_FAILED;
  if (!drained) throw ISP_WRITE_COUNT_MISMATCH;
}

std::size_t CSerialPort::WriteRaw(const std::uint8_t* buffer, std::size_t length) {
  std::size_t written = 0;
  if (!port_.Write(buffer, length, written)) throw ISP_WRITE_PORT_FAILED;
  return written;
}

platform::CommStatus CSerialPort::QueueStatus() {
  platform::CommStatus status;
  if (!port_.ClearError(&status)) throw ISP_PORT_STATUS_FAILED;
  return status;
}

bool CSerialPort::OutputQueueEmpty() { return QueueStatus().outQueue == 0; }
bool CSerialPort::InputPending() { return QueueStatus().inQueue > 0; }
std::size_t CSerialPort::InputQueueCount() { return QueueStatus().inQueue; }

void CSerialPort::PurgeReceive() {
  if (!port_.Purge(platform::kPurgeRxClear)) throw ISP_PURGE_RECEIVE_FAILED;
}

void CSerialPort::PurgeTransmit() {
  if (!port_.Purge(platform::kPurgeTxClear)) throw ISP_PURGE_TRANSMIT_FAILED;
}
