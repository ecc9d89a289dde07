#pragma once
// The run states that the STATUS query answers with (the run ledger of the
// user-I/O thread decides which, from the run events of run_event.h).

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
