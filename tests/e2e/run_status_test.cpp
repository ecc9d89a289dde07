// The run status a station polls while several radios work: ERROR names
// whichever device failed, BUSY lasts until every accepted job on every
// device has ended, DONE comes only when all of them ended well (the radios'
// flash is checked), STATUS RESET clears only the failure the client was
// shown and cancels only that device's work, a failure that came after the
// client's STATUS is shown before any reset clears it, and nothing waits for
// ever (a read-back that could not be saved, TERMINATE_APP behind a device
// in error, a download).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace e2e {
namespace {

constexpr std::uint32_t kImageAddress = 0x10000;  // CODE sector 1
constexpr std::uint32_t kImageSize = kSectorSize;
const std::string kDone = "DONE \"Processing Complete\"\n";
const std::string kIdle = "IDLE \"Status reset to idle\"\n";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The device an ERROR answer names (the text between `ERROR "` and the
// first "> "), or empty.
std::string NamedDevice(const std::string& status) {
  const std::string start = "ERROR \"";
  if (!StartsWith(status, start)) return {};
  const auto end = status.find("> ", start.size());
  return end == std::string::npos ? std::string() : status.substr(start.size(), end - start.size());
}

// A radio whose CODE sector 1 refuses erasing and programming.
radiosim::RadioConfig RefusingRadio(radiosim::LinkKind link = radiosim::LinkKind::Serial) {
  radiosim::RadioConfig config = ProductRadio(link);
  config.protectedSectors = {1};
  return config;
}

// A serial radio whose bytes take their time on the line.
radiosim::RadioConfig SlowRadio() {
  radiosim::RadioConfig config = ProductRadio();
  config.lineTiming = true;
  return config;
}

class E2eRunStatus : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> WriteImage(const std::string& name, std::uint8_t seed, std::uint32_t size = kImageSize) {
    auto image = PatternBytes(size, seed);
    test_support::WriteSRecordFile(program.File(name), {{kImageAddress, image}}, kImageAddress);
    return image;
  }
  void Connect() {
    client = program.Connect();
    ASSERT_TRUE(client.Valid());
  }
  std::string Status() { return client.Ask("STATUS").value_or("(no reply)"); }
  // Polls STATUS until it is no longer BUSY; the first other answer.
  std::string StatusOnceNotBusy() {
    std::string status;
    PollUntil(
        [&] {
          status = Status();
          return !StartsWith(status, "BUSY");
        },
        std::chrono::seconds(120));
    return status;
  }
  // Whether the log holds the line now (a line that must come is waited
  // for with WaitLog: the log is written by another thread).
  bool LogHas(const std::string& line) const {
    const auto log = program.LogLines();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  bool LogHasLineStarting(const std::string& prefix) const {
    const auto log = program.LogLines();
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return StartsWith(l, prefix); });
  }

  Program program;
  LineClient client;
};

// Sixteen USB radios, two of them refusing the program request; USB12 has
// no row in the window's grid. STATUS is ERROR with a failing radio's name
// while the others flash and after; two STATUS RESETs, each after a reply
// that showed one of the failures, cancel the two and their next job runs.
TEST_F(E2eRunStatus, AFailureOnAnyUsbRadioIsTheRunStatusAndResetFreesIt) {
  ProgramOptions options;
  options.commProtocol = 1;
  ASSERT_TRUE(program.Start(options));
  ASSERT_TRUE(program.WaitLog("USB> Driver successfully intialized on Windows XP"));
  const std::vector<int> refusing = {5, 12};
  std::vector<std::pair<int, radiosim::RadioSimulator*>> radios;
  for (int id = 1; id <= 16; ++id) {
    const bool refuses = std::find(refusing.begin(), refusing.end(), id) != refusing.end();
    radios.emplace_back(id, &program.AttachUsbRadio(id, refuses ? RefusingRadio(radiosim::LinkKind::Usb)
                                                                : ProductRadio(radiosim::LinkKind::Usb)));
    ASSERT_TRUE(program.WaitLog("USB" + std::to_string(id) + "> Device Attached"));
  }
  const auto image = WriteImage("image.s19", 3);
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(client.Send("FLASH image.s19"));
  for (const auto& [id, radio] : radios) {
    const std::string name = "USB" + std::to_string(id);
    const bool refuses = std::find(refusing.begin(), refusing.end(), id) != refusing.end();
    if (refuses) {
      EXPECT_TRUE(PollUntil([&] { return LogHasLineStarting(name + "> ERROR: "); }, std::chrono::seconds(120))) << name;
    } else {
      EXPECT_TRUE(program.WaitLog(FinishedLine(name, 0), std::chrono::seconds(120))) << name;
    }
  }
  const std::string status = Status();
  EXPECT_TRUE(StartsWith(status, "ERROR \"USB5> ") || StartsWith(status, "ERROR \"USB12> ")) << status;
  for (const auto& [id, radio] : radios) {
    const bool refuses = std::find(refusing.begin(), refusing.end(), id) != refusing.end();
    EXPECT_EQ(radio->GetFlash(kImageAddress, kImageSize) == image, !refuses) << "USB" << id;
  }

  // Each failure is shown before a reset clears it: the first reset's
  // answer names the other radio, the second one clears that.
  const std::string other = StartsWith(status, "ERROR \"USB5> ") ? "USB12" : "USB5";
  const std::string next = client.Ask("STATUS RESET").value_or("(no reply)");
  EXPECT_TRUE(StartsWith(next, "ERROR \"" + other + "> ")) << next;
  EXPECT_EQ(client.Ask("STATUS RESET"), kIdle);
  EXPECT_TRUE(program.WaitLog("USB5> Cancelled by STATUS RESET"));
  EXPECT_TRUE(program.WaitLog("USB12> Cancelled by STATUS RESET"));
  // The next job runs on every radio, the two cancelled ones included.
  ASSERT_TRUE(client.Send("COMM_CHECK"));
  EXPECT_EQ(StatusOnceNotBusy(), kDone);
  for (const auto& [id, radio] : radios)
    EXPECT_TRUE(program.WaitLog(FinishedLine("USB" + std::to_string(id), 1))) << id;
  for (const auto& line : program.LogLines()) EXPECT_EQ(line.find("User-initiated Cancel"), std::string::npos);
}

// One FLASH batch to USB1-4, COM1 and COM2: USB3 refuses a program request,
// COM2's kernel never starts, and COM1 is slow (115200 with line timing) or
// quick. The client reads the ERROR of the first failure; the test waits
// until the other failure is in the log (so it lands after that reply and
// before the reset, whichever radio fails first) and only then resets. The
// reset clears the failure shown: its answer names the other one, which
// holds (STATUS says it again, the radio keeps its work) until a second
// reset. The end is DONE or IDLE only after both were shown, and every
// radio's flash agrees with what was said.
TEST_F(E2eRunStatus, AResetClearsOnlyTheFailureTheClientWasShown) {
  for (bool slowCom1 : {true, false}) {
    SCOPED_TRACE(slowCom1 ? "slow COM1" : "quick COM1");
    Program station;
    const auto older = PatternBytes(kImageSize, 0x55);
    std::map<std::string, radiosim::RadioSimulator*> radios;
    radios["COM1"] = &station.ServeRadioOnCom1(slowCom1 ? SlowRadio() : ProductRadio());
    radios["COM2"] = &station.ServeRadioOnCom(2, ProductRadio());
    radios["COM2"]->AddFault(radiosim::Fault{radiosim::FaultKind::KernelNeverStarts, -1});
    ProgramOptions options;
    options.commProtocol = 1;
    options.dataRate = slowCom1 ? 0 : 2;
    ASSERT_TRUE(station.Start(options));
    ASSERT_TRUE(station.WaitLog("USB> Driver successfully intialized on Windows XP"));
    for (int id = 1; id <= 4; ++id) {
      const std::string name = "USB" + std::to_string(id);
      radios[name] = &station.AttachUsbRadio(id, ProductRadio(radiosim::LinkKind::Usb));
      ASSERT_TRUE(station.WaitLog(name + "> Device Attached"));
    }
    radios["USB3"]->AddFault(radiosim::Fault{radiosim::FaultKind::ProgramFailure, 1});
    for (auto& [name, radio] : radios) ASSERT_TRUE(radio->SetFlash(kImageAddress, older)) << name;
    const auto image = PatternBytes(kImageSize, 8);
    test_support::WriteSRecordFile(station.File("image.s19"), {{kImageAddress, image}}, kImageAddress);
    auto logHasFailure = [&](const std::string& device) {
      const auto log = station.LogLines();
      return std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return StartsWith(l, device + "> ERROR: ") && l.find("waiting for Retry or Cancel") == std::string::npos;
      });
    };

    LineClient remote = station.Connect();
    ASSERT_TRUE(remote.Valid());
    ASSERT_TRUE(
        remote.SendRaw("FLASH image.s19\r\nSET comm_protocol RS232\r\nSET serial_port COM1\r\n"
                       "FLASH image.s19\r\nSET serial_port COM2\r\nFLASH image.s19\r\n"));
    std::string shown;
    ASSERT_TRUE(PollUntil(
        [&] {
          shown = remote.Ask("STATUS").value_or("");
          return !StartsWith(shown, "BUSY");
        },
        std::chrono::seconds(120)))
        << shown;
    const std::string first = NamedDevice(shown);
    ASSERT_TRUE(first == "USB3" || first == "COM2") << shown;
    const std::string second = first == "USB3" ? "COM2" : "USB3";
    // The client takes its time: the second failure lands meanwhile.
    ASSERT_TRUE(PollUntil([&] { return logHasFailure(second); }, std::chrono::seconds(120))) << second;

    const std::string afterFirstReset = remote.Ask("STATUS RESET").value_or("(no reply)");
    EXPECT_EQ(NamedDevice(afterFirstReset), second) << afterFirstReset;
    EXPECT_TRUE(station.WaitLog(first + "> Cancelled by STATUS RESET"));
    const std::string again = remote.Ask("STATUS").value_or("(no reply)");
    EXPECT_EQ(again, afterFirstReset) << "the failure not yet cleared holds";

    const std::string afterSecondReset = remote.Ask("STATUS RESET").value_or("(no reply)");
    EXPECT_TRUE(afterSecondReset == kIdle || StartsWith(afterSecondReset, "BUSY")) << afterSecondReset;
    EXPECT_TRUE(station.WaitLog(second + "> Cancelled by STATUS RESET"));
    const std::string end = StartsWith(afterSecondReset, "BUSY") ? [&] {
      std::string status;
      PollUntil([&] { return !StartsWith(status = remote.Ask("STATUS").value_or(""), "BUSY"); },
                std::chrono::seconds(120));
      return status;
    }() : afterSecondReset;
    // Both are truthful here: what remained after the resets ended well
    // (DONE), or had ended before the second one (IDLE); the flash says so.
    EXPECT_TRUE(end == kDone || end == kIdle) << end;

    for (const std::string& healthy : std::vector<std::string>{"COM1", "USB1", "USB2", "USB4"}) {
      EXPECT_TRUE(station.WaitLog(FinishedLine(healthy, healthy == "COM1" ? 1 : 0), std::chrono::seconds(120)));
      EXPECT_EQ(radios[healthy]->GetFlash(kImageAddress, kImageSize), image) << healthy;
    }
    EXPECT_NE(radios["USB3"]->GetFlash(kImageAddress, kImageSize), image);
    EXPECT_EQ(radios["COM2"]->GetFlash(kImageAddress, kImageSize), older) << "COM2 keeps its older firmware";
    const auto log = station.LogLines();
    for (const std::string& failed : std::vector<std::string>{"USB3", "COM2"}) {
      EXPECT_EQ(std::count(log.begin(), log.end(), failed + "> Cancelled by STATUS RESET"), 1) << failed;
    }
  }
}

// COM1 holds the grid's top row; COM2 (no row) flashes slowly, or refuses.
// The first STATUS that is not BUSY comes only once COM2's flash has ended,
// and tells how it ended.
TEST_F(E2eRunStatus, Com2WorkDecidesTheStatusWhileCom1HoldsTheTopRow) {
  struct Case {
    bool com2Refuses;
    std::string statusPrefix;
  };
  for (const Case& c : {Case{false, kDone}, Case{true, "ERROR \"COM2> "}}) {
    SCOPED_TRACE(c.statusPrefix);
    Program station;
    radiosim::RadioSimulator& com1 = station.ServeRadioOnCom1(ProductRadio());
    radiosim::RadioSimulator& com2 = station.ServeRadioOnCom(2, c.com2Refuses ? RefusingRadio() : SlowRadio());
    const auto image = PatternBytes(kImageSize, 9);
    test_support::WriteSRecordFile(station.File("image.s19"), {{kImageAddress, image}}, kImageAddress);
    ASSERT_TRUE(station.Start());
    LineClient remote = station.Connect();
    ASSERT_TRUE(remote.Valid());
    ASSERT_TRUE(remote.SendRaw("SET serial_port COM2\r\nFLASH image.s19\r\nSET serial_port COM1\r\nCOMM_CHECK\r\n"));
    std::string status;
    ASSERT_TRUE(PollUntil(
        [&] {
          status = remote.Ask("STATUS").value_or("");
          return !StartsWith(status, "BUSY");
        },
        std::chrono::seconds(120)));
    // Read at once: COM2's flash had ended by the time STATUS said so.
    const bool com2Holds = com2.GetFlash(kImageAddress, kImageSize) == image;
    EXPECT_TRUE(StartsWith(status, c.statusPrefix)) << status;
    EXPECT_EQ(com2Holds, !c.com2Refuses);
    EXPECT_TRUE(station.WaitLog(FinishedLine("COM1", 1)));
    EXPECT_NE(com1.GetFlash(kImageAddress, kImageSize), image);  // COM1 only had its comm check
    if (!c.com2Refuses) continue;
    // The reset frees COM2 (which has no row): its next job runs.
    EXPECT_EQ(remote.Ask("STATUS RESET"), kIdle);
    ASSERT_TRUE(remote.SendRaw("SET serial_port COM2\r\nCOMM_CHECK\r\n"));
    EXPECT_TRUE(station.WaitLog(FinishedLine("COM2", 2)));
    status.clear();
    EXPECT_TRUE(PollUntil([&] { return (status = remote.Ask("STATUS").value_or("")) == kDone; })) << status;
  }
}

// STATUS RESET and a FLASH in one write: the reset cancels the failed
// job's device only; the FLASH runs and ends in DONE with the image in
// the radio.
TEST_F(E2eRunStatus, ResetCancelsOnlyTheWorkBeforeIt) {
  radiosim::RadioSimulator& radio = program.ServeRadioOnCom1(ProductRadio());
  const auto image = WriteImage("image.s19", 5);
  ASSERT_TRUE(program.Start());
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(client.Send("FLASHPACK_UPDATE_FLASH"));
  std::string status;
  EXPECT_TRUE(PollUntil([&] { return (status = Status()) == "ERROR \"COM1> Flashpacks have not been extracted\"\n"; }))
      << status;
  ASSERT_TRUE(client.SendRaw("STATUS RESET\r\nFLASH image.s19\r\n"));
  const auto reply = client.ReadLine();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(*reply == kIdle || StartsWith(*reply, "BUSY")) << *reply;
  EXPECT_EQ(StatusOnceNotBusy(), kDone);
  EXPECT_EQ(radio.GetFlash(kImageAddress, kImageSize), image);
  EXPECT_TRUE(program.WaitLog("COM1> Cancelled by STATUS RESET"));
  EXPECT_TRUE(program.WaitLog("COM1> Cancelled 1 queued item(s)"));
  EXPECT_TRUE(program.WaitLog(FinishedLine("COM1", 1)));
  EXPECT_FALSE(LogHas("COM1> User-initiated Cancel"));
}

// STATUS RESET while a FLASH runs answers BUSY and STATUS stays BUSY until
// the FLASH ends well.
TEST_F(E2eRunStatus, ResetWhileAJobRunsStaysBusy) {
  radiosim::RadioSimulator& radio = program.ServeRadioOnCom1(SlowRadio());
  const auto image = WriteImage("image.s19", 6, 4 * kSectorSize);
  ASSERT_TRUE(program.Start());
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(client.Send("FLASH image.s19"));
  ASSERT_TRUE(PollUntil([&] { return LogHasLineStarting("COM1> Starting "); }));
  const auto reset = client.Ask("STATUS RESET");
  ASSERT_TRUE(reset);
  EXPECT_TRUE(StartsWith(*reset, "BUSY")) << *reset;
  EXPECT_EQ(StatusOnceNotBusy(), kDone);
  EXPECT_EQ(radio.GetFlash(kImageAddress, 4 * kSectorSize), image);
}

// A read-back whose file cannot be written ends in ERROR, which names the
// file and the system's reason as the log does; after STATUS RESET the
// port's next job runs and ends in DONE.
TEST_F(E2eRunStatus, AReadBackThatCouldNotBeSavedIsDroppedByTheReset) {
  program.ServeRadioOnCom1(ProductRadio());
  ASSERT_TRUE(program.Start());
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(client.Send("REVERSE_FLASH no_such_folder/rb.s19 DEFAULT DEFAULT 1"));
  const std::string why = "no_such_folder/rb.s19: No such file or directory";
  EXPECT_EQ(StatusOnceNotBusy(), "ERROR \"COM1> Error creating file: " + why + "\"\n");
  EXPECT_TRUE(program.WaitLog("COM1> ERROR: Error creating file"));
  EXPECT_TRUE(program.WaitLog("COM1> " + why));
  EXPECT_FALSE(program.Exists("no_such_folder"));
  EXPECT_EQ(client.Ask("STATUS RESET"), kIdle);
  ASSERT_TRUE(client.Send("COMM_CHECK"));
  EXPECT_EQ(StatusOnceNotBusy(), kDone);
  EXPECT_TRUE(program.WaitLog(FinishedLine("COM1", 1)));
}

// TERMINATE_APP behind a device in error that no one reset: the device's
// work is cancelled, the log says so, and the program ends.
TEST_F(E2eRunStatus, TerminateAppEndsTheProgramBehindADeviceInError) {
  program.ServeRadioOnCom1(ProductRadio());
  ASSERT_TRUE(program.Start());
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(client.SendRaw("FLASHPACK_UPDATE_FLASH\r\nCOMM_CHECK\r\n"));
  std::string status;
  ASSERT_TRUE(PollUntil([&] { return StartsWith(status = Status(), "ERROR"); })) << status;
  ASSERT_TRUE(client.Send("TERMINATE_APP"));
  EXPECT_EQ(program.WaitForExit(std::chrono::seconds(10)), 0);
  EXPECT_TRUE(program.WaitLog("COM1> Cancelled by TERMINATE_APP"));
  EXPECT_TRUE(program.WaitLog("COM1> Cancelled 2 queued item(s)"));
}

// The lines that start work themselves make STATUS BUSY at once; their end
// follows the same rules as the jobs'.
TEST_F(E2eRunStatus, ADownloadRightAfterADoneIsNeverAnsweredWithThatDone) {
  program.ServeRadioOnCom1(ProductRadio());
  ASSERT_TRUE(program.Start());
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(client.Send("COMM_CHECK"));
  EXPECT_EQ(StatusOnceNotBusy(), kDone);
  ASSERT_TRUE(client.SendRaw("DOWNLOAD_LATEST_QLPS\r\nSTATUS\r\n"));
  const auto status = client.ReadLine();
  ASSERT_TRUE(status);
  EXPECT_NE(*status, kDone);
  EXPECT_EQ(StatusOnceNotBusy(),
            "ERROR \"Error> Unable to download the latest QLPs from server. http://127.0.0.1:1/\"\n");
  // A script that only sets an option ends DONE, not before its own end.
  program.Write("set.qls", "SET auto_erase_flash TRUE\n");
  EXPECT_EQ(client.Ask("STATUS RESET"), kIdle);
  ASSERT_TRUE(client.Send("RUN_SCRIPT set.qls"));
  EXPECT_EQ(StatusOnceNotBusy(), kDone);
}

// A download from a server that takes the connection and never answers (a
// firewall, a dead proxy) runs beside the other work: STATUS answers at
// once, BUSY while the download runs; a flash that fails meanwhile is
// ERROR at once; the download gives up after its bound (no byte for 20 s)
// with a line that names the server and the reason.
TEST_F(E2eRunStatus, ADownloadFromASilentServerNeitherHidesStatusNorHangs) {
  int error = 0;
  platform::TcpListener silent = platform::TcpListener::Listen(0, 8, &error, "127.0.0.1");
  ASSERT_TRUE(silent.Valid()) << error;
  const std::string server = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/";
  const std::string gaveUp = "Error> Unable to fetch " + server + "qlp/qlp_list.txt: no answer for 20 s";
  program.ServeRadioOnCom1(RefusingRadio());
  ProgramOptions options;
  options.server = server;
  ASSERT_TRUE(program.Start(options));
  WriteImage("image.s19", 9);
  ASSERT_NO_FATAL_FAILURE(Connect());

  ASSERT_TRUE(client.Send("DOWNLOAD_LATEST_QLPS"));
  ASSERT_TRUE(program.WaitLog("Downloading the latest QLP files from " + server));
  EXPECT_EQ(Status(), "BUSY \"Downloading the latest QLP files\"\n");
  EXPECT_FALSE(LogHas(gaveUp)) << "STATUS waited for the download";

  ASSERT_TRUE(client.Send("FLASH image.s19"));
  std::string status;
  EXPECT_TRUE(PollUntil([&] { return StartsWith(status = Status(), "ERROR \"COM1> "); })) << status;
  EXPECT_FALSE(LogHas(gaveUp)) << "the flash's error was seen only after the download";

  EXPECT_TRUE(program.WaitLog(gaveUp, std::chrono::seconds(60)));
  EXPECT_TRUE(program.WaitLog("Error> Unable to download the latest QLPs from server. " + server));
  // The oldest error is shown first; each reset clears the one shown and
  // answers with the next.
  EXPECT_TRUE(StartsWith(Status(), "ERROR \"COM1> "));
  EXPECT_EQ(client.Ask("STATUS RESET"),
            "ERROR \"Error> Unable to download the latest QLPs from server. " + server + "\"\n");
  EXPECT_EQ(client.Ask("STATUS RESET"), kIdle);
}

// FLASH then REVERSE_FLASH on COM2, the FLASH fails and the client resets
// after seeing it: the read-back the reset drops was never shown, so the
// reset's answer is a failure that names it, never DONE; the next reset
// clears that, and no file was written.
TEST_F(E2eRunStatus, WorkAResetCancelsIsShownAsTheNextFailure) {
  program.ServeRadioOnCom(2, RefusingRadio());
  WriteImage("image.s19", 11);
  ASSERT_TRUE(program.Start());
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(client.SendRaw("SET serial_port COM2\r\nFLASH image.s19\r\nREVERSE_FLASH rb2.s19 DEFAULT DEFAULT 1\r\n"));
  std::string status;
  ASSERT_TRUE(PollUntil([&] { return StartsWith(status = Status(), "ERROR \"COM2> "); }, std::chrono::seconds(120)))
      << status;
  EXPECT_EQ(status.find("rb2.s19"), std::string::npos) << status;
  const std::string reset = client.Ask("STATUS RESET").value_or("(no reply)");
  EXPECT_TRUE(StartsWith(reset, "ERROR \"COM2> ")) << reset;
  EXPECT_NE(reset.find("rb2.s19"), std::string::npos) << reset;
  EXPECT_TRUE(program.WaitLog("COM2> Cancelled by STATUS RESET"));
  EXPECT_EQ(Status(), reset);
  EXPECT_EQ(client.Ask("STATUS RESET"), kIdle);
  EXPECT_FALSE(program.Exists("rb2.s19"));
}

// A reset while a download from a server that never answers still runs,
// after the client was shown a flash's failure: the reset clears that
// failure and answers BUSY, as the download is accepted work; the
// download's own failure is shown once it gives up.
TEST_F(E2eRunStatus, AResetWhileADownloadRunsAnswersBusy) {
  int error = 0;
  platform::TcpListener silent = platform::TcpListener::Listen(0, 8, &error, "127.0.0.1");
  ASSERT_TRUE(silent.Valid()) << error;
  const std::string server = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/";
  program.ServeRadioOnCom1(RefusingRadio());
  ProgramOptions options;
  options.server = server;
  ASSERT_TRUE(program.Start(options));
  WriteImage("image.s19", 12);
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(client.SendRaw("DOWNLOAD_LATEST_QLPS\r\nFLASH image.s19\r\n"));
  std::string status;
  ASSERT_TRUE(PollUntil([&] { return StartsWith(status = Status(), "ERROR \"COM1> "); }, std::chrono::seconds(120)))
      << status;
  const std::string downloadFailed = "Error> Unable to download the latest QLPs from server. " + server;
  ASSERT_FALSE(LogHas(downloadFailed)) << "the download ended before the reset";
  EXPECT_EQ(client.Ask("STATUS RESET"), "BUSY \"Downloading the latest QLP files\"\n");
  EXPECT_EQ(StatusOnceNotBusy(), "ERROR \"" + downloadFailed + "\"\n");
  EXPECT_EQ(client.Ask("STATUS RESET"), kIdle);
}

// Many lines that fail on no device are one held failure whose text counts
// the later ones: one reset clears them all.
TEST_F(E2eRunStatus, ManyFailedLinesAreClearedByOneResetPerHolder) {
  program.ServeRadioOnCom1(ProductRadio());
  ASSERT_TRUE(program.Start());
  ASSERT_NO_FATAL_FAILURE(Connect());
  constexpr int kLines = 200;
  std::string lines;
  for (int i = 0; i < kLines; ++i) lines += "NO_SUCH_COMMAND " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(client.SendRaw(lines));
  const std::string more = " (and " + std::to_string(kLines - 1) + " more)\"\n";
  std::string status;
  EXPECT_TRUE(PollUntil([&] {
    status = Status();
    return status.size() > more.size() && status.compare(status.size() - more.size(), more.size(), more) == 0;
  })) << status;
  EXPECT_TRUE(StartsWith(status, "ERROR \"Error> ")) << status;
  EXPECT_EQ(client.Ask("STATUS RESET"), kIdle);
  ASSERT_TRUE(client.Send("COMM_CHECK"));
  EXPECT_EQ(StatusOnceNotBusy(), kDone);
}

// An RS232 job's progress is the status text while a USB radio, idle, is
// listed above it in the grid: STATUS names COM1 and its phase
// ("COM1> Streaming 40%"), not the idle top row's "Job queued".
TEST_F(E2eRunStatus, TheTextFollowsTheRunningJobNotTheTopRow) {
  radiosim::RadioSimulator& radio = program.ServeRadioOnCom1(SlowRadio());
  const auto image = WriteImage("image.s19", 13, 4 * kSectorSize);
  ASSERT_TRUE(program.Start());
  program.AttachUsbRadio(1, ProductRadio(radiosim::LinkKind::Usb));
  ASSERT_TRUE(program.WaitLog("USB1> Device Attached"));
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(client.Send("FLASH image.s19"));
  // The smart flash streams its blocks, the plain flash writes them.
  const auto Writing = [](const std::string& status) {
    return StartsWith(status, "BUSY \"COM1> Streaming ") || StartsWith(status, "BUSY \"COM1> Flashing ");
  };
  std::vector<std::string> seen;
  std::string status;
  EXPECT_TRUE(PollUntil(
      [&] {
        status = Status();
        if (seen.empty() || seen.back() != status) seen.push_back(status);
        return Writing(status) || !StartsWith(status, "BUSY");
      },
      std::chrono::seconds(120)))
      << status;
  EXPECT_TRUE(Writing(status)) << ::testing::PrintToString(seen);
  EXPECT_EQ(StatusOnceNotBusy(), kDone);
  EXPECT_EQ(radio.GetFlash(kImageAddress, 4 * kSectorSize), image);
}

// A line that is not text (an escape sequence from a terminal) after a good
// job is not run and is a failure that says why; the next line runs.
TEST_F(E2eRunStatus, ALineThatIsNotTextIsAFailureWithItsReason) {
  program.ServeRadioOnCom1(ProductRadio());
  ASSERT_TRUE(program.Start());
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(client.Send("COMM_CHECK"));
  EXPECT_EQ(StatusOnceNotBusy(), kDone);
  ASSERT_TRUE(client.Send("COMM_CHECK\x1B[A"));
  const std::string refused = "Error> A remote line that is not text was refused: byte 0x1B at column 11";
  EXPECT_EQ(Status(), "ERROR \"" + refused + "\"\n");
  EXPECT_TRUE(program.WaitLog(refused));
  EXPECT_EQ(client.Ask("STATUS RESET"), kIdle);
  ASSERT_TRUE(client.Send("COMM_CHECK"));
  EXPECT_EQ(StatusOnceNotBusy(), kDone);
  EXPECT_TRUE(program.WaitLog(FinishedLine("COM1", 1)));
  EXPECT_FALSE(LogHas(FinishedLine("COM1", 2)));
}

}  // namespace
}  // namespace e2e
