// A USB radio that cannot be used says why, in STATUS as in the log: one the
// user may not open, one that another program holds, one pulled out while
// its job runs. The USB stand-in's attach line makes the first two.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "program_fixture.h"

namespace e2e {
namespace {

constexpr int kRadio = 3;
constexpr std::uint32_t kImageAddress = kSectorSize;  // sectors 1 to 15
constexpr std::uint32_t kImageSize = (kSectorCount - 1) * kSectorSize;
constexpr char kRemoved[] = "the USB radio was removed during the operation";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class E2eUsbFailureReasons : public ::testing::Test {
 protected:
  // Starts the program with USB as the protocol, attaches a radio for each
  // id with its access, and writes the image; the radios, in order.
  std::vector<radiosim::RadioSimulator*> StartWithRadios(
      const std::vector<std::pair<int, radiosim::UsbAccess>>& radios) {
    ProgramOptions options;
    options.commProtocol = 1;
    if (!program.Start(options)) return {};
    EXPECT_TRUE(program.WaitLog("USB> Driver successfully intialized on Windows XP"));
    std::vector<radiosim::RadioSimulator*> attached;
    for (const auto& [id, access] : radios) {
      attached.push_back(&program.AttachUsbRadio(id, ProductRadio(radiosim::LinkKind::Usb), access));
      EXPECT_TRUE(program.WaitLog("USB" + std::to_string(id) + "> Device Attached"));
    }
    client = program.Connect();
    EXPECT_TRUE(client.Valid());
    image = PatternBytes(kImageSize, 7);
    test_support::WriteSRecordFile(program.File("image.s19"), {{kImageAddress, image}}, kImageAddress);
    return attached;
  }
  // Every failure the run status shows, each cleared in turn, until it
  // settles in something else: the failures, and that last answer.
  std::pair<std::vector<std::string>, std::string> FailuresUntilSettled() {
    std::vector<std::string> failures;
    std::string status = StatusOnceSettled();
    while (StartsWith(status, "ERROR")) {
      failures.push_back(status);
      status = client.Ask("STATUS RESET").value_or("(no reply)");
      if (StartsWith(status, "BUSY")) status = StatusOnceSettled();
    }
    return {failures, status};
  }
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
  std::string StatusOnceSettled() { return e2e::StatusOnceSettled(client); }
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
      "Error> USB capable radio not detected: no permission to open the USB radio - "
      "the udev rule is not installed, or the user is neither at the seat nor in the group plugdev";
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

// A radio that offers only its boot interface (a Calder radio) and that
// another program holds: with a product whose radios are reached on that
// interface the job says the radio is in use, as for the flash interface;
// with a product reached on the flash interface it says that the radio
// does not offer it and which product to select, never the bare "USB
// operation failed". Nothing is flashed either way.
struct BootOnlyCase {
  const char* processor;
  const char* status;
};

class E2eUsbBootOnlyRadioHeld : public E2eUsbFailureReasons, public ::testing::WithParamInterface<BootOnlyCase> {};

TEST_P(E2eUsbBootOnlyRadioHeld, SaysWhyItCannotBeUsed) {
  std::string product = program.Read(kProductFile);
  const std::string harrow = "processor Harrow;";
  product.replace(product.find(harrow), harrow.size(), std::string("processor ") + GetParam().processor + ";");
  program.Write(kProductFile, product);
  ProgramOptions options;
  options.commProtocol = 1;
  ASSERT_TRUE(program.Start(options));
  ASSERT_TRUE(program.WaitLog("USB> Driver successfully intialized on Windows XP"));
  radiosim::RadioConfig config = ProductRadio(radiosim::LinkKind::Usb);
  config.bootLoader = radiosim::BootLoaderType::Calder;
  radiosim::RadioSimulator& radio = program.AttachUsbRadio(5, config, radiosim::UsbAccess::InUse);
  ASSERT_TRUE(program.WaitLog("USB5> Device Attached"));
  client = program.Connect();
  ASSERT_TRUE(client.Valid());
  image = PatternBytes(kImageSize, 7);
  test_support::WriteSRecordFile(program.File("image.s19"), {{kImageAddress, image}}, kImageAddress);
  ASSERT_TRUE(client.Send("FLASH image.s19"));
  EXPECT_EQ(StatusOnceSettled(), std::string("ERROR \"USB5> ") + GetParam().status + "\"\n");
  EXPECT_TRUE(Erased(radio));
}

INSTANTIATE_TEST_SUITE_P(
    Products, E2eUsbBootOnlyRadioHeld,
    ::testing::Values(
        BootOnlyCase{"Calder",
                     "USB operation failed. Device Busy: the USB radio is in use by another program - close the "
                     "other program (another vexaload, a modem manager)"},
        BootOnlyCase{"Harrow",
                     "USB operation failed. Interface not available: the USB radio does not offer the interface "
                     "Corvane_Flash that the selected product's radios are flashed through - select this radio's "
                     "product (a radio that offers only Corvane_Boot is a Calder radio)"}),
    [](const auto& info) { return std::string(info.param.processor); });

// The radio is pulled out while it is being flashed, plainly or smartly:
// the error says it was removed, beside the code's own text, and reads the
// same every time.
class E2eUsbRadioPulledOut : public E2eUsbFailureReasons, public ::testing::WithParamInterface<bool> {};

TEST_P(E2eUsbRadioPulledOut, MidJobSaysItWasRemoved) {
  radiosim::RadioSimulator* radio = StartWithRadio(radiosim::UsbAccess::Open);
  ASSERT_NE(radio, nullptr);
  if (GetParam()) {
    ASSERT_TRUE(client.Send("SET enable_smart_flashing TRUE"));
  }
  ASSERT_TRUE(client.Send("FLASH image.s19"));
  // The kernel runs and the job's requests flow: then the cable goes.
  ASSERT_TRUE(PollUntil([&] { return radio->GetTranscript().Count("kernel request") >= 2; }, std::chrono::seconds(60)));
  program.UnplugUsbRadio(kRadio);
  const std::string status = StatusOnceSettled();
  EXPECT_EQ(status, std::string("ERROR \"USB3> USB capable radio not detected: ") + kRemoved + "\"\n");
  EXPECT_TRUE(program.WaitLog(std::string("USB3> ") + kRemoved));
  EXPECT_NE(radio->GetFlash(kImageAddress, kImageSize), image) << "the job ended before the radio was pulled";
}

INSTANTIATE_TEST_SUITE_P(Flashes, E2eUsbRadioPulledOut, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Smart" : "Plain"); });

// A batch for every USB radio present: one the user may not open, and one
// another program holds, are failures shown with their reasons, as they
// are when alone, and DONE still means the others hold the image.
TEST_F(E2eUsbFailureReasons, RadiosThatCannotBeOpenedInABatchAreFailuresWithTheirReasons) {
  using radiosim::UsbAccess;
  const auto radios =
      StartWithRadios({{2, UsbAccess::Open}, {5, UsbAccess::Denied}, {6, UsbAccess::InUse}, {7, UsbAccess::Open}});
  ASSERT_EQ(radios.size(), 4u);
  ASSERT_TRUE(client.Send("FLASH image.s19"));
  const auto [failures, last] = FailuresUntilSettled();
  const std::vector<std::string> expected = {
      "ERROR \"USB5> USB capable radio not detected: no permission to open the USB radio - the udev rule is not "
      "installed, or the user is neither at the seat nor in the group plugdev\"\n",
      "ERROR \"USB6> USB operation failed. Device Busy: the USB radio is in use by another program - close the other "
      "program (another vexaload, a modem manager)\"\n"};
  EXPECT_EQ(std::set<std::string>(failures.begin(), failures.end()),
            std::set<std::string>(expected.begin(), expected.end()));
  EXPECT_EQ(failures.size(), 2u);
  EXPECT_EQ(last, "DONE \"Processing Complete\"\n");
  EXPECT_TRUE(program.WaitLog("USB5> ERROR: USB capable radio not detected"));
  EXPECT_EQ(radios[0]->GetFlash(kImageAddress, kImageSize), image);
  EXPECT_TRUE(Erased(*radios[1]));
  EXPECT_TRUE(Erased(*radios[2]));
  EXPECT_EQ(radios[3]->GetFlash(kImageAddress, kImageSize), image);
}

// A smart flash over USB whose program block the radio never took (the
// whole message lost): the flash fails at the block's address, the other
// radios end well.
TEST_F(E2eUsbFailureReasons, ASmartFlashThatLostAProgramBlockIsAFailureNotDone) {
  using radiosim::UsbAccess;
  const auto radios = StartWithRadios({{1, UsbAccess::Open}, {2, UsbAccess::Open}, {3, UsbAccess::Open}});
  ASSERT_EQ(radios.size(), 3u);
  radios[1]->AddFault(radiosim::Fault{radiosim::FaultKind::NoAck, 1, 0x0100});
  ASSERT_TRUE(client.Send("SET enable_smart_flashing TRUE"));
  ASSERT_TRUE(client.Send("FLASH image.s19"));
  const auto [failures, last] = FailuresUntilSettled();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(StartsWith(failures[0],
                         "ERROR \"USB2> Smart flash verification failed: the radio does not hold the "
                         "data streamed to address 0x"))
      << failures[0];
  EXPECT_EQ(last, "DONE \"Processing Complete\"\n");
  EXPECT_EQ(radios[1]->GetTranscript().Count("fault no-ack 0100"), 1u);
  EXPECT_NE(radios[1]->GetFlash(kImageAddress, kImageSize), image);
  EXPECT_EQ(radios[0]->GetFlash(kImageAddress, kImageSize), image);
  EXPECT_EQ(radios[2]->GetFlash(kImageAddress, kImageSize), image);
}

}  // namespace
}  // namespace e2e
