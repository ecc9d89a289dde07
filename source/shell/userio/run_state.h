#pragma once
// The run status that the user-I/O thread keeps and the STATUS query reports.
// Reports arrive as StatusReport records with WM_SET_STATUS; their state is
// one of the run states of status_report.h, whose table gives its word.

#include <string>

#include "engine/core/status_report.h"

struct RunStatus {
  StatusReportState state = STATUS_IDLE;
  std::string text = "Startup";
};
