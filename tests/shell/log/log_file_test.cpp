/*
 * CLogFile appends each line with a [hh:mm:ss] stamp taken from a clock function, and can read
 * back the last "Error> " line in a form fit for a box. It also removes the log at start-up and
 * once it grows past 1 MiB, and it leaves a read-only log untouched. The fixture shares a
 * temporary folder, a target that records lines sent to PT_USER_IO, and a clock lambda reading
 * `now`, so a test can move the time between writes. Reading a log that cannot be read posts a
 * line to that target instead of failing.
 */
#include "shell/log/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/shell_test_support.h"
#include "engine/quillon_exception.h"

namespace {

using shell_test::RecordingTarget;
using shell_test::TempFolder;

// Members are built in declaration order, so `dir` and `now` exist before `log` captures `this`.
// The clock lambda reads `now` again on every write.
class LogFileTest : public ::testing::Test {
 protected:
  TempFolder dir;
  RecordingTarget userIo{PT_USER_IO};
  LocalClockTime now{9, 5, 7};
  CLogFile log{dir.File("Vexa20 Flash.log"), [this] { return now; }};
};

// Each write uses the time at that moment. Line ends inside a message are kept as given, and only
// "\n" is added after each line.
TEST_F(LogFileTest, LinesAreStampedAndAppended) {
  log.WriteLogLine("Reading product file x");
  now = {23, 59, 0};
  log.WriteLogLine("USB3> Error> two\r\nlines");
  EXPECT_EQ(dir.Read("Vexa20 Flash.log"), "[09:05:07] Reading product file x\n[23:59:00] USB3> Error> two\r\nlines\n");
}

TEST(LogStamp, TwoDigitsWithLeadingZero) {
  EXPECT_EQ(CLogFile::FormatStamp({0, 0, 0}), "[00:00:00]");
  EXPECT_EQ(CLogFile::FormatStamp({9, 5, 7}), "[09:05:07]");
  EXPECT_EQ(CLogFile::FormatStamp({23, 59, 59}), "[23:59:59]");
}

// This log uses the constructor without a clock function. Writing into a folder that does not
// exist must not throw.
TEST_F(LogFileTest, AWriteThatCannotOpenIsSwallowed) {
  CLogFile nowhere(dir.File("no/such/folder.log"));
  EXPECT_NO_THROW(nowhere.WriteLogLine("lost"));
}

struct LastErrorCase {
  const char* name;
  const char* contents;
  const char* expected;
};

// Combines the shared fixture with a parameter, so each case reads through the same `log`.
class LastErrorTable : public LogFileTest, public ::testing::WithParamInterface<LastErrorCase> {};

TEST_P(LastErrorTable, FindsTheLastErrorLine) {
  dir.Write("Vexa20 Flash.log", GetParam().contents);
  EXPECT_EQ(log.GetLastLogError(), GetParam().expected);
}

// The name lambda makes each case's name part of its test name. "[10:00:00] USB3> Error> Link
// lost" gives "Error> Link lost": the stamp and the device prefix are dropped. "ERROR:" is not
// matched, each ". " becomes "\r\n", and a trailing "\r" is removed.
INSTANTIATE_TEST_SUITE_P(
    Logs, LastErrorTable,
    ::testing::Values(LastErrorCase{"NoErrorLine", "[10:00:00] all fine\n", "Error> undefined Quillon error"},
                      LastErrorCase{"EmptyLog", "", "Error> undefined Quillon error"},
                      LastErrorCase{"DevicePrefixDropped", "[10:00:00] USB3> Error> Link lost\n", "Error> Link lost"},
                      LastErrorCase{"LastOneWins", "[1] Error> first\n[2] Error> second\n[3] done\n", "Error> second"},
                      LastErrorCase{"UpperCaseFormIsNoError", "[1] Error> real\n[2] USB1> ERROR: not one\n",
                                    "Error> real"},
                      LastErrorCase{"SentencesOnTheirOwnLines", "[1] Error> Device lost. Reconnect it.\n",
                                    "Error> Device lost\r\nReconnect it."},
                      LastErrorCase{"CrLfLines", "[1] Error> crlf line\r\n[2] plain\r\n", "Error> crlf line"},
                      LastErrorCase{"NoFinalLineEnd", "[1] Error> last", "Error> last"}),
    [](const auto& info) { return std::string(info.param.name); });

// A log that cannot be read never costs a box: the last error line given
// (a folder that cannot be written keeps no log), or the undefined error.
TEST_F(LogFileTest, AMissingLogPostsALineAndGivesTheUndefinedError) {
  // Nothing has been written yet, so there is no file. The undefined error is returned, and the
  // failed read is reported once on PT_USER_IO.
  EXPECT_EQ(log.GetLastLogError(), "Error> undefined Quillon error");
  EXPECT_EQ(userIo.TakeLogLines(), std::vector<std::string>{"Error> Unable to read Quillon log file"});
}

// The last error line written is kept in memory and returned after the file is deleted, with its
// device prefix dropped and its sentences broken onto lines.
TEST_F(LogFileTest, AMissingLogGivesTheLastErrorLineItWasGiven) {
  log.WriteLogLine("COM1> Error> Link lost. Reconnect it.");
  log.WriteLogLine("done");
  std::filesystem::remove(dir.File("Vexa20 Flash.log"));
  EXPECT_EQ(log.GetLastLogError(), "Error> Link lost\r\nReconnect it.");
  EXPECT_EQ(userIo.TakeLogLines(), std::vector<std::string>{"Error> Unable to read Quillon log file"});
}

// A read-only log yields its own fixed text rather than its last error, and a later write leaves
// its contents unchanged.
TEST_F(LogFileTest, AReadOnlyLogGivesItsOwnTextAndIsNeverWritten) {
  dir.Write("Vexa20 Flash.log", "[1] Error> hidden\n");
  dir.MakeReadOnly("Vexa20 Flash.log");
  EXPECT_EQ(log.GetLastLogError(),
            "Error> Log file is read only and will not be updated.\r\nAll other error messages will be ignored");
  log.WriteLogLine("more");
  EXPECT_EQ(dir.Read("Vexa20 Flash.log"), "[1] Error> hidden\n");
}

// RemoveAtStartup returns true both when there is no file and when it removed one. It returns
// false for a read-only file, which stays.
TEST_F(LogFileTest, StartUpRemovesAnOldLogButKeepsAReadOnlyOne) {
  EXPECT_TRUE(log.RemoveAtStartup());
  dir.Write("Vexa20 Flash.log", "old");
  EXPECT_TRUE(log.RemoveAtStartup());
  EXPECT_FALSE(dir.Exists("Vexa20 Flash.log"));
  dir.Write("Vexa20 Flash.log", "old");
  dir.MakeReadOnly("Vexa20 Flash.log");
  EXPECT_FALSE(log.RemoveAtStartup());
  EXPECT_TRUE(dir.Exists("Vexa20 Flash.log"));
}

struct GuardCase {
  std::uintmax_t size;
  bool readOnly;
  bool removed;
};

class GuardTable : public LogFileTest, public ::testing::WithParamInterface<GuardCase> {};

// resize_file gives the file the wanted length without writing its bytes. GuardSize returns
// whether it removed the file.
TEST_P(GuardTable, RemovesOnlyAWritableFileAboveOneMebibyte) {
  dir.Write("Vexa20 Flash.log", "");
  std::filesystem::resize_file(dir.File("Vexa20 Flash.log"), GetParam().size);
  if (GetParam().readOnly) dir.MakeReadOnly("Vexa20 Flash.log");
  EXPECT_EQ(log.GuardSize(), GetParam().removed);
  EXPECT_EQ(dir.Exists("Vexa20 Flash.log"), !GetParam().removed);
}

// 1048576 bytes stays, since the limit must be exceeded; 1048577 is removed. An empty file stays,
// and a read-only file stays even above the limit.
INSTANTIATE_TEST_SUITE_P(Sizes, GuardTable,
                         ::testing::Values(GuardCase{1048576, false, false}, GuardCase{1048577, false, true},
                                           GuardCase{0, false, false}, GuardCase{1048577, true, false}));

TEST_F(LogFileTest, TheGuardIgnoresAMissingFile) { EXPECT_FALSE(log.GuardSize()); }

// After the guard removes the log, the next write starts a new file holding only that line.
TEST_F(LogFileTest, ANewLineAfterTheGuardStartsANewFile) {
  dir.Write("Vexa20 Flash.log", std::string(1048577, 'x'));
  ASSERT_TRUE(log.GuardSize());
  log.WriteLogLine("fresh");
  EXPECT_EQ(dir.Read("Vexa20 Flash.log"), "[09:05:07] fresh\n");
}

}  // namespace
