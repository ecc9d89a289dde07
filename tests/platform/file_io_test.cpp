// Whole-file calls say why they failed, as the serial port does: the
// Windows error number and the Linux one; and a failed write leaves the
// target as it was.

#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/temp_folder.h"

namespace {

using platform::FileError;

// Gives each test a fresh temporary folder holding a readable file, a read-only file and a
// subfolder, and removes the folder afterwards.
class FileIoTest : public ::testing::Test {
 public:
  // Public so that the case lambdas, which receive the fixture by reference, can build paths
  // inside its folder.
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

 protected:
  void SetUp() override {
    folder_ = platform::MakeTemporaryFolder("quillon-files-");
    ASSERT_FALSE(folder_.empty());
    std::ofstream(Path("present.txt")) << "present";
    // The chmod below sets 0444, which takes write permission away from everyone, so overwriting
    // this file must fail with access denied.
    std::ofstream(Path("read-only.txt")) << "kept";
    ::chmod(Path("read-only.txt").c_str(), 0444);
    std::filesystem::create_directory(Path("folder"));
  }
  void TearDown() override {
    // The error_code overload of remove_all reports failure through ec instead of throwing from
    // teardown.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string folder_;
};

// One row per failing call: the call to run against the fixture, then the two numbers it must
// leave in FileError, the Windows-style error code and the errno value.
struct FailureCase {
  const char* name;
  std::function<bool(FileIoTest&, FileError&)> call;
  std::uint32_t error;
  int errnoValue;
};

// Combines the fixture with a parameter, so each FailureCase runs as its own test against freshly
// made files.
class FileFailures : public FileIoTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FileFailures, SayWhy) {
  FileError why;
  // Each call must return false and fill why with both numbers.
  EXPECT_FALSE(GetParam().call(*this, why));
  EXPECT_EQ(why.error, GetParam().error);
  EXPECT_EQ(why.errnoValue, GetParam().errnoValue);
}

// A shared target for the read cases, needed because the lambdas capture nothing. Every read here
// fails, so its contents are never checked.
std::string contents;  // what the failed reads would have filled

INSTANTIATE_TEST_SUITE_P(
    Calls, FileFailures,
    ::testing::Values(FailureCase{"ReadMissing",
                                  [](FileIoTest& t, FileError& why) {
                                    // Reading a missing file reports not found, which is ENOENT on
                                    // the Linux side.
                                    return platform::ReadWholeFile(t.Path("none"), contents, &why);
                                  },
                                  platform::kErrorFileNotFound, ENOENT},
                      FailureCase{"ReadFolder",
                                  [](FileIoTest& t, FileError& why) {
                                    // Reading a folder maps to invalid parameter on the Windows
                                    // side and to EISDIR on the Linux side.
                                    return platform::ReadWholeFile(t.Path("folder"), contents, &why);
                                  },
                                  platform::kErrorInvalidParameter, EISDIR},
                      FailureCase{
                          "RemoveMissing",
                          [](FileIoTest& t, FileError& why) { return platform::RemoveFile(t.Path("none"), &why); },
                          platform::kErrorFileNotFound, ENOENT},
                      FailureCase{"WriteIntoMissingFolder",
                                  [](FileIoTest& t, FileError& why) {
                                    // Writing into a folder that does not exist reports the same
                                    // pair as reading a missing file.
                                    return platform::WriteFileAtomically(t.Path("none/x.txt"), "x", &why);
                                  },
                                  platform::kErrorFileNotFound, ENOENT},
                      FailureCase{"WriteOverReadOnly",
                                  [](FileIoTest& t, FileError& why) {
                                    // Overwriting the file made read-only in SetUp reports access
                                    // denied and EACCES.
                                    return platform::WriteFileAtomically(t.Path("read-only.txt"), "x", &why);
                                  },
                                  platform::kErrorAccessDenied, EACCES},
                      FailureCase{"WriteOverFolder",
                                  [](FileIoTest& t, FileError& why) {
                                    // Writing over a folder gives the same pair as reading one.
                                    return platform::WriteFileAtomically(t.Path("folder"), "x", &why);
                                  },
                                  platform::kErrorInvalidParameter, EISDIR}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that a successful read leaves why.error at 0, that a write replaces the contents, and
// that a refused write leaves the old contents in place.
TEST_F(FileIoTest, SuccessesLeaveNoReasonAndAFailedWriteKeepsTheTarget) {
  FileError why;
  std::string read;
  ASSERT_TRUE(platform::ReadWholeFile(Path("present.txt"), read, &why));
  EXPECT_EQ(read, "present");
  EXPECT_EQ(why.error, 0u);
  ASSERT_TRUE(platform::WriteFileAtomically(Path("present.txt"), "new", &why));
  // The reason pointer is optional, and these reads pass none.
  ASSERT_TRUE(platform::ReadWholeFile(Path("present.txt"), read));
  EXPECT_EQ(read, "new");
  // Fails because the file is read-only. The read that follows proves the target still holds
  // "kept".
  EXPECT_FALSE(platform::WriteFileAtomically(Path("read-only.txt"), "x", &why));
  ASSERT_TRUE(platform::ReadWholeFile(Path("read-only.txt"), read));
  EXPECT_EQ(read, "kept");
  // A default-constructed writer has nothing open, so Commit fails and LastError reports an
  // invalid handle.
  platform::AtomicFileWriter writer;
  EXPECT_FALSE(writer.Commit());
  EXPECT_EQ(writer.LastError(), platform::kErrorInvalidHandle);
}

}  // namespace
