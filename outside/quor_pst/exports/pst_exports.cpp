// The 16 driver functions of a Quor_PST library over its driver: each
// checks its arguments here, takes a forced status if the driver has one,
// does the call and has the driver record it.

#pragma GCC visibility push(default)
#include "quor_pst/quor_pst.h"
#pragma GCC visibility pop

#include "pst_driver.h"

namespace {

using quor_pst::ExportedDriver;
using quor_pst::PstCallArgs;
using quor_pst::PstCallResult;
using quor_pst::PstDriver;

// Builds the call record with only the function name and device set; the default 0xFFFF is the
// call log's value for a call that has no device.
PstCallArgs Call(const char* function, std::uint16_t device = 0xFFFF) {
  PstCallArgs call;
  call.function = function;
  call.device = device;
  return call;
}

// Runs body(result) unless the driver forces a status or the arguments are
// refused, then records the outcome.
template <class Body>
PstCallResult Run(const PstCallArgs& call, Body body) {
  // The forced status is checked before argument validity, so a forced call returns its status
  // even with null pointers. Record runs on every path, including refused and forced calls, so
  // each call is logged exactly once.
  PstDriver& driver = ExportedDriver();
  PstCallResult result;
  if (auto forced = driver.ForcedStatus(call)) {
    result.status = *forced;
  } else if (!call.argumentsValid) {
    result.status = PST_INVALID_PARAMETER;
  } else {
    // Only this branch reaches the driver; a forced or refused call leaves the result's other
    // fields at their defaults.
    result.status = body(driver, result);
  }
  driver.Record(call, result);
  return result;
}

// The member pointer lets one helper serve every argument-free driver method; these calls never
// set argumentsValid themselves.
int Simple(const char* function, int (PstDriver::*method)()) {
  return Run(Call(function), [&](PstDriver& driver, PstCallResult&) { return (driver.*method)(); }).status;
}

// Also used for unregistering: passing window 0 clears the registration through the same setter.
int Window(const char* function, int (PstDriver::*method)(std::uint32_t), std::uint32_t window) {
  return Run(Call(function), [&](PstDriver& driver, PstCallResult&) { return (driver.*method)(window); }).status;
}

// Shared by read and write, where length is both the request and the reply.
PstCallArgs TransferCall(const char* function, uint16_t device, int handle, int pipe, const uint32_t* length,
                         uint32_t timeoutMs) {
  PstCallArgs call = Call(function, device);
  call.handle = handle;
  call.pipe = pipe;
  // A null length makes Run answer PST_INVALID_PARAMETER without calling the driver. In that case
  // requested and timeoutMs are not filled, so the log shows their defaults.
  call.argumentsValid = length != nullptr;
  if (length) {
    call.requested = *length;
    call.timeoutMs = timeoutMs;
  }
  return call;
}

// Serves all four endpoint-size exports. Named is true only for the Ex variants, and only they
// require a non-null name; every variant requires size.
int EndpointSizeCall(const char* function, uint16_t device, const char* name, bool out, int16_t* size, bool named) {
  PstCallArgs call = Call(function, device);
  call.interfaceName = name;
  call.named = named;
  call.argumentsValid = size && (!named || name);
  return Run(call,
             [&](PstDriver& driver, PstCallResult& result) {
               // For unnamed variants the name is replaced by nullptr, so any name the caller
               // passed never reaches the driver.
               const int status = driver.EndpointSize(device, named ? name : nullptr, out, *size);
               // result.value takes the size only on success; a failed call leaves it untouched.
               if (status == PST_OK) result.value = *size;
               return status;
             })
      .status;
}

}  // namespace

extern "C" {

int Quor_PSTInitialize(void) { return Simple("Quor_PSTInitialize", &PstDriver::Initialize); }

int Quor_PSTUninitialize(void) { return Simple("Quor_PSTUninitialize", &PstDriver::Uninitialize); }

int Quor_PSTReadData(uint16_t device, int handle, int pipe, void* buffer, uint32_t* length, uint32_t timeoutMs) {
  const PstCallArgs call = TransferCall("Quor_PSTReadData", device, handle, pipe, length, timeoutMs);
  const PstCallResult result = Run(call, [&](PstDriver& driver, PstCallResult& r) {
    // Passes call.requested rather than *length, so the driver moves the same amount that is
    // recorded. For example, *length 512 asks for 512 bytes.
    return driver.Read(device, handle, pipe, buffer, call.requested, r.moved, timeoutMs);
  });
  // *length is rewritten on every outcome. On a forced or refused call it takes the untouched
  // moved value of the result.
  if (length) *length = result.moved;
  return result.status;
}

int Quor_PSTWriteData(uint16_t device, int handle, int pipe, const void* buffer, uint32_t* length, uint32_t timeoutMs) {
  const PstCallArgs call = TransferCall("Quor_PSTWriteData", device, handle, pipe, length, timeoutMs);
  const PstCallResult result = Run(call, [&](PstDriver& driver, PstCallResult& r) {
    return driver.Write(device, handle, pipe, buffer, call.requested, r.moved, timeoutMs);
  });
  if (length) *length = result.moved;
  return result.status;
}

int Quor_PSTGetInterfaceHandle(uint16_t device, const char* interfaceName, int* handle) {
  PstCallArgs call = Call("Quor_PSTGetInterfaceHandle", device);
  call.interfaceName = interfaceName;
  call.named = true;
  // Both the name and the output pointer must be present. Named is set so the call is marked as
  // carrying an interface name.
  call.argumentsValid = handle && interfaceName;
  return Run(call,
             [&](PstDriver& driver, PstCallResult& result) {
               const int status = driver.InterfaceHandleOf(device, interfaceName, *handle);
               if (status == PST_OK) result.value = *handle;
               return status;
             })
      .status;
}

int Quor_PSTGetDeviceList(uint16_t* ids, int capacity, int* count) {
  PstCallArgs call = Call("Quor_PSTGetDeviceList");
  // Only count is checked here; a null ids with capacity above 0 is left for the driver to refuse.
  call.argumentsValid = count != nullptr;
  return Run(call,
             [&](PstDriver& driver, PstCallResult& result) {
               const int status = driver.DeviceList(ids, capacity, *count);
               if (status == PST_OK) result.value = *count;
               return status;
             })
      .status;
}

#ifndef QUOR_PST_WITHOUT_REFRESH
// Built only without QUOR_PST_WITHOUT_REFRESH; otherwise the symbol is absent from the library.
int Quor_PSTRefreshConnections(void) { return Simple("Quor_PSTRefreshConnections", &PstDriver::Refresh); }
#endif

int Quor_PSTRegisterDeviceChangeNotification(uint32_t window) {
  return Window("Quor_PSTRegisterDeviceChangeNotification", &PstDriver::RegisterChangeWindow, window);
}

int Quor_PSTUnregisterDeviceChangeNotification(void) {
  // Window 0 means no window, so this clears the device-change window registered earlier.
  return Window("Quor_PSTUnregisterDeviceChangeNotification", &PstDriver::RegisterChangeWindow, 0);
}

int Quor_PSTRegisterUSBMonitor(uint32_t window) {
  return Window("Quor_PSTRegisterUSBMonitor", &PstDriver::RegisterMonitorWindow, window);
}

int Quor_PSTUnregisterUSBMonitor(void) {
  // Same setter as registration, with 0 clearing the monitor window.
  return Window("Quor_PSTUnregisterUSBMonitor", &PstDriver::RegisterMonitorWindow, 0);
}

int Quor_PSTGetMaxBulkDataSize(int* size) {
  PstCallArgs call = Call("Quor_PSTGetMaxBulkDataSize");
  // A null size is refused before the driver is asked.
  call.argumentsValid = size != nullptr;
  return Run(call,
             [&](PstDriver& driver, PstCallResult& result) {
               const int status = driver.MaxBulkSize(*size);
               if (status == PST_OK) result.value = *size;
               return status;
             })
      .status;
}

int Quor_PSTGetOutBulkEpSize(uint16_t device, int16_t* size) {
  return EndpointSizeCall("Quor_PSTGetOutBulkEpSize", device, nullptr, true, size, false);
}

int Quor_PSTGetOutBulkEpSizeEx(uint16_t device, const char* interfaceName, int16_t* size) {
  return EndpointSizeCall("Quor_PSTGetOutBulkEpSizeEx", device, interfaceName, true, size, true);
}

int Quor_PSTGetInBulkEpSize(uint16_t device, int16_t* size) {
  return EndpointSizeCall("Quor_PSTGetInBulkEpSize", device, nullptr, false, size, false);
}

int Quor_PSTGetInBulkEpSizeEx(uint16_t device, const char* interfaceName, int16_t* size) {
  return EndpointSizeCall("Quor_PSTGetInBulkEpSizeEx", device, interfaceName, false, size, true);
}

}  // extern "C"
