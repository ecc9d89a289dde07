/*
 * Turns the host's USB tree into an Inventory. Every device with a /dev/bus/usb bus and address
 * goes into seen. Devices whose descriptors or interfaces are not all shown yet go into
 * incomplete. Maker devices beyond kHighestDeviceId go into unnumbered, and the rest that have
 * maker interfaces go into devices, numbered by their port visit. AnyIncomplete sets this against
 * libusb's list, so the caller knows whether to look again.
 */
#include "device_inventory.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "descriptor_block.h"
#include "platform/usb_port_numbering.h"

namespace usb_driver {

std::optional<BusAddress> BusAddressOf(const std::string& devnode) {
  static const std::string kPrefix = "/dev/bus/usb/";
  if (devnode.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  BusAddress where;
  char rest = 0;
  // Exactly two conversions means the text ended right after the address. "/dev/bus/usb/001/004"
  // gives bus 1, address 4, but "001/004x" also fills rest, returns 3 and is refused.
  if (std::sscanf(devnode.c_str() + kPrefix.size(), "%d/%d%c", &where.bus, &where.address, &rest) != 2) {
    return std::nullopt;
  }
  return where;
}

bool ShowsAllInterfaces(const platform::UsbDeviceNode& device) {
  const auto block = kovrin::ParseDescriptorBlock(device.descriptors);
  // Descriptors that cannot be read (yet) say nothing of what is to come.
  if (!block) return false;
  std::set<int> declared;
  for (const auto& intf : block->interfaces) declared.insert(intf.number);
  // A device that declares no interfaces is treated as not yet complete.
  if (declared.empty()) return false;
  std::set<int> shown;
  for (const auto& intf : device.interfaces) shown.insert(intf.number);
  // Every declared interface number must be among those the tree shows; extra shown numbers do not
  // matter. Both sets are sorted, which std::includes needs.
  if (!std::includes(shown.begin(), shown.end(), declared.begin(), declared.end())) return false;
  // An interface that names a string shows it, as the system reads it once.
  for (const auto& intf : block->interfaces) {
    // Only alternate setting 0 of an interface with a string index needs its text shown.
    if (intf.alternate != 0 || intf.stringIndex == 0) continue;
    const bool shownWithText = std::any_of(
        device.interfaces.begin(), device.interfaces.end(),
        [&](const platform::UsbInterfaceNode& node) { return node.number == intf.number && !node.text.empty(); });
    if (!shownWithText) return false;
  }
  return true;
}

FoundDevice WithId(FoundDevice found, std::uint16_t id) {
  found.id = id;
  // Each interface handle is derived from the id, so changing the id means rebuilding every
  // handle.
  for (auto& intf : found.interfaces) intf.handle = InterfaceHandle(id, *intf.name);
  return found;
}

bool AnyIncomplete(const Inventory& inventory, const std::vector<BusAddress>& libusbDevices) {
  auto contains = [](const std::vector<BusAddress>& list, const BusAddress& where) {
    return std::find(list.begin(), list.end(), where) != list.end();
  };
  return std::any_of(libusbDevices.begin(), libusbDevices.end(), [&](const BusAddress& where) {
    // A libusb device the tree has not shown at all, or has shown only in part, counts as
    // incomplete.
    return !contains(inventory.seen, where) || contains(inventory.incomplete, where);
  });
}

Inventory TakeInventory(const std::vector<platform::UsbDeviceNode>& roots) {
  Inventory inventory;
  platform::VisitUsbPorts(roots, nullptr, [&](const platform::UsbPortVisit& visit) {
    const platform::UsbDeviceNode* device = visit.port.device.get();
    if (!device) return;
    const auto where = BusAddressOf(device->devnode);
    if (!where) return;
    inventory.seen.push_back(*where);
    // A negative visit number marks a node without a port number of its own, handled here as a
    // hub.
    if (visit.number < 0) {
      // A hub is whole once its descriptors are there; its ports are visited apart.
      if (!kovrin::ParseDescriptorBlock(device->descriptors)) inventory.incomplete.push_back(*where);
      return;
    }
    if (!ShowsAllInterfaces(*device)) {
      inventory.incomplete.push_back(*where);
      return;
    }
    // Devices beyond the highest id are only noted, and only when they carry maker interfaces.
    if (visit.number > kHighestDeviceId) {
      if (!FindMakerInterfaces(*device, 0).empty()) inventory.unnumbered.push_back(device->sysname);
      return;
    }
    FoundDevice found;
    found.id = static_cast<std::uint16_t>(visit.number);
    found.interfaces = FindMakerInterfaces(*device, found.id);
    // A device with no maker interfaces is seen but not served.
    if (found.interfaces.empty()) return;
    found.sysname = device->sysname;
    found.devnode = device->devnode;
    found.where = *where;
    found.outPacketSize = FirstBulkPacketSize(*device, false);
    found.inPacketSize = FirstBulkPacketSize(*device, true);
    inventory.devices.push_back(std::move(found));
  });
  return inventory;
}

}  // namespace usb_driver
