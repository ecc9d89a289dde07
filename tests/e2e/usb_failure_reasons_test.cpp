// A USB radio that cannot be used says why, in STATUS as in the log: one the
// user may not open, one that another program holds, one pulled out while
// its job runs. The USB stand-in's attach line makes the first two.

#include <gtest/gtest.h>

#include <algorithm>

#include "program_fixture.h"

namespace e2e {
namespace {

constexpr int kRadio = 3;
constexpr std::uint32_t kImageAddress = kSectorSize;  // sectors 1 to 15
constexpr std::uint32_t kImageSize = (kSectorCount - 1) * kSectorSize;
constexpr char kRemoved[] = "the USB radio was removed during the operation";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class E2eUsbFailureReasons : public ::testing::Test {
 protected:
  // Starts the program with USB as the protocol and attaches the radio.
  radiosim::RadioSimulator* StartWithRadio(radiosim::UsbAccess access) {
    ProgramOptions options;
    options.commProtocol = 1;
    if (!program.Start(options)) return nullptr;
    EXPECT_TRUE(program.WaitLog("USB> Driver successfully intialized on Windows XP"));
    radiosim::RadioConfig config = ProductRadio(radiosim::LinkKind::Usb);
    // The image takes some 15 s to write: time enough to pull the radio.
    config.smartWriteRate = 64 * 1024;
    radiosim::RadioSimulator& radio = program.AttachUsbRadio(kRadio, config, access);
    EXPECT_TRUE(program.WaitLog("USB3> Device Attached"));
    client = program.Connect();
    EXPECT_TRUE(client.Valid());
    image = PatternBytes(kImageSize, 7);
    test_support::WriteSRecordFile(program.File("image.s19"), {{kImageAddress, image}}, kImageAddress);
    return &radio;
  }
  // Polls STATUS until it is no longer BUSY or IDLE; the first other answer.
  std::string StatusOnceSettled() {
    std::string status;
    PollUntil(
        [&] {
          status = client.Ask("STATUS").value_or("(no reply)");
          return StartsWith(status, "ERROR") || StartsWith(status, "DONE");
        },
        std::chrono::seconds(120));
    return status;
  }
  bool Erased(radiosim::RadioSimulator& radio) {
    const auto flash = radio.GetFlash(kImageAddress, kImageSize);
    return std::all_of(flash.begin(), flash.end(), [](std::uint8_t b) { return b == 0xFF; });
  }

  Program program;
  LineClient client;
  std::vector<std::uint8_t> image;
};

// No udev rule: the radio is there, but the user may not open it. The
// program finds no radio it can use and says why; nothing is flashed.
TEST_F(E2eUsbFailureReasons, ARadioTheUserMayNotOpenSaysInstallTheUdevRule) {
  radiosim::RadioSimulator* radio = StartWithRadio(radiosim::UsbAccess::Denied);
  ASSERT_NE(radio, nullptr);
  ASSERT_TRUE(client.Send("FLASH image.s19"));
  const std::string line =
      "Error> USB capable radio not detected: no permission to open the USB radio - install the udev rule";
  EXPECT_EQ(StatusOnceSettled(), "ERROR \"" + line + "\"\n");
  EXPECT_TRUE(program.WaitLog(line));
  EXPECT_TRUE(Erased(*radio));
}

// Another program holds the radio: the job fails with the design's "Device
// Busy" and says who holds it, never "Unknown USB error".
TEST_F(E2eUsbFailureReasons, ARadioInUseByAnotherProgramSaysSo) {
  radiosim::RadioSimulator* radio = StartWithRadio(radiosim::UsbAccess::InUse);
  ASSERT_NE(radio, nullptr);
  ASSERT_TRUE(client.Send("FLASH image.s19"));
  const std::string reason =
      "the USB radio is in use by another program - close the other program (another vexaload, a modem manager)";
  const std::string status = StatusOnceSettled();
  EXPECT_EQ(status, "ERROR \"USB3> USB operation failed. Device Busy: " + reason + "\"\n");
  EXPECT_TRUE(program.WaitLog("USB3> ERROR: USB operation failed. Device Busy"));
  EXPECT_TRUE(program.WaitLog("USB3> " + reason));
  EXPECT_TRUE(Erased(*radio));
}

// The radio is pulled out while it is being flashed: the error says it was
// removed, beside the code's own text.
TEST_F(E2eUsbFailureReasons, ARadioPulledOutMidJobSaysItWasRemoved) {
  radiosim::RadioSimulator* radio = StartWithRadio(radiosim::UsbAccess::Open);
  ASSERT_NE(radio, nullptr);
  ASSERT_TRUE(client.Send("FLASH image.s19"));
  // The kernel runs and the job's requests flow: then the cable goes.
  ASSERT_TRUE(PollUntil([&] { return radio->GetTranscript().Count("kernel request") >= 2; }, std::chrono::seconds(60)));
  program.UnplugUsbRadio(kRadio);
  const std::string status = StatusOnceSettled();
  EXPECT_TRUE(StartsWith(status, "ERROR \"USB3> ")) << status;
  EXPECT_TRUE(EndsWith(status, std::string(": ") + kRemoved + "\"\n")) << status;
  EXPECT_TRUE(program.WaitLog(std::string("USB3> ") + kRemoved));
  EXPECT_NE(radio->GetFlash(kImageAddress, kImageSize), image) << "the job ended before the radio was pulled";
}

}  // namespace
}  // namespace e2e
