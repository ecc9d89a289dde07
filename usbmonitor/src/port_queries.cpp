// The monitor's queries over the port table.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "kovrin/kovrin.h"
#include "platform/com_map.h"
#include "platform/timed_lock.h"
#include "usb_monitor.h"

namespace kovrin {
namespace {

constexpr std::uint16_t kModemVendorId = 0x1d07;
constexpr std::uint16_t kModemProductId = 0x0020;
constexpr std::uint16_t kModemRelease = 0x0001;
// CheckTestCommandUsage compares interface strings against this text exactly, including case.
constexpr const char* kTestCommandInterface = "Corvane Test Command";
// Without a "{", a device path is compared over this many characters.
constexpr std::size_t kPlainPathCompareLength = 35;

// Lowers both sides and then searches, so matching ignores case; an empty part always matches.
bool ContainsNoCase(const std::string& text, const char* part) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  return lower(text).find(lower(part)) != std::string::npos;
}

// Compares only the first length characters, ignoring case; an empty stored text never matches, so
// a port with no name or location cannot match.
bool SamePathPrefix(const std::string& stored, const char* path, std::size_t length) {
  return !stored.empty() && strncasecmp(stored.c_str(), path, length) == 0;
}

// All three of vendor, product and release must match, and only when the ids could be read.
bool IsModem(const platform::UsbDeviceNode& node) {
  return node.idsReadable && node.vendorId == kModemVendorId && node.productId == kModemProductId &&
         node.release == kModemRelease;
}

// The first of the maker's modems with a tty, in tree order.
std::string FindModemTty(const platform::UsbDeviceNode& node) {
  // Searches depth first: a node's own interfaces come before the devices on its ports. A modem
  // without a tty interface is passed over, and its children are still searched.
  if (IsModem(node)) {
    for (const auto& intf : node.interfaces) {
      if (!intf.ttyNode.empty()) return intf.ttyNode;
    }
  }
  for (const auto& port : node.ports) {
    if (!port.device) continue;
    std::string tty = FindModemTty(*port.device);
    if (!tty.empty()) return tty;
  }
  return {};
}

}  // namespace

// Walks the tree again under the enumeration lock, then writes the entry of every present port.
// The returned count is the walk's maker-device counter, not the number of entries written.
int UsbMonitor::GetDeviceList(int& count, int* entries) {
  Lock lock(enumerateMutex_);
  WalkLocked();
  count = table_.counters.makerDevices;
  int written = 0;
  for (int p = 0; p < kPortCount; ++p) {
    if (!EntryPresent(table_.entries[p])) continue;
    entries[written++] = static_cast<int>(table_.entries[p]);
    // A present device that was not counted (the maker's Quor interface)
    // makes the list longer than the count.
    if (written > count) return KOVRIN_FAULT;
  }
  return KOVRIN_SUCCESS;
}

int UsbMonitor::GetDeviceUsbPortId(const char* devicePath, std::int16_t& port) {
  port = -1;
  const char* brace = std::strchr(devicePath, '{');
  // With a "{", the comparison runs up to and including the brace: for "abc{x" the length is 4 and
  // "abc{" is compared. Without one, the first 35 characters are compared.
  const std::size_t length = brace ? static_cast<std::size_t>(brace - devicePath) + 1 : kPlainPathCompareLength;
  Lock lock(enumerateMutex_);
  for (int p = 0; p < kPortCount; ++p) {
    const PortDevice& device = table_.devices[p];
    // The kind byte alone decides, so another maker's device is searched too. The first port in
    // port order whose name or location matches wins, and port stays -1 otherwise.
    if (!EntryHasDevice(table_.entries[p])) continue;
    if (SamePathPrefix(device.deviceName, devicePath, length) || SamePathPrefix(device.location, devicePath, length)) {
      port = static_cast<std::int16_t>(p);
      return KOVRIN_SUCCESS;
    }
  }
  return KOVRIN_NOT_FOUND;
}

int UsbMonitor::GetModemCommPort(int& com) {
  Lock lock(enumerateMutex_);
  // Reads the host tree itself rather than the port table. Only the first modem tty of each root
  // is tried; if comOf_ gives it no number, the search moves on to the next root.
  for (const auto& root : platform::ReadUsbHostTree()) {
    const std::string tty = FindModemTty(root);
    if (tty.empty()) continue;
    if (auto n = comOf_(tty)) {
      com = *n;
      return KOVRIN_SUCCESS;
    }
  }
  return KOVRIN_NOT_FOUND;
}

// No lock is taken because the table is not read. Serial nodes without a COM number are skipped
// and not counted, and the list stops at capacity.
int UsbMonitor::GetRs232Ports(int& count, int* ports, int capacity) {
  count = 0;
  for (const auto& node : platform::ReadSerialPortNodes()) {
    if (count >= capacity) break;
    if (auto n = platform::ComNumberOfDevice(node)) ports[count++] = *n;
  }
  return KOVRIN_SUCCESS;
}

void UsbMonitor::WaitForPort(int port, int timeoutMs) {
  // The generation is read before the table is checked, so a change that lands between the check
  // and the wait is already past seen.
  const std::uint64_t seen = waits_.Generation(port);
  {
    Lock lock(enumerateMutex_);
    if (EntryPresent(table_.entries[port])) return;
  }
  // A zero or negative timeout does not wait; the caller then reads the table as it stands.
  if (timeoutMs > 0) waits_.WaitPast(port, seen, std::chrono::milliseconds(timeoutMs));
}

int UsbMonitor::GetModemComPortFromUsbPort(int port, std::int16_t& com, int timeoutMs) {
  WaitForPort(port, timeoutMs);
  Lock lock(enumerateMutex_);
  // A modem keeps its COM number in byte 1 of the entry: entry 0x01010705 (kind 1, present, COM 7,
  // port 5) gives 7. A composite device keeps the number in its device record instead.
  const PortEntry entry = table_.entries[port];
  std::uint8_t number = kNoComNumber;
  if (EntryPresent(entry) && EntryKind(entry) == kUsbKindModem)
    number = EntryCom(entry);
  else if (EntryPresent(entry) && EntryKind(entry) == kUsbKindComposite)
    number = table_.devices[port].compositeModemCom;
  if (number == kNoComNumber) return KOVRIN_NO_MODEM_PORT;
  com = number;
  return KOVRIN_SUCCESS;
}

int UsbMonitor::GetUsbDevInterfaceFromUsbPort(int port, const char*& path, int timeoutMs) {
  path = nullptr;
  WaitForPort(port, timeoutMs);
  Lock lock(enumerateMutex_);
  const PortEntry entry = table_.entries[port];
  const PortDevice& device = table_.devices[port];
  if (!EntryHasDevice(entry)) return KOVRIN_NO_DEVICE_INTERFACE;
  // For a composite device, its modem's path wins when it has one; otherwise the port's interface
  // path is used.
  const std::string& text = EntryKind(entry) == kUsbKindComposite && !device.compositeModemPath.empty()
                                ? device.compositeModemPath
                                : device.interfacePath;
  if (text.empty()) return KOVRIN_NO_DEVICE_INTERFACE;
  // The kept copy outlives the lock and the table entry, so the caller's pointer stays good after
  // later walks.
  path = paths_.Keep(text);
  return KOVRIN_SUCCESS;
}

int UsbMonitor::GetBulkMaxPacketSize(int port, bool in, const char* interfaceText, std::int16_t& size) {
  Lock lock(enumerateMutex_);
  const PortDevice& device = table_.devices[port];
  if (!EntryHasDevice(table_.entries[port]) || !device.descriptors) return KOVRIN_NO_DESCRIPTORS;
  std::optional<int> interfaceNumber;
  // An interface is chosen only by an exact match of its string descriptor, and the first match
  // wins. No match gives KOVRIN_NO_ENDPOINT rather than a search over all interfaces.
  if (interfaceText) {
    for (const auto& intf : device.descriptors->interfaces) {
      auto s = device.strings.find(intf.stringIndex);
      if (intf.stringIndex != 0 && s != device.strings.end() && s->second == interfaceText) {
        interfaceNumber = intf.number;
        break;
      }
    }
    if (!interfaceNumber) return KOVRIN_NO_ENDPOINT;
  }
  // Without interface text, the first bulk endpoint of the right direction on any interface
  // answers.
  auto packet = device.descriptors->BulkMaxPacketSize(in, interfaceNumber);
  if (!packet) return KOVRIN_NO_ENDPOINT;
  size = static_cast<std::int16_t>(*packet);
  return KOVRIN_SUCCESS;
}

int UsbMonitor::GetSmartphoneList(int& count, std::int16_t* ports) {
  Lock lock(enumerateMutex_);
  // Without change notifications the table would not know of a smartphone
  // plugged in since the last walk.
  if (!registered_ || !notifying_) WalkLocked();
  // The list is rebuilt from scratch, and at most kPortCount ports can be written.
  count = 0;
  for (int p = 0; p < kPortCount; ++p) {
    const PortEntry e = table_.entries[p];
    if (EntryPresent(e) && EntryKind(e) == kUsbKindSmartphone) ports[count++] = static_cast<std::int16_t>(p);
  }
  return KOVRIN_SUCCESS;
}

int UsbMonitor::GetUsbDeviceConnectedPorts(int& count, std::int16_t* ports) {
  Lock lock(enumerateMutex_);
  count = 0;
  for (int p = 0; p < kPortCount; ++p) {
    const PortEntry e = table_.entries[p];
    if (!EntryHasDevice(e)) continue;
    const std::uint8_t kind = EntryKind(e);
    const std::string& name = table_.devices[p].deviceName;
    // The vendor ids may appear anywhere in the name, in any case. Modems and phone interfaces are
    // listed whatever their name; other and composite devices are listed only with one of these
    // ids.
    const bool makerId = ContainsNoCase(name, "vid_1d07") || ContainsNoCase(name, "vid_3e61");
    if (kind == kUsbKindModem || kind == kUsbKindPhoneInterface ||
        ((kind == kUsbKindOther || kind == kUsbKindComposite) && makerId))
      ports[count++] = static_cast<std::int16_t>(p);
  }
  return KOVRIN_SUCCESS;
}

int UsbMonitor::WaitForDeviceEnum(int timeoutMs) {
  // This only tests whether the enumeration lock can be taken, meaning no walk or query is holding
  // it; the lock is released again on return. A negative timeout waits as long as it takes.
  Lock lock(enumerateMutex_, std::defer_lock);
  const bool taken =
      timeoutMs < 0 ? (lock.lock(), true) : platform::TryLockFor(lock, std::chrono::milliseconds(timeoutMs));
  return taken ? KOVRIN_SUCCESS : KOVRIN_ENUM_TIMEOUT;
}

int UsbMonitor::GetDeviceRemovePort(std::int16_t& port) {
  Lock lock(enumerateMutex_);
  // Reports the port the history holds as it stands; no walk is made.
  port = static_cast<std::int16_t>(history_.flippedPort);
  return KOVRIN_SUCCESS;
}

int UsbMonitor::GetInterfaceString(int port, std::string& text) {
  Lock lock(enumerateMutex_);
  const PortDevice& device = table_.devices[port];
  if (!EntryHasDevice(table_.entries[port]) || !device.descriptors || device.strings.empty())
    return KOVRIN_NO_DESCRIPTORS;
  // Returns the string of the first interface, in descriptor order, that names a string the device
  // has.
  for (const auto& intf : device.descriptors->interfaces) {
    auto s = device.strings.find(intf.stringIndex);
    if (intf.stringIndex != 0 && s != device.strings.end()) {
      text = s->second;
      return KOVRIN_SUCCESS;
    }
  }
  return KOVRIN_NO_DEVICE_INTERFACE;
}

int UsbMonitor::IdentifyDevice(int port, std::string& text) {
  Lock lock(enumerateMutex_);
  const PortDevice& device = table_.devices[port];
  if (!EntryHasDevice(table_.entries[port])) return KOVRIN_NO_DEVICE_INTERFACE;
  if (!device.descriptors) return KOVRIN_NO_DESCRIPTORS;
  char id[64];
  // Lowercase four-digit hex: vendor 0x1d07, product 0x0020, release 0x0001 give
  // "USB\Vid_1d07&Pid_0020&Rev_0001".
  std::snprintf(id, sizeof id, "USB\\Vid_%04x&Pid_%04x&Rev_%04x", device.descriptors->vendorId,
                device.descriptors->productId, device.descriptors->release);
  text = id;
  return KOVRIN_SUCCESS;
}

int UsbMonitor::GetProductName(int port, std::string& text) {
  Lock lock(enumerateMutex_);
  const PortDevice& device = table_.devices[port];
  if (!EntryHasDevice(table_.entries[port]) || !device.descriptors) return KOVRIN_NO_DESCRIPTORS;
  auto s = device.strings.find(device.descriptors->productIndex);
  // Index 0 means the device names no product string; a string that was not fetched gives the same
  // code.
  if (device.descriptors->productIndex == 0 || s == device.strings.end()) return KOVRIN_NO_DESCRIPTORS;
  text = s->second;
  return KOVRIN_SUCCESS;
}

int UsbMonitor::GetModemConnectedPort(std::int16_t& port) {
  Lock lock(enumerateMutex_);
  for (int p = 0; p < kPortCount; ++p) {
    const PortEntry e = table_.entries[p];
    if (!EntryPresent(e)) continue;
    // The first present port in port order wins: either a modem, or a composite device with a
    // modem path.
    if (EntryKind(e) == kUsbKindModem ||
        (EntryKind(e) == kUsbKindComposite && !table_.devices[p].compositeModemPath.empty())) {
      port = static_cast<std::int16_t>(p);
      return KOVRIN_SUCCESS;
    }
  }
  return KOVRIN_NO_DESCRIPTORS;
}

int UsbMonitor::GetDeviceDescription(int port, std::string& text) {
  Lock lock(enumerateMutex_);
  if (!EntryHasDevice(table_.entries[port]) || table_.devices[port].description.empty()) return KOVRIN_NO_DESCRIPTORS;
  text = table_.devices[port].description;
  return KOVRIN_SUCCESS;
}

int UsbMonitor::GetTotalPorts(std::int16_t& count) {
  Lock lock(enumerateMutex_);
  // The count is clamped so that a number beyond the int16 range does not turn negative.
  count = static_cast<std::int16_t>(std::min(table_.counters.ports, 0x7FFF));
  return KOVRIN_SUCCESS;
}

int UsbMonitor::DeviceIsHub(int port, int& isHub) {
  Lock lock(enumerateMutex_);
  const PortDevice& device = table_.devices[port];
  if (!EntryHasDevice(table_.entries[port])) return KOVRIN_NO_DESCRIPTORS;
  // Only "Hub" and "HUB" match, so "hub" in lowercase does not. The description is tested, then
  // the location.
  auto says = [](const std::string& t) {
    return t.find("Hub") != std::string::npos || t.find("HUB") != std::string::npos;
  };
  isHub = says(device.description) || says(device.location) ? 1 : 0;
  return KOVRIN_SUCCESS;
}

int UsbMonitor::CheckTestCommandUsage(int port, int& used) {
  Lock lock(enumerateMutex_);
  const PortDevice& device = table_.devices[port];
  if (!EntryHasDevice(table_.entries[port]) || !device.descriptors || device.strings.empty())
    return KOVRIN_NO_DESCRIPTORS;
  used = 0;
  for (const auto& intf : device.descriptors->interfaces) {
    auto s = device.strings.find(intf.stringIndex);
    // There is no early exit: every interface is checked, and any one with exactly the
    // test-command name sets used.
    if (intf.stringIndex != 0 && s != device.strings.end() && s->second == kTestCommandInterface) used = 1;
  }
  return KOVRIN_SUCCESS;
}

int UsbMonitor::GetVendorProductIds(int port, std::int16_t& vendorId, std::int16_t& productId) {
  Lock lock(enumerateMutex_);
  const PortDevice& device = table_.devices[port];
  if (!EntryHasDevice(table_.entries[port]) || !device.descriptors) return KOVRIN_NO_DESCRIPTORS;
  vendorId = static_cast<std::int16_t>(device.descriptors->vendorId);
  productId = static_cast<std::int16_t>(device.descriptors->productId);
  return KOVRIN_SUCCESS;
}

}  // namespace kovrin
