// The product-file download against a real HTTP server on loopback.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "download_fixture.h"
#include "engine/core/messages.h"
#include "engine/core/prompt_request.h"
#include "engine/core/run_event.h"
#include "engine/core/status_report.h"
#include "platform/tcp_socket.h"
#include "shell/download/product_download.h"
#include "shell/download/remote_text.h"

namespace {

using Lines = std::vector<std::string>;

// Adds helpers that build the expected log lines from settings_.server at the moment they are
// called, so a test that points settings_ elsewhere before the download still gets matching text.
class ProductDownloadTest : public DownloadTest {
 protected:
  // The one message the user-I/O queue holds, as {number, state, text} for
  // a status report.
  void ExpectStatus(StatusReportState state, const std::string& text) {
    // TryGet removes the message, so with the Empty checks below this asserts that the user-I/O
    // queue held exactly one message and the main window's queue held none.
    auto message = userIo_.queue().TryGet();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->number, WM_RUN_EVENT);
    auto report = message->Take<WM_RUN_EVENT>();
    ASSERT_NE(report, nullptr);
    // A done state must arrive as DownloadSucceeded and every other state as LineFailed.
    EXPECT_EQ(report->kind, state == STATUS_DONE ? RunEventKind::DownloadSucceeded : RunEventKind::LineFailed);
    // A done report must carry empty text whatever text is passed in; only a failure's text is
    // compared, which is why the failing tests pass an empty string.
    EXPECT_EQ(report->text, state == STATUS_DONE ? std::string() : text);
    EXPECT_TRUE(userIo_.queue().Empty());
    EXPECT_TRUE(mainWindow_.queue().Empty());
  }
  // In the log the failure message and the server are joined by a space; the user-I/O tests expect
  // the same words joined by CR LF in the box and status text.
  std::string FailureLine() const {
    return "Error> Unable to download the latest QLPs from server. " + settings_.server;
  }
  std::string StartLine() const { return "Downloading the latest QLP files from " + settings_.server; }
  // This is plain concatenation, so it matches only while settings_.server has no trailing slash;
  // the trailing-slash test checks the requested path instead.
  std::string ListAddress() const { return settings_.server + "/qlp/qlp_list.txt"; }
  std::string UnableToFetch(const std::string& address, const std::string& why) const {
    return "Error> Unable to fetch " + address + ": " + why;
  }
};

// Each local name is the text after the last slash of the listed address, whatever directory it
// sits in, and an existing file of that name is replaced.
TEST_F(ProductDownloadTest, TwoFilesSavedInListOrderReplacingOlderCopies) {
  WriteLocal("alpha.qlp", "old alpha\n");
  WriteLocal("beta.qlp", "old beta\n");
  const std::string alpha = server_.Url("/files/alpha.qlp");
  const std::string beta = server_.Url("/other/dir/beta.qlp");
  ServeList(alpha + "\n" + beta + "\n");
  server_.Serve("/files/alpha.qlp", {200, "PRODUCT alpha\r\n{\r\n}"});
  server_.Serve("/other/dir/beta.qlp", {200, "PRODUCT beta\n"});

  // false marks a download the user started; on success the reselection callback must not run.
  OnDownloadProductFiles(settings_, false, [] { FAIL() << "no reselection after success"; });

  EXPECT_EQ(log_, (Lines{StartLine(), "Saving remote file " + alpha + " as alpha.qlp",
                         "Saving remote file " + beta + " as beta.qlp"}));
  // The served body uses CR LF and has no final line end, so "PRODUCT alpha\r\n{\r\n}" is saved
  // with LF endings and a final LF added: "PRODUCT alpha\n{\n}\n".
  EXPECT_EQ(ReadLocal("alpha.qlp"), "PRODUCT alpha\n{\n}\n");
  EXPECT_EQ(ReadLocal("beta.qlp"), "PRODUCT beta\n");
  EXPECT_EQ(RequestedPaths(), (Lines{"/qlp/qlp_list.txt", "/files/alpha.qlp", "/other/dir/beta.qlp"}));
  EXPECT_EQ(FolderEntries(), (Lines{"alpha.qlp", "beta.qlp"}));
  // From the user: the main window opens the product list.
  auto message = mainWindow_.queue().TryGet();
  ASSERT_TRUE(message.has_value());
  // A download the user started ends by asking the main window for the product list, and it posts
  // nothing to the user-I/O queue.
  EXPECT_EQ(message->number, WM_SHOW_PRODUCT_LIST);
  EXPECT_TRUE(userIo_.queue().Empty());
}

TEST_F(ProductDownloadTest, RequestsAskForAFreshCopy) {
  ServeList("");
  EXPECT_TRUE(DownloadProductFiles(settings_));
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Headers are recorded as raw lines, so the check is a substring search, and the whole block is
  // printed on failure.
  EXPECT_NE(requests[0].headers.find("Cache-Control: no-cache"), std::string::npos) << requests[0].headers;
  EXPECT_NE(requests[0].headers.find("Pragma: no-cache"), std::string::npos) << requests[0].headers;
}

TEST_F(ProductDownloadTest, ScriptSuccessReportsDone) {
  ServeList(server_.Url("/a.qlp"));  // a last line without a line end
  server_.Serve("/a.qlp", {200, ""});
  // true marks a script download: the result goes to the user-I/O queue as a status report, and no
  // callback is given.
  OnDownloadProductFiles(settings_, true, nullptr);
  // An empty body is saved as an empty file, because no line end is added when there is no text.
  EXPECT_EQ(ReadLocal("a.qlp"), "");
  ExpectStatus(STATUS_DONE, "Processing Complete");
}

TEST_F(ProductDownloadTest, BaseWithTrailingSlashesGivesTheSameListAddress) {
  settings_.server = server_.Url("") + "///";
  ServeList("");
  EXPECT_TRUE(DownloadProductFiles(settings_));
  EXPECT_EQ(RequestedPaths(), Lines{"/qlp/qlp_list.txt"});
}

TEST_F(ProductDownloadTest, ListNotFoundWritesNothingAndScriptGetsError) {
  // Nothing is served, so the list request gets the server's 404 and the download stops before it
  // writes anything.
  OnDownloadProductFiles(settings_, true, nullptr);
  EXPECT_EQ(log_, (Lines{StartLine(), UnableToFetch(ListAddress(), "the server answered 404"), FailureLine()}));
  EXPECT_TRUE(FolderEntries().empty());
  ExpectStatus(STATUS_ERROR, "");
}

TEST_F(ProductDownloadTest, FailureFromTheUserReselectsTheProductThenShowsTheErrorBox) {
  int reselected = 0;
  // The callback checks the log at the moment it runs, so this test also fixes the order: first
  // the failure line, then the reselection, then the error box.
  OnDownloadProductFiles(settings_, false, [&] {
    EXPECT_EQ(log_.back(), FailureLine());  // the line is logged before the box is asked for
    ++reselected;
  });
  EXPECT_EQ(reselected, 1);
  auto message = userIo_.queue().TryGet();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->number, WM_USER_PROMPT);
  auto prompt = message->Take<WM_USER_PROMPT>();
  ASSERT_NE(prompt, nullptr);
  // The box is an error prompt whose reply target is the user-I/O thread, and it asks for no
  // reply.
  EXPECT_EQ(prompt->kind, PROMPT_ERROR);
  EXPECT_EQ(prompt->replyTarget, PT_USER_IO);
  EXPECT_EQ(prompt->wantReply, 0);
  EXPECT_TRUE(userIo_.queue().Empty());
  EXPECT_TRUE(mainWindow_.queue().Empty());
}

// Files are saved one by one. A failure part way through leaves the earlier file new and leaves
// the failing file as it was.
TEST_F(ProductDownloadTest, ServerErrorOnSecondFileKeepsTheFirstAndTheOldSecond) {
  WriteLocal("second.qlp", "old second\n");
  ServeList(server_.Url("/first.qlp") + "\n" + server_.Url("/second.qlp") + "\n");
  server_.Serve("/first.qlp", {200, "new first\n"});
  server_.Serve("/second.qlp", {500, "broken"});
  OnDownloadProductFiles(settings_, true, nullptr);
  EXPECT_EQ(ReadLocal("first.qlp"), "new first\n");
  EXPECT_EQ(ReadLocal("second.qlp"), "old second\n");
  EXPECT_EQ(log_, (Lines{StartLine(), "Saving remote file " + server_.Url("/first.qlp") + " as first.qlp",
                         UnableToFetch(server_.Url("/second.qlp"), "the server answered 500"), FailureLine()}));
  ExpectStatus(STATUS_ERROR, "");
}

TEST_F(ProductDownloadTest, ConnectionRefusedFails) {
  // UnusedPort binds a port and then releases it, so the connection is refused rather than left
  // waiting.
  settings_.server = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::UnusedPort());
  OnDownloadProductFiles(settings_, true, nullptr);
  ASSERT_EQ(log_.size(), 3u);
  EXPECT_EQ(log_[0], StartLine());
  // The reason is libcurl's own text.
  EXPECT_EQ(log_[1].rfind(UnableToFetch(ListAddress(), ""), 0), 0u) << log_[1];
  // Searching for "onnect" matches either capitalisation of the word without depending on the rest
  // of libcurl's wording.
  EXPECT_NE(log_[1].find("onnect"), std::string::npos) << log_[1];
  EXPECT_EQ(log_[2], FailureLine());
  ExpectStatus(STATUS_ERROR, "");
}

// A server that takes the connection and never answers (a firewall, a dead
// proxy) is given up once nothing has come for the stall bound.
TEST_F(ProductDownloadTest, AServerThatNeverAnswersIsGivenUpWithTheReason) {
  int error = 0;
  // Port 0 lets the system choose the port. Nothing in the test reads from this socket or answers
  // on it, so the client waits for a reply that never comes.
  platform::TcpListener silent = platform::TcpListener::Listen(0, 8, &error, "127.0.0.1");
  ASSERT_TRUE(silent.Valid()) << error;
  settings_.server = "http://127.0.0.1:" + std::to_string(silent.Port());
  // With a one-second stall bound the download gives up quickly. The 15 s check below only guards
  // against waiting without any bound, and the reason names the bound: "no answer for 1 s".
  settings_.http.stallSeconds = 1;
  const auto began = std::chrono::steady_clock::now();
  OnDownloadProductFiles(settings_, true, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15));
  EXPECT_EQ(log_, (Lines{StartLine(), UnableToFetch(ListAddress(), "no answer for 1 s"), FailureLine()}));
  ExpectStatus(STATUS_ERROR, "");
}

TEST_F(ProductDownloadTest, RedirectsAreFollowedToTheirAnswer) {
  // The list answers with a redirect that has a relative Location, and the file answers with one
  // that has an absolute Location. Both are followed, and every hop is requested in turn.
  server_.Serve("/qlp/qlp_list.txt", {302, "moved", "/real/list.txt"});
  server_.Serve("/real/list.txt", {200, server_.Url("/short/name.qlp") + "\n"});
  server_.Serve("/short/name.qlp", {301, "redirect body", server_.Url("/long/name.qlp")});
  server_.Serve("/long/name.qlp", {200, "the real file\n"});
  EXPECT_TRUE(DownloadProductFiles(settings_));
  // The saved content is the body at the end of the redirect chain, not the redirect's own body.
  EXPECT_EQ(ReadLocal("name.qlp"), "the real file\n");
  EXPECT_EQ(RequestedPaths(), (Lines{"/qlp/qlp_list.txt", "/real/list.txt", "/short/name.qlp", "/long/name.qlp"}));
}

TEST_F(ProductDownloadTest, CrLfListWithBlankLinesNamesFilesWithoutCarriageReturns) {
  // The list uses CR LF line ends and has an empty line between entries. The empty line names no
  // file and is skipped, and no carriage return ends up in either name.
  ServeList(server_.Url("/one.qlp") + "\r\n\r\n" + server_.Url("/two.qlp") + "\r\n");
  server_.Serve("/one.qlp", {200, "1\r\n"});
  server_.Serve("/two.qlp", {200, "2\r\n"});
  EXPECT_TRUE(DownloadProductFiles(settings_));
  EXPECT_EQ(FolderEntries(), (Lines{"one.qlp", "two.qlp"}));
  EXPECT_EQ(ReadLocal("two.qlp"), "2\n");
}

TEST_F(ProductDownloadTest, InterruptedTransferLeavesTheOldCopyIntact) {
  WriteLocal("keep.qlp", "working product\n");
  ServeList(server_.Url("/keep.qlp") + "\n");
  // All 5001 body bytes are announced, but the connection closes after 1000. The client therefore
  // sees a short body and must treat the file as failed.
  HttpReply cut{200, std::string(5000, 'x') + "\n"};
  cut.cutAfter = 1000;
  server_.Serve("/keep.qlp", cut);
  OnDownloadProductFiles(settings_, true, nullptr);
  EXPECT_EQ(ReadLocal("keep.qlp"), "working product\n");
  EXPECT_EQ(FolderEntries(), Lines{"keep.qlp"});  // no temporary file left behind
  ExpectStatus(STATUS_ERROR, "");
}

TEST_F(ProductDownloadTest, StalledTransferIsAbandoned) {
  settings_.http.stallSeconds = 1;
  WriteLocal("slow.qlp", "old\n");
  HttpReply stall{200, std::string(100, 'y')};
  stall.cutAfter = 0;  // the status line and headers, then nothing
  // The server then holds the connection open, so only the one-second stall bound ends the
  // transfer; the result is RemoteFailed and the old file is kept.
  stall.stallAfterCut = true;
  server_.Serve("/slow.qlp", stall);
  EXPECT_EQ(SaveRemoteFile(settings_, server_.Url("/slow.qlp"), "slow.qlp"), SaveRemoteFileResult::RemoteFailed);
  EXPECT_EQ(ReadLocal("slow.qlp"), "old\n");
}

// A list line without a local name fails with its own line, before the
// server is asked for it and without the saving line.
TEST_F(ProductDownloadTest, ListedNamesThatNameNoFileFailTheDownload) {
  // Each address gives no file name: it ends in a slash, or in ".." or "." after the last slash.
  for (const char* line : {"/dir/", "/dir/..", "/."}) {
    // log_ is cleared for each case so that each case checks only its own lines;
    // DownloadProductFiles writes no start line of its own.
    log_.clear();
    ServeList(server_.Url(line) + "\n" + server_.Url("/after.qlp") + "\n");
    EXPECT_FALSE(DownloadProductFiles(settings_)) << line;
    EXPECT_EQ(log_, Lines{"Error> The list entry " + server_.Url(line) + " names no file to save"});
  }
  // Only the list is fetched each time, because the bad entry stops the download before /after.qlp
  // is asked for.
  EXPECT_EQ(RequestedPaths(), (Lines{"/qlp/qlp_list.txt", "/qlp/qlp_list.txt", "/qlp/qlp_list.txt"}));
  EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(ProductDownloadTest, SavingUnderNoNameAsksNothing) {
  server_.Serve("/f.qlp", {200, "x\n"});
  // An empty name, "." and ".." are each refused before any request, and each logs the same line
  // naming the address.
  for (const char* name : {"", ".", ".."}) {
    EXPECT_EQ(SaveRemoteFile(settings_, server_.Url("/f.qlp"), name), SaveRemoteFileResult::CreateFailed) << name;
  }
  EXPECT_TRUE(RequestedPaths().empty());
  EXPECT_EQ(log_, Lines(3, "Error> The list entry " + server_.Url("/f.qlp") + " names no file to save"));
}

TEST_F(ProductDownloadTest, AScriptDownloadWithANamelessEntryEndsInError) {
  ServeList(server_.Url("/dir/") + "\n");
  OnDownloadProductFiles(settings_, true, [] { FAIL() << "no reselection from a script"; });
  EXPECT_EQ(log_, (Lines{StartLine(), "Error> The list entry " + server_.Url("/dir/") + " names no file to save",
                         FailureLine()}));
  ExpectStatus(STATUS_ERROR, "");
}

TEST_F(ProductDownloadTest, ReadOnlyLocalFileIsNotReplaced) {
  WriteLocal("locked.qlp", "locked\n");
  // Once the file is made read-only, the save reports AccessDenied and the old content stays.
  ASSERT_EQ(::chmod((folder_ + "/locked.qlp").c_str(), 0444), 0);
  server_.Serve("/locked.qlp", {200, "new\n"});
  EXPECT_EQ(SaveRemoteFile(settings_, server_.Url("/locked.qlp"), "locked.qlp"), SaveRemoteFileResult::AccessDenied);
  EXPECT_EQ(ReadLocal("locked.qlp"), "locked\n");
}

TEST_F(ProductDownloadTest, MissingWorkingFolderCannotCreateTheFile) {
  settings_.workingDirectory = folder_ + "/absent/";
  server_.Serve("/f.qlp", {200, "x\n"});
  EXPECT_EQ(SaveRemoteFile(settings_, server_.Url("/f.qlp"), "f.qlp"), SaveRemoteFileResult::CreateFailed);
}

struct NameCase {
  const char* address;
  const char* name;  // null: refused
};

TEST(LocalFileName, AfterTheLastSlash) {
  // The name is whatever follows the last slash, and text without any slash is its own name. Only
  // an empty name, "." or ".." is refused, so "..c" is kept.
  const NameCase cases[] = {
      {"http://host/a/b.qlp", "b.qlp"}, {"b.qlp", "b.qlp"}, {"http://host/dir/", nullptr},  {"http://host/..", nullptr},
      {"http://host/.", nullptr},       {"", nullptr},      {"http://host/a.b/..c", "..c"},
  };
  for (const auto& c : cases) {
    const auto name = LocalFileName(c.address);
    if (c.name == nullptr) {
      EXPECT_FALSE(name.has_value()) << c.address;
    } else {
      EXPECT_EQ(name.value_or("<none>"), c.name) << c.address;
    }
  }
}

TEST(SplitTextLines, Table) {
  EXPECT_EQ(SplitTextLines(""), Lines{});
  EXPECT_EQ(SplitTextLines("a"), Lines{"a"});
  EXPECT_EQ(SplitTextLines("a\n"), Lines{"a"});
  EXPECT_EQ(SplitTextLines("a\r\nb\r\n"), (Lines{"a", "b"}));
  // A lone CR at the end also ends a line, and an empty line in the middle is kept here; the
  // download itself skips empty entries.
  EXPECT_EQ(SplitTextLines("a\n\nb\r"), (Lines{"a", "", "b"}));
}

TEST(LineNormaliser, CarriageReturnSplitAcrossPieces) {
  // A CR that ends one piece is held until the next piece arrives, so CR and then LF across two
  // pieces give a single LF. Finish then ends the unterminated "two" with a line end.
  LineNormaliser lines;
  std::string out = lines.Take("one\r");
  out += lines.Take("\ntwo");
  out += lines.Finish();
  EXPECT_EQ(out, "one\ntwo\n");
}

}  // namespace

#include "shell/download/download_from_settings.h"

namespace {

TEST_F(ProductDownloadTest, SettingsComeFromTheSharedSettingsAndLinesGoToTheUserIoThread) {
  // The download settings are taken from a shared settings object, using its working-directory
  // string and its server option.
  CAppSettings shared;
  shared.SetAppString(APP_STRING_WORKING_DIRECTORY, folder_ + "/");
  shared.SetStringParam(OPTION_SERVER, server_.Url("/"));
  ServeList(server_.Url("/p.qlp") + "\n");
  server_.Serve("/p.qlp", {200, "p\n"});
  OnDownloadProductFiles(DownloadSettingsFrom(shared), true, nullptr);
  EXPECT_EQ(ReadLocal("p.qlp"), "p\n");
  Lines lines;
  std::optional<platform::Message> message;
  // Log lines arrive as WM_LOG_LINE messages on the user-I/O queue. The loop stops at the first
  // message of another kind, which must be the run event that ends the script download.
  while ((message = userIo_.queue().TryGet()) && message->number == WM_LOG_LINE) {
    lines.push_back(*message->Take<WM_LOG_LINE>());
  }
  EXPECT_EQ(lines, (Lines{"Downloading the latest QLP files from " + server_.Url("/"),
                          "Saving remote file " + server_.Url("/p.qlp") + " as p.qlp"}));
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->number, WM_RUN_EVENT);
}

}  // namespace
