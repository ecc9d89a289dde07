/*
 * Tests the table_checks helpers by running each one during compilation on three-row tables and
 * storing the result beside the expected answer. The checks are: RowsAtTheirCodes (row i carries
 * i, read through an optional projection), CoversEachCodeOnce (a second table's keys match each
 * code exactly once), EachValueOnce, EachNumberBelowCountOnce, EachTextOnce and SameText. The test
 * loops over the stored verdicts to name any that differ, and AsInteger is checked with
 * static_assert.
 */
#include "engine/core/table_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Red, Green and Blue have the values 0, 1 and 2, so the colour column can stand in for codes.
enum class Colour : std::uint8_t { Red, Green, Blue };

struct Row {
  std::int32_t code;
  Colour colour;
  const char* text;
};

struct KeyedRow {
  std::int32_t key;
};

// The Blue row's null text lets EachTextOnce be tested with a single null.
constexpr std::array<Row, 3> kDefined = {
    {{0, Colour::Red, "red"}, {1, Colour::Green, "green"}, {2, Colour::Blue, nullptr}}};

constexpr auto kCode = [](const Row& row) { return row.code; };
constexpr auto kColour = [](const Row& row) { return row.colour; };
constexpr auto kText = [](const Row& row) { return row.text; };
constexpr auto kKey = [](const KeyedRow& row) { return row.key; };

// What each check says of a small table, computed where the compiler runs
// the checks and compared below, so a failing case is named.
struct Verdict {
  const char* name;
  bool computed;
  bool expected;
};

// Codes 1, 0, 2 are all present but out of place, which fails RowsAtTheirCodes yet passes
// EachNumberBelowCountOnce.
constexpr std::array<Row, 3> kSwapped = {{{1, Colour::Green, "a"}, {0, Colour::Red, "b"}, {2, Colour::Blue, "c"}}};
// Codes 0, 1 and 3 are distinct, but 3 is not below the count of 3, which shows the difference
// between EachValueOnce and EachNumberBelowCountOnce.
constexpr std::array<Row, 3> kGap = {{{0, Colour::Red, "a"}, {1, Colour::Green, "b"}, {3, Colour::Blue, "c"}}};
constexpr std::array<Row, 3> kSameText = {{{0, Colour::Red, "x"}, {1, Colour::Green, "y"}, {2, Colour::Blue, "x"}}};
constexpr std::array<Row, 3> kTwoNull = {
    {{0, Colour::Red, nullptr}, {1, Colour::Green, "y"}, {2, Colour::Blue, nullptr}}};
// Red appears twice, which fails both the colour order and the one-value-per-row rule.
constexpr std::array<Row, 3> kColourTwice = {{{0, Colour::Red, "a"}, {1, Colour::Red, "b"}, {2, Colour::Blue, "c"}}};

// Two separate arrays with the same letters, so SameText must compare characters, not pointers.
constexpr char kAbc[] = "abc";
constexpr char kAbcAgain[] = "abc";

// Covers every code once, in another order; the tables after it each break the rule one way: a key
// missing, a key twice, a key that is no code, or one key too many.
constexpr std::array<KeyedRow, 3> kAllKeys = {{{2}, {0}, {1}}};
constexpr std::array<KeyedRow, 2> kKeyMissing = {{{0}, {1}}};
constexpr std::array<KeyedRow, 3> kKeyTwice = {{{0}, {1}, {1}}};
constexpr std::array<KeyedRow, 3> kForeignKey = {{{0}, {1}, {7}}};
constexpr std::array<KeyedRow, 4> kAllKeysAndOneMore = {{{0}, {1}, {2}, {3}}};

// Each verdict is a constant, so every check runs during compilation on these rows.
constexpr Verdict kVerdicts[] = {
    {"RowsAtTheirCodes: in code order", table_checks::RowsAtTheirCodes(kDefined), true},
    {"RowsAtTheirCodes: two rows swapped", table_checks::RowsAtTheirCodes(kSwapped), false},
    {"RowsAtTheirCodes: a code skipped", table_checks::RowsAtTheirCodes(kGap), false},
    {"RowsAtTheirCodes: an enum column", table_checks::RowsAtTheirCodes(kDefined, kColour), true},
    {"RowsAtTheirCodes: an enum column out of order", table_checks::RowsAtTheirCodes(kColourTwice, kColour), false},
    {"CoversEachCodeOnce: every code in another order", table_checks::CoversEachCodeOnce(kDefined, kAllKeys, kKey),
     true},
    {"CoversEachCodeOnce: a code missing", table_checks::CoversEachCodeOnce(kDefined, kKeyMissing, kKey), false},
    {"CoversEachCodeOnce: a code twice", table_checks::CoversEachCodeOnce(kDefined, kKeyTwice, kKey), false},
    {"CoversEachCodeOnce: a number that is no code", table_checks::CoversEachCodeOnce(kDefined, kForeignKey, kKey),
     false},
    {"CoversEachCodeOnce: every code and one more",
     table_checks::CoversEachCodeOnce(kDefined, kAllKeysAndOneMore, kKey), false},
    {"EachValueOnce: distinct codes", table_checks::EachValueOnce(kGap, kCode), true},
    {"EachValueOnce: an enum value twice", table_checks::EachValueOnce(kColourTwice, kColour), false},
    {"EachNumberBelowCountOnce: 0 to 2", table_checks::EachNumberBelowCountOnce(kSwapped, kCode), true},
    {"EachNumberBelowCountOnce: a number past the count", table_checks::EachNumberBelowCountOnce(kGap, kCode), false},
    {"EachTextOnce: distinct texts", table_checks::EachTextOnce(kSwapped, kText), true},
    {"EachTextOnce: a text twice", table_checks::EachTextOnce(kSameText, kText), false},
    {"EachTextOnce: one null text", table_checks::EachTextOnce(kDefined, kText), true},
    {"EachTextOnce: two null texts", table_checks::EachTextOnce(kTwoNull, kText), false},
    {"SameText: same letters in other storage", table_checks::SameText(kAbc, kAbcAgain), true},
    {"SameText: a prefix", table_checks::SameText("ab", "abc"), false},
    {"SameText: null and empty", table_checks::SameText(nullptr, ""), false},
    {"SameText: both null", table_checks::SameText(nullptr, nullptr), true},
};

// Only compares the stored verdicts; printing the name shows which check and table failed.
TEST(TableChecks, EachCheckFindsRowsOutOfPlaceMissingOrTwice) {
  for (const auto& verdict : kVerdicts) EXPECT_EQ(verdict.computed, verdict.expected) << verdict.name;
}

TEST(TableChecks, AsIntegerReadsEnumsAndNumbersAlike) {
  // An enum reads as its underlying value, so Blue gives 2.
  static_assert(table_checks::AsInteger(Colour::Blue) == 2);
  static_assert(table_checks::AsInteger(std::int32_t{-5}) == -5);
  // The unsigned 0x80000000 keeps its value, 2147483648, rather than wrapping to a negative
  // number.
  static_assert(table_checks::AsInteger(std::uint32_t{0x8000'0000u}) == 0x8000'0000LL);
  // Every real check above is a static_assert, so this run-time body only marks the test as
  // passed.
  SUCCEED();
}

}  // namespace
