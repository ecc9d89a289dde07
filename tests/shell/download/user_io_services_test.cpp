// The user-I/O thread with the shell's own custom-menu loader and download:
// files of its working folder, lines in its log, boxes and status from it.

#include <gtest/gtest.h>

#include "../userio/user_io_fixture.h"
#include "loopback_http_server.h"
#include "shell/custom_menu/custom_menu_store.h"

namespace shell_test {
namespace {

// This menu has one item, and its command has an even number of characters; the reload test shows
// that a command of odd length is refused.
const char* const kMenu =
    "<?xml version=\"1.0\"?>\n<content type=\"Quillon Custom Menu Items\">"
    "<menuitem><label>Status</label><command>0a1B</command></menuitem></content>\n";

class UserIoServicesTest : public UserIoFixture {
 protected:
  // The published menu is cleared before and after each test so that one test's menu never shows
  // up in the next. The test fails at once if the loopback server could not listen.
  void SetUp() override {
    ASSERT_TRUE(server.Listening());
    PublishCustomMenu({});
    WriteDefaultProduct();
  }
  void TearDown() override { PublishCustomMenu({}); }

  std::vector<std::string> MenuLabels() {
    std::vector<std::string> labels;
    for (const auto& item : *GetCustomMenu()) labels.push_back(item.label);
    return labels;
  }
  // After start-up (which reads the configuration over the defaults).
  void UseServer() { settings.SetStringParam(OPTION_SERVER, server.Url("/")); }

  LoopbackHttpServer server;
};

TEST_F(UserIoServicesTest, CustomMenuLoadsAtStartUpAndOnReload) {
  dir.Write("menu.xml", kMenu);
  Start();
  EXPECT_EQ(MenuLabels(), std::vector<std::string>{"Status"});
  // The second file adds one item whose command has odd length, which is refused, and one item
  // that is kept; the third file is not well-formed.
  dir.Write("second.xml",
            "<content type=\"Quillon Custom Menu Items\"><menuitem><label>Reset</label>"
            "<command>abc</command></menuitem><menuitem><label>Ping</label>"
            "<command>01</command></menuitem></content>");
  dir.Write("broken.xml", "<content>&bogus;</content>");
  // This drops the messages that start-up sent to the main window, so only the reload's menu
  // rebuild is seen.
  mainWindow.TakeAll();
  PostToTarget<WM_RELOAD_CUSTOM_MENU>(PT_USER_IO);
  Flush();
  Flush();  // the log lines the reload posted to its own queue are written by now
  // The item from the start-up file stays first and Ping is added after it, while Reset is left
  // out.
  EXPECT_EQ(MenuLabels(), (std::vector<std::string>{"Status", "Ping"}));
  EXPECT_EQ(WindowMessages(), std::vector<std::uint32_t>{WM_REBUILD_CUSTOM_MENU});
  EXPECT_NE(LogText().find("] XML> Error: Unexpected token found\n"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("] XML> Error: Command 'abc' is not an even number of characters\n"), std::string::npos);
}

TEST_F(UserIoServicesTest, ScriptDownloadEndsDone) {
  Start();
  UseServer();
  server.Serve("/qlp/qlp_list.txt", {200, server.Url("/new.qlp") + "\r\n"});
  server.Serve("/new.qlp", {200, "product New {}\r\n"});
  // A wParam of 1 asks for a script download, which ends in a status line. The 0 used below asks
  // for a user's download, which ends in a box or in the product list.
  PostToTarget<WM_DOWNLOAD_PRODUCT_FILES>(PT_USER_IO, 1);
  EXPECT_TRUE(WaitForStatus("DONE \"Processing Complete\""));
  EXPECT_EQ(dir.Read("new.qlp"), "product New {}\n");
  EXPECT_NE(LogText().find("] Saving remote file " + server.Url("/new.qlp") + " as new.qlp\n"), std::string::npos);
}

TEST_F(UserIoServicesTest, ScriptDownloadFailureEndsErrorWithTheLine) {
  Start();
  UseServer();
  PostToTarget<WM_DOWNLOAD_PRODUCT_FILES>(PT_USER_IO, 1);
  EXPECT_TRUE(
      WaitForStatus("ERROR \"Error> Unable to download the latest QLPs from server\r\n" + server.Url("/") + "\""));
}

TEST_F(UserIoServicesTest, UserDownloadFailureSelectsTheProductAgainAndShowsTheLine) {
  Start();
  UseServer();
  mainWindow.TakeAll();
  PostToTarget<WM_DOWNLOAD_PRODUCT_FILES>(PT_USER_IO, 0);
  ASSERT_TRUE(prompts->WaitForPrompts(1, kDeadline));
  EXPECT_EQ(prompts->Prompts()[0].text, "Error> Unable to download the latest QLPs from server\r\n" + server.Url("/"));
  Flush();
  // The selection went through the user-I/O thread again, which rebuilds the menu after it.
  EXPECT_EQ(WindowMessages(), std::vector<std::uint32_t>{WM_REBUILD_CUSTOM_MENU});
  // After the reselection, the product option still names the same file.
  EXPECT_EQ(settings.GetStringParam(OPTION_PRODUCT_FILE), "Quor_Plover.qlp");
}

TEST_F(UserIoServicesTest, UserDownloadSuccessOpensTheProductList) {
  Start();
  UseServer();
  // An empty list counts as a success with nothing to save.
  server.Serve("/qlp/qlp_list.txt", {200, ""});
  mainWindow.TakeAll();
  PostToTarget<WM_DOWNLOAD_PRODUCT_FILES>(PT_USER_IO, 0);
  ASSERT_TRUE(mainWindow.Wait(WM_SHOW_PRODUCT_LIST).has_value());
  EXPECT_TRUE(prompts->Prompts().empty());
}

}  // namespace
}  // namespace shell_test
