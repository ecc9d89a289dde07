/*
 * Finds the flash sectors that none of an update's images touches and digests what a read-back
 * holds in them, so two read-backs can be compared to tell whether they came from the same radio.
 * UntouchedRanges reads each image's data records, marks every sector type hit by a record's first
 * or last byte, and returns the other sectors as inclusive address ranges. FingerprintOf takes
 * such ranges, hashes each read-back byte inside them together with its address, and records which
 * ranges held any byte. RangesText and ParseRangesText turn a range list into text and back.
 */
#include "shell/update/radio_fingerprint.h"

#include <set>
#include <sstream>

#include "shell/update/srecord_lines.h"

namespace {

// Offset basis and prime of 64-bit FNV-1a; each Mix is one xor-then-multiply step, wrapping modulo
// 2^64.
constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

void Mix(std::uint64_t& digest, std::uint8_t byte) {
  digest ^= byte;
  digest *= kFnvPrime;
}

// Bytes go in most significant first, so 0x10012000 mixes 0x10, 0x01, 0x20, 0x00.
void MixWord(std::uint64_t& digest, std::uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) Mix(digest, static_cast<std::uint8_t>(word >> shift));
}

// The range holding the address, or ranges.size().
std::size_t RangeOf(std::uint32_t address, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
  // Both ends are inclusive, and the first match wins when ranges overlap.
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (address >= ranges[i].first && address <= ranges[i].second) return i;
  }
  return ranges.size();
}

const SectorEntry* SectorAt(const SectorList& sectors, std::uint32_t address) {
  for (const SectorEntry& sector : sectors.sectors) {
    // Subtracting rather than adding size cannot overflow near the top of the address space; a
    // sector of size 0 never matches.
    if (address >= sector.address && address - sector.address < sector.size) return &sector;
  }
  return nullptr;
}

// The data bytes of an S3 record with their addresses.
template <typename Visit>
void ForEachByte(const CSRecordLines& lines, std::size_t index, Visit visit) {
  const auto address = lines.Address(index);
  const auto length = lines.DataLength(index);
  if (!address || !length) return;
  // Two hex characters per data byte; a trailing odd character is ignored.
  const std::string data = lines.DataText(index, 0, *length * 2);
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto byte = ParseHex(data.substr(i, 2));
    // A pair that does not parse is skipped, but i still advances, so the bytes after it keep
    // their own addresses.
    if (byte) visit(*address + static_cast<std::uint32_t>(i / 2), static_cast<std::uint8_t>(*byte));
  }
}

}  // namespace

std::vector<std::pair<std::uint32_t, std::uint32_t>> UntouchedRanges(const SectorList& sectors,
                                                                     const std::vector<std::string>& images) {
  // Keyed by sector name because an allocation written by an image is erased whole, so every
  // sector of that type counts as touched.
  std::set<std::string> touchedTypes;
  for (const std::string& image : images) {
    CSRecordLines lines;
    if (!lines.Load(image)) continue;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
      if (!lines.IsDataRecord(i)) continue;
      const auto address = lines.Address(i);
      const auto length = lines.DataLength(i);
      // A zero length would make *length - 1 wrap around.
      if (!address || !length || *length == 0) continue;
      // For a record at 0x10012000 with 16 bytes, the sectors of 0x10012000 and 0x1001200F are
      // checked.
      for (std::uint32_t at : {*address, *address + static_cast<std::uint32_t>(*length - 1)}) {
        if (const SectorEntry* sector = SectorAt(sectors, at)) touchedTypes.insert(sector->name);
      }
    }
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  for (const SectorEntry& sector : sectors.sectors) {
    // A size of 0 would make size - 1 wrap around.
    if (sector.size == 0 || touchedTypes.count(sector.name) > 0) continue;
    // Address 0x10012000 with size 0x2000 gives the range 0x10012000-0x10013FFF.
    ranges.emplace_back(sector.address, sector.address + (sector.size - 1));
  }
  return ranges;
}

std::optional<RadioFingerprint> FingerprintOf(const std::string& readBackFile,
                                              const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
  CSRecordLines lines;
  if (ranges.empty() || !lines.Load(readBackFile)) return std::nullopt;
  RadioFingerprint fingerprint;
  fingerprint.digest = kFnvOffset;
  // One flag per range, set when the read-back holds any byte inside it.
  std::vector<bool> read(ranges.size(), false);
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    if (!lines.IsDataRecord(i)) continue;
    ForEachByte(lines, i, [&](std::uint32_t address, std::uint8_t byte) {
      const std::size_t range = RangeOf(address, ranges);
      if (range == ranges.size()) return;
      read[range] = true;
      // Mixing the address with the byte makes equal bytes at different places give different
      // digests; records are mixed in file order.
      MixWord(fingerprint.digest, address);
      Mix(fingerprint.digest, byte);
    });
  }
  // The ranges the read-back holds; a read-back that left them all out
  // (erased flash it skips) has the digest of nothing over all of them.
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (read[i]) fingerprint.ranges.push_back(ranges[i]);
  }
  if (fingerprint.ranges.empty()) fingerprint.ranges = ranges;
  return fingerprint;
}

std::string RangesText(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
  std::string text;
  // Ranges are joined with commas; an empty list gives an empty string.
  for (const auto& [first, last] : ranges) text += (text.empty() ? "0x" : ",0x") + Hex8(first) + "-0x" + Hex8(last);
  return text;
}

std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> ParseRangesText(const std::string& text) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  std::stringstream in(text);
  // Empty text yields an empty list rather than none.
  for (std::string item; std::getline(in, item, ',');) {
    const auto dash = item.find('-');
    // Each item must be exactly 21 characters: "0x", eight hex digits, a dash, "0x", eight hex
    // digits.
    if (dash == std::string::npos || item.size() != 21 || item.compare(0, 2, "0x") != 0 ||
        item.compare(dash + 1, 2, "0x") != 0)
      return std::nullopt;
    const auto first = ParseHex(item.substr(2, 8));
    const auto last = ParseHex(item.substr(dash + 3, 8));
    // A reversed range makes the whole text invalid.
    if (!first || !last || *last < *first) return std::nullopt;
    ranges.emplace_back(*first, *last);
  }
  return ranges;
}
