// A USB radio plugged in before the program starts, and a client that sends
// its FLASH the moment the remote port accepts, as the README allows: the
// job waits for the program's first listing of the devices, finds the
// radio and flashes it; the log says the radio was attached, as it does for
// one plugged in later. The USB stand-in's first initialisation is made
// slow (QUOR_PST_FIRST_INIT_DELAY_MS), so that the FLASH always comes before
// that listing and the radio attaches before the driver has looked.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "program_fixture.h"

namespace e2e {
namespace {

constexpr std::uint32_t kImageAddress = 0x10000;  // CODE sector 1
constexpr int kRadioId = 3;
// Long beside the machine's stalls: the client connects and the radio
// attaches well within it.
constexpr char kDriverStartDelayMs[] = "3000";

std::size_t IndexOfLineStarting(const std::vector<std::string>& log, const std::string& prefix) {
  const auto found =
      std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  return static_cast<std::size_t>(found - log.begin());
}

TEST(E2eStartListing, AFlashSentAtOnceFindsTheUsbRadioPresentAtStart) {
  Program program;
  const auto image = PatternBytes(kSectorSize, 21);
  test_support::WriteSRecordFile(program.File("image.s19"), {{kImageAddress, image}}, kImageAddress);
  ProgramOptions options;
  options.commProtocol = 1;
  options.environment = {{"QUOR_PST_FIRST_INIT_DELAY_MS", kDriverStartDelayMs}};
  ASSERT_TRUE(program.Launch(options));

  LineClient client = program.Connect();
  ASSERT_TRUE(client.Valid());
  ASSERT_TRUE(client.Send("FLASH image.s19"));
  // Plugged in while the driver still starts: no arrival reaches a window.
  radiosim::RadioSimulator& radio = program.AttachUsbRadio(kRadioId, ProductRadio(radiosim::LinkKind::Usb));

  const std::string attached = "USB" + std::to_string(kRadioId) + "> Device Attached";
  EXPECT_TRUE(program.WaitLog(attached));
  EXPECT_TRUE(program.WaitLog(FinishedLine("USB" + std::to_string(kRadioId), 0), std::chrono::seconds(60)));
  std::string status;
  EXPECT_TRUE(PollUntil([&] { return (status = client.Ask("STATUS").value_or("")).rfind("BUSY", 0) != 0; }));
  EXPECT_EQ(status, "DONE \"Processing Complete\"\n");
  EXPECT_EQ(radio.GetFlash(kImageAddress, kSectorSize), image);

  const auto log = program.LogLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), attached), 1) << "the radio is announced once";
  EXPECT_EQ(std::count(log.begin(), log.end(), "Error> USB capable radio not detected"), 0);
  // The race the test is about did happen: the line came before the listing.
  EXPECT_LT(IndexOfLineStarting(log, "Remote command: FLASH"), IndexOfLineStarting(log, attached));
}

}  // namespace
}  // namespace e2e
