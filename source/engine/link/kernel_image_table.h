#pragma once
// The one table of flashing-kernel images: for each image its name, its file
// in the working folder, its kernel type number (that of SetKernelImage and
// GetKernelImage), the family code the download server's kernel list gives
// it, and its place in the order in which the core thread reads the files.
// Every list of kernel files, type numbers and family codes is read from
// these rows; the checks below make a missing, doubled or misplaced row a
// compile error.

#include <array>
#include <cstddef>
#include <optional>

#include "engine/core/table_checks.h"

enum class KernelImage { Calder, Harrow, HarrowU, Bisel };

struct KernelImageInfo {
  KernelImage image;
  const char* name;
  const char* fileName;
  int kernelType;          // the number of SetKernelImage and GetKernelImage
  const char* familyCode;  // the kernel list's family code, in lower case
  std::size_t readPlace;   // 0: its file is read first
};

#define QUILLON_KERNEL_IMAGE(image) KernelImage::image, #image
// clang-format off
inline constexpr auto kKernelImages = std::to_array<KernelImageInfo>({
    {QUILLON_KERNEL_IMAGE(Calder), "calderkrnl.s19", 3, "b1", 0},
    {QUILLON_KERNEL_IMAGE(Harrow), "harrowkrnl.s19", 1, "49", 2},
    {QUILLON_KERNEL_IMAGE(HarrowU), "harrowkrnlu.s19", 0, "68", 1},
    {QUILLON_KERNEL_IMAGE(Bisel), "biselkrnl.s19", 2, "69", 3},
});
// clang-format on
#undef QUILLON_KERNEL_IMAGE

inline constexpr std::size_t kKernelImageCount = kKernelImages.size();

// The index of an image's row, and of its place in a per-image array.
constexpr std::size_t KernelImageIndex(KernelImage image) { return static_cast<std::size_t>(image); }

// "calderkrnl.s19", "harrowkrnl.s19", "harrowkrnlu.s19", "biselkrnl.s19".
constexpr const char* KernelImageFileName(KernelImage image) { return kKernelImages[KernelImageIndex(image)].fileName; }

// The image of a kernel type number (0 harrowkrnlu, 1 harrowkrnl, 2
// biselkrnl, 3 calderkrnl); nullopt for other numbers.
constexpr std::optional<KernelImage> KernelImageFromType(int kernelType) {
  for (const auto& row : kKernelImages) {
    if (row.kernelType == kernelType) return row.image;
  }
  return std::nullopt;
}

// The images in the order in which their files are read; an error text that
// names several files names them in this order.
inline constexpr auto kKernelReadOrder = [] {
  std::array<KernelImage, kKernelImageCount> order{};
  for (const auto& row : kKernelImages) order[row.readPlace] = row.image;
  return order;
}();

namespace kernel_image_detail {

// Family codes are compared with a lower-cased code from the kernel list.
consteval bool FamilyCodesInLowerCase() {
  for (const auto& row : kKernelImages) {
    for (const char* c = row.familyCode; *c != '\0'; ++c) {
      if (*c >= 'A' && *c <= 'Z') return false;
    }
  }
  return true;
}

}  // namespace kernel_image_detail

static_assert(kKernelImages.size() == KernelImageIndex(KernelImage::Bisel) + 1,
              "every kernel image has exactly one row");
static_assert(table_checks::RowsAtTheirCodes(kKernelImages, [](const KernelImageInfo& row) { return row.image; }),
              "the rows are in image order, each image once");
static_assert(table_checks::EachNumberBelowCountOnce(kKernelImages,
                                                     [](const KernelImageInfo& row) { return row.kernelType; }),
              "the kernel type numbers 0 to 3 each name one image");
static_assert(table_checks::EachNumberBelowCountOnce(kKernelImages,
                                                     [](const KernelImageInfo& row) { return row.readPlace; }),
              "each image has its own place in the reading order");
static_assert(table_checks::EachTextOnce(kKernelImages, [](const KernelImageInfo& row) { return row.fileName; }),
              "each image has its own file");
static_assert(table_checks::EachTextOnce(kKernelImages, [](const KernelImageInfo& row) { return row.familyCode; }),
              "each image has its own family code");
static_assert(table_checks::EachTextOnce(kKernelImages, [](const KernelImageInfo& row) { return row.name; }),
              "each image has its own name");
static_assert(kernel_image_detail::FamilyCodesInLowerCase(), "the family codes are in lower case");
