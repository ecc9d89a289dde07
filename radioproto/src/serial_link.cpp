/*
 * Opens and drives a serial port for the radio link. Open builds a SerialLink, opens the platform
 * port, lays the caller's ConnectParams over the port's current settings and sets time-outs that
 * depend on the link type and rate. Only after all of that succeeds does it give the link a fresh
 * handle and hand it to the caller. WriteFrame, QueuedBytes, ReadQueued and Close each lock io_,
 * so they never interleave on one port. Failures come back as the platform's last-error value cast
 * to int, with 0 for success.
 */
#include "serial_link.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>

namespace gantrel {
namespace {

// The bit rates that RateAccepted allows. TimeoutsFor never consults this list, so an unlisted
// rate still gets the kOtherRates multipliers.
constexpr std::array<std::uint32_t, 11> kRates = {300,   1200,  2400,   4800,   9600,  19200,
                                                  38400, 57600, 115200, 230400, 460800};

// Per-rate values that TimeoutsFor places in the read and write multiplier positions of the
// time-outs it builds.
struct Multipliers {
  std::uint32_t rate;
  std::uint32_t read;
  std::uint32_t write;
};
constexpr std::array<Multipliers, 6> kMultipliers = {
    {{300, 45, 45}, {1200, 25, 30}, {2400, 15, 25}, {4800, 10, 20}, {9600, 6, 16}, {19200, 5, 16}}};
// Used for every rate missing from kMultipliers, e.g. 115200 gets read 5 and write 15. Its rate
// field is never compared, because MultipliersFor returns it only after the loop.
constexpr Multipliers kOtherRates = {0, 5, 15};

Multipliers MultipliersFor(std::uint32_t rate) {
  for (const auto& m : kMultipliers) {
    if (m.rate == rate) return m;
  }
  return kOtherRates;
}

// Port handles count up from kFirstPortHandle and start again there after
// the largest int, so no open port ever gets 0 or -1, the values that mean
// "closed" to callers.
constexpr int kFirstPortHandle = 0x1000;

int NextPortHandle() {
  // Shared by every thread that opens a port; the compare-exchange loop gives each caller a
  // distinct value.
  static std::atomic<int> next{kFirstPortHandle};
  int handle = next.load();
  int following;
  // On a failed exchange, compare_exchange_weak reloads handle with the current value, so
  // following is recomputed from it. At the largest int, this call returns that value and stores
  // kFirstPortHandle.
  do {
    following = handle == std::numeric_limits<int>::max() ? kFirstPortHandle : handle + 1;
  } while (!next.compare_exchange_weak(handle, following));
  return handle;
}

}  // namespace

bool RateAccepted(std::uint32_t rate) { return std::find(kRates.begin(), kRates.end(), rate) != kRates.end(); }

// The five values fill CommTimeouts in field order. Only LINK_ASYNC and the default case depend on
// the rate, through the multipliers; e.g. 9600 gives read 6 and write 16.
platform::CommTimeouts TimeoutsFor(std::uint8_t type, std::uint32_t rate) {
  const Multipliers m = MultipliersFor(rate);
  switch (type) {
    case LINK_BISYNC: return {platform::kMaxDword, 0, 0, 15, 150};
    case LINK_CTS_FLOW: return {100, 150, 300, 15, 150};
    case LINK_LONG_READ: return {100, 0, 2000, 300, 600};
    case LINK_ASYNC: return {100, m.read, 1000, m.write, 150};
    default: return {100, m.read, 300, m.write, 150};  // the raw bus types
  }
}

void ApplyConnectParams(const ConnectParams& params, std::uint8_t type, platform::CommSettings& s) {
  s.baudRate = params.rate;
  s.binary = (params.flags & CONNECT_FLAG_BINARY) != 0;
  s.ctsOutFlow = (params.flags & CONNECT_FLAG_CTS_OUT_FLOW) != 0;
  // RTS control comes from the two bits at CONNECT_FLAG_RTS_SHIFT only for LINK_CTS_FLOW. Other
  // types keep the value that GetState read from the port.
  if (type == LINK_CTS_FLOW) {
    s.rtsControl = static_cast<platform::RtsControl>((params.flags >> CONNECT_FLAG_RTS_SHIFT) & 3);
  }
  s.byteSize = params.byteSize;
  s.parity = static_cast<platform::Parity>(params.parity);
  s.stopBits = static_cast<platform::StopBits>(params.stopBits);
  s.xonChar = params.xonChar;
  s.xoffChar = params.xoffChar;
}

// The inverse of ApplyConnectParams, except that the RTS bits are always filled from the settings,
// whatever the link type.
ConnectParams ToConnectParams(const platform::CommSettings& s) {
  ConnectParams p{};
  p.rate = s.baudRate;
  p.flags = (s.binary ? CONNECT_FLAG_BINARY : 0) | (s.ctsOutFlow ? CONNECT_FLAG_CTS_OUT_FLOW : 0) |
            (static_cast<std::uint32_t>(s.rtsControl) << CONNECT_FLAG_RTS_SHIFT);
  p.byteSize = s.byteSize;
  p.parity = static_cast<std::uint8_t>(s.parity);
  p.stopBits = static_cast<std::uint8_t>(s.stopBits);
  p.xonChar = s.xonChar;
  p.xoffChar = s.xoffChar;
  return p;
}

int SerialLink::Open(const std::string& path, std::uint8_t type, const ConnectParams& params,
                     std::shared_ptr<SerialLink>& link) {
  // Until the move below, only this function owns the link. An early return destroys it, and the
  // destructor's Close releases a port that opened but failed setup.
  std::shared_ptr<SerialLink> opened(new SerialLink(path, type));
  auto& port = opened->port_;
  if (!port.Open(path)) return static_cast<int>(port.LastError());
  platform::CommSettings settings;
  if (!port.GetState(settings)) return static_cast<int>(port.LastError());
  // The settings are read first, so any field that ConnectParams does not cover keeps the port's
  // current value.
  ApplyConnectParams(params, type, settings);
  if (!port.SetState(settings)) return static_cast<int>(port.LastError());
  if (!port.SetTimeouts(TimeoutsFor(type, params.rate))) return static_cast<int>(port.LastError());
  // The handle is assigned only after every setup step has succeeded; on any failure the caller's
  // link is left untouched.
  opened->handle_ = NextPortHandle();
  link = std::move(opened);
  return 0;
}

SerialLink::~SerialLink() { Close(); }

// With flush set, pending transmit data is discarded before the write. A write that the port
// accepts but cuts short is reported as GANTREL_RC_NO_ACK rather than as a platform error.
int SerialLink::WriteFrame(const std::uint8_t* data, std::size_t length, bool flush) {
  std::lock_guard lock(io_);
  if (flush) port_.Purge(platform::kPurgeTxClear);
  std::size_t written = 0;
  if (!port_.Write(data, length, written)) return static_cast<int>(port_.LastError());
  return written < length ? GANTREL_RC_NO_ACK : 0;
}

// Returns the input-queue byte count that ClearError reports. On failure it returns -1 and, when
// error is not null, stores the platform error there.
long SerialLink::QueuedBytes(std::uint32_t* error) {
  std::lock_guard lock(io_);
  platform::CommStatus status;
  if (!port_.ClearError(&status)) {
    if (error) *error = port_.LastError();
    return -1;
  }
  return static_cast<long>(status.inQueue);
}

// Reads at most what the port reports as queued, so a length larger than the queue is cut to the
// queue size. *error stays 0 unless ClearError or Read fails.
std::vector<std::uint8_t> SerialLink::ReadQueued(std::size_t length, std::uint32_t* error) {
  std::lock_guard lock(io_);
  if (error) *error = 0;
  platform::CommStatus status;
  std::vector<std::uint8_t> bytes;
  if (!port_.ClearError(&status)) {
    if (error) *error = port_.LastError();
    return bytes;
  }
  const std::size_t want = std::min<std::size_t>(length, status.inQueue);
  if (want == 0) return bytes;
  bytes.resize(want);
  std::size_t got = 0;
  if (!port_.Read(bytes.data(), want, got) && error) *error = port_.LastError();
  // Trims the result to the bytes actually read, which may be fewer than want when Read fails part
  // way.
  bytes.resize(got);
  return bytes;
}

int SerialLink::Close() {
  std::lock_guard lock(io_);
  // Closing a port that is already closed returns 0 and does nothing, so the destructor's call
  // after an explicit Close has no effect.
  if (!port_.IsOpen()) return 0;
  return port_.Close() ? 0 : static_cast<int>(port_.LastError());
}

}  // namespace gantrel
