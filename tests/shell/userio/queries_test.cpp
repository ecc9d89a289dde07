/*
 * Tests the user-I/O thread's queries (file lists, product tags, flash details, the current
 * directory, delete) and its set, save and restore of options. Query sends one query and returns
 * the reply text; an empty result means a reply with no text. Set, save and restore reply to the
 * preprocessing thread with 1 or 0 in wParam, and they write the config file. SetUp adds a second
 * product file, two S19 files whose names differ in case, and a folder named like one.
 */
#include <gtest/gtest.h>

#include "engine/core/job_request.h"
#include "shell/config/set_option_tokens.h"
#include "user_io_fixture.h"

namespace shell_test {
namespace {

class QueriesTest : public UserIoFixture {
 protected:
  void SetUp() override {
    WriteDefaultProduct();
    dir.Write("other.qlp", "product RADIO_Z { processor Bisel; }\n");
    dir.Write("image.s19", "S0");
    dir.Write("Image2.S19", "S0");
    // A folder whose name matches *.s19, so listings must tell it apart from a file.
    std::filesystem::create_directory(dir.File("sub.s19"));
    Start();
  }
  // Waits on the preprocessing thread's queue for that reply and returns its wParam; returns -1
  // and marks the test failed if none comes.
  int Reply(std::uint32_t number) {
    auto reply = preprocessing.Wait(number);
    if (!reply) {
      ADD_FAILURE() << "no reply";
      return -1;
    }
    return static_cast<int>(reply->wParam);
  }
};

// "Image2.S19" matches "*.s19" despite case, each name is quoted, and the folder gets a trailing
// slash. A pattern that matches nothing gives "".
TEST_F(QueriesTest, ListFilesMatchesWithoutRegardToCaseAndMarksFolders) {
  EXPECT_EQ(Query(QUERY_LIST_FILES, "*.s19"), " \"Image2.S19\"  \"image.s19\"  \"sub.s19/\" ");
  EXPECT_EQ(Query(QUERY_LIST_FILES, "nothing*"), "");
}

TEST_F(QueriesTest, ListFilesWithoutPatternListsEverything) {
  const std::string all = Query(QUERY_LIST_FILES);
  for (const char* name : {"\"Quor_Plover.qlp\"", "\"other.qlp\"", "\"sub.s19/\"", "\"Vexa20 Flash.cfg\""}) {
    EXPECT_NE(all.find(name), std::string::npos) << name;
  }
  // The directory's own "." entry is not listed.
  EXPECT_EQ(all.find("\".\""), std::string::npos);
}

// Tags are read from every product file, with RADIO_Z from other.qlp last.
TEST_F(QueriesTest, ProductTagsOfEveryProductFileInFileOrder) {
  EXPECT_EQ(Query(QUERY_LIST_PRODUCT_TAGS), " \"Vexa_Series\"  \"RADIO_B\"  \"RADIO_C\"  \"RADIO_Z\" ");
}

TEST_F(QueriesTest, FlashDetailsOfTheCurrentProduct) {
  EXPECT_EQ(Query(QUERY_FLASH_DETAILS),
            " \"address=0x0, sector_size=0x2000, num_sectors=8, type=CODE\" "
            " \"address=0x10000, sector_size=0x10000, num_sectors=2, type=DATA\" ");
}

// A directory argument changes the directory and replies "". "default" returns to the starting
// directory, which the log shows to be dir.Dir(). A missing directory is only logged as an error.
TEST_F(QueriesTest, DirectoryQueryAnswersAndChanges) {
  const std::string start = std::filesystem::current_path().string();
  EXPECT_EQ(Query(QUERY_DIRECTORY), "\"" + start + "\"");
  EXPECT_EQ(Query(QUERY_DIRECTORY, dir.File("sub.s19")), "");
  EXPECT_EQ(Query(QUERY_DIRECTORY), "\"" + dir.File("sub.s19") + "\"");
  EXPECT_EQ(Query(QUERY_DIRECTORY, "default"), "");
  EXPECT_EQ(Query(QUERY_DIRECTORY), "\"" + start + "\"");
  EXPECT_EQ(Query(QUERY_DIRECTORY, dir.File("missing")), "");
  Flush();
  const std::string log = LogText();
  EXPECT_NE(log.find("Changing the Windows current working directory to " + dir.File("sub.s19")), std::string::npos);
  EXPECT_NE(log.find("Changing the Windows current working directory to " + dir.Dir()), std::string::npos);
  EXPECT_NE(log.find("Error> Unable to change to directory, " + dir.File("missing")), std::string::npos);
}

// Delete replies at once and queues a job with no device, carrying the file name as a string
// payload.
TEST_F(QueriesTest, DeleteQueuesADeviceIndependentJob) {
  EXPECT_EQ(Query(QUERY_DELETE, "old.s19"), "");
  auto job = core.Wait(WM_QUEUE_JOB);
  ASSERT_TRUE(job);
  auto request = job->Take<WM_QUEUE_JOB>();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->jobCode, WM_DELETE_FILE);
  EXPECT_EQ(request->device, DEVICE_INDEPENDENT);
  const std::string* name = request->payload.Get<std::string>();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, "old.s19");
}

// The third field asks for no reply, yet a reply still comes, with no payload and wParam 0.
TEST_F(QueriesTest, AQueryWithoutWantedReplyStillRepliesWithNothing) {
  PostToTarget<WM_QUERY>(PT_USER_IO, std::make_unique<QueryRequest>(QueryRequest{QUERY_STATUS, PT_REMOTE_IO, 0, ""}));
  auto reply = asker.Wait(WM_QUERY_REPLY);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->HasPayload());
  EXPECT_EQ(reply->wParam, 0u);
}

// An accepted option replies 1 and is written to the file. The serial_port line with an extra
// token "x" replies 0 and leaves the setting at 3.
TEST_F(QueriesTest, SetRepliesToThePreprocessingThreadAndWritesTheFile) {
  PostToTarget<WM_SET_OPTION>(PT_USER_IO, std::make_unique<SetOptionTokens>(SetOptionTokens{"data_rate", "230400"}));
  EXPECT_EQ(Reply(WM_SET_OPTION_REPLY), 1);
  EXPECT_NE(dir.Read("Vexa20 Flash.cfg").find("data_rate=1\n"), std::string::npos);
  PostToTarget<WM_SET_OPTION>(PT_USER_IO,
                              std::make_unique<SetOptionTokens>(SetOptionTokens{"serial_port", "com4", "x"}));
  EXPECT_EQ(Reply(WM_SET_OPTION_REPLY), 0);
  EXPECT_EQ(settings.GetIntParam(OPTION_SERIAL_PORT), 3);
  EXPECT_NE(dir.Read("Vexa20 Flash.cfg").find("serial_port=0\n"), std::string::npos);
}

TEST_F(QueriesTest, SetProductMapLoadsTheProductAndTellsTheWindow) {
  // Earlier window messages are drained so that only this option's messages are compared.
  mainWindow.TakeAll();
  PostToTarget<WM_SET_OPTION>(PT_USER_IO,
                              std::make_unique<SetOptionTokens>(SetOptionTokens{"flash_product_map", "RADIO_Z"}));
  EXPECT_EQ(Reply(WM_SET_OPTION_REPLY), 1);
  // Choosing the map RADIO_Z switches the product file to the one that declares it, and the window
  // is told exactly once.
  EXPECT_EQ(settings.GetStringParam(OPTION_PRODUCT_FILE), "other.qlp");
  EXPECT_EQ(Query(QUERY_FLASH_DETAILS), "");  // RADIO_Z has no flash part
  EXPECT_EQ(WindowMessages(), std::vector<std::uint32_t>{WM_SELECT_PRODUCT});
}

// With nothing saved, restore brings back the start-up value 4000 and writes it to the file.
TEST_F(QueriesTest, RestoreBeforeAnySaveGivesBackTheStartUpOptions) {
  settings.SetIntParam(OPTION_REMOTE_PORT, 5001);
  PostToTarget<WM_RESTORE_OPTIONS>(PT_USER_IO);
  EXPECT_EQ(Reply(WM_RESTORE_OPTIONS_REPLY), 1);
  EXPECT_EQ(settings.GetIntParam(OPTION_REMOTE_PORT), 4000);
  EXPECT_NE(dir.Read("Vexa20 Flash.cfg").find("remote_port=4000\n"), std::string::npos);
}

// Save keeps 5001, so the restore after setting 5002 gives 5001 back.
TEST_F(QueriesTest, SaveThenRestore) {
  settings.SetIntParam(OPTION_REMOTE_PORT, 5001);
  PostToTarget<WM_SAVE_OPTIONS>(PT_USER_IO);
  EXPECT_EQ(Reply(WM_SAVE_OPTIONS_REPLY), 1);
  settings.SetIntParam(OPTION_REMOTE_PORT, 5002);
  PostToTarget<WM_RESTORE_OPTIONS>(PT_USER_IO);
  EXPECT_EQ(Reply(WM_RESTORE_OPTIONS_REPLY), 1);
  EXPECT_EQ(settings.GetIntParam(OPTION_REMOTE_PORT), 5001);
}

TEST_F(QueriesTest, ARestoreWhoseWriteFailsRepliesZero) {
  std::filesystem::remove(dir.File("Vexa20 Flash.cfg"));
  // A folder takes the config file's name, so the write fails and restore replies 0.
  std::filesystem::create_directory(dir.File("Vexa20 Flash.cfg"));
  PostToTarget<WM_RESTORE_OPTIONS>(PT_USER_IO);
  EXPECT_EQ(Reply(WM_RESTORE_OPTIONS_REPLY), 0);
}

}  // namespace
}  // namespace shell_test
