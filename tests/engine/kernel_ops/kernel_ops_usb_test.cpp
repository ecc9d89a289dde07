// The operations over USB: the simulated radio attached to the USB
// stand-in and reached through pellwick.

#include <algorithm>

#include "../link_kernel/usb_radio_on_stand_in.h"
#include "engine/core/region_list.h"
#include "ops_fixture.h"
#include "pellwick/pellwick.h"
#include "quor_pst/quor_sim_control.h"
#include "radiosim/usb_front_end.h"
#include "scripted_prompt_service.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using radiosim::Fault;
using radiosim::FaultKind;

// Runs the kernel's flash, smart flash, read-back, small commands and RAM dump over the USB link
// against a simulated radio that powers on in its kernel. The fixture attaches the radio, builds a
// PacedKernel on it and routes every device event into recorder_. Each test starts one operation
// inline, then checks the radio's flash or request transcript and the last recorded event. Faults
// queued on the simulator before a start make the radio refuse or drop a block, or run its text
// replies on. For those, the tests check the status returned, the closing event and what the radio
// still holds.
constexpr std::uint16_t kDevice = 11;
constexpr std::uint32_t kSector = 0x10000;

class KernelOpsUsb : public ::testing::Test {
 protected:
  void SetUp() override {
    radiosim::RadioConfig config;
    config.powerOn = radiosim::PowerOnState::Kernel;
    // ASSERT_NO_FATAL_FAILURE returns from SetUp if Attach failed, so radio_ and kernel_ are never
    // set up on a radio that did not attach.
    ASSERT_NO_FATAL_FAILURE(usbRadio_.Attach(config, kDevice, CHIP_FAMILY_HARROW));
    radio_ = &usbRadio_.radio();
    KernelSettingsRecord settings;
    settings.device = kDevice;
    settings.linkMode = kLinkUsb;
    settings.chipFamily = CHIP_FAMILY_HARROW;
    settings.usbDeviceId = kDevice;
    settings.baudRate = 460800;
    settings.images = images_.Slots();
    // Forwards each event to the recorder and hands the recorder's result back to the kernel, so
    // ClosingCode sees every event of an operation.
    settings.callback = [this](const DeviceEvent& event) { return recorder_(event); };
    kernel_ = std::make_unique<PacedKernel>(settings);
    kernel_->SetSmartFlashPacing(QuickPacing());
  }
  void TearDown() override {
    // Reverses the order of SetUp: the kernel built on the attached radio is destroyed before the
    // radio is closed.
    kernel_.reset();
    usbRadio_.Close();
  }
  std::size_t RequestsStartingWith(const std::string& hex) const {
    // Counts transcript entries that begin with "kernel request " plus the given hex, so a short
    // prefix counts every request that starts with it.
    return radio_->GetTranscript().Count("kernel request " + hex);
  }
  std::int32_t ClosingCode() const {
    const auto events = recorder_.Events();
    // Gives -1 when no event was recorded; otherwise gives the code of the last event, the one
    // that ended the operation.
    return events.empty() ? -1 : events.back().code;
  }

  KernelImages images_;
  EventRecorder recorder_;
  UsbRadioOnStandIn usbRadio_;
  radiosim::RadioSimulator* radio_ = nullptr;
  std::unique_ptr<PacedKernel> kernel_;
};

TEST_F(KernelOpsUsb, FlashAndReadBackEqualTheImage) {
  // The flash starts as four sectors of 0x00 rather than erased bytes, so the read-back check
  // depends on the erase and the program both covering the image.
  ASSERT_TRUE(radio_->SetFlash(0, Bytes(4 * kSector, 0x00)));
  // An image 77 bytes short of two sectors shows that a length not ending on a sector boundary is
  // written whole, while the erase still spans both sectors.
  const Bytes data = Pattern(2 * kSector - 77, 9);
  CRegionList image;
  image.Add(kSector, static_cast<std::uint32_t>(data.size()), const_cast<std::uint8_t*>(data.data()));
  CRegionList erase;
  erase.Add(kSector, 2 * kSector);
  // The checks right after the call rely on the inline run having finished all flash writes and
  // events before StartFlash returns.
  ASSERT_EQ(kernel_->StartFlash(&erase, &image, kRunInline), 0);
  EXPECT_EQ(radio_->GetFlash(kSector, static_cast<std::uint32_t>(data.size())), data);
  EXPECT_EQ(ClosingCode(), EVENT_FLASH_DONE);

  auto list = MakeRegionList();
  // Reads the first 3000 bytes of the image back into a fresh list, whose entry buffer the kernel
  // fills.
  list->Add(kSector, 3000);
  ASSERT_EQ(kernel_->StartReverseFlash(list.get(), kRunInline), 0);
  EXPECT_EQ(Bytes((*list)[0].buffer, (*list)[0].buffer + 3000), Bytes(data.begin(), data.begin() + 3000));
  // Blocks of 1024 bytes over USB.
  EXPECT_EQ(RequestsStartingWith("01 06 00 01 00 00 04 00"), 1u);
  // 3000 = 1024 + 1024 + 952. The first counted request asks 0x0400 = 1024 bytes at the start; the
  // second asks 0x03B8 = 952 bytes at 0x0800 = 2048 bytes in. Each is seen exactly once.
  EXPECT_EQ(RequestsStartingWith("01 06 00 01 08 00 03 B8"), 1u);
}

TEST_F(KernelOpsUsb, SmartFlashLeavesTheImage) {
  const Bytes data = Pattern(3 * kSector, 10);
  CRegionList image;
  image.Add(kSector, static_cast<std::uint32_t>(data.size()), const_cast<std::uint8_t*>(data.data()));
  CRegionList erase;
  erase.Add(kSector, 3 * kSector);
  ASSERT_EQ(kernel_->StartSmartFlash(&erase, &image, kRunInline), 0);
  EXPECT_EQ(radio_->GetFlash(kSector, static_cast<std::uint32_t>(data.size())), data);
  EXPECT_EQ(ClosingCode(), EVENT_SMART_FLASH_DONE);
}

TEST_F(KernelOpsUsb, SmartFlashWhoseBlockTheRadioRefusedFailsWithTheRadiosStatus) {
  const Bytes data = Pattern(3 * kSector, 11);
  CRegionList image;
  image.Add(kSector, static_cast<std::uint32_t>(data.size()), const_cast<std::uint8_t*>(data.data()));
  CRegionList erase;
  erase.Add(kSector, 3 * kSector);
  // The refused-block fault is queued before the flash starts, so it applies during this smart
  // flash.
  radio_->AddFault(Fault{FaultKind::RefusedBlock, 1, 0x0100});
  // "Write flash failed while programming address ..." at the refused block.
  EXPECT_EQ(kernel_->StartSmartFlash(&erase, &image, kRunInline), KERNEL_STATUS_WRITE_FAILED);
  EXPECT_EQ(ClosingCode(), EVENT_SMART_FLASH_FAILED);
  const std::uint32_t refused = kernel_->GetErrorDetails().address;
  // The reported address must lie inside the image, and the 16 bytes there stay erased, showing
  // that the refused block was not written.
  ASSERT_GE(refused, kSector);
  EXPECT_EQ(radio_->GetFlash(refused, 16), Bytes(16, 0xFF));
  // After the failure the radio must have left smart-flash mode.
  EXPECT_FALSE(radio_->SmartFlashActive());
}

// Over USB a program block can be lost whole (the radio never takes the
// message), and neither the free space nor the completion can tell: the
// streamed blocks are read back before the flash counts as done.
TEST_F(KernelOpsUsb, SmartFlashThatLostAProgramBlockFailsAtItsAddress) {
  const Bytes data = Pattern(3 * kSector, 12);
  CRegionList image;
  image.Add(kSector, static_cast<std::uint32_t>(data.size()), const_cast<std::uint8_t*>(data.data()));
  CRegionList erase;
  erase.Add(kSector, 3 * kSector);
  // Same layout as the refusal test, but this fault drops the block without an acknowledgement, so
  // the loss only shows when the blocks are read back.
  radio_->AddFault(Fault{FaultKind::NoAck, 1, 0x0100});
  EXPECT_EQ(kernel_->StartSmartFlash(&erase, &image, kRunInline), KERNEL_ERROR_SMART_VERIFY_FAILED);
  EXPECT_EQ(ClosingCode(), EVENT_SMART_FLASH_FAILED);
  // The transcript logs the drop exactly once, so only one block is missing.
  EXPECT_EQ(radio_->GetTranscript().Count("fault no-ack 0100"), 1u);
  // The first block was the one lost (it starts after the image's leading
  // erased bytes): the radio lacks it, and the failure names the first of
  // its bytes that the radio does not hold.
  const auto firstData = static_cast<std::uint32_t>(
      std::find_if(data.begin(), data.end(), [](std::uint8_t b) { return b != 0xFF; }) - data.begin());
  // The pattern may begin with 0xFF bytes, and the expected address skips them; a pattern starting
  // with two 0xFF bytes would give kSector + 2.
  EXPECT_EQ(kernel_->GetErrorDetails().address, kSector + firstData);
  // The first 3072 bytes from the sector's start are still erased on the radio.
  EXPECT_EQ(radio_->GetFlash(kSector, 3072), Bytes(3072, 0xFF));
  EXPECT_FALSE(radio_->SmartFlashActive());
}

TEST_F(KernelOpsUsb, SmallOperations) {
  EXPECT_EQ(kernel_->StartCommCheck(kRunInline), 0);
  EXPECT_EQ(ClosingCode(), EVENT_COMM_CHECK_DONE);
  // The zero-filled 32 bytes leave room for the name and its terminator.
  char name[32] = {};
  EXPECT_EQ(kernel_->GetTargetName(name, sizeof name), 0);
  EXPECT_STREQ(name, "VEXA20");
  EXPECT_EQ(kernel_->StartProgramMagicKey(kRunInline), 0);
  EXPECT_EQ(ClosingCode(), EVENT_MAGIC_KEY_DONE);
  EXPECT_EQ(radio_->MagicKeysProgrammed(), 1);

  auto prompts = std::make_shared<CScriptedPromptService>();
  // Installs a scripted prompt service to capture the message box the custom command shows;
  // SetPromptService returns the service it replaced.
  const auto previous = SetPromptService(prompts);
  Bytes request{0x03, 0x04, 0x01};
  Bytes reply(3072, 0);
  CRegionList record;
  record.Add(0, 3, request.data());
  // The record's first entry holds the three request bytes and its second the buffer the reply is
  // written into; both entries use address 0.
  record.Add(0, static_cast<std::uint32_t>(reply.size()), reply.data());
  EXPECT_EQ(kernel_->StartCustomCommand(&record, kRunInline), 0);
  // The previous service is restored before any ASSERT, because a failing ASSERT returns at once
  // and would leave the scripted service installed.
  SetPromptService(previous);
  ASSERT_EQ(prompts->Boxes().size(), 1u);
  EXPECT_EQ(prompts->Boxes()[0].text, "Reply of the radio to the custom command:\n\nVEXA20");

  EXPECT_EQ(kernel_->StartResetTarget(kRunInline), 0);
  EXPECT_EQ(ClosingCode(), EVENT_RESET_TARGET_DONE);
  // The reset finishes on the radio after the call returns, so the radio's mode is polled until it
  // reaches the boot loader.
  EXPECT_TRUE(Eventually([&] { return radio_->Mode() == radiosim::RadioMode::BootLoader; }));
}

TEST_F(KernelOpsUsb, LongTextReplyIsCutAtTheReplyBuffer) {
  auto prompts = std::make_shared<CScriptedPromptService>();
  const auto previous = SetPromptService(prompts);
  Bytes request{0x03, 0x04, 0x01};
  Bytes reply(64, 0);
  CRegionList record;
  record.Add(0, 3, request.data());
  record.Add(0, static_cast<std::uint32_t>(reply.size()), reply.data());
  // Every text reply runs on (the probe's too, which reads only its head).
  radio_->AddFault(Fault{FaultKind::LongText, -1, -1});
  const int result = kernel_->StartCustomCommand(&record, kRunInline);
  SetPromptService(previous);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(prompts->Boxes().size(), 1u);
  const std::string heading = "Reply of the radio to the custom command:\n\n";
  const std::string text = prompts->Boxes()[0].text;
  // rfind at position 0 succeeds only when the text begins with the heading.
  ASSERT_EQ(text.rfind(heading, 0), 0u);
  EXPECT_EQ(text.size() - heading.size(), 60u);  // 64 bytes less the 4 of the head
  char name[16];
  EXPECT_EQ(kernel_->GetTargetName(name, sizeof name), 0);
  // A 16-byte buffer holds at most 15 characters plus the terminator, so the run-on name is cut to
  // 15.
  EXPECT_EQ(std::string(name).size(), 15u);
}

TEST_F(KernelOpsUsb, RamDumpNeedsTheSerialLink) {
  auto list = MakeRegionList();
  // Over USB the dump fails with an invalid-protocol status and ends in the failed event.
  EXPECT_EQ(kernel_->StartRamDump(list.get(), kRunInline), KERNEL_ERROR_INVALID_PROTOCOL);
  EXPECT_EQ(ClosingCode(), EVENT_RAM_DUMP_FAILED);
}

}  // namespace
