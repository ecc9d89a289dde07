// libKovrin.so as its callers find it: loaded by name, with every export.
#include <gtest/gtest.h>

#include "kovrin/kovrin.h"
#include "platform/dynamic_library.h"

namespace kovrin_test {
namespace {

// Loads the library under the name callers pass rather than a file path, then resolves the 32
// export names and makes one real call through a typed pointer.
TEST(LoadByName, EveryExportIsFound) {
  std::string error;
  auto library = platform::DynamicLibrary::Load("Kovrin.dll", &error);
  // ASSERT rather than EXPECT: a failed load ends the test here with the loader's error text,
  // before library-> is dereferenced.
  ASSERT_TRUE(library) << error;
  const char* names[] = {"KovrinInitialize",
                         "KovrinTerminate",
                         "KovrinStart",
                         "KovrinStop",
                         "KovrinSetDeviceNotificationEvent",
                         "KovrinSetAppshWnd",
                         "KovrinClearAppshWnd",
                         "KovrinSubscribeThreadMessage",
                         "KovrinUnsubscribeThreadMessage",
                         "KovrinGetDeviceList",
                         "KovrinGetDeviceUSBPortID",
                         "KovrinGetModemCommPort",
                         "KovrinGetRS232Ports",
                         "KovrinGetModemCOMPortFromUSBPortID",
                         "KovrinGetUSBDevInterfaceFromUSBPort",
                         "KovrinGetBulkInEndpointMaxPacketSize",
                         "KovrinGetBulkOutEndpointMaxPacketSize",
                         "KovrinGetBulkOutEndpointMaxPacketSizeEx",
                         "KovrinGetBulkInEndpointMaxPacketSizeEx",
                         "KovrinGetSmartphoneList",
                         "KovrinGetUSBDeviceConnectedPorts",
                         "KovrinWaitForDeviceEnum",
                         "KovrinGetDeviceRemovePort",
                         "KovrinGetIntfStringDesc",
                         "KovrinIdentifyDevice",
                         "KovrinGetProductName",
                         "KovrinGetUSBMdmConnectedUSBPort",
                         "KovrinGetDevDesc",
                         "KovrinGetTotalUSBPortsOnPC",
                         "KovrinDeviceIsHub",
                         "KovrinCheckTestCmdEPUsage",
                         "KovrinGetVendorProductIDs"};
  // Pins the list at 32 names, so a name added to or dropped from the array fails this count.
  EXPECT_EQ(std::size(names), 32u);
  // EXPECT keeps the loop going, so one run reports every unresolved export, each tagged with its
  // name.
  for (const char* name : names) EXPECT_NE(library->Symbol(name), nullptr) << name;

  // decltype of the header's own declaration gives the pointer that signature, so the call below
  // uses the header's argument and return types.
  auto terminate = library->Function<decltype(&KovrinTerminate)>("KovrinTerminate");
  ASSERT_NE(terminate, nullptr);
  // No KovrinInitialize has run, so terminating app 1 must report KOVRIN_NOT_INITIALIZED; this
  // shows the resolved symbol runs library code that starts uninitialised.
  EXPECT_EQ(terminate(1), KOVRIN_NOT_INITIALIZED);
}

}  // namespace
}  // namespace kovrin_test
