/*
 * Tests two prompt-kind table checks, CoversEveryPromptKindOnce and NamesEveryRecordKindOnce, by
 * running them during compilation on small made-up tables. KindRows is a fixed-capacity table with
 * size, begin and end, so the checks can walk it like a real table keyed by prompt kind. Each
 * check's results are stored in a constant array, and the test compares them one by one with the
 * expected flags so a failure names its case.
 */
#include "engine/core/prompt_kind_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// A table keyed by prompt kind, as the user-I/O thread's prompt functions
// and the window's dialogs are.
struct KindRow {
  std::int32_t kind;
};

struct KindRows {
  // Holds up to 16 kinds; the largest case uses 14.
  std::array<KindRow, 16> rows{};
  std::size_t count = 0;
  constexpr std::size_t size() const { return count; }
  constexpr const KindRow* begin() const { return rows.data(); }
  constexpr const KindRow* end() const { return rows.data() + count; }
};

struct CoverageCase {
  const char* name;
  KindRows rows;
  bool coversEveryKindOnce;
  bool namesEveryRecordKindOnce;
};

// Fills rows in the order given, so the order cases can pass the same kinds in reverse.
constexpr KindRows Rows(std::initializer_list<std::int32_t> kinds) {
  KindRows rows;
  for (std::int32_t kind : kinds) rows.rows[rows.count++].kind = kind;
  return rows;
}

// As the cases show, full coverage needs kinds 0 to 12 each exactly once, while the record check
// needs the four record kinds. Leaving out kind 12 still passes the record check, and a table
// holding only the four record kinds passes that check but not coverage. A number outside 0 to 12,
// such as 13 or -1, fails both checks.
constexpr CoverageCase kCases[] = {
    {"EveryKindInCodeOrder", Rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), true, true},
    {"EveryKindInAnotherOrder", Rows({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}), true, true},
    {"OneKindMissing", Rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), false, true},
    {"OneKindTwice", Rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 9}), false, false},
    {"ANumberThatIsNoKind", Rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}), false, false},
    {"EveryKindAndANumberThatIsNoKind", Rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), false, false},
    {"ANegativeNumber", Rows({0, 1, 2, 3, -1}), false, false},
    {"TheKindsThatFillOrTakeARecord",
     Rows({PROMPT_ERASE_SECTORS, PROMPT_REVERSE_FLASH_SECTORS, PROMPT_FLASHPACK_MANAGER, PROMPT_ORVIX_REVERSE_FLASH}),
     false, true},
    {"WithoutTheFlashpackManager",
     Rows({PROMPT_ERASE_SECTORS, PROMPT_REVERSE_FLASH_SECTORS, PROMPT_ORVIX_REVERSE_FLASH, PROMPT_OPTIONS}), false,
     false},
};

constexpr std::size_t kCaseCount = std::size(kCases);

// The checks run where the compiler runs them.
constexpr auto kCovers = []() consteval {
  // The lambda is consteval and called where it is defined, so both checks run during compilation;
  // a check that could not run in a constant expression would fail to build.
  std::array<bool, kCaseCount> results{};
  for (std::size_t i = 0; i < kCaseCount; ++i) results[i] = CoversEveryPromptKindOnce(kCases[i].rows);
  return results;
}
();
constexpr auto kNamesRecordKinds = []() consteval {
  std::array<bool, kCaseCount> results{};
  for (std::size_t i = 0; i < kCaseCount; ++i) results[i] = NamesEveryRecordKindOnce(kCases[i].rows);
  return results;
}
();

// Done at run time only so that each mismatch is reported with its case name.
TEST(PromptKindCoverage, ChecksFindMissingDoubledAndForeignRows) {
  for (std::size_t i = 0; i < kCaseCount; ++i) {
    EXPECT_EQ(kCovers[i], kCases[i].coversEveryKindOnce) << kCases[i].name;
    EXPECT_EQ(kNamesRecordKinds[i], kCases[i].namesEveryRecordKindOnce) << kCases[i].name;
  }
}

}  // namespace
