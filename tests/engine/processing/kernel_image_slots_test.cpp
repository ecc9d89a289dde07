// The four kernel files read into their slots: each image from its own file,
// and the files that are missing named in the order they are read.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/processing/kernel_image_slots.h"
#include "shell_stand_in.h"

using namespace test_support;

namespace {

struct KernelFileCase {
  KernelImage image;
  const char* file;
  std::size_t size;
  std::uint32_t entry;
};

// Sizes and entry addresses differ, so a slot that took another image's
// file shows it.
const KernelFileCase kFiles[] = {
    {KernelImage::Calder, "calderkrnl.s19", 1000, 0x20000010u},
    {KernelImage::Harrow, "harrowkrnl.s19", 1100, 0x20000020u},
    {KernelImage::HarrowU, "harrowkrnlu.s19", 1200, 0x20000030u},
    {KernelImage::Bisel, "biselkrnl.s19", 1300, 0x20000040u},
};

TEST(KernelImageSlots, EachImageTakesItsOwnFile) {
  TempFolder folder;
  std::uint8_t seed = 1;
  for (const auto& c : kFiles) {
    WriteSRecordFile(folder.File(c.file), {{0x20000000u, Pattern(c.size, seed++)}}, c.entry);
  }
  CKernelImageSlots slots;
  ASSERT_EQ(slots.Load(folder.Path().string()), "");
  seed = 1;
  for (const auto& c : kFiles) {
    const KernelSlot& slot = slots[c.image];
    ASSERT_NE(slot.buffer, nullptr) << c.file;
    EXPECT_EQ(slot.length, c.size) << c.file;
    EXPECT_EQ(slot.entryAddress, c.entry) << c.file;
    const auto expected = Pattern(c.size, seed++);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), slot.buffer)) << c.file;
  }
}

TEST(KernelImageSlots, EveryMissingFileIsNamedInTheOrderTheFilesAreRead) {
  TempFolder folder;
  CKernelImageSlots slots;
  EXPECT_EQ(slots.Load(folder.Path().string()),
            "Error opening file " + folder.File("calderkrnl.s19") + ", " + folder.File("harrowkrnlu.s19") + ", " +
                folder.File("harrowkrnl.s19") + ", " + folder.File("biselkrnl.s19"));
  for (const auto& c : kFiles) EXPECT_EQ(slots[c.image].buffer, nullptr) << c.file;
}

}  // namespace
