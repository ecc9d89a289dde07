// The flashpack device's pack set over the flashpack library.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/buffer_registry.h"
#include "engine/core/kernel_error_code.h"
#include "engine/core/region_list.h"
#include "engine/flashpack/flashpack.h"
#include "lumbrapack/pack_manager.h"

namespace {

// Builds a pack file of the given name and type whose body is size bytes of 0x5A.
std::vector<unsigned char> Pack(const std::u16string& name, std::size_t size,
                                lumbrapack::PackType type = lumbrapack::kLanguagePack) {
  lumbrapack::PackFileFields fields;
  fields.type = type;
  fields.name = name;
  return lumbrapack::BuildPackFile(fields, std::vector<unsigned char>(size, 0x5A));
}

class FlashpackDevice : public ::testing::Test {
 protected:
  // Starts with default settings and no pack set; every call is refused until Extract runs.
  FlashpackDevice() : flashpack_(KernelSettingsRecord{}) {}
  // Stands in for an extract: ReplacePackManager builds a fresh set from an all-0xFF partition of
  // the given size. Running it again discards the set held before.
  void Extract(std::size_t partitionSize = 4096) {
    std::vector<std::uint8_t> erased(partitionSize, 0xFF);
    flashpack_.ReplacePackManager(erased.data(), static_cast<std::uint32_t>(erased.size()));
  }
  // An image of one region per pack file, in registry buffers.
  RegionListPtr Image(const std::vector<std::vector<unsigned char>>& packs) {
    RegionListPtr image = MakeRegionList();
    // Packs are laid end to end from address 0, one region each.
    std::uint32_t address = 0;
    for (const auto& pack : packs) {
      std::uint8_t* buffer = GetBufferRegistry().Allocate(pack.size());
      std::copy(pack.begin(), pack.end(), buffer);
      image->Add(address, static_cast<std::uint32_t>(pack.size()), buffer);
      address += static_cast<std::uint32_t>(pack.size());
    }
    return image;
  }
  // Reads each pack's name through PackInfo, for indices 1 to the pack count.
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    const std::shared_ptr<CPackManager> packs = flashpack_.SharePackManager();
    for (std::uint16_t i = 1; i <= packs->m_packCount; ++i) {
      lumbrapack::PackRecord record{};
      packs->PackInfo(i, &record);
      std::u16string name;
      for (int c = 0; c < 50; ++c) {
        // Names are UTF-16 with the high byte first. At most 50 units are read, stopping at the
        // first zero unit.
        const char16_t unit = static_cast<char16_t>(record.name[2 * c] << 8 | record.name[2 * c + 1]);
        if (unit == 0) break;
        name += unit;
      }
      names.push_back(name);
    }
    return names;
  }

  CFlashpack flashpack_;
};

TEST_F(FlashpackDevice, EveryCallBeforeAnExtractIsRefusedAsNotExtracted) {
  RegionListPtr image = Image({Pack(u"A", 10)});
  EXPECT_EQ(flashpack_.AddPacks(image.get()), FLASHPACKS_NOT_EXTRACTED);
  EXPECT_EQ(flashpack_.RemovePacks({1}), FLASHPACKS_NOT_EXTRACTED);
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(flashpack_.GetPackImage(bytes), FLASHPACKS_NOT_EXTRACTED);
  EXPECT_EQ(flashpack_.SharePackManager(), nullptr);
}

// The second "English" is refused as existing. "French", which comes after it, is never tried,
// while the first "English" stays in the set.
TEST_F(FlashpackDevice, AddingStopsAtTheFirstRefusedPackAndKeepsTheOnesBefore) {
  Extract();
  RegionListPtr image = Image({Pack(u"English", 100), Pack(u"English", 50), Pack(u"French", 100)});
  EXPECT_EQ(flashpack_.AddPacks(image.get()), FLASHPACK_EXISTS);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"English"}));
}

// A 512-byte partition cannot take a 1000-byte body, so the add fails with the code that
// kPackNoSpace maps to. An empty list is treated as no file, and a null list is accepted with 0.
TEST_F(FlashpackDevice, NoRoomAndNoRegionsGiveTheirOwnCodes) {
  Extract(512);
  RegionListPtr big = Image({Pack(u"Big", 1000)});
  EXPECT_EQ(flashpack_.AddPacks(big.get()), FLASHPACK_FIRST_PACK_ERROR);
  RegionListPtr none = MakeRegionList();
  EXPECT_EQ(flashpack_.AddPacks(none.get()), NO_FLASHPACK_FILE);
  EXPECT_EQ(flashpack_.AddPacks(nullptr), 0);
}

// Duplicates are dropped, and removal runs highest index first. Index 4 (P4) goes before index 1
// (P1), so removing P1 first cannot shift P4 off its index. That leaves P2, P3 and P5. Index 9 is
// then past the three packs left.
TEST_F(FlashpackDevice, RemovalGoesFromTheHighestIndexDownWithoutDuplicates) {
  Extract();
  RegionListPtr image = Image({Pack(u"P1", 10), Pack(u"P2", 10), Pack(u"P3", 10), Pack(u"P4", 10), Pack(u"P5", 10)});
  ASSERT_EQ(flashpack_.AddPacks(image.get()), 0);
  EXPECT_EQ(flashpack_.RemovePacks({1, 4, 1}), 0);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"P2", u"P3", u"P5"}));
  EXPECT_EQ(flashpack_.RemovePacks({9}), FLASHPACK_INVALID_INDEX);
}

// The image written out for one set rebuilds a set with the same pack count in a fresh object.
TEST_F(FlashpackDevice, PackImageRebuildsTheSameSet) {
  Extract();
  RegionListPtr image = Image({Pack(u"Theme", 64, lumbrapack::kThemePack)});
  ASSERT_EQ(flashpack_.AddPacks(image.get()), 0);
  std::vector<std::uint8_t> partition;
  ASSERT_EQ(flashpack_.GetPackImage(partition), 0);
  ASSERT_FALSE(partition.empty());
  CFlashpack other{KernelSettingsRecord{}};
  other.ReplacePackManager(partition.data(), static_cast<std::uint32_t>(partition.size()));
  EXPECT_EQ(other.SharePackManager()->m_packCount.load(), 1);
}

// The share keeps the old set alive: it still counts 1 after Extract replaces the device's set
// with an empty one.
TEST_F(FlashpackDevice, AShareOutlivesTheNextExtract) {
  Extract();
  RegionListPtr image = Image({Pack(u"Kept", 10)});
  ASSERT_EQ(flashpack_.AddPacks(image.get()), 0);
  std::shared_ptr<CPackManager> share = flashpack_.SharePackManager();
  Extract();
  EXPECT_EQ(share->m_packCount.load(), 1);
  EXPECT_EQ(flashpack_.SharePackManager()->m_packCount.load(), 0);
}

// Each named library answer has its own engine code. The unnamed values 0, -10 and 7 all map to
// KERNEL_ERROR_UNKNOWN.
TEST(FlashpackResults, LibraryAnswersMapToEngineCodes) {
  const std::pair<int, int> cases[] = {
      {lumbrapack::kPackOk, KERNEL_OK},
      {lumbrapack::kPackNoSpace, FLASHPACK_FIRST_PACK_ERROR},
      {lumbrapack::kPackBadIndex, FLASHPACK_INVALID_INDEX},
      {lumbrapack::kPackVersionMismatch, FLASHPACK_VERSION_MISMATCH},
      {lumbrapack::kPackExists, FLASHPACK_EXISTS},
      {lumbrapack::kPackNoFile, NO_FLASHPACK_FILE},
      {0, KERNEL_ERROR_UNKNOWN},
      {-10, KERNEL_ERROR_UNKNOWN},
      {7, KERNEL_ERROR_UNKNOWN},
  };
  for (auto [answer, code] : cases) EXPECT_EQ(MapPackResult(answer), code) << answer;
}

}  // namespace
