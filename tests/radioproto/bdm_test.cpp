// The background-debug-mode lines against the parallel-port driver
// stand-in's recording fake backend.

#include "bdm_device.h"
#include "gantrel_fixture.h"
#include "wrtdev/wrtdev.h"

namespace gantrel_test {
namespace {

// Calls the base SetUp first so the library is attached and the COM folder is set before the fake
// backend is switched on and reset, so each test's counts of outputs and control calls start from
// the fake's reset state.
class BdmTest : public GantrelTest {
 protected:
  void SetUp() override {
    GantrelTest::SetUp();
    WrtFake_Enable(1);
    WrtFake_Reset();
  }
  void TearDown() override {
    GantrelTest::TearDown();
    // Resets after the base TearDown, which disconnects every slot, so anything the fake records
    // during those disconnects is cleared too.
    WrtFake_Reset();
  }

  // Registers a slot and opens it as a BDM link on the given parallel port with no connect
  // parameters; EXPECT rather than ASSERT lets a failed connect report and still return the slot.
  std::uint16_t OpenBdm(AppWindow& window, int port = 0) {
    const auto id = Register(window);
    EXPECT_EQ(QuorConnect(GANTREL_CONNECT_WORD(id, LINK_BDM, port), nullptr, 0, 0, 0), 0);
    return id;
  }

  static std::vector<int> Outputs() {
    std::vector<int> out;
    // Keeps only the low byte of each recorded output, the line shadow; the bits above it carry
    // the device number, as the handle tests read with a shift by 8.
    for (int i = 0; i < WrtFake_OutputCount(); ++i) out.push_back(WrtFake_Output(i) & 0xFF);
    return out;
  }
};

TEST_F(BdmTest, EachLineExportWritesTheUpdatedShadow) {
  AppWindow window;
  OpenBdm(window);
  struct Step {
    void (*call)();
    int shadow;
  };
  // Each shadow is the one before with one line changed: 0x00 to 0x01 to 0x03 to 0x07 sets bits 0,
  // 1 and 2. Set-DSCLK then takes 0x07 to 0x06 and clear-DSCLK takes it back to 0x07, so DSCLK
  // drives bit 0 inverted, the same bit BDM sets.
  const Step steps[] = {
      {LPT_SET_BDM, 0x01}, {LPT_SET_DSI, 0x03}, {LPT_SET_RESET_FB, 0x07}, {LPT_SET_DSCLK, 0x06}, {LPT_CLR_DSCLK, 0x07},
      {LPT_CLR_BDM, 0x06}, {LPT_CLR_DSI, 0x04}, {LPT_CLR_RESET_FB, 0x00}, {LPT_CLR_DSCLK, 0x01},
  };
  std::vector<int> expected;
  for (const auto& s : steps) {
    s.call();
    expected.push_back(s.shadow);
  }
  // The line exports only queue records; the fake sees no output until LPT_SEND_DATA flushes the
  // batch.
  EXPECT_EQ(WrtFake_OutputCount(), 0) << "nothing goes out before the batch is sent";
  std::uint32_t bits = 0;
  EXPECT_EQ(LPT_SEND_DATA(0, &bits), 0);
  EXPECT_EQ(Outputs(), expected);
  // All nine records went out in a single control call.
  EXPECT_EQ(WrtFake_ControlCalls(), 1);
}

TEST_F(BdmTest, GatheredReadsFormTheValueFirstReadHighest) {
  AppWindow window;
  OpenBdm(window);
  // Bit 6 (0x40) of the input byte is the DSO level, so these three reads sample 1, 0, 1.
  for (std::uint8_t v : {0x40, 0x00, 0x40}) WrtFake_QueueInput(v);
  // BdmGetDSO returns how many reads the batch holds so far, not the sampled bit.
  EXPECT_EQ(BdmGetDSO(), 1);
  EXPECT_EQ(BdmGetDSO(), 2);
  EXPECT_EQ(BdmGetDSO(), 3);
  std::uint32_t bits = 0;
  EXPECT_EQ(LPT_SEND_DATA(1, &bits), 0);
  // Mode 1 returns the gathered reads with the first one highest: 1, 0, 1 makes binary 101, which
  // is 5.
  EXPECT_EQ(bits, 5u);
}

TEST_F(BdmTest, ThirtyTwoReadsKeepTheirHighestBit) {
  AppWindow window;
  OpenBdm(window);
  // The word is 0xDA5A0001, so bit 31 is set and a value shifted into 32 bits must not lose it.
  const std::uint32_t word = 0x8000'0001u | 0x5A5A'0000u;
  for (int i = 31; i >= 0; --i) {
    WrtFake_QueueInput((word >> i) & 1 ? 0x40 : 0x00);
    // Each loop adds three records, 96 in all, which stays below the 100-record batch, so one send
    // returns every read.
    LPT_SET_DSCLK();
    BdmGetDSO();
    LPT_CLR_DSCLK();
  }
  std::uint32_t bits = 0;
  LPT_SEND_DATA(1, &bits);
  EXPECT_EQ(bits, word);
}

TEST_F(BdmTest, AFullBatchIsSentFirstAndItsReadsAreKept) {
  AppWindow window;
  OpenBdm(window);
  // 150 records: the first 100 go out when the 101st comes.
  for (int i = 0; i < 120; ++i) LPT_SET_DSI();
  for (int i = 0; i < 30; ++i) {
    WrtFake_QueueInput(i % 3 == 0 ? 0x40 : 0x00);
    BdmGetDSO();
  }
  // Only the first 100 DSI records have gone out; the reads sit in the second, unsent batch.
  EXPECT_EQ(WrtFake_ControlCalls(), 1);
  EXPECT_EQ(WrtFake_OutputCount(), 100);
  std::uint32_t bits = 0;
  LPT_SEND_DATA(1, &bits);
  EXPECT_EQ(WrtFake_ControlCalls(), 2);
  // 120 outputs for 150 records shows that a read adds no output to the fake, only the 120 DSI
  // sets do.
  EXPECT_EQ(WrtFake_OutputCount(), 120);
  std::uint32_t expected = 0;
  // Rebuilds the expected word from the queued inputs, earliest read in the highest bit.
  for (int i = 0; i < 30; ++i) expected = (expected << 1) | (i % 3 == 0 ? 1 : 0);
  EXPECT_EQ(bits, expected);
}

TEST_F(BdmTest, SingleRecordCalls) {
  AppWindow window;
  OpenBdm(window);
  WrtFake_SetInput(0xC5);
  // LPTTestStatus hands back the raw status byte.
  EXPECT_EQ(LPTTestStatus(), 0xC5);
  // From 0xC5 only bit 7 survives, and from 0x45 (bit 7 clear) the result is 0, so BdmTestFreeze
  // reports just bit 7.
  EXPECT_EQ(BdmTestFreeze(), 0x80);
  EXPECT_EQ(BdmFreeze(), 0);
  WrtFake_SetInput(0x45);
  EXPECT_EQ(BdmTestFreeze(), 0);
  WrtFake_SetClearStatus(0x81);
  // BdmClear also keeps only bit 7 of its status: 0x81 gives 0x80.
  EXPECT_EQ(BdmClear(), 0x80);
}

TEST_F(BdmTest, APortAbove3OrAMissingDeviceIsRefusedAndTheLinkStaysClosed) {
  AppWindow window;
  const auto id = Register(window);
  // Port 4 is refused with the BDM device code, and the following disconnect shows no link was
  // left half-open.
  EXPECT_EQ(QuorConnect(GANTREL_CONNECT_WORD(id, LINK_BDM, 4), nullptr, 0, 0, 0), GANTREL_RC_BDM_DEVICE);
  EXPECT_EQ(QuorDisconnect(id), GANTREL_RC_NOT_OPEN);
  WrtFake_SetPresent(0x1);
  // With the fake's present setting at 0x1, port 2 is refused while port 0 still connects.
  EXPECT_EQ(QuorConnect(GANTREL_CONNECT_WORD(id, LINK_BDM, 2), nullptr, 0, 0, 0), GANTREL_RC_BDM_DEVICE);
  EXPECT_EQ(QuorConnect(GANTREL_CONNECT_WORD(id, LINK_BDM, 0), nullptr, 0, 0, 0), 0);
  EXPECT_EQ(QuorDisconnect(id), 0);
  // Disconnecting closes the device the connect opened.
  EXPECT_EQ(WrtFake_OpenDevices(), 0);
}

TEST_F(BdmTest, EachLinkOwnsItsDeviceHandle) {
  AppWindow window;
  const auto first = OpenBdm(window, 0);
  const auto second = OpenBdm(window, 1);
  // Each BDM link opens its own device, so two links hold two handles.
  EXPECT_EQ(WrtFake_OpenDevices(), 2);
  EXPECT_EQ(QuorDisconnect(first), 0);
  EXPECT_EQ(WrtFake_OpenDevices(), 1);
  // The second link's device still carries the lines.
  LPT_SET_RESET_FB();
  std::uint32_t bits = 0;
  EXPECT_EQ(LPT_SEND_DATA(0, &bits), 0);
  ASSERT_EQ(WrtFake_OutputCount(), 1);
  // The shifted-out high part of the output is the device number; 1 shows the write used the
  // remaining link's device.
  EXPECT_EQ(WrtFake_Output(0) >> 8, 1) << "written through device 1";
  EXPECT_EQ(QuorDisconnect(second), 0);
  EXPECT_EQ(WrtFake_OpenDevices(), 0);
}

TEST_F(BdmTest, ClosingTheLastConnectedLinkLeavesTheLinesWithTheOther) {
  AppWindow window;
  const auto first = OpenBdm(window, 2);
  const auto second = OpenBdm(window, 3);
  EXPECT_EQ(QuorDisconnect(second), 0);
  LPT_SET_DSI();
  std::uint32_t bits = 0;
  EXPECT_EQ(LPT_SEND_DATA(0, &bits), 0);
  ASSERT_EQ(WrtFake_OutputCount(), 1);
  // Closing the later link hands the lines back to device 2, the earlier link's port.
  EXPECT_EQ(WrtFake_Output(0) >> 8, 2);
  EXPECT_EQ(QuorDisconnect(first), 0);
}

}  // namespace
}  // namespace gantrel_test
