#include "shell/update/update_read_back.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "shell/requests/job_building.h"
#include "shell/requests/sector_merge.h"

namespace {

constexpr std::array<std::size_t, 4> kCodePositions{8, 60, 61, 62};

bool IsCodePosition(std::size_t index) {
  for (std::size_t p : kCodePositions) {
    if (p == index) return true;
  }
  return false;
}

// The types that the update's images are written into.
bool IsUpdateType(const std::string& name) { return name == "CODE" || name == "CODEPLUG" || name == "LANGUAGE"; }

// The sector that tells this radio from another: the first one of a type
// that no update image is written into and that is not the boot loader's
// (the same on every radio), else the first boot sector; none when every
// sector takes an update.
std::optional<std::size_t> IdentitySector(const SectorList& selection) {
  std::optional<std::size_t> boot;
  for (std::size_t i = 0; i < selection.sectors.size(); ++i) {
    const std::string& name = selection.sectors[i].name;
    if (IsUpdateType(name)) continue;
    if (name != "BOOT") return i;
    if (!boot) boot = i;
  }
  return boot;
}

}  // namespace

void MarkUpdateSectors(SectorList& selection) {
  for (std::size_t i = 0; i < selection.sectors.size(); ++i) {
    SectorEntry& sector = selection.sectors[i];
    if ((sector.name == "CODE" && IsCodePosition(i)) || sector.name == "CODEPLUG") sector.selected = 1;
  }
  if (const auto identity = IdentitySector(selection)) selection.sectors[*identity].selected = 1;
}

std::unique_ptr<ReadBackPayload> BuildUpdateReadBack(SectorList selection) {
  MarkUpdateSectors(selection);
  auto payload = std::make_unique<ReadBackPayload>();
  payload->regions = MakeRegionList();
  MergeSelectedSectors(*payload->regions, selection);
  payload->outputAddress = kUpdateReadBackOutputAddress;
  payload->readBaseAddress = payload->regions->Empty() ? 0 : (*payload->regions)[0].address;
  payload->reserved = 0;
  payload->recordLength = kUpdateReadBackRecordLength;
  payload->outputFileName = kUpdateReadBackFile;
  payload->options = *CopySettingsOptions(selection);
  payload->startsUpdateFlash = true;
  return payload;
}
