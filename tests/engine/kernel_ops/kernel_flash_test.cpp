// Flash and erase, and the smart flash, against the simulated radio on a
// pseudo-terminal: what the radio's flash holds afterwards, the requests
// it took, the events, the injected faults and cancels.

#include <chrono>

#include "engine/core/region_list.h"
#include "ops_fixture.h"

namespace {

using radiosim::Fault;
using radiosim::FaultKind;
using Bytes = std::vector<std::uint8_t>;

// Drives the kernel's plain flash, erase-only flash and smart flash against a simulated radio,
// then checks the radio's flash bytes, the requests it logged, the recorded events and the closing
// event, including after injected faults and cancels. kSector is a 64 KiB sector. FlashTest's
// SetUp zeroes six sectors and prepares a two-entry image in sectors 1 and 2, with an erase list
// for just those sectors, so any byte outside that list keeps its zero. SmartFlashTest and its
// parameterized children first drop the old kernel and radio, then serve a new pair built from a
// smart-flash configuration before the flash they run.
constexpr std::uint32_t kSector = 0x10000;

class FlashTest : public KernelOpsSerial {
 protected:
  void SetUp() override {
    ServeRunningKernel();
    // Old contents everywhere the tests write, so only an erase clears them.
    ASSERT_TRUE(radio_->radio().SetFlash(0, Bytes(6 * kSector, 0x00)));
    // 7000 bytes make three program blocks of at most 3072 (3072, 3072, 856) and 5000 make two
    // (3072, 1928); the request and progress counts in the tests below follow from these sizes.
    first_ = Pattern(7000, 1);
    second_ = Pattern(5000, 2);
    image_.Add(kSector, static_cast<std::uint32_t>(first_.size()), first_.data());
    // The second entry starts 100 bytes into sector 2, so its program requests do not begin on a
    // sector boundary.
    image_.Add(2 * kSector + 100, static_cast<std::uint32_t>(second_.size()), second_.data());
    // Erase ranges are given as start and length. Only sectors 1 and 2 are listed, which leaves
    // sectors 0 and 3 to show that nothing beyond the list is erased.
    erase_.Add(kSector, kSector);
    erase_.Add(2 * kSector, kSector);
  }
  Bytes Flash(std::uint32_t address, std::uint32_t length) { return radio_->radio().GetFlash(address, length); }
  // What the flash must hold in sectors 1 and 2 after the image.
  Bytes ExpectedSectors() const {
    // Bytes the image does not cover read 0xFF, the state an erase leaves, provided the sectors
    // were erased first.
    Bytes expected(2 * kSector, 0xFF);
    std::copy(first_.begin(), first_.end(), expected.begin());
    // Offsets here count from address kSector, so the second entry at 2 * kSector + 100 lands at
    // kSector + 100.
    std::copy(second_.begin(), second_.end(), expected.begin() + kSector + 100);
    return expected;
  }

  Bytes first_;
  Bytes second_;
  CRegionList image_;
  CRegionList erase_;
};

TEST_F(FlashTest, ErasesAndProgramsTheImageByteForByte) {
  ASSERT_EQ(kernel_->StartFlash(&erase_, &image_, kRunInline), 0);
  EXPECT_EQ(Flash(kSector, 2 * kSector), ExpectedSectors());
  EXPECT_EQ(Flash(0, kSector), Bytes(kSector, 0x00));  // not in the erase list
  EXPECT_EQ(Flash(3 * kSector, kSector), Bytes(kSector, 0x00));

  const auto events = recorder_.Events();
  // Erase progress runs 0, 1, 2 out of a total of 2: one event before the first range, then one
  // per range.
  const auto erase = EventsWithCode(events, EVENT_FLASH_ERASE_PROGRESS);
  ASSERT_EQ(erase.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(erase[static_cast<std::size_t>(i)].argument, i);
    EXPECT_EQ(erase[static_cast<std::size_t>(i)].total, 2);
  }
  const auto program = EventsWithCode(events, EVENT_FLASH_PROGRESS);
  ASSERT_EQ(program.size(), 1u + 3 + 2);  // 7000 in 3 blocks, 5000 in 2
  // Program progress is a running byte count: 0 first, then 3072, 6144 and 7000 over the first
  // entry's blocks, then 10072 and 12000 over the second's, against a total of 7000 + 5000 =
  // 12000.
  EXPECT_EQ(program.front().argument, 0);
  EXPECT_EQ(program[1].argument, 3072);
  EXPECT_EQ(program[3].argument, 7000);
  EXPECT_EQ(program.back().argument, 12000);
  EXPECT_EQ(program.back().total, 12000);
  EXPECT_EQ(events.back().code, EVENT_FLASH_DONE);
  // One erase request (01 07) goes out per range and one program request (01 00) per block: 2
  // erases, and 3 + 2 programs.
  EXPECT_EQ(RequestsStartingWith("01 07"), 2u);
  EXPECT_EQ(RequestsStartingWith("01 00"), 5u);
  // Without SetAutoMagicKey, no magic key is programmed.
  EXPECT_EQ(radio_->radio().MagicKeysProgrammed(), 0);
}

TEST_F(FlashTest, AutoMagicKeyFollowsASuccessfulFlash) {
  ASSERT_EQ(kernel_->SetAutoMagicKey(1), 0);
  ASSERT_EQ(kernel_->StartFlash(&erase_, &image_, kRunInline), 0);
  EXPECT_EQ(radio_->radio().MagicKeysProgrammed(), 1);
  // The magic key step does not change how the job is reported: the closing event is still the
  // flash's own.
  EXPECT_EQ(Closing().code, EVENT_FLASH_DONE);
  EXPECT_TRUE(EventsWithCode(events_, EVENT_MAGIC_KEY_DONE).empty());  // only its result counts
}

TEST_F(FlashTest, EraseOnlyClearsTheRangesAndSkipsEmptyEntries) {
  CRegionList erase;
  erase.Add(kSector, kSector);
  erase.Add(4 * kSector, 0);  // empty: nothing to erase, and no wrapped range
  erase.Add(3 * kSector, 2 * kSector);
  // A null image makes the job erase-only, so no program progress is expected.
  ASSERT_EQ(kernel_->StartFlash(&erase, nullptr, kRunInline), 0);
  EXPECT_EQ(Flash(kSector, kSector), Bytes(kSector, 0xFF));
  EXPECT_EQ(Flash(2 * kSector, kSector), Bytes(kSector, 0x00));
  EXPECT_EQ(Flash(3 * kSector, 2 * kSector), Bytes(2 * kSector, 0xFF));
  EXPECT_EQ(Flash(5 * kSector, kSector), Bytes(kSector, 0x00));
  EXPECT_EQ(RequestsStartingWith("01 07"), 2u);
  // Erase requests carry the start and the last address, big-endian: 3 * kSector is 0x00030000,
  // and 3 * kSector + 2 * kSector - 1 is 0x0004FFFF.
  EXPECT_EQ(Requests().back(), "01 07 00 03 00 00 00 04 FF FF");
  const auto erase_events = EventsWithCode(recorder_.Events(), EVENT_FLASH_ERASE_PROGRESS);
  // Progress counts all three entries, the empty one too, so the last event's argument is 3 even
  // though only two requests go out.
  ASSERT_EQ(erase_events.size(), 4u);
  EXPECT_EQ(erase_events.back().argument, 3);
  EXPECT_TRUE(EventsWithCode(recorder_.Events(), EVENT_FLASH_PROGRESS).empty());
}

TEST_F(FlashTest, EmptyEraseListGoesStraightToProgramming) {
  CRegionList none;
  // Sectors 1 to 3 are set to the erased state by hand, because programming over SetUp's zeros
  // without an erase fails verification.
  ASSERT_TRUE(radio_->radio().SetFlash(kSector, Bytes(3 * kSector, 0xFF)));
  ASSERT_EQ(kernel_->StartFlash(&none, &image_, kRunInline), 0);
  EXPECT_EQ(Flash(kSector, 2 * kSector), ExpectedSectors());
  EXPECT_TRUE(EventsWithCode(recorder_.Events(), EVENT_FLASH_ERASE_PROGRESS).empty());
  EXPECT_EQ(RequestsStartingWith("01 07"), 0u);
}

TEST_F(FlashTest, CancelDuringEraseSendsTheCurrentRequestAndNothingMore) {
  // The cancel is asked at the first erase progress event; the erase request already under way is
  // still sent, and nothing follows it.
  CancelAt([](const DeviceEvent& e) { return e.eventCode == EVENT_FLASH_ERASE_PROGRESS; });
  EXPECT_EQ(kernel_->StartFlash(&erase_, &image_, kRunInline), KERNEL_ERROR_CANCELLED);
  const auto& closing = Closing();
  EXPECT_EQ(closing.code, EVENT_FLASH_CANCELLED);
  EXPECT_EQ(closing.argument, KERNEL_ERROR_CANCELLED);
  EXPECT_EQ(RequestsStartingWith("01 07"), 1u);
  EXPECT_EQ(RequestsStartingWith("01 00"), 0u);
  EXPECT_TRUE(EventsWithCode(events_, EVENT_FLASH_PROGRESS).empty());
}

TEST_F(FlashTest, CancelDuringProgrammingStopsAfterTheCurrentBlock) {
  // The first progress event with a non-zero argument comes after the first block (argument 3072),
  // so exactly one program request goes out before the stop.
  CancelAt([](const DeviceEvent& e) { return e.eventCode == EVENT_FLASH_PROGRESS && e.argument > 0; });
  EXPECT_EQ(kernel_->StartFlash(&erase_, &image_, kRunInline), KERNEL_ERROR_CANCELLED);
  EXPECT_EQ(Closing().code, EVENT_FLASH_CANCELLED);
  EXPECT_EQ(RequestsStartingWith("01 00"), 1u);
  EXPECT_EQ(Requests().back().substr(0, 5), "01 00");
}

TEST_F(FlashTest, CancelOnTheThreadEndsWithTheCancelledEvent) {
  CancelAt([](const DeviceEvent& e) { return e.eventCode == EVENT_FLASH_PROGRESS && e.argument > 0; });
  // On its own thread, StartFlash returns 0 at once, and a second start while the first is still
  // running is refused as busy.
  ASSERT_EQ(kernel_->StartFlash(&erase_, &image_, kRunOnThread), 0);
  EXPECT_EQ(kernel_->StartFlash(&erase_, &image_, kRunOnThread), KERNEL_ERROR_BUSY);
  // Busy clears just before the closing event is sent, so the wait needs both the idle state and
  // the cancelled event as the last one; it checks the list is not empty before calling back().
  ASSERT_TRUE(Eventually([&] {
    return kernel_->GetBusyState() == KERNEL_OK && !recorder_.Events().empty() &&
           recorder_.Events().back().code == EVENT_FLASH_CANCELLED;
  }));
  EXPECT_EQ(RequestsStartingWith("01 00"), 1u);
}

struct FlashFault {
  const char* name;
  FaultKind kind;
  // The request the fault attaches to: 0x0107 is the erase request and 0x0100 the program request,
  // matching the 01 07 and 01 00 prefixes counted elsewhere.
  int request;
  // Without the erase, the flash is set to 0xFF by hand, so the first program request meets the
  // fault rather than a verify failure.
  bool eraseFirst;
  int error;
  std::uint32_t address;  // the failing address in the details, when the error names one
  std::uint16_t sector;
};

// Makes gtest print each parameter by its case name.
void PrintTo(const FlashFault& c, std::ostream* os) { *os << c.name; }

class FlashFaults : public FlashTest, public ::testing::WithParamInterface<FlashFault> {};

TEST_P(FlashFaults, EndInTheNamedError) {
  const auto& c = GetParam();
  radio_->radio().AddFault(Fault{c.kind, 1, c.request});
  CRegionList none;
  if (!c.eraseFirst) {
    ASSERT_TRUE(radio_->radio().SetFlash(kSector, Bytes(3 * kSector, 0xFF)));
  }
  // With eraseFirst, the erase list covers sectors 1 and 2; otherwise the list is empty and
  // programming starts at once.
  EXPECT_EQ(kernel_->StartFlash(c.eraseFirst ? &erase_ : &none, &image_, kRunInline), c.error);
  const auto& closing = Closing();
  EXPECT_EQ(closing.code, EVENT_FLASH_FAILED);
  EXPECT_EQ(closing.argument, c.error);
  // The failure event points at the kernel's own error details object, so the address and sector
  // checked below come from that same object.
  ASSERT_EQ(closing.details, &kernel_->GetErrorDetails());
  EXPECT_EQ(kernel_->GetErrorDetails().address, c.address);
  EXPECT_EQ(kernel_->GetErrorDetails().sector, c.sector);
  // Every fault case sends exactly one request starting with 03 03.
  EXPECT_EQ(RequestsStartingWith("03 03"), 1u);
}

// Erase faults report sector 1, the first sector erased, with address 0. Program faults report
// address kSector, the first block's address, with sector 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FlashFaults,
    ::testing::Values(
        FlashFault{"EraseFailure", FaultKind::EraseFailure, 0x0107, true, KERNEL_STATUS_ERASE_FAILED, 0, 1},
        FlashFault{"EraseProtected", FaultKind::ProtectedSector, 0x0107, true, KERNEL_STATUS_ERASE_PROTECTED, 0, 1},
        FlashFault{"ProgramFailure", FaultKind::ProgramFailure, 0x0100, false, KERNEL_STATUS_WRITE_FAILED, kSector, 0},
        FlashFault{"VerifyError", FaultKind::VerifyError, 0x0100, false, KERNEL_STATUS_VERIFY_FAILED, kSector, 0},
        FlashFault{"ProgramProtected", FaultKind::ProtectedSector, 0x0100, false, KERNEL_STATUS_WRITE_PROTECTED,
                   kSector, 0}));

TEST_F(FlashTest, RegionWithoutItsBytesIsRefusedBeforeAnythingIsErased) {
  CRegionList image;
  // An entry with a length but no bytes must be refused by both flashes before any request is
  // sent, so the zeros in sector 1 survive.
  image.Add(kSector, 100, nullptr);
  EXPECT_EQ(kernel_->StartFlash(&erase_, &image, kRunInline), KERNEL_ERROR_UNKNOWN);
  EXPECT_EQ(Closing().code, EVENT_FLASH_FAILED);
  EXPECT_EQ(kernel_->StartSmartFlash(&erase_, &image, kRunInline), KERNEL_ERROR_UNKNOWN);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(Flash(kSector, kSector), Bytes(kSector, 0x00));
}

TEST_F(FlashTest, ProgrammingOverDataThatWasNotErasedFailsVerification) {
  CRegionList none;
  // Without an erase, SetUp's zeros stay in place, and the bytes read back after programming do
  // not match the image.
  EXPECT_EQ(kernel_->StartFlash(&none, &image_, kRunInline), KERNEL_STATUS_VERIFY_FAILED);
  EXPECT_EQ(Closing().code, EVENT_FLASH_FAILED);
}

// ---- smart flash ---------------------------------------------------------------

class SmartFlashTest : public FlashTest {
 protected:
  // Builds a fresh kernel and radio that power on in the kernel. It takes the smart write rate,
  // the stall limit for the pacing, a buffer size (0 keeps the simulator's default) and the baud
  // rate.
  void Serve(std::uint32_t writeRate, std::uint32_t stallLimitMs = 30000, std::uint32_t bufferSize = 0,
             int baudRate = 115200) {
    radiosim::RadioConfig config;
    config.powerOn = radiosim::PowerOnState::Kernel;
    config.smartWriteRate = writeRate;
    if (bufferSize != 0) config.smartBufferSize = bufferSize;
    // One radio on COM5 at a time: the old one goes first.
    kernel_.reset();
    radio_.reset();
    KernelOpsSerial::Serve(config, baudRate);
    kernel_->SetSmartFlashPacing(QuickPacing(stallLimitMs));
    // Eight sectors are zeroed because the images reach up to sector 7. Each newly served radio
    // starts from the same contents, so a plain run and a smart run can be compared.
    ASSERT_TRUE(radio_->radio().SetFlash(0, Bytes(8 * kSector, 0x00)));
  }
  // SetUp serves the plain running kernel; each test then calls Serve for the smart configuration
  // it needs.
  void SetUp() override { FlashTest::SetUp(); }
  // Whether the recorder's last event is one of the smart flash's closing events.
  bool HasClosingEvent() const {
    const auto events = recorder_.Events();
    if (events.empty()) return false;
    const auto code = events.back().code;
    return code == EVENT_SMART_FLASH_DONE || code == EVENT_SMART_FLASH_CANCELLED || code == EVENT_SMART_FLASH_FAILED;
  }

  // Deadline for a step of a flash on its own thread (sanitizer build, loaded machine).
  static constexpr std::chrono::milliseconds kSlowStep{60000};
};

TEST_F(SmartFlashTest, LeavesTheSameFlashAsThePlainFlash) {
  // A larger image, given out of address order, through a paced buffer; at
  // the fastest working speed, where its 320 KiB take seconds on the line.
  constexpr int kFastestRate = 460800;
  // 5 * kSector - 300 = 327380 bytes starting at 3 * kSector, which ends 300 bytes short of sector
  // 8; the erase below covers sectors 1 through 7.
  Bytes big = Pattern(5 * kSector - 300, 3);
  CRegionList image;
  image.Add(2 * kSector + 100, static_cast<std::uint32_t>(second_.size()), second_.data());
  image.Add(3 * kSector, static_cast<std::uint32_t>(big.size()), big.data());
  image.Add(kSector, static_cast<std::uint32_t>(first_.size()), first_.data());
  CRegionList erase;
  erase.Add(kSector, 7 * kSector);

  // The plain flash at write rate 0 produces the reference image. Serving again zeroes the flash,
  // so both runs start from the same contents.
  Serve(0, 30000, 0, kFastestRate);
  ASSERT_EQ(kernel_->StartFlash(&erase, &image, kRunInline), 0);
  const Bytes plain = radio_->radio().FlashImage();

  Serve(2'000'000, 30000, 0, kFastestRate);
  // Clearing the recorder leaves only the smart flash's events for the checks below.
  recorder_.Clear();
  ASSERT_EQ(kernel_->StartSmartFlash(&erase, &image, kRunInline), 0) << kernel_->GetErrorDetails().address;
  EXPECT_EQ(radio_->radio().FlashImage(), plain);
  EXPECT_FALSE(radio_->radio().SmartFlashActive());

  const auto events = recorder_.Events();
  EXPECT_EQ(events.back().code, EVENT_SMART_FLASH_DONE);
  EXPECT_EQ(EventsWithCode(events, EVENT_SMART_FLASH_ERASING).size(), 1u);
  const auto streaming = EventsWithCode(events, EVENT_SMART_FLASH_STREAMING);
  ASSERT_FALSE(streaming.empty());
  EXPECT_EQ(streaming.back().argument, streaming.back().total);
  // The streaming total is the sum of every entry's length: 7000 + 5000 + 327380 = 339380.
  EXPECT_EQ(streaming.back().total, static_cast<std::int32_t>(first_.size() + second_.size() + big.size()));
  const auto flashing = EventsWithCode(events, EVENT_SMART_FLASH_PROGRESS);
  ASSERT_FALSE(flashing.empty());
  EXPECT_EQ(flashing.back().argument, flashing.back().total);
  // Streamed in address order: the first program request is in the lowest
  // entry (past the erased bytes at its start).
  std::vector<std::string> programs;
  for (const auto& r : Requests())
    if (r.rfind("01 00 ", 0) == 0 && r != "01 00 00 00 00 00 00 00") programs.push_back(r);
  ASSERT_FALSE(programs.empty());
  // The first data request's address begins 00 01, which is inside the entry at kSector, even
  // though that entry was added last.
  EXPECT_EQ(programs.front().substr(0, 11), "01 00 00 01");
}

TEST_F(SmartFlashTest, ErasedPairsAtBlockStartsAreNotSent) {
  Serve(0);
  // One full 3072-byte block whose first 100 bytes are erased.
  Bytes data(3072, 0xFF);
  std::fill(data.begin() + 100, data.end(), 0x42);
  CRegionList image;
  image.Add(kSector, static_cast<std::uint32_t>(data.size()), data.data());
  CRegionList erase;
  erase.Add(kSector, kSector);
  ASSERT_EQ(kernel_->StartSmartFlash(&erase, &image, kRunInline), 0);
  EXPECT_EQ(Flash(kSector, 3072), data);
  EXPECT_EQ(RequestsStartingWith("01 00 00 01 00 64 0B 9C"), 1u);  // 100 bytes on, 2972 long
}

TEST_F(SmartFlashTest, KernelThatNeverFreesItsBufferEndsTheFlashWithAnError) {
  // A 300 ms stall limit keeps the wait for free space short.
  Serve(100'000, 300);
  radio_->radio().AddFault(Fault{FaultKind::Stall, -1, 0x0600});
  Bytes big = Pattern(6 * kSector, 4);
  CRegionList image;
  image.Add(kSector, static_cast<std::uint32_t>(big.size()), big.data());
  // With the 0x0600 free-space request stalled and six sectors to stream, the host waits for space
  // until the stall limit ends the job; a null erase list is accepted.
  EXPECT_EQ(kernel_->StartSmartFlash(nullptr, &image, kRunInline), KERNEL_ERROR_NO_FREE_SPACE);
  EXPECT_EQ(Closing().code, EVENT_SMART_FLASH_FAILED);
  EXPECT_EQ(Closing().argument, KERNEL_ERROR_NO_FREE_SPACE);
}

TEST_F(SmartFlashTest, CancelWhileWaitingForFreeSpaceSwitchesTheBufferOff) {
  // A buffer just above the streaming threshold, so the host reaches its
  // wait for free space soon.
  Serve(100'000, 30000, 0x24000);
  radio_->radio().AddFault(Fault{FaultKind::Stall, -1, 0x0600});
  Bytes big = Pattern(6 * kSector, 5);
  CRegionList image;
  image.Add(kSector, static_cast<std::uint32_t>(big.size()), big.data());
  ASSERT_EQ(kernel_->StartSmartFlash(nullptr, &image, kRunOnThread), 0);
  // The buffer is filled first; only then does the host ask again and
  // again for free space.
  const auto polls = [&] { return radio_->transcript().Count("kernel request 06 00 00"); };
  // The flash could still end on its own, so the wait also stops when the kernel is idle; the next
  // assertion tells the two outcomes apart.
  ASSERT_TRUE(Eventually([&] { return polls() > 3 || kernel_->GetBusyState() == KERNEL_OK; }, kSlowStep));
  ASSERT_GT(polls(), 3u) << "the flash ended first, closing event " << Closing().code << " argument "
                         << Closing().argument;
  // Abort is called from the test thread while the flash waits on its own thread.
  kernel_->Abort();
  // Busy clears just before the closing event goes out: wait for both.
  ASSERT_TRUE(Eventually([&] { return kernel_->GetBusyState() == KERNEL_OK && HasClosingEvent(); }, kSlowStep));
  EXPECT_EQ(Closing().code, EVENT_SMART_FLASH_CANCELLED);
  EXPECT_TRUE(Eventually([&] { return !radio_->radio().SmartFlashActive(); }));
  // The last request sent is 05 01 00, the switch-off of the radio's buffered mode.
  EXPECT_EQ(Requests().back(), "05 01 00");
}

TEST_F(SmartFlashTest, ProtectedSectorEndsWithTheKernelsError) {
  Serve(0);
  // Sector 2 is the second of the two sectors to be erased, so the failure must name it rather
  // than sector 1.
  radio_->radio().SetSectorProtected(2, true);
  CRegionList erase;
  erase.Add(kSector, 2 * kSector);
  EXPECT_EQ(kernel_->StartSmartFlash(&erase, &image_, kRunInline), KERNEL_STATUS_ERASE_PROTECTED);
  EXPECT_EQ(Closing().code, EVENT_SMART_FLASH_FAILED);
  EXPECT_EQ(kernel_->GetErrorDetails().sector, 2);
  EXPECT_TRUE(Eventually([&] { return !radio_->radio().SmartFlashActive(); }));
}

// ---- a flash that ends early leaves the radio answering ------------------------

struct EarlyEnd {
  const char* name;
  FaultKind kind;
  int request;
  int error;
};

void PrintTo(const EarlyEnd& c, std::ostream* os) { *os << c.name; }

class SmartFlashEndsEarly : public SmartFlashTest, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(SmartFlashEndsEarly, SwitchesTheBufferedModeOffSoTheNextJobIsAnswered) {
  const auto& c = GetParam();
  Serve(0);
  // One fault is placed on the request each case names, so each case stops the job at a different
  // stage.
  radio_->radio().AddFault(Fault{c.kind, 1, c.request});
  EXPECT_EQ(kernel_->StartSmartFlash(&erase_, &image_, kRunInline), c.error);
  EXPECT_EQ(Closing().code, EVENT_SMART_FLASH_FAILED);
  EXPECT_EQ(Closing().argument, c.error);
  EXPECT_FALSE(radio_->radio().SmartFlashActive());
  EXPECT_EQ(Requests().back(), "05 01 00");
  // A job that is not a smart flash gets its replies.
  ASSERT_EQ(kernel_->StartFlash(&erase_, &image_, kRunInline), 0);
  EXPECT_EQ(Flash(kSector, 2 * kSector), ExpectedSectors());
}

// The program (0x0100) and erase (0x0107) requests go unacknowledged, and the free-space (0x0600)
// and completion (0x0601) requests go unanswered; every case ends in a reply timeout.
INSTANTIATE_TEST_SUITE_P(
    Faults, SmartFlashEndsEarly,
    ::testing::Values(EarlyEnd{"StreamedBlockNotAcknowledged", FaultKind::NoAck, 0x0100, LINK_ERROR_REPLY_TIMEOUT},
                      EarlyEnd{"EraseNotAcknowledged", FaultKind::NoAck, 0x0107, LINK_ERROR_REPLY_TIMEOUT},
                      EarlyEnd{"FreeSpaceUnanswered", FaultKind::NoReply, 0x0600, LINK_ERROR_REPLY_TIMEOUT},
                      EarlyEnd{"CompletionUnanswered", FaultKind::NoReply, 0x0601, LINK_ERROR_REPLY_TIMEOUT}));

TEST_F(SmartFlashTest, AFailedSwitchOffIsNotReportedOverTheFirstFailure) {
  Serve(0);
  radio_->radio().AddFault(Fault{FaultKind::NoAck, 1, 0x0100});
  // Once streaming, the radio refuses the switch-off.
  kernel_->SetCallback([this, armed = false](const DeviceEvent& event) mutable {
    recorder_(event);
    if (!armed && event.eventCode == EVENT_SMART_FLASH_STREAMING) {
      armed = true;
      radio_->radio().AddFault(Fault{FaultKind::ErrorStatus, 1, 0x0501});
    }
    return 0;
  });
  // The result is the first failure, the unacknowledged block, not the refused switch-off.
  EXPECT_EQ(kernel_->StartSmartFlash(&erase_, &image_, kRunInline), LINK_ERROR_REPLY_TIMEOUT);
  EXPECT_EQ(Closing().argument, LINK_ERROR_REPLY_TIMEOUT);
  // The switch-off is tried once and is not repeated after it is refused.
  EXPECT_EQ(RequestsStartingWith("05 01 00"), 1u);
}

TEST_F(SmartFlashTest, BufferTooSmallToStreamIsNamedAtOnce) {
  // 0x10000 is 65536 bytes, which is not more than the 131072 bytes streaming needs.
  Serve(0, 30000, 0x10000);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(kernel_->StartSmartFlash(&erase_, &image_, kRunInline), KERNEL_ERROR_SMART_BUFFER_TOO_SMALL);
  // The refusal comes from the buffer size alone, well within 10 s and without waiting for space.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(Closing().code, EVENT_SMART_FLASH_FAILED);
  EXPECT_EQ(FailureText(*kernel_, KERNEL_ERROR_SMART_BUFFER_TOO_SMALL),
            "Unable to get the kernel free buffer space: the radio's smart flash buffer holds 65536 bytes, "
            "streaming needs more than 131072");
  EXPECT_EQ(RequestsStartingWith("01 "), 0u);  // nothing erased or streamed
  EXPECT_FALSE(radio_->radio().SmartFlashActive());
}

// ---- a streamed block the radio refused -------------------------------------------

struct Refusal {
  const char* name;
  // Whether the simulated radio delivers the bytes at the line's speed.
  bool lineTiming;
  int afterBlocks;  // the block refused comes after this many
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class SmartFlashRefusedBlock : public SmartFlashTest, public ::testing::WithParamInterface<Refusal> {};

// The image goes in five blocks: 7000 bytes (300 erased ones at its start)
// in three, 5000 (the same) in two.
TEST_P(SmartFlashRefusedBlock, FailsWithTheRadiosStatusAndTheRadioLacksTheBlock) {
  const auto& c = GetParam();
  radiosim::RadioConfig config;
  config.powerOn = radiosim::PowerOnState::Kernel;
  config.lineTiming = c.lineTiming;
  kernel_.reset();
  radio_.reset();
  // Served here rather than through Serve, because lineTiming is not one of Serve's options.
  KernelOpsSerial::Serve(config, 460800);
  kernel_->SetSmartFlashPacing(QuickPacing());
  ASSERT_TRUE(radio_->radio().SetFlash(0, Bytes(8 * kSector, 0x00)));
  // blocks counts the streaming events whose argument is above 0. At a streaming event where that
  // count equals afterBlocks, a RefusedBlock fault is added on the 0x0100 program request; setting
  // blocks to -100 stops it from matching again. With 4, the fault is armed after four blocks, so
  // the fifth and last block is the one refused.
  kernel_->SetCallback([this, c, blocks = 0](const DeviceEvent& event) mutable {
    recorder_(event);
    if (event.eventCode == EVENT_SMART_FLASH_STREAMING && event.argument > 0) ++blocks;
    if (event.eventCode == EVENT_SMART_FLASH_STREAMING && blocks == c.afterBlocks) {
      radio_->radio().AddFault(Fault{FaultKind::RefusedBlock, 1, 0x0100});
      blocks = -100;
    }
    return 0;
  });
  // "Write flash failed while programming address ..." at the refused block.
  EXPECT_EQ(kernel_->StartSmartFlash(&erase_, &image_, kRunInline), KERNEL_STATUS_WRITE_FAILED);
  EXPECT_EQ(Closing().code, EVENT_SMART_FLASH_FAILED);
  EXPECT_FALSE(radio_->radio().SmartFlashActive());
  // The radio really lacks that block: the report is not a DONE over it.
  const std::uint32_t refused = kernel_->GetErrorDetails().address;
  ASSERT_GE(refused, kSector);
  EXPECT_EQ(Flash(refused, 16), Bytes(16, 0xFF));
  EXPECT_NE(Flash(kSector, 2 * kSector), ExpectedSectors());
}

INSTANTIATE_TEST_SUITE_P(Blocks, SmartFlashRefusedBlock,
                         ::testing::Values(Refusal{"First", false, 0}, Refusal{"Last", false, 4},
                                           Refusal{"FirstOnATimedLine", true, 0},
                                           Refusal{"LastOnATimedLine", true, 4}));

struct SmartFault {
  const char* name;
  int request;
  int error;
  bool switchesOff;  // the flash itself sends the switch-off
};

void PrintTo(const SmartFault& c, std::ostream* os) { *os << c.name; }

class SmartFlashFaults : public SmartFlashTest, public ::testing::WithParamInterface<SmartFault> {};

TEST_P(SmartFlashFaults, EndInTheNamedErrorBeforeAnyData) {
  const auto& c = GetParam();
  Serve(0);
  radio_->radio().AddFault(Fault{FaultKind::ErrorStatus, 1, c.request});
  EXPECT_EQ(kernel_->StartSmartFlash(&erase_, &image_, kRunInline), c.error);
  EXPECT_EQ(Closing().code, EVENT_SMART_FLASH_FAILED);
  EXPECT_EQ(Closing().argument, c.error);
  // Only the free-space refusal, which comes after the switch-on, makes the flash send the
  // switch-off. No data request goes out in either case.
  EXPECT_EQ(RequestsStartingWith("05 01 00"), c.switchesOff ? 1u : 0u);
  EXPECT_EQ(RequestsStartingWith("01 00"), 0u);
}

// A refused switch-on ends as SMART_ON_FAILED with no switch-off; a refused free-space request
// ends as NO_FREE_SPACE with one switch-off.
INSTANTIATE_TEST_SUITE_P(Requests, SmartFlashFaults,
                         ::testing::Values(SmartFault{"SwitchOnRefused", 0x0501, KERNEL_ERROR_SMART_ON_FAILED, false},
                                           SmartFault{"FreeSpaceRefused", 0x0600, KERNEL_ERROR_NO_FREE_SPACE, true}));

}  // namespace
