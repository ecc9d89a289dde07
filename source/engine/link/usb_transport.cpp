#include "engine/link/usb_transport.h"

#include <array>
#include <utility>

#include "engine/link/link_failure_reason.h"
#include "engine/link/usb_failure_reason.h"
#include "pellwick/pellwick.h"
#include "platform/tick.h"

namespace {

struct UsbErrorMapping {
  int result;
  ISP_EXCEPTION exception;
};

constexpr std::array<UsbErrorMapping, 15> kUsbErrors{{
    {PWL_RC_FAILURE, ISP_USB_FAILED},
    {PWL_RC_BAD_APP_INDEX, ISP_USB_INVALID_ID},
    {PWL_RC_DEVICE_ABSENT, ISP_USB_INVALID_ID},
    {PWL_RC_APP_NOT_REGISTERED, ISP_USB_NO_CSR_SPACE},
    {PWL_RC_NO_DEVICE, ISP_USB_RADIO_NOT_DETECTED},
    {PWL_RC_READ_TIMEOUT, ISP_USB_READ_TIMEOUT},
    {PWL_RC_WRITE_TIMEOUT, ISP_USB_WRITE_TIMEOUT},
    {PWL_RC_NO_INTERFACE_HANDLE, ISP_USB_INVALID_INTERFACE},
    {PWL_RC_NOT_BOUND, ISP_USB_NOT_INITIALIZED},
    {PWL_RC_NOT_OPENED, ISP_USB_INTERFACE_NOT_AVAILABLE},
    {PWL_RC_READ_SHORT, ISP_READ_COUNT_MISMATCH},
    {PWL_RC_DEVICE_BUSY, ISP_USB_DEVICE_BUSY},
    {PWL_RC_ACCESS_DENIED, ISP_USB_RADIO_NOT_DETECTED},
    {PWL_RC_DEVICE_IN_USE, ISP_USB_DEVICE_BUSY},
    {PWL_RC_INTERFACE_NOT_OFFERED, ISP_USB_INTERFACE_NOT_AVAILABLE},
}};

// Results that say the radio is there but may not be used: these are never
// a removal, whatever the device list says a moment later.
bool RadioThereButRefused(int result) {
  return result == PWL_RC_ACCESS_DENIED || result == PWL_RC_DEVICE_IN_USE || result == PWL_RC_DEVICE_BUSY;
}

// Results with which a link whose radio was pulled out breaks off. The
// driver may say so a moment before its device list does.
bool MayMeanRemoved(int result) {
  return result == PWL_RC_NO_DEVICE || result == PWL_RC_DEVICE_ABSENT || result == PWL_RC_DRIVER_STATUS_58 ||
         result == PWL_RC_TRANSFER_FAILED || result == PWL_RC_FAILURE;
}

constexpr std::uint32_t kRemovalSettleMs = 1000;
constexpr std::uint32_t kRemovalPollMs = 20;

bool Listed(std::uint16_t device) {
  const int listed = PWLIsDeviceConnected(device);
  return listed != PWL_RC_DEVICE_ABSENT && listed != PWL_RC_NO_DEVICE;
}

// The driver's status alone does not tell a broken pipe, a time-out or a
// failed open from a radio that was pulled out (each driver, and each
// moment of the removal, gives another one): the driver's device list does,
// once it has caught up with a link that broke off.
bool RadioRemoved(std::uint16_t device, int result) {
  if (RadioThereButRefused(result)) return false;
  if (!Listed(device)) return true;
  if (!MayMeanRemoved(result)) return false;
  for (std::uint32_t waited = 0; waited < kRemovalSettleMs; waited += kRemovalPollMs) {
    platform::SleepMs(kRemovalPollMs);
    if (!Listed(device)) return true;
  }
  return false;
}

}  // namespace

ISP_EXCEPTION CUsbTransport::UsbErrorToException(int result) {
  for (const auto& m : kUsbErrors) {
    if (m.result == result) return m.exception;
  }
  return ISP_USB_UNKNOWN_ERROR;
}

void CUsbTransport::ThrowUsbError(int result) {
  if (std::string reason = UsbFailureReason(result); !reason.empty()) NoteLinkFailureReason(std::move(reason));
  throw UsbErrorToException(result);
}

void CUsbTransport::ThrowLinkError(std::uint16_t deviceId, int result) {
  // A removal reads the same whenever and however it is met: the radio is
  // not detected, because it was removed.
  if (RadioRemoved(deviceId, result)) {
    NoteLinkFailureReason(UsbRadioRemovedReason());
    throw ISP_USB_RADIO_NOT_DETECTED;
  }
  ThrowUsbError(result);
}

CUsbTransport::CUsbTransport(std::uint16_t deviceId, std::string interfaceName)
    : deviceId_(deviceId), interfaceName_(std::move(interfaceName)) {
  std::int16_t app = 0;
  int rc = PWLRegisterApp(&app);
  if (rc != PWL_RC_SUCCESS) ThrowUsbError(rc);
  application_ = static_cast<std::uint16_t>(app);
  rc = PWLSelectDevice(application_, deviceId_);
  if (rc != PWL_RC_SUCCESS) {
    PWLDeregisterApp(application_);
    ThrowLinkError(deviceId_, rc);
  }
  rc = PWLQueryDevInterface(application_, deviceId_, interfaceName_.c_str());
  if (rc != PWL_RC_SUCCESS) {
    PWLDeselectDevice(application_);
    PWLDeregisterApp(application_);
    if (rc == PWL_RC_INTERFACE_NOT_OFFERED) NoteLinkFailureReason(UsbInterfaceMissingReason(interfaceName_));
    ThrowLinkError(deviceId_, rc);
  }
}

CUsbTransport::~CUsbTransport() {
  PWLDeselectDevice(application_);
  PWLDeregisterApp(application_);
}

std::size_t CUsbTransport::Read(std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs) {
  int moved = static_cast<int>(length);
  const int rc = PWLReadDataEx(application_, interfaceName_.c_str(), deviceId_, buffer, &moved, timeoutMs);
  if (rc != PWL_RC_SUCCESS) ThrowLinkError(deviceId_, rc);
  if (moved < 0) return 0;
  return std::min(static_cast<std::size_t>(moved), length);
}

void CUsbTransport::Write(const std::uint8_t* buffer, std::size_t length) {
  std::uint32_t moved = static_cast<std::uint32_t>(length);
  const int rc = PWLWriteDataEx(application_, interfaceName_.c_str(), deviceId_, buffer, &moved, kWriteTimeoutMs);
  if (rc != PWL_RC_SUCCESS) ThrowLinkError(deviceId_, rc);
  if (moved != length) throw ISP_WRITE_COUNT_MISMATCH;
}
