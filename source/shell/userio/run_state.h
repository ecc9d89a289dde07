#pragma once
// The run status that the user-I/O thread keeps and the STATUS query reports.
// The run ledger decides it from run events (run_ledger.h); its state is one
// of the run states of status_report.h, whose table gives its word.

#include <string>

#include "engine/core/status_report.h"

struct RunStatus {
  StatusReportState state = STATUS_IDLE;
  std::string text = "Startup";
};
