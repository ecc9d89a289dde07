/*
 * Gives C callers a device interface to up to four parallel ports named WRTdev0 to WRTdev3.
 * Callers open a port by name for an integer handle, run a batch of 12-byte records through the
 * control call, and close the handle. Each port is backed either by a real ParallelPort or by a
 * fake backend, chosen when it is opened. The fake logs bytes written and hands out queued or
 * fixed input. Every global here is guarded by gLock. The WrtFake_ functions configure the fake
 * and read back what it saw.
 */
#include "wrtdev/wrtdev.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/parallel_port.h"

namespace {

// The caller's buffer is read as an array of these records, so the layout must stay at 12 bytes.
struct Record {
  std::int32_t op;
  std::int32_t argument;
  std::int32_t data;
};
static_assert(sizeof(Record) == 12);

struct Device {
  int number = 0;
  std::unique_ptr<platform::ParallelPort> port;  // null with the fake backend
};

struct FakeBackend {
  bool enabled = false;
  // Bit n set means WRTdevn can be opened; the default 0xF makes all four present.
  std::uint32_t present = 0xF;
  std::uint8_t input = 0;
  std::deque<std::uint8_t> queued;
  std::uint8_t clearStatus = 0;
  // Each entry is (device << 8) | byte, so device 2 writing 0x41 logs 0x241.
  std::vector<int> outputs;
  int controlCalls = 0;
};

std::mutex gLock;
std::map<int, Device> gDevices;
// Handles start at 1 and are never reused.
int gNextHandle = 1;
FakeBackend gFake;

// The environment value must be exactly "1". Because this is checked at each open, a device keeps
// the backend it was opened with.
bool FakeOn() {
  if (gFake.enabled) return true;
  const char* v = std::getenv("QUILLON_WRTDEV_FAKE");
  return v && std::strcmp(v, "1") == 0;
}

// The match is exact and case-sensitive: "WRTdev2" gives 2, while "WRTdev4" and "wrtdev2" give -1.
int DeviceNumber(const char* name) {
  if (!name) return -1;
  std::string text(name);
  const std::string prefixes[] = {"\\\\.\\WRTdev", "WRTdev"};
  for (const auto& prefix : prefixes) {
    if (text.size() == prefix.size() + 1 && text.compare(0, prefix.size(), prefix) == 0) {
      const char digit = text.back();
      if (digit >= '0' && digit <= '3') return digit - '0';
    }
  }
  return -1;
}

std::uint8_t FakeRead() {
  if (gFake.queued.empty()) return gFake.input;
  const std::uint8_t v = gFake.queued.front();
  gFake.queued.pop_front();
  return v;
}

// Op 4 writes the low byte of data. Ops 1 and 42 store a byte in data: from the status on a real
// port, from the fake's input or its clear status otherwise. Any other op fails.
bool Execute(Device& device, Record& r) {
  switch (r.op) {
    case 4:
      if (!device.port) {
        gFake.outputs.push_back((device.number << 8) | (r.data & 0xFF));
        return true;
      }
      return device.port->WriteData(static_cast<std::uint8_t>(r.data));
    case 1:
    case 42: {
      std::uint8_t value = 0;
      if (!device.port) {
        value = r.op == 1 ? FakeRead() : gFake.clearStatus;
      } else if (!device.port->ReadStatus(value)) {
        return false;
      }
      r.data = value;
      return true;
    }
    default: return false;
  }
}

}  // namespace

extern "C" {

int WrtOpenDevice(const char* name) {
  const int number = DeviceNumber(name);
  if (number < 0) return WRTDEV_INVALID_HANDLE;
  std::lock_guard lock(gLock);
  Device device;
  device.number = number;
  if (FakeOn()) {
    if (!(gFake.present & (1u << number))) return WRTDEV_INVALID_HANDLE;
  } else {
    device.port = std::make_unique<platform::ParallelPort>();
    if (!device.port->Open(number)) return WRTDEV_INVALID_HANDLE;
  }
  const int handle = gNextHandle++;
  gDevices.emplace(handle, std::move(device));
  return handle;
}

int WrtDeviceIoControl(int handle, uint32_t code, void* buffer, uint32_t bytes, uint32_t* returned) {
  if (returned) *returned = 0;
  // A buffer of zero bytes passes and succeeds having done nothing.
  if (code != WRTDEV_IOCTL_BATCH || !buffer || bytes % sizeof(Record) != 0) return 0;
  std::lock_guard lock(gLock);
  auto it = gDevices.find(handle);
  if (it == gDevices.end()) return 0;
  if (!it->second.port) ++gFake.controlCalls;
  auto* records = static_cast<Record*>(buffer);
  for (std::size_t i = 0; i < bytes / sizeof(Record); ++i) {
    // Records before the failing one have already run, and `returned` stays 0.
    if (!Execute(it->second, records[i])) return 0;
  }
  // The whole buffer is reported, since read ops rewrite records in place.
  if (returned) *returned = bytes;
  return 1;
}

int WrtCloseDevice(int handle) {
  std::lock_guard lock(gLock);
  // Erasing destroys the Device and its port object.
  return gDevices.erase(handle) == 1 ? 1 : 0;
}

void WrtFake_Enable(int on) {
  std::lock_guard lock(gLock);
  gFake.enabled = on != 0;
}

// The enabled flag survives the reset, and open devices stay open.
void WrtFake_Reset() {
  std::lock_guard lock(gLock);
  const bool enabled = gFake.enabled;
  gFake = FakeBackend{};
  gFake.enabled = enabled;
}

void WrtFake_SetPresent(uint32_t mask) {
  std::lock_guard lock(gLock);
  gFake.present = mask;
}

void WrtFake_SetInput(uint8_t input) {
  std::lock_guard lock(gLock);
  gFake.input = input;
}

void WrtFake_QueueInput(uint8_t input) {
  std::lock_guard lock(gLock);
  gFake.queued.push_back(input);
}

void WrtFake_SetClearStatus(uint8_t status) {
  std::lock_guard lock(gLock);
  gFake.clearStatus = status;
}

int WrtFake_OutputCount(void) {
  std::lock_guard lock(gLock);
  return static_cast<int>(gFake.outputs.size());
}

int WrtFake_Output(int index) {
  std::lock_guard lock(gLock);
  // An index out of range gives -1.
  if (index < 0 || index >= static_cast<int>(gFake.outputs.size())) return -1;
  return gFake.outputs[static_cast<std::size_t>(index)];
}

int WrtFake_ControlCalls(void) {
  std::lock_guard lock(gLock);
  return gFake.controlCalls;
}

int WrtFake_OpenDevices(void) {
  std::lock_guard lock(gLock);
  return static_cast<int>(gDevices.size());
}

}  // extern "C"
