// A factory station's day, played against the real program over its remote
// port: sixteen radios on the USB stand-in and two on COM1 and COM2 are
// flashed round after round, as a station script does it. After every round
// the station polls STATUS until the work is no longer BUSY and compares
// every radio's flash with the image. The answer and the radios must agree:
// DONE only when every radio holds the image, ERROR naming a radio that
// does not while any radio of the round failed. A STATUS RESET clears only
// the failure the station was shown, also when the next round's lines share
// its write: radios that fail together take one reset each, every failure
// is shown before it is cleared, even one that lands while the station
// takes its time between its STATUS and its reset.
//
// Late in the day the station reads a radio back while it answers a read
// late, another client floods the port and leaves, a product download
// hangs on a server that never answers while a radio loses a program
// block and another cannot be opened: the answers and the radios still
// agree, each failure shown is cleared by one reset, and the day goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "program_fixture.h"

namespace e2e {
namespace {

constexpr std::uint32_t kImageAddress = 0x10000;  // CODE sectors 1 and 2
constexpr std::uint32_t kImageSize = 2 * kSectorSize;
constexpr std::uint32_t kOlderFirmwareSize = 13 * kSectorSize;
constexpr int kUsbRadioCount = 16;
// A round takes a few seconds here; the deadline leaves room for a loaded
// machine and the sanitizer builds.
constexpr auto kRoundDeadline = std::chrono::seconds(60);
// How often the station asks STATUS while a round runs.
constexpr auto kStatusInterval = std::chrono::milliseconds(100);

constexpr char kDone[] = "DONE \"Processing Complete\"\n";
constexpr char kResetToIdle[] = "IDLE \"Status reset to idle\"\n";
// How long the station waits for its answer after a flooding client left.
constexpr auto kAnsweredAfterFlood = std::chrono::seconds(10);
// The largest log the program keeps when idle.
constexpr std::size_t kKeptLogSize = 0x100000;
// The kernel's read request, and its program-block request.
constexpr std::uint32_t kReadRequest = 0x0106;
constexpr std::uint32_t kProgramRequest = 0x0100;
// The radio another program holds: present, never opened.
constexpr int kHeldRadio = kUsbRadioCount + 1;

// An answer as a message shows it: without its line feed.
std::string Shown(std::string status) {
  if (!status.empty() && status.back() == '\n') status.pop_back();
  return status;
}

std::string Names(const std::set<std::string>& names) {
  if (names.empty()) return "none";
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The device an ERROR answer names: the text between `ERROR "` and the
// first "> ", or empty when the answer is not of that form.
std::string NamedDevice(const std::string& status) {
  const std::string start = "ERROR \"";
  if (status.rfind(start, 0) != 0) return {};
  const auto end = status.find("> ", start.size());
  if (end == std::string::npos) return {};
  return status.substr(start.size(), end - start.size());
}

// One image of the day: its file in the program's folder and its bytes.
struct Image {
  std::string file;
  std::vector<std::uint8_t> bytes;
};

class E2eStationDay : public ::testing::Test {
 protected:
  // The bench: the COM radios served before the program starts, the
  // program in its USB mode, sixteen USB radios attached, the station
  // connected. Every radio holds an older firmware. The radios write their
  // smart-flash buffers at different speeds, the top row's radio at once,
  // so the round's radios end one after the other.
  void OpenStation() {
    int error = 0;
    silentServer_ = platform::TcpListener::Listen(0, 8, &error, "127.0.0.1");
    ASSERT_TRUE(silentServer_.Valid()) << error;
    server_ = "http://127.0.0.1:" + std::to_string(silentServer_.Port()) + "/";
    for (int port : {1, 2}) {
      radiosim::RadioConfig config = ProductRadio();
      config.smartWriteRate = 150000 * port;
      Add("COM" + std::to_string(port), program.ServeRadioOnCom(port, config));
    }
    ProgramOptions options;
    options.commProtocol = 1;
    options.server = server_;  // takes the connection and never answers
    ASSERT_TRUE(program.Start(options));
    ASSERT_TRUE(program.WaitLog("USB> Driver successfully intialized on Windows XP"));
    for (int id = 1; id <= kUsbRadioCount; ++id) {
      radiosim::RadioConfig config = ProductRadio(radiosim::LinkKind::Usb);
      config.smartWriteRate = id == 1 ? 0 : 100000 + 25000 * (id % 4);
      const std::string name = "USB" + std::to_string(id);
      Add(name, program.AttachUsbRadio(id, config));
      ASSERT_TRUE(program.WaitLog(name + "> Device Attached"));
    }
    client = program.Connect();
    ASSERT_TRUE(client.Valid());
    ASSERT_TRUE(client.Send("SET enable_smart_flashing TRUE"));
  }

  void Add(const std::string& name, radiosim::RadioSimulator& radio) {
    ASSERT_TRUE(radio.SetFlash(0, PatternBytes(kOlderFirmwareSize, 0x55)));
    radios_.emplace(name, &radio);
  }

  radiosim::RadioSimulator& Radio(const std::string& name) { return *radios_.at(name); }

  // The radio refuses its next program request once; the round after
  // that one finds it sound again.
  void RefuseOneProgramRequest(const std::string& name) {
    Radio(name).AddFault(radiosim::Fault{radiosim::FaultKind::ProgramFailure, 1, 0x0100});
    ++refusals_[name];
  }

  // Writes the image of CODE sectors 1 and 2 as an S-record file.
  Image WriteImage(const std::string& file, std::uint8_t seed) {
    Image image{file, PatternBytes(kImageSize, seed)};
    test_support::WriteSRecordFile(program.File(file), {{kImageAddress, image.bytes}}, kImageAddress);
    return image;
  }

  // A round's lines: the image to every USB radio, then to the radios on
  // COM1 and COM2 one after the other. `first` goes in the same write as
  // the round's lines.
  void SendRound(const Image& image, const std::string& first = {}) {
    const std::string flash = "FLASH " + image.file + "\r\n";
    std::string write = first.empty() ? "" : first + "\r\n";
    write += "SET comm_protocol USB\r\n" + flash;
    write += "SET comm_protocol RS232\r\nSET serial_port COM1\r\n" + flash;
    write += "SET serial_port COM2\r\n" + flash;
    ASSERT_TRUE(client.SendRaw(write));
  }

  // Polls STATUS until the answer is not BUSY; that answer, or empty
  // (with a test failure) when the work was still BUSY at the deadline.
  std::string Settled() {
    std::string status;
    const bool settled = PollUntil(
        [&] {
          status = client.Ask("STATUS").value_or("");
          return status.rfind("BUSY", 0) != 0;
        },
        kRoundDeadline, kStatusInterval);
    if (!settled) {
      ADD_FAILURE() << "STATUS still answered " << Shown(status) << " after " << kRoundDeadline.count() << " s";
      return {};
    }
    return status;
  }

  // The radios whose flash does not hold the image.
  std::set<std::string> RadiosWithout(const Image& image) {
    std::set<std::string> without;
    for (auto& [name, radio] : radios_) {
      if (radio->GetFlash(kImageAddress, kImageSize) != image.bytes) without.insert(name);
    }
    return without;
  }

  // A round that ended well: DONE, and at that moment every radio holds
  // the image.
  void ExpectDoneOnEveryRadio(const std::string& status, const Image& image) {
    SCOPED_TRACE("round of " + image.file);
    const auto without = RadiosWithout(image);
    EXPECT_EQ(status, kDone) << "STATUS says " << Shown(status) << " after a round that every radio should take";
    EXPECT_TRUE(without.empty()) << "STATUS says " << Shown(status) << " while " << Names(without) << " do not hold "
                                 << image.file;
  }

  // A round in which the failing radios refused a program request: the
  // answer is ERROR naming one of them, with a reason, and it stays so
  // while the other radios end their work and take the image.
  // Returns the answer of the last STATUS, which names one of them.
  std::string ExpectErrorNamingAFailedRadio(const std::string& status, const Image& image,
                                            const std::set<std::string>& failing) {
    SCOPED_TRACE("round of " + image.file + " with " + Names(failing) + " failing");
    ExpectErrorNames(status, failing, image);
    const bool healthyDone = PollUntil(
        [&] {
          const auto without = RadiosWithout(image);
          return std::includes(failing.begin(), failing.end(), without.begin(), without.end());
        },
        kRoundDeadline, kStatusInterval);
    const auto without = RadiosWithout(image);
    EXPECT_TRUE(healthyDone) << "radios still without " << image.file << " after " << kRoundDeadline.count()
                             << " s: " << Names(without);
    EXPECT_EQ(without, failing) << "radios without " << image.file;
    // The failing radios' work has ended too: each refusal is logged. (A
    // failure that came only after the next reset would be of this round's
    // work and hold ERROR into the next round, as it should.)
    for (const std::string& name : failing) {
      EXPECT_TRUE(PollUntil([&] { return FailuresLogged(name) >= refusals_[name]; }, kRoundDeadline))
          << name << " never reported its failure";
    }
    const std::string last = client.Ask("STATUS").value_or("no answer");
    ExpectErrorNames(last, failing, image);
    return last;
  }

  // The station clears the failures one reset each, starting from an
  // answer that showed one; each reset's answer shows the next until none
  // is left. Every failing radio is shown exactly once, and its work is
  // cancelled only by the reset after it was shown; no other radio's is.
  // With `keepLast`, the last failure shown is left for the next write's
  // reset. Returns the last answer.
  std::string ClearEachFailureShown(std::string shown, const std::set<std::string>& failing, bool keepLast = false) {
    std::set<std::string> seen;
    for (;;) {
      const std::string device = NamedDevice(shown);
      if (device.empty()) break;
      EXPECT_TRUE(seen.insert(device).second) << device << " was shown twice";
      EXPECT_EQ(failing.count(device), 1u) << "STATUS RESET answered " << Shown(shown);
      shownText_[device] = shown;
      if (keepLast && seen.size() == failing.size()) return shown;
      // A radio's failure cleared cancels its work; a failure of no radio
      // (a download's) has none to cancel.
      const bool radio = radios_.count(device) == 1;
      const std::string cancelled = device + "> Cancelled by STATUS RESET";
      const auto before = CountLog(cancelled);
      shown = client.Ask("STATUS RESET").value_or("no answer");
      if (!radio) continue;
      EXPECT_TRUE(PollUntil([&] { return CountLog(cancelled) == before + 1; }, kRoundDeadline)) << cancelled;
      ++resetsOf_[device];
    }
    EXPECT_EQ(seen, failing) << "failures shown before they were cleared";
    // No radio lost its work to a reset without its failure being shown.
    for (const auto& [name, radio] : radios_) {
      EXPECT_EQ(CountLog(name + "> Cancelled by STATUS RESET"), resetsOf_[name]) << name;
    }
    return shown;
  }

  // Another client takes the port while the station is away: it floods
  // STATUS lines and never reads a reply, so its own writes are held back,
  // and then it goes. The station connects again and is answered within
  // seconds, with the work of its round still going on or done.
  void FloodingClientComesAndGoes() {
    const std::string closed = "Connection closed with 127.0.0.1";
    const auto closedBefore = CountLog(closed);
    client.Close();
    ASSERT_TRUE(PollUntil([&] { return CountLog(closed) == closedBefore + 1; }, kRoundDeadline));
    LineClient flooder = program.Connect();
    ASSERT_TRUE(flooder.Valid());
    ASSERT_TRUE(
        program.WaitLog("Remote connection established with 127.0.0.1 on port " + std::to_string(flooder.LocalPort())));
    const std::string asked = "Remote command: STATUS";
    const auto askedBefore = CountLog(asked);
    std::string flood;
    for (int i = 0; i < 2'000'000; ++i) flood += "STATUS\r\n";
    const auto sent = flooder.Socket().Send(flood.data(), flood.size(), std::chrono::seconds(3));
    EXPECT_EQ(sent.status, platform::IoResult::Timeout) << "the flooder's writes were never held back";
    EXPECT_LT(sent.count, flood.size() / 2);
    // (The count can also fall: the log may be begun anew under the flood.)
    EXPECT_TRUE(PollUntil([&] { return CountLog(asked) != askedBefore; }, kRoundDeadline));
    flooder.Close();
    const auto left = Clock::now();
    std::optional<std::string> answer;
    const bool answered = PollUntil(
        [&] {
          client = program.Connect();
          if (!client.Valid() || !client.Send("STATUS")) return false;
          answer = client.ReadLine(std::chrono::seconds(1));
          return answer.has_value();
        },
        kAnsweredAfterFlood, std::chrono::milliseconds(50));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - left);
    ASSERT_TRUE(answered) << "the station had no answer " << waited.count() << " ms after the flooder left";
    EXPECT_TRUE(answer->rfind("BUSY", 0) == 0 || *answer == kDone) << "STATUS says " << Shown(*answer);
  }

  // The flood's lines may have grown the log past the size the program
  // keeps once idle: it then drops the log and begins a new one. Once the
  // log is within that size, the day's counts of failures and of
  // cancellations go on from what it holds.
  void CountAnewOnceTheLogIsKept() {
    const std::string log = std::string(kTitle) + ".log";
    EXPECT_TRUE(PollUntil([&] { return program.Read(log).size() <= kKeptLogSize; }, kRoundDeadline));
    for (const auto& [name, radio] : radios_) {
      resetsOf_[name] = CountLog(name + "> Cancelled by STATUS RESET");
      refusals_[name] = FailuresLogged(name);
    }
  }

  std::size_t CountLog(const std::string& line) const {
    const auto log = program.LogLines();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
  }

  // How many failures of the radio's own work the log has (not the lines
  // of work that waits behind one).
  int FailuresLogged(const std::string& name) const {
    const std::string prefix = name + "> ERROR: ";
    const std::string waiting = " - waiting for Retry or Cancel";
    int count = 0;
    for (const std::string& line : program.LogLines()) {
      const bool waits =
          line.size() >= waiting.size() && line.compare(line.size() - waiting.size(), waiting.size(), waiting) == 0;
      if (line.rfind(prefix, 0) == 0 && !waits) ++count;
    }
    return count;
  }

  // The answer is ERROR "<device>> <reason>" for one of the failing
  // radios, and that radio does not hold the image.
  void ExpectErrorNames(const std::string& status, const std::set<std::string>& failing, const Image& image) {
    const auto without = RadiosWithout(image);
    if (status.rfind("ERROR", 0) != 0) {
      ADD_FAILURE() << "STATUS says " << Shown(status) << " while " << Names(without) << " do not hold " << image.file;
      return;
    }
    const std::string device = NamedDevice(status);
    EXPECT_EQ(failing.count(device), 1u) << "STATUS says " << Shown(status)
                                         << ", which names none of the failing radios " << Names(failing)
                                         << " as ERROR \"<device>> <reason>\"";
    EXPECT_EQ(without.count(device), 1u) << "STATUS says " << Shown(status) << " but " << device << " holds "
                                         << image.file;
    EXPECT_GT(status.size(), std::string("ERROR \"" + device + "> \"\n").size()) << "no reason in " << Shown(status);
  }

  platform::TcpListener silentServer_;  // the product server of the day
  std::string server_;
  Program program;
  LineClient client;
  std::map<std::string, radiosim::RadioSimulator*> radios_;
  std::map<std::string, int> refusals_;           // failures each radio was made to have
  std::map<std::string, std::size_t> resetsOf_;   // failures of each radio cleared by a reset so far
  std::map<std::string, std::string> shownText_;  // the last answer that showed each holder's failure
};

TEST_F(E2eStationDay, EveryAnswerAgreesWithEveryRadiosFlash) {
  ASSERT_NO_FATAL_FAILURE(OpenStation());

  // Morning: USB5 and USB12 refuse one program request each. The round
  // ends ERROR, naming one of them; every other radio takes the image.
  RefuseOneProgramRequest("USB5");
  RefuseOneProgramRequest("USB12");
  const Image morning = WriteImage("morning.s19", 1);
  ASSERT_NO_FATAL_FAILURE(SendRound(morning));
  std::string status = Settled();
  ASSERT_FALSE(status.empty());
  status = ExpectErrorNamingAFailedRadio(status, morning, {"USB5", "USB12"});

  // The station resets the status once for each failure it is shown, reads
  // the answer and flashes again: the two radios take the image this time,
  // and the round ends DONE.
  const auto reset = ClearEachFailureShown(status, {"USB5", "USB12"});
  EXPECT_TRUE(reset == kResetToIdle || reset.rfind("BUSY", 0) == 0) << "STATUS RESET answered " << Shown(reset);
  const Image noon = WriteImage("noon.s19", 2);
  ASSERT_NO_FATAL_FAILURE(SendRound(noon));
  status = Settled();
  ASSERT_FALSE(status.empty());
  ExpectDoneOnEveryRadio(status, noon);

  // Afternoon: USB5 refuses again, and so does the radio on COM2, a port
  // other than the one selected at start. The station clears the first
  // failure it is shown; the second is left for the evening's reset.
  RefuseOneProgramRequest("USB5");
  RefuseOneProgramRequest("COM2");
  const Image afternoon = WriteImage("afternoon.s19", 3);
  ASSERT_NO_FATAL_FAILURE(SendRound(afternoon));
  status = Settled();
  ASSERT_FALSE(status.empty());
  status = ExpectErrorNamingAFailedRadio(status, afternoon, {"USB5", "COM2"});
  const std::string left = NamedDevice(ClearEachFailureShown(status, {"USB5", "COM2"}, /*keepLast=*/true));

  // Evening: the reset goes in the same write as the round's lines. It
  // clears only what came before it (the failure last shown): the round
  // after it runs on every radio, the failed ones included, and ends DONE.
  const Image evening = WriteImage("evening.s19", 4);
  ASSERT_NO_FATAL_FAILURE(SendRound(evening, "STATUS RESET"));
  const auto sameWriteReset = client.ReadLine().value_or("no answer");
  EXPECT_TRUE(sameWriteReset == kResetToIdle || sameWriteReset.rfind("BUSY", 0) == 0)
      << "STATUS RESET answered " << Shown(sameWriteReset);
  EXPECT_TRUE(
      PollUntil([&] { return CountLog(left + "> Cancelled by STATUS RESET") == resetsOf_[left] + 1; }, kRoundDeadline));
  ++resetsOf_[left];
  status = Settled();
  ASSERT_FALSE(status.empty());
  ExpectDoneOnEveryRadio(status, evening);

  // Night: USB7 and the radio on COM1 fail at once, and the station is slow:
  // it reads the first ERROR, and only once both failures are in the log
  // does it reset. The reset clears the one it was shown; its answer shows
  // the other, which STATUS keeps showing until a reset after it. No answer
  // is DONE while a radio of the round lacks the image.
  RefuseOneProgramRequest("USB7");
  RefuseOneProgramRequest("COM1");
  const Image night = WriteImage("night.s19", 5);
  ASSERT_NO_FATAL_FAILURE(SendRound(night));
  status = Settled();
  ASSERT_FALSE(status.empty());
  const std::set<std::string> nightFailing = {"USB7", "COM1"};
  status = ExpectErrorNamingAFailedRadio(status, night, nightFailing);
  const std::string first = NamedDevice(status);
  const std::string second = first == "USB7" ? "COM1" : "USB7";
  const std::string afterReset = client.Ask("STATUS RESET").value_or("no answer");
  EXPECT_EQ(NamedDevice(afterReset), second) << "STATUS RESET answered " << Shown(afterReset);
  EXPECT_TRUE(PollUntil([&] { return CountLog(first + "> Cancelled by STATUS RESET") == resetsOf_[first] + 1; },
                        kRoundDeadline));
  // Everything the reset logged is written once STATUS has answered.
  const std::string stillHeld = client.Ask("STATUS").value_or("no answer");
  EXPECT_EQ(stillHeld, afterReset);
  EXPECT_EQ(CountLog(second + "> Cancelled by STATUS RESET"), resetsOf_[second]) << second << " was cancelled unseen";
  ++resetsOf_[first];
  const auto nightEnd = ClearEachFailureShown(stillHeld, {second});
  EXPECT_TRUE(nightEnd == kResetToIdle || nightEnd.rfind("BUSY", 0) == 0)
      << "STATUS RESET answered " << Shown(nightEnd);
  // What remained after the resets (the healthy radios' last steps, if
  // any) ended well: DONE then, else the reset's IDLE. Either way the two
  // failed radios lack the night's image and every other radio holds it.
  status = nightEnd.rfind("BUSY", 0) == 0 ? Settled() : nightEnd;
  EXPECT_TRUE(status == kDone || status == kResetToIdle) << "STATUS says " << Shown(status);
  EXPECT_EQ(RadiosWithout(night), nightFailing) << "radios without " << night.file;

  // Dusk: another client floods the port and leaves while the round runs;
  // the station comes back, is answered, and its round ends DONE. Then it
  // reads COM1 back while the radio answers a read late: the late reply,
  // which names the address it answers, is not taken for the next block;
  // the saved file is the radio's flash, and the read-back ends DONE.
  const Image dusk = WriteImage("dusk.s19", 6);
  ASSERT_NO_FATAL_FAILURE(SendRound(dusk));
  EXPECT_EQ(client.Ask("STATUS").value_or("no answer").rfind("BUSY", 0), 0u);
  ASSERT_NO_FATAL_FAILURE(FloodingClientComesAndGoes());
  status = Settled();
  ASSERT_FALSE(status.empty());
  ExpectDoneOnEveryRadio(status, dusk);
  ASSERT_NO_FATAL_FAILURE(CountAnewOnceTheLogIsKept());
  Radio("COM1").AddFault(radiosim::Fault{radiosim::FaultKind::LateReply, 1, kReadRequest});
  ASSERT_TRUE(client.SendRaw("SET serial_port COM1\r\nREVERSE_FLASH \"dusk_rb.s19\" DEFAULT DEFAULT 1-2\r\n"));
  status = Settled();
  EXPECT_EQ(status, kDone) << "STATUS says " << Shown(status) << " after reading COM1 back";
  EXPECT_EQ(Radio("COM1").GetTranscript().Count("fault late-reply 0106"), 1u) << "the read was not answered late";
  ASSERT_TRUE(program.Exists("dusk_rb.s19"));
  EXPECT_EQ(SRecordBytes(program.File("dusk_rb.s19"), kImageAddress, kImageSize),
            Radio("COM1").GetFlash(kImageAddress, kImageSize))
      << "the read-back file is not COM1's flash";
  EXPECT_EQ(Radio("COM1").GetFlash(kImageAddress, kImageSize), dusk.bytes);

  // Late evening: the station asks for the latest products from a server
  // that takes the connection and never answers. A reset while the download
  // runs ends no accepted work: it answers BUSY, not IDLE.
  ASSERT_TRUE(client.Send("DOWNLOAD_LATEST_QLPS"));
  ASSERT_TRUE(program.WaitLog("Downloading the latest QLP files from " + server_));
  const std::string gaveUp = "Error> Unable to download the latest QLPs from server. " + server_;
  const std::string duringDownload = client.Ask("STATUS RESET").value_or("no answer");
  EXPECT_EQ(duringDownload.rfind("BUSY", 0), 0u)
      << "STATUS RESET during the download answered " << Shown(duringDownload);
  EXPECT_EQ(CountLog(gaveUp), 0u) << "the download ended before the reset: the reset proved nothing";
  // Meanwhile a radio another program holds is plugged in, and USB3 loses
  // one program block of its smart flash.
  {
    radiosim::RadioConfig config = ProductRadio(radiosim::LinkKind::Usb);
    const std::string name = "USB" + std::to_string(kHeldRadio);
    Add(name, program.AttachUsbRadio(kHeldRadio, config, radiosim::UsbAccess::InUse));
    ASSERT_TRUE(program.WaitLog(name + "> Device Attached"));
    ++refusals_[name];
  }
  const std::string held = "USB" + std::to_string(kHeldRadio);
  Radio("USB3").AddFault(radiosim::Fault{radiosim::FaultKind::NoAck, 1, kProgramRequest});
  ++refusals_["USB3"];
  const Image lateEvening = WriteImage("late_evening.s19", 7);
  ASSERT_NO_FATAL_FAILURE(SendRound(lateEvening));
  status = Settled();
  ASSERT_FALSE(status.empty());
  const std::set<std::string> lateFailing = {"USB3", held};
  // The download gives up after its bound: its failure is held too.
  EXPECT_TRUE(program.WaitLog(gaveUp, std::chrono::seconds(90)));
  status = ExpectErrorNamingAFailedRadio(status, lateEvening, lateFailing);
  EXPECT_EQ(Radio("USB3").GetTranscript().Count("fault no-ack 0100"), 1u);
  EXPECT_NE(Radio("USB3").GetFlash(kImageAddress, kImageSize), lateEvening.bytes);
  const auto lateEnd = ClearEachFailureShown(status, {"USB3", held, "Error"});
  EXPECT_TRUE(shownText_["USB3"].rfind("ERROR \"USB3> Smart flash verification failed: the radio does not hold the "
                                       "data streamed to address 0x",
                                       0) == 0)
      << Shown(shownText_["USB3"]);
  EXPECT_EQ(shownText_[held], "ERROR \"" + held +
                                  "> USB operation failed. Device Busy: the USB radio is in use by another program - "
                                  "close the other program (another vexaload, a modem manager)\"\n");
  EXPECT_EQ(shownText_["Error"], "ERROR \"" + gaveUp + "\"\n");
  status = lateEnd.rfind("BUSY", 0) == 0 ? Settled() : lateEnd;
  EXPECT_TRUE(status == kDone || status == kResetToIdle) << "STATUS says " << Shown(status);
  EXPECT_EQ(RadiosWithout(lateEvening), lateFailing) << "radios without " << lateEvening.file;

  // Midnight: the held radio is unplugged, and the day goes on with a round
  // on every radio that ends DONE.
  radios_.erase(held);
  program.UnplugUsbRadio(kHeldRadio);
  const Image midnight = WriteImage("midnight.s19", 8);
  ASSERT_NO_FATAL_FAILURE(SendRound(midnight));
  status = Settled();
  ASSERT_FALSE(status.empty());
  ExpectDoneOnEveryRadio(status, midnight);

  // The day ends: the program closes on the station's word.
  ASSERT_TRUE(client.Send("TERMINATE_APP"));
  EXPECT_EQ(program.WaitForExit(kRoundDeadline), 0);
}

}  // namespace
}  // namespace e2e
