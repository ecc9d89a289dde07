// Sector arguments: their kinds and parts, and the selections they make
// on a list of five sectors and on an empty list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/quillon_exception.h"
#include "log_capture.h"
#include "shell/script/sector_ranges.h"

namespace {

// One row for ClassifySectorToken; when kind is -1 the call must throw and parts holds the log
// lines it must leave instead of the token's parts.
struct ClassifyCase {
  std::string spec;
  int kind;                        // -1: the script error
  std::vector<std::string> parts;  // or the error line
};

class ClassifySectorTokenTable : public ::testing::TestWithParam<ClassifyCase> {};

// Parts start as {"stale"} and kind as 99 so that a passing row shows the call replaces both
// rather than appending to or keeping them; for example, "3-7" must leave exactly {"3", "7"}.
TEST_P(ClassifySectorTokenTable, GivesKindAndPartsOrTheErrorLine) {
  script_test::LogCapture log;
  const auto& c = GetParam();
  std::vector<std::string> parts{"stale"};
  int kind = 99;
  // Error rows compare only the log, and leave parts and kind unchecked.
  if (c.kind < 0) {
    EXPECT_THROW(ClassifySectorToken(c.spec, parts, kind), QUILLON_EXCEPTION);
    EXPECT_EQ(log.Drain(), c.parts);
    return;
  }
  ClassifySectorToken(c.spec, parts, kind);
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(parts, c.parts);
  EXPECT_TRUE(log.Drain().empty());
}

// Every malformed use of a dash yields this same line, whatever else the token holds.
const std::string kRange = "Error> error in sector range specification";

// Kinds as the rows show them: 0 for the empty token, 1 for digits only ("007" keeps its zeros as
// text), 2 for a dash with digits before it ("5-" leaves an empty upper part), and 3 for anything
// else without a dash ("1A", "A1", inner blanks). A leading dash, a second dash, a name or
// non-digit around a dash, a tab, DEL or a byte above 0x7f makes the call throw, and the log line
// names the whole token.
INSTANTIATE_TEST_SUITE_P(
    Specs, ClassifySectorTokenTable,
    ::testing::Values(ClassifyCase{"", 0, {""}}, ClassifyCase{"12", 1, {"12"}}, ClassifyCase{"007", 1, {"007"}},
                      ClassifyCase{"3-7", 2, {"3", "7"}}, ClassifyCase{"5-", 2, {"5", ""}},
                      ClassifyCase{"CODE", 3, {"CODE"}}, ClassifyCase{"1A", 3, {"1A"}}, ClassifyCase{"A1", 3, {"A1"}},
                      ClassifyCase{"Code Plug", 3, {"Code Plug"}}, ClassifyCase{"-3", -1, {kRange}},
                      ClassifyCase{"3-7-9", -1, {kRange}}, ClassifyCase{"CODE-1", -1, {kRange}},
                      ClassifyCase{"3-X", -1, {kRange}}, ClassifyCase{"-", -1, {kRange}},
                      ClassifyCase{"CO\tDE", -1, {"Error> non-printable character found in token CO\tDE"}},
                      ClassifyCase{"3\x7f", -1, {"Error> non-printable character found in token 3\x7f"}},
                      ClassifyCase{"caf\xc3\xa9", -1, {"Error> non-printable character found in token caf\xc3\xa9"}}));

// Five sectors with indices 0 to 4: two named CODE, two PARAM and one CODEPLUG, so a name can
// select several sectors, or a single one.
std::vector<SectorEntry> FiveSectors() {
  return {{0x00000, 0x10000, "CODE", 0},
          {0x10000, 0x10000, "CODE", 0},
          {0x20000, 0x08000, "PARAM", 0},
          {0x28000, 0x08000, "PARAM", 0},
          {0x30000, 0x10000, "CODEPLUG", 0}};
}

// One ParseSectorRanges call on FiveSectors; an error row leaves selected empty, because the flags
// are not compared after a throw.
struct SelectCase {
  std::vector<std::string> specs;
  std::vector<std::uint32_t> selected;  // flags after the call, or empty on error
  std::string error;                    // the error line, or empty
};

class ParseSectorRangesTable : public ::testing::TestWithParam<SelectCase> {};

TEST_P(ParseSectorRangesTable, SelectsOrFails) {
  script_test::LogCapture log;
  const auto& c = GetParam();
  auto sectors = FiveSectors();
  // Rows that expect 0 at index 4 therefore show that the call clears earlier flags before it sets
  // any.
  sectors[4].selected = 1;  // stale flags are cleared first
  if (!c.error.empty()) {
    EXPECT_THROW(ParseSectorRanges(c.specs, sectors), QUILLON_EXCEPTION);
    EXPECT_EQ(log.Drain(), std::vector<std::string>{c.error});
    return;
  }
  ParseSectorRanges(c.specs, sectors);
  std::vector<std::uint32_t> flags;
  for (const auto& s : sectors) flags.push_back(s.selected);
  EXPECT_EQ(flags, c.selected);
  EXPECT_TRUE(log.Drain().empty());
}

// Names match regardless of case and only as whole names: "code" selects 0 and 1 but not CODEPLUG,
// and "ALL" selects every sector. An unknown name, an empty token or an empty list selects nothing
// without an error, and repeats or overlaps simply set a flag again. A number of 5 or more is
// outside the list and is reported as written minus its leading zeros, even beyond 32 bits. "5-"
// reports its start, yet "2-" is a range error. "1-7" reports its end, and one bad token such as
// "CODE-1" fails the whole call.
INSTANTIATE_TEST_SUITE_P(
    FiveSectorList, ParseSectorRangesTable,
    ::testing::Values(SelectCase{{"0", "2-3", "code"}, {1, 1, 1, 1, 0}, ""}, SelectCase{{"ALL"}, {1, 1, 1, 1, 1}, ""},
                      SelectCase{{"all"}, {1, 1, 1, 1, 1}, ""}, SelectCase{{"codeplug"}, {0, 0, 0, 0, 1}, ""},
                      SelectCase{{"NOSUCHNAME"}, {0, 0, 0, 0, 0}, ""}, SelectCase{{}, {0, 0, 0, 0, 0}, ""},
                      SelectCase{{""}, {0, 0, 0, 0, 0}, ""}, SelectCase{{"4"}, {0, 0, 0, 0, 1}, ""},
                      SelectCase{{"0-4"}, {1, 1, 1, 1, 1}, ""}, SelectCase{{"2-2"}, {0, 0, 1, 0, 0}, ""},
                      SelectCase{{"1", "1", "0-1"}, {1, 1, 0, 0, 0}, ""},
                      SelectCase{{"4-2"}, {}, "Error> sector range must be in ascending order"},
                      SelectCase{{"9"}, {}, "Error> sector 9 is outside range of flash memory map"},
                      SelectCase{{"5"}, {}, "Error> sector 5 is outside range of flash memory map"},
                      SelectCase{{"5-"}, {}, "Error> sector 5 is outside range of flash memory map"},
                      SelectCase{{"2-"}, {}, "Error> error in sector range specification"},
                      SelectCase{{"1-7"}, {}, "Error> sector 7 is outside range of flash memory map"},
                      SelectCase{{"4294967296"}, {}, "Error> sector 4294967296 is outside range of flash memory map"},
                      SelectCase{{"000099999999999999999999999"},
                                 {},
                                 "Error> sector 99999999999999999999999 is outside range of flash memory map"},
                      SelectCase{{"0", "CODE-1"}, {}, "Error> error in sector range specification"}));

// With no product loaded the list is empty: every number and range end is
// outside it, and names select nothing.
struct EmptyCase {
  // The argument given to ParseSectorRanges as a single-token list.
  std::string spec;
  // The single log line expected with the throw; empty means the call must succeed and log
  // nothing.
  std::string error;
};

class EmptySectorListTable : public ::testing::TestWithParam<EmptyCase> {};

// The sector list is empty, so no flags exist to check on success; only the absence of a log line
// is tested.
TEST_P(EmptySectorListTable, EveryNumberIsOutside) {
  script_test::LogCapture log;
  std::vector<SectorEntry> none;
  if (GetParam().error.empty()) {
    ParseSectorRanges({GetParam().spec}, none);
    EXPECT_TRUE(log.Drain().empty());
    return;
  }
  EXPECT_THROW(ParseSectorRanges({GetParam().spec}, none), QUILLON_EXCEPTION);
  EXPECT_EQ(log.Drain(), std::vector<std::string>{GetParam().error});
}

// "0-0" fails on its start, 4294967295 is echoed unchanged, and "ALL", a name or an empty token
// all pass silently.
INSTANTIATE_TEST_SUITE_P(EmptyList, EmptySectorListTable,
                         ::testing::Values(EmptyCase{"0", "Error> sector 0 is outside range of flash memory map"},
                                           EmptyCase{"0-0", "Error> sector 0 is outside range of flash memory map"},
                                           EmptyCase{"4294967295",
                                                     "Error> sector 4294967295 is outside range of flash memory map"},
                                           EmptyCase{"ALL", ""}, EmptyCase{"CODE", ""}, EmptyCase{"", ""}));

}  // namespace
