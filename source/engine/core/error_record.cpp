/*
 * Builds heap-allocated failure records from their parts, and deep copies of whole records;
 * MakeErrorRecord leaves the details and the reason at their defaults when given null.
 */
#include "engine/core/error_record.h"

std::unique_ptr<ErrorRecord> MakeErrorRecord(DeviceNumber device, std::int32_t eventCode, std::int32_t errorCode,
                                             const ErrorDetails* details, const std::string* systemReason) {
  auto record = std::make_unique<ErrorRecord>();
  record->device = device;
  record->eventCode = eventCode;
  record->errorCode = errorCode;
  if (details != nullptr) record->details = *details;
  if (systemReason != nullptr) record->systemReason = *systemReason;
  return record;
}

std::unique_ptr<ErrorRecord> CloneErrorRecord(const ErrorRecord* record) {
  // A null record clones to null, so an absent record passes through unchanged.
  if (record == nullptr) return nullptr;
  return std::make_unique<ErrorRecord>(*record);
}
