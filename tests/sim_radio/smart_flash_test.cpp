// The simulated kernel's buffered flash mode, exchanged byte by byte:
// queued erase and program requests with no replies, the free space they
// take (8 + n bytes a program request, as the host counts), writing at a
// set rate, the completion state, overruns, failures and stalls.

#include <gtest/gtest.h>

#include <chrono>

#include "radio_bytes.h"

namespace {

using radiosim::Fault;
using radiosim::FaultKind;
using radiosim::RadioConfig;
using namespace radiotest;
using Clock = radiosim::RadioSimulator::Clock;
using std::chrono::milliseconds;

// The mode switch, free-space query, completion query and end-of-data marker as request payloads.
// Switching on or off is answered 05 81 00.
const Bytes kOn{0x05, 0x01, 0x01};
const Bytes kOff{0x05, 0x01, 0x00};
const Bytes kFree{0x06, 0x00, 0x00};
const Bytes kCompletion{0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kEndOfData{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Eight 0x10000-byte sectors, a buffer of the given size and the rate at which queued requests are
// written. With rate 0 the free queries in these tests find queued work already written.
RadioConfig Smart(std::uint32_t buffer, std::uint32_t rate, radiosim::LinkKind link = radiosim::LinkKind::Serial) {
  RadioConfig config;
  config.link = link;
  config.sectorLayout = {{0x10000, 8}};
  config.smartBufferSize = buffer;
  config.smartWriteRate = rate;
  return config;
}

// The free byte count follows 06 80 00 00, encoded by Be32.
Bytes FreeReply(std::uint32_t free) { return Concat({0x06, 0x80, 0x00, 0x00}, Be32(free)); }
// State 2 while the stream has not ended or is still being written, 1 after a failure or overrun,
// and 0 once end of data has come and everything is written.
Bytes CompletionReply(std::uint8_t state) { return {0x06, 0x81, 0x00, 0x00, state}; }

class SmartFlash : public ::testing::TestWithParam<radiosim::LinkKind> {};

// Over both links a queued request gets only the link's own acknowledgement (0x50 on serial,
// nothing on USB) and no reply frame. After erasing the first two sectors and programming 7000
// bytes in 3072-byte pieces, flash holds the image followed by erased 0xFF bytes, as plain
// requests would leave it.
TEST_P(SmartFlash, QueuedRequestsGetNoReplyAndLeaveTheSameFlashAsPlainRequests) {
  KernelHarness kernel(Smart(0x40000, 0, GetParam()));
  auto& radio = *kernel.radio;
  ASSERT_TRUE(radio.SetFlash(0, Pattern(0x20000)));
  EXPECT_EQ(kernel.Ask(kOn), (Bytes{0x05, 0x81, 0x00}));
  EXPECT_TRUE(radio.SmartFlashActive());
  EXPECT_EQ(kernel.Ask(kFree), FreeReply(0x40000));

  const Bytes image = Pattern(7000, 11);
  const Bytes ack = GetParam() == radiosim::LinkKind::Serial ? Bytes{0x50} : Bytes{};
  EXPECT_EQ(kernel.Send(EraseRequest(0, 0x1FFFF)), ack);
  EXPECT_EQ(kernel.Send(ProgramRequest(0, Bytes(image.begin(), image.begin() + 3072))), ack);
  EXPECT_EQ(kernel.Send(ProgramRequest(3072, Bytes(image.begin() + 3072, image.begin() + 6144))), ack);
  EXPECT_EQ(kernel.Send(ProgramRequest(6144, Bytes(image.begin() + 6144, image.end()))), ack);
  // Completion stays 2 until the end-of-data marker is queued.
  EXPECT_EQ(kernel.Ask(kCompletion), CompletionReply(2));  // no end of data yet
  EXPECT_EQ(kernel.Send(kEndOfData), ack);
  EXPECT_EQ(kernel.Ask(kFree), FreeReply(0x40000));
  EXPECT_EQ(kernel.Ask(kCompletion), CompletionReply(0));
  EXPECT_EQ(kernel.Ask(kOff), (Bytes{0x05, 0x81, 0x00}));
  EXPECT_FALSE(radio.SmartFlashActive());

  EXPECT_EQ(radio.GetFlash(0, 7000), image);
  EXPECT_EQ(radio.GetFlash(7000, 0x20000 - 7000), Bytes(0x20000 - 7000, 0xFF));
}

INSTANTIATE_TEST_SUITE_P(Links, SmartFlash, ::testing::Values(radiosim::LinkKind::Serial, radiosim::LinkKind::Usb),
                         [](const auto& info) {
                           return std::string(info.param == radiosim::LinkKind::Usb ? "Usb" : "Serial");
                         });

// Each program request holds 3072 + 8 = 3080 bytes of buffer, and the end marker holds 8. At 30800
// bytes a second one request is written every 100 ms, and its space is freed only once all of it
// is written. So at 150 ms one request is gone, at 250 ms two, and by 500 ms all four and the
// marker, giving full space and state 0.
TEST(SmartFlashPacing, EachRequestHoldsItsSizeUntilWrittenAtTheRate) {
  // 30800 bytes a second: one 3080-byte program request each 100 ms.
  KernelHarness kernel(Smart(0x40000, 30800));
  const auto t0 = Clock::now();
  ASSERT_EQ(kernel.Ask(kOn, t0), (Bytes{0x05, 0x81, 0x00}));
  for (std::uint32_t i = 0; i < 4; ++i) kernel.Send(ProgramRequest(i * 3072, Pattern(3072, i + 3)), t0);
  kernel.Send(kEndOfData, t0);
  EXPECT_EQ(kernel.radio->SmartFlashQueued(), 5u);
  EXPECT_EQ(kernel.Ask(kFree, t0), FreeReply(0x40000 - 4 * 3080 - 8));
  EXPECT_EQ(kernel.Ask(kFree, t0 + milliseconds(150)), FreeReply(0x40000 - 3 * 3080 - 8));
  EXPECT_EQ(kernel.Ask(kCompletion, t0 + milliseconds(250)), CompletionReply(2));
  EXPECT_EQ(kernel.Ask(kFree, t0 + milliseconds(250)), FreeReply(0x40000 - 2 * 3080 - 8));
  EXPECT_EQ(kernel.Ask(kFree, t0 + milliseconds(500)), FreeReply(0x40000));
  EXPECT_EQ(kernel.Ask(kCompletion, t0 + milliseconds(500)), CompletionReply(0));
  // The last request was filled with seed 3 + 3 = 6.
  EXPECT_EQ(kernel.radio->GetFlash(3 * 3072, 3072), Pattern(3072, 6));
}

// At 1 byte a second nothing drains. Two requests hold 2 × 3080 = 6160 of 8192 bytes, leaving
// 2032, so the third, needing 3080, overruns. The stream then fails, the whole queue is dropped
// unwritten and the overrun is logged once.
TEST(SmartFlashPacing, AnOverrunFailsTheStreamWithInsufficientMemory) {
  KernelHarness kernel(Smart(0x2000, 1));  // 8 KiB written at 1 byte a second
  const auto t0 = Clock::now();
  kernel.Ask(kOn, t0);
  kernel.Send(ProgramRequest(0, Pattern(3072)), t0);
  kernel.Send(ProgramRequest(3072, Pattern(3072)), t0);
  EXPECT_EQ(kernel.Ask(kFree, t0), FreeReply(0x2000 - 2 * 3080));
  kernel.Send(ProgramRequest(6144, Pattern(3072)), t0);  // 3080 > 2032 free
  EXPECT_EQ(kernel.Ask(kCompletion, t0), CompletionReply(1));
  EXPECT_EQ(kernel.StatusDetails(), (Bytes{0x01, 0x02}));
  EXPECT_EQ(kernel.radio->GetFlash(0, 4), Bytes(4, 0xFF));  // the queue was dropped
  EXPECT_EQ(kernel.radio->GetTranscript().Count("smart flash buffer overrun"), 1u);
}

// The erase spans sectors 0 and 1 and fails on protected sector 1. Everything queued after it is
// discarded, so free space is full again and the program is never written. Switching on again
// clears the failure.
TEST(SmartFlashFailure, TheFirstFailureEndsTheStreamAndTheStatusSaysWhy) {
  KernelHarness kernel(Smart(0x40000, 0));
  kernel.radio->SetSectorProtected(1, true);
  kernel.Ask(kOn);
  kernel.Send(EraseRequest(0, 0x1FFFF));  // sector 1 is protected
  kernel.Send(ProgramRequest(0, Pattern(16)));
  kernel.Send(kEndOfData);
  EXPECT_EQ(kernel.Ask(kFree), FreeReply(0x40000));
  EXPECT_EQ(kernel.Ask(kCompletion), CompletionReply(1));
  EXPECT_EQ(kernel.StatusDetails(), (Bytes{0x02, 0x08, 0x00, 0x01, 0x82}));
  EXPECT_EQ(kernel.radio->GetFlash(0, 16), Bytes(16, 0xFF));  // the program after it was not written
  // Switching on again starts a clean stream.
  kernel.Ask(kOn);
  kernel.Send(ProgramRequest(0, Pattern(16)));
  kernel.Send(kEndOfData);
  EXPECT_EQ(kernel.Ask(kCompletion), CompletionReply(0));
  EXPECT_EQ(kernel.radio->GetFlash(0, 16), Pattern(16));
}

// Request 0x0100 names the program request, whose reply elsewhere here is 01 80. So the
// VerifyError fires on the queued write, and the status details carry 02 02 with the address
// 0x100.
TEST(SmartFlashFailure, ProgramFaultsApplyToQueuedRequests) {
  KernelHarness kernel(Smart(0x40000, 0));
  kernel.radio->AddFault(Fault{FaultKind::VerifyError, 1, 0x0100});
  kernel.Ask(kOn);
  kernel.Send(ProgramRequest(0x100, Pattern(64)));
  kernel.Send(kEndOfData);
  EXPECT_EQ(kernel.Ask(kCompletion), CompletionReply(1));
  EXPECT_EQ(kernel.StatusDetails(), Concat({0x02, 0x02}, Be32(0x100)));
}

// A refused block is not queued: it gets a full reply frame at once with status 01, while the next
// block gets only the 0x50 ack. The stream still completes with state 0, and the status details
// record the refused address.
TEST(SmartFlashFailure, ARefusedBlockIsAnsweredAtOnceAndNotWritten) {
  KernelHarness kernel(Smart(0x40000, 0));
  kernel.radio->AddFault(Fault{FaultKind::RefusedBlock, 1, 0x0100});
  kernel.Ask(kOn);
  // The refused block gets the one reply a streamed block can get.
  const Bytes refused = kernel.Send(ProgramRequest(0x100, Pattern(64, 1)));
  EXPECT_EQ(kernel.Unwrap(refused), (Bytes{0x01, 0x80, 0x01}));
  kernel.host.Take();
  EXPECT_EQ(kernel.Send(ProgramRequest(0x200, Pattern(64, 2))), (Bytes{0x50}));
  kernel.Send(kEndOfData);
  EXPECT_EQ(kernel.Ask(kCompletion), CompletionReply(0));
  EXPECT_EQ(kernel.StatusDetails(), Concat(Concat({0x02, 0x05}, Be32(0x100)), {0x90}));
  EXPECT_EQ(kernel.radio->GetFlash(0x100, 64), Bytes(64, 0xFF));
  EXPECT_EQ(kernel.radio->GetFlash(0x200, 64), Pattern(64, 2));
}

// The stall has count 2 and request 0x0600, the free query, so the first two free queries leave
// the engine idle. After the second, the 100-byte request (108 bytes) and the end marker (8) still
// occupy the buffer, and completion reads 2. The third free query is unstalled and finds
// everything written.
TEST(SmartFlashStall, AStalledEngineWritesNothingUntilAQueryWithoutTheStall) {
  KernelHarness kernel(Smart(0x40000, 0));
  kernel.radio->AddFault(Fault{FaultKind::Stall, 2, 0x0600});
  kernel.Ask(kOn);
  EXPECT_EQ(kernel.Ask(kFree), FreeReply(0x40000));  // first stall
  kernel.Send(ProgramRequest(0, Pattern(100)));
  kernel.Send(kEndOfData);
  EXPECT_EQ(kernel.Ask(kFree), FreeReply(0x40000 - 108 - 8));  // second stall
  EXPECT_EQ(kernel.Ask(kCompletion), CompletionReply(2));
  EXPECT_EQ(kernel.Ask(kFree), FreeReply(0x40000));  // no stall: all written
  EXPECT_EQ(kernel.Ask(kCompletion), CompletionReply(0));
  EXPECT_EQ(kernel.radio->GetFlash(0, 100), Pattern(100));
}

// At 1 byte a second nothing is written before switching off, which drops the one queued request
// and leaves flash erased. Once the mode is off, a program request is answered with its own reply
// frame again.
TEST(SmartFlashSwitch, OffOrResetDropsWhatIsQueued) {
  KernelHarness kernel(Smart(0x40000, 1));
  const auto t0 = Clock::now();
  kernel.Ask(kOn, t0);
  kernel.Send(ProgramRequest(0, Pattern(64)), t0);
  EXPECT_EQ(kernel.radio->SmartFlashQueued(), 1u);
  EXPECT_EQ(kernel.Ask(kOff, t0), (Bytes{0x05, 0x81, 0x00}));
  EXPECT_EQ(kernel.radio->SmartFlashQueued(), 0u);
  EXPECT_EQ(kernel.radio->GetFlash(0, 64), Bytes(64, 0xFF));
  // Outside the mode a program request is answered again.
  EXPECT_EQ(kernel.Ask(ProgramRequest(0, {0x00}), t0), (Bytes{0x01, 0x80, 0x00}));
  EXPECT_EQ(kernel.radio->GetTranscript().Count("smart flash off, 1 queued requests dropped"), 1u);
}

}  // namespace
