// The serial port over a real pseudo-terminal: line settings as the far end
// sees them, the read and write time-out rules, purge and queue counts, modem
// lines on a line that has none, and exclusive opens.

#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/pseudo_terminal.h"
#include "serial_test_support.h"

namespace {

using namespace std::chrono_literals;
using platform::CommSettings;
using platform::CommTimeouts;
using platform::kMaxDword;
using platform::PseudoTerminal;
using platform::SerialPort;
using serial_testing::Stopwatch;

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Open());
    // Each test gets a fresh pseudo-terminal with the port opened on its slave end; LastErrno is
    // printed so a failed open shows why.
    ASSERT_TRUE(port_.Open(pty_.SlavePath())) << port_.LastErrno();
  }
  // Writes on the master side, the far end of the line, within one second.
  void SendFromFarEnd(std::vector<std::uint8_t> bytes) { ASSERT_TRUE(pty_.Write(bytes.data(), bytes.size(), 1s)); }
  void SetTimeouts(CommTimeouts t) { ASSERT_TRUE(port_.SetTimeouts(t)); }

  PseudoTerminal pty_;
  SerialPort port_;
};

TEST_F(SerialPortTest, BytesTravelBothWaysUntranslated) {
  // Bytes that a cooked terminal would change or swallow: CR, LF, ^C, ^S, ^Q, DEL.
  const std::vector<std::uint8_t> bytes{0x0D, 0x0A, 0x03, 0x13, 0x11, 0x7F, 0x00, 0xFF};
  std::size_t n = 0;
  ASSERT_TRUE(port_.Write(bytes.data(), bytes.size(), n));
  EXPECT_EQ(n, bytes.size());
  std::vector<std::uint8_t> seen(bytes.size());
  EXPECT_EQ(pty_.ReadExact(seen.data(), seen.size(), 2s), bytes.size());
  EXPECT_EQ(seen, bytes);

  SendFromFarEnd(bytes);
  // All-zero time-outs make a read wait for every byte asked for; all eight are already sent, so
  // the read returns with them.
  SetTimeouts({0, 0, 0, 0, 0});
  std::vector<std::uint8_t> got(bytes.size());
  ASSERT_TRUE(port_.Read(got.data(), got.size(), n));
  EXPECT_EQ(n, bytes.size());
  EXPECT_EQ(got, bytes);
  // Nothing is pending on the master side, so the port does not echo what it receives.
  EXPECT_EQ(pty_.InputPending(), 0u);  // nothing echoed back
}

TEST_F(SerialPortTest, AnyBitRateReachesTheFarEnd) {
  // Non-standard rates such as 12345 and 172800 (57600 × 3) must reach the far end and come back
  // from GetState exactly.
  for (std::uint32_t rate : {9600u, 115200u, 230400u, 460800u, 12345u, 57600u * 3}) {
    CommSettings s;
    s.baudRate = rate;
    ASSERT_TRUE(port_.SetState(s)) << rate;
    EXPECT_EQ(pty_.HostBaudRate(), rate);
    CommSettings back;
    ASSERT_TRUE(port_.GetState(back));
    EXPECT_EQ(back.baudRate, rate);
  }
}

TEST_F(SerialPortTest, CharacterFormatAndFlowControlRoundTrip) {
  CommSettings s;
  s.baudRate = 4800;
  s.byteSize = 7;
  s.parity = platform::Parity::Even;
  s.stopBits = platform::StopBits::Two;
  s.ctsOutFlow = true;
  s.xonXoffIn = true;
  s.dtrControl = platform::DtrControl::Disable;
  ASSERT_TRUE(port_.SetState(s));
  CommSettings far;
  // Reads the settings on the master side, as the far end sees them.
  ASSERT_TRUE(pty_.HostSettings(far));
  // A pseudo-terminal always carries 8 data bits without parity (the kernel
  // forces them), so only the other fields reach the far end.
  EXPECT_EQ(far.stopBits, platform::StopBits::Two);
  EXPECT_TRUE(far.ctsOutFlow);
  EXPECT_TRUE(far.xonXoffIn);
  // xonXoffOut was left unset, so only the input direction has XON/XOFF.
  EXPECT_FALSE(far.xonXoffOut);
  CommSettings back;
  ASSERT_TRUE(port_.GetState(back));
  EXPECT_EQ(back.dtrControl, platform::DtrControl::Disable);
  EXPECT_TRUE(back.ctsOutFlow);
}

TEST_F(SerialPortTest, InvalidSettingsAreRefused) {
  CommSettings s;
  s.baudRate = 0;
  EXPECT_FALSE(port_.SetState(s));
  // A zero bit rate fails with kErrorInvalidParameter; a 9-bit byte is refused too, though its
  // error code is not checked.
  EXPECT_EQ(port_.LastError(), platform::kErrorInvalidParameter);
  s.baudRate = 9600;
  s.byteSize = 9;
  EXPECT_FALSE(port_.SetState(s));
}

// One row per time-out rule: what is queued before the read, what the read
// asks for, and what it gives back within which times.
struct ReadCase {
  // Only a label; PrintTo prints it in place of the raw struct when a case fails.
  const char* rule;
  // As the rows use them: read interval, per-byte total, constant total, then the two write
  // fields.
  CommTimeouts timeouts;
  std::size_t queued;
  std::size_t asked;
  std::size_t expectRead;
  long long atLeastMs;
  long long atMostMs;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.rule; }

class ReadTimeoutTest : public SerialPortTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTimeoutTest, FollowsTheRule) {
  const ReadCase& c = GetParam();
  SetTimeouts(c.timeouts);
  SendFromFarEnd(std::vector<std::uint8_t>(c.queued, 0x5A));
  // Wait until the queued bytes are visible to the port, so the read finds them.
  platform::CommStatus st;
  // Polls ClearError, which fills the queue counts, until the sent bytes show in the input queue
  // or two seconds pass.
  for (Stopwatch w; w.ElapsedMs() < 2000;) {
    ASSERT_TRUE(port_.ClearError(&st));
    if (st.inQueue == c.queued) break;
  }
  ASSERT_EQ(st.inQueue, c.queued);
  std::vector<std::uint8_t> buf(c.asked);
  // Preset to 99, so a Read that leaves n unset cannot pass as returning 0.
  std::size_t n = 99;
  Stopwatch watch;
  ASSERT_TRUE(port_.Read(buf.data(), buf.size(), n));
  const long long ms = watch.ElapsedMs();
  EXPECT_EQ(n, c.expectRead);
  EXPECT_GE(ms, c.atLeastMs);
  EXPECT_LE(ms, c.atMostMs);
}

// Worked rows: "total, silent" asks 4 bytes, so 100 + 5 × 4 = 120 ms, checked from 115 to allow
// clock slack. In "total ends before the interval", one byte arrives but the 120 ms total ends
// before the 1000 ms interval. kMaxDword as interval with zero totals returns at once with
// whatever is queued. With kMaxDword in both the interval and the multiplier, a silent line waits
// the 80 ms constant, while queued bytes return at once despite the 500 ms constant.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadTimeoutTest,
    ::testing::Values(ReadCase{"at once, nothing queued", {kMaxDword, 0, 0, 0, 0}, 0, 8, 0, 0, 50},
                      ReadCase{"at once, part queued", {kMaxDword, 0, 0, 0, 0}, 3, 8, 3, 0, 50},
                      ReadCase{"first byte only, silent", {kMaxDword, kMaxDword, 80, 0, 0}, 0, 8, 0, 75, 1500},
                      ReadCase{"first byte only, queued", {kMaxDword, kMaxDword, 500, 0, 0}, 2, 8, 2, 0, 250},
                      ReadCase{"total, silent: 100 + 5 per byte", {1000, 5, 100, 0, 0}, 0, 4, 0, 115, 1500},
                      ReadCase{"total ends before the interval", {1000, 5, 100, 0, 0}, 1, 4, 1, 115, 900},
                      ReadCase{"interval after the last byte", {60, 0, 0, 0, 0}, 2, 4, 2, 55, 1500},
                      ReadCase{"all there, no wait", {1000, 5, 100, 0, 0}, 6, 6, 6, 0, 100}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(SerialPortTest, ReadWithoutTimeoutsWaitsForEveryByte) {
  SetTimeouts({0, 0, 0, 0, 0});
  // The far end sends the four bytes one at a time from another thread, so the read has to keep
  // waiting until the last one.
  std::thread farEnd([this] {
    for (std::uint8_t b = 1; b <= 4; ++b) pty_.Write(&b, 1, 1s);
  });
  std::uint8_t buf[4] = {};
  std::size_t n = 0;
  ASSERT_TRUE(port_.Read(buf, sizeof buf, n));
  // Joined after the read, which can only end once all four writes are done.
  farEnd.join();
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(buf[3], 4);
}

TEST_F(SerialPortTest, WriteTimeoutEndsAWriteThatCannotDrain) {
  // The far end never reads, so the terminal's buffers fill up.
  SetTimeouts({0, 0, 0, 0, 100});
  // One mebibyte is more than the terminal's buffers hold while the far end never reads, so the
  // write has to stop part way.
  std::vector<std::uint8_t> big(1 << 20, 0x41);
  std::size_t n = 0;
  Stopwatch watch;
  ASSERT_TRUE(port_.Write(big.data(), big.size(), n));
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, big.size());
  // The 100 ms write constant ends the write; 95 allows for clock slack.
  EXPECT_GE(watch.ElapsedMs(), 95);
  EXPECT_LE(watch.ElapsedMs(), 2000);
}

TEST_F(SerialPortTest, WrittenBytesStayQueuedAsLongAsTheLineTakesToSendThem) {
  // A byte takes its start bit, data bits, parity bit and stop bits.
  const struct {
    std::uint32_t rate;
    std::uint8_t byteSize;
    platform::Parity parity;
    platform::StopBits stopBits;
    std::size_t bytes;
    double bitsPerByte;
  } cases[] = {{9600, 8, platform::Parity::None, platform::StopBits::One, 1000, 10},    // 8N1: 1042 ms
               {11000, 7, platform::Parity::Even, platform::StopBits::Two, 1000, 11}};  // 7E2: 1000 ms
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    CommSettings s;
    s.baudRate = c.rate;
    s.byteSize = c.byteSize;
    s.parity = c.parity;
    s.stopBits = c.stopBits;
    ASSERT_TRUE(port_.SetState(s));
    // 1000 × 10 / 9600 = 1.0417 s and 1000 × 11 / 11000 = 1.0 s; the later cast to milliseconds
    // truncates, so 1041 and 1000 are the limits checked, with 1 ms of slack below and 1 s above.
    const double seconds = static_cast<double>(c.bytes) * c.bitsPerByte / c.rate;
    std::vector<std::uint8_t> bytes(c.bytes, 0x5A);
    std::size_t n = 0;
    Stopwatch watch;
    ASSERT_TRUE(port_.Write(bytes.data(), bytes.size(), n));
    ASSERT_EQ(n, bytes.size());
    platform::CommStatus st;
    ASSERT_TRUE(port_.ClearError(&st));
    // Right after the write most of the bytes must still count as queued, since they take about a
    // second on the line.
    EXPECT_GT(st.outQueue, c.bytes / 2);  // the write itself takes far less than half the line time
    EXPECT_LE(st.outQueue, c.bytes);
    while (st.outQueue > 0) ASSERT_TRUE(port_.ClearError(&st));
    EXPECT_GE(watch.ElapsedMs(), static_cast<long long>(seconds * 1000) - 1);
    EXPECT_LE(watch.ElapsedMs(), static_cast<long long>(seconds * 1000) + 1000);
    // The far end has every byte already: the line's time is only counted.
    std::vector<std::uint8_t> seen(bytes.size());
    EXPECT_EQ(pty_.ReadExact(seen.data(), seen.size(), 2s), bytes.size());
  }
}

TEST_F(SerialPortTest, PurgeDropsQueuedInputAndQueueCountsShowIt) {
  SendFromFarEnd({1, 2, 3, 4, 5});
  platform::CommStatus st;
  // Polls until all five bytes show in the input queue, giving up after two seconds.
  for (Stopwatch w; w.ElapsedMs() < 2000 && st.inQueue < 5;) ASSERT_TRUE(port_.ClearError(&st));
  EXPECT_EQ(st.inQueue, 5u);
  EXPECT_EQ(st.outQueue, 0u);
  // Both queues are purged; the read that follows returns at once and finds nothing, so the input
  // was dropped and not just hidden from the counts.
  ASSERT_TRUE(port_.Purge(platform::kPurgeRxClear | platform::kPurgeTxClear));
  ASSERT_TRUE(port_.ClearError(&st));
  EXPECT_EQ(st.inQueue, 0u);
  SetTimeouts({kMaxDword, 0, 0, 0, 0});
  std::uint8_t b;
  // Preset to 1, so the read must set it to 0.
  std::size_t n = 1;
  ASSERT_TRUE(port_.Read(&b, 1, n));
  EXPECT_EQ(n, 0u);
}

TEST_F(SerialPortTest, ModemLinesAreToleratedWhereThereAreNone) {
  // Preset to all ones, so only a call that really clears the bits passes; a pseudo-terminal has
  // no modem lines, so the status is zero.
  std::uint32_t bits = 0xFFFF;
  ASSERT_TRUE(port_.GetModemStatus(bits));
  EXPECT_EQ(bits, 0u);
  for (auto line : {platform::ModemLine::SetDtr, platform::ModemLine::ClearDtr, platform::ModemLine::SetRts,
                    platform::ModemLine::ClearRts, platform::ModemLine::SetBreak, platform::ModemLine::ClearBreak}) {
    // Each line change succeeds even though the terminal has no such line.
    EXPECT_TRUE(port_.EscapeFunction(line));
  }
}

TEST_F(SerialPortTest, OpenIsExclusiveUntilClosed) {
  SerialPort second;
  // While the first port holds the device, a second open fails with kErrorAccessDenied.
  EXPECT_FALSE(second.Open(pty_.SlavePath()));
  EXPECT_EQ(second.LastError(), platform::kErrorAccessDenied);
  ASSERT_TRUE(port_.Close());
  EXPECT_TRUE(second.Open(pty_.SlavePath())) << second.LastErrno();
}

TEST_F(SerialPortTest, HostCanCloseAndReopenWhileTheFarEndStays) {
  CommSettings s;
  s.baudRate = 230400;
  ASSERT_TRUE(port_.SetState(s));
  ASSERT_TRUE(port_.Close());
  // Closing an already closed port only returns false.
  EXPECT_FALSE(port_.Close());  // closing twice is a failure, not a crash
  // The bit rate stays set on the terminal after the port closes, so the far end still sees it.
  EXPECT_EQ(pty_.HostBaudRate(), 230400u);
  ASSERT_TRUE(port_.Open(pty_.SlavePath()));
  const std::uint8_t b = 0x42;
  std::size_t n = 0;
  ASSERT_TRUE(port_.Write(&b, 1, n));
  std::uint8_t seen = 0;
  EXPECT_EQ(pty_.ReadExact(&seen, 1, 2s), 1u);
  EXPECT_EQ(seen, 0x42);
}

TEST_F(SerialPortTest, WaitsForInputEndOnABytesArrivalOrTheirTimeOut) {
  bool ready = true;
  Stopwatch watch;
  // The time-out is in milliseconds: with nothing sent, the wait takes at least 30 and reports no
  // input.
  ASSERT_TRUE(port_.WaitForInput(30, ready));
  EXPECT_FALSE(ready);
  EXPECT_GE(watch.ElapsedMs(), 30);
  SendFromFarEnd({0x01});
  // With a byte already waiting, the one-minute limit does not hold the call.
  ASSERT_TRUE(port_.WaitForInput(60000, ready));
  EXPECT_TRUE(ready);
  bool drained = false;
  // A zero time-out on a port that has written nothing reports the output as drained.
  ASSERT_TRUE(port_.WaitForOutputDrained(0, drained));
  EXPECT_TRUE(drained);  // nothing written
}

TEST_F(SerialPortTest, TheLineFoundAtOpenCanBePutBackWhole) {
  ASSERT_TRUE(port_.Close());
  // Puts the line in cooked mode at 9600 before the port opens, so there is a known line for Open
  // to record.
  ASSERT_TRUE(platform::WriteTerminalModes(pty_.SlavePath(), {9600, true}));
  ASSERT_TRUE(port_.Open(pty_.SlavePath()));
  platform::TerminalModes modes;
  ASSERT_TRUE(platform::ReadTerminalModes(pty_.SlavePath(), modes));
  EXPECT_FALSE(modes.cooked);  // the port works raw
  CommSettings s;
  s.baudRate = 115200;
  ASSERT_TRUE(port_.SetState(s));
  // LineFoundAtOpen holds the line as it was before Open made it raw, so restoring it brings back
  // cooked mode and 9600 over the 115200 set since.
  ASSERT_TRUE(port_.RestoreLine(port_.LineFoundAtOpen()));
  ASSERT_TRUE(platform::ReadTerminalModes(pty_.SlavePath(), modes));
  EXPECT_TRUE(modes.cooked);
  EXPECT_EQ(modes.baudRate, 9600u);
}

TEST_F(SerialPortTest, AMovedPortKeepsItsLineAndReportsNoFailure) {
  // The moved-from port is no longer open, and neither the move nor the move assignment leaves an
  // error behind.
  SerialPort moved(std::move(port_));
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_EQ(moved.LastError(), 0u);
  SerialPort assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.LastError(), 0u);
  const std::uint8_t b = 0x5A;
  std::size_t n = 0;
  // The port moved twice still writes to the same terminal.
  ASSERT_TRUE(assigned.Write(&b, 1, n));
  std::uint8_t seen = 0;
  EXPECT_EQ(pty_.ReadExact(&seen, 1, 2s), 1u);
  EXPECT_EQ(seen, 0x5A);
}

TEST(SerialPortOpen, MissingDeviceIsFileNotFound) {
  serial_testing::TempFolder dir;
  SerialPort port;
  EXPECT_FALSE(port.Open(dir.path() + "/no-such-port"));
  // A missing device gives kErrorFileNotFound and leaves the port closed.
  EXPECT_EQ(port.LastError(), platform::kErrorFileNotFound);
  EXPECT_FALSE(port.IsOpen());
}

// A COM port without its link in the COM map folder is reported by the link
// the user has to make, not only by the /dev/ttyS fallback that was tried.
TEST(SerialPortOpen, AMissingComLinkIsNamedInTheFailure) {
  serial_testing::TempFolder dir;
  serial_testing::ComDirOverride over(dir.path());
  SerialPort port;
  EXPECT_FALSE(port.Open("COM200"));
  EXPECT_EQ(port.LastError(), platform::kErrorFileNotFound);
  // COM200 has no link in the folder, so the fallback /dev/ttyS199 (200 − 1) was tried; the
  // message names the missing link first and the fallback after it.
  EXPECT_EQ(port.OpenFailure(), dir.path() + "/COM200: No such file or directory (no such link in " + dir.path() +
                                    "; /dev/ttyS199, tried in its place: No such file or directory)");
  // A link that is there is named as it is.
  std::filesystem::create_symlink(dir.path() + "/gone", dir.path() + "/COM9");
  // A dangling COM9 link is named alone, with no fallback tried.
  EXPECT_FALSE(port.Open("COM9"));
  EXPECT_EQ(port.OpenFailure(), dir.path() + "/COM9: No such file or directory");
}

TEST(SerialPortOpen, ANonTerminalOpensButRefusesLineSettings) {
  serial_testing::TempFolder dir;
  const std::string file = dir.path() + "/plain";
  std::ofstream(file) << "x";
  SerialPort port;
  // A regular file opens, but SetState fails with kErrorInvalidParameter and GetState fails, since
  // the file has no line settings; Close still succeeds.
  ASSERT_TRUE(port.Open(file));
  CommSettings s;
  EXPECT_FALSE(port.SetState(s));
  EXPECT_EQ(port.LastError(), platform::kErrorInvalidParameter);
  EXPECT_FALSE(port.GetState(s));
  EXPECT_TRUE(port.Close());
}

TEST(SerialPortOpen, OperationsOnAClosedPortFail) {
  SerialPort port;
  std::uint8_t b = 0;
  std::size_t n = 0;
  EXPECT_FALSE(port.Read(&b, 1, n));
  EXPECT_FALSE(port.Write(&b, 1, n));
  EXPECT_FALSE(port.Purge(platform::kPurgeRxClear));
  EXPECT_FALSE(port.ClearError(nullptr));
  // On a port that was never opened every call fails, and the last one sets kErrorInvalidHandle.
  EXPECT_EQ(port.LastError(), platform::kErrorInvalidHandle);
}

}  // namespace
