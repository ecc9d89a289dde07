// The remote-control protocol as a client sees it, through the program's
// threads: the remote-I/O thread (resumed by the user-I/O thread at
// start-up, with the configured port and enable option), the pre-processing
// thread running the script interpreter, and the user-I/O thread that
// answers the queries, keeps the run status and writes the log.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../support/shell_test_support.h"
#include "engine/core/app_settings.h"
#include "engine/core/job_request.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/status_report.h"
#include "platform/tcp_socket.h"
#include "platform/worker_thread.h"
#include "shell/preproc/preprocessing_thread.h"
#include "shell/prompt/scripted_prompt_service.h"
#include "shell/remote/remote_io_thread.h"
#include "shell/script/query_request.h"
#include "shell/script/script_runner.h"
#include "shell/userio/user_io_thread.h"

namespace {

using namespace shell_test;

// Product file text, written as Quor_Plover.qlp and named in the configuration: one 128K flash
// with a CODE partition of two 64K sectors. Its tag Vexa_Series is what LIST_PRODUCT_TAGS later
// answers.
constexpr const char* kProduct =
    "product Vexa_Series\n{\n    processor Harrow;\n    flash main size = 128K type = nor vendor = Intel\n    {\n"
    "        address = 0, sector_size = 64K, num_sectors = 2, type = CODE;\n    }\n}\n";

class RemoteProtocolTest : public ::testing::Test {
 protected:
  // A port that nothing listens on right now (the configuration needs one
  // from 1 to 65535).
  static std::uint16_t FreePort() {
    // Listening on port 0 lets the system pick a port. That port is written into the configuration
    // for the remote-I/O thread, so it stays free only as long as nothing else takes it in
    // between.
    int error = 0;
    auto probe = platform::TcpListener::Listen(0, 1, &error);
    return probe.Port();
  }
  // Settings are saved first so TearDown can restore them. The configuration file must exist
  // before the user-I/O thread is created, and each target is set before its thread starts, so a
  // message posted during start-up has somewhere to go.
  void SetUp() override {
    saved_ = GetAppSettings().CopyParams();
    dir_.Write("Quor_Plover.qlp", kProduct);
    dir_.Write("image one.s19", "S00600004844521B\n");
    // enableRemote_ is read here, after any derived fixture's constructor has run, so
    // RemoteDisabledProtocolTest writes enable_remote_control=0. port_ is assigned inside the
    // expression so the later port check compares against the same value.
    dir_.Write("Vexa20 Flash.cfg", "comm_protocol=0\nremote_port=" + std::to_string(port_ = FreePort()) +
                                       "\nenable_remote_control=" + std::to_string(enableRemote_) +
                                       "\nflash_product_file=Quor_Plover.qlp\nflash_product_tag=Vexa_Series\n"
                                       "current_working_directory=" +
                                       dir_.Dir() + "\n");
    PreprocessingServices services;
    services.scriptRunner = MakeScriptRunnerFactory();
    preprocessing_ = std::make_unique<CPreProcessingThread>(std::move(services));
    SetTargetThread(PT_PREPROCESSING, preprocessing_->Id());
    ASSERT_TRUE(preprocessing_->Create());
    remote_ = std::make_unique<CRemoteIOThread>();
    SetTargetThread(PT_REMOTE_IO, remote_->Id());
    // Created with true, the remote-I/O thread waits until the user-I/O thread calls the
    // resumeRemoteIo seam during its own start-up.
    ASSERT_TRUE(remote_->Create(true));
    UserIoSeams seams;
    seams.prompts = std::make_shared<CScriptedShellPromptService>();
    seams.resumeRemoteIo = [this] { return remote_->Resume(); };
    userIo_ = std::make_unique<CUserIOThread>(GetAppSettings(), seams);
    SetTargetThread(PT_USER_IO, userIo_->Id());
    ASSERT_TRUE(userIo_->Create());
    // ListeningPort stays 0 until the remote thread listens. The loop yields until then or until
    // kDeadline, and the assertion that follows catches a timeout.
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (remote_->ListeningPort() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    ASSERT_EQ(remote_->ListeningPort(), port_);  // the configured port, read after the configuration
    int error = 0;
    // The client connects over loopback; a failed connection prints the platform error code.
    client_ = platform::ConnectTcp("127.0.0.1", remote_->ListeningPort(), std::chrono::seconds(10), &error);
    ASSERT_TRUE(client_.Valid()) << error;
  }
  // The client is closed before the threads stop, and each thread is sent WM_QUIT_THREAD and
  // joined. The targets are then cleared so no later test posts to a stopped thread, and the
  // settings and peer-connected flag are put back.
  void TearDown() override {
    client_.Close();
    for (auto* thread : {static_cast<platform::WorkerThread*>(remote_.get()),
                         static_cast<platform::WorkerThread*>(preprocessing_.get()),
                         static_cast<platform::WorkerThread*>(userIo_.get())}) {
      // A failed assertion in SetUp can leave later threads unmade, so null entries are skipped.
      if (!thread) continue;
      thread->Post(WM_QUIT_THREAD);
      thread->Join();
    }
    for (std::int32_t target : {PT_PREPROCESSING, PT_REMOTE_IO, PT_USER_IO})
      SetTargetThread(target, platform::kNoHandle);
    GetAppSettings().SetAllParams(saved_);
    GetAppSettings().SetAppInt(APP_INT_REMOTE_PEER_CONNECTED, 0);
  }

  void Send(const std::string& text) { ASSERT_TRUE(client_.SendAll(text.data(), text.size())); }
  // The next reply line with its line feed ("" when none came in time).
  std::string Reply() {
    std::string text;
    char c = 0;
    while (client_.Receive(&c, 1, kDeadline).status == platform::IoResult::Ok) {
      text.push_back(c);
      if (c == '\n') break;
    }
    return text;
  }
  // Only for commands that reply: for a silent one, Reply would wait the whole deadline and return
  // "".
  std::string Ask(const std::string& line) {
    Send(line);
    return Reply();
  }
  // Waits until the log file holds the text.
  bool LogHas(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (dir_.Read("Vexa20 Flash.log").find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The default 1 enables remote control; SetUp writes this value into the configuration.
  int enableRemote_ = 1;
  std::uint16_t port_ = 0;
  TempFolder dir_;
  // Declared after dir_, so the folder exists when it becomes the current directory.
  CurrentDirectory cwd_{dir_.Dir()};
  RecordingTarget mainWindow_{PT_MAIN_WINDOW};
  RecordingTarget core_{PT_CORE};
  CoreResetResponder coreReset_{core_};
  std::unique_ptr<CPreProcessingThread> preprocessing_;
  std::unique_ptr<CRemoteIOThread> remote_;
  std::unique_ptr<CUserIOThread> userIo_;
  platform::TcpSocket client_;
  // Copied at the start of SetUp and restored in TearDown, since the configuration and SET
  // commands change the shared settings.
  JobOptionValues saved_;
};

TEST_F(RemoteProtocolTest, StatusAnswersTheStartupStateAndTheConnectionIsLogged) {
  EXPECT_EQ(Ask("STATUS\n"), "IDLE \"Startup\"\n");
  // The log names the client's own local port, not the listening port.
  EXPECT_TRUE(LogHas("Remote connection established with 127.0.0.1 on port " + std::to_string(client_.LocalPort())));
  EXPECT_TRUE(LogHas("Remote command: STATUS"));
  client_.Close();
  EXPECT_TRUE(LogHas("Connection closed with 127.0.0.1"));
}

TEST_F(RemoteProtocolTest, RemoteLinesQueueJobsWithoutAsking) {
  dir_.Write("run.qls", "# two jobs\nFLASH a.s19\nERASE ALL\n");
  Send("RUN_SCRIPT run.qls\n");
  // Accepted jobs are BUSY until the core reports them done (it never does here).
  EXPECT_EQ(Ask("STATUS\n"), "BUSY \"Job queued\"\n");
  std::vector<std::uint32_t> codes;
  // Core messages other than WM_QUEUE_JOB are skipped. The remote path queues jobs with
  // interactive 0, senderFlagA 0 and senderFlagB 1, the reverse of the flags FlashImageFile sets
  // for a local request.
  for (auto& m : core_.TakeAll()) {
    if (m.number != WM_QUEUE_JOB) continue;
    auto job = m.Take<WM_QUEUE_JOB>();
    codes.push_back(job->jobCode);
    EXPECT_EQ(job->interactive, 0);
    EXPECT_EQ(job->senderFlagA, 0);
    EXPECT_EQ(job->senderFlagB, 1);
  }
  // Jobs arrive in the script's line order, and the comment line queues nothing.
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{WM_FLASH, WM_ERASE}));
  EXPECT_TRUE(LogHas("Script command: FLASH a.s19"));
}

TEST_F(RemoteProtocolTest, AnErrorStaysUntilStatusReset) {
  Send("\n");  // an empty line: no reply, an error
  // rfind at position 0 is a starts-with test; only the status word is checked, since the error
  // text is not fixed here.
  EXPECT_EQ(Ask("STATUS\n").rfind("ERROR \"", 0), 0u);
  EXPECT_TRUE(LogHas("Error> command string empty"));
  Send("FLASH\r\n");
  // A lower-case status is answered the same way.
  const std::string error = Ask("status\n");
  EXPECT_EQ(error.rfind("ERROR \"", 0), 0u) << error;
  // Asking again returns the same line, so a STATUS query does not clear an ERROR.
  EXPECT_EQ(Ask("STATUS\n"), error);
  // Two lines failed on no device: they are held as one failure that counts
  // the later one, and the reset after the reply that showed both clears it.
  EXPECT_NE(error.find(" (and 1 more)\"\n"), std::string::npos) << error;
  // STATUS RESET answers with the new IDLE state, and later queries keep it.
  EXPECT_EQ(Ask("STATUS RESET\n"), "IDLE \"Status reset to idle\"\n");
  EXPECT_EQ(Ask("STATUS\n"), "IDLE \"Status reset to idle\"\n");
  // The reset also posts WM_RESET_ALL_ROWS to the main window.
  auto reset = mainWindow_.Wait(WM_RESET_ALL_ROWS);
  EXPECT_TRUE(reset);
}

TEST_F(RemoteProtocolTest, QueriesAnswerOneLineEach) {
  // Each matching name is quoted between spaces; with no match the reply is a bare line feed.
  EXPECT_EQ(Ask("LIST_FILES *.qlp\n"), " \"Quor_Plover.qlp\" \n");
  EXPECT_EQ(Ask("LIST_FILES *.nothing\n"), "\n");
  EXPECT_EQ(Ask("LIST_PRODUCT_TAGS\n"), " \"Vexa_Series\" \n");
  std::string here = dir_.Dir();
  // dir_.Dir() ends in a separator, which the DIRECTORY reply leaves off.
  here.pop_back();
  EXPECT_EQ(Ask("DIRECTORY\n"), "\"" + here + "\"\n");
  // Commands without an answer send nothing: the next reply is STATUS's.
  Send("DIRECTORY DEFAULT\n");
  EXPECT_EQ(Ask("STATUS\n"), "IDLE \"Startup\"\n");
}

TEST_F(RemoteProtocolTest, FlashpackQueriesBeforeAnExtractAnswerTheErrorAndSetError) {
  // The reply is the error text in quotes, and the same failure also leaves the status at ERROR.
  EXPECT_EQ(Ask("FLASHPACK_GET_STATS\n"), "\"Error> Flashpacks not extracted\"\n");
  EXPECT_EQ(Ask("STATUS\n").rfind("ERROR \"", 0), 0u);
}

TEST_F(RemoteProtocolTest, SetChangesTheOptionsAndABadSetIsAnError) {
  // TRUE is stored as 1. SET sends no reply, so the next line read is STATUS's answer.
  Send("SET auto_erase_flash TRUE\n");
  EXPECT_EQ(Ask("STATUS\n"), "IDLE \"Startup\"\n");
  EXPECT_EQ(GetAppSettings().GetIntParam(OPTION_AUTO_ERASE_FLASH), 1);
  Send("SET no_such_option 1\n");
  EXPECT_EQ(Ask("STATUS\n").rfind("ERROR \"", 0), 0u);
}

TEST_F(RemoteProtocolTest, TransferFileRepliesOkAtOnce) {
  int error = 0;
  auto listener = platform::TcpListener::Listen(0, 1, &error);
  ASSERT_TRUE(listener.Valid());
  // The name is quoted because of its space. OK comes back at once, and the program then connects
  // to the given port to send the file.
  EXPECT_EQ(Ask("TRANSFER_FILE \"image one.s19\" " + std::to_string(listener.Port()) + " DOWNLOAD NOW\n"), "OK\n");
  platform::SocketWaitSet wait;
  ASSERT_EQ(wait.WaitReadable({&listener}, kDeadline).size(), 1u);
  auto transfer = listener.Accept(&error);
  ASSERT_TRUE(transfer);
  std::string bytes;
  char buffer[256];
  // Reads until the program closes the connection or the deadline passes.
  for (;;) {
    auto got = transfer->Receive(buffer, sizeof buffer, kDeadline);
    if (got.status != platform::IoResult::Ok) break;
    bytes.append(buffer, got.count);
  }
  const std::string file = "S00600004844521B\n";
  // The stream is a four-byte length, high byte first, then the file: here 0, 0, 0, 17 followed by
  // the 17 bytes. Since the test builds only the lowest length byte, this check holds only for
  // files under 256 bytes.
  EXPECT_EQ(bytes, std::string("\0\0\0", 3) + static_cast<char>(file.size()) + file);
  EXPECT_TRUE(LogHas("Download complete for image one.s19, " + std::to_string(file.size()) + " bytes transferred"));
}

// Sets enableRemote_ in the constructor, which runs before SetUp writes the configuration.
class RemoteDisabledProtocolTest : public RemoteProtocolTest {
 protected:
  RemoteDisabledProtocolTest() { enableRemote_ = 0; }
};

TEST_F(RemoteDisabledProtocolTest, TheClientIsLoggedAndClosedWithoutAnyData) {
  char c;
  // The listener still accepts the connection, then closes it without sending a byte.
  EXPECT_EQ(client_.Receive(&c, 1, kDeadline).status, platform::IoResult::Closed);
  EXPECT_TRUE(LogHas("Error> Remote control is disabled. Remote connection with 127.0.0.1 terminated"));
}

}  // namespace
