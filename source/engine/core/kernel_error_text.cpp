/*
 * Turns an ErrorRecord into readable text. GetKernelErrorText looks up the record's code in the
 * engine error table and fills that row's printf format with the record fields that the row's
 * values kind selects. GetErrorReason adds the record's own cause after it. A code with no row, or
 * with a row whose text is null, gives "Undefined Error Code : N".
 */
#include "engine/core/kernel_error_text.h"

#include <cstdio>

#include "engine/core/engine_error_table.h"
#include "engine/core/error_record.h"

namespace {

using V = ErrorTextValues;

// The row of a code that has a text.
const EngineError* FindErrorText(std::int32_t code) {
  const EngineError* row = FindEngineError(code);
  // A row without text counts as missing, so its code falls through to the undefined-code text.
  return row != nullptr && row->text != nullptr ? row : nullptr;
}

// Every format of the table takes at most four unsigned values or one int.
template <class... Args>
std::string Format(const char* format, Args... args) {
  char buffer[256];
  // Output longer than 255 characters is cut off, and the buffer always ends with a terminator.
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

std::string GetErrorReason(const ErrorRecord* record) {
  std::string reason = GetKernelErrorText(record);
  // For example, text "X" with cause "timeout" gives "X: timeout", while a null record gives an
  // empty string.
  if (record != nullptr && !record->details.cause.empty()) reason += ": " + record->details.cause;
  return reason;
}

std::string GetKernelErrorText(const ErrorRecord* record) {
  if (record == nullptr) return {};
  const EngineError* entry = FindErrorText(record->errorCode);
  if (entry == nullptr) return Format("Undefined Error Code : %d", record->errorCode);
  const ErrorDetails& d = record->details;
  // The values kind decides how many record fields are passed and in what order, so a format and
  // its kind must agree.
  switch (entry->values) {
    case V::None: return entry->text;
    case V::Device: return Format(entry->text, record->device);
    case V::Address: return Format(entry->text, static_cast<unsigned>(d.address));
    case V::StatusRegister: return Format(entry->text, static_cast<unsigned>(d.statusRegister));
    case V::Sector: return Format(entry->text, static_cast<int>(d.sector));
    case V::FlashIds:
      return Format(entry->text, static_cast<unsigned>(d.manufacturerId), static_cast<unsigned>(d.deviceId),
                    static_cast<unsigned>(d.deviceId2), static_cast<unsigned>(d.deviceId3));
    case V::Range: return Format(entry->text, static_cast<unsigned>(d.detail1), static_cast<unsigned>(d.detail2));
    case V::ShortRead:
      // ShortRead passes detail2 before detail1, then address, which is not the order that Range
      // uses.
      return Format(entry->text, static_cast<unsigned>(d.detail2), static_cast<unsigned>(d.detail1),
                    static_cast<unsigned>(d.address));
    case V::RefusedRead: return Format(entry->text, static_cast<unsigned>(d.address), static_cast<unsigned>(d.detail1));
    case V::UnmatchedRead:
      return Format(entry->text, static_cast<unsigned>(d.address), static_cast<unsigned>(d.detail1));
    case V::BufferSize: return Format(entry->text, static_cast<unsigned>(d.detail1));
  }
  // This is reached only for a values kind the switch does not list, and returns the format text
  // unfilled.
  return entry->text;
}
