/*
 * Tests the online help dialog and the whole program from outside. While it lives, UrlCatcher is
 * the desktop handler for web addresses, so opening a page adds the address to opened instead of
 * starting a browser. The help tests check the dialog's first state, that closing only hides it,
 * the browser's inset, and that the error report prompt shows the dialog and opens one page with
 * the error text encoded in its query. The last test starts the built program headless with an id
 * and waits for its log line before ending it.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>

#include <QDesktopServices>
#include <QTextBrowser>
#include <QUrl>
#include <QtTest/QTest>

#include <cstdlib>

#include "../../shell/support/shell_test_support.h"
#include "shell/prompt/shell_prompt_service.h"
#include "shell/ui/help/error_report_action.h"
#include "shell/ui/help/online_help_window.h"
#include "shell/ui/prompt/qt_prompt_service.h"
#include "shell/userio/error_report_address.h"

// Catches the addresses that would open in the desktop's browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  UrlCatcher() {
    // The handler is given as a method name, so Open must stay a slot for the desktop services to
    // call it.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open");
  }
  ~UrlCatcher() override {
    // Unset on destruction, so a later test's address does not go to a destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }
  QList<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened << url; }
};

namespace {

TEST(OnlineHelp, StartsHiddenWithTheLocalHelp) {
  COnlineHelpDlg help;
  EXPECT_FALSE(help.isVisible());
  EXPECT_EQ(help.windowTitle(), "Quillon Online Help");
  EXPECT_TRUE(help.Browser()->toPlainText().contains("Quillon Online Help"));
}

TEST(OnlineHelp, WebAddressesOpenInTheDesktopBrowser) {
  UrlCatcher catcher;
  COnlineHelpDlg help;
  // The %26 must survive as it is, so an ampersand in the error text is not split off as a second
  // query parameter.
  help.Navigate(QUrl("http://support.quillon.invalid/error_report.html?error=a%26b"));
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened[0].toString(QUrl::FullyEncoded),
            "http://support.quillon.invalid/error_report.html?error=a%26b");
}

TEST(OnlineHelp, ClosingOnlyHidesTheWindow) {
  COnlineHelpDlg help;
  // QPointer turns null if the dialog is deleted, so it shows that closing did not destroy the
  // dialog.
  QPointer<COnlineHelpDlg> alive = &help;
  help.ShowWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
  help.close();
  EXPECT_FALSE(help.isVisible());
  help.ShowWindow();
  EXPECT_TRUE(help.isVisible());
  EXPECT_TRUE(alive);
  // Rejecting, like closing, leaves the dialog hidden but alive.
  help.reject();
  EXPECT_FALSE(help.isVisible());
}

TEST(OnlineHelp, TheBrowserFillsTheWindowLessItsInset) {
  COnlineHelpDlg help;
  help.resize(400, 300);
  help.ShowWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
  // At 400 by 300 the browser keeps one pixel on the left, right and bottom and two at the top:
  // 400 - 2 = 398 wide and 300 - 3 = 297 high.
  EXPECT_EQ(help.Browser()->geometry(), QRect(1, 2, 398, 297));
  help.hide();
}

TEST(OnlineHelp, TheErrorReportPromptShowsTheWindowAndOpensThePage) {
  UrlCatcher catcher;
  COnlineHelpDlg help;
  auto service = std::make_shared<CQtPromptService>();
  // Registering ties the error report prompt kind to this dialog, so showing that prompt goes
  // through it.
  RegisterErrorReportAction(*service, help);
  auto call = std::make_shared<PromptCall>();
  call->kind = PROMPT_ERROR_REPORT;
  // The text holds characters that must be encoded in a query: the expected query has > as %3E,
  // space as +, % as %25 and & as %26.
  call->text = ErrorReportAddress(std::string("Error> 100% & more"));
  call->dialog = ErrorReportData{};
  EXPECT_EQ(ShowPromptAndWait(service, call), 0);
  EXPECT_TRUE(help.isVisible());
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened[0].query(QUrl::FullyEncoded), "error=Error%3E+100%25+%26+more");
  help.hide();
  service->Shutdown(3);
}

// The program itself, started as a user would, without a display and with
// its boxes answered from a file: it comes up, writes its start-up lines,
// and on the window's close (SIGTERM closes it) joins its threads, writes
// its configuration and exits with status 0.
TEST(Program, TheIdSwitchNamesTheConfigurationAndLogFilesAndTheProgramEndsCleanly) {
  shell_test::TempFolder dir;
  dir.Write("answers", "ok\n");
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("QUILLON_PROMPTS", QString::fromStdString(dir.File("answers")));
  program.setProcessEnvironment(environment);
  program.setWorkingDirectory(QString::fromStdString(dir.Dir()));
  // The child's error output goes to the test's own, so a failed start shows in the test log.
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // With -id the configuration and log files are named after the given text, so they are Bench
  // 2.cfg and Bench 2.log rather than named after the default title.
  program.start(QString(QUILLON_BINARY_DIR) + "/bin/vexaload", {"-id", "Bench 2"});
  ASSERT_TRUE(program.waitForStarted(30000));
  const std::string startLine = "Reading configuration file " + dir.File("Bench 2.cfg");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool started = false;
  // Polls every 50 ms until the start line appears, the 60-second deadline passes or the program
  // ends, so a crash fails at once instead of waiting out the deadline.
  while (!started && std::chrono::steady_clock::now() < deadline && program.state() == QProcess::Running) {
    started = dir.Exists("Bench 2.log") && dir.Read("Bench 2.log").find(startLine) != std::string::npos;
    if (!started) program.waitForFinished(50);
  }
  EXPECT_TRUE(started);
  EXPECT_EQ(program.state(), QProcess::Running) << "the program ended by itself";
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(60000));
  // A normal exit with code 0 shows that shutdown ran to its end and the process was not killed.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(dir.Exists("Bench 2.cfg"));
  EXPECT_NE(dir.Read("Bench 2.cfg").find("current_working_directory="), std::string::npos);
  // No file under the default title may appear, so nothing was written under the name that -id
  // replaced.
  EXPECT_FALSE(dir.Exists("Vexa20 Flash.cfg"));
}

}  // namespace

#include "help_and_program_test.moc"
