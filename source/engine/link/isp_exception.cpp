/*
 * Maps a link exception value to its text through the engine error table, preferring a row's
 * communication text to its general text.
 */
#include "engine/link/isp_exception.h"

#include "engine/core/engine_error_table.h"

const char* CommErrorText(int value) {
  const EngineError* row = FindLinkError(value);
  if (row == nullptr) return "Undefined communication exception";
  return row->commText != nullptr ? row->commText : row->text;
}
