#pragma once
// The one table of prompt kinds 0 to 12: for each kind its name, the record
// of the asker that it fills or takes and, for a box whose words are always
// the same, its text. The user-I/O thread's prompt functions, the records
// they fill and the texts they show are read from or checked against these
// rows; the checks below make a missing, doubled or misplaced row a compile
// error. The engine builds two of the kinds itself: the error box and the
// retry/cancel box.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <variant>

#include "engine/core/table_checks.h"

struct OrvixReadBackRange;
struct ReadBackPayload;
struct SectorList;

enum PromptKindCode : std::int32_t {
  PROMPT_ERASE_SECTORS = 0,
  PROMPT_REVERSE_FLASH_SECTORS = 1,
  PROMPT_FLASHPACK_MANAGER = 2,
  PROMPT_ORVIX_REVERSE_FLASH = 3,
  PROMPT_OPTIONS = 4,
  PROMPT_ORVIX_OPTIONS = 5,
  PROMPT_ABOUT = 6,
  PROMPT_ERROR_REPORT = 7,
  PROMPT_ENABLE_AUTO_ERASE = 8,
  PROMPT_ERROR = 9,
  PROMPT_RETRY_CANCEL = 10,
  PROMPT_COMPLETE = 11,
  PROMPT_RERUN_SCRIPT = 12,
};

inline constexpr std::int32_t kPromptKindCount = 13;

// The asker's record that a prompt fills (or, for the FlashPack Manager,
// takes), one per record type.
enum class PromptAskerRecordKind {
  None,
  Sectors,     // SectorList: the erase sectors chosen
  ReadBack,    // ReadBackPayload: the reverse-flash sectors, start address and record length
  OrvixRange,  // OrvixReadBackRange: the GPS-chip read-back range
  PackSet,     // the device's pack set, in the request's flashpackManager
};

// The asker's own record that a dialog fills when it is answered with OK,
// handed in PromptRequest::askerRecord; the alternatives are in the order of
// PromptAskerRecordKind up to the pack set, which travels outside it. Asker
// and prompt each hold a share, so an asker that stops waiting (its queue
// closed) leaves the dialog a live record; the asker reads it only after
// WM_PROMPT_REPLY. A record of another type than the kind's is left alone.
using PromptAskerRecord = std::variant<std::monostate, std::shared_ptr<SectorList>, std::shared_ptr<ReadBackPayload>,
                                       std::shared_ptr<OrvixReadBackRange>>;

struct PromptKindInfo {
  std::int32_t code;
  const char* name;
  PromptAskerRecordKind record;
  // The box's text when it is always the same; null for a dialog and for a
  // box whose text comes with the request or the log (the error boxes).
  const char* text;
};

namespace prompt_kind_detail {

inline constexpr const char* kNoText = nullptr;

}  // namespace prompt_kind_detail

#define QUILLON_PROMPT_CODE(code) code, #code
// clang-format off
inline constexpr auto kPromptKinds = [] {
  using R = PromptAskerRecordKind;
  using namespace prompt_kind_detail;
  return std::to_array<PromptKindInfo>({
    {QUILLON_PROMPT_CODE(PROMPT_ERASE_SECTORS), R::Sectors, kNoText},
    {QUILLON_PROMPT_CODE(PROMPT_REVERSE_FLASH_SECTORS), R::ReadBack, kNoText},
    {QUILLON_PROMPT_CODE(PROMPT_FLASHPACK_MANAGER), R::PackSet, kNoText},
    {QUILLON_PROMPT_CODE(PROMPT_ORVIX_REVERSE_FLASH), R::OrvixRange, kNoText},
    {QUILLON_PROMPT_CODE(PROMPT_OPTIONS), R::None, kNoText},
    {QUILLON_PROMPT_CODE(PROMPT_ORVIX_OPTIONS), R::None, kNoText},
    {QUILLON_PROMPT_CODE(PROMPT_ABOUT), R::None, kNoText},
    {QUILLON_PROMPT_CODE(PROMPT_ERROR_REPORT), R::None, kNoText},
    {QUILLON_PROMPT_CODE(PROMPT_ENABLE_AUTO_ERASE), R::None,
     "Auto erase flash memory is not enabled\r\nDo you wish to enable auto erase and continue"},
    {QUILLON_PROMPT_CODE(PROMPT_ERROR), R::None, kNoText},
    {QUILLON_PROMPT_CODE(PROMPT_RETRY_CANCEL), R::None, kNoText},
    {QUILLON_PROMPT_CODE(PROMPT_COMPLETE), R::None, "Processing complete"},
    {QUILLON_PROMPT_CODE(PROMPT_RERUN_SCRIPT), R::None, "Processing complete. Rerun script?"},
  });
}();
// clang-format on
#undef QUILLON_PROMPT_CODE

// The fixed text of a box kind; compiling a use for a kind without one fails.
consteval const char* PromptTextOf(PromptKindCode kind) {
  const char* text = kPromptKinds[static_cast<std::size_t>(kind)].text;
  if (text == prompt_kind_detail::kNoText) throw "the prompt kind has no fixed text";
  return text;
}

namespace prompt_kind_detail {

// The alternative of PromptAskerRecord that the kind's row names.
consteval std::size_t AskerRecordIndex(PromptKindCode kind) {
  const PromptAskerRecordKind record = kPromptKinds[static_cast<std::size_t>(kind)].record;
  if (record == PromptAskerRecordKind::None || record == PromptAskerRecordKind::PackSet) {
    throw "the prompt kind fills no asker record";
  }
  return static_cast<std::size_t>(record);
}

}  // namespace prompt_kind_detail

// The record type that the kind's prompt fills, as the asker hands it in
// PromptRequest::askerRecord; a kind without such a record does not compile.
template <PromptKindCode Kind>
using PromptAskerRecordOf = std::variant_alternative_t<prompt_kind_detail::AskerRecordIndex(Kind), PromptAskerRecord>;

// True when every prompt kind has exactly one row in rows (each row's kind)
// and rows name nothing else: a table keyed by prompt kind that the compiler
// checks against this one.
template <class Rows>
consteval bool CoversEveryPromptKindOnce(const Rows& rows) {
  return table_checks::CoversEachCodeOnce(kPromptKinds, rows, [](const auto& row) { return row.kind; });
}

// True when rows (each row's kind) name prompt kinds only, none twice, and
// name every kind that fills or takes an asker record: a table of the
// dialogs that answer some kinds, checked against this one (a kind that
// fills a record needs a dialog to fill it).
template <class Rows>
consteval bool NamesEveryRecordKindOnce(const Rows& rows) {
  for (const auto& kind : kPromptKinds) {
    std::size_t found = 0;
    for (const auto& row : rows) {
      if (row.kind == kind.code) ++found;
    }
    if (found > 1) return false;
    if (found == 0 && kind.record != PromptAskerRecordKind::None) return false;
  }
  for (const auto& row : rows) {
    if (row.kind < 0 || row.kind >= kPromptKindCount) return false;
  }
  return true;
}

namespace prompt_kind_detail {

// A request that carries a pack set opens the FlashPack Manager whatever its
// kind, so that is the one kind that takes it.
consteval bool OnlyFlashpackManagerTakesPackSet() {
  for (const auto& kind : kPromptKinds) {
    if ((kind.record == PromptAskerRecordKind::PackSet) != (kind.code == PROMPT_FLASHPACK_MANAGER)) return false;
  }
  return true;
}

template <PromptAskerRecordKind Kind>
using AlternativeOf = std::variant_alternative_t<static_cast<std::size_t>(Kind), PromptAskerRecord>;

}  // namespace prompt_kind_detail

static_assert(kPromptKinds.size() == static_cast<std::size_t>(kPromptKindCount),
              "every prompt kind has exactly one row");
static_assert(table_checks::RowsAtTheirCodes(kPromptKinds), "the rows are in code order, one per kind");
static_assert(prompt_kind_detail::OnlyFlashpackManagerTakesPackSet(),
              "only the FlashPack Manager takes the device's pack set");
static_assert(std::is_same_v<prompt_kind_detail::AlternativeOf<PromptAskerRecordKind::None>, std::monostate>);
static_assert(
    std::is_same_v<prompt_kind_detail::AlternativeOf<PromptAskerRecordKind::Sectors>, std::shared_ptr<SectorList>>);
static_assert(std::is_same_v<prompt_kind_detail::AlternativeOf<PromptAskerRecordKind::ReadBack>,
                             std::shared_ptr<ReadBackPayload>>);
static_assert(std::is_same_v<prompt_kind_detail::AlternativeOf<PromptAskerRecordKind::OrvixRange>,
                             std::shared_ptr<OrvixReadBackRange>>);
static_assert(std::variant_size_v<PromptAskerRecord> == static_cast<std::size_t>(PromptAskerRecordKind::PackSet));
