// The library against the simulated GPS chip: program, erase and read for a
// part of each driver family and for the locked part, with every option, the
// chip's flash compared byte for byte.

#include <atomic>
#include <thread>

#include "gps_chip_fixture.h"
#include "gps_sim/nor_flash.h"

namespace gps_test {
namespace {

// One parameter set: the part the simulated chip reports, the program option, and the driver
// length in bytes that the chip's transcript must announce when the driver starts.
struct FlashCase {
  const char* part;
  int option;
  std::size_t driverLength;
};

// Google Test calls this to name a failing parameter as "part option N" instead of dumping the
// struct's bytes.
void PrintTo(const FlashCase& c, std::ostream* out) { *out << c.part << " option " << c.option; }

// Combines the chip fixture with a FlashCase parameter, so the same test body runs once per value
// in the instantiation below.
class FlashOperations : public GpsChipTest, public ::testing::WithParamInterface<FlashCase> {};

// Data in two sectors, starting and ending inside blocks.
std::vector<Stretch> TwoStretches() { return {{0x2010, RandomBytes(0x3E0, 21)}, {0x10100, RandomBytes(0x5000, 22)}}; }

// What the flash holds after programming `stretches` with the option over
// the earlier contents.
Bytes ExpectedFlash(const gps_sim::FlashGeometry& geometry, const Bytes& before, const std::vector<Stretch>& stretches,
                    int option) {
  // Builds the expected image in three steps: start from the earlier contents, blank it if the
  // option says so, then lay the stretches over it.
  Bytes after = before;
  const gps_sim::NorFlash layout(geometry);
  if (option == AMBREL_OPTION_ERASE_CHIP) std::fill(after.begin(), after.end(), 0xFF);
  if (option == AMBREL_OPTION_ERASE_SECTORS) {
    // Every sector from the first touched one to the last is erased.
    const std::uint32_t low = stretches.front().offset & ~0x3FFu;
    const std::uint32_t high =
        (stretches.back().offset + static_cast<std::uint32_t>(stretches.back().data.size()) - 1) | 0x3FF;
    for (const gps_sim::SimSector& s : layout.Sectors()) {
      // A sector overlapping [low, high] is blanked whole, including sectors between the stretches
      // that receive no data, so their old bytes are lost.
      if (s.start + s.size > low && s.start <= high) std::fill_n(after.begin() + s.start, s.size, 0xFF);
    }
  }
  // The stretches are copied last so that they overwrite any blanked bytes; with neither erase
  // option, bytes outside them keep their earlier values.
  for (const Stretch& s : stretches) std::copy(s.data.begin(), s.data.end(), after.begin() + s.offset);
  return after;
}

// Goes through the whole life of a session on one part: Init, program, compare, read back, erase,
// progress and Terminate.
TEST_P(FlashOperations, ProgramReadAndEraseMatchTheChipByteForByte) {
  const FlashCase c = GetParam();
  gps_sim::ChipOptions options;
  options.part = c.part;
  StartChip(options);
  const gps_sim::FlashGeometry& geometry = gps_sim::FlashPartNamed(c.part);
  // Random earlier contents (seed 7) make it visible whether an option kept, erased or overwrote
  // each byte.
  const Bytes before = RandomBytes(geometry.size, 7);
  Chip().FillFlash(before);

  ASSERT_EQ(Init(), 0) << LastError(Init());
  // Init fills partName_ and size_, and these must agree with the simulator's geometry for the
  // part.
  EXPECT_STREQ(partName_, c.part);
  EXPECT_EQ(size_, geometry.size);

  const std::vector<Stretch> stretches = TwoStretches();
  const std::string path = WriteSrecFile("image.s19", stretches);
  ASSERT_EQ(Program(path, c.option), 0) << LastError(AMBREL_FLASH_PROGRAMMING);
  // The driver length differs by family: 5608 bytes for AM29LV200B, and 5624 for the other two
  // parts.
  EXPECT_TRUE(Chip().TranscriptHas("driver started, " + std::to_string(c.driverLength) + " bytes"));
  const Bytes expected = ExpectedFlash(geometry, before, stretches, c.option);
  ASSERT_TRUE(Chip().Flash() == expected) << "flash differs after programming";
  // On a part locked at power-up, programming only succeeds if the library unlocks sectors first;
  // sector 0 must be unlocked afterwards.
  if (geometry.lockedAtPowerUp) {
    EXPECT_TRUE(Chip().TranscriptHas("UnlockSector"));
    EXPECT_FALSE(Chip().SectorLocked(0));
  }

  // Read back a range that starts and ends inside blocks.
  const std::uint32_t from = 0x1F37;
  // count = 0x15000 - 0x1F37 + 0x123 = 0x131EC, so the read covers 0x1F37 up to 0x15122 and
  // neither end falls on a 0x400 boundary.
  const std::uint32_t count = 0x15000 - from + 0x123;
  Bytes read(count);
  ASSERT_EQ(Ambrel_ReadFlash(reinterpret_cast<char*>(read.data()), from, count), 0) << LastError(AMBREL_FLASH_READING);
  // Compares against the computed image rather than the chip, so the read path and the programmed
  // contents are checked at once. mismatch gives the first differing byte for the message.
  const auto differs = std::mismatch(read.begin(), read.end(), expected.begin() + from);
  EXPECT_TRUE(differs.first == read.end()) << "read differs at 0x" << std::hex << from + (differs.first - read.begin());

  // Erasing the whole flash must leave every byte at 0xFF, whatever the option used earlier.
  ASSERT_EQ(Ambrel_EraseFlash(), 0) << LastError(AMBREL_FLASH_PROGRAMMING);
  EXPECT_TRUE(Chip().Flash() == Bytes(geometry.size, 0xFF)) << "flash not blank after the erase";
  int first = -1;
  int second = -1;
  // After the erase, both progress figures are expected to read 0.
  EXPECT_EQ(Ambrel_GetProgressInfo(&first, &second), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(Ambrel_Terminate(), 0);
}

// Nine cases: each of the three parts with options 0, 1 and 2, each paired with that part's driver
// length.
INSTANTIATE_TEST_SUITE_P(PartsAndOptions, FlashOperations,
                         ::testing::Values(FlashCase{"AM29LV200B", 0, 5608}, FlashCase{"AM29LV200B", 1, 5608},
                                           FlashCase{"AM29LV200B", 2, 5608}, FlashCase{"LH28F800BVE", 0, 5624},
                                           FlashCase{"LH28F800BVE", 1, 5624}, FlashCase{"LH28F800BVE", 2, 5624},
                                           FlashCase{"28F800C3B", 0, 5624}, FlashCase{"28F800C3B", 1, 5624},
                                           FlashCase{"28F800C3B", 2, 5624}),
                         [](const ::testing::TestParamInfo<FlashCase>& info) {
                           // Builds names such as "AM29LV200B_option1", using only letters, digits
                           // and underscores as Google Test requires.
                           return std::string(info.param.part) + "_option" + std::to_string(info.param.option);
                         });

class FlashEngineOverChip : public GpsChipTest {};

// Programs the same data once per compression mode; each mode needs a fresh chip and session,
// started inside the loop.
TEST_F(FlashEngineOverChip, EveryCompressionModeWritesTheSameFlash) {
  for (const ambrel::CompressionMode mode :
       {ambrel::CompressionMode::None, ambrel::CompressionMode::Huffman, ambrel::CompressionMode::Lzss}) {
    // Shows the mode's number on any failure within this iteration.
    SCOPED_TRACE(static_cast<int>(mode));
    StartChip();
    ASSERT_EQ(Init(), 0);
    // The mode is written into the session that Init has just opened.
    ambrel::TheSession().coders.mode = mode;
    // Text-like data that both coders shrink, over several sectors.
    Bytes data;
    const std::string text = "GPS flash block of text, sector after sector; ";
    while (data.size() < 0x14000) data.insert(data.end(), text.begin(), text.end());
    data.resize(0x14000);
    const std::string path = WriteFile("image.bin", data);
    // A binary file is placed from flash offset 0, as the comparison against flash.begin() below
    // relies on.
    ASSERT_EQ(Program(path, AMBREL_OPTION_ERASE_SECTORS, AMBREL_FILE_BINARY), 0) << LastError(16);
    const Bytes flash = Chip().Flash();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin()));
    // The chip receives compressed blocks exactly when a coder is selected.
    EXPECT_EQ(Chip().CompressedBlocks() > 0, mode != ambrel::CompressionMode::None);
    EXPECT_EQ(ambrel::TheSession().coders.mode, mode) << "the gain was large enough to keep the mode";
    EXPECT_EQ(Ambrel_Terminate(), 0);
    // Stops the simulated chip so that the next iteration's StartChip begins from a clean chip.
    server_.reset();
  }
}

// Runs two jobs in one session and then a third in a new session, checking that each lands at its
// own offset.
TEST_F(FlashEngineOverChip, ASecondJobInOneSessionStartsAFreshStream) {
  StartChip();
  ASSERT_EQ(Init(), 0);
  const Bytes first = RandomBytes(0x800, 1);
  ASSERT_EQ(Program(WriteFile("a.bin", first), AMBREL_OPTION_ERASE_SECTORS), 0) << LastError(16);
  // The next job begins at the block that follows the previous job's last one.
  const std::vector<Stretch> next = {{0x800, RandomBytes(0x1000, 2)}};
  // Preserving keeps the first job's 0x800 bytes, which the comparison on the next lines needs.
  ASSERT_EQ(Program(WriteSrecFile("b.s19", next), AMBREL_OPTION_PRESERVE), 0) << LastError(16);
  const Bytes flash = Chip().Flash();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), flash.begin()));
  EXPECT_TRUE(std::equal(next[0].data.begin(), next[0].data.end(), flash.begin() + 0x800));
  EXPECT_EQ(Ambrel_Terminate(), 0);

  // A new session downloads a fresh driver; the stream starts afresh with it.
  ASSERT_EQ(Init(), 0);
  const std::vector<Stretch> third = {{0x1800, RandomBytes(0x400, 3)}};
  ASSERT_EQ(Program(WriteSrecFile("c.s19", third), AMBREL_OPTION_PRESERVE), 0) << LastError(16);
  EXPECT_TRUE(std::equal(third[0].data.begin(), third[0].data.end(), Chip().Flash().begin() + 0x1800));
}

TEST_F(FlashEngineOverChip, ACorruptedFlashByteIsACrcMismatch) {
  StartChip();
  gps_sim::ChipFaults faults;
  // 0x10234 lies inside the second stretch (0x10100 to 0x150FF), so the flash differs from the
  // data sent and the CRC16 comparison fails.
  faults.corruptAfterWrite = 0x10234;
  Chip().SetFaults(faults);
  ASSERT_EQ(Init(), 0);
  const int rc = Program(WriteSrecFile("image.s19", TwoStretches()), AMBREL_OPTION_ERASE_SECTORS);
  EXPECT_EQ(rc, AMBREL_FLASH_PROGRAMMING);
  EXPECT_EQ(LastError(rc), "\nFlash programming error\nCRC16 mismatch\n");
}

TEST_F(FlashEngineOverChip, AProgrammingErrorOnTheTargetGivesItsDetails) {
  StartChip();
  gps_sim::ChipFaults faults;
  // The write fails at 0x10500, yet the reported address is 0x00010400, which is 0x10500 & ~0x3FF:
  // the start of the 0x400 block holding it.
  faults.writeErrorAt = 0x10500;
  Chip().SetFaults(faults);
  ASSERT_EQ(Init(), 0);
  const int rc = Program(WriteSrecFile("image.s19", TwoStretches()), AMBREL_OPTION_ERASE_SECTORS);
  EXPECT_EQ(rc, AMBREL_FLASH_PROGRAMMING);
  const std::string text = LastError(rc);
  EXPECT_NE(text.find("Last operation: "), std::string::npos) << text;
  EXPECT_NE(text.find("Last activity: waiting for write completion\nAddress:       0x00010400\n"), std::string::npos)
      << text;
}

// With no free target buffer, the preserving job must fail before any erase, so the flash stays
// byte for byte as it was.
TEST_F(FlashEngineOverChip, PreservingWithoutAFreeTargetBufferErasesNothing) {
  gps_sim::ChipOptions options;
  options.targetBuffers = 0;
  StartChip(options);
  const Bytes before = RandomBytes(0x40000, 4);
  Chip().FillFlash(before);
  ASSERT_EQ(Init(), 0);
  const int rc = Program(WriteSrecFile("image.s19", TwoStretches()), AMBREL_OPTION_PRESERVE);
  EXPECT_EQ(rc, AMBREL_FLASH_PROGRAMMING);
  EXPECT_NE(LastError(rc).find("No free target buffer"), std::string::npos);
  EXPECT_TRUE(Chip().Flash() == before);
  EXPECT_FALSE(Chip().TranscriptHas("EraseSector"));
}

// Two target buffers, with the stall set only after Init, so only the programming job meets a
// target that stops answering.
TEST_F(FlashEngineOverChip, ATargetThatStopsMakingProgressEndsTheWait) {
  gps_sim::ChipOptions options;
  options.targetBuffers = 2;
  StartChip(options);
  ASSERT_EQ(Init(), 0);
  gps_sim::ChipFaults faults;
  faults.stall = true;
  Chip().SetFaults(faults);
  // A 400 ms limit keeps the test short; the expected text nevertheless reads "1 seconds".
  ambrel::SetNoProgressLimit(std::chrono::milliseconds(400));
  const int rc = Program(WriteFile("image.bin", RandomBytes(0x3000, 5)), AMBREL_OPTION_ERASE_SECTORS);
  // Restored straight after the call, before any check, so later tests run with the 60 s limit.
  ambrel::SetNoProgressLimit(std::chrono::seconds(60));
  EXPECT_EQ(rc, AMBREL_FLASH_PROGRAMMING);
  EXPECT_NE(LastError(rc).find("No progress from the target for 1 seconds"), std::string::npos) << LastError(rc);
}

// The host learns the free command slots only from statuses, and an erase is
// answered without one: with erases slower than the host, the block writes
// and group writes that follow an erase come while every slot is taken.
struct BusySlotsCase {
  // Only names the case in test output.
  const char* name;
  int option;
  // commandSlots and targetBuffers set how many commands and data buffers the simulated target can
  // hold at once.
  unsigned commandSlots;
  unsigned targetBuffers;
};

// Shows only the case name in failure output.
void PrintTo(const BusySlotsCase& c, std::ostream* out) { *out << c.name; }

class CommandsAfterAnErase : public GpsChipTest, public ::testing::WithParamInterface<BusySlotsCase> {};

// Programs with erases slowed so that the commands after an erase arrive while every slot is busy;
// the host must wait instead of overrunning.
TEST_P(CommandsAfterAnErase, WaitForTheSlotThatTheEraseHolds) {
  const BusySlotsCase c = GetParam();
  gps_sim::ChipOptions options;
  options.commandSlots = c.commandSlots;
  options.targetBuffers = c.targetBuffers;
  options.chipEraseSupported = false;  // option 1 erases sector by sector
  // At 50 ms per sector erase, the host's next commands arrive while the erase still holds its
  // slot.
  options.timings.sectorErase = std::chrono::milliseconds(50);
  StartChip(options);
  const Bytes before = RandomBytes(0x40000, 9);
  Chip().FillFlash(before);
  ASSERT_EQ(Init(), 0);
  const std::vector<Stretch> stretches = TwoStretches();
  ASSERT_EQ(Program(WriteSrecFile("image.s19", stretches), c.option), 0) << LastError(AMBREL_FLASH_PROGRAMMING);
  // The chip logs a protocol error if a command arrives with no slot free.
  EXPECT_FALSE(Chip().TranscriptHas("protocol error"));
  // Uses the fixture's default part, the one named in options.part, to compute the expected image.
  EXPECT_TRUE(Chip().Flash() == ExpectedFlash(gps_sim::FlashPartNamed(options.part), before, stretches, c.option));
}

// One slot with eight buffers for both erase options, and two slots with two buffers for
// preserving.
INSTANTIATE_TEST_SUITE_P(
    OneEraseAhead, CommandsAfterAnErase,
    ::testing::Values(BusySlotsCase{"BlockWriteAfterSectorErase", AMBREL_OPTION_ERASE_SECTORS, 1, 8},
                      BusySlotsCase{"BlockWriteAfterErasingEverySector", AMBREL_OPTION_ERASE_CHIP, 1, 8},
                      BusySlotsCase{"GroupWriteAfterSectorErase", AMBREL_OPTION_PRESERVE, 2, 2}),
    [](const ::testing::TestParamInfo<BusySlotsCase>& info) { return std::string(info.param.name); });

TEST_F(FlashEngineOverChip, ProgressPolledFromAnotherThreadRisesTo100) {
  gps_sim::ChipOptions options;
  // At 1.5 ms per block write the job lasts long enough for the polling thread to see figures
  // between 0 and 100.
  options.timings.blockWrite = std::chrono::microseconds(1500);
  StartChip(options);
  ASSERT_EQ(Init(), 0);
  const std::string path = WriteFile("image.bin", RandomBytes(0x30000, 6));
  // done is atomic because both threads use it; seen is written only by the poller and read only
  // after join.
  std::atomic<bool> done{false};
  std::vector<std::pair<int, int>> seen;
  std::thread poller([&] {
    while (!done) {
      int first = 0;
      int second = 0;
      // Only successful polls are recorded.
      if (Ambrel_GetProgressInfo(&first, &second) == 0) seen.emplace_back(first, second);
      std::this_thread::yield();
    }
  });
  const int rc = Program(path, AMBREL_OPTION_ERASE_SECTORS);
  // Stops the poller once the job has returned; join must come before seen is read.
  done = true;
  poller.join();
  ASSERT_EQ(rc, 0) << LastError(16);
  int first = 0;
  int second = 0;
  ASSERT_EQ(Ambrel_GetProgressInfo(&first, &second), 0);
  // After a successful job, both figures stand at 100.
  EXPECT_EQ(first, 100);
  EXPECT_EQ(second, 100);
  std::size_t middle = 0;
  // Walks consecutive samples: the first figure may fall only to 0, and the second must be seen
  // strictly between 0 and 100 at least once.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    if (seen[i].first < seen[i - 1].first) {
      EXPECT_EQ(seen[i].first, 0) << "the download figure only falls when an operation starts";
    }
    if (seen[i].second > 0 && seen[i].second < 100) ++middle;
  }
  EXPECT_GT(middle, 0u) << "no figure between 0 and 100 was seen";
}

TEST_F(FlashEngineOverChip, ReadsInsideOneBlockAndAcrossTwo) {
  StartChip();
  const Bytes contents = RandomBytes(0x40000, 8);
  Chip().FillFlash(contents);
  // Traces the traffic when AMBREL_TRACE is set in the environment.
  Ambrel_SetVerbose(getenv("AMBREL_TRACE") != nullptr);
  const int rc = Init();
  // Prints the chip's transcript when Init fails, before the assertion stops the test.
  if (rc) DumpTranscript();
  ASSERT_EQ(rc, 0);
  struct Range {
    std::uint32_t offset;
    std::uint32_t length;
  };
  // Ranges: ten bytes across the 0x400 boundary, ten inside a block, one whole block, the last
  // byte of a block, zero bytes, and the last 0x400 bytes of the 0x40000 flash.
  for (const Range r : {Range{0x3FE, 10}, Range{0x100, 10}, Range{0x400, 0x400}, Range{0x3FF, 1}, Range{0x1234, 0},
                        Range{0x3FC00, 0x400}}) {
    // One extra 0x55 byte after the range catches any write past the requested length.
    std::vector<char> buffer(r.length + 1, 0x55);
    ASSERT_EQ(Ambrel_ReadFlash(buffer.data(), r.offset, r.length), 0) << r.offset;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + r.length,
                           reinterpret_cast<const char*>(contents.data()) + r.offset))
        << r.offset;
    EXPECT_EQ(buffer[r.length], 0x55) << "read past the range at " << r.offset;
  }
  char one[4];
  // 0xFFFFFFF0 + 0x20 goes past 32 bits, so the call must return AMBREL_BAD_OFFSET. The 4-byte
  // buffer is enough only because nothing may be written to it.
  EXPECT_EQ(Ambrel_ReadFlash(one, 0xFFFFFFF0u, 0x20), AMBREL_BAD_OFFSET);
}

TEST_F(FlashEngineOverChip, ReadModeReceivesABadReplyAgain) {
  StartChip();
  ASSERT_EQ(Init(), 0);
  const Bytes contents = RandomBytes(0x40000, 9);
  Chip().FillFlash(contents);
  char first[1];
  // The one-byte read loads the driver first, so the faults set next hit only the read-mode
  // traffic.
  ASSERT_EQ(Ambrel_ReadFlash(first, 0, 1), 0) << "the driver is loaded before read mode begins";
  gps_sim::ChipFaults faults;
  // Three damaged replies in a row must each be recovered by the host's NAK and the chip's resend,
  // and the read still succeeds.
  faults.badReplyChecksums = 3;
  Chip().SetFaults(faults);
  std::vector<char> buffer(0x800);
  ASSERT_EQ(Ambrel_ReadFlash(buffer.data(), 0x1000, 0x800), 0) << LastError(26);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), reinterpret_cast<const char*>(contents.data()) + 0x1000));
  EXPECT_TRUE(Chip().TranscriptHas("host answered NAK, reply sent again"));
}

TEST_F(FlashEngineOverChip, ReadModeRecoversFromANakToItsRequest) {
  StartChip();
  ASSERT_EQ(Init(), 0);
  const Bytes contents = RandomBytes(0x40000, 12);
  Chip().FillFlash(contents);
  char first[1];
  ASSERT_EQ(Ambrel_ReadFlash(first, 0, 1), 0);
  gps_sim::ChipFaults faults;
  // One NAK to a request; in read mode the chip sends its last reply again.
  faults.nakRequests = 1;
  Chip().SetFaults(faults);
  std::vector<char> buffer(0x400);
  ASSERT_EQ(Ambrel_ReadFlash(buffer.data(), 0x2000, 0x400), 0) << LastError(26);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), reinterpret_cast<const char*>(contents.data()) + 0x2000));
  EXPECT_TRUE(Chip().TranscriptHas("host asked for the last reply again"));

  // Outside read mode the same NAK fails the request.
  faults.nakRequests = 1;
  Chip().SetFaults(faults);
  const int rc = Program(WriteFile("image.bin", RandomBytes(0x400, 13)), AMBREL_OPTION_ERASE_SECTORS);
  EXPECT_EQ(rc, AMBREL_FLASH_PROGRAMMING);
  EXPECT_EQ(LastError(rc), "\nFlash programming error\nFailed to get target status\n");
}

TEST_F(FlashEngineOverChip, VerboseTracingShowsTheTraffic) {
  StartChip();
  Ambrel_SetVerbose(1);
  ::testing::internal::CaptureStdout();
  const int rc = Init();
  // Verbose output is turned off before the checks, so later calls print nothing.
  Ambrel_SetVerbose(0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(rc, 0);
  EXPECT_NE(out.find("Received positive ACK"), std::string::npos);
  EXPECT_NE(out.find("Checksum OK"), std::string::npos);
  EXPECT_NE(out.find("Sent positive ACK"), std::string::npos);
}

TEST_F(FlashEngineOverChip, ProgrammingDoesNotRetryABadReply) {
  StartChip();
  ASSERT_EQ(Init(), 0);
  gps_sim::ChipFaults faults;
  // The damaged reply is the first of the job, so the job fails with AMBREL_DRIVER_DOWNLOAD rather
  // than being retried.
  faults.badReplyChecksums = 1;
  Chip().SetFaults(faults);
  // The first reply of the job (the driver download) arrives damaged.
  EXPECT_EQ(Program(WriteFile("image.bin", RandomBytes(0x400, 10)), AMBREL_OPTION_ERASE_SECTORS),
            AMBREL_DRIVER_DOWNLOAD);
}

TEST_F(FlashEngineOverChip, SoftwareVersionStringIsReadThroughItsPointer) {
  StartChip();
  Bytes contents(0x40000, 0xFF);
  const std::string version = "GPS 4.2.1";
  // Bytes 20 to 23 hold the pointer least significant byte first: 0x00, 0x30, 0, 0 give
  // 0x00003000, where the string is placed.
  contents[20] = 0x00;
  contents[21] = 0x30;
  contents[22] = 0;
  contents[23] = 0;
  std::copy(version.begin(), version.end(), contents.begin() + 0x3000);
  // The string must end with a NUL byte within the flash.
  contents[0x3000 + version.size()] = 0;
  Chip().FillFlash(contents);
  ASSERT_EQ(Init(), 0);
  char text[AMBREL_SOFTWARE_VERSION_SIZE] = {};
  ASSERT_EQ(Ambrel_GetFlashSoftwareVersion(text), 0);
  EXPECT_EQ(std::string(text), version);

  // The pointer now reads 0x00000010.
  contents[21] = 0;
  contents[20] = 0x10;  // below the lowest allowed pointer
  Chip().FillFlash(contents);
  EXPECT_EQ(Ambrel_GetFlashSoftwareVersion(text), AMBREL_VERSION_MISSING);

  contents[20] = 0x00;
  contents[21] = 0x30;
  // Puts 64 'x' bytes at 0x3000 with no NUL among them; the failure must still leave text[63] at
  // 0.
  std::fill_n(contents.begin() + 0x3000, 64, 'x');
  Chip().FillFlash(contents);
  EXPECT_EQ(Ambrel_GetFlashSoftwareVersion(text), AMBREL_VERSION_TOO_LONG);
  EXPECT_EQ(text[63], 0);
}

}  // namespace
}  // namespace gps_test
