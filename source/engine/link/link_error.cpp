/*
 * Maps a link error value to its engine error table row's code.
 */
#include "engine/link/link_error.h"

#include "engine/core/engine_error_table.h"

int LinkErrorToMessage(int linkError) {
  const EngineError* row = FindLinkError(linkError);
  return row != nullptr ? row->code : KERNEL_ERROR_UNKNOWN;
}
