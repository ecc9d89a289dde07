// The simulated kernel's data-area queries, magic key, custom commands
// and text replies, exchanged byte by byte.

#include <gtest/gtest.h>

#include <algorithm>

#include "radio_bytes.h"

namespace {

using radiosim::Fault;
using radiosim::FaultKind;
using radiosim::RadioConfig;
using namespace radiotest;

constexpr std::uint32_t kArea = 0x00020000;
constexpr std::uint32_t kUnit = 0x1000;
// Units in kArea are reported at this window: the first unit at kWindow, the third at kWindow + 2
// * kUnit.
constexpr std::uint32_t kWindow = 0x60000000;

Bytes RegionQuery(std::uint32_t base, std::uint32_t unitSize, std::uint16_t count) {
  // 07 00, base, unit size, a 16-bit unit count, then 14 zero bytes of padding.
  return Concat(Concat(Concat(Concat({0x07, 0x00}, Be32(base)), Be32(unitSize)), Be16(count)), Bytes(14, 0));
}

Bytes UnitQuery(std::uint32_t address, std::uint32_t unitSize, const Bytes& values) {
  // The values must be the four bytes taken from the region reply; 16 zero bytes follow.
  return Concat(Concat(Concat(Concat({0x07, 0x01}, Be32(address)), Be32(unitSize)), values), Bytes(16, 0));
}

// 07 81 00, the unit's reported base, the used front length, the back part's address (base plus
// backOffset), and the back length.
Bytes UnitReply(std::uint32_t kernelBase, std::uint32_t front, std::uint32_t backOffset, std::uint32_t back) {
  return Concat(
      Concat(Concat(Concat({0x07, 0x81, 0x00}, Be32(kernelBase)), Be32(front)), Be32(kernelBase + backOffset)),
      Be32(back));
}

class DataArea : public ::testing::Test {
 protected:
  DataArea() : kernel_(RadioConfig{}) {
    // Unit 0: 0x100 bytes used at the start, 0x20 at the end; unit 1 erased;
    // unit 2 full.
    Bytes area(3 * kUnit, 0xFF);
    // Masking with 0x7F keeps FF out of the first 0x100 bytes, apart from the single byte set
    // below.
    for (std::uint32_t i = 0; i < 0x100; ++i) area[i] = static_cast<std::uint8_t>(i & 0x7F);
    for (std::uint32_t i = kUnit - 0x20; i < kUnit; ++i) area[i] = 0x3C;
    // The reply for unit 0 still gives a front of 0x100, so one erased byte does not end the used
    // part.
    area[0x80] = 0xFF;  // a lone erased byte inside the used front part
    for (std::uint32_t i = 2 * kUnit; i < 3 * kUnit; ++i) area[i] = 0x00;
    kernel_.radio->SetFlash(kArea, area);
  }
  // The query asks for three units. Bytes 3 onward (00 03 and two bytes chosen by the radio) are
  // returned for the unit queries to echo. EXPECT rather than ASSERT, so a bad reply still returns
  // something.
  Bytes Values() {
    const Bytes reply = kernel_.Ask(RegionQuery(kArea, kUnit, 3));
    EXPECT_EQ(reply.size(), 7u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 5), (Bytes{0x07, 0x80, 0x00, 0x00, 0x03}));
    return Bytes(reply.begin() + 3, reply.end());
  }
  KernelHarness kernel_;
};

TEST_F(DataArea, UnitsReportTheirUsedFrontAndBackParts) {
  const Bytes values = Values();
  EXPECT_EQ(kernel_.Ask(UnitQuery(kArea, kUnit, values)), UnitReply(kWindow, 0x100, kUnit - 0x20, 0x20));
  // For the erased unit, only the front length (bytes 7 to 10) and the back length (from byte 15)
  // are checked, and both are zero.
  const Bytes erased = kernel_.Ask(UnitQuery(kArea + kUnit, kUnit, values));
  EXPECT_EQ(Bytes(erased.begin() + 7, erased.begin() + 11), Be32(0));
  EXPECT_EQ(Bytes(erased.begin() + 15, erased.end()), Be32(0));
  // The full unit has a front of one whole unit, and its back part starts at the unit's end with
  // length 0.
  EXPECT_EQ(kernel_.Ask(UnitQuery(kArea + 2 * kUnit, kUnit, values)), UnitReply(kWindow + 2 * kUnit, kUnit, kUnit, 0));
}

TEST_F(DataArea, RefusesQueriesOutsideTheSession) {
  const Bytes values = Values();
  const Bytes failed{0x07, 0x81, 0x01};
  // Keeping 00 03 but zeroing the radio's two bytes is enough to be refused, with the same details
  // as a malformed flash request.
  EXPECT_EQ(kernel_.Ask(UnitQuery(kArea, kUnit, {0x00, 0x03, 0x00, 0x00})), failed);
  EXPECT_EQ(kernel_.StatusDetails(), (Bytes{0x02, 0x09, 0x00, 0x00, 0x80}));
  EXPECT_EQ(kernel_.Ask(UnitQuery(kArea + 0x10, kUnit, values)), failed);       // not a unit start
  EXPECT_EQ(kernel_.Ask(UnitQuery(kArea + 3 * kUnit, kUnit, values)), failed);  // past the last unit
  EXPECT_EQ(kernel_.StatusDetails(), Concat({0x02, 0x0D}, Be32(kArea + 3 * kUnit)));
  // A region beyond the flash is refused and ends the session.
  EXPECT_EQ(kernel_.Ask(RegionQuery(0x00400000 - kUnit, kUnit, 2)), (Bytes{0x07, 0x80, 0x01}));
  // Even the values that worked before are refused once the failed region query has ended the
  // session.
  EXPECT_EQ(kernel_.Ask(UnitQuery(kArea, kUnit, values)), failed);
}

TEST_F(DataArea, OversizedFaultAnswersPartsBeyondTheUnit) {
  const Bytes values = Values();
  kernel_.radio->AddFault(Fault{FaultKind::OversizedFdi, 1, 0x0701});
  // Every reported part lies beyond the 0x1000-byte unit: the front is kUnit + 0x1000, the back
  // starts 4 * kUnit on, and the back length is 0x7FFFFFF0.
  EXPECT_EQ(kernel_.Ask(UnitQuery(kArea, kUnit, values)), UnitReply(kWindow, kUnit + 0x1000, 4 * kUnit, 0x7FFFFFF0));
}

TEST(MagicKey, TwoStepsInOrder) {
  KernelHarness kernel(RadioConfig{});
  // Step 01 before step 00 fails and counts nothing. Only 00 followed by 01 programs a key.
  EXPECT_EQ(kernel.Ask({0x04, 0x01}), (Bytes{0x04, 0x81, 0x01}));
  EXPECT_EQ(kernel.radio->MagicKeysProgrammed(), 0);
  EXPECT_EQ(kernel.Ask({0x04, 0x00}), (Bytes{0x04, 0x80, 0x00}));
  EXPECT_EQ(kernel.Ask({0x04, 0x01}), (Bytes{0x04, 0x81, 0x00}));
  EXPECT_EQ(kernel.radio->MagicKeysProgrammed(), 1);
  // An ErrorStatus fault on 04 00 makes the first step fail.
  kernel.radio->AddFault(Fault{FaultKind::ErrorStatus, 1, 0x0400});
  EXPECT_EQ(kernel.Ask({0x04, 0x00}), (Bytes{0x04, 0x80, 0x01}));
}

TEST(CustomCommand, ConfiguredRepliesAndTextReplies) {
  RadioConfig config;
  // Replies are keyed by the whole request. A TextReply comes back under 03 84 whatever the
  // request's group.
  config.customReplies[{0x0A, 0x01, 0x02}] = radiosim::TextReply("OK");
  config.customReplies[{0x0A, 0x02}] = {0x0A, 0x82, 0x00, 0x55};
  KernelHarness kernel(config);
  EXPECT_EQ(kernel.Ask({0x0A, 0x01, 0x02}), (Bytes{0x03, 0x84, 0x00, 0x03, 'O', 'K', 0x00}));
  EXPECT_EQ(kernel.Ask({0x0A, 0x02}), (Bytes{0x0A, 0x82, 0x00, 0x55}));
  // Anything else is still an unknown group.
  EXPECT_EQ(kernel.Ask({0x0A, 0x01}), (Bytes{0x0A, 0x81, 0x01}));
  EXPECT_EQ(kernel.StatusDetails(), (Bytes{0x01, 0x00}));
}

TEST(TextReply, LongTextFaultRunsOnWithoutItsZero) {
  RadioConfig config;
  config.customReplies[{0x0A, 0x01}] = radiosim::TextReply("OK");
  KernelHarness kernel(config);
  // Count 2 with request -1: the fault is used up by the next two requests of any kind, so the
  // third name query is normal.
  kernel.radio->AddFault(Fault{FaultKind::LongText, 2, -1});
  for (const Bytes& request : {Bytes{0x03, 0x04, 0x01}, Bytes{0x0A, 0x01}}) {
    const Bytes reply = kernel.Ask(request);
    // The first four bytes stay 03 84 00 03, then 600 bytes with no zero anywhere.
    ASSERT_EQ(reply.size(), 4u + 600u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), (Bytes{0x03, 0x84, 0x00, 0x03}));
    EXPECT_EQ(std::count(reply.begin() + 4, reply.end(), 0), 0);
  }
  EXPECT_EQ(kernel.Ask({0x03, 0x04, 0x01}), radiosim::TextReply("VEXA20"));
  // A fault for the custom request leaves the name query alone.
  kernel.radio->AddFault(Fault{FaultKind::LongText, 1, 0x0A01});
  EXPECT_EQ(kernel.Ask({0x03, 0x04, 0x01}), radiosim::TextReply("VEXA20"));
  EXPECT_EQ(kernel.Ask({0x0A, 0x01}).size(), 604u);
}

}  // namespace
