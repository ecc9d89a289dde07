// The Quor_PST stand-in itself: the attach protocol of device processes,
// the byte stream of the data plane, forced statuses and the call log.

#include <cstring>

#include "device_process.h"
#include "pellwick_fixture.h"
#include "quor_pst/quor_pst.h"

namespace usbtest {
namespace {

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override { QuorSim_Reset(); }
  void TearDown() override { QuorSim_Reset(); }

  // A failing status is recorded without stopping the test, and the caller then gets whatever
  // handle holds, starting from 0.
  static int HandleOf(uint16_t device, const char* name) {
    int handle = 0;
    EXPECT_EQ(Quor_PSTGetInterfaceHandle(device, name, &handle), PST_OK);
    return handle;
  }
};

TEST_F(StandInTest, BadAttachLinesAreAnsweredWithTheirReason) {
  struct Case {
    const char* line;
    const char* answer;
  };
  // Each line hits one check of the attach parser: an unknown verb, a missing interface list, an
  // id out of range or not a number, an unknown or empty interface name, a zero endpoint size, a
  // lone size and a bad ACCESS value; a size written after the ACCESS knob is reported as an
  // endpoint size error.
  const Case cases[] = {
      {"HELLO 1 Corvane_Flash", "ERROR syntax"},
      {"ATTACH 1", "ERROR syntax"},
      {"ATTACH 127 Corvane_Flash", "ERROR device id"},
      {"ATTACH x Corvane_Flash", "ERROR device id"},
      {"ATTACH 1 Corvane_Nothing", "ERROR interface"},
      {"ATTACH 1 Corvane_Flash,,", "ERROR interface"},
      {"ATTACH 1 Corvane_Flash 0 64", "ERROR endpoint size"},
      {"ATTACH 1 Corvane_Flash 64", "ERROR syntax"},
      {"ATTACH 1 Corvane_Flash ACCESS=MAYBE", "ERROR access"},
      {"ATTACH 1 Corvane_Flash ACCESS=DENIED 64", "ERROR endpoint size"},
  };
  for (const auto& c : cases) {
    // Each line gets a fresh process, so every answer comes from a first attach and not from an id
    // already in use.
    DeviceProcess process(c.line);
    EXPECT_EQ(process.Answer(), c.answer) << c.line;
  }
  // Every line was refused, so id 1 is still unplugged.
  EXPECT_FALSE(QuorSim_IsPlugged(1));
}

TEST_F(StandInTest, AnAttachedDeviceOffersItsInterfacesUntilItLeaves) {
  // The two numbers become the bulk OUT and IN endpoint sizes read back below.
  DeviceProcess process("ATTACH 5 Corvane_Flash,Corvane_Boot 512 128");
  ASSERT_TRUE(process.Attached()) << process.Answer();
  EXPECT_TRUE(QuorSim_IsPlugged(5));
  uint16_t ids[4] = {};
  int count = 0;
  ASSERT_EQ(Quor_PSTGetDeviceList(ids, 4, &count), PST_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ids[0], 5);
  int flash = HandleOf(5, "Corvane_Flash");
  int boot = HandleOf(5, "Corvane_Boot");
  EXPECT_GT(flash, 0);
  EXPECT_GT(boot, 0);
  EXPECT_NE(flash, boot);
  int handle = 0;
  // An interface missing from the attach line gives PST_NO_INTERFACE, which differs from
  // PST_NO_DEVICE for an absent device.
  EXPECT_EQ(Quor_PSTGetInterfaceHandle(5, "Corvane_Test_Command", &handle), PST_NO_INTERFACE);
  int16_t size = 0;
  EXPECT_EQ(Quor_PSTGetOutBulkEpSizeEx(5, "Corvane_Boot", &size), PST_OK);
  EXPECT_EQ(size, 512);
  EXPECT_EQ(Quor_PSTGetInBulkEpSize(5, &size), PST_OK);
  EXPECT_EQ(size, 128);
  // A second process for the same id is refused.
  DeviceProcess second("ATTACH 5 Corvane_Flash");
  // The refusal comes while the first process is still attached.
  EXPECT_EQ(second.Answer(), "ERROR busy");

  process.Close();
  // The unplug follows the close asynchronously, so it is polled for up to five seconds.
  ASSERT_TRUE(Eventually([] { return !QuorSim_IsPlugged(5); }));
  EXPECT_EQ(Quor_PSTGetInterfaceHandle(5, "Corvane_Flash", &handle), PST_NO_DEVICE);
  // Attaching again re-enumerates with the new interfaces.
  DeviceProcess again("ATTACH 5 Corvane_Boot");
  ASSERT_TRUE(again.Attached());
  // The device is back, but only with the interfaces of the new attach line, so Flash is now a
  // missing interface and not a missing device.
  EXPECT_EQ(Quor_PSTGetInterfaceHandle(5, "Corvane_Flash", &handle), PST_NO_INTERFACE);
}

// The test knob of the attach line: a device the user may not open is
// refused its handle, as the libusb driver refuses it; one that another
// program holds gives its handle and refuses every transfer.
TEST_F(StandInTest, TheAccessKnobMakesADeviceDeniedOrInUse) {
  DeviceProcess denied("ATTACH 4 Corvane_Flash 64 64 ACCESS=DENIED");
  ASSERT_TRUE(denied.Attached()) << denied.Answer();
  int handle = 0;
  EXPECT_EQ(Quor_PSTGetInterfaceHandle(4, "Corvane_Flash", &handle), PST_ACCESS_DENIED);
  EXPECT_EQ(Quor_PSTGetInterfaceHandle(4, "Corvane_Boot", &handle), PST_NO_INTERFACE);

  DeviceProcess inUse("ATTACH 6 Corvane_Boot ACCESS=IN_USE");
  ASSERT_TRUE(inUse.Attached()) << inUse.Answer();
  const int boot = HandleOf(6, "Corvane_Boot");
  std::uint8_t byte = 0x55;
  uint32_t n = 1;
  EXPECT_EQ(Quor_PSTWriteData(6, boot, PST_PIPE_BULK, &byte, &n, 100), PST_DEVICE_IN_USE);
  n = 1;
  EXPECT_EQ(Quor_PSTReadData(6, boot, PST_PIPE_BULK, &byte, &n, 100), PST_DEVICE_IN_USE);

  DeviceProcess open("ATTACH 7 Corvane_Flash ACCESS=OPEN");
  ASSERT_TRUE(open.Attached()) << open.Answer();
  EXPECT_GT(HandleOf(7, "Corvane_Flash"), 0);
}

// A device whose process has gone is not listed, also before its unplugging
// has been handled.
TEST_F(StandInTest, ADeviceWhoseProcessWentIsNotListed) {
  DeviceProcess process("ATTACH 9 Corvane_Flash");
  ASSERT_TRUE(process.Attached()) << process.Answer();
  process.Close();
  // Only an empty list is waited for; the unplug itself is not.
  ASSERT_TRUE(Eventually([] {
    uint16_t ids[4] = {};
    int count = -1;
    return Quor_PSTGetDeviceList(ids, 4, &count) == PST_OK && count == 0;
  }));
}

TEST_F(StandInTest, BulkPipesAreOneByteStreamPerDirection) {
  DeviceProcess process("ATTACH 2 Corvane_Flash");
  ASSERT_TRUE(process.Attached());
  const int handle = HandleOf(2, "Corvane_Flash");
  const uint8_t out[] = {1, 2, 3, 4, 5};
  uint32_t n = 3;
  ASSERT_EQ(Quor_PSTWriteData(2, handle, PST_PIPE_BULK, out, &n, 1000), PST_OK);
  n = 2;
  ASSERT_EQ(Quor_PSTWriteData(2, handle, PST_PIPE_BULK, out + 3, &n, 1000), PST_OK);
  // Two writes of 3 and 2 bytes reach the process as one stream of 5 bytes, with no packet
  // boundaries.
  EXPECT_EQ(process.Receive(5), std::vector<uint8_t>(out, out + 5));

  ASSERT_TRUE(process.Send({9, 8, 7, 6}));
  uint8_t in[4] = {};
  uint32_t m = 1;
  EXPECT_EQ(Quor_PSTReadData(2, handle, PST_PIPE_BULK, in, &m, 1000), PST_OK);
  EXPECT_EQ(in[0], 9);
  m = 4;
  // After the 1-byte read only 3 of the 4 sent bytes remain, so asking for 4 gives PST_READ_SHORT
  // with the count set to 3 and the last byte, 6, at index 2.
  EXPECT_EQ(Quor_PSTReadData(2, handle, PST_PIPE_BULK, in, &m, 50), PST_READ_SHORT);
  EXPECT_EQ(m, 3u);
  EXPECT_EQ(in[2], 6);
  m = 4;
  // With the stream drained, the read waits its 20 ms and reports a count of 0.
  EXPECT_EQ(Quor_PSTReadData(2, handle, PST_PIPE_BULK, in, &m, 20), PST_READ_TIMEOUT);
  EXPECT_EQ(m, 0u);
  // A handle of another device is refused.
  m = 1;
  // The shifted handle is expected to name no interface of device 2.
  EXPECT_EQ(Quor_PSTReadData(2, handle + 4, PST_PIPE_BULK, in, &m, 20), PST_NO_INTERFACE);
}

TEST_F(StandInTest, ControlDevicesWithoutAProcessHaveNoDataPlane) {
  ASSERT_EQ(QuorSim_DefineDevice(3, QUOR_SIM_FLASH, 64, 64), 0);
  // A repeated definition with no interfaces, or one with a zero endpoint size, is refused, and so
  // is plugging an id that was never defined.
  EXPECT_EQ(QuorSim_DefineDevice(3, 0, 64, 64), -1);
  EXPECT_EQ(QuorSim_DefineDevice(3, QUOR_SIM_FLASH, 0, 64), -1);
  EXPECT_EQ(QuorSim_Plug(4), -1);
  int handle = 0;
  EXPECT_EQ(Quor_PSTGetInterfaceHandle(3, "Corvane_Flash", &handle), PST_NO_DEVICE);
  ASSERT_EQ(QuorSim_Plug(3), 0);
  handle = HandleOf(3, "Corvane_Flash");
  uint8_t byte = 0;
  uint32_t n = 1;
  // Plugged through the control interface and not by a process, the device has nowhere to send
  // bytes: writes report a broken pipe, while reads only time out.
  EXPECT_EQ(Quor_PSTWriteData(3, handle, PST_PIPE_BULK, &byte, &n, 10), PST_PIPE_BROKEN);
  n = 1;
  EXPECT_EQ(Quor_PSTReadData(3, handle, PST_PIPE_BULK, &byte, &n, 10), PST_READ_TIMEOUT);
}

TEST_F(StandInTest, ForcedStatusesAndTheCallLog) {
  // Status 13 is forced for the next two calls; the third call returns PST_OK again.
  QuorSim_ForceStatus("Quor_PSTInitialize", 13, 2);
  EXPECT_EQ(Quor_PSTInitialize(), 13);
  EXPECT_EQ(Quor_PSTInitialize(), 13);
  EXPECT_EQ(Quor_PSTInitialize(), PST_OK);
  EXPECT_EQ(QuorSim_CountCalls("Quor_PSTInitialize"), 3);
  QuorSimCall call{};
  ASSERT_EQ(QuorSim_GetCall(0, &call), 0);
  EXPECT_STREQ(call.function, "Quor_PSTInitialize");
  EXPECT_EQ(call.status, 13);
  // The log holds exactly the three calls, at indexes 0 to 2, so index 3 is refused with -1.
  EXPECT_EQ(QuorSim_GetCall(3, &call), -1);
  // A count of -1 keeps the status forced until the forced statuses are cleared.
  QuorSim_ForceStatus("Quor_PSTGetMaxBulkDataSize", 5, -1);
  int size = 0;
  EXPECT_EQ(Quor_PSTGetMaxBulkDataSize(&size), 5);
  EXPECT_EQ(Quor_PSTGetMaxBulkDataSize(&size), 5);
  QuorSim_ClearForcedStatuses();
  EXPECT_EQ(Quor_PSTGetMaxBulkDataSize(&size), PST_OK);
  EXPECT_EQ(size, 4096);
  // Clearing the log empties what CallsOf and RequestedLengths walk.
  QuorSim_ClearCallLog();
  EXPECT_EQ(QuorSim_CallCount(), 0);
}

}  // namespace
}  // namespace usbtest
