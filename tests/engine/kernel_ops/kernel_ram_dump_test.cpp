// The RAM dump through the radio's running firmware on a pseudo-terminal:
// every announced region read whole, the dump file's layout, and the
// firmware's refusals and bad replies in their named errors.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/buffer_registry.h"
#include "engine/core/file_save_request.h"
#include "engine/core/region_list.h"
#include "engine/images/file_save_workers.h"
#include "ops_fixture.h"
#include "platform/temp_folder.h"

namespace {

using radiosim::Fault;
using radiosim::FaultKind;
using Bytes = std::vector<std::uint8_t>;

// Dumps the radio's RAM through its running firmware, then checks the regions read, the saved dump
// file and the failures. RamDumpTest serves a simulator that powers on in its firmware, optionally
// with given RAM regions, and gives each test a fresh region list. Each test starts the dump
// inline, then compares the list with the simulator's RAM, the recorded events and the buffer
// registry. The parametrized cases queue one fault per run. Each expects the named error, an
// emptied list, no leftover buffers and the text a station reads.
class RamDumpTest : public KernelOpsSerial {
 protected:
  void ServeFirmware(std::vector<radiosim::RamRegionSpec> regions = {}) {
    radiosim::RadioConfig config;
    config.powerOn = radiosim::PowerOnState::Firmware;
    // An empty argument keeps the simulator's own RAM regions.
    if (!regions.empty()) config.ramRegions = std::move(regions);
    Serve(config);
    list_ = MakeRegionList();
  }
  // Copies an entry's buffer into bytes so it can be compared with the simulator's RAM.
  Bytes Read(const ImageRegion& region) const { return Bytes(region.buffer, region.buffer + region.length); }

  RegionListPtr list_;
};

TEST_F(RamDumpTest, EveryAnnouncedRegionIsReadWhole) {
  ServeFirmware();
  // A buffer from the registry stands in the list before the dump, to check that the dump releases
  // what the list held.
  std::uint8_t* stale = GetBufferRegistry().Allocate(16);
  list_->Add(0x42, 16, stale);  // what an earlier dump left: freed, not kept
  ASSERT_EQ(kernel_->StartRamDump(list_.get(), kRunInline), 0);
  const auto regions = radio_->radio().RamRegions();
  // The dump replaces the list with one entry per announced region, in the radio's order.
  ASSERT_EQ(list_->Count(), regions.size());
  std::int32_t total = 0;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    EXPECT_EQ((*list_)[i].address, regions[i].start);
    ASSERT_EQ((*list_)[i].length, regions[i].size);
    EXPECT_EQ(Read((*list_)[i]), radio_->radio().GetRam(regions[i].start, regions[i].size));
    total += static_cast<std::int32_t>(regions[i].size);
  }
  // A reference count of zero means the dump freed the stale buffer instead of keeping it.
  EXPECT_EQ(GetBufferRegistry().ReferenceCount(stale), 0);
  const auto events = recorder_.Events();
  EXPECT_EQ(events.back().code, EVENT_RAM_DUMP_DONE);
  const auto progress = EventsWithCode(events, EVENT_RAM_DUMP_PROGRESS);
  ASSERT_GE(progress.size(), 2u);
  // The first progress event carries a total of 0, and the second carries the sum of all region
  // sizes. The last event's argument reaches that sum, so progress counts bytes.
  EXPECT_EQ(progress[0].total, 0);
  EXPECT_EQ(progress[1].total, total);
  EXPECT_EQ(progress.back().argument, total);
  EXPECT_EQ(radio_->radio().RamDumpsAnnounced(), 1);
  EXPECT_EQ(radio_->radio().Downloads().size(), 0u);  // no kernel involved
}

TEST_F(RamDumpTest, DumpFileHoldsEachRegionAfterItsAddressAndLength) {
  // Two small regions, 0x300 and 0x40 bytes, let the whole file layout be written out byte by
  // byte.
  ServeFirmware({{0x00100000, 0x300}, {0x00200000, 0x40}});
  ASSERT_EQ(kernel_->StartRamDump(list_.get(), kRunInline), 0);
  const std::string folder = platform::MakeTemporaryFolder("quillon-ramdump-");
  ASSERT_FALSE(folder.empty());
  auto request = std::make_unique<FileSaveRequest>();
  request->device = kernel_->Device();
  request->outputFileName = folder + "/dump.ram";
  request->data = ShareRegionList(*list_);
  BinarySaveWorker(std::move(request));
  std::ifstream in(folder + "/dump.ram", std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each region is preceded by its start address and its length, four bytes each, most significant
  // byte first: 0x00100000 and 0x300 for the first region.
  Bytes expected{0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00};
  const Bytes first = radio_->radio().GetRam(0x00100000, 0x300);
  expected.insert(expected.end(), first.begin(), first.end());
  const Bytes secondHead{0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};
  expected.insert(expected.end(), secondHead.begin(), secondHead.end());
  const Bytes second = radio_->radio().GetRam(0x00200000, 0x40);
  expected.insert(expected.end(), second.begin(), second.end());
  // Two 8-byte heads plus 0x300 and 0x40 bytes of data.
  EXPECT_EQ(file.size(), 16u + 0x300 + 0x40);
  EXPECT_EQ(file, expected);
  std::error_code ec;
  // The error_code overload of remove_all reports failure through ec instead of throwing.
  std::filesystem::remove_all(folder, ec);
}

TEST_F(RamDumpTest, FourRegionsWithoutAFourthAnswerAreDumpedAsTwo) {
  ServeFirmware({{0x00100000, 0x100}, {0x00200000, 0x80}, {0x00300000, 0x80}, {0x00400000, 0x80}});
  // With a region request refused part way, the dump still returns 0 and keeps only the regions
  // already answered.
  radio_->radio().AddFault(Fault{FaultKind::RefusedRegion, 1, 0x3203});
  ASSERT_EQ(kernel_->StartRamDump(list_.get(), kRunInline), 0);
  ASSERT_EQ(list_->Count(), 2u);
  // The second kept entry is the region at 0x00200000, so the regions kept are the first two, in
  // order.
  EXPECT_EQ((*list_)[1].address, 0x00200000u);
}

// One fault case: its printed name, the fault kind, the value passed as the Fault's third field,
// the error expected and the failure text.
struct RamFault {
  const char* name;
  FaultKind kind;
  int request;
  int error;
  const char* text;  // what a station reads
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const RamFault& c, std::ostream* os) { *os << c.name; }

class RamDumpFaults : public RamDumpTest, public ::testing::WithParamInterface<RamFault> {};

TEST_P(RamDumpFaults, EndInTheNamedErrorAndKeepNoHalfRegion) {
  const auto& c = GetParam();
  ServeFirmware();
  radio_->radio().AddFault(Fault{c.kind, 1, c.request});
  // The registry size is taken before the start; the same size after the failure shows that no
  // buffer of a half-read region was kept.
  const auto before = GetBufferRegistry().Size();
  EXPECT_EQ(kernel_->StartRamDump(list_.get(), kRunInline), c.error);
  const auto& closing = Closing();
  EXPECT_EQ(closing.code, EVENT_RAM_DUMP_FAILED);
  EXPECT_EQ(closing.argument, c.error);
  EXPECT_TRUE(list_->Empty());
  EXPECT_EQ(GetBufferRegistry().Size(), before);
  // A failed read reports the span it asked for: 0x00100000 to 0x00100000 + 511, which is 512
  // bytes and the same range as in the case's text.
  if (c.error == RAM_DUMP_BAD_READ) {
    EXPECT_EQ(kernel_->GetErrorDetails().detail1, 0x00100000u);
    EXPECT_EQ(kernel_->GetErrorDetails().detail2, 0x00100000u + 511);
  }
  EXPECT_EQ(FailureText(*kernel_, c.error), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RamDumpFaults,
    ::testing::Values(RamFault{"RefusedRegion", FaultKind::RefusedRegion, 0x3200, RAM_DUMP_UNEXPECTED_REPLY,
                               "RAM dump refused: the radio declined to tell its RAM regions"},
                      RamFault{"OversizedRegion", FaultKind::OversizedRegion, 0x3200, RAM_DUMP_BAD_REPLY,
                               "RAM dump failed: the radio's answer about its RAM regions was not understood"},
                      RamFault{"RefusedRead", FaultKind::RefusedRegion, 0x3300, RAM_DUMP_BAD_READ,
                               "RAM dump read failed: no valid data from the radio for RAM 0x00100000 to 0x001001FF"},
                      RamFault{"WrongReadLength", FaultKind::WrongReadLength, 0x3300, RAM_DUMP_BAD_READ,
                               "RAM dump read failed: no valid data from the radio for RAM 0x00100000 to 0x001001FF"}));

TEST_F(RamDumpTest, CancelStopsAfterTheCurrentRead) {
  ServeFirmware();
  // Cancels at the progress event whose argument is 1024.
  CancelAt([](const DeviceEvent& e) { return e.eventCode == EVENT_RAM_DUMP_PROGRESS && e.argument == 1024; });
  EXPECT_EQ(kernel_->StartRamDump(list_.get(), kRunInline), KERNEL_ERROR_CANCELLED);
  EXPECT_EQ(Closing().code, EVENT_RAM_DUMP_CANCELLED);
  EXPECT_TRUE(list_->Empty());
  // Exactly two counted requests went out, so no further read is sent after the cancel.
  EXPECT_EQ(radio_->transcript().Count("firmware request 33"), 2u);
}

}  // namespace
