/*
 * Simulates a flash chip as a byte array that starts erased to 0xFF and is cut into sectors by a
 * layout of equal-sized sector groups. Erase refills whole sectors with 0xFF. Program can only
 * clear bits, because it ANDs new data into the cells, so writing over bytes that are not erased
 * ends in a verify failure. Both check sector protection and an injected FlashFault before they
 * change any cell. Failures come back as FlashError values whose details hold a big-endian address
 * or sector number, sometimes followed by a chip status byte.
 */
#include "radiosim/flash_memory.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace radiosim {
namespace {

constexpr std::uint8_t kErased = 0xFF;
// Caps the total size that ParseSectorLayout accepts at 256 MiB, which keeps the cell array and
// every address within 32 bits.
constexpr std::uint64_t kLargestFlash = 256ull << 20;

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Most significant byte first: 0x12345678 is appended as 12 34 56 78.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Only the low 16 bits survive, so sector 0x10203 is written as 02 03.
void PutBe16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// A K or k suffix multiplies by 1024 and M or m by 1048576, so "64K" gives 65536. Base 0 lets the
// digits be decimal, 0x hex or leading-zero octal.
std::optional<std::uint64_t> ParseSize(std::string text) {
  std::uint64_t unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = 1024;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = 1024 * 1024;
  if (unit != 1) text.pop_back();
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  // Any character left after the number rejects the text. A leading minus is rejected because
  // strtoull would otherwise accept it and wrap the value.
  if (end == nullptr || *end != '\0' || text[0] == '-') return std::nullopt;
  return value * unit;
}

}  // namespace

// The details are exactly four bytes: the big-endian address.
FlashError AddressError(std::uint16_t word, std::uint32_t address) {
  FlashError error{word, {}};
  PutBe32(error.details, address);
  return error;
}

// Five bytes of details: the address, then the chip status.
FlashError AddressStatusError(std::uint16_t word, std::uint32_t address, std::uint8_t chipStatus) {
  FlashError error = AddressError(word, address);
  error.details.push_back(chipStatus);
  return error;
}

// Two bytes of details: the sector number.
FlashError SectorError(std::uint16_t word, std::uint32_t sector) {
  FlashError error{word, {}};
  PutBe16(error.details, sector);
  return error;
}

FlashError SectorStatusError(std::uint16_t word, std::uint32_t sector, std::uint8_t chipStatus) {
  FlashError error = SectorError(word, sector);
  error.details.push_back(chipStatus);
  return error;
}

// Sectors are laid end to end from base in layout order, so the sector list is sorted by address,
// which SectorAt's binary search needs. The running address is 64-bit so the sum cannot wrap
// before the cells are sized.
FlashMemory::FlashMemory(std::uint32_t base, const std::vector<SectorGroup>& layout) : base_(base) {
  std::uint64_t at = base;
  for (const auto& group : layout) {
    for (std::uint32_t i = 0; i < group.count; ++i) {
      sectors_.push_back({static_cast<std::uint32_t>(at), group.size});
      at += group.size;
    }
  }
  protected_.assign(sectors_.size(), false);
  cells_.assign(static_cast<std::size_t>(at - base), kErased);
}

// upper_bound finds the first sector that starts above the address, and the one before it is the
// only candidate. Example: sectors 0x1000 and 0x2000, each 0x1000 long; 0x1800 lands in sector 0
// because 0x800 < 0x1000. Addresses below the first sector or past the last one give nullopt.
std::optional<std::size_t> FlashMemory::SectorAt(std::uint32_t address) const {
  auto after = std::upper_bound(sectors_.begin(), sectors_.end(), address,
                                [](std::uint32_t a, const FlashSector& s) { return a < s.address; });
  if (after == sectors_.begin()) return std::nullopt;
  const auto& sector = *(after - 1);
  if (address - sector.address >= sector.size) return std::nullopt;
  return static_cast<std::size_t>(after - 1 - sectors_.begin());
}

// The end is summed in 64 bits so that address plus length cannot wrap past 4 GiB. A zero length
// at the very end still counts as contained.
bool FlashMemory::Contains(std::uint32_t address, std::uint32_t length) const {
  if (address < base_) return false;
  const std::uint64_t end = static_cast<std::uint64_t>(address) + length;
  return end <= static_cast<std::uint64_t>(base_) + cells_.size();
}

// An index past the last sector is ignored.
void FlashMemory::SetProtected(std::size_t sector, bool on) {
  if (sector < protected_.size()) protected_[sector] = on;
}

bool FlashMemory::IsProtected(std::size_t sector) const { return sector < protected_.size() && protected_[sector]; }

// first must be exactly a sector start, but last may be any address inside the final sector, and
// the whole final sector is erased. The checks run in a fixed order: reversed range, unknown
// first, not on a boundary, unknown last, protection, then the EraseFailure fault. Cells change
// only if every check passes. An unknown sector is reported with the sector count, not the
// address.
std::optional<FlashError> FlashMemory::Erase(std::uint32_t first, std::uint32_t last, FlashFault fault) {
  if (last < first) return SectorStatusError(kStatusInvalidSequence, 0, kChipReady);
  const auto firstSector = SectorAt(first);
  if (!firstSector) return SectorError(kStatusNoSuchSector, static_cast<std::uint32_t>(sectors_.size()));
  if (sectors_[*firstSector].address != first) return AddressError(kStatusNotSectorBoundary, first);
  const auto lastSector = SectorAt(last);
  if (!lastSector) return SectorError(kStatusNoSuchSector, static_cast<std::uint32_t>(sectors_.size()));
  // Under the ProtectedSector fault the loop returns on its first pass, so it reports the range's
  // first sector.
  for (std::size_t s = *firstSector; s <= *lastSector; ++s)
    if (protected_[s] || fault == FlashFault::ProtectedSector)
      return SectorStatusError(kStatusEraseProtected, static_cast<std::uint32_t>(s), kChipProtected);
  if (fault == FlashFault::EraseFailure)
    return SectorStatusError(kStatusEraseFailed, static_cast<std::uint32_t>(*firstSector), kChipEraseError);
  const auto& from = sectors_[*firstSector];
  const auto& to = sectors_[*lastSector];
  // Covers the span from the first sector's start to the end of the last sector.
  std::fill(cells_.begin() + static_cast<long>(Offset(from.address)),
            cells_.begin() + static_cast<long>(Offset(to.address) + to.size), kErased);
  return std::nullopt;
}

// Empty data succeeds with no checks at all. For an out-of-range write, the reported address is
// the address itself when it lies below base_, otherwise the greater of the address and base_ +
// Size().
std::optional<FlashError> FlashMemory::Program(std::uint32_t address, std::span<const std::uint8_t> data,
                                               FlashFault fault) {
  if (data.empty()) return std::nullopt;
  const auto length = static_cast<std::uint32_t>(data.size());
  if (!Contains(address, length)) {
    const std::uint32_t outside = address < base_ ? address : std::max(address, base_ + Size());
    return AddressStatusError(kStatusWriteFailed, outside, kChipProgramError);
  }
  // Each step jumps to the start of the next sector, so each sector the range touches is checked
  // once. The dereference holds because Contains passed and the sectors cover the cells without
  // gaps.
  for (std::uint32_t at = address; at - address < length;) {
    const auto sector = *SectorAt(at);
    if (protected_[sector] || fault == FlashFault::ProtectedSector)
      return AddressStatusError(kStatusProgramProtected, at, kChipProtected);
    at = sectors_[sector].address + sectors_[sector].size;
  }
  if (fault == FlashFault::ProgramFailure) return AddressStatusError(kStatusWriteFailed, address, kChipProgramError);
  auto cell = cells_.begin() + static_cast<long>(Offset(address));
  std::optional<std::uint32_t> mismatch;
  // Bits only go from 1 to 0. For example, a cell of 0xF0 given 0x0F becomes 0x00 and mismatches.
  // Every byte is still written, and only the first mismatch address is kept.
  for (std::uint32_t i = 0; i < length; ++i, ++cell) {
    *cell = static_cast<std::uint8_t>(*cell & data[i]);
    if (*cell != data[i] && !mismatch) mismatch = address + i;
  }
  // The VerifyError fault reports the start address, but only when no real mismatch was found.
  if (fault == FlashFault::VerifyError && !mismatch) mismatch = address;
  if (mismatch) return AddressError(kStatusVerifyFailed, *mismatch);
  return std::nullopt;
}

std::optional<FlashError> FlashMemory::Read(std::uint32_t address, std::uint32_t length,
                                            std::vector<std::uint8_t>& out) const {
  if (!Contains(address, length)) return AddressError(kStatusReadFailed, address);
  out = Contents(address, length);
  return std::nullopt;
}

// Copies bytes as they are, ignoring protection and the bit-clearing rule. It fails only on range.
bool FlashMemory::Load(std::uint32_t address, std::span<const std::uint8_t> data) {
  if (!Contains(address, static_cast<std::uint32_t>(data.size()))) return false;
  std::copy(data.begin(), data.end(), cells_.begin() + static_cast<long>(Offset(address)));
  return true;
}

std::vector<std::uint8_t> FlashMemory::Contents(std::uint32_t address, std::uint32_t length) const {
  // An out-of-range request gives the same empty vector as a zero-length one.
  if (!Contains(address, length)) return {};
  const auto from = cells_.begin() + static_cast<long>(Offset(address));
  return std::vector<std::uint8_t>(from, from + length);
}

// Items are separated by commas and each reads size x count, for example "0x10000x4" for four
// 65536-byte sectors. The count is decimal. A trailing comma is refused up front, because getline
// would silently drop the empty last item.
std::optional<std::vector<SectorGroup>> ParseSectorLayout(const std::string& text) {
  if (text.empty() || text.back() == ',') return std::nullopt;
  std::vector<SectorGroup> layout;
  std::uint64_t total = 0;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    // When an item begins with "0x", the search starts after that prefix so its x is not taken as
    // the separator.
    const auto x = item.find('x', item.compare(0, 2, "0x") == 0 ? 2 : 0);
    if (x == std::string::npos) return std::nullopt;
    const auto size = ParseSize(item.substr(0, x));
    char* end = nullptr;
    const std::string countText = item.substr(x + 1);
    const unsigned long count = std::strtoul(countText.c_str(), &end, 10);
    if (!size || *size == 0 || countText.empty() || *end != '\0' || count == 0) return std::nullopt;
    total += *size * count;
    // The running total is checked after each item, so the first group that pushes it over the cap
    // rejects the whole layout.
    if (total > kLargestFlash) return std::nullopt;
    layout.push_back({static_cast<std::uint32_t>(*size), static_cast<std::uint32_t>(count)});
  }
  if (layout.empty()) return std::nullopt;
  return layout;
}

}  // namespace radiosim
