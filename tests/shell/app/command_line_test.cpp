/*
 * Checks how CFlashCommandLineInfo::ParseArguments reads the id, remote-address and user-folder
 * switches through three parameterized tables, and how ExpandShortcut follows symbolic links. In
 * each table the case name becomes the test's suffix through the instantiation lambda, so names
 * must be unique identifiers. Switches are taken with a dash or a slash and only in lower case.
 * After an id switch, the last plain argument names the title, even when other switches come
 * between.
 */
#include "shell/app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/shell_test_support.h"
#include "shell/app/expand_shortcut.h"

namespace {

// hasTitle and title are the expected results of HasTitle() and Title(). The title is "" when none
// was named.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  bool hasTitle;
  const char* title;
};

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, TheIdSwitchNamesTheTitle) {
  CFlashCommandLineInfo info;
  info.ParseArguments(GetParam().arguments);
  EXPECT_EQ(info.HasTitle(), GetParam().hasTitle);
  EXPECT_EQ(info.Title(), GetParam().title);
}

// "/id" with no argument after it names no title. A plain argument after another switch names one
// only if an id switch came earlier: "OtherSwitchKeepsId" gives "B", "OtherSwitchAlone" gives
// none.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTable,
                         ::testing::Values(CommandLineCase{"None", {}, false, ""},
                                           CommandLineCase{"SlashId", {"/id", "T"}, true, "T"},
                                           CommandLineCase{"DashId", {"-id", "T"}, true, "T"},
                                           CommandLineCase{"UpperCaseIsNoSwitch", {"/ID", "T"}, false, ""},
                                           CommandLineCase{"LastPlainArgumentWins", {"/id", "A", "B"}, true, "B"},
                                           CommandLineCase{"PlainBeforeSwitchIgnored", {"X", "/id", "T"}, true, "T"},
                                           CommandLineCase{"OtherSwitchKeepsId", {"/id", "A", "/x", "B"}, true, "B"},
                                           CommandLineCase{"OtherSwitchAlone", {"/x", "B"}, false, ""},
                                           CommandLineCase{"TitleWithBlank", {"-id", "Bench 2"}, true, "Bench 2"},
                                           CommandLineCase{"SwitchWithoutArgument", {"/id"}, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// missing is what RemoteAddressMissing() must report: the switch was given but got no usable
// value.
struct RemoteAddressCase {
  const char* name;
  std::vector<std::string> arguments;
  bool hasAddress;
  const char* address;
  bool missing;
  const char* title;  // the title beside it
};

class RemoteAddressTable : public ::testing::TestWithParam<RemoteAddressCase> {};

TEST_P(RemoteAddressTable, TheRemoteAddressSwitchTakesTheNextArgument) {
  CFlashCommandLineInfo info;
  info.ParseArguments(GetParam().arguments);
  EXPECT_EQ(info.HasRemoteAddress(), GetParam().hasAddress);
  EXPECT_EQ(info.RemoteAddress(), GetParam().address);
  EXPECT_EQ(info.RemoteAddressMissing(), GetParam().missing);
  EXPECT_EQ(info.Title(), GetParam().title);
}

// A switch right after the address switch does not fill it. The next plain argument does, and it
// then names no title ("MissingBeforeASwitch" gives address "T", title ""). The address takes one
// argument only, so later plain arguments still name the title. An empty value counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RemoteAddressTable,
    ::testing::Values(
        RemoteAddressCase{"NoneListensEverywhere", {"-id", "T"}, false, "", false, "T"},
        RemoteAddressCase{"Dash", {"-remote_address", "127.0.0.1"}, true, "127.0.0.1", false, ""},
        RemoteAddressCase{"Slash", {"/remote_address", "10.0.0.7"}, true, "10.0.0.7", false, ""},
        RemoteAddressCase{"UpperCaseIsNoSwitch", {"-REMOTE_ADDRESS", "127.0.0.1"}, false, "", false, ""},
        RemoteAddressCase{
            "AfterIdTheTitleStays", {"-id", "T", "-remote_address", "127.0.0.1"}, true, "127.0.0.1", false, "T"},
        RemoteAddressCase{
            "BeforeIdBothTaken", {"-remote_address", "127.0.0.1", "-id", "T"}, true, "127.0.0.1", false, "T"},
        RemoteAddressCase{"LaterPlainArgumentsStillName",
                          {"-id", "A", "-remote_address", "127.0.0.1", "B"},
                          true,
                          "127.0.0.1",
                          false,
                          "B"},
        RemoteAddressCase{"MissingAtTheEnd", {"-id", "T", "-remote_address"}, false, "", true, "T"},
        RemoteAddressCase{"MissingBeforeASwitch", {"-remote_address", "-id", "T"}, true, "T", false, ""},
        RemoteAddressCase{"EmptyIsMissing", {"-remote_address", ""}, false, "", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct UserFolderCase {
  const char* name;
  std::vector<std::string> arguments;
  bool userFolder;
  const char* title;
};

class UserFolderTable : public ::testing::TestWithParam<UserFolderCase> {};

TEST_P(UserFolderTable, TheUserFolderSwitchTakesNoArgumentAndKeepsTheTitle) {
  CFlashCommandLineInfo info;
  info.ParseArguments(GetParam().arguments);
  EXPECT_EQ(info.UsesUserFolder(), GetParam().userFolder);
  EXPECT_EQ(info.Title(), GetParam().title);
}

// The user-folder switch consumes no argument. A plain argument after it still names the title
// when an id switch came before.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UserFolderTable,
    ::testing::Values(UserFolderCase{"None", {"-id", "T"}, false, "T"},
                      UserFolderCase{"Dash", {"-user_folder"}, true, ""},
                      UserFolderCase{"Slash", {"/user_folder"}, true, ""},
                      UserFolderCase{"UpperCaseIsNoSwitch", {"-USER_FOLDER"}, false, ""},
                      UserFolderCase{"AfterIdLaterArgumentsStillName", {"-id", "A", "-user_folder", "B"}, true, "B"},
                      UserFolderCase{"BeforeId", {"-user_folder", "-id", "T"}, true, "T"}),
    [](const auto& info) { return std::string(info.param.name); });

// userIo records what is sent to PT_USER_IO, so each test can check which log lines ExpandShortcut
// wrote.
class ExpandShortcutTest : public ::testing::Test {
 protected:
  shell_test::TempFolder dir;
  shell_test::RecordingTarget userIo{PT_USER_IO};
};

TEST_F(ExpandShortcutTest, ALinkIsFollowedToItsFile) {
  dir.Write("image.s19", "S0");
  // link2 points at link1 by a relative name, and link1 at the file, so the whole chain must be
  // followed to the file's canonical path.
  std::filesystem::create_symlink(dir.File("image.s19"), dir.File("link1"));
  std::filesystem::create_symlink("link1", dir.File("link2"));
  EXPECT_EQ(ExpandShortcut(dir.File("link2")), std::filesystem::canonical(dir.File("image.s19")).string());
  EXPECT_TRUE(userIo.TakeLogLines().empty());
}

TEST_F(ExpandShortcutTest, ADanglingLinkGivesWhatItNames) {
  std::filesystem::create_symlink("gone.s19", dir.File("link"));
  // The relative target of a dangling link is taken against the link's own folder.
  EXPECT_EQ(ExpandShortcut(dir.File("link")), dir.File("gone.s19"));
}

TEST_F(ExpandShortcutTest, AFileThatIsNoLinkIsUsedAsItIs) {
  dir.Write("image.s19", "S0");
  EXPECT_EQ(ExpandShortcut(dir.File("image.s19")), dir.File("image.s19"));
  // A path that is no link comes back as it is, yet one log line is written.
  EXPECT_EQ(userIo.TakeLogLines(), std::vector<std::string>{"Unable to load the file name."});
}

TEST_F(ExpandShortcutTest, AnEmptyPathAtOnce) {
  // An empty path returns "" with no log line.
  EXPECT_EQ(ExpandShortcut(""), "");
  EXPECT_TRUE(userIo.TakeLogLines().empty());
}

}  // namespace
