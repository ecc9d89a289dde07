/*
 * Tests that each file-dialog filter string the program declares reaches the toolkit as a list of
 * name filters, one "Name (patterns)" entry per name and pattern pair. A table of expected lists
 * is matched against kProgramFileFilters, and a parameterized table covers the edge cases of the
 * conversion.
 */
#include "shell/prompt/file_filters.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Filters = std::vector<std::string>;

// What the toolkit is given for every filter the program opens a file dialog with.
const std::map<std::string, Filters>& Expected() {
  // Built once on first use; the keys are the program's filter strings themselves, so the lookup
  // below matches them exactly.
  static const std::map<std::string, Filters> expected{
      {kSRecordFilter, {"S-record files (*.s)", "All Files (*)"}},
      {kScriptFilter, {"Quillon script files (*.qls)", "All Files (*)"}},
      {kImageFileFilter, {"S-record images (*.s19)", "All Files (*)"}},
      {kDataFileFilter, {"Data files (*.bin)", "All Files (*)"}},
      {kRamDumpFilter, {"Ram dump files (*.ram)", "All Files (*)"}},
      {kProductFileFilter, {"Quillon Product files (*.qlp)", "All files (*)"}},
      {kFlashpackFileFilter, {"FlashPack files (*.s19)", "All Files (*)"}},
      {kReadBackFileFilter, {"S-record files (*.s19)", "All Files (*)"}},
  };
  return expected;
}

TEST(FileFilters, EveryFilterOfTheProgramReachesTheToolkitOnePatternAtATime) {
  // If a filter is added to kProgramFileFilters without an entry here, either this size check
  // fails or the lookup below finds nothing.
  ASSERT_EQ(Expected().size(), kProgramFileFilters.size());
  for (const char* filter : kProgramFileFilters) {
    SCOPED_TRACE(filter);
    const auto it = Expected().find(filter);
    ASSERT_NE(it, Expected().end()) << "a filter without an expectation";
    EXPECT_EQ(ToolkitNameFilters(filter), it->second);
  }
}

struct FilterCase {
  const char* given;
  Filters converted;
};

class FilterConversion : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterConversion, GivesOneNameFilterPerPair) {
  EXPECT_EQ(ToolkitNameFilters(GetParam().given), GetParam().converted);
}

// Worked case: the first string splits on '|' into the pairs "A (*.x; *.y)" / "*.x; *.y;" and "B"
// / "*.z". Semicolons, including the trailing one, become spaces between patterns, and the empty
// pair at the end adds nothing. A name with no pattern after it gives no entry at all.
INSTANTIATE_TEST_SUITE_P(Cases, FilterConversion,
                         ::testing::Values(FilterCase{"A (*.x; *.y)|*.x; *.y;|B|*.z||", {"A (*.x *.y)", "B (*.z)"}},
                                           FilterCase{"Name without closing pair|*.a",
                                                      {"Name without closing pair (*.a)"}},
                                           FilterCase{"", {}}, FilterCase{"||", {}}, FilterCase{"Only a name", {}},
                                           // The patterns after the name count, not the ones in its parentheses.
                                           FilterCase{"Images (*.old)|*.s19|", {"Images (*.s19)"}}));

}  // namespace
