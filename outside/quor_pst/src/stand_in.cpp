/*
 * Implements the driver behind the exports as one process-wide StandIn, holding devices,
 * registered windows, bulk size, forced statuses and the call log under a single mutex. Each
 * driver call looks up a plugged device and checks the handle and access. It then answers command
 * reads from queued replies, and bulk transfers through the device's DevicePeer, with the lock
 * released during the wait. Control calls change the same device map, and plugging or unplugging
 * posts notices to the registered windows. The data plane calls Attach and Detached as device
 * processes come and go.
 */
#include "stand_in.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "device_change_notices.h"
#include "interface_table.h"
#include "platform/target_registry.h"
#include "quor_pst/quor_pst.h"

namespace quor_pst {

namespace {

// Restored by Reset as well as set at construction.
constexpr int kDefaultMaxBulkSize = 4096;
constexpr std::uint32_t kCommandHeaderSize = 8;
// The only timeout that maps to platform::kInfinite; every other value is a millisecond count.
constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;
// Tests of a program that lists its devices before the driver has: the
// driver's first initialisation takes this many milliseconds (at most a
// minute), as a real driver's first look at the bus takes its time. Devices
// may attach meanwhile; their arrivals go to no window yet.
constexpr const char* kFirstInitDelayVariable = "QUOR_PST_FIRST_INIT_DELAY_MS";
constexpr long kLongestFirstInitDelayMs = 60000;

// The exchange makes only the first call in the process sleep, even when the variable is unset,
// and Reset does not re-arm it. Text that is not a number gives 0; "90000" clamps to 60000.
void DelayFirstInitialize() {
  static std::atomic<bool> delayed{false};
  if (delayed.exchange(true)) return;
  const char* text = std::getenv(kFirstInitDelayVariable);
  if (!text) return;
  const long ms = std::clamp(std::strtol(text, nullptr, 10), 0L, kLongestFirstInitDelayMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

platform::Milliseconds TimeoutOf(std::uint32_t ms) {
  return ms == kWaitForever ? platform::kInfinite : platform::Milliseconds(ms);
}

// Only interfaces the device has are matched. A null or unknown name gives nullptr, which callers
// turn into PST_NO_INTERFACE.
const InterfaceEntry* FindInterface(const SimDevice& sim, const char* name) {
  if (!name) return nullptr;
  for (const auto& entry : kInterfaces) {
    if ((sim.interfaces & entry.bit) && std::strcmp(name, entry.name) == 0) return &entry;
  }
  return nullptr;
}

// The status of a device that cannot be opened, as the libusb driver gives
// it; PST_OK for one that can.
int AccessStatus(const SimDevice& sim) {
  switch (sim.access) {
    case DeviceAccess::Denied: return PST_ACCESS_DENIED;
    case DeviceAccess::InUse: return PST_DEVICE_IN_USE;
    case DeviceAccess::Open: break;
  }
  return PST_OK;
}

// A device whose process has gone is gone, even before its unplugging has
// been handled.
bool Connected(const SimDevice& sim) { return sim.plugged && !(sim.peer && sim.peer->Ended()); }

// A handle passes only if it equals InterfaceHandle of one of this device's own interfaces. A
// handle from another device, or for an interface the device lacks, fails.
bool OwnsHandle(std::uint16_t device, const SimDevice& sim, int handle) {
  return std::any_of(kInterfaces.begin(), kInterfaces.end(), [&](const InterfaceEntry& entry) {
    return (sim.interfaces & entry.bit) && InterfaceHandle(device, entry) == handle;
  });
}

}  // namespace

StandIn& StandIn::Instance() {
  // Constructed on first use, with thread-safe initialisation of the function-local static.
  static StandIn instance;
  return instance;
}

// The data plane is given this object before Start runs. If Start fails, listening_ stays false
// and SocketPath answers an empty string.
StandIn::StandIn() : maxBulkSize_(kDefaultMaxBulkSize), dataPlane_(*this) {
  // The registry must outlive this object: touching it first makes it so.
  platform::IsRegisteredWindow(platform::kNoHandle);
  listening_ = dataPlane_.Start();
}

StandIn::~StandIn() = default;

// Defined but unplugged devices count as absent. A plugged device whose process has ended is still
// found here, unlike with Connected.
SimDevice* StandIn::FindPlugged(std::uint16_t device) {
  auto it = devices_.find(device);
  if (it == devices_.end() || !it->second.plugged) return nullptr;
  return &it->second;
}

void StandIn::PlugLocked(std::uint16_t device, SimDevice& sim) {
  // Plugging twice posts no second arrival. Callers hold mutex_.
  if (sim.plugged) return;
  sim.plugged = true;
  PostArrivals(changeWindow_, monitorWindow_, device, DriverKindsOf(sim.interfaces));
}

void StandIn::UnplugLocked(std::uint16_t device, SimDevice& sim) {
  // The peer is dropped even for an unplugged device, while removals are posted only when it was
  // plugged.
  if (sim.peer) {
    sim.peer->Disconnect();
    sim.peer.reset();
  }
  if (!sim.plugged) return;
  sim.plugged = false;
  PostRemovals(changeWindow_, monitorWindow_, device, DriverKindsOf(sim.interfaces));
}

// ---- driver calls ----

int StandIn::Initialize() {
  // Sleeps before taking the lock, so other driver calls proceed during the delay.
  DelayFirstInitialize();
  std::lock_guard lock(mutex_);
  initialized_ = true;
  return PST_OK;
}

int StandIn::Uninitialize() {
  std::lock_guard lock(mutex_);
  // initialized_ is consulted only here; the other driver calls work whether or not Initialize
  // ran.
  if (!initialized_) return PST_NOT_INITIALIZED;
  initialized_ = false;
  return PST_OK;
}

int StandIn::Read(std::uint16_t device, int handle, int pipe, void* buffer, std::uint32_t wanted, std::uint32_t& moved,
                  std::uint32_t timeoutMs) {
  // Zeroed first so every early return reports nothing moved. Checks run in a fixed order, so, for
  // example, a denied device with an unknown pipe kind answers PST_ACCESS_DENIED.
  moved = 0;
  std::unique_lock lock(mutex_);
  SimDevice* sim = FindPlugged(device);
  if (!sim) return PST_NO_DEVICE;
  if (!OwnsHandle(device, *sim, handle)) return PST_NO_INTERFACE;
  if (!buffer && wanted > 0) return PST_INVALID_PARAMETER;
  if (int status = AccessStatus(*sim); status != PST_OK) return status;
  if (pipe == PST_PIPE_COMMAND) return ReadCommand(*sim, buffer, wanted, moved);
  if (pipe != PST_PIPE_BULK) return PST_INVALID_PARAMETER;
  return ReadBulk(lock, *sim, buffer, wanted, moved, timeoutMs);
}

int StandIn::ReadCommand(SimDevice& sim, void* buffer, std::uint32_t wanted, std::uint32_t& moved) {
  // The first 8 bytes are the header, which the read leaves untouched in the buffer.
  if (wanted < kCommandHeaderSize) return PST_INVALID_PARAMETER;
  // An empty queue answers at once; command reads never wait for the timeout.
  if (sim.commandReplies.empty()) return PST_READ_TIMEOUT;
  std::vector<std::uint8_t> reply = std::move(sim.commandReplies.front());
  sim.commandReplies.pop_front();
  // The reply is cut to fit and the rest is dropped. For example, a 20-byte reply with wanted 16
  // copies 8 bytes, reports 16 and loses 12.
  std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(reply.size()), wanted - kCommandHeaderSize);
  std::memcpy(static_cast<std::uint8_t*>(buffer) + kCommandHeaderSize, reply.data(), n);
  moved = kCommandHeaderSize + n;
  return PST_OK;
}

int StandIn::ReadBulk(std::unique_lock<std::mutex>& lock, SimDevice& sim, void* buffer, std::uint32_t wanted,
                      std::uint32_t& moved, std::uint32_t timeoutMs) {
  if (wanted == 0) return PST_OK;
  // The copied pointer keeps the peer alive after the unlock, even if Detached resets sim.peer
  // meanwhile.
  std::shared_ptr<DevicePeer> peer = sim.peer;
  if (!peer) return PST_READ_TIMEOUT;
  lock.unlock();  // the wait must not hold up other devices
  auto taken = peer->Take(static_cast<std::uint8_t*>(buffer), wanted, TimeoutOf(timeoutMs));
  moved = static_cast<std::uint32_t>(taken.count);
  // For example, wanted 100 and 40 taken gives PST_READ_SHORT with moved 40; nothing taken from an
  // ended peer gives PST_NO_DEVICE.
  if (taken.count == wanted) return PST_OK;
  if (taken.count > 0) return PST_READ_SHORT;
  return taken.ended ? PST_NO_DEVICE : PST_READ_TIMEOUT;
}

int StandIn::Write(std::uint16_t device, int handle, int pipe, const void* buffer, std::uint32_t length,
                   std::uint32_t& moved, std::uint32_t timeoutMs) {
  moved = 0;
  std::unique_lock lock(mutex_);
  SimDevice* sim = FindPlugged(device);
  if (!sim) return PST_NO_DEVICE;
  if (!OwnsHandle(device, *sim, handle)) return PST_NO_INTERFACE;
  if (!buffer && length > 0) return PST_INVALID_PARAMETER;
  if (int status = AccessStatus(*sim); status != PST_OK) return status;
  if (pipe == PST_PIPE_COMMAND) {
    // Command writes go nowhere but are reported as fully moved.
    moved = length;
    return PST_OK;
  }
  if (pipe != PST_PIPE_BULK) return PST_INVALID_PARAMETER;
  return WriteBulk(lock, *sim, buffer, length, moved, timeoutMs);
}

int StandIn::WriteBulk(std::unique_lock<std::mutex>& lock, SimDevice& sim, const void* buffer, std::uint32_t length,
                       std::uint32_t& moved, std::uint32_t timeoutMs) {
  if (length == 0) return PST_OK;
  std::shared_ptr<DevicePeer> peer = sim.peer;
  // A peer that has already ended refuses the write before any wait.
  if (!peer || peer->Ended()) return PST_PIPE_BROKEN;
  lock.unlock();
  auto sent = peer->Send(buffer, length, TimeoutOf(timeoutMs));
  moved = static_cast<std::uint32_t>(sent.count);
  // Any result other than Ok or Timeout is PST_PIPE_BROKEN; moved still keeps any partial count.
  switch (sent.status) {
    case platform::IoResult::Ok: return PST_OK;
    case platform::IoResult::Timeout: return PST_WRITE_TIMEOUT;
    default: return PST_PIPE_BROKEN;
  }
}

int StandIn::InterfaceHandleOf(std::uint16_t device, const char* name, int& handle) {
  std::lock_guard lock(mutex_);
  SimDevice* sim = FindPlugged(device);
  if (!sim) return PST_NO_DEVICE;
  const InterfaceEntry* entry = FindInterface(*sim, name);
  if (!entry) return PST_NO_INTERFACE;
  // The handle opens the device: one the user may not open is refused here,
  // one that another program holds only at its first transfer.
  if (sim->access == DeviceAccess::Denied) return PST_ACCESS_DENIED;
  // The handle depends only on the device and the interface entry, so asking again gives the same
  // value.
  handle = InterfaceHandle(device, *entry);
  return PST_OK;
}

int StandIn::DeviceList(std::uint16_t* ids, int capacity, int& count) {
  std::lock_guard lock(mutex_);
  // A null ids is allowed with capacity 0, to ask only for the count.
  if (!ids && capacity > 0) return PST_INVALID_PARAMETER;
  count = 0;
  for (const auto& [id, sim] : devices_) {
    if (!Connected(sim)) continue;
    // Ids beyond capacity are counted but not stored. With capacity 2 and 3 devices connected, 2
    // ids are filled and count is 3.
    if (count < capacity) ids[count] = id;
    ++count;
  }
  return PST_OK;
}

int StandIn::RegisterChangeWindow(std::uint32_t window) {
  std::lock_guard lock(mutex_);
  // Window 0 clears the registration, and later notices go to no window.
  changeWindow_ = window;
  return PST_OK;
}

int StandIn::RegisterMonitorWindow(std::uint32_t window) {
  std::lock_guard lock(mutex_);
  monitorWindow_ = window;
  return PST_OK;
}

int StandIn::MaxBulkSize(int& size) {
  std::lock_guard lock(mutex_);
  size = maxBulkSize_;
  return PST_OK;
}

int StandIn::EndpointSize(std::uint16_t device, const char* name, bool out, std::int16_t& size) {
  std::lock_guard lock(mutex_);
  SimDevice* sim = FindPlugged(device);
  if (!sim) return PST_NO_DEVICE;
  // A null name skips the interface check; only named queries can fail with PST_NO_INTERFACE.
  if (name && !FindInterface(*sim, name)) return PST_NO_INTERFACE;
  size = out ? sim->outEpSize : sim->inEpSize;
  return PST_OK;
}

// ---- control ----

void StandIn::Reset() {
  std::lock_guard lock(mutex_);
  // Peers are disconnected without UnplugLocked, so Reset posts no removal notices.
  for (auto& [id, sim] : devices_) {
    if (sim.peer) sim.peer->Disconnect();
  }
  devices_.clear();
  changeWindow_ = monitorWindow_ = 0;
  maxBulkSize_ = kDefaultMaxBulkSize;
  initialized_ = false;
  forced_.Clear();
  log_.Clear();
}

int StandIn::Define(std::uint16_t device, unsigned interfaces, std::int16_t outEp, std::int16_t inEp) {
  // The bits must form a non-empty subset of kAllInterfaceBits, and both checks run before the
  // lock is taken.
  if ((interfaces & kAllInterfaceBits) == 0 || (interfaces & ~kAllInterfaceBits) != 0) return -1;
  if (outEp < 1 || inEp < 1) return -1;
  std::lock_guard lock(mutex_);
  // Creates the device or updates it in place. Redefining leaves the plugged state, peer, access
  // and queued replies unchanged, and posts nothing.
  SimDevice& sim = devices_[device];
  sim.interfaces = interfaces;
  sim.outEpSize = outEp;
  sim.inEpSize = inEp;
  return 0;
}

int StandIn::Plug(std::uint16_t device) {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(device);
  if (it == devices_.end()) return -1;
  // Plugging an already plugged device succeeds without a second notice.
  PlugLocked(device, it->second);
  return 0;
}

int StandIn::Unplug(std::uint16_t device) {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(device);
  if (it == devices_.end()) return -1;
  UnplugLocked(device, it->second);
  return 0;
}

bool StandIn::IsPlugged(std::uint16_t device) {
  std::lock_guard lock(mutex_);
  return FindPlugged(device) != nullptr;
}

void StandIn::SetMaxBulkSize(int size) {
  std::lock_guard lock(mutex_);
  // Stored without any range check.
  maxBulkSize_ = size;
}

int StandIn::QueueCommandReply(std::uint16_t device, const void* data, std::uint32_t length) {
  // A null pointer with length 0 queues an empty reply. Replies are queued even for an unplugged
  // device.
  if (!data && length > 0) return -1;
  std::lock_guard lock(mutex_);
  auto it = devices_.find(device);
  if (it == devices_.end()) return -1;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  it->second.commandReplies.emplace_back(bytes, bytes + length);
  return 0;
}

std::uint32_t StandIn::ChangeWindow() {
  std::lock_guard lock(mutex_);
  return changeWindow_;
}

std::uint32_t StandIn::MonitorWindow() {
  std::lock_guard lock(mutex_);
  return monitorWindow_;
}

// Reads listening_ without the lock; listening_ is set once in the constructor.
std::string StandIn::SocketPath() { return listening_ ? dataPlane_.SocketPath() : std::string(); }

// ---- data plane ----

std::string StandIn::Attach(const AttachRequest& request, const std::shared_ptr<DevicePeer>& peer,
                            const std::function<void()>& accepted) {
  std::lock_guard lock(mutex_);
  // An attach may name a device never defined; the entry is created here.
  SimDevice& sim = devices_[request.device];
  // Only a live peer blocks the attach; an ended one is replaced.
  if (sim.peer && !sim.peer->Ended()) return "busy";
  // A device plugged without a process goes away before the process's one comes.
  UnplugLocked(request.device, sim);
  sim.interfaces = request.interfaces;
  sim.outEpSize = request.outEpSize;
  sim.inEpSize = request.inEpSize;
  sim.access = request.access;
  sim.peer = peer;
  // The peer is told it was accepted before the arrival notices are posted, all while the lock is
  // held.
  accepted();
  PlugLocked(request.device, sim);
  return {};
}

void StandIn::Detached(const std::shared_ptr<DevicePeer>& peer) {
  std::lock_guard lock(mutex_);
  for (auto& [id, sim] : devices_) {
    // Matched by peer identity, so a stale peer already replaced by a newer attach matches nothing
    // and unplugs no device.
    if (sim.peer == peer) {
      UnplugLocked(id, sim);
      return;
    }
  }
}

}  // namespace quor_pst
