/*
 * Turns USB library results and link events into reason texts for a technician: a table lookup for
 * library results, and fixed texts for a removed radio and a missing interface.
 */
#include "engine/link/usb_failure_reason.h"

#include "pellwick/pellwick.h"

namespace {

struct UsbReason {
  int result;
  const char* reason;
};

constexpr UsbReason kUsbReasons[] = {
    {PWL_RC_ACCESS_DENIED,
     "no permission to open the USB radio - the udev rule is not installed, or the user is neither at the seat nor in "
     "the group plugdev"},
    {PWL_RC_DEVICE_IN_USE,
     "the USB radio is in use by another program - close the other program (another vexaload, a modem manager)"},
};

}  // namespace

// Only results with a row in the table have a reason; any other result gives an empty string,
// which ThrowUsbError takes as nothing to note.
std::string UsbFailureReason(int libraryResult) {
  for (const auto& row : kUsbReasons) {
    if (row.result == libraryResult) return row.reason;
  }
  return {};
}

std::string UsbRadioRemovedReason() { return "the USB radio was removed during the operation"; }

std::string UsbInterfaceMissingReason(const std::string& interfaceName) {
  return "the USB radio does not offer the interface " + interfaceName +
         " that the selected product's radios are flashed through - select this radio's product (a radio that "
         "offers only Corvane_Boot is a Calder radio)";
}
