// Script files: comments, empty lines, cut comments, CR LF, a failing line
// ending the run (through RUN_SCRIPT levels too), the nesting bound, and
// files that cannot be read.

#include <algorithm>

#include "script_fixture.h"

namespace script_test {
namespace {

// Lists each job's image file name, or its job code in angle brackets when the payload holds no
// file, so the order of jobs can be compared as one vector.
std::vector<std::string> FileNames(const std::vector<std::unique_ptr<CJobRequest>>& jobs) {
  std::vector<std::string> names;
  for (const auto& job : jobs) {
    auto* file = job->payload.Get<FileJobPayload>();
    names.push_back(file ? file->imageFileName : "<" + std::to_string(job->jobCode) + ">");
  }
  return names;
}

TEST_F(ScriptFixture, CommentsAndEmptyLinesAreSkippedAndATrailingCommentIsCut) {
  // The comment line and the blank line produce no log entry and no job; cutting the comment
  // leaves the blank before # in the logged command.
  const auto path = WriteScript("one.qls", "   # a comment\n\nflash image.s19 # flash it\n");
  context_.interactive = 1;
  EXPECT_FALSE(RunFile(path));
  EXPECT_EQ(Log(), (std::vector<std::string>{"Processing script " + path, "Script command: flash image.s19 "}));
  auto jobs = Jobs();
  EXPECT_EQ(FileNames(jobs), std::vector<std::string>{"image.s19"});
  // Jobs from a script file carry the interactive setting, and flag B is set.
  EXPECT_EQ(jobs[0]->interactive, 1);
  EXPECT_EQ(jobs[0]->senderFlagB, 1);
}

TEST_F(ScriptFixture, CarriageReturnsAndTabsAtLineEndsAreWhiteSpace) {
  // Trailing CR and tab are trimmed, and a line that holds only a tab and CR counts as empty.
  const auto path = WriteScript("crlf.qls", "FLASH a.s19\r\n\t\r\nFLASH \"b c.s19\"\t\r\n");
  EXPECT_FALSE(RunFile(path));
  EXPECT_EQ(FileNames(Jobs()), (std::vector<std::string>{"a.s19", "b c.s19"}));
}

TEST_F(ScriptFixture, AFailingLineEndsTheRunButEarlierJobsStay) {
  const auto path = WriteScript("fail.qls", "FLASH a.s19\nFLASH \"open\nFLASH b.s19\n");
  // The line after the failing one never runs, but the job queued by the first line stays queued.
  EXPECT_TRUE(RunFile(path));
  EXPECT_EQ(FileNames(Jobs()), std::vector<std::string>{"a.s19"});
  const auto log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Error> missing double quote in script file");
  // The line after the command's own names the script and the line.
  EXPECT_EQ(log.back(), "Error> script " + path + " line 2: missing double quote in script file");
}

TEST_F(ScriptFixture, AFailureInsideRunScriptStopsTheOuterScriptToo) {
  const auto inner = WriteScript("inner.qls", "FLASH b.s19\nERASE 9\nFLASH x.s19\n");
  const auto outer = WriteScript("outer.qls", "FLASH a.s19\nRUN_SCRIPT \"" + inner + "\"\nFLASH c.s19\n");
  EXPECT_TRUE(RunFile(outer));
  // The lines after the failing ERASE are not queued, in the inner script or in the outer one.
  EXPECT_EQ(FileNames(Jobs()), (std::vector<std::string>{"a.s19", "b.s19"}));
  const auto log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Error> sector 9 is outside range of flash memory map");
  // Named once, in the script that holds the line.
  EXPECT_EQ(log.back(), "Error> script " + inner + " line 2: sector 9 is outside range of flash memory map");
  // The inner script is processed only once.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Processing script " + inner), 1);
}

// TERMINATE_APP only queues a WM_SHUTDOWN job; the next line still runs.
TEST_F(ScriptFixture, TerminateAppDoesNotEndTheRun) {
  const auto path = WriteScript("end.qls", "TERMINATE_APP\nFLASH a.s19\n");
  EXPECT_FALSE(RunFile(path));
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]->jobCode, WM_SHUTDOWN);
  EXPECT_EQ(jobs[1]->jobCode, WM_FLASH);
}

TEST_F(ScriptFixture, AScriptThatRunsItselfStopsAtTheNestingBound) {
  const auto path = (folder_ / "self.qls").string();
  WriteScript("self.qls", "FLASH a.s19\nRUN_SCRIPT \"" + path + "\"\n");
  EXPECT_TRUE(RunFile(path));
  const auto log = Log();
  // Each level logs its Processing line once, so the count reaches kMaxScriptDepth before the next
  // RUN_SCRIPT is refused, and one job is queued per level.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Processing script " + path), CScriptInterpreter::kMaxScriptDepth);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Error> RUN_SCRIPT nesting too deep");
  EXPECT_EQ(log.back(), "Error> script " + path + " line 2: RUN_SCRIPT nesting too deep");
  EXPECT_EQ(Jobs().size(), static_cast<std::size_t>(CScriptInterpreter::kMaxScriptDepth));
  // The interpreter is usable again afterwards.
  EXPECT_FALSE(Run("FLASH z.s19"));
  // The earlier Jobs() call took the earlier jobs, so only the new one is counted.
  EXPECT_EQ(Jobs().size(), 1u);
}

TEST_F(ScriptFixture, SixteenLevelsOfRunScriptAreAllowed) {
  std::string next;
  // The scripts are written deepest first, so each file can name the path of the one it runs; next
  // ends up holding the outermost path.
  for (int level = CScriptInterpreter::kMaxScriptDepth; level >= 1; --level) {
    std::string text = "FLASH level" + std::to_string(level) + ".s19\n";
    if (!next.empty()) text += "RUN_SCRIPT " + next + "\n";
    next = WriteScript("level" + std::to_string(level) + ".qls", text);
  }
  // Exactly kMaxScriptDepth nested files run without error, queuing one job each.
  EXPECT_FALSE(RunFile(next));
  EXPECT_EQ(Jobs().size(), static_cast<std::size_t>(CScriptInterpreter::kMaxScriptDepth));
}

TEST_F(ScriptFixture, ARemoteRunScriptLineRunsTheFileWithoutAsking) {
  const auto path = WriteScript("remote.qls", "FLASH a.s19\n");
  // A remote RUN_SCRIPT runs the file with interactive 0, even though its lines come from a file.
  EXPECT_FALSE(Run("RUN_SCRIPT " + path));
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]->interactive, 0);
  EXPECT_TRUE(Run("RUN_SCRIPT"));
  EXPECT_EQ(Log().back(), "Error> RUN_SCRIPT command missing filename");
}

struct UnreadableCase {
  const char* name;
  bool folder;
};

class UnreadableScript : public ScriptFixture, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableScript, EndsTheRunWithTheUnableToReadLine) {
  const auto path = (folder_ / GetParam().name).string();
  // With folder set, the path exists as a directory; it fails the same way as a missing file and
  // queues no job.
  if (GetParam().folder) std::filesystem::create_directories(path);
  EXPECT_TRUE(RunFile(path));
  EXPECT_EQ(Log().back(), "Error> Unable to read script file " + path);
  EXPECT_TRUE(Jobs().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, UnreadableScript,
                         ::testing::Values(UnreadableCase{"missing.qls", false}, UnreadableCase{"folder.qls", true}));

}  // namespace
}  // namespace script_test
