// The run ledger's rules, held by a table of event sequences: each row feeds
// events, STATUS queries and resets to one ledger and checks the answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/userio/run_ledger.h"

namespace {

constexpr DeviceNumber kCom1 = DEVICE_FIRST_COM;
constexpr DeviceNumber kCom2 = DEVICE_FIRST_COM + 1;
constexpr DeviceNumber kUsb3 = 3;

// A step: an event, or a query ("STATUS", "RESET") whose answer is checked
// when `expected` is given.
struct Step {
  RunEvent event;
  const char* query = nullptr;
  const char* expected = nullptr;
};

Step On(RunEventKind kind, DeviceNumber device = DEVICE_INDEPENDENT, std::string text = {}, std::int64_t number = 0) {
  return Step{RunEvent(kind, device, std::move(text), number)};
}
Step Status(const char* expected) { return Step{RunEvent(), "STATUS", expected}; }
Step Reset(const char* expected) { return Step{RunEvent(), "RESET", expected}; }

// A line's job on the device, from its acceptance to its end.
std::vector<Step> Job(DeviceNumber device, bool well) {
  return {On(RunEventKind::LineAccepted, device), On(RunEventKind::WorkQueued, device),
          On(RunEventKind::LineTaken, device), On(RunEventKind::WorkEnded, device, {}, well ? 1 : 0)};
}

struct LedgerCase {
  const char* name;
  std::vector<std::vector<Step>> parts;
};

class RunLedgerTable : public ::testing::TestWithParam<LedgerCase> {};

TEST_P(RunLedgerTable, AnswersAsTheRulesSay) {
  std::vector<std::string> logged;
  CRunLedger ledger(CRunLedger::Seams{[] { return std::string("Error> from the log"); },
                                      [&](const std::string& line) { logged.push_back(line); }});
  int index = 0;
  for (const auto& part : GetParam().parts) {
    for (const Step& step : part) {
      ++index;
      if (!step.query) {
        ledger.Apply(step.event);
        continue;
      }
      if (std::string(step.query) == "RESET") ledger.Reset();
      const std::string answer = ledger.Answer();
      if (step.expected) {
        EXPECT_EQ(answer, step.expected) << "step " << index;
      }
    }
  }
}

const char* const kIdleStart = "IDLE \"Startup\"";
const char* const kIdle = "IDLE \"Status reset to idle\"";
const char* const kDone = "DONE \"Processing Complete\"";
const char* const kQueued = "BUSY \"Job queued\"";

INSTANTIATE_TEST_SUITE_P(
    Rules, RunLedgerTable,
    ::testing::Values(
        LedgerCase{"NothingAcceptedIsIdle", {{Status(kIdleStart)}}},
        LedgerCase{"AnAcceptedLineIsBusyUntilItsWorkEndsWell",
                   {{On(RunEventKind::LineAccepted, kCom1), Status(kQueued), On(RunEventKind::WorkQueued, kCom1),
                     On(RunEventKind::LineTaken, kCom1), Status(kQueued), On(RunEventKind::WorkEnded, kCom1, {}, 1),
                     Status(kDone)}}},
        // Another device's queue running empty is not the end of a line
        // still on its way to the core thread.
        LedgerCase{"ALineOnItsWayKeepsTheStateBusy",
                   {Job(kCom2, true),
                    {On(RunEventKind::LineAccepted, kCom1), Status(kQueued), On(RunEventKind::WorkQueued, kCom1),
                     On(RunEventKind::LineTaken, kCom1), On(RunEventKind::WorkEnded, kCom1, {}, 1), Status(kDone)}}},
        // How the work goes: the job that began first, named by its device.
        LedgerCase{"ProgressIsTheOldestRunningJobsNamedByItsDevice",
                   {{On(RunEventKind::WorkQueued, kUsb3), On(RunEventKind::WorkQueued, kCom1),
                     On(RunEventKind::Progress, kCom1, "COM1> Flashing 10%"),
                     On(RunEventKind::Progress, kUsb3, "USB3> Flashing 90%"), Status("BUSY \"COM1> Flashing 10%\""),
                     On(RunEventKind::Progress, kCom1, "COM1> Flashing 45%"), Status("BUSY \"COM1> Flashing 45%\""),
                     On(RunEventKind::WorkEnded, kCom1, {}, 1), Status("BUSY \"USB3> Flashing 90%\""),
                     On(RunEventKind::WorkEnded, kUsb3, {}, 1), Status(kDone)}}},
        LedgerCase{"ProgressNeverTurnsDoneOrErrorIntoBusy",
                   {Job(kCom1, true),
                    {On(RunEventKind::Progress, kCom1, "COM1> Flashing 99%"), Status(kDone),
                     On(RunEventKind::WorkQueued, kCom1), On(RunEventKind::DeviceFailed, kCom1, "COM1> failed", 1),
                     On(RunEventKind::Progress, kCom1, "COM1> Flashing 5%"), Status("ERROR \"COM1> failed\"")}}},
        // Failures: held, oldest first, each reset clears the one shown.
        LedgerCase{"AFailureHoldsUntilAResetAfterItWasShown",
                   {{On(RunEventKind::DeviceFailed, kCom1, "COM1> a", 1), Reset("ERROR \"COM1> a\""),
                     Status("ERROR \"COM1> a\""), On(RunEventKind::WorkEnded, kCom1, {}, 1),
                     Status("ERROR \"COM1> a\""), Reset(kIdle)}}},
        LedgerCase{"AFailureAfterTheStatusOutlivesTheReset",
                   {{On(RunEventKind::DeviceFailed, kUsb3, "USB3> a", 1), Status("ERROR \"USB3> a\""),
                     On(RunEventKind::DeviceFailed, kCom2, "COM2> b", 2), Reset("ERROR \"COM2> b\""), Reset(kIdle)}}},
        LedgerCase{"AFailureWithoutTextIsTheLogsLastError",
                   {{On(RunEventKind::LineFailed), Status("ERROR \"Error> from the log\"")}}},
        LedgerCase{"AResetWhileWorkRunsIsBusyAndEndsDone",
                   {{On(RunEventKind::WorkQueued, kCom1), On(RunEventKind::WorkQueued, kCom2),
                     On(RunEventKind::DeviceFailed, kCom1, "COM1> a", 1), Status("ERROR \"COM1> a\""), Reset(kQueued),
                     On(RunEventKind::WorkEnded, kCom1, {}, 0), Status(kQueued),
                     On(RunEventKind::WorkEnded, kCom2, {}, 1), Status(kDone)}}},
        LedgerCase{"WorkThatEndedBeforeTheResetIsNotReported",
                   {Job(kCom1, true), {Status(kDone), Reset(kIdle), Status(kIdle)}}},
        LedgerCase{"WorkDroppedAfterTheResetLeavesIdle",
                   {{On(RunEventKind::WorkQueued, kCom1), Reset(kQueued), On(RunEventKind::WorkEnded, kCom1, {}, 0),
                     Status(kIdle)}}},
        // A script's end waits for its jobs; its own end counts as work.
        LedgerCase{"AScriptEndsDoneOnceItsJobsHaveEnded",
                   {{On(RunEventKind::ScriptStarted), Status("BUSY \"Running script\""),
                     On(RunEventKind::LineAccepted, kCom1), On(RunEventKind::WorkQueued, kCom1),
                     On(RunEventKind::LineTaken, kCom1), On(RunEventKind::ScriptEnded, DEVICE_INDEPENDENT, {}, 1),
                     Status(kQueued), On(RunEventKind::WorkEnded, kCom1, {}, 1), Status(kDone)}}},
        // A reset while a download runs never ends it: BUSY, then its
        // failure when it comes.
        LedgerCase{"AResetWhileADownloadRunsIsBusy",
                   {{On(RunEventKind::DownloadStarted), On(RunEventKind::DeviceFailed, kCom1, "COM1> a", 1),
                     Status("ERROR \"COM1> a\""), Reset("BUSY \"Downloading the latest QLP files\""),
                     On(RunEventKind::LineFailed, DEVICE_INDEPENDENT, "Error> Unable to download"),
                     On(RunEventKind::DownloadEnded), Status("ERROR \"Error> Unable to download\""), Reset(kIdle)}}},
        LedgerCase{"ADownloadAloneIsBusyThroughAReset",
                   {{On(RunEventKind::DownloadStarted), Reset("BUSY \"Downloading the latest QLP files\""),
                     On(RunEventKind::DownloadSucceeded), On(RunEventKind::DownloadEnded), Status(kDone)}}},
        // Failures are held per holder: one reset per holder, the later
        // ones counted in its text.
        LedgerCase{
            "LaterFailuresOfAHolderAreCounted",
            {{On(RunEventKind::LineFailed, DEVICE_INDEPENDENT, "Error> bad line"),
              On(RunEventKind::LineFailed, DEVICE_INDEPENDENT, "Error> bad line"),
              On(RunEventKind::LineFailed, DEVICE_INDEPENDENT, "Error> bad line"),
              On(RunEventKind::DeviceFailed, kCom1, "COM1> a", 1), On(RunEventKind::DeviceFailed, kCom1, "COM1> b", 2),
              Status("ERROR \"Error> bad line (and 2 more)\""), Reset("ERROR \"COM1> a (and 1 more)\""),
              Reset(kIdle)}}},
        LedgerCase{"AHolderThatFailedAgainAfterTheAnswerKeepsItsLatest",
                   {{On(RunEventKind::DeviceFailed, kCom1, "COM1> a", 1), Status("ERROR \"COM1> a\""),
                     On(RunEventKind::DeviceFailed, kCom1, "COM1> b", 2), Reset("ERROR \"COM1> b\""), Reset(kIdle)}}},
        // Work a reset cancels is held as the device's next failure.
        LedgerCase{"WorkTheResetCancelledIsShownBeforeDone",
                   {{On(RunEventKind::WorkQueued, kCom2), On(RunEventKind::WorkQueued, kCom2),
                     On(RunEventKind::DeviceFailed, kCom2, "COM2> a", 1), Status("ERROR \"COM2> a\"")},
                    {Step{RunEvent(), "RESET", nullptr}},
                    {On(RunEventKind::WorkCancelled, kCom2, "COM2> Cancelled by STATUS RESET: REVERSE_FLASH rb2.s19"),
                     On(RunEventKind::WorkEnded, kCom2, {}, 0), On(RunEventKind::WorkEnded, kCom2, {}, 0),
                     Status("ERROR \"COM2> Cancelled by STATUS RESET: REVERSE_FLASH rb2.s19\""), Reset(kIdle)}}},
        LedgerCase{"ALineThatCouldNotBeTakenIsAFailure",
                   {Job(kCom1, true),
                    {On(RunEventKind::LineFailed, DEVICE_INDEPENDENT, "Error> line too long"),
                     Status("ERROR \"Error> line too long\"")}}},
        // The window's title while work runs is kept as work.
        LedgerCase{"ATitleIsBusyUntilCleared",
                   {{On(RunEventKind::TitleShown, DEVICE_INDEPENDENT, "3 Flashing radio.s19"),
                     Status("BUSY \"3 Flashing radio.s19\""), On(RunEventKind::TitleCleared), Status(kDone)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing a client sends makes the held state grow: a holder keeps one text
// however many failures it counts, and every counted one is logged.
TEST(RunLedger, HeldStateIsBoundedWhateverAClientSends) {
  std::vector<std::string> logged;
  CRunLedger ledger(CRunLedger::Seams{{}, [&](const std::string& line) { logged.push_back(line); }});
  for (int i = 0; i < 2000; ++i) ledger.Apply(RunEvent(RunEventKind::LineFailed, DEVICE_INDEPENDENT, "Error> bad"));
  EXPECT_EQ(ledger.Answer(), "ERROR \"Error> bad (and 1999 more)\"");
  EXPECT_EQ(logged.size(), 1999u);
  ledger.Reset();
  EXPECT_EQ(ledger.Answer(), "IDLE \"Status reset to idle\"");
}

}  // namespace
