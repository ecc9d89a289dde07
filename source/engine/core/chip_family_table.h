#pragma once
// The one table of chip families: for each family its number, its name and
// the processor name of the product file that selects it. The family selects
// the flashing kernel (kernel_route.h); ChipFamilyFromName reads these rows.

#include <array>
#include <cstddef>

inline constexpr int CHIP_FAMILY_UNKNOWN = 0;
inline constexpr int CHIP_FAMILY_HARROW = 1;
inline constexpr int CHIP_FAMILY_BISEL = 2;
inline constexpr int CHIP_FAMILY_CALDER = 3;

struct ChipFamily {
  int code;
  const char* name;
  const char* processorName;  // null: no processor name selects it
};

#define QUILLON_CHIP_FAMILY(code) code, #code
inline constexpr auto kChipFamilies = std::to_array<ChipFamily>({
    {QUILLON_CHIP_FAMILY(CHIP_FAMILY_UNKNOWN), nullptr},
    {QUILLON_CHIP_FAMILY(CHIP_FAMILY_HARROW), "HARROW"},
    {QUILLON_CHIP_FAMILY(CHIP_FAMILY_BISEL), "BISEL"},
    {QUILLON_CHIP_FAMILY(CHIP_FAMILY_CALDER), "CALDER"},
});
#undef QUILLON_CHIP_FAMILY

namespace chip_family_detail {

// Each family's row at its own index: in order, each number once.
consteval bool RowsInCodeOrder() {
  for (std::size_t i = 0; i < kChipFamilies.size(); ++i) {
    if (kChipFamilies[i].code != static_cast<int>(i)) return false;
  }
  return true;
}

}  // namespace chip_family_detail

static_assert(kChipFamilies.size() == CHIP_FAMILY_CALDER + 1, "every chip family has exactly one row");
static_assert(chip_family_detail::RowsInCodeOrder(), "the rows are in family order, each family once");
