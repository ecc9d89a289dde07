// The simulated kernel's flash requests, exchanged byte by byte: erase to
// 0xFF by sectors, programming that only clears bits and is verified,
// protected sectors, the plain and run-coded read replies, and the
// failures each one reports through the status register.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "radio_bytes.h"

namespace {

using radiosim::Fault;
using radiosim::FaultKind;
using radiosim::LinkKind;
using radiosim::RadioConfig;
using namespace radiotest;

// 8 sectors of 8 KiB, then 3 of 64 KiB, from 0x00400000.
RadioConfig SmallFlash(LinkKind link = LinkKind::Serial) {
  // Sector sizes add up to 8 * 0x2000 + 3 * 0x10000 = 0x40000, the image size checked below.
  RadioConfig config;
  config.link = link;
  config.flashBase = 0x00400000;
  config.sectorLayout = {{0x2000, 8}, {0x10000, 3}};
  return config;
}

constexpr std::uint32_t kBase = 0x00400000;
// The first eight small sectors take 0x10000 bytes, so the big sectors start here, at index 8.
constexpr std::uint32_t kBigSector = kBase + 0x10000;  // sector 8

// Each test runs once per link, over RS232 frames and over length-prefixed USB. The harness is
// rebuilt for every test.
class KernelFlash : public ::testing::TestWithParam<LinkKind> {
 protected:
  KernelHarness kernel_{SmallFlash(GetParam())};
};

TEST_P(KernelFlash, EraseProgramAndReadBack) {
  auto& radio = *kernel_.radio;
  ASSERT_EQ(radio.Sectors().size(), 11u);
  EXPECT_EQ(radio.Sectors()[8].address, kBigSector);
  EXPECT_EQ(radio.FlashImage().size(), 0x40000u);
  const Bytes old = Pattern(0x40000);
  // Filling all of the flash with a pattern lets the checks see which sectors the erase touched
  // and which it left alone.
  ASSERT_TRUE(radio.SetFlash(kBase, old));

  // 01 07 first last: every sector the range touches becomes 0xFF.
  EXPECT_EQ(kernel_.Ask(EraseRequest(kBase + 0x2000, kBase + 0x5FFF)), (Bytes{0x01, 0x87, 0x00}));
  // The range 0x2000..0x5FFF covers sectors 1 and 2 whole. Sector 0 before them and sector 3 after
  // them keep the pattern.
  EXPECT_EQ(radio.GetFlash(kBase + 0x2000, 0x4000), Bytes(0x4000, 0xFF));
  EXPECT_EQ(radio.GetFlash(kBase, 0x2000), Bytes(old.begin(), old.begin() + 0x2000));
  EXPECT_EQ(radio.GetFlash(kBase + 0x6000, 0x2000), Bytes(old.begin() + 0x6000, old.begin() + 0x8000));

  // 01 00 address n data: written into the erased sector.
  const Bytes data = Pattern(3072, 13);
  // 3072 (0xC00) bytes fit inside the erased sector 1. Reply code 0x80 | 00 with status 00.
  EXPECT_EQ(kernel_.Ask(ProgramRequest(kBase + 0x2000, data)), (Bytes{0x01, 0x80, 0x00}));
  EXPECT_EQ(radio.GetFlash(kBase + 0x2000, 3072), data);

  // 01 06 address length flag: 01 86 status address N coding data.
  const Bytes plain = kernel_.Ask(ReadRequest(kBase + 0x2000, 64));
  // N is the 16-bit count of coded bytes after the coding byte (here 00 40 = 64), and coding 00
  // means raw data.
  EXPECT_EQ(plain, Concat(Concat({0x01, 0x86, 0x00}, Be32(kBase + 0x2000)),
                          Concat({0x00, 0x40, 0x00}, Bytes(data.begin(), data.begin() + 64))));
  // An erased block comes as a run: N = 3, coding 1, value, count.
  EXPECT_EQ(kernel_.Ask(ReadRequest(kBase + 0x4000, 1024)),
            Concat(Concat({0x01, 0x86, 0x00}, Be32(kBase + 0x4000)), {0x00, 0x03, 0x01, 0xFF, 0x04, 0x00}));
  // Without the run flag the same block comes raw.
  const Bytes raw = kernel_.Ask(ReadRequest(kBase + 0x4000, 64, 0x00));
  // ReadRequest's default flag 0x01 asks for the run coding; 0x00 forces raw. Sector 2 is still
  // erased, so the raw bytes are all FF.
  EXPECT_EQ(raw, Concat(Concat({0x01, 0x86, 0x00}, Be32(kBase + 0x4000)), Concat({0x00, 0x40, 0x00}, Bytes(64, 0xFF))));
  // A zero-length read is answered with no data.
  EXPECT_EQ(kernel_.Ask(ReadRequest(kBase, 0)), Concat(Concat({0x01, 0x86, 0x00}, Be32(kBase)), {0x00, 0x00, 0x00}));
}

// Programming ANDs the new data into flash and then compares it.
TEST_P(KernelFlash, ProgrammingOnlyClearsBitsAndIsVerified) {
  auto& radio = *kernel_.radio;
  // Byte by byte: F0 & 30 = 30. Then FF & 12 = 12, 0F & FF = 0F (not FF, so the verify fails), and
  // FF & 34 = 34.
  ASSERT_TRUE(radio.SetFlash(kBase, Bytes{0xF0, 0xFF, 0x0F, 0xFF}));
  // Clearing bits over data works: F0 & 30 = 30.
  EXPECT_EQ(kernel_.Ask(ProgramRequest(kBase, {0x30})), (Bytes{0x01, 0x80, 0x00}));
  // Setting a bit does not: 0F & FF stays 0F, the verify fails at kBase + 2.
  EXPECT_EQ(kernel_.Ask(ProgramRequest(kBase + 1, {0x12, 0xFF, 0x34})), (Bytes{0x01, 0x80, 0x01}));
  // The byte after the failed one was still written, so programming does not stop at the mismatch.
  EXPECT_EQ(radio.GetFlash(kBase, 4), (Bytes{0x30, 0x12, 0x0F, 0x34}));
  // The status details carry the first failing address, kBase + 2.
  EXPECT_EQ(kernel_.StatusDetails(), Concat({0x02, 0x02}, Be32(kBase + 2)));
}

INSTANTIATE_TEST_SUITE_P(Links, KernelFlash, ::testing::Values(LinkKind::Serial, LinkKind::Usb),
                         [](const auto& info) { return std::string(info.param == LinkKind::Usb ? "Usb" : "Serial"); });

// One failing request and what the status request must then report.
struct FailureCase {
  const char* name;
  std::function<void(radiosim::RadioSimulator&)> setUp;
  Bytes request;
  Bytes status;  // status word and detail bytes the status request gives
  // When true, the whole flash image must equal the snapshot taken before the request.
  bool flashUnchanged;
};

// This makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class KernelFlashFailure : public ::testing::TestWithParam<FailureCase> {};

// Always serial. Sector 8 is erased first so that the programming cases start from erased flash.
// The snapshot is taken after that erase, and setUp runs after the snapshot so that protection and
// faults are not part of it.
TEST_P(KernelFlashFailure, RepliesStatusOneAndSetsTheStatusRegister) {
  const auto& c = GetParam();
  KernelHarness kernel(SmallFlash());
  auto& radio = *kernel.radio;
  ASSERT_TRUE(radio.SetFlash(kBase, Pattern(0x40000)));
  ASSERT_EQ(kernel.Ask(EraseRequest(kBigSector, kBigSector + 0xFFFF)), (Bytes{0x01, 0x87, 0x00}));
  const Bytes before = radio.FlashImage();
  if (c.setUp) c.setUp(radio);
  const Bytes reply = kernel.Ask(c.request);
  ASSERT_EQ(reply.size(), 3u);
  // Every case must give a three-byte reply whose status byte is 01, whatever the request code.
  EXPECT_EQ(reply[2], 0x01);
  EXPECT_EQ(kernel.StatusDetails(), c.status);
  if (c.flashUnchanged) {
    EXPECT_EQ(radio.FlashImage(), before);
  }
}

// With the default request -1, the cases below see the fault hit whatever flash request comes
// next.
auto WithFault(FaultKind kind, int request = -1) {
  return [kind, request](radiosim::RadioSimulator& radio) { radio.AddFault(Fault{kind, 1, request}); };
}

auto Protect(std::size_t sector) {
  return [sector](radiosim::RadioSimulator& radio) { radio.SetSectorProtected(sector, true); };
}

// In the erase details, the two bytes after the status word are a sector index. EraseProtected
// stops at 9, the erase fault at 2, and a last address past the flash gives 11, the sector count.
// ProgramBeyondTheFlash reports kBase + 0x40000, the first address past the flash, while reads and
// misaligned erases report the request's start. EraseBackwards and ProgramLengthMismatch (16 bytes
// declared, 2 sent) give the same details. Only VerifyErrorFault leaves the flash changed.
INSTANTIATE_TEST_SUITE_P(
    Cases, KernelFlashFailure,
    ::testing::Values(FailureCase{"EraseProtected",
                                  Protect(9),
                                  EraseRequest(kBigSector, kBase + 0x2FFFF),
                                  {0x02, 0x08, 0x00, 0x09, 0x82},
                                  true},
                      FailureCase{"ProgramProtected", Protect(8), ProgramRequest(kBigSector + 4, Pattern(16)),
                                  Concat({0x02, 0x04}, Concat(Be32(kBigSector + 4), {0x82})), true},
                      FailureCase{"EraseNotOnBoundary", nullptr, EraseRequest(kBase + 0x100, kBase + 0x1FFF),
                                  Concat({0x02, 0x0D}, Be32(kBase + 0x100)), true},
                      FailureCase{"EraseBeyondTheFlash",
                                  nullptr,
                                  EraseRequest(kBase + 0x20000, kBase + 0x40000),
                                  {0x02, 0x0B, 0x00, 0x0B},
                                  true},
                      FailureCase{"EraseBackwards",
                                  nullptr,
                                  EraseRequest(kBase + 0x2000, kBase + 0x1FFF),
                                  {0x02, 0x09, 0x00, 0x00, 0x80},
                                  true},
                      FailureCase{"ProgramBeyondTheFlash", nullptr, ProgramRequest(kBase + 0x3FFF0, Pattern(32)),
                                  Concat({0x02, 0x05}, Concat(Be32(kBase + 0x40000), {0x90})), true},
                      FailureCase{"ProgramLengthMismatch",
                                  nullptr,
                                  Concat({0x01, 0x00}, Concat(Be32(kBigSector), {0x00, 0x10, 1, 2})),
                                  {0x02, 0x09, 0x00, 0x00, 0x80},
                                  true},
                      FailureCase{"ReadBeyondTheFlash", nullptr, ReadRequest(kBase + 0x3FFC0, 0x80),
                                  Concat({0x02, 0x0E}, Be32(kBase + 0x3FFC0)), true},
                      FailureCase{"EraseFailureFault",
                                  WithFault(FaultKind::EraseFailure),
                                  EraseRequest(kBase + 0x4000, kBase + 0x5FFF),
                                  {0x02, 0x0A, 0x00, 0x02, 0xA0},
                                  true},
                      FailureCase{"ProgramFailureFault", WithFault(FaultKind::ProgramFailure, 0x0100),
                                  ProgramRequest(kBigSector, Pattern(64)),
                                  Concat({0x02, 0x05}, Concat(Be32(kBigSector), {0x90})), true},
                      FailureCase{"VerifyErrorFault", WithFault(FaultKind::VerifyError),
                                  ProgramRequest(kBigSector + 8, Pattern(64)),
                                  Concat({0x02, 0x02}, Be32(kBigSector + 8)), false},
                      FailureCase{"ProtectedSectorFaultOnErase",
                                  WithFault(FaultKind::ProtectedSector, 0x0107),
                                  EraseRequest(kBase, kBase + 0x1FFF),
                                  {0x02, 0x08, 0x00, 0x00, 0x82},
                                  true},
                      FailureCase{"ProtectedSectorFaultOnProgram", WithFault(FaultKind::ProtectedSector),
                                  ProgramRequest(kBigSector, Pattern(8)),
                                  Concat({0x02, 0x04}, Concat(Be32(kBigSector), {0x82})), true}),
    [](const auto& info) { return std::string(info.param.name); });

// A fault keyed to 01 07 with count 2 skips the program request, fails two erases, and is used up
// by the third erase.
TEST(KernelFlashFaults, FaultsHitOnlyTheirRequestAndCount) {
  KernelHarness kernel(SmallFlash());
  kernel.radio->AddFault(Fault{FaultKind::EraseFailure, 2, 0x0107});
  EXPECT_EQ(kernel.Ask(ProgramRequest(kBase, {0x00})), (Bytes{0x01, 0x80, 0x00}));
  EXPECT_EQ(kernel.Ask(EraseRequest(kBase, kBase + 0x1FFF)), (Bytes{0x01, 0x87, 0x01}));
  EXPECT_EQ(kernel.Ask(EraseRequest(kBase, kBase + 0x1FFF)), (Bytes{0x01, 0x87, 0x01}));
  EXPECT_EQ(kernel.Ask(EraseRequest(kBase, kBase + 0x1FFF)), (Bytes{0x01, 0x87, 0x00}));
  // The byte programmed to 00 reads FF, so the third erase really ran.
  EXPECT_EQ(kernel.radio->GetFlash(kBase, 1), Bytes{0xFF});
}

// A new harness reads as erased FF here. The faulted reply is raw with N = 0x3F, 63 bytes.
TEST(KernelFlashFaults, WrongReadLengthSendsOneByteLess) {
  KernelHarness kernel(SmallFlash());
  kernel.radio->AddFault(Fault{FaultKind::WrongReadLength, 1, 0x0106});
  const Bytes reply = kernel.Ask(ReadRequest(kBase, 64));
  EXPECT_EQ(reply, Concat(Concat({0x01, 0x86, 0x00}, Be32(kBase)), Concat({0x00, 0x3F, 0x00}, Bytes(63, 0xFF))));
  // 3 header bytes, 4 address bytes, 2 for N and 1 coding byte make 10. The run's value and 16-bit
  // count add 3.
  EXPECT_EQ(kernel.Ask(ReadRequest(kBase, 64)).size(), 10u + 3u);  // the next one is a run again
}

TEST(KernelFlashState, FlashSurvivesResetAndPowerCycle) {
  KernelHarness kernel(SmallFlash());
  ASSERT_EQ(kernel.Ask(ProgramRequest(kBase, {0x11, 0x22})), (Bytes{0x01, 0x80, 0x00}));
  // 03 00 takes no reply and drops the radio to its boot loader.
  kernel.Send({0x03, 0x00});
  EXPECT_EQ(kernel.radio->Mode(), radiosim::RadioMode::BootLoader);
  kernel.radio->PowerCycle();
  // The third byte was never programmed and still reads FF after the power cycle.
  EXPECT_EQ(kernel.radio->GetFlash(kBase, 3), (Bytes{0x11, 0x22, 0xFF}));
}

struct LayoutCase {
  const char* text;
  // An empty vector marks a layout the parser must refuse.
  std::vector<radiosim::SectorGroup> groups;  // empty: refused
};

// K is 0x400 and M is 0x100000, and a size may also be written in hex.
TEST(SectorLayout, ParsesGroupsAndRefusesNonsense) {
  const LayoutCase cases[] = {
      {"64Kx64", {{0x10000, 64}}},
      {"8Kx8,64Kx63", {{0x2000, 8}, {0x10000, 63}}},
      {"0x4000x4", {{0x4000, 4}}},
      {"1Mx2", {{0x100000, 2}}},
      {"64K", {}},
      {"64Kx0", {}},
      {"0x64", {}},
      {"x4", {}},
      {"64Kx4,", {}},
      {"1Mx300", {}},
  };
  for (const auto& c : cases) {
    auto parsed = radiosim::ParseSectorLayout(c.text);
    // Refused cases stop here, so only accepted ones reach the size and count checks.
    if (c.groups.empty()) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    // ASSERT ends the test at the first accepted case that parses wrongly, so later indexing stays
    // in range.
    ASSERT_TRUE(parsed) << c.text;
    ASSERT_EQ(parsed->size(), c.groups.size()) << c.text;
    for (std::size_t i = 0; i < c.groups.size(); ++i) {
      EXPECT_EQ((*parsed)[i].size, c.groups[i].size) << c.text;
      EXPECT_EQ((*parsed)[i].count, c.groups[i].count) << c.text;
    }
  }
}

}  // namespace
