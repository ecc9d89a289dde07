#pragma once
// What makes sure a Retry finishes an interrupted update on the radio it
// began on: a digest of the read-back's bytes in the sectors that the
// update does not touch (an allocation that an image is written into is
// erased whole, so every sector of such a type is touched). The same
// sectors of another radio read back otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/sector_list.h"

struct RadioFingerprint {
  // The ranges digested, first and last address of each.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  std::uint64_t digest = 0;

  bool operator==(const RadioFingerprint&) const = default;
};

// The sectors of the list that no image touches: those whose type is not
// the type of a sector holding a byte of one of the images (S-record files).
std::vector<std::pair<std::uint32_t, std::uint32_t>> UntouchedRanges(const SectorList& sectors,
                                                                     const std::vector<std::string>& images);

// The digest of the read-back file's bytes inside the ranges, over the
// ranges it holds bytes of (all of them when it holds none); none when the
// file cannot be read or there are no ranges.
std::optional<RadioFingerprint> FingerprintOf(const std::string& readBackFile,
                                              const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges);

// "0x10012000-0x10013FFF,..." and back.
std::string RangesText(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges);
std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> ParseRangesText(const std::string& text);
