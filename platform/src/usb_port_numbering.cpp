/*
 * Walks each root hub's ports depth first, calling onRoot once per root and onPort for each port
 * reached. Ports that are empty or hold a non-hub device get consecutive numbers, and the count
 * runs on across all roots. A port holding a hub reports -1 and is followed at once by that hub's
 * own ports. A port whose device ids could not be read gets no callback and uses no number.
 */
#include "platform/usb_port_numbering.h"

namespace platform {
namespace {

class PortNumberer {
 public:
  explicit PortNumberer(const std::function<void(const UsbPortVisit&)>& onPort) : onPort_(onPort) {}

  void WalkHub(const UsbDeviceNode& hub, bool root) {
    for (const auto& port : hub.ports) Visit(port, root);
  }

 private:
  void Visit(const UsbHubPort& port, bool root) {
    const UsbDeviceNode* device = port.device.get();
    if (device && !device->idsReadable) return;  // unreadable: no number
    if (device && device->maxChild > 0) {
      onPort_(UsbPortVisit{port, root, -1});
      WalkHub(*device, false);
      return;
    }
    onPort_(UsbPortVisit{port, root, next_++});
  }

  // Held by reference, so the callback must outlive the numberer; VisitUsbPorts keeps both inside
  // one call.
  const std::function<void(const UsbPortVisit&)>& onPort_;
  int next_ = 0;
};

}  // namespace

void VisitUsbPorts(const std::vector<UsbDeviceNode>& roots,
                   const std::function<void(const UsbDeviceNode& root)>& onRoot,
                   const std::function<void(const UsbPortVisit& visit)>& onPort) {
  PortNumberer numberer(onPort);
  for (const auto& root : roots) {
    if (onRoot) onRoot(root);
    numberer.WalkHub(root, true);
  }
}

}  // namespace platform
