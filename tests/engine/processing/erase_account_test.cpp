// The account of what a flash or erase does to each sector: the sectors it
// erases, those erased that get no data, and what a cancel or a failure
// leaves behind, from the progress events the kernel reports.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/core/device_event.h"
#include "engine/processing/erase_account.h"

namespace {

using Kind = EraseAccount::Kind;

// Sectors 0-2 CODE (0x2000 each, from 0x10000), 3-4 CODEPLUG (0x10000 each,
// from 0x20000), 5 DATA.
SectorList Sectors() {
  SectorList list;
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> layout = {{0x10000, 0x2000},  {0x12000, 0x2000},
                                                                       {0x14000, 0x2000},  {0x20000, 0x10000},
                                                                       {0x30000, 0x10000}, {0x40000, 0x10000}};
  const char* names[] = {"CODE", "CODE", "CODE", "CODEPLUG", "CODEPLUG", "DATA"};
  for (std::size_t i = 0; i < layout.size(); ++i)
    list.sectors.push_back(SectorEntry{layout[i].first, layout[i].second, names[i], 0});
  return list;
}

void EraseSectors(CRegionList& erase, const std::vector<std::size_t>& indices) {
  const SectorList list = Sectors();
  for (std::size_t i : indices) erase.Add(list.sectors[i].address, list.sectors[i].size);
}

struct AccountCase {
  const char* name;
  Kind kind;
  std::vector<std::size_t> erased;                  // the erase list, by sector
  std::vector<ImageRegion> image;                   // what is written, in order
  std::vector<std::array<std::int64_t, 3>> events;  // {event, done, total}
  bool cancelled;
  const char* erasingLine;
  const char* unwrittenLine;  // after a good end
  const char* stoppedLine;    // after the cancel or failure
};

class EraseAccountCases : public ::testing::TestWithParam<AccountCase> {};

TEST_P(EraseAccountCases, SaysWhatTheJobDidToEachSector) {
  const AccountCase& c = GetParam();
  CRegionList erase;
  EraseSectors(erase, c.erased);
  CRegionList image;
  for (const ImageRegion& region : c.image) image.Add(region);
  EraseAccount account(c.kind, Sectors(), erase, c.kind == Kind::Erase ? nullptr : &image);
  EXPECT_EQ(account.ErasingLine(), c.erasingLine);
  EXPECT_EQ(account.UnwrittenLine(), c.unwrittenLine);
  for (const auto& [event, done, total] : c.events) account.Progress(static_cast<std::int32_t>(event), done);
  EXPECT_EQ(account.StoppedLine(c.cancelled), c.stoppedLine);
}

constexpr std::int64_t kErase = EVENT_FLASH_ERASE_PROGRESS;
constexpr std::int64_t kWrite = EVENT_FLASH_PROGRESS;

INSTANTIATE_TEST_SUITE_P(
    Cases, EraseAccountCases,
    ::testing::Values(
        // A header in sector 0 of CODE: the whole allocation is erased,
        // sectors 1-2 get nothing; cancelled half way through the writes.
        AccountCase{"CancelledWhileWriting",
                    Kind::Flash,
                    {0, 1, 2},
                    {{0x10000, 0x300, nullptr}},
                    {{kErase, 0, 3},
                     {kErase, 1, 3},
                     {kErase, 2, 3},
                     {kErase, 3, 3},
                     {kWrite, 0, 0x300},
                     {kWrite, 0x100, 0x300}},
                    true,
                    "Erasing sectors 0-2 (CODE)",
                    "Sectors 1-2 were erased and not written: the image holds no data for them",
                    "Flash cancelled: sector 0 was erased and only partly written and sectors 1-2 were erased and "
                    "not written"},
        // Two images over CODE and CODEPLUG; the first is written in full.
        AccountCase{"CancelledAfterTheFirstRegion",
                    Kind::Flash,
                    {0, 1, 2, 3, 4},
                    {{0x10000, 0x6000, nullptr}, {0x30000, 0x100, nullptr}},
                    {{kErase, 5, 5}, {kWrite, 0x6000, 0x6100}},
                    true,
                    "Erasing sectors 0-4 (CODE, CODEPLUG)",
                    "Sector 3 was erased and not written: the image holds no data for it",
                    "Flash cancelled: sectors 0-2 were erased and written in full and sectors 3-4 were erased and "
                    "not written"},
        // Cancelled while the second sector was being erased: the kernel
        // finishes that erase, the third is never sent.
        AccountCase{"CancelledWhileErasing",
                    Kind::Erase,
                    {0, 1, 2},
                    {},
                    {{kErase, 0, 3}, {kErase, 1, 3}, {kErase, 2, 3}},
                    true,
                    "Erasing sectors 0-2 (CODE)",
                    "",
                    "Erase cancelled: sectors 0-1 were erased and sector 2 was not erased"},
        // The radio refused the second erase: it may be erased in part.
        AccountCase{"FailedWhileErasing",
                    Kind::Flash,
                    {0, 1, 2},
                    {{0x10000, 0x6000, nullptr}},
                    {{kErase, 0, 3}, {kErase, 1, 3}, {kErase, 2, 3}},
                    false,
                    "Erasing sectors 0-2 (CODE)",
                    "",
                    "Flash failed: sector 0 was erased and not written, sector 1 was erased in part or in full and "
                    "not written and sector 2 was not erased"},
        // Nothing reached the radio (the link never came up).
        AccountCase{"CancelledBeforeAnything",
                    Kind::Flash,
                    {0, 1, 2},
                    {{0x10000, 0x300, nullptr}},
                    {},
                    true,
                    "Erasing sectors 0-2 (CODE)",
                    "Sectors 1-2 were erased and not written: the image holds no data for them",
                    "Flash cancelled before any sector was erased or written: the radio is unchanged"},
        // No erase (auto erase off, nothing selected): written over.
        AccountCase{"WrittenWithoutErase",
                    Kind::Flash,
                    {},
                    {{0x40000, 0x200, nullptr}},
                    {{kWrite, 0x100, 0x200}},
                    false,
                    "",
                    "",
                    "Flash failed: sector 5 was only partly written (not erased)"},
        // Smart flash: erases are queued, streamed bytes may wait in the
        // kernel's buffer.
        AccountCase{"SmartFlashCancelledWhileStreaming",
                    Kind::SmartFlash,
                    {0, 1, 2},
                    {{0x10000, 0x2000, nullptr}, {0x12000, 0x2000, nullptr}},
                    {{EVENT_SMART_FLASH_ERASING, 0, 3},
                     {EVENT_SMART_FLASH_ERASING, 1, 3},
                     {EVENT_SMART_FLASH_ERASING, 2, 3},
                     {EVENT_SMART_FLASH_STREAMING, 0x3000, 0x4000}},
                    true,
                    "Erasing sectors 0-2 (CODE)",
                    "Sector 2 was erased and not written: the image holds no data for it",
                    "Smart Flash cancelled: sector 0 was erased and written in part or in full, sector 1 was erased "
                    "and only partly written and sector 2 was erased in part or in full and not written"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SectorNumbers, JoinsRunsOfSectors) {
  EXPECT_EQ(SectorNumbers({8}), "sector 8");
  EXPECT_EQ(SectorNumbers({17, 8, 16}), "sectors 8, 16-17");
  EXPECT_EQ(SectorNumbers({1, 2, 3, 5, 7, 8}), "sectors 1-3, 5, 7-8");
}

}  // namespace
