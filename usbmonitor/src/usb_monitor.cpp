/*
 * Keeps one process-wide monitor of USB ports and tells subscribers of changes.
 * `Initialize`/`Terminate` count users of the notification thread, and `Start`/`Stop` count
 * registrations per app id. Change callbacks act only while registered. An arrival rescans the
 * whole tree and turns the difference between the snapshot and the table into notices. A removal
 * matches the device by syspath and patches the table, history and snapshot directly. Notices go
 * out as window and thread messages, each message owning its own heap copy of the data.
 */
#include "usb_monitor.h"

#include <strings.h>
#include <array>
#include <cstring>
#include <memory>

#include "kovrin/kovrin.h"
#include "kovrin_trace.h"
#include "platform/com_map.h"
#include "platform/target_registry.h"

namespace kovrin {
namespace {

// Changes from this vendor with any other product id count as not the modem's.
constexpr std::uint16_t kMakerVendorId = 0x1d07;
constexpr std::uint16_t kModemProductId = 0x0020;
// The two link-status bodies differ only in their last byte.
constexpr std::uint8_t kLinkStatusArrival[3] = {0xF0, 0xF0, 0x01};
constexpr std::uint8_t kLinkStatusRemoval[3] = {0xF0, 0xF0, 0x00};

using LinkStatusEvent = std::array<std::uint8_t, 3>;

// Each receiver gets its own copy of the record, carried by the message.
platform::Message RecordMessage(const ChangeNotice& notice) {
  // The payload owns the copy, and `LParam` carries its address, so each receiver reads its own
  // record.
  auto copy = std::make_unique<UsbChangeRecord>(notice.record);
  auto address = reinterpret_cast<platform::LParam>(copy.get());
  platform::Message message(WM_USB_DEVICE_EVENT, notice.length, address);
  message.payload = platform::OwnedPayload(std::move(copy));
  return message;
}

platform::Message LinkStatusMessage(const std::uint8_t (&bytes)[3]) {
  auto copy = std::make_unique<LinkStatusEvent>(LinkStatusEvent{bytes[0], bytes[1], bytes[2]});
  auto address = reinterpret_cast<platform::LParam>(copy->data());
  // The byte count 3 travels in the upper 16 bits of `WParam`, giving 0x30000.
  platform::Message message(WM_USB_LINE_STATUS, platform::WParam{3} << 16, address);
  message.payload = platform::OwnedPayload(std::move(copy));
  return message;
}

void PostPresence(platform::WindowHandle window, bool arrived, PortEntry entry) {
  // `WParam` is 1 for arrival and 0 for removal; the entry itself rides in `LParam`.
  platform::PostWindowMessage(window, WM_USB_DEVICE_PRESENCE, arrived ? 1 : 0, static_cast<platform::LParam>(entry));
}

}  // namespace

bool IsNotModemChange(const platform::UsbDeviceChange& change) {
  // Tty changes and changes with unknown ids are treated as modem changes, so link status is still
  // posted for them.
  if (change.kind != platform::UsbDeviceChange::Kind::UsbDevice || !change.idsKnown) return false;
  return change.vendorId == kMakerVendorId && change.productId != kModemProductId;
}

UsbMonitor::UsbMonitor() : comOf_([](const std::string& tty) { return platform::ComNumberOfDevice(tty); }) {
  // The registry of windows and threads must outlive the monitor, whose
  // notification thread posts into it until it is stopped.
  (void)platform::IsRegisteredThread(platform::kNoHandle);
  // The first walk is not a rescan, and the snapshot taken here becomes the baseline the first
  // later rescan diffs against.
  Lock lock(enumerateMutex_);
  WalkLocked();
  snapshot_.Take(table_);
}

// Stopped before members go away, since its thread calls `OnDeviceChange` on this object.
UsbMonitor::~UsbMonitor() { notifier_.Stop(); }

UsbMonitor& TheMonitor() {
  static UsbMonitor monitor;
  return monitor;
}

void UsbMonitor::WalkLocked() {
  auto outcome = WalkUsbTree(platform::ReadUsbHostTree(), table_, history_, false, comOf_);
  waits_.Arrived(outcome.connectedPorts);
}

int UsbMonitor::Initialize() {
  std::lock_guard lock(lifecycleMutex_);
  // A failed start leaves `initCount_` at zero, so the next `Initialize` tries again.
  if (initCount_ == 0 && !notifier_.Running()) {
    if (!notifier_.Start([this](const platform::UsbDeviceChange& change) { OnDeviceChange(change); }))
      return KOVRIN_FAULT;
    notifying_ = true;
  }
  ++initCount_;
  return KOVRIN_SUCCESS;
}

int UsbMonitor::Terminate() {
  std::lock_guard lock(lifecycleMutex_);
  if (initCount_ == 0) return KOVRIN_NOT_INITIALIZED;
  if (--initCount_ == 0) {
    notifying_ = false;
    notifier_.Stop();
  }
  return KOVRIN_SUCCESS;
}

int UsbMonitor::Start(std::uint16_t appId) {
  // App ids outside the subscriber places are refused before any lock is taken.
  if (appId >= kSubscriberPlaces) return KOVRIN_FAULT;
  std::lock_guard lock(registrationMutex_);
  if (startCount_ == 0) {
    {
      std::lock_guard life(lifecycleMutex_);
      // Only the first `Start` checks the notifier; locks are taken registration first, then
      // lifecycle, then table.
      if (!notifier_.Running() || !notifier_.Listening()) return KOVRIN_REGISTRATION_FAILED;
    }
    // Subscribers hear of changes from the table as it stands now.
    Lock table(enumerateMutex_);
    WalkLocked();
    snapshot_.Take(table_);
    registered_ = true;
  }
  ++startCount_;
  ++startsOf_[appId];
  return KOVRIN_SUCCESS;
}

int UsbMonitor::Stop(std::uint16_t appId) {
  if (appId >= kSubscriberPlaces) return KOVRIN_FAULT;
  std::lock_guard lock(registrationMutex_);
  if (startCount_ == 0) return KOVRIN_NO_REGISTRATION;
  // An app's subscription is dropped only when its own count reaches zero, while every `Stop`
  // lowers the global count.
  if (startsOf_[appId] > 0 && --startsOf_[appId] == 0) subscribers_.Forget(appId);
  if (--startCount_ == 0) registered_ = false;
  return KOVRIN_SUCCESS;
}

void UsbMonitor::OnDeviceChange(const platform::UsbDeviceChange& change) {
  using Action = platform::UsbDeviceChange::Action;
  using Kind = platform::UsbDeviceChange::Kind;
  KovrinTrace("change %s %s %s ids %04x:%04x%s",
              change.action == Action::Add      ? "add"
              : change.action == Action::Remove ? "remove"
                                                : "other",
              change.kind == Kind::UsbDevice ? "usb device"
              : change.kind == Kind::Tty     ? "tty"
                                             : "other",
              change.syspath.c_str(), change.vendorId, change.productId, registered_ ? "" : " (not registered)");
  if (!registered_) return;
  // Adds of USB devices or ttys trigger a rescan; of removals, only USB device removals are
  // handled.
  if (change.action == Action::Add && change.kind != Kind::Other)
    ProcessArrival(change);
  else if (change.action == Action::Remove && change.kind == Kind::UsbDevice)
    ProcessRemoval(change);
}

std::vector<ChangeNotice> UsbMonitor::RescanDevices() {
  Lock table(enumerateMutex_);
  std::lock_guard change(deviceChangeMutex_);
  // Walking as a rescan records the flipped port in the history.
  auto outcome = WalkUsbTree(platform::ReadUsbHostTree(), table_, history_, true, comOf_);
  waits_.Arrived(outcome.connectedPorts);
  const auto& c = table_.counters;
  KovrinTrace("rescan: %d controllers, %d hubs, %d ports (%d root, %d connected), %d maker devices", c.hostControllers,
              c.hubs, c.ports, c.rootPorts, c.connectedPorts, c.makerDevices);
  return TakeArrivalNotices(snapshot_, table_);
}

void UsbMonitor::ProcessArrival(const platform::UsbDeviceChange& change) {
  // The rescan finishes and releases its locks before anything is posted.
  PostToSubscribers(RescanDevices(), IsNotModemChange(change));
}

void UsbMonitor::PostToSubscribers(const std::vector<ChangeNotice>& notices, bool notModemChange) {
  const auto lists = subscribers_.Take();
  for (const auto& notice : notices) {
    KovrinTrace("record port %d kind %d present %d length %zu entry %08x%s", notice.port, notice.record.kind,
                notice.record.present, notice.length, notice.entry, notModemChange ? " (not the modem's)" : "");
    // Per place, a thread gets the record. A window gets the record, then link status unless the
    // change is not the modem's, then presence if the entry is present.
    for (int place = 0; place < kSubscriberPlaces; ++place) {
      if (lists.threads[place] != platform::kNoHandle)
        platform::PostThreadMessage(lists.threads[place], RecordMessage(notice));
      const auto window = lists.windows[place];
      if (window == platform::kNoHandle) continue;
      platform::PostWindowMessage(window, RecordMessage(notice));
      if (!notModemChange)
        platform::PostWindowMessage(window,
                                    LinkStatusMessage(notice.record.present ? kLinkStatusArrival : kLinkStatusRemoval));
      if (EntryPresent(notice.entry)) PostPresence(window, true, notice.entry);
    }
  }
}

void UsbMonitor::ProcessRemoval(const platform::UsbDeviceChange& change) {
  std::optional<ChangeNotice> removed;
  {
    Lock table(enumerateMutex_);
    // Syspaths are compared without case, and the loop ends at the first matching port.
    for (int p = 0; p < kPortCount && !removed; ++p) {
      PortDevice& device = table_.devices[p];
      if (device.syspath.empty() || strcasecmp(device.syspath.c_str(), change.syspath.c_str()) != 0) continue;
      const PortEntry before = table_.entries[p];
      device = PortDevice{};
      // The entry keeps its former COM number and kind but is marked absent.
      table_.entries[p] = MakeEntry(p, EntryCom(before), false, EntryKind(before));
      history_.flippedPort = p;
      history_.presentBefore[p] = false;
      // Subscribers now know the port as empty.
      snapshot_.entries[p] = EmptyEntry(p);
      removed = MakeNotice(p, table_.entries[p], EntryKind(before), false, {});
    }
  }
  KovrinTrace("removal of %s: %s", change.syspath.c_str(), removed ? "port found" : "no port holds it");
  if (removed) {
    const bool notModem = IsNotModemChange(change);
    const auto lists = subscribers_.Take();
    // Records go to windows and threads first; the second loop then sends link status and presence
    // to windows only.
    for (int place = 0; place < kSubscriberPlaces; ++place) {
      if (lists.windows[place] != platform::kNoHandle)
        platform::PostWindowMessage(lists.windows[place], RecordMessage(*removed));
      if (lists.threads[place] != platform::kNoHandle)
        platform::PostThreadMessage(lists.threads[place], RecordMessage(*removed));
    }
    for (auto window : lists.windows) {
      if (window == platform::kNoHandle) continue;
      if (!notModem) platform::PostWindowMessage(window, LinkStatusMessage(kLinkStatusRemoval));
      PostPresence(window, false, removed->entry);
    }
  }
  // Events are set even when no port held the removed device.
  subscribers_.SetAllEvents();
}

}  // namespace kovrin
