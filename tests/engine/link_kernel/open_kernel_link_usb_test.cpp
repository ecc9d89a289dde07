// Opening the kernel link over USB: the simulated radio attached as a
// device of the USB stand-in, reached through pellwick.

#include <gtest/gtest.h>

#include <string>

#include "kernel_fixture.h"
#include "pellwick/pellwick.h"
#include "quor_pst/quor_sim_control.h"
#include "radiosim/usb_front_end.h"
#include "usb_radio_on_stand_in.h"

namespace {

using radiosim::BootLoaderType;
using radiosim::FaultKind;

constexpr std::uint16_t kDevice = 9;

class KernelLinkUsb : public ::testing::Test {
 protected:
  // Attach runs first because the radio object exists only after it; radio_ then points into
  // usbRadio_ and is valid until Close.
  void Serve(radiosim::RadioConfig config, int chipFamily) {
    ASSERT_NO_FATAL_FAILURE(usbRadio_.Attach(config, kDevice, chipFamily));
    radio_ = &usbRadio_.radio();
    KernelSettingsRecord settings;
    settings.device = kDevice;
    settings.linkMode = kLinkUsb;
    settings.chipFamily = chipFamily;
    settings.usbDeviceId = kDevice;
    // The test expects this rate to be reported unchanged after the link opens, because the USB
    // route makes no speed switch.
    settings.baudRate = 230400;
    settings.baudDivisor = 1;
    settings.images = images_.Slots();
    // Every device event goes to recorder_, whose list the tests read back; kernel_ is declared
    // last, so it is destroyed before the recorder it captures.
    settings.callback = [this](const DeviceEvent& event) { return recorder_(event); };
    kernel_ = std::make_unique<CKernel>(settings);
  }
  // The kernel object goes before Close detaches the radio and terminates the library it still
  // uses.
  void TearDown() override {
    kernel_.reset();
    usbRadio_.Close();
  }

  KernelImages images_;
  EventRecorder recorder_;
  UsbRadioOnStandIn usbRadio_;
  radiosim::RadioSimulator* radio_ = nullptr;
  std::unique_ptr<CKernel> kernel_;
};

// One download route: the boot loader the radio runs, the chip family given to the kernel, and the
// image the radio should receive.
struct UsbRoute {
  const char* name;
  BootLoaderType loader;
  int chipFamily;
  KernelImage image;
};

// PrintTo lets gtest print a route by its name rather than by its bytes.
void PrintTo(const UsbRoute& c, std::ostream* os) { *os << c.name; }

class OpenKernelLinkUsb : public KernelLinkUsb, public ::testing::WithParamInterface<UsbRoute> {};

TEST_P(OpenKernelLinkUsb, DownloadsTheKernelWithoutASpeedSwitch) {
  const auto& route = GetParam();
  Serve({.bootLoader = route.loader}, route.chipFamily);
  ASSERT_EQ(kernel_->OpenKernelLink(), 0);
  // Exactly one download must happen, and it must carry the route's image byte for byte with a
  // good checksum.
  ASSERT_EQ(radio_->Downloads().size(), 1u);
  EXPECT_EQ(radio_->Downloads()[0].image, images_.Of(route.image)) << KernelImageFileName(route.image);
  EXPECT_TRUE(radio_->Downloads()[0].checksumOk);
  EXPECT_EQ(radio_->Mode(), radiosim::RadioMode::Kernel);
  // The transcript must show neither a "kernel request 05 00" nor a "boot ping"; the USB route
  // opens the link without either.
  EXPECT_EQ(radio_->GetTranscript().Count("kernel request 05 00"), 0u);
  EXPECT_EQ(radio_->GetTranscript().Count("boot ping"), 0u);
  EXPECT_EQ(kernel_->BaudRate(), 230400);
  // Events: the download's progress in order, then its end.
  const auto events = recorder_.Events();
  // At least two progress events must come before the final done event.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().code, EVENT_BOOTLOAD_PROGRESS);
  EXPECT_EQ(events.back().code, EVENT_BOOTLOAD_DONE);
  std::int32_t last = 0;
  // The loop stops before the last event, which is the done event; progress arguments must never
  // go down, and each event's total must equal the image's size in bytes.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].code, EVENT_BOOTLOAD_PROGRESS);
    EXPECT_GE(events[i].argument, last);
    EXPECT_EQ(events[i].total, static_cast<std::int32_t>(images_.Of(route.image).size()));
    last = events[i].argument;
  }
  // A second opening finds the kernel running.
  recorder_.Clear();
  // With the kernel already running, a second open succeeds without raising any event or making a
  // new download.
  EXPECT_EQ(kernel_->OpenKernelLink(), 0);
  EXPECT_TRUE(recorder_.Events().empty());
  EXPECT_EQ(radio_->Downloads().size(), 1u);
}

// The name generator uses each route's name, so the instances end in /Harrow and /Calder.
INSTANTIATE_TEST_SUITE_P(
    Routes, OpenKernelLinkUsb,
    ::testing::Values(UsbRoute{"Harrow", BootLoaderType::Harrow, CHIP_FAMILY_HARROW, KernelImage::Harrow},
                      UsbRoute{"Calder", BootLoaderType::Calder, CHIP_FAMILY_CALDER, KernelImage::Calder}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelLinkUsb, NoKernelServesAnUnknownChipOverUsb) {
  // With an unknown chip family, no kernel image applies, so opening fails before anything is sent
  // to the radio.
  Serve({.bootLoader = BootLoaderType::Harrow}, CHIP_FAMILY_UNKNOWN);
  EXPECT_EQ(kernel_->OpenKernelLink(), KERNEL_ERROR_INVALID_KERNEL_TYPE);
  EXPECT_TRUE(radio_->Downloads().empty());
}

TEST_F(KernelLinkUsb, KernelThatNeverStarts) {
  Serve({.bootLoader = BootLoaderType::Calder}, CHIP_FAMILY_CALDER);
  // The fault is set after Serve and before the check, so the comm check meets a radio whose
  // kernel never answers.
  radio_->AddFault({FaultKind::KernelNeverStarts});
  EXPECT_EQ(kernel_->StartCommCheck(kRunInline), KERNEL_ERROR_NOT_RESPONDING);
  EXPECT_EQ(recorder_.Events().back().code, EVENT_COMM_CHECK_FAILED);
}

TEST_F(KernelLinkUsb, StatusRepliesWithBadLengthsAreErrorsNotReplies) {
  // The radio powers on already running its kernel, so status can be queried without any download.
  Serve({.bootLoader = BootLoaderType::Harrow, .powerOn = radiosim::PowerOnState::Kernel}, CHIP_FAMILY_HARROW);
  // The two bytes 0x00 0x2A form the value 42, which the query reports back as the sector in its
  // error details.
  radio_->SetStatusRegister(0x020B, {0x00, 0x2A});
  CCommChannel channel(CHANNEL_USB, "", 0, kDevice, "Corvane_Flash");
  EXPECT_EQ(kernel_->QueryTargetStatus(channel), KERNEL_STATUS_NO_SUCH_SECTOR);
  EXPECT_EQ(kernel_->GetErrorDetails().sector, 42);
  // Each fault spoils one reply's length; the query must throw one of the three listed ISP
  // exceptions instead of returning a status.
  for (auto fault : {FaultKind::ZeroLength, FaultKind::OverlongLength, FaultKind::ShortReply}) {
    radio_->AddFault({fault});
    try {
      kernel_->QueryTargetStatus(channel);
      ADD_FAILURE() << radiosim::FaultName(fault);
    } catch (ISP_EXCEPTION e) {
      EXPECT_TRUE(e == ISP_MESSAGE_NOT_SUPPORTED || e == ISP_READ_COUNT_MISMATCH || e == ISP_USB_READ_TIMEOUT)
          << radiosim::FaultName(fault) << ": " << e;
    }
    // Whatever the bad reply left behind is not taken for the next one.
    std::uint8_t drain[4096];
    // Reading with a short timeout and ignoring any exception empties the channel, so the next
    // fault starts from a clean reply.
    try {
      channel.Receive(drain, sizeof drain, 50, 0);
    } catch (ISP_EXCEPTION) {
    }
  }
}

}  // namespace
