// Applications and devices: listing, selecting and releasing devices,
// interface handles and endpoint sizes.

#include "device_listing.h"
#include "device_mutex.h"
#include "library_state.h"
#include "pellwick/pellwick.h"
#include "pwl_codes.h"
#include "pwl_trace.h"

namespace pellwick {

namespace {

// Exceptions never leave an export; in the interface-handle exports they are 0.
template <class Body>
int Guarded(Body body) {
  // Any exception thrown by the body becomes PWL_RC_FAILURE. Where the lock is taken inside the
  // body, an exception from taking it is caught too. The body must return int on every path.
  try {
    return body();
  } catch (...) {
    return PWL_RC_FAILURE;
  }
}

// The handle of a device's named interface; PWL_RC_SUCCESS or the failure.
int AskInterfaceHandle(std::uint16_t device, const char* name, int& handle) {
  // With no bound entry point nothing is asked and handle is left untouched.
  const PstFunctions& f = State().Pst();
  if (!f.getInterfaceHandle) return PWL_RC_NOT_BOUND;
  // Zeroed first, so a driver that writes nothing leaves 0, which every caller rejects with its
  // handle < 1 check.
  handle = 0;
  int status = f.getInterfaceHandle(device, name, &handle);
  // A device there without the interface asked for is told apart from a
  // failure without a reason: its user chose the wrong kind of radio.
  if (status == kPstNoInterface) return PWL_RC_INTERFACE_NOT_OFFERED;
  // kPstNoInterface has to be tested before this line: it is not in kPstStatusMap, so MapPstStatus
  // would turn it into PWL_RC_FAILURE.
  return status == kPstOk ? PWL_RC_SUCCESS : MapPstStatus(status);
}

// A device of the listing that offers no usable interface of the name.
void MarkUnusable(std::uint16_t device) {
  // An id with no record is ignored. A selected record is left alone, so a listing never takes a
  // device from the application that selected it. Any other record loses its owner and becomes
  // absent, which PWLSelectDevice answers with PWL_RC_DEVICE_ABSENT.
  PWL_DEVICE_RECORD* record = State().devices.Find(device);
  if (!record || record->state == kDeviceSelected) return;
  record->owner = kNoOwner;
  record->state = kDeviceAbsent;
}

// Asks for the named interface on each id of the refreshed device list. Every device with a handle
// of 1 or more is recorded and its id written to ids. count always equals the number written so
// far, even on an early return. ids needs room for every entry of deviceIdList, because k has no
// bound here.
int ListDevices(unsigned app, const char* name, int* count, std::uint16_t* ids) {
  LibraryState& s = State();
  // Null arguments return before *count is touched.
  if (!count || !ids || !name) return PWL_RC_FAILURE;
  *count = 0;
  if (int rc = s.apps.Check(app); rc != PWL_RC_SUCCESS) return rc;
  // Refreshes s.deviceIdList; a failed refresh is returned with count 0.
  if (int rc = ReadDeviceList(false); rc != PWL_RC_SUCCESS) return rc;
  int result = PWL_RC_NO_DEVICE;
  bool denied = false;  // a device the user may not open
  int k = 0;
  for (std::size_t j = 0; j < s.deviceIdList.size(); ++j) {
    const std::uint16_t d = s.deviceIdList[j];
    if (!DeviceTable::ValidId(d)) continue;
    // Checked for each device, so an unbound driver returns PWL_RC_NOT_BOUND and the devices
    // already written stay in ids and count.
    if (!s.Pst().getInterfaceHandle) return PWL_RC_NOT_BOUND;
    int h = 0;
    if (const int status = s.Pst().getInterfaceHandle(d, name, &h); status != kPstOk) {
      PwlTrace(0, "USBGetInterfaceHandle failed!!!");
      // Once set, the flag stays set: one access-denied device among other failures is enough.
      denied = denied || status == kPstAccessDenied;
      continue;
    }
    PwlTrace(0, "USBGetInterfaceHandle OK with Interface Handle: %p",
             reinterpret_cast<void*>(static_cast<std::intptr_t>(h)));
    // A success status with a handle of 0 or below marks the device unusable; the listing itself
    // goes on.
    if (h < 1) {
      MarkUnusable(d);
      continue;
    }
    // A recording failure ends the listing with that code; devices written before it stay in ids.
    if (int rc = RecordListedDevice(d, h, name); rc != PWL_RC_SUCCESS) return rc;
    // SetListed takes the device's position j in deviceIdList as well as its id.
    s.devices.SetListed(j, d);
    ids[k++] = d;
    *count = k;
    // Each listed device resets the slot's protocol to 0. PWLSelectDevice and
    // PWLSetCommunicationProtocol set it again.
    s.apps[app].protocol = 0;
    result = PWL_RC_SUCCESS;
  }
  *count = k;
  // None usable: say why when the user may not open one that is there.
  if (result == PWL_RC_NO_DEVICE && denied) return PWL_RC_ACCESS_DENIED;
  // Example: if id A is refused with access denied and id B gives handle 0, nothing is listed and
  // the check above returns PWL_RC_ACCESS_DENIED with count 0. B alone would reach this line with
  // PWL_RC_NO_DEVICE.
  return result;
}

// The first listed device's handle into `handle`, its id into `device`.
int FirstListedHandle(const char* name, std::uint16_t& device, int& handle, bool traceStatusCode) {
  LibraryState& s = State();
  if (int rc = ReadDeviceList(traceStatusCode); rc != PWL_RC_SUCCESS) return rc;
  device = s.deviceIdList.front();
  // Only the first entry of deviceIdList is tried. An invalid first id gives PWL_RC_BAD_DEVICE_ID
  // even when later ids are valid, and device already holds that id.
  if (!DeviceTable::ValidId(device)) return PWL_RC_BAD_DEVICE_ID;
  if (int rc = AskInterfaceHandle(device, name, handle); rc != PWL_RC_SUCCESS) {
    PwlTrace(0, "USBGetInterfaceHandle failed!!!");
    // Every failure except an unbound driver becomes PWL_RC_NO_DEVICE, so access denied, device in
    // use and interface not offered are not told apart here.
    return rc == PWL_RC_NOT_BOUND ? rc : PWL_RC_NO_DEVICE;
  }
  // A success status with a handle of 0 or below gives PWL_RC_NO_INTERFACE_HANDLE.
  return handle < 1 ? PWL_RC_NO_INTERFACE_HANDLE : PWL_RC_SUCCESS;
}

void TraceHandle(int handle) {
  // The int handle is widened through intptr_t so that %p can print it.
  PwlTrace(0, "Get Interface Handle: %p", reinterpret_cast<void*>(static_cast<std::intptr_t>(handle)));
}

}  // namespace

}  // namespace pellwick

using namespace pellwick;

extern "C" {

int PWLGetDevicesEx(uint16_t app, const char* interfaceName, int* count, uint16_t* ids) {
  // The state lock is held for the whole listing, driver calls included.
  auto lock = LockState();
  return ListDevices(app, interfaceName, count, ids);
}

// Lists the devices the driver refuses. ids gets each device whose handle query gave
// PWL_RC_ACCESS_DENIED or PWL_RC_DEVICE_IN_USE, and results gets that code at the same index. The
// device table is left unchanged.
int PWLGetRefusedDevicesEx(uint16_t app, const char* interfaceName, int* count, uint16_t* ids, int* results) {
  auto lock = LockState();
  return Guarded([&]() -> int {
    LibraryState& s = State();
    if (!count || !ids || !results || !interfaceName) return PWL_RC_FAILURE;
    *count = 0;
    if (int rc = s.apps.Check(app); rc != PWL_RC_SUCCESS) return rc;
    const int listed = ReadDeviceList(false);
    // Having no device at all is a successful, empty answer with count 0.
    if (listed == PWL_RC_NO_DEVICE) return PWL_RC_SUCCESS;
    if (listed != PWL_RC_SUCCESS) return listed;
    for (std::uint16_t device : s.deviceIdList) {
      // At most PWL_MAX_DEVICES entries are written, so ids and results each need that many. After
      // that the loop goes on but adds nothing.
      if (!DeviceTable::ValidId(device) || *count >= PWL_MAX_DEVICES) continue;
      int handle = 0;
      const int rc = AskInterfaceHandle(device, interfaceName, handle);
      // Success and every other failure are skipped, so a usable device never appears in this
      // list.
      if (rc != PWL_RC_ACCESS_DENIED && rc != PWL_RC_DEVICE_IN_USE) continue;
      ids[*count] = device;
      results[*count] = rc;
      ++*count;
    }
    return static_cast<int>(PWL_RC_SUCCESS);
  });
}

// Binds the first listed device to the slot without selecting it. The handle, device id and both
// bulk endpoint sizes are written; the slot state and the device table are not.
int PWLGetDevices(uint16_t app, const char* interfaceName) {
  auto lock = LockState();
  LibraryState& s = State();
  if (!AppSlots::InRange(app)) return PWL_RC_BAD_APP_INDEX;
  // A free slot is answered with PWL_RC_NO_INTERFACE_HANDLE, not with the bad-index code.
  if (s.apps[app].state == kAppFree) return PWL_RC_NO_INTERFACE_HANDLE;
  if (!interfaceName) return PWL_RC_FAILURE;
  std::uint16_t device = 0;
  int handle = 0;
  if (int rc = FirstListedHandle(interfaceName, device, handle, true); rc != PWL_RC_SUCCESS) return rc;
  const PstFunctions& f = s.Pst();
  // Checked only after the handle has been got, so a missing endpoint-size entry point returns
  // PWL_RC_NOT_BOUND and leaves the slot unchanged.
  if (!f.getOutBulkEpSize || !f.getInBulkEpSize) return PWL_RC_NOT_BOUND;
  PWL_APP_RECORD& slot = s.apps[app];
  slot.interfaceHandle = handle;
  slot.deviceId = static_cast<std::int16_t>(device);
  std::int16_t size = 0;
  // A failed size query stores 0. size is zeroed again before the read query, so that query cannot
  // inherit the write size.
  slot.writeEpSize = f.getOutBulkEpSize(device, &size) == kPstOk ? size : 0;
  size = 0;
  slot.readEpSize = f.getInBulkEpSize(device, &size) == kPstOk ? size : 0;
  return PWL_RC_SUCCESS;
}

int PWLReleaseDevices(uint16_t app, const char* interfaceName) {
  (void)app;
  (void)interfaceName;
  auto lock = LockState();
  // Both arguments are ignored; only the device mutex is released, under the state lock.
  return ReleaseDeviceMutex();
}

int PWLSelectDevice(uint16_t app, uint16_t device) {
  auto lock = LockState();
  LibraryState& s = State();
  if (int rc = s.apps.Check(app); rc != PWL_RC_SUCCESS) return rc;
  if (!DeviceTable::ValidId(device)) return PWL_RC_BAD_DEVICE_ID;
  PWL_DEVICE_RECORD* record = s.devices.Find(device);
  // Unknown ids and absent devices both give PWL_RC_DEVICE_ABSENT.
  if (!record || record->state == kDeviceAbsent) return PWL_RC_DEVICE_ABSENT;
  // A device selected by any application, this one included, gives PWL_RC_DEVICE_BUSY.
  if (record->state == kDeviceSelected) return PWL_RC_DEVICE_BUSY;
  PWL_APP_RECORD& slot = s.apps[app];
  // The slot copies its handle and endpoint sizes from the record, and takes its protocol from the
  // record's interfaceKind.
  slot.interfaceHandle = record->interfaceHandle;
  slot.deviceId = static_cast<std::int16_t>(device);
  slot.state = kAppSelected;
  slot.writeEpSize = record->writeEpSize;
  slot.readEpSize = record->readEpSize;
  slot.protocol = record->interfaceKind;
  // Owner and state together mark the record as taken; PWLDeselectDevice finds it again through
  // OwnedBy.
  record->owner = static_cast<std::int16_t>(app);
  record->state = kDeviceSelected;
  return PWL_RC_SUCCESS;
}

int PWLDeselectDevice(uint16_t app) {
  auto lock = LockState();
  LibraryState& s = State();
  if (int rc = s.apps.Check(app); rc != PWL_RC_SUCCESS) return rc;
  // The slot is reset even when it owns no device; in that case the result is
  // PWL_RC_NO_SELECTED_DEVICE.
  int result = PWL_RC_NO_SELECTED_DEVICE;
  if (PWL_DEVICE_RECORD* record = s.devices.OwnedBy(app)) {
    record->owner = kNoOwner;
    record->state = kDevicePresent;
    result = PWL_RC_SUCCESS;
  }
  PWL_APP_RECORD& slot = s.apps[app];
  // After this, a handle of -1 makes the endpoint-size exports return PWL_RC_NO_DEVICE, and a
  // device id of -1 makes the slot's transfers fail with PWL_RC_BAD_DEVICE_ID.
  slot.interfaceHandle = -1;
  slot.deviceId = -1;
  slot.state = kAppDeselected;
  return result;
}

int PWLFreeDeviceID(uint16_t app, uint16_t device) {
  (void)app;
  auto lock = LockState();
  // app is ignored and so is an unknown id; the result is always PWL_RC_SUCCESS.
  if (PWL_DEVICE_RECORD* record = State().devices.Find(device)) DeviceTable::Free(*record);
  return PWL_RC_SUCCESS;
}

int PWLQueryDevInterface(uint16_t app, uint16_t device, const char* interfaceName) {
  auto lock = LockState();
  LibraryState& s = State();
  // The device id is checked before the app index. The slot is only range-checked; it does not
  // have to be in use.
  if (!DeviceTable::ValidId(device)) return PWL_RC_BAD_DEVICE_ID;
  if (!AppSlots::InRange(app)) return PWL_RC_BAD_APP_INDEX;
  if (!interfaceName) return PWL_RC_FAILURE;
  int handle = 0;
  if (int rc = AskInterfaceHandle(device, interfaceName, handle); rc != PWL_RC_SUCCESS) return rc;
  TraceHandle(handle);
  // A driver success with a handle of 0 or below stores nothing.
  if (handle < 1) return PWL_RC_NO_INTERFACE_HANDLE;
  // The handle is stored in three places: the device record if one exists, the table that HandleOf
  // reads for the Ex transfer exports, and the app slot.
  if (PWL_DEVICE_RECORD* record = s.devices.Find(device)) record->interfaceHandle = handle;
  s.devices.HandleOf(device) = handle;
  s.apps[app].interfaceHandle = handle;
  return PWL_RC_SUCCESS;
}

int PWLIsDeviceConnected(uint16_t device) {
  auto lock = LockState();
  return Guarded([&] {
    // A failed refresh is returned as it is. Otherwise the result only tells whether the id is in
    // the refreshed list.
    if (int rc = ReadDeviceList(false); rc != PWL_RC_SUCCESS) return rc;
    for (std::uint16_t listed : State().deviceIdList) {
      if (listed == device) return static_cast<int>(PWL_RC_SUCCESS);
    }
    return static_cast<int>(PWL_RC_DEVICE_ABSENT);
  });
}

int PWLRefreshConnection(void) {
  auto lock = LockState();
  const PstFunctions& f = State().Pst();
  if (!f.refreshConnections) return PWL_RC_NOT_BOUND;
  // Statuses missing from kPstStatusMap come back as PWL_RC_FAILURE.
  return MapPstStatus(f.refreshConnections());
}

int PWLGetDeviceInterfaceHandle(uint16_t app, const char* interfaceName, int* handle) {
  return Guarded([&]() -> int {
    auto lock = LockState();
    LibraryState& s = State();
    // Every failure here, an exception included, is reduced to PWL_RC_FAILURE, and *handle stays
    // -1 unless a handle was got.
    if (!handle || !interfaceName) return PWL_RC_FAILURE;
    *handle = -1;
    if (s.apps.Check(app) != PWL_RC_SUCCESS) return PWL_RC_FAILURE;
    std::uint16_t device = 0;
    int h = 0;
    if (FirstListedHandle(interfaceName, device, h, true) != PWL_RC_SUCCESS) return PWL_RC_FAILURE;
    *handle = h;
    TraceHandle(h);
    return RecordListedDevice(device, h, interfaceName) == PWL_RC_SUCCESS ? PWL_RC_SUCCESS : PWL_RC_FAILURE;
  });
}

int PWLGetDeviceInterfaceHandleEx(uint16_t app, uint16_t device, const char* interfaceName, int* handle) {
  return Guarded([&]() -> int {
    auto lock = LockState();
    LibraryState& s = State();
    if (!handle || !interfaceName) return PWL_RC_FAILURE;
    *handle = 0;
    if (s.apps.Check(app) != PWL_RC_SUCCESS || !DeviceTable::ValidId(device)) return PWL_RC_FAILURE;
    int h = 0;
    if (AskInterfaceHandle(device, interfaceName, h) != PWL_RC_SUCCESS || h < 1) return PWL_RC_FAILURE;
    *handle = h;
    TraceHandle(h);
    return RecordListedDevice(device, h, interfaceName) == PWL_RC_SUCCESS ? PWL_RC_SUCCESS : PWL_RC_FAILURE;
  });
}

int PWLSelectDeviceInterface(uint16_t app, uint16_t device, const char* interfaceName) {
  return Guarded([&]() -> int {
    auto lock = LockState();
    LibraryState& s = State();
    if (!interfaceName) return PWL_RC_FAILURE;
    if (int rc = s.apps.Check(app); rc != PWL_RC_SUCCESS) return rc;
    if (!DeviceTable::ValidId(device)) return PWL_RC_BAD_DEVICE_ID;
    int h = 0;
    // A failed query and a handle below 1 both give PWL_RC_FAILURE, unlike the specific codes
    // returned before this line.
    if (AskInterfaceHandle(device, interfaceName, h) != PWL_RC_SUCCESS || h < 1) return PWL_RC_FAILURE;
    // Only the device is recorded with its handle; the app slot is checked but never written.
    return RecordListedDevice(device, h, interfaceName) == PWL_RC_SUCCESS ? PWL_RC_SUCCESS : PWL_RC_FAILURE;
  });
}

int PWLGetBulkWriteEpSize(uint16_t app, int16_t* size) {
  auto lock = LockState();
  LibraryState& s = State();
  if (!AppSlots::InRange(app)) return PWL_RC_BAD_APP_INDEX;
  if (!size) return PWL_RC_FAILURE;
  const PWL_APP_RECORD& slot = s.apps[app];
  // A slot without a positive handle, as after PWLDeselectDevice, yields size 0 and
  // PWL_RC_NO_DEVICE.
  if (slot.interfaceHandle <= 0) {
    *size = 0;
    return PWL_RC_NO_DEVICE;
  }
  *size = slot.writeEpSize;
  return PWL_RC_SUCCESS;
}

int PWLGetBulkReadEpSize(uint16_t app, int16_t* size) {
  auto lock = LockState();
  LibraryState& s = State();
  if (!AppSlots::InRange(app)) return PWL_RC_BAD_APP_INDEX;
  if (!size) return PWL_RC_FAILURE;
  const PWL_APP_RECORD& slot = s.apps[app];
  // Same rule as the write size: no positive handle means size 0 and PWL_RC_NO_DEVICE.
  if (slot.interfaceHandle <= 0) {
    *size = 0;
    return PWL_RC_NO_DEVICE;
  }
  *size = slot.readEpSize;
  return PWL_RC_SUCCESS;
}

int PWLSetCommunicationProtocol(uint16_t app, int protocol) {
  auto lock = LockState();
  if (!AppSlots::InRange(app)) return PWL_RC_BAD_APP_INDEX;
  // Any value is stored, whatever the slot's state. Prepare copies it into each later transfer's
  // context, and the next listing resets it to 0.
  State().apps[app].protocol = protocol;
  return PWL_RC_SUCCESS;
}

}  // extern "C"
