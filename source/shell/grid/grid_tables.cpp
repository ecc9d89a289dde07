#include "shell/grid/grid_tables.h"

#include <cstdio>

#include "engine/core/device_event_table.h"

namespace {

using G = GridEventClass;

// Events that close an operation successfully; a read-back's work ends only
// when its file is saved.
bool IsDoneEvent(std::int32_t eventCode) {
  const G cls = GridClassOf(eventCode);
  return cls == G::Done || cls == G::DoneBeforeSave || cls == G::FileSaved;
}

// A row whose device went while it was busy keeps that mark until its work
// ends: in error (then with a Close button), or finished, when the row goes.
GridRowStateCode RemovedBusyRowState(std::int32_t eventCode, std::int32_t itemsStarted, std::int32_t itemsQueued) {
  const G cls = GridClassOf(eventCode);
  if (cls == G::Error) return GRID_ROW_ERROR_REMOVED;
  const bool lastDone = cls == G::Done || cls == G::FileSaved;
  if ((lastDone && itemsStarted == itemsQueued) || cls == G::Cancel) return GRID_ROW_FINISHED;
  return GRID_ROW_REMOVED_BUSY;
}

}  // namespace

GridRowStateCode GridRowState(std::int32_t eventCode, std::int32_t itemsStarted, std::int32_t itemsQueued,
                              GridRowStateCode current) {
  if (current == GRID_ROW_ERROR_REMOVED) return GRID_ROW_ERROR_REMOVED;
  if (current == GRID_ROW_REMOVED_BUSY) return RemovedBusyRowState(eventCode, itemsStarted, itemsQueued);
  if (IsDoneEvent(eventCode)) return itemsStarted == itemsQueued ? GRID_ROW_FINISHED : GRID_ROW_WAITING;
  switch (GridClassOf(eventCode)) {
    case G::Error: return GRID_ROW_ERROR;
    case G::Waiting: return GRID_ROW_WAITING;
    case G::Busy: return GRID_ROW_BUSY;
    case G::Cancel: return GRID_ROW_FINISHED;
    case G::Scanning: return GRID_ROW_SCANNING;
    default: return GRID_ROW_READY;
  }
}

std::string GridStatusText(std::int32_t eventCode, std::int32_t percent) {
  const DeviceEventInfo* info = GetDeviceEventInfo(eventCode);
  if (!info || !info->gridText) return {};
  char text[64];
  std::snprintf(text, sizeof text, info->gridText, static_cast<int>(percent));
  return text;
}

bool IsCancelEvent(std::int32_t eventCode) { return GridClassOf(eventCode) == G::Cancel; }

std::string GridRowLabel(DeviceNumber device) {
  if (IsUsbDevice(device)) return "USB" + std::to_string(device);
  if (IsSerialDevice(device)) return "COM" + std::to_string(device - (DEVICE_FIRST_COM - 1));
  return "Ralix";
}
