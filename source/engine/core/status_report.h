#pragma once
// The run status, posted with WM_SET_STATUS to the user-I/O thread, which
// frees it. The engine posts {STATUS_BUSY} when work arrives in its empty
// queue, {STATUS_DONE, "Processing Complete"} when its queue has run empty
// after work, {STATUS_ERROR, "<device>> <reason>"} when a device's job
// fails, {STATUS_ERROR, "Cancelled"} when accepted work is dropped by a
// cancel, and {STATUS_ERROR, ""} when a request cannot be queued and nobody
// can be asked.

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/table_checks.h"

enum StatusReportState : std::int32_t {
  STATUS_IDLE = 0,
  STATUS_BUSY = 1,
  STATUS_DONE = 2,
  STATUS_ERROR = 3,
};

// The one table of run states: for each its name and the word the STATUS
// query answers with.
struct RunStateInfo {
  StatusReportState state;
  const char* name;
  const char* word;
};

#define QUILLON_RUN_STATE(state) state, #state
inline constexpr auto kRunStates = std::to_array<RunStateInfo>({
    {QUILLON_RUN_STATE(STATUS_IDLE), "IDLE"},
    {QUILLON_RUN_STATE(STATUS_BUSY), "BUSY"},
    {QUILLON_RUN_STATE(STATUS_DONE), "DONE"},
    {QUILLON_RUN_STATE(STATUS_ERROR), "ERROR"},
});
#undef QUILLON_RUN_STATE

// "IDLE", "BUSY", "DONE" or "ERROR"; empty for a value outside the four.
constexpr const char* RunStateWord(std::int32_t state) {
  for (const auto& row : kRunStates) {
    if (row.state == state) return row.word;
  }
  return "";
}

static_assert(kRunStates.size() == STATUS_ERROR + 1 &&
                  table_checks::RowsAtTheirCodes(kRunStates, [](const RunStateInfo& row) { return row.state; }),
              "every run state has exactly one row, in state order");

struct StatusReport {
  std::int32_t state = STATUS_IDLE;
  std::string text;
  // The BUSY of a script or remote line whose job is on its way to the
  // core thread.
  bool acceptsJob = false;
  // In the core thread's "queue empty" DONE: how many such jobs it had
  // received by then; -1 in every other report. A DONE that has not seen
  // every accepted job is about earlier work and must not end the BUSY.
  std::int64_t acceptedJobsReceived = -1;
  // A BUSY that only tells how the work goes (the grid's "Flashing 45%"):
  // its text is taken while the state is BUSY, it never makes it BUSY.
  bool progressOnly = false;
  // The BUSY and DONE of a line that does its work itself (a download, a
  // script run): its DONE does not end the BUSY of queued work still
  // running.
  bool lineWork = false;
  // In a device's ERROR: the number of that failure (from 1, one per failure
  // in the program's run); 0 in every other report. STATUS RESET names the
  // failure the client was shown by it, so that a failure that came later
  // is never cleared unseen.
  std::int64_t failure = 0;
};
