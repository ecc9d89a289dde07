// The simulated radio's state machine, driven byte by byte: every exchange
// is written out here as the host would send it, and the radio's answer is
// compared byte for byte.

#include "radiosim/radio_simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using radiosim::BootLoaderType;
using radiosim::Fault;
using radiosim::FaultKind;
using radiosim::LinkKind;
using radiosim::RadioConfig;
using radiosim::RadioMode;
using radiosim::RadioSimulator;
using Bytes = std::vector<std::uint8_t>;

// Plays the host end of the link: whatever the radio answers arrives through SendToHost and piles
// up in received until Take hands it over, so each exchange sees only the bytes produced since the
// last Take.
class CaptureLink : public radiosim::HostLink {
 public:
  // Appends rather than replaces, so an answer sent in several calls during one Receive (an ack
  // byte and then a reply frame, say) is kept whole and in order.
  void SendToHost(std::span<const std::uint8_t> bytes) override {
    received.insert(received.end(), bytes.begin(), bytes.end());
  }
  // Swapping with an empty vector returns everything captured and leaves received empty in one
  // step, ready for the next exchange.
  Bytes Take() {
    Bytes out;
    out.swap(received);
    return out;
  }
  Bytes received;
};

// Returns 0xFF minus the low byte of the sum, so all frame bytes plus the checksum add up to 0xFF
// modulo 256. For the name query frame FF 22 00 04 03 04 01 the sum is 301, its low byte 45, and
// the checksum 210 (0xD2).
std::uint8_t Checksum(const Bytes& bytes) {
  unsigned sum = 0;
  for (auto b : bytes) sum += b;
  return static_cast<std::uint8_t>(0xFF - (sum & 0xFF));
}

// FF 22 L payload checksum, with L = payload + 1.
Bytes RequestFrame(const Bytes& payload) {
  // The two length bytes are big-endian and count the payload plus the checksum byte, so the
  // three-byte name query gives 00 04. The checksum is taken over the whole frame, FF 22 header
  // included.
  Bytes frame{0xFF, 0x22, static_cast<std::uint8_t>((payload.size() + 1) >> 8),
              static_cast<std::uint8_t>(payload.size() + 1)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.push_back(Checksum(frame));
  return frame;
}

// Built from the request layout with the type byte changed to 0x23. The checksum is then
// recomputed over every byte but the last, because changing the type byte changes the sum.
Bytes ReplyFrame(const Bytes& payload) {
  Bytes frame = RequestFrame(payload);
  frame[1] = 0x23;
  frame.back() = Checksum(Bytes(frame.begin(), frame.end() - 1));
  return frame;
}

// Takes the first vector by value so a braced list or temporary can be extended in place and
// returned.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 55 55 55 AA, address, [length high], length, speed 0, image, checksum.
Bytes DownloadMessage(std::uint32_t address, const Bytes& image, bool longLength, std::uint32_t lengthField) {
  // The load address goes first as four big-endian bytes. With the two length bytes and two zero
  // speed bytes, the header, sync included, is 12 bytes, or 14 when longLength adds the upper 16
  // bits of the length.
  Bytes body{static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
             static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
  if (longLength) {
    body.push_back(static_cast<std::uint8_t>(lengthField >> 24));
    body.push_back(static_cast<std::uint8_t>(lengthField >> 16));
  }
  body.push_back(static_cast<std::uint8_t>(lengthField >> 8));
  body.push_back(static_cast<std::uint8_t>(lengthField));
  body.push_back(0);
  body.push_back(0);
  // lengthField is written independently of image.size(), so a test can announce a length that
  // does not match the bytes it sends, as the lengthBias and oversized cases do.
  body.insert(body.end(), image.begin(), image.end());
  // The checksum covers address, length, speed and image but not the sync bytes, which are put in
  // front afterwards.
  body.push_back(Checksum(body));
  return Concat({0x55, 0x55, 0x55, 0xAA}, body);
}

// Byte i is (i * 7 + 3) cut to eight bits: 0 gives 3, 1 gives 10 and 37 gives 6. The pattern
// shifts with position, so a dropped, repeated or misplaced byte fails the comparison.
Bytes TestImage(std::size_t length) {
  Bytes image(length);
  for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return image;
}

// Payload of the name request. Its reply echoes the first byte and answers the second with 0x80
// set, so 04 becomes 84; the other expected replies in these tests follow the same pattern.
const Bytes kNameQuery{0x03, 0x04, 0x01};

class RadioFixture : public ::testing::Test {
 protected:
  // Replaces any earlier radio with a fresh one and reattaches the one capture link, which lets a
  // test start over part-way through with the same host.
  void Make(RadioConfig config) {
    radio_ = std::make_unique<RadioSimulator>(config);
    radio_->AttachHost(&host_);
  }
  // The rate is the bit rate the host claims to send at, and USB exchanges pass 0. The result is
  // whatever the radio sent during this Receive call.
  Bytes Exchange(const Bytes& bytes, std::uint32_t rate) {
    radio_->Receive(bytes, rate);
    return host_.Take();
  }
  // The default configuration answers the ping like the Harrow loader. A 300-byte image at
  // 0x20000, sent in one 19200 bit/s write, must leave the radio in kernel mode before the test
  // goes on.
  void BootHarrowKernel() {
    Make({});
    Exchange(DownloadMessage(0x20000, TestImage(300), false, 300), 19200);
    ASSERT_EQ(radio_->Mode(), RadioMode::Kernel);
  }
  // The 0x50 byte acknowledges the request and comes before the reply frame. The reply payload's
  // third byte is the status, 00 here; the ErrorStatus case below turns it into 01 with nothing
  // after it.
  Bytes NameReply() const {
    return Concat({0x50}, ReplyFrame({0x03, 0x84, 0x00, 0x03, 'V', 'E', 'X', 'A', '2', '0', 0}));
  }

  CaptureLink host_;
  std::unique_ptr<RadioSimulator> radio_;
};

// One loader type and the exact bytes it answers to the 61 41 ping; the Bisel loader sends
// nothing.
struct PingCase {
  BootLoaderType type;
  Bytes answer;
};

// Lets gtest show the loader's name instead of raw bytes when a parameterised case fails.
void PrintTo(const PingCase& c, std::ostream* os) { *os << radiosim::BootLoaderTypeName(c.type); }

class BootPing : public RadioFixture, public ::testing::WithParamInterface<PingCase> {};

// The second write buries the ping among a leading 00, a stray extra 61 and a trailing 13.
// Expecting a single answer means the scanner must resynchronise on the last 61 before 41 and
// ignore the rest. The ping alone never leaves the boot loader.
TEST_P(BootPing, AnswersByBootLoaderType) {
  Make({.bootLoader = GetParam().type});
  EXPECT_EQ(Exchange({0x61, 0x41}, 19200), GetParam().answer);
  // Noise around the ping does not hide it.
  EXPECT_EQ(Exchange({0x00, 0x61, 0x61, 0x41, 0x13}, 19200), GetParam().answer);
  EXPECT_EQ(radio_->Mode(), RadioMode::BootLoader);
}

// The name generator uses the loader name, so the cases read as
// Types/AnswersByBootLoaderType/Harrow and so on.
INSTANTIATE_TEST_SUITE_P(Types, BootPing,
                         ::testing::Values(PingCase{BootLoaderType::Harrow, {'Z'}},
                                           PingCase{BootLoaderType::Calder, {'l'}},
                                           PingCase{BootLoaderType::Bisel, {}}),
                         [](const auto& info) { return std::string(radiosim::BootLoaderTypeName(info.param.type)); });

// One download format to check: the loader, the link it runs over and the header layout it
// expects.
struct DownloadCase {
  const char* name;
  BootLoaderType type;
  LinkKind link;
  bool longLength;      // 14-byte header with a 32-bit length
  int lengthBias;       // what the length field adds to the image length
  Bytes afterDownload;  // what the radio sends when the kernel starts
};

void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

class BootDownload : public RadioFixture, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(BootDownload, TakesTheImageAndStartsTheKernel) {
  const auto& c = GetParam();
  Make({.bootLoader = c.type, .link = c.link});
  const Bytes image = TestImage(2500);
  const Bytes message =
      DownloadMessage(0x00801000, image, c.longLength, static_cast<std::uint32_t>(2500 + c.lengthBias));
  // The host sends header, chunks and checksum in separate writes.
  const std::size_t header = c.longLength ? 14 : 12;
  Bytes sent;
  std::size_t at = 0;
  // The message goes out as the host would write it: the 12- or 14-byte header, two 1024-byte
  // chunks and 452 bytes of image, then the single checksum byte. This forces the loader to carry
  // its parse state across writes. The pieces total 4 + 4 + 2 + 2 + 2500 + 1 = 2513 bytes for the
  // short header and 2515 for the long one.
  for (std::size_t size : {header, std::size_t{1024}, std::size_t{1024}, std::size_t{452}, std::size_t{1}}) {
    Bytes piece(message.begin() + static_cast<long>(at), message.begin() + static_cast<long>(at + size));
    // Serial cases claim 19200 bit/s, while USB has no bit rate and passes 0. Answers from every
    // piece are gathered, since the kernel-start byte arrives only after the last one.
    sent = Concat(sent, Exchange(piece, c.link == LinkKind::Serial ? 19200 : 0));
    at += size;
  }
  // Checks that the slices covered the message exactly, with no byte left unsent.
  ASSERT_EQ(at, message.size());
  EXPECT_EQ(sent, c.afterDownload);
  EXPECT_EQ(radio_->Mode(), RadioMode::Kernel);
  // Once the kernel starts, the nominal rate is 115200 whichever loader took the download.
  EXPECT_EQ(radio_->NominalRate(), 115200u);
  ASSERT_EQ(radio_->Downloads().size(), 1u);
  const auto download = radio_->Downloads()[0];
  EXPECT_EQ(download.address, 0x00801000u);
  EXPECT_EQ(download.image, image);
  EXPECT_TRUE(download.checksumOk);
  EXPECT_EQ(radio_->KernelStarts(), 1);
  // The transcript must hold this line exactly once; a second count would mean the download was
  // recorded twice.
  EXPECT_EQ(radio_->GetTranscript().Count("boot download complete length 2500 checksum ok"), 1u);
}

// Only the Calder cases use the 14-byte header. The HarrowUsb case announces one byte more than it
// sends and is still taken whole. Both USB cases expect 0x50 when the kernel starts, the serial
// cases nothing.
INSTANTIATE_TEST_SUITE_P(
    Formats, BootDownload,
    ::testing::Values(DownloadCase{"HarrowSerial", BootLoaderType::Harrow, LinkKind::Serial, false, 0, {}},
                      DownloadCase{"BiselSerial", BootLoaderType::Bisel, LinkKind::Serial, false, 0, {}},
                      DownloadCase{"CalderSerial", BootLoaderType::Calder, LinkKind::Serial, true, 0, {}},
                      DownloadCase{"HarrowUsb", BootLoaderType::Harrow, LinkKind::Usb, false, 1, {0x50}},
                      DownloadCase{"CalderUsb", BootLoaderType::Calder, LinkKind::Usb, true, 0, {0x50}}),
    [](const auto& info) { return std::string(info.param.name); });

// 0x10005 bytes (65541) is just over what 16 bits can hold, so only the 32-bit length field can
// carry it. The RAM is raised to 1 MiB so the image at 0x1000 fits and is not refused.
TEST_F(RadioFixture, CalderTakesA32BitLength) {
  Make({.bootLoader = BootLoaderType::Calder, .ramSize = 1u << 20});
  const Bytes image = TestImage(0x10005);
  Exchange(DownloadMessage(0x1000, image, true, 0x10005), 19200);
  ASSERT_EQ(radio_->Downloads().size(), 1u);
  EXPECT_EQ(radio_->Downloads()[0].length, 0x10005u);
  EXPECT_EQ(radio_->Mode(), RadioMode::Kernel);
}

// Both downloads must fail without starting the kernel. The first fails because the Calder loader
// reads a 12-byte header as a 14-byte one; the second because flipping the low bit of the checksum
// breaks the sum.
TEST_F(RadioFixture, WrongFormatOrChecksumLeavesTheBootLoaderRunning) {
  Make({.bootLoader = BootLoaderType::Calder});
  // A 12-byte header sent to the Calder loader is misread, so the checksum fails.
  Exchange(DownloadMessage(0x1000, TestImage(64), false, 64), 19200);
  Bytes bad = DownloadMessage(0x1000, TestImage(64), true, 64);
  bad.back() ^= 1;
  Exchange(bad, 19200);
  EXPECT_EQ(radio_->Mode(), RadioMode::BootLoader);
  EXPECT_EQ(radio_->KernelStarts(), 0);
  // It still answers the ping afterwards.
  EXPECT_EQ(Exchange({0x61, 0x41}, 19200), Bytes{'l'});
}

// 0x00100000 bytes is 1 MiB against 4096 bytes of RAM. The message carries no image, so the
// refusal comes from the header alone, and the loader answers pings straight after.
TEST_F(RadioFixture, OversizedDownloadIsRefused) {
  Make({.bootLoader = BootLoaderType::Calder, .ramSize = 4096});
  Exchange(DownloadMessage(0, {}, true, 0x00100000), 19200);
  EXPECT_EQ(radio_->GetTranscript().Count("boot download refused"), 1u);
  EXPECT_EQ(Exchange({0x61, 0x41}, 19200), Bytes{'l'});
}

// The third argument of Receive is the arrival time. The first 20 bytes are the 12-byte header and
// 8 image bytes, which take about 10 ms on the line at 19200. 500 ms later, far past the 100 ms
// gap, the partial download is dropped and the ping is parsed on its own.
TEST_F(RadioFixture, PartialDownloadIsAbandonedAfterAQuietGap) {
  Make({.resyncGapMs = 100});
  const auto start = RadioSimulator::Clock::now();
  Bytes message = DownloadMessage(0x1000, TestImage(64), false, 64);
  radio_->Receive(Bytes(message.begin(), message.begin() + 20), 19200, start);
  radio_->Receive(Bytes{0x61, 0x41}, 19200, start + std::chrono::milliseconds(500));
  EXPECT_EQ(host_.Take(), Bytes{'Z'});
  EXPECT_EQ(radio_->GetTranscript().Count("boot download abandoned"), 1u);
}

TEST_F(RadioFixture, TheQuietGapStartsWhenTheLineHasCarriedTheBytes) {
  // 960 bytes at 4800 bit/s spend two seconds on the line: a host that
  // takes them in at once and waits for them to leave writes the rest two
  // seconds later, and the download goes on.
  Make({.resyncGapMs = 100});
  const auto start = RadioSimulator::Clock::now();
  const Bytes image = TestImage(1024);
  const Bytes message = DownloadMessage(0x1000, image, false, 1024);
  const std::size_t first = 960;
  radio_->Receive(Bytes(message.begin(), message.begin() + first), 4800, start);
  radio_->Receive(Bytes(message.begin() + first, message.end()), 4800, start + std::chrono::milliseconds(2050));
  EXPECT_EQ(radio_->GetTranscript().Count("boot download abandoned"), 0u);
  ASSERT_EQ(radio_->Downloads().size(), 1u);
  EXPECT_EQ(radio_->Downloads()[0].image, image);
  // Past the line's time and the gap, the same pause abandons it.
  Make({.resyncGapMs = 100});
  radio_->Receive(Bytes(message.begin(), message.begin() + first), 4800, start);
  radio_->Receive(Bytes(message.begin() + first, message.end()), 4800, start + std::chrono::milliseconds(2150));
  EXPECT_EQ(radio_->GetTranscript().Count("boot download abandoned"), 1u);
  EXPECT_TRUE(radio_->Downloads().empty());
}

TEST_F(RadioFixture, KernelAnswersTheNameQueryInAFrame) {
  BootHarrowKernel();
  EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 115200), NameReply());
}

// Four malformed inputs each get exactly one NAK (0x60) and nothing else: a flipped checksum bit,
// the reply type 0x23 with a correct checksum, a frame whose length 00 00 cannot even cover its
// checksum byte, and a lone F0 byte.
TEST_F(RadioFixture, KernelNaksMalformedFramesAndKeepsGoing) {
  BootHarrowKernel();
  Bytes badChecksum = RequestFrame(kNameQuery);
  badChecksum.back() ^= 0x01;
  Bytes wrongType = RequestFrame(kNameQuery);
  wrongType[1] = 0x23;
  wrongType.back() = Checksum(Bytes(wrongType.begin(), wrongType.end() - 1));
  EXPECT_EQ(Exchange(badChecksum, 115200), Bytes{0x60});
  EXPECT_EQ(Exchange(wrongType, 115200), Bytes{0x60});
  EXPECT_EQ(Exchange({0xFF, 0x22, 0x00, 0x00}, 115200), Bytes{0x60});
  EXPECT_EQ(Exchange({0xF0}, 115200), Bytes{0x60});
  // Bytes that cannot start a frame are skipped.
  EXPECT_EQ(Exchange(Concat({0x12, 0x34}, RequestFrame(kNameQuery)), 115200), NameReply());
}

// PowerOn Kernel starts the radio straight in the kernel with no download. Three header bytes
// followed by 300 ms of quiet exceed the 100 ms gap, so they are dropped and the full request
// after them is answered as if nothing came before.
TEST_F(RadioFixture, PartialFrameIsAbandonedAfterAQuietGap) {
  Make({.powerOn = radiosim::PowerOnState::Kernel, .resyncGapMs = 100});
  const auto start = RadioSimulator::Clock::now();
  radio_->Receive(Bytes{0xFF, 0x22, 0x00}, 115200, start);
  radio_->Receive(RequestFrame(kNameQuery), 115200, start + std::chrono::milliseconds(300));
  EXPECT_EQ(host_.Take(), NameReply());
}

// With divisor 2 the radio expects the host at half its nominal rate, 115200 / 2 = 57600. Rate
// code 01 is acknowledged at the old rate and then moves the nominal rate to 230400, so the host
// must now send at 115200. Strict mode drops the old rate silently and logs it.
TEST_F(RadioFixture, SpeedSwitchAcknowledgesThenMovesTheKernel) {
  Make({.powerOn = radiosim::PowerOnState::Kernel, .divisor = 2, .strictRate = true});
  EXPECT_EQ(radio_->ExpectedHostRate(), 57600u);
  EXPECT_EQ(Exchange(RequestFrame({0x05, 0x00, 0x00, 0x01}), 57600), Bytes{0x50});
  EXPECT_EQ(radio_->NominalRate(), 230400u);
  // The old rate is no longer understood in strict mode.
  EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 57600), Bytes{});
  EXPECT_EQ(radio_->GetTranscript().Count("drop 57600 expected 115200"), 1u);
  EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 115200), NameReply());
  // An unknown rate code changes nothing and is recorded in the status register.
  EXPECT_EQ(Exchange(RequestFrame({0x05, 0x00, 0x00, 0x07}), 115200), Bytes{0x50});
  // The unknown code 07 is still acknowledged and leaves the rate at 230400.
  EXPECT_EQ(radio_->NominalRate(), 230400u);
  EXPECT_EQ(radio_->GetStatusRegister().word, 0x0601);
}

// The boot loader's nominal 19200 divided by 4 gives 4800, the only rate a strict radio answers at
// here.
TEST_F(RadioFixture, StrictBootLoaderIgnoresTheWrongRate) {
  Make({.divisor = 4, .strictRate = true});
  EXPECT_EQ(Exchange({0x61, 0x41}, 19200), Bytes{});
  EXPECT_EQ(Exchange({0x61, 0x41}, 4800), Bytes{'Z'});
}

// Without strictRate the divisor does not filter input: 9600 is neither the nominal nor the
// expected rate, yet the ping is answered.
TEST_F(RadioFixture, LenientRadioTakesAnyRate) {
  Make({.divisor = 4});
  EXPECT_EQ(Exchange({0x61, 0x41}, 9600), Bytes{'Z'});
}

// A failed request is answered with its first payload byte echoed, its second with 0x80 set (00 to
// 80, 7F to FF) and status 01. The status query 03 03 reports the register; after
// SetStatusRegister its reply carries the word as 02 01 followed by the eight detail bytes
// unchanged.
TEST_F(RadioFixture, StatusRegisterReportsTheLastFailure) {
  BootHarrowKernel();
  // An unknown function group and an unknown opcode fail with status 1.
  EXPECT_EQ(Exchange(RequestFrame({0x0E, 0x00}), 115200), Concat({0x50}, ReplyFrame({0x0E, 0x80, 0x01})));
  EXPECT_EQ(Exchange(RequestFrame({0x03, 0x03}), 115200), Concat({0x50}, ReplyFrame({0x03, 0x83, 0x00, 0x01, 0x00})));
  EXPECT_EQ(Exchange(RequestFrame({0x03, 0x7F}), 115200), Concat({0x50}, ReplyFrame({0x03, 0xFF, 0x01})));
  EXPECT_EQ(radio_->GetStatusRegister().word, 0x0101);
  radio_->SetStatusRegister(0x0201, {0x00, 0x89, 0x88, 0x20, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(Exchange(RequestFrame({0x03, 0x03}), 115200),
            Concat({0x50}, ReplyFrame({0x03, 0x83, 0x00, 0x02, 0x01, 0x00, 0x89, 0x88, 0x20, 0x00, 0x00, 0x00, 0x00})));
}

// The 03 00 request is acknowledged with 0x50 and no reply frame; the radio then runs the boot
// loader again at 19200.
TEST_F(RadioFixture, ResetReturnsToTheBootLoader) {
  BootHarrowKernel();
  EXPECT_EQ(Exchange(RequestFrame({0x03, 0x00}), 115200), Bytes{0x50});
  EXPECT_EQ(radio_->Mode(), RadioMode::BootLoader);
  EXPECT_EQ(radio_->NominalRate(), 19200u);
  EXPECT_EQ(Exchange({0x61, 0x41}, 19200), Bytes{'Z'});
}

// One fault kind and the exact bytes the name query gets while that fault is active, the ack
// included.
struct FaultCase {
  const char* name;
  FaultKind kind;
  Bytes answer;  // to the name query
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class KernelFault : public RadioFixture, public ::testing::WithParamInterface<FaultCase> {};

// The fault has count 1 and request 0x0304, the first two bytes of the name query. The status
// query 03 03 before it passes untouched, the name query is spoilt once, and the next one is
// answered normally because the count is used up.
TEST_P(KernelFault, SpoilsOneExchangeThenRecovers) {
  BootHarrowKernel();
  radio_->AddFault({GetParam().kind, 1, 0x0304});
  // The fault waits for its request.
  EXPECT_EQ(Exchange(RequestFrame({0x03, 0x03}), 115200), Concat({0x50}, ReplyFrame({0x03, 0x83, 0x00, 0x00, 0x00})));
  EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 115200), GetParam().answer);
  EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 115200), NameReply());
}

// Copies the reply and overwrites one byte, so each expected damaged answer is the correct frame
// with one change applied.
Bytes Damaged(Bytes reply, std::size_t at, std::uint8_t value) {
  reply[at] = value;
  return reply;
}

// The correct name reply frame without the leading ack, the base for every damaged answer below.
const Bytes kNameFrame = ReplyFrame({0x03, 0x84, 0x00, 0x03, 'V', 'E', 'X', 'A', '2', '0', 0});

// NoAck sends nothing and NoReply only the ack, while WrongAck acks with 3C. BadHeader replaces FF
// with 23, and ZeroLength and OverlongLength set both length bytes to 00 or FF. BadChecksum XORs
// the checksum with 5A, and ShortReply claims a length of 22 where only 12 bytes follow.
// ErrorStatus sends status 01 and no data.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KernelFault,
    ::testing::Values(FaultCase{"Nak", FaultKind::Nak, {0x60}}, FaultCase{"NoAck", FaultKind::NoAck, {}},
                      FaultCase{"WrongAck", FaultKind::WrongAck, {0x3C}},
                      FaultCase{"NoReply", FaultKind::NoReply, {0x50}},
                      FaultCase{"BadChecksum", FaultKind::BadChecksum,
                                Concat({0x50}, Damaged(kNameFrame, kNameFrame.size() - 1, kNameFrame.back() ^ 0x5A))},
                      FaultCase{"BadHeader", FaultKind::BadHeader, Concat({0x50}, Damaged(kNameFrame, 0, 0x23))},
                      FaultCase{"ZeroLength", FaultKind::ZeroLength,
                                Concat({0x50}, Damaged(Damaged(kNameFrame, 2, 0), 3, 0))},
                      FaultCase{"OverlongLength", FaultKind::OverlongLength,
                                Concat({0x50}, Damaged(Damaged(kNameFrame, 2, 0xFF), 3, 0xFF))},
                      FaultCase{"ShortReply", FaultKind::ShortReply, Concat({0x50}, Damaged(kNameFrame, 3, 12 + 10))},
                      FaultCase{"ErrorStatus", FaultKind::ErrorStatus, Concat({0x50}, ReplyFrame({0x03, 0x84, 0x01}))}),
    [](const auto& info) { return std::string(info.param.name); });

// With no request named, a count of 2 spoils two requests of any kind. A count of -1 keeps the
// fault until ClearFaults, shown here over five requests.
TEST_F(RadioFixture, FaultCountsAndForever) {
  BootHarrowKernel();
  radio_->AddFault({FaultKind::Nak, 2});
  EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 115200), Bytes{0x60});
  EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 115200), Bytes{0x60});
  EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 115200), NameReply());
  radio_->AddFault({FaultKind::Nak, -1});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 115200), Bytes{0x60});
  radio_->ClearFaults();
  EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 115200), NameReply());
}

// The status query then gets status 01 and none of the register contents.
TEST_F(RadioFixture, StatusUnavailableFault) {
  BootHarrowKernel();
  radio_->AddFault({FaultKind::StatusUnavailable});
  EXPECT_EQ(Exchange(RequestFrame({0x03, 0x03}), 115200), Concat({0x50}, ReplyFrame({0x03, 0x83, 0x01})));
}

// With count -1 the radio ignores every byte: the ping gets no answer, and a complete download is
// neither recorded nor started.
TEST_F(RadioFixture, SilenceIgnoresEverything) {
  Make({});
  radio_->AddFault({FaultKind::Silence, -1});
  EXPECT_EQ(Exchange({0x61, 0x41}, 19200), Bytes{});
  Exchange(DownloadMessage(0x1000, TestImage(64), false, 64), 19200);
  EXPECT_EQ(radio_->Mode(), RadioMode::BootLoader);
  EXPECT_TRUE(radio_->Downloads().empty());
}

// The download is recorded but the kernel does not start, so the radio stays in the boot loader
// and a kernel frame at 115200 gets no answer. The next download starts the kernel, so the fault
// spoils only one start here.
TEST_F(RadioFixture, KernelThatNeverStarts) {
  Make({});
  radio_->AddFault({FaultKind::KernelNeverStarts});
  Exchange(DownloadMessage(0x1000, TestImage(64), false, 64), 19200);
  EXPECT_EQ(radio_->Mode(), RadioMode::BootLoader);
  EXPECT_EQ(radio_->Downloads().size(), 1u);
  EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 115200), Bytes{});
  // The next download starts it.
  Exchange(DownloadMessage(0x1000, TestImage(64), false, 64), 19200);
  EXPECT_EQ(radio_->Mode(), RadioMode::Kernel);
}

// Rate code 02 moves the kernel to 460800. Detaching and reattaching the host leaves mode and rate
// as they were; only PowerCycle returns to the boot loader at 19200.
TEST_F(RadioFixture, StateSurvivesUntilPowerCycle) {
  BootHarrowKernel();
  Exchange(RequestFrame({0x05, 0x00, 0x00, 0x02}), 115200);
  EXPECT_EQ(radio_->NominalRate(), 460800u);
  radio_->AttachHost(nullptr);  // the host closed its port
  radio_->AttachHost(&host_);
  EXPECT_EQ(Exchange(RequestFrame(kNameQuery), 460800), NameReply());
  radio_->PowerCycle();
  EXPECT_EQ(radio_->Mode(), RadioMode::BootLoader);
  EXPECT_EQ(radio_->NominalRate(), 19200u);
}

// Over USB a kernel message is a two-byte length followed by the payload, with no FF 22 header,
// checksum or ack. The three-byte name query goes out as 00 03 03 04 01, and the eleven-byte reply
// comes back behind 00 0B.
TEST_F(RadioFixture, UsbKernelUsesLengthPrefixedMessages) {
  Make({.link = LinkKind::Usb, .powerOn = radiosim::PowerOnState::Kernel});
  const Bytes reply{0x00, 0x0B, 0x03, 0x84, 0x00, 0x03, 'V', 'E', 'X', 'A', '2', '0', 0};
  EXPECT_EQ(Exchange({0x00, 0x03, 0x03, 0x04, 0x01}, 0), reply);
  // Split across transfers.
  radio_->Receive(Bytes{0x00}, 0);
  radio_->Receive(Bytes{0x03, 0x03}, 0);
  EXPECT_EQ(Exchange({0x04, 0x01}, 0), reply);
  radio_->AddFault({FaultKind::ZeroLength});
  // ZeroLength on USB sends the 00 00 prefix and no payload at all.
  EXPECT_EQ(Exchange({0x00, 0x03, 0x03, 0x04, 0x01}, 0), (Bytes{0x00, 0x00}));
  radio_->AddFault({FaultKind::OverlongLength});
  EXPECT_EQ(Exchange({0x00, 0x03, 0x03, 0x04, 0x01}, 0), Damaged(Damaged(reply, 0, 0xFF), 1, 0xFF));
  // ShortReply adds ten to the announced length, so 0x0B becomes 0x15 while only eleven bytes
  // follow.
  radio_->AddFault({FaultKind::ShortReply});
  EXPECT_EQ(Exchange({0x00, 0x03, 0x03, 0x04, 0x01}, 0), Damaged(reply, 1, 0x0B + 10));
  // Serial-only faults do not apply and stay queued.
  radio_->AddFault({FaultKind::Nak});
  EXPECT_EQ(Exchange({0x00, 0x03, 0x03, 0x04, 0x01}, 0), reply);
}

// One fault text and what it must parse to; kind, count and request are checked only when ok is
// true.
struct ParseCase {
  const char* text;
  bool ok;
  FaultKind kind;
  int count;
  int request;
};

// The text is a kind name with an optional ":count" and an optional "@request" in hex. Without
// them the count is 1 and the request -1. A zero or non-numeric count, an unknown name or a
// five-digit request is refused.
TEST(FaultText, Parses) {
  const ParseCase cases[] = {
      {"nak", true, FaultKind::Nak, 1, -1},
      {"bad-checksum:3", true, FaultKind::BadChecksum, 3, -1},
      {"no-ack:-1@0304", true, FaultKind::NoAck, -1, 0x0304},
      {"kernel-never-starts", true, FaultKind::KernelNeverStarts, 1, -1},
      {"nak:0", false, FaultKind::Nak, 0, 0},
      {"nak:x", false, FaultKind::Nak, 0, 0},
      {"bogus", false, FaultKind::Nak, 0, 0},
      {"nak@12345", false, FaultKind::Nak, 0, 0},
  };
  for (const auto& c : cases) {
    auto fault = radiosim::ParseFault(c.text);
    ASSERT_EQ(fault.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(fault->kind, c.kind) << c.text;
    EXPECT_EQ(fault->count, c.count) << c.text;
    EXPECT_EQ(fault->request, c.request) << c.text;
  }
}

}  // namespace
