/*
 * Finds an S-record failure in the engine error table, accepting only rows of kind SRecord, so
 * codes of other kinds count as unknown and get the fallback text.
 */
#include "engine/images/srecord_error.h"

#include "engine/core/engine_error_table.h"

namespace {

const EngineError* FindError(int value) {
  const EngineError* row = FindEngineError(value);
  return row != nullptr && row->kind == EngineErrorKind::SRecord ? row : nullptr;
}

}  // namespace

const char* SRecordErrorText(int value) {
  const EngineError* entry = FindError(value);
  return entry != nullptr ? entry->text : "Undefined S-record exception";
}

bool IsSRecordError(int value) { return FindError(value) != nullptr; }
