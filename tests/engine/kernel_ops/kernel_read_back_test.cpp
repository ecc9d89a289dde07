// The reverse flash in its plain, run-coded and data-area forms against
// the simulated radio on a pseudo-terminal: what is read equals the
// radio's flash, in the block sizes of the link, and the radio's bad
// replies end in their named errors.

#include "engine/link/kernel_read_back.h"
#include "engine/core/buffer_registry.h"
#include "engine/core/region_list.h"
#include "ops_fixture.h"

namespace {

using radiosim::Fault;
using radiosim::FaultKind;
using Bytes = std::vector<std::uint8_t>;

// Reads flash back from a simulated radio that runs its kernel on a pseudo-terminal, in plain,
// run-coded and data-area form. ReadBackTest fills four sectors from kSector with a pattern and
// gives each test a fresh region list. A test adds the entries to read, starts the reverse flash
// inline, and compares each entry's buffer with the radio's flash, the requests sent and the
// events recorded. Faults on the simulator make replies short, refused, dropped or late, and the
// parametrized cases expect the named error for each. FdiReadBack adds a data area of four units;
// an entry covering a whole unit is read as that unit's used parts only.
constexpr std::uint32_t kSector = 0x10000;

class ReadBackTest : public KernelOpsSerial {
 protected:
  void SetUp() override {
    ServeRunningKernel();
    flash_ = Pattern(4 * kSector, 7);
    // The pattern covers kSector up to 5 * kSector, so reads inside that span compare against
    // known bytes.
    ASSERT_TRUE(radio_->radio().SetFlash(kSector, flash_));
    list_ = MakeRegionList();
  }
  Bytes Read(const ImageRegion& region) const { return Bytes(region.buffer, region.buffer + region.length); }
  // Reads the radio's flash directly, without the kernel, as the reference a read-back must equal.
  Bytes Flash(std::uint32_t address, std::uint32_t length) { return radio_->radio().GetFlash(address, length); }

  Bytes flash_;
  RegionListPtr list_;
};

TEST_F(ReadBackTest, RegionsReadEqualTheFlash) {
  // Starting 5 bytes into the sector puts the read off a block boundary.
  list_->Add(kSector + 5, 3000);
  list_->Add(2 * kSector, kSector);  // holds runs of 0xFF, read run-coded
  ASSERT_EQ(kernel_->StartReverseFlash(list_.get(), kRunInline), 0);
  for (const auto& region : *list_) {
    ASSERT_NE(region.buffer, nullptr);
    // Each filled buffer has exactly one reference, held by the list.
    EXPECT_EQ(GetBufferRegistry().ReferenceCount(region.buffer), 1);
    EXPECT_EQ(Read(region), Flash(region.address, region.length)) << std::hex << region.address;
  }
  const auto events = recorder_.Events();
  EXPECT_EQ(events.back().code, EVENT_REVERSE_FLASH_DONE);
  const auto progress = EventsWithCode(events, EVENT_REVERSE_FLASH_PROGRESS);
  ASSERT_FALSE(progress.empty());
  // Progress starts at 0 and ends at 3000 + kSector, the bytes of both entries, with the total
  // equal to that sum.
  EXPECT_EQ(progress.front().argument, 0);
  EXPECT_EQ(progress.back().argument, 3000 + static_cast<std::int32_t>(kSector));
  EXPECT_EQ(progress.back().total, progress.back().argument);
}

TEST_F(ReadBackTest, SerialReadsGoInBlocksOf64Bytes) {
  list_->Add(kSector, 200);
  ASSERT_EQ(kernel_->StartReverseFlash(list_.get(), kRunInline), 0);
  std::vector<std::string> reads;
  for (const auto& r : Requests())
    if (r.rfind("01 06", 0) == 0) reads.push_back(r);
  // 200 = 3 × 64 + 8, so three full reads and a last read of 8.
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[0], "01 06 00 01 00 00 00 40 01");
  EXPECT_EQ(reads[2], "01 06 00 01 00 80 00 40 01");
  // The last read starts 0xC0 = 192 bytes in, and 192 + 8 = 200.
  EXPECT_EQ(reads[3], "01 06 00 01 00 C0 00 08 01");
  EXPECT_EQ(Read((*list_)[0]), Flash(kSector, 200));
}

TEST_F(ReadBackTest, BuffersAlreadyInTheListAreReplacedNotLost) {
  // A buffer already in the list must be freed exactly once and replaced by a new one holding the
  // bytes read.
  std::uint8_t* old = GetBufferRegistry().Allocate(64);
  list_->Add(kSector, 64, old);
  std::vector<const std::uint8_t*> freed;
  // The observer records every buffer freed during the read. It is cleared afterwards because the
  // registry outlives this test.
  GetBufferRegistry().SetFreeObserver([&](const std::uint8_t* b) { freed.push_back(b); });
  ASSERT_EQ(kernel_->StartReverseFlash(list_.get(), kRunInline), 0);
  GetBufferRegistry().SetFreeObserver(nullptr);
  EXPECT_EQ(freed, std::vector<const std::uint8_t*>{old});
  EXPECT_EQ(Read((*list_)[0]), Flash(kSector, 64));
}

// One fault case: its printed name, the fault kind, the address read, the error expected and, when
// not null, the failure text.
struct ReadFault {
  const char* name;
  FaultKind kind;
  std::uint32_t address;
  int error;
  const char* text;  // what a station reads; null: not checked
};

void PrintTo(const ReadFault& c, std::ostream* os) { *os << c.name; }

class ReadFaults : public ReadBackTest, public ::testing::WithParamInterface<ReadFault> {};

TEST_P(ReadFaults, EndInTheNamedError) {
  const auto& c = GetParam();
  // The Silence case queues no fault. Its 300 bytes from 0x00400000 - 100 run 200 bytes past
  // 0x00400000, and the read fails with the radio's own status.
  if (c.kind != FaultKind::Silence) radio_->radio().AddFault(Fault{c.kind, 1, 0x0106});
  list_->Add(c.address, 300);
  EXPECT_EQ(kernel_->StartReverseFlash(list_.get(), kRunInline), c.error);
  const auto& closing = Closing();
  EXPECT_EQ(closing.code, EVENT_REVERSE_FLASH_FAILED);
  EXPECT_EQ(closing.argument, c.error);
  // The failed event points at the kernel's own error details.
  EXPECT_EQ(closing.details, &kernel_->GetErrorDetails());
  if (c.text) {
    EXPECT_EQ(FailureText(*kernel_, c.error), c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadFaults,
    ::testing::Values(
        ReadFault{"WrongReadLength", FaultKind::WrongReadLength, kSector, KERNEL_ERROR_READ_REPLY_SHORT,
                  "Read reply incomplete: the radio sent 63 of the 64 bytes asked at address 0x00010000"},
        ReadFault{"OutsideTheFlash", FaultKind::Silence, 0x00400000 - 100, KERNEL_STATUS_READ_FAILED, nullptr},
        ReadFault{"ErrorStatus", FaultKind::ErrorStatus, kSector, KERNEL_ERROR_READ_REFUSED,
                  "Unknown CKernel error! The radio refused the read at address 0x00010000 with status word "
                  "0x0000"}));

TEST_F(ReadBackTest, CancelStopsAfterTheCurrentBlock) {
  // Ten 64-byte blocks are requested. Cancelling at progress 128, after two blocks, must leave
  // exactly two reads sent.
  list_->Add(kSector, 64 * 10);
  CancelAt([](const DeviceEvent& e) { return e.eventCode == EVENT_REVERSE_FLASH_PROGRESS && e.argument == 128; });
  EXPECT_EQ(kernel_->StartReverseFlash(list_.get(), kRunInline), KERNEL_ERROR_CANCELLED);
  EXPECT_EQ(Closing().code, EVENT_REVERSE_FLASH_CANCELLED);
  EXPECT_EQ(RequestsStartingWith("01 06"), 2u);
}

TEST_F(ReadBackTest, RetriedReadRecoversFromADroppedReply) {
  // The first reply is dropped; the repeated read still fills the entry with the flash's bytes.
  radio_->radio().AddFault(Fault{FaultKind::NoReply, 1, 0x0106});
  list_->Add(kSector, 64);
  EXPECT_EQ(kernel_->StartReverseFlash(list_.get(), kRunInline), 0);
  EXPECT_EQ(Read((*list_)[0]), Flash(kSector, 64));
}

// The radio answers the first read of the block late: the host repeats the
// read, takes the repeat's reply, and the late one comes after the next
// read has gone out. It names the first block's address and is not taken
// for the next block.
TEST_F(ReadBackTest, ALateReplyToARepeatedReadIsNotTakenForTheNextBlock) {
  // The late-reply fault applies to the first read.
  radio_->radio().AddFault(Fault{FaultKind::LateReply, 1, 0x0106});
  // Blocks of differing bytes, past the erased run at the start.
  list_->Add(kSector + 0x400, 64 * 4);
  ASSERT_EQ(kernel_->StartReverseFlash(list_.get(), kRunInline), 0);
  EXPECT_EQ(Read((*list_)[0]), Flash(kSector + 0x400, 64 * 4));
  // Two requests for the block at kSector + 0x400 are counted, the first read and its repeat; the
  // late reply is not used for any later block.
  EXPECT_EQ(RequestsStartingWith("01 06 00 01 04 00"), 2u);
  EXPECT_EQ(Closing().code, EVENT_REVERSE_FLASH_DONE);
}

TEST(ReadReplyMatch, TakesOnlyTheReplyThatNamesTheAddressAsked) {
  // The four bytes after the first three carry the address, most significant byte first, as
  // ReadReplyAddress's expected value shows.
  const Bytes forB240{0x01, 0x86, 0x00, 0x10, 0x03, 0xB2, 0x40, 0x00, 0x01, 0x00, 0xAA};
  EXPECT_TRUE(AnswersRead(forB240, 0x1003B240));
  // The same reply does not answer a read at another address.
  EXPECT_FALSE(AnswersRead(forB240, 0x1003B280));
  // Different leading bytes mean this is not taken as a read reply, even though the address bytes
  // match.
  EXPECT_FALSE(AnswersRead(Bytes{0x03, 0x84, 0x00, 0x10, 0x03, 0xB2, 0x40}, 0x1003B240));
  // Too short to hold the address, so it is not taken.
  EXPECT_FALSE(AnswersRead(Bytes{0x01, 0x86, 0x00, 0x10}, 0x1003B240));
  EXPECT_TRUE(AnswersRead(Bytes{0x01, 0x86, 0x01}, 0x1003B240));  // a refusal names no address
  EXPECT_EQ(ReadReplyAddress(forB240), 0x1003B240u);
}

// ---- data area --------------------------------------------------------------------

class FdiReadBack : public ReadBackTest {
 protected:
  // The data area is four units of 0x2000 bytes starting at 0x00100000.
  static constexpr std::uint32_t kBase = 0x00100000;
  static constexpr std::uint32_t kUnit = 0x2000;
  static constexpr std::uint32_t kUnits = 4;

  void SetUp() override {
    ReadBackTest::SetUp();
    // Each unit: a used front part, an erased gap, a used back part; the
    // third unit is erased throughout.
    for (std::uint32_t u = 0; u < kUnits; ++u) {
      Bytes unit(kUnit, 0xFF);
      if (u != 2) {
        // Front parts grow with u: 0x100, 0x140 and 0x1C0 bytes for units 0, 1 and 3.
        const Bytes front = Pattern(0x100 + u * 0x40, 20 + u);
        const Bytes back = Pattern(0x20, 30 + u);
        std::copy(front.begin(), front.end(), unit.begin());
        // 0xFF bytes in the front become 0 and in the back become 1, so neither part holds an
        // erased byte. Each part's used length is then exactly its pattern's length.
        std::transform(front.begin(), front.end(), unit.begin(), [](std::uint8_t b) { return b == 0xFF ? 0 : b; });
        // The back part fills the unit's last 0x20 bytes, leaving an erased gap between it and the
        // front.
        std::transform(back.begin(), back.end(), unit.end() - 0x20, [](std::uint8_t b) { return b == 0xFF ? 1 : b; });
      }
      ASSERT_TRUE(radio_->radio().SetFlash(kBase + u * kUnit, unit));
    }
    // Declares the area to the kernel; an entry covering a whole unit inside it is read as that
    // unit's used parts.
    ASSERT_EQ(kernel_->SetFdiRegion(kBase, kUnit, kUnits), 0);
  }
  // Lays the entries read over an erased area, as the saved image would.
  Bytes Overlay(std::uint32_t address, std::uint32_t length) const {
    Bytes image(length, 0xFF);
    for (const auto& region : *list_) {
      // Every entry must lie inside the span being laid out.
      EXPECT_GE(region.address, address);
      EXPECT_LE(region.address + region.length, address + length);
      // Entries are copied in list order, so where two overlap the later one wins.
      std::copy(region.buffer, region.buffer + region.length, image.begin() + (region.address - address));
    }
    return image;
  }
};

TEST_F(FdiReadBack, ReadsOnlyTheUsedPartsOfEachUnit) {
  list_->Add(kBase, kUnit * kUnits);
  ASSERT_EQ(kernel_->StartFdiReverseFlash(list_.get(), kRunInline), 0);
  // Three used units, each with a front and a back part; the erased unit
  // gives nothing.
  ASSERT_EQ(list_->Count(), 6u);
  // Unit 0 gives its 0x100-byte front and then its last 0x20 bytes.
  EXPECT_EQ((*list_)[0].address, kBase);
  EXPECT_EQ((*list_)[0].length, 0x100u);
  EXPECT_EQ((*list_)[1].address, kBase + kUnit - 0x20);
  EXPECT_EQ((*list_)[1].length, 0x20u);
  // Laid over erased bytes, the parts equal the whole flash, so every byte skipped really was
  // erased.
  EXPECT_EQ(Overlay(kBase, kUnit * kUnits), Flash(kBase, kUnit * kUnits));
  const auto progress = EventsWithCode(recorder_.Events(), EVENT_REVERSE_FLASH_PROGRESS);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().argument, static_cast<std::int32_t>(kUnit * kUnits));
  EXPECT_EQ(progress.back().total, static_cast<std::int32_t>(kUnit * kUnits));
  // One request of the first kind is sent, and one of the second for each of the four units, the
  // erased unit included.
  EXPECT_EQ(RequestsStartingWith("07 00"), 1u);
  EXPECT_EQ(RequestsStartingWith("07 01"), kUnits);
}

TEST_F(FdiReadBack, EntriesOutsideTheAreaAreReadPlainly) {
  list_->Add(kSector, 0x300);
  list_->Add(kBase + kUnit, kUnit);
  list_->Add(kBase, 0x1000);  // not a whole unit: plain
  ASSERT_EQ(kernel_->StartFdiReverseFlash(list_.get(), kRunInline), 0);
  // Three entries become four: the whole unit splits into front and back, while the other two stay
  // single and keep their places.
  ASSERT_EQ(list_->Count(), 4u);
  EXPECT_EQ(Read((*list_)[0]), Flash(kSector, 0x300));
  EXPECT_EQ(Read((*list_)[3]), Flash(kBase, 0x1000));
  // Only the entry covering a whole unit asks for used parts.
  EXPECT_EQ(RequestsStartingWith("07 01"), 1u);
}

TEST_F(FdiReadBack, UnitPartsBeyondTheUnitAreNotBelievedAndTheUnitIsReadWhole) {
  // The fault hits the first unit's answer, so that unit is read whole. The second unit still
  // splits in two, giving three entries.
  radio_->radio().AddFault(Fault{FaultKind::OversizedFdi, 1, 0x0701});
  list_->Add(kBase, 2 * kUnit);
  ASSERT_EQ(kernel_->StartFdiReverseFlash(list_.get(), kRunInline), 0);
  ASSERT_EQ(list_->Count(), 3u);
  EXPECT_EQ((*list_)[0].address, kBase);
  EXPECT_EQ((*list_)[0].length, kUnit);
  EXPECT_EQ(Overlay(kBase, 2 * kUnit), Flash(kBase, 2 * kUnit));
}

TEST_F(FdiReadBack, WithoutAnAreaEverythingIsReadPlainly) {
  // A zero base, size and count clears the area.
  ASSERT_EQ(kernel_->SetFdiRegion(0, 0, 0), 0);
  list_->Add(kBase, kUnit);
  ASSERT_EQ(kernel_->StartFdiReverseFlash(list_.get(), kRunInline), 0);
  ASSERT_EQ(list_->Count(), 1u);
  EXPECT_EQ(Read((*list_)[0]), Flash(kBase, kUnit));
  // With no area, no request beginning with "07" goes out and the unit stays one plain entry.
  EXPECT_EQ(RequestsStartingWith("07"), 0u);
}

TEST_F(FdiReadBack, BuffersAlreadyInTheListAreReleasedOnceOnSuccess) {
  std::uint8_t* old = GetBufferRegistry().Allocate(kUnit);
  list_->Add(kBase, kUnit, old);
  std::vector<const std::uint8_t*> freed;
  GetBufferRegistry().SetFreeObserver([&](const std::uint8_t* b) { freed.push_back(b); });
  ASSERT_EQ(kernel_->StartFdiReverseFlash(list_.get(), kRunInline), 0);
  GetBufferRegistry().SetFreeObserver(nullptr);
  EXPECT_EQ(freed, std::vector<const std::uint8_t*>{old});
  // The list holds what was read (a new buffer may reuse the freed one's address).
  EXPECT_EQ(Overlay(kBase, kUnit), Flash(kBase, kUnit));
}

TEST_F(FdiReadBack, FailureKeepsTheRequestedEntriesAndFreesEveryBuffer) {
  // A single old buffer covers all four units.
  std::uint8_t* old = GetBufferRegistry().Allocate(kUnits * kUnit);
  list_->Add(kBase, kUnits * kUnit, old);
  radio_->radio().AddFault(Fault{FaultKind::WrongReadLength, 1, 0x0106});
  const auto before = GetBufferRegistry().Size();
  EXPECT_EQ(kernel_->StartFdiReverseFlash(list_.get(), kRunInline), KERNEL_ERROR_READ_REPLY_SHORT);
  // The old buffer went once; nothing read half-way stays behind.
  EXPECT_EQ(GetBufferRegistry().Size(), before - 1);
  EXPECT_EQ(GetBufferRegistry().ReferenceCount(old), 0);
  ASSERT_EQ(list_->Count(), 1u);
  EXPECT_EQ((*list_)[0].length, kUnits * kUnit);
  // The entry stays as requested, at full length, with no buffer.
  EXPECT_EQ((*list_)[0].buffer, nullptr);
}

}  // namespace
