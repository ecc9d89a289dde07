// Listing, selecting and releasing devices; interface handles and endpoint sizes.

#include "pellwick_fixture.h"
#include "quor_pst/quor_pst.h"

namespace usbtest {
namespace {

using DevicesTest = PellwickTest;

// The flash listing keeps only devices that carry the flash interface. Devices 3 and 5 have kFlash
// and 8 has only kBoot, so ids ends up exactly {3, 5}.
TEST_F(DevicesTest, ListingGivesTheDevicesWithTheNamedInterface) {
  int16_t app = OpenLibrary();
  PlugDevice(3, kFlash);
  PlugDevice(5, kFlash | kBoot);
  PlugDevice(8, kBoot);
  std::vector<uint16_t> ids;
  EXPECT_EQ(ListFlash(app, &ids), PWL_RC_SUCCESS);
  EXPECT_EQ(ids, (std::vector<uint16_t>{3, 5}));
}

// The flash listing fails with PWL_RC_NO_DEVICE and leaves ids empty, yet selecting device 4
// works. Being listed and being selectable are therefore not the same.
TEST_F(DevicesTest, DevicesWithoutTheNamedInterfaceListNothing) {
  int16_t app = OpenLibrary();
  PlugDevice(4, kBoot);
  std::vector<uint16_t> ids;
  EXPECT_EQ(ListFlash(app, &ids), PWL_RC_NO_DEVICE);
  EXPECT_TRUE(ids.empty());
  // The device is known all the same, from the arrival of its boot interface.
  EXPECT_EQ(PWLSelectDevice(static_cast<uint16_t>(app), 4), PWL_RC_SUCCESS);
}

// Each failure of PWLGetDevicesEx in turn. With no device it gives NO_DEVICE. Slot 6, in range but
// never registered, gives APP_NOT_REGISTERED. PWL_MAX_APPS, the first index out of range, gives
// BAD_APP_INDEX.
TEST_F(DevicesTest, ListingFailuresHaveTheirCodes) {
  int16_t app = OpenLibrary();
  uint16_t ids[PWL_MAX_DEVICES];
  int count = -1;
  EXPECT_EQ(PWLGetDevicesEx(static_cast<uint16_t>(app), PWL_INTERFACE_FLASH, &count, ids), PWL_RC_NO_DEVICE);
  // The count is written even on failure, replacing the -1 set above.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(PWLGetDevicesEx(6, PWL_INTERFACE_FLASH, &count, ids), PWL_RC_APP_NOT_REGISTERED);
  EXPECT_EQ(PWLGetDevicesEx(PWL_MAX_APPS, PWL_INTERFACE_FLASH, &count, ids), PWL_RC_BAD_APP_INDEX);
  PlugDevice(1);
  // A status forced on the driver's list call, with a device plugged, comes back as
  // PWL_RC_READ_TIMEOUT rather than as a plain failure.
  QuorSim_ForceStatus("Quor_PSTGetDeviceList", 59, 1);
  EXPECT_EQ(PWLGetDevicesEx(static_cast<uint16_t>(app), PWL_INTERFACE_FLASH, &count, ids), PWL_RC_READ_TIMEOUT);
}

// A device the user may not open is no usable device; when it is the only
// one, the listing says why.
TEST_F(DevicesTest, ADeviceTheUserMayNotOpenListsAsAccessDenied) {
  // With its only flash device refused by the driver's interface-handle call, the listing reports
  // ACCESS_DENIED and lists nothing. Once device 5 is added and the refusal is forced again, the
  // listing succeeds with just {5}. One openable device is enough, and the refused one is left
  // out.
  int16_t app = OpenLibrary();
  PlugDevice(2, kFlash);
  QuorSim_ForceStatus("Quor_PSTGetInterfaceHandle", PST_ACCESS_DENIED, 1);
  std::vector<uint16_t> ids;
  EXPECT_EQ(ListFlash(app, &ids), PWL_RC_ACCESS_DENIED);
  EXPECT_TRUE(ids.empty());
  PlugDevice(5, kFlash);
  QuorSim_ForceStatus("Quor_PSTGetInterfaceHandle", PST_ACCESS_DENIED, 1);
  EXPECT_EQ(ListFlash(app, &ids), PWL_RC_SUCCESS);
  EXPECT_EQ(ids, (std::vector<uint16_t>{5}));
}

// Whether the driver lists a device now, without a change to the tables.
TEST_F(DevicesTest, IsDeviceConnectedAsksTheDriversList) {
  // PWLIsDeviceConnected takes only a device id, no application index.
  OpenLibrary();
  // With nothing plugged the answer is NO_DEVICE. It becomes DEVICE_ABSENT, for ids the driver
  // does not list, only once other devices exist.
  EXPECT_EQ(PWLIsDeviceConnected(3), PWL_RC_NO_DEVICE);
  PlugDevice(3, kFlash);
  PlugDevice(4, kBoot);
  EXPECT_EQ(PWLIsDeviceConnected(3), PWL_RC_SUCCESS);
  EXPECT_EQ(PWLIsDeviceConnected(4), PWL_RC_SUCCESS);
  EXPECT_EQ(PWLIsDeviceConnected(9), PWL_RC_DEVICE_ABSENT);
  // The unplug alone turns device 3's answer from SUCCESS into DEVICE_ABSENT.
  ASSERT_EQ(QuorSim_Unplug(3), 0);
  EXPECT_EQ(PWLIsDeviceConnected(3), PWL_RC_DEVICE_ABSENT);
}

// Ids 200 and 127 are plugged but skipped, so 126 is the highest id a listing returns.
TEST_F(DevicesTest, IdsAbove126AreSkipped) {
  int16_t app = OpenLibrary();
  PlugDevice(200);
  PlugDevice(127);
  PlugDevice(126);
  std::vector<uint16_t> ids;
  EXPECT_EQ(ListFlash(app, &ids), PWL_RC_SUCCESS);
  EXPECT_EQ(ids, (std::vector<uint16_t>{126}));
}

// Ids 0 through 127 make 128 devices. The listing then refuses outright with TOO_MANY_DEVICES
// instead of returning 0 to 126.
TEST_F(DevicesTest, MoreThan127DevicesAreRefused) {
  int16_t app = OpenLibrary();
  for (uint16_t id = 0; id < 128; ++id) PlugDevice(id);
  EXPECT_EQ(ListFlash(app), PWL_RC_TOO_MANY_DEVICES);
}

TEST_F(DevicesTest, FlashAndBootListingsBothKeepTheirDevicesSelectable) {
  int16_t app = OpenLibrary();
  PlugDevice(1, kFlash);
  PlugDevice(2, kBoot);
  // The buffer is twice PWL_MAX_DEVICES long, so the boot listing can be written straight after
  // the flash ids, at ids + flashCount.
  uint16_t ids[2 * PWL_MAX_DEVICES] = {};
  int flashCount = 0, bootCount = 0;
  ASSERT_EQ(PWLGetDevicesEx(static_cast<uint16_t>(app), PWL_INTERFACE_FLASH, &flashCount, ids), PWL_RC_SUCCESS);
  ASSERT_EQ(PWLGetDevicesEx(static_cast<uint16_t>(app), PWL_INTERFACE_BOOT, &bootCount, ids + flashCount),
            PWL_RC_SUCCESS);
  ASSERT_EQ(flashCount + bootCount, 2);
  // Each device is opened on the interface it was listed under. The two channels differ, so
  // neither listing undid the other's device.
  int16_t flashUser = OpenChannel(1, PWL_INTERFACE_FLASH);
  int16_t bootUser = OpenChannel(2, PWL_INTERFACE_BOOT);
  EXPECT_NE(flashUser, bootUser);
}

// Once device 6 is opened through the first application, another registered application gets
// DEVICE_BUSY when it selects it.
TEST_F(DevicesTest, ASecondApplicationCannotSelectASelectedDevice) {
  int16_t app = OpenLibrary();
  PlugDevice(6);
  ASSERT_EQ(ListFlash(app), PWL_RC_SUCCESS);
  OpenChannel(6);
  int16_t other = -1;
  ASSERT_EQ(PWLRegisterApp(&other), PWL_RC_SUCCESS);
  EXPECT_EQ(PWLSelectDevice(static_cast<uint16_t>(other), 6), PWL_RC_DEVICE_BUSY);
  // A new listing does not demote the selected device.
  ASSERT_EQ(ListFlash(app), PWL_RC_SUCCESS);
  EXPECT_EQ(PWLSelectDevice(static_cast<uint16_t>(other), 6), PWL_RC_DEVICE_BUSY);
}

// Deselecting frees the device. A second deselect on the same index reports NO_SELECTED_DEVICE,
// and the endpoint size falls back to NO_DEVICE. Another application can then select device 6.
TEST_F(DevicesTest, DeselectingMakesTheDeviceSelectableAgain) {
  int16_t app = OpenLibrary();
  PlugDevice(6);
  ASSERT_EQ(ListFlash(app), PWL_RC_SUCCESS);
  int16_t user = OpenChannel(6);
  EXPECT_EQ(PWLDeselectDevice(static_cast<uint16_t>(user)), PWL_RC_SUCCESS);
  EXPECT_EQ(PWLDeselectDevice(static_cast<uint16_t>(user)), PWL_RC_NO_SELECTED_DEVICE);
  int16_t size = -1;
  EXPECT_EQ(PWLGetBulkWriteEpSize(static_cast<uint16_t>(user), &size), PWL_RC_NO_DEVICE);
  int16_t other = -1;
  ASSERT_EQ(PWLRegisterApp(&other), PWL_RC_SUCCESS);
  EXPECT_EQ(PWLSelectDevice(static_cast<uint16_t>(other), 6), PWL_RC_SUCCESS);
}

// Deregistering the index that holds the device is enough to release it, with no explicit
// deselect.
TEST_F(DevicesTest, DeregisteringTheSelectingApplicationReleasesTheDevice) {
  int16_t app = OpenLibrary();
  PlugDevice(6);
  ASSERT_EQ(ListFlash(app), PWL_RC_SUCCESS);
  int16_t user = OpenChannel(6);
  ASSERT_EQ(PWLDeregisterApp(static_cast<uint16_t>(user)), PWL_RC_SUCCESS);
  int16_t other = -1;
  ASSERT_EQ(PWLRegisterApp(&other), PWL_RC_SUCCESS);
  EXPECT_EQ(PWLSelectDevice(static_cast<uint16_t>(other), 6), PWL_RC_SUCCESS);
}

// Select's refusals each have their own code. Unknown id 9 gives DEVICE_ABSENT. Id 127, outside
// the id range, gives BAD_DEVICE_ID. Unregistered slot 4 gives APP_NOT_REGISTERED, and
// PWL_MAX_APPS gives BAD_APP_INDEX.
TEST_F(DevicesTest, SelectRefusesUnknownAndOutOfRangeIds) {
  int16_t app = OpenLibrary();
  PlugDevice(6);
  ASSERT_EQ(ListFlash(app), PWL_RC_SUCCESS);
  EXPECT_EQ(PWLSelectDevice(static_cast<uint16_t>(app), 9), PWL_RC_DEVICE_ABSENT);
  EXPECT_EQ(PWLSelectDevice(static_cast<uint16_t>(app), 127), PWL_RC_BAD_DEVICE_ID);
  EXPECT_EQ(PWLSelectDevice(4, 6), PWL_RC_APP_NOT_REGISTERED);
  EXPECT_EQ(PWLSelectDevice(PWL_MAX_APPS, 6), PWL_RC_BAD_APP_INDEX);
  // A freed id is absent until it is listed again.
  EXPECT_EQ(PWLFreeDeviceID(0, 6), PWL_RC_SUCCESS);
  EXPECT_EQ(PWLSelectDevice(static_cast<uint16_t>(app), 6), PWL_RC_DEVICE_ABSENT);
}

// PlugDevice's last two arguments become the write and read endpoint sizes, 512 and 64. Before
// selection the query writes 0 and returns NO_DEVICE.
TEST_F(DevicesTest, EndpointSizesAreTheSelectedDevicesAndNoneBeforeSelection) {
  int16_t app = OpenLibrary();
  PlugDevice(2, kFlash, 512, 64);
  int16_t size = -1;
  EXPECT_EQ(PWLGetBulkWriteEpSize(static_cast<uint16_t>(app), &size), PWL_RC_NO_DEVICE);
  EXPECT_EQ(size, 0);
  // The index check comes back as BAD_APP_INDEX, distinct from the NO_DEVICE above.
  EXPECT_EQ(PWLGetBulkWriteEpSize(PWL_MAX_APPS, &size), PWL_RC_BAD_APP_INDEX);
  ASSERT_EQ(ListFlash(app), PWL_RC_SUCCESS);
  int16_t user = OpenChannel(2);
  EXPECT_EQ(PWLGetBulkWriteEpSize(static_cast<uint16_t>(user), &size), PWL_RC_SUCCESS);
  EXPECT_EQ(size, 512);
  EXPECT_EQ(PWLGetBulkReadEpSize(static_cast<uint16_t>(user), &size), PWL_RC_SUCCESS);
  EXPECT_EQ(size, 64);
}

TEST_F(DevicesTest, QueryDevInterfaceReportsAMissingInterface) {
  int16_t app = OpenLibrary();
  PlugDevice(2, kFlash);
  // A radio there without the interface asked for says so, apart from a
  // failure without a reason.
  EXPECT_EQ(PWLQueryDevInterface(static_cast<uint16_t>(app), 2, PWL_INTERFACE_BOOT), PWL_RC_INTERFACE_NOT_OFFERED);
  // An id with no device at all gives the plain NO_DEVICE, unlike the missing-interface case
  // above.
  EXPECT_EQ(PWLQueryDevInterface(static_cast<uint16_t>(app), 3, PWL_INTERFACE_FLASH), PWL_RC_NO_DEVICE);
  // 127 is outside the id range, so it is refused as BAD_DEVICE_ID rather than looked up.
  EXPECT_EQ(PWLQueryDevInterface(static_cast<uint16_t>(app), 127, PWL_INTERFACE_FLASH), PWL_RC_BAD_DEVICE_ID);
  EXPECT_EQ(PWLQueryDevInterface(static_cast<uint16_t>(app), 2, PWL_INTERFACE_FLASH), PWL_RC_SUCCESS);
}

// PWLGetDevices binds the first matching device to the application index itself. The write size
// 128 is therefore readable on app without OpenChannel. Asking for the boot interface while only a
// flash device exists still gives NO_DEVICE.
TEST_F(DevicesTest, GetDevicesBindsTheFirstDevice) {
  int16_t app = OpenLibrary();
  EXPECT_EQ(PWLGetDevices(static_cast<uint16_t>(app), PWL_INTERFACE_FLASH), PWL_RC_NO_DEVICE);
  PlugDevice(4, kFlash, 128, 32);
  EXPECT_EQ(PWLGetDevices(static_cast<uint16_t>(app), PWL_INTERFACE_BOOT), PWL_RC_NO_DEVICE);
  EXPECT_EQ(PWLGetDevices(static_cast<uint16_t>(app), PWL_INTERFACE_FLASH), PWL_RC_SUCCESS);
  int16_t size = 0;
  EXPECT_EQ(PWLGetBulkWriteEpSize(static_cast<uint16_t>(app), &size), PWL_RC_SUCCESS);
  EXPECT_EQ(size, 128);
  // An unregistered index 5 reports NO_INTERFACE_HANDLE here, not APP_NOT_REGISTERED.
  EXPECT_EQ(PWLGetDevices(5, PWL_INTERFACE_FLASH), PWL_RC_NO_INTERFACE_HANDLE);
}

// The two exports fail differently: the plain one writes -1 and the Ex one writes 0, each
// replacing the 99 set beforehand.
TEST_F(DevicesTest, InterfaceHandleExportsGiveTheHandleOrZeroOnFailure) {
  int16_t app = OpenLibrary();
  int handle = 99;
  EXPECT_EQ(PWLGetDeviceInterfaceHandle(static_cast<uint16_t>(app), PWL_INTERFACE_FLASH, &handle), PWL_RC_FAILURE);
  EXPECT_EQ(handle, -1);
  PlugDevice(7, kFlash);
  EXPECT_EQ(PWLGetDeviceInterfaceHandle(static_cast<uint16_t>(app), PWL_INTERFACE_FLASH, &handle), PWL_RC_SUCCESS);
  EXPECT_GT(handle, 0);
  int handleEx = 99;
  EXPECT_EQ(PWLGetDeviceInterfaceHandleEx(static_cast<uint16_t>(app), 7, PWL_INTERFACE_BOOT, &handleEx),
            PWL_RC_FAILURE);
  EXPECT_EQ(handleEx, 0);
  EXPECT_EQ(PWLGetDeviceInterfaceHandleEx(static_cast<uint16_t>(app), 7, PWL_INTERFACE_FLASH, &handleEx),
            PWL_RC_SUCCESS);
  // For device 7's flash interface, the Ex export gives the same handle the plain export found.
  EXPECT_EQ(handleEx, handle);
  EXPECT_EQ(PWLSelectDeviceInterface(static_cast<uint16_t>(app), 7, PWL_INTERFACE_FLASH), PWL_RC_SUCCESS);
  EXPECT_EQ(PWLSelectDeviceInterface(static_cast<uint16_t>(app), 127, PWL_INTERFACE_FLASH), PWL_RC_BAD_DEVICE_ID);
  // The record these filled is the device's own: it can be selected.
  int16_t user = OpenChannel(7);
  EXPECT_GE(user, 0);
}

// PWLRefreshConnection succeeds normally, and a status forced on the driver's refresh comes back
// as NO_DEVICE. PWLSetCommunicationProtocol refuses only a bad application index.
TEST_F(DevicesTest, SmallExportsOfTheDeviceModel) {
  int16_t app = OpenLibrary();
  EXPECT_EQ(PWLRefreshConnection(), PWL_RC_SUCCESS);
  QuorSim_ForceStatus("Quor_PSTRefreshConnections", 6, 1);
  EXPECT_EQ(PWLRefreshConnection(), PWL_RC_NO_DEVICE);
  EXPECT_EQ(PWLSetCommunicationProtocol(static_cast<uint16_t>(app), 5), PWL_RC_SUCCESS);
  EXPECT_EQ(PWLSetCommunicationProtocol(PWL_MAX_APPS, 5), PWL_RC_BAD_APP_INDEX);
  // No device mutex is ever taken, so there is none to release.
  EXPECT_EQ(PWLReleaseDevices(static_cast<uint16_t>(app), PWL_INTERFACE_FLASH), PWL_RC_FAILURE);
}

}  // namespace
}  // namespace usbtest
