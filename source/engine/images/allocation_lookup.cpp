/*
 * Answers questions about named allocations in a sector list: the address where a name starts, the
 * name that covers an address, the room left from an address to the end of its contiguous run, and
 * a name's total size. Each SectorList form does the work, and each CJobOptions form fetches the
 * list and forwards to it. A missing name or an empty list is logged and thrown, while an address
 * outside every sector is returned as ADDRESS_OUT_OF_RANGE.
 */
#include "engine/images/allocation_lookup.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/core/log_line.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/quillon_exception.h"

namespace {

// The end is computed in 64 bits so that a sector at 0xFFFF0000 of size 0x10000 ends at
// 0x100000000 instead of wrapping to 0.
std::uint64_t EndOf(const SectorEntry& sector) { return std::uint64_t{sector.address} + sector.size; }

}  // namespace

std::uint32_t AllocationAddress(const std::string& name, const SectorList& sectors) {
  for (const auto& sector : sectors.sectors) {
    if (sector.name == name) return sector.address;
  }
  PostLogLine("Error> No allocation for " + name + " in .qlp file");
  throw QUILLON_ERROR;
}

std::uint32_t AllocationAddress(const std::string& name, const CJobOptions& options) {
  return AllocationAddress(name, options.GetSectorList());
}

std::string AllocationNameAt(std::uint32_t address, const SectorList& sectors) {
  std::string name;
  for (const auto& sector : sectors.sectors) {
    // There is no break, so each matching sector overwrites the name, and with overlapping sectors
    // the last one in the list wins.
    if (address >= sector.address && address < EndOf(sector)) name = sector.name;
  }
  return name;
}

std::string AllocationNameAt(std::uint32_t address, const CJobOptions& options) {
  return AllocationNameAt(address, options.GetSectorList());
}

std::uint32_t FlashBaseAddress(const SectorList& sectors) {
  if (sectors.sectors.empty()) {
    PostLogLine("Error> No product is selected");
    throw QUILLON_ERROR;
  }
  return sectors.sectors.front().address;
}

std::uint32_t FlashBaseAddress(const CJobOptions& options) { return FlashBaseAddress(options.GetSectorList()); }

int FindSectorIndex(int& index, std::uint32_t address, const SectorList& sectors) {
  index = -1;
  for (std::size_t i = 0; i < sectors.sectors.size(); ++i) {
    // This relies on the ascending order. With sectors at 0x1000 (size 0x100) and 0x2000, address
    // 0x1800 gives index 0, but it lies past 0x1100, so the gap yields ADDRESS_OUT_OF_RANGE.
    if (sectors.sectors[i].address > address) break;
    index = static_cast<int>(i);
  }
  if (index < 0) return ADDRESS_OUT_OF_RANGE;
  return address < EndOf(sectors.sectors[static_cast<std::size_t>(index)]) ? 0 : ADDRESS_OUT_OF_RANGE;
}

int FindSectorIndex(int& index, std::uint32_t address, const CJobOptions& options) {
  return FindSectorIndex(index, address, options.GetSectorList());
}

int AllocationRemaining(std::uint32_t& length, std::uint32_t address, int& index, const SectorList& sectors) {
  const int result = FindSectorIndex(index, address, sectors);
  if (result != 0) return result;
  const auto& list = sectors.sectors;
  auto i = static_cast<std::size_t>(index);
  std::uint64_t end = EndOf(list[i]);
  const std::string& name = list[i].name;
  // With A at 0x1000 (0x100), A at 0x1100 (0x100) and B at 0x1200, address 0x1080 gives end
  // 0x1200, length 0x180 and index 2.
  for (++i; i < list.size() && list[i].name == name && list[i].address == end; ++i) end = EndOf(list[i]);
  // The clamp keeps a run that reaches 0x100000000 within 32 bits.
  length = static_cast<std::uint32_t>(std::min<std::uint64_t>(end - address, 0xFFFFFFFFu));
  index = static_cast<int>(i);
  return 0;
}

int AllocationRemaining(std::uint32_t& length, std::uint32_t address, int& index, const CJobOptions& options) {
  return AllocationRemaining(length, address, index, options.GetSectorList());
}

std::uint32_t AllocationSize(const std::string& name, const SectorList& sectors) {
  std::uint64_t size = 0;
  for (const auto& sector : sectors.sectors) {
    if (sector.name == name) size += sector.size;
  }
  // The sum is kept in 64 bits and clamped, so many large sectors saturate instead of wrapping.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
}

std::uint32_t AllocationSize(const std::string& name, const CJobOptions& options) {
  return AllocationSize(name, options.GetSectorList());
}
