#pragma once
// What happened to the work that the run status covers, posted with
// WM_RUN_EVENT to the user-I/O thread, whose run ledger alone decides the
// status from them (shell/userio/run_ledger.h). A thread reports facts; it
// never sets a state.

#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/device_number.h"

enum class RunEventKind : std::int32_t {
  // A script or remote line's job is on its way to the core thread.
  LineAccepted,
  // The core thread has taken such a line: its entries are queued (each
  // with its own WorkQueued before this) or it was refused.
  LineTaken,
  // One queue entry of the device (DEVICE_INDEPENDENT for work of no
  // device) was queued; ended: `number` 1 when it ended well, 0 when it
  // was dropped.
  WorkQueued,
  WorkEnded,
  // How the device's running job goes: `text` names the device and the
  // phase ("COM2> Flashing 45%").
  Progress,
  // The device's job failed: `text` names the device and the reason,
  // `number` is the core thread's number of that failure (0 when the core
  // did not count it).
  DeviceFailed,
  // Work of the device that a client's line asked for was dropped without
  // running; `text` says which and why.
  WorkCancelled,
  // A line failed on no device; an empty `text` stands for the log's last
  // error line.
  LineFailed,
  // A script run, or a download that a line asked for, began or ended
  // (`number` 1 when it ended well).
  ScriptStarted,
  ScriptEnded,
  DownloadStarted,
  DownloadEnded,
  // A download that a line asked for fetched every file.
  DownloadSucceeded,
  // A title text or its end (the window's title while work runs).
  TitleShown,
  TitleCleared,
};

struct RunEvent {
  RunEvent() = default;
  explicit RunEvent(RunEventKind eventKind, DeviceNumber eventDevice = DEVICE_INDEPENDENT, std::string eventText = {},
                    std::int64_t eventNumber = 0)
      : kind(eventKind), device(eventDevice), text(std::move(eventText)), number(eventNumber) {}

  RunEventKind kind = RunEventKind::LineFailed;
  DeviceNumber device = DEVICE_INDEPENDENT;
  std::string text;
  std::int64_t number = 0;
};

// Posts the event to the user-I/O thread; false when it could not be posted.
bool PostRunEvent(RunEvent event);
