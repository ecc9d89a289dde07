// A program killed while it flashes a radio on RS232 leaves the radio's
// flashing kernel running, and a USB serial adapter drops the bytes it had
// not sent yet when the port closes: the kernel waits in the middle of the
// killed program's last frame. Started again, the program finds that radio
// on its first job and flashes it; the simulator's flash holds the image.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/link/serial_port.h"
#include "program_fixture.h"

namespace e2e {
namespace {

constexpr std::uint32_t kImageAddress = kSectorSize;  // sectors 1 to 15
constexpr std::uint32_t kImageSize = (kSectorCount - 1) * kSectorSize;
constexpr std::uint32_t kWorkingRate = 460800;  // the configuration's data rate

// What reached the radio of the killed program's last frame: the start of
// a program request for 3000 bytes, the rest dropped with the port.
void SendTheStartOfAFrame(const std::string& comFolder) {
  ::setenv("QUILLON_COM_DIR", comFolder.c_str(), 1);
  std::vector<std::uint8_t> cut{0xFF, 0x22, 0x0B, 0xB9, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0B, 0xB0};
  cut.resize(1000, 0x5A);
  CSerialPort port("\\\\.\\COM1", kWorkingRate);
  port.Write(cut.data(), cut.size());
}

TEST(E2eRestartAfterKill, TheFirstFlashAfterARestartFindsTheKernelTheKilledProgramLeftMidFrame) {
  Program program;
  radiosim::RadioConfig config = ProductRadio();
  // The kernel keeps a partial frame however long the line is quiet.
  config.resyncGapMs = 600000;
  radiosim::RadioSimulator& radio = program.ServeRadioOnCom1(config);
  const auto first = PatternBytes(kImageSize, 3);
  const auto second = PatternBytes(kImageSize, 4);
  test_support::WriteSRecordFile(program.File("first.s19"), {{kImageAddress, first}}, kImageAddress);
  test_support::WriteSRecordFile(program.File("second.s19"), {{kImageAddress, second}}, kImageAddress);

  ASSERT_TRUE(program.Start());
  LineClient client = program.Connect();
  ASSERT_TRUE(client.Valid());
  ASSERT_TRUE(client.Send("FLASH first.s19"));
  ASSERT_TRUE(PollUntil([&] { return radio.GetTranscript().Count("flash program") >= 3; }, std::chrono::seconds(60)))
      << "the first flash never programmed";
  program.Kill();
  const std::size_t frameStarts = radio.GetTranscript().Count("rx 460800: FF 22 0B B9 01 00 00 01 00 00 0B B0");
  SendTheStartOfAFrame(program.File("com"));
  ASSERT_TRUE(PollUntil(
      [&] { return radio.GetTranscript().Count("rx 460800: FF 22 0B B9 01 00 00 01 00 00 0B B0") > frameStarts; }));

  ProgramOptions again;
  again.keepConfiguration = true;
  ASSERT_TRUE(program.Start(again));
  client = program.Connect();
  ASSERT_TRUE(client.Valid());
  ASSERT_TRUE(client.Send("FLASH second.s19"));
  EXPECT_EQ(StatusOnceSettled(client), "DONE \"Processing Complete\"\n");
  EXPECT_EQ(radio.GetFlash(kImageAddress, kImageSize), second);
  EXPECT_EQ(radio.Downloads().size(), 1u) << "the kernel the killed program left was booted again";
}

}  // namespace
}  // namespace e2e
