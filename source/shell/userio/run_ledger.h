#pragma once
// The run ledger: the one record of the work that the run status covers and
// the one place that decides the status (the STATUS query's answer). It has
// no thread of its own: the user-I/O thread owns it and feeds it the run
// events that the other threads post (engine/core/run_event.h), the STATUS
// queries and the resets. Its rules are the README's ("Scripts and remote
// control"):
//
// - Work: the lines accepted and not yet taken by the core thread, the
//   queue entries of each device, the scripts running and the downloads
//   that lines asked for. While any of it remains the state is BUSY; its
//   text tells how the work goes on the device whose running job started
//   first ("COM2> Flashing 45%"), else what runs ("Downloading the latest
//   QLP files", "Running script"), else "Job queued".
// - Failures are held per holder (each device, and one for failures on no
//   device), oldest holder first; STATUS shows the oldest. A later failure
//   of a holder already held is counted in its text ("... (and 3 more)")
//   and logged, so the held state is bounded whatever a client sends.
// - STATUS RESET clears the holder the answer before it showed, unless that
//   holder failed again after that answer (it then shows its latest
//   failure). Work that ended before the reset no longer counts.
// - DONE once no work remains, none is held, and some work ended well since
//   the start or the last reset; IDLE when nothing did.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "engine/core/run_event.h"
#include "shell/userio/run_state.h"

class CRunLedger {
 public:
  // Reads the log's last error line (for a failure given without text) and
  // writes a log line; each may be empty.
  struct Seams {
    std::function<std::string()> lastLogError;
    std::function<void(const std::string&)> log;
  };
  explicit CRunLedger(Seams seams = {});

  void Apply(const RunEvent& event);
  // The answer to STATUS ("BUSY \"Job queued\""); it is what the client was
  // shown, which a reset after it may clear.
  std::string Answer();
  // STATUS RESET: clears what the last answer showed and returns the number
  // of the device failure whose work the core thread is to cancel (0 for
  // none). The core's events of what it cancelled follow; Answer() after
  // them is the reset's reply.
  std::int64_t Reset();

  RunStatus Current() const;
  bool FailureHeld() const { return !held_.empty(); }
  bool WorkRemains() const;

 private:
  struct Holder {
    DeviceNumber device = DEVICE_INDEPENDENT;
    std::string firstText;
    std::string latestText;
    std::int64_t latestNumber = 0;
    std::int64_t more = 0;        // failures after the first
    std::int64_t shownMore = -1;  // `more` when an answer showed it; -1 not shown
  };
  void Hold(DeviceNumber device, std::string text, std::int64_t number);
  void EndWork(DeviceNumber device, bool well);
  std::string ProgressText() const;
  static std::string HolderText(const Holder& holder);

  Seams seams_;
  std::deque<Holder> held_;
  std::int64_t linesInFlight_ = 0;
  std::map<DeviceNumber, std::int64_t> entries_;
  // The devices whose job runs, with the order in which their jobs began.
  std::map<DeviceNumber, std::int64_t> runningSince_;
  std::map<DeviceNumber, std::string> progress_;
  std::int64_t runningCounter_ = 0;
  int scripts_ = 0;
  int downloads_ = 0;
  std::string title_;
  bool endedWell_ = false;
  std::string idleText_ = "Startup";
};
