#pragma once
// The one table of query kinds: for each kind its name and when the asker
// wants the answer sent back. The script interpreter takes its reply wishes
// from these rows (the words of the commands that ask them stand in the
// table of user commands, which checks that each kind has one); the
// user-I/O thread answers each kind in a switch that the compiler
// checks against the enumeration. The checks below make a missing, doubled
// or misplaced row a compile error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/messages.h"
#include "engine/core/table_checks.h"
#include "shell/script/query_request.h"

// When the user-I/O thread sends the query's answer back to the asker.
enum class QueryAnswer {
  Always,
  Never,              // the query only acts
  WhenArgumentEmpty,  // without an argument it asks, with one it sets
};

struct QueryKindInfo {
  std::int32_t code;
  const char* name;
  QueryAnswer answer;
};

#define QUILLON_QUERY_CODE(code) code, #code
// clang-format off
inline constexpr auto kQueryKinds = std::to_array<QueryKindInfo>({
    {QUILLON_QUERY_CODE(QUERY_DIRECTORY), QueryAnswer::WhenArgumentEmpty},
    {QUILLON_QUERY_CODE(QUERY_LIST_FILES), QueryAnswer::Always},
    {QUILLON_QUERY_CODE(QUERY_LIST_PRODUCT_TAGS), QueryAnswer::Always},
    {QUILLON_QUERY_CODE(QUERY_FLASH_DETAILS), QueryAnswer::Always},
    {QUILLON_QUERY_CODE(QUERY_DELETE), QueryAnswer::Never},
    {QUILLON_QUERY_CODE(QUERY_STATUS), QueryAnswer::Always},
});
// clang-format on
#undef QUILLON_QUERY_CODE

// The reply wish of a query of the kind with the argument: 1 when the
// answer is to be sent back; 0 for numbers that are no query kinds.
constexpr std::int32_t QueryWantReply(std::int32_t kind, std::string_view argument) {
  if (kind < 0 || kind >= kQueryKindCount) return 0;
  switch (kQueryKinds[static_cast<std::size_t>(kind)].answer) {
    case QueryAnswer::Always: return 1;
    case QueryAnswer::Never: return 0;
    case QueryAnswer::WhenArgumentEmpty: return argument.empty() ? 1 : 0;
  }
  return 0;
}

namespace query_kind_detail {

// True for the enumerators of QueryKind. The switch has no default, so the
// compiler's switch check makes an enumerator added without its case here
// fail to build.
consteval bool IsEnumerator(QueryKind kind) {
  switch (kind) {
    case QUERY_DIRECTORY:
    case QUERY_LIST_FILES:
    case QUERY_LIST_PRODUCT_TAGS:
    case QUERY_FLASH_DETAILS:
    case QUERY_DELETE:
    case QUERY_STATUS: return true;
  }
  return false;
}

// Every enumerator has a row and every row is an enumerator's: with the rows
// in code order, each enumerator has exactly one.
consteval bool RowsAreTheEnumerators() {
  constexpr std::int32_t kWidestCode = 1024;
  for (std::int32_t code = -kWidestCode; code < kWidestCode; ++code) {
    const bool hasRow = code >= 0 && code < static_cast<std::int32_t>(kQueryKinds.size());
    if (IsEnumerator(static_cast<QueryKind>(code)) != hasRow) return false;
  }
  return true;
}

}  // namespace query_kind_detail

static_assert(kQueryKinds.size() == static_cast<std::size_t>(kQueryKindCount), "every query kind has exactly one row");
static_assert(table_checks::RowsAtTheirCodes(kQueryKinds), "the rows are in code order, one per kind");
static_assert(query_kind_detail::RowsAreTheEnumerators(), "every enumerator of QueryKind has its row, and no more");
