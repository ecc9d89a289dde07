#pragma once
// The four flashing-kernel images as a device object holds them, named by
// their image wherever they are stored or passed, so no list order can mix
// them up. The images, their files and their numbers are those of
// kernel_image_table.h.

#include <array>
#include <cstdint>

#include "engine/link/kernel_image_table.h"

// One kernel image as the device object holds it: a pointer into a
// registry buffer, its length, and where it goes in the radio's RAM.
struct KernelImageSlot {
  const std::uint8_t* image = nullptr;
  std::uint32_t length = 0;
  std::uint32_t loadAddress = 0;
};

// The four slots, reached only by image name.
class KernelImageSet {
 public:
  KernelImageSlot& operator[](KernelImage image) { return slots_[KernelImageIndex(image)]; }
  const KernelImageSlot& operator[](KernelImage image) const { return slots_[KernelImageIndex(image)]; }

 private:
  std::array<KernelImageSlot, kKernelImageCount> slots_{};
};
