#pragma once
// The one table of chip families: for each family its number, its name and
// the processor name of the product file that selects it. The family selects
// the flashing kernel (kernel_route.h); ChipFamilyFromName reads these rows.

#include <array>
#include <cstddef>

#include "engine/core/table_checks.h"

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

static_assert(kChipFamilies.size() == CHIP_FAMILY_CALDER + 1, "every chip family has exactly one row");
static_assert(table_checks::RowsAtTheirCodes(kChipFamilies), "the rows are in family order, each family once");
