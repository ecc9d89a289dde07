// Allocation look-ups over a sector list: which sector holds an address,
// how much room an allocation leaves, and the failures with their log lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kernel_error_code.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/images/allocation_lookup.h"
#include "platform/target_registry.h"

namespace {

// Builds a SectorList from start, size, name and a last field that every sector here sets to 0.
SectorList MakeSectors(const std::vector<SectorEntry>& entries) {
  SectorList list;
  list.sectors = entries;
  return list;
}

// CODE 0x1000-0x3FFF in three sectors, a gap, FLASHPACK 0x8000-0x9FFF, then
// CODE again at 0xA000 and a CODE sector after a gap at 0xC000.
const SectorList kSectors = MakeSectors({
    {0x1000, 0x1000, "CODE", 0},
    {0x2000, 0x1000, "CODE", 0},
    {0x3000, 0x1000, "CODE", 0},
    {0x8000, 0x1000, "FLASHPACK", 0},
    {0x9000, 0x1000, "FLASHPACK", 0},
    {0xA000, 0x1000, "CODE", 0},
    {0xC000, 0x1000, "CODE", 0},
});

struct FindCase {
  std::uint32_t address;
  int index;
  int result;
};

// The index is the last sector whose start is at or below the address. The result is KERNEL_OK
// only if that sector also contains the address, so 0x4000 leaves index 2 but is out of range, and
// 0xB000 gives index 5, because sector 5 ends at 0xAFFF.
TEST(FindSectorIndex, LastSectorStartingAtOrBelowTheAddress) {
  const FindCase cases[] = {
      {0x0FFF, -1, ADDRESS_OUT_OF_RANGE},
      {0x1000, 0, KERNEL_OK},
      {0x1FFF, 0, KERNEL_OK},
      {0x2000, 1, KERNEL_OK},
      {0x3FFF, 2, KERNEL_OK},
      {0x4000, 2, ADDRESS_OUT_OF_RANGE},
      {0x7FFF, 2, ADDRESS_OUT_OF_RANGE},
      {0x8000, 3, KERNEL_OK},
      {0xB000, 5, ADDRESS_OUT_OF_RANGE},
      {0xC000, 6, KERNEL_OK},
      {0xD000, 6, ADDRESS_OUT_OF_RANGE},
      {0xFFFFFFFF, 6, ADDRESS_OUT_OF_RANGE},
  };
  for (const auto& c : cases) {
    // Starting the index at 99 shows that the lookup always writes it, including -1 when the
    // address lies below every sector.
    int index = 99;
    EXPECT_EQ(FindSectorIndex(index, c.address, kSectors), c.result) << std::hex << c.address;
    EXPECT_EQ(index, c.index) << std::hex << c.address;
  }
  int index = 99;
  // An empty list gives -1 and out of range.
  EXPECT_EQ(FindSectorIndex(index, 0x1000, SectorList{}), ADDRESS_OUT_OF_RANGE);
  EXPECT_EQ(index, -1);
}

struct RemainingCase {
  std::uint32_t address;
  int result;
  std::uint32_t length;
  int indexAfter;
};

// Length runs from the address to the end of the unbroken run of sectors with the same name, and
// the index moves to the first sector after that run. For 0x2800, the CODE run ends at 0x4000, so
// the length is 0x4000 - 0x2800 = 0x1800 and the index is 3.
TEST(AllocationRemaining, RoomToTheEndOfTheRunOfEquallyNamedSectors) {
  const RemainingCase cases[] = {
      {0x1000, KERNEL_OK, 0x3000, 3},  // all three CODE sectors
      {0x2800, KERNEL_OK, 0x1800, 3},       {0x3FFF, KERNEL_OK, 1, 3},
      {0x8000, KERNEL_OK, 0x2000, 5},  // FLASHPACK; the CODE sector after it is another run
      {0xA000, KERNEL_OK, 0x1000, 6},  // a same-named sector after a gap does not continue the run
      {0x4000, ADDRESS_OUT_OF_RANGE, 0, 2},
  };
  for (const auto& c : cases) {
    std::uint32_t length = 0;
    int index = 0;
    EXPECT_EQ(AllocationRemaining(length, c.address, index, kSectors), c.result) << std::hex << c.address;
    // Length and index are checked only on success.
    if (c.result == KERNEL_OK) {
      EXPECT_EQ(length, c.length) << std::hex << c.address;
      EXPECT_EQ(index, c.indexAfter) << std::hex << c.address;
    }
  }
}

// An address in a gap has no name and gives the empty string.
TEST(AllocationNameAt, NameOfTheSectorHoldingTheAddress) {
  EXPECT_EQ(AllocationNameAt(0x1800, kSectors), "CODE");
  EXPECT_EQ(AllocationNameAt(0x9FFF, kSectors), "FLASHPACK");
  EXPECT_EQ(AllocationNameAt(0x4000, kSectors), "");
  // Overlapping sectors: the last one in list order wins.
  const SectorList overlapping = MakeSectors({{0x0, 0x2000, "A", 0}, {0x1000, 0x1000, "B", 0}});
  EXPECT_EQ(AllocationNameAt(0x1800, overlapping), "B");
  EXPECT_EQ(AllocationNameAt(0x0800, overlapping), "A");
}

// Sectors are added up whether or not they touch: CODE has 3 + 1 + 1 sectors of 0x1000, which
// makes 0x5000, and a name with no sectors gives 0.
TEST(AllocationSize, SumOfAllSectorsWithTheName) {
  EXPECT_EQ(AllocationSize("CODE", kSectors), 0x5000u);
  EXPECT_EQ(AllocationSize("FLASHPACK", kSectors), 0x2000u);
  EXPECT_EQ(AllocationSize("THEMEPACK", kSectors), 0u);
}

// Registers a queue as the user-I/O thread so that the log lines sent on failure arrive where the
// test can read them.
class AllocationFailures : public ::testing::Test {
 protected:
  void SetUp() override { SetTargetThread(PT_USER_IO, log_.handle()); }
  void TearDown() override { SetTargetThread(PT_USER_IO, platform::kNoHandle); }
  // Waits up to five seconds for a WM_LOG_LINE. It returns "(none)" or "(no text)" when there is
  // nothing to read, so a failed comparison shows what was missing.
  std::string NextLogLine() {
    auto message = log_.queue().TakeMatching(WM_LOG_LINE, WM_LOG_LINE, std::chrono::seconds(5));
    if (!message) return "(none)";
    auto text = message->Take<WM_LOG_LINE>();
    return text ? *text : "(no text)";
  }
  platform::RegisteredQueue log_;
};

// Gives the start of the first sector with the name. An unknown name throws and logs the "No
// allocation" line.
TEST_F(AllocationFailures, AddressOfAnAllocation) {
  EXPECT_EQ(AllocationAddress("FLASHPACK", kSectors), 0x8000u);
  EXPECT_EQ(AllocationAddress("CODE", kSectors), 0x1000u);
  EXPECT_ANY_THROW(AllocationAddress("CSD", kSectors));
  EXPECT_EQ(NextLogLine(), "Error> No allocation for CSD in .qlp file");
}

// Gives the start of the first sector, 0x1000 here. An empty list throws and logs that no product
// is selected.
TEST_F(AllocationFailures, FlashBaseNeedsAProduct) {
  EXPECT_EQ(FlashBaseAddress(kSectors), 0x1000u);
  EXPECT_ANY_THROW(FlashBaseAddress(SectorList{}));
  EXPECT_EQ(NextLogLine(), "Error> No product is selected");
}

// Each CJobOptions overload reads the sector list stored with SetSectorList and gives the same
// results as the SectorList form.
TEST(AllocationLookupOptions, OptionsOverloadsReadTheOptionsSectorList) {
  CJobOptions options;
  options.SetSectorList(kSectors);
  EXPECT_EQ(AllocationAddress("FLASHPACK", options), 0x8000u);
  EXPECT_EQ(AllocationNameAt(0x2000, options), "CODE");
  EXPECT_EQ(FlashBaseAddress(options), 0x1000u);
  EXPECT_EQ(AllocationSize("CODE", options), 0x5000u);
  int index = 0;
  std::uint32_t length = 0;
  EXPECT_EQ(FindSectorIndex(index, 0x9000, options), 0);
  EXPECT_EQ(index, 4);
  // 0x9000 lies in the last FLASHPACK sector, so the room left runs to 0xA000, which is 0x1000.
  EXPECT_EQ(AllocationRemaining(length, 0x9000, index, options), 0);
  EXPECT_EQ(length, 0x1000u);
}

}  // namespace
