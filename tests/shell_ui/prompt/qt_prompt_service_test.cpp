/*
 * Worker threads ask through ShowPromptAndWait and block, while the test runs the GUI thread's
 * events with ProcessUntil. The test finds the visible message box or file dialog among the
 * top-level widgets, clicks it or types into it, and checks the answer the worker got. Shutdown
 * answers open and not-yet-shown prompts with abort and makes later ones return abort at once. The
 * fixture calls it on teardown so no worker stays blocked. Registered dialogs and actions, the
 * file-dialog filters and the user-I/O thread's logging while a box is open are tested the same
 * way.
 */
#include "shell/ui/prompt/qt_prompt_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QtTest/QTest>

#include <atomic>
#include <thread>

#include "../../shell/support/shell_test_support.h"
#include "engine/core/app_settings.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/prompt_request.h"
#include "engine/prompt/prompt_service.h"
#include "shell/prompt/file_filters.h"
#include "shell/script/query_request.h"
#include "shell/ui/dialogs/app_file_dialog.h"
#include "shell/userio/user_io_thread.h"

namespace {

// Bounds every wait so that a prompt which never opens fails the test instead of hanging it.
constexpr int kDeadlineMs = 20000;

// Builds a plain box call with a fixed caption, which the tests compare with the window title. The
// style bits pass through unchanged.
std::shared_ptr<PromptCall> Box(std::uint32_t style, const std::string& text) {
  auto call = std::make_shared<PromptCall>();
  call->caption = "Vexa20 Flash";
  call->text = text;
  call->style = style;
  return call;
}

// Runs the GUI thread's events until the condition holds or the deadline passes.
bool ProcessUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  // Each pass runs events for at most 10 ms, so the condition is checked often. A false return
  // lets callers ASSERT on the timeout.
  while (!condition()) {
    if (timer.elapsed() > kDeadlineMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

QMessageBox* OpenBox() {
  // Gives the first visible message box, or null. A box that was closed but not yet deleted is
  // hidden and is skipped.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  }
  return nullptr;
}

// Asks on a worker thread and keeps its answer.
class Asker {
 public:
  // The thread starts in the initializer list. done_ and result_ are declared before thread_, so
  // they are built before the worker can write them.
  Asker(std::shared_ptr<IShellPromptService> service, std::shared_ptr<PromptCall> call)
      : thread_([this, service, call] {
          result_ = ShowPromptAndWait(service, call);
          done_ = true;
        }) {}
  // Joins, so the worker never outlives the service and call it captured.
  ~Asker() { thread_.join(); }
  bool Done() const { return done_; }
  int Result() const { return result_; }

 private:
  // Atomic because the worker writes these fields while the GUI thread polls them. The result
  // stays -1 until an answer arrives.
  std::atomic<bool> done_{false};
  std::atomic<int> result_{-1};
  std::thread thread_;
};

class QtPromptServiceTest : public ::testing::Test {
 protected:
  // Aborts any prompt still waiting, then runs events until no box is visible, so the next test
  // starts with none open.
  ~QtPromptServiceTest() override {
    service->Shutdown(kAnswerAbort);
    ProcessUntil([] { return OpenBox() == nullptr; });
  }
  std::shared_ptr<CQtPromptService> service = std::make_shared<CQtPromptService>();
};

// A raw style value, a standard button that style offers, and the answer the worker must get when
// it is clicked.
struct ButtonCase {
  std::uint32_t style;
  QMessageBox::StandardButton click;
  int expected;
};

class BoxAnswers : public QtPromptServiceTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(BoxAnswers, AWorkerGetsTheAnswerOfARealBox) {
  Asker asker(service, Box(GetParam().style, "Auto erase flash memory is not enabled\r\nContinue?"));
  ASSERT_TRUE(ProcessUntil([] { return OpenBox() != nullptr; }));
  QMessageBox* box = OpenBox();
  EXPECT_EQ(box->windowTitle(), "Vexa20 Flash");
  // The box shows the text with its "\r\n" turned into "\n".
  EXPECT_EQ(box->text(), "Auto erase flash memory is not enabled\nContinue?");
  QAbstractButton* button = box->button(GetParam().click);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), GetParam().expected);
}

// Each row clicks one button of a style's box; two rows share each style with different buttons.
INSTANTIATE_TEST_SUITE_P(Buttons, BoxAnswers,
                         ::testing::Values(ButtonCase{0x24, QMessageBox::Yes, kAnswerYes},
                                           ButtonCase{0x24, QMessageBox::No, kAnswerNo},
                                           ButtonCase{0x15, QMessageBox::Retry, kAnswerRetry},
                                           ButtonCase{0x15, QMessageBox::Cancel, kAnswerCancel},
                                           ButtonCase{0x10, QMessageBox::Ok, kAnswerOk},
                                           ButtonCase{0x03, QMessageBox::Cancel, kAnswerCancel}));

// Every box kind the program asks with: its buttons by style, and the
// named ones (the GPS-chip erase, the format question, the overwrite
// questions).
struct BoxKindCase {
  // Used by the name generator at the end of the instantiation as the test's suffix.
  const char* name;
  std::uint32_t style;
  // Empty strings keep the standard label of the first or second button.
  const char* firstButton;
  const char* secondButton;
};

class BoxMnemonics : public QtPromptServiceTest, public ::testing::WithParamInterface<BoxKindCase> {};

// The letter after the first single '&', lower-cased; null without one.
QChar MnemonicLetter(const QString& text) {
  // "&&" stands for a literal ampersand: the inner ++i together with the loop's ++i steps past
  // both characters. "Save && &Quit" gives 'q'. A trailing single '&' is never read, since the
  // loop stops one character short of the end.
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text.at(i) != '&') continue;
    if (text.at(i + 1) != '&') return text.at(i + 1).toLower();
    ++i;
  }
  return {};
}

// Every button, including a named one given without '&', must carry a mnemonic, and no two buttons
// may share a letter.
TEST_P(BoxMnemonics, EveryButtonHasAMnemonicOfItsOwn) {
  auto call = Box(GetParam().style, "Question?");
  call->firstButton = GetParam().firstButton;
  call->secondButton = GetParam().secondButton;
  Asker asker(service, call);
  ASSERT_TRUE(ProcessUntil([] { return OpenBox() != nullptr; }));
  QMessageBox* box = OpenBox();
  QSet<QChar> letters;
  ASSERT_FALSE(box->buttons().isEmpty());
  // letters keeps each mnemonic found so far; meeting one a second time fails the check.
  for (QAbstractButton* button : box->buttons()) {
    const QChar letter = MnemonicLetter(button->text());
    EXPECT_FALSE(letter.isNull()) << button->text().toStdString();
    EXPECT_FALSE(letters.contains(letter)) << button->text().toStdString();
    letters.insert(letter);
  }
  // Alt and the first button's letter presses it.
  QAbstractButton* first = box->buttons().constFirst();
  const QMessageBox::StandardButton which = box->standardButton(first);
  std::string shown;
  for (QAbstractButton* button : box->buttons()) shown += button->text().toStdString() + " ";
  // A mnemonic works in the active window.
  box->activateWindow();
  // A mnemonic is only handled in the active window, so the test waits for the box to become
  // active before typing.
  ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == box; }));
  QTest::keyClick(box, MnemonicLetter(first->text()).toUpper().toLatin1(), Qt::AltModifier);
  // If Alt+letter fails, the button is clicked anyway, so the worker returns and Asker's join does
  // not block.
  if (!ProcessUntil([&] { return asker.Done(); })) {
    ADD_FAILURE() << "Alt+" << MnemonicLetter(first->text()).toLatin1() << " did not press " << shown;
    first->click();
  }
  ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
  // The answer must be the one mapped from whichever standard button the first button is.
  EXPECT_EQ(asker.Result(), CQtPromptService::AnswerOfButton(which));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BoxMnemonics,
    ::testing::Values(BoxKindCase{"Ok", kStyleOk | kIconStop, "", ""},
                      BoxKindCase{"OkCancel", kStyleOkCancel | kIconQuestion, "", ""},
                      BoxKindCase{"AbortRetryIgnore", kStyleAbortRetryIgnore | kIconStop, "", ""},
                      BoxKindCase{"YesNoCancel", kStyleYesNoCancel | kIconQuestion, "", ""},
                      BoxKindCase{"YesNo", kStyleYesNo | kIconQuestion, "", ""},
                      BoxKindCase{"RetryCancel", kStyleRetryCancel | kIconStop, "", ""},
                      BoxKindCase{"GpsChipErase", kStyleOkCancel | kIconQuestion | kStyleDefaultButton2, "&Erase", ""},
                      BoxKindCase{"NamedWithoutMnemonic", kStyleOkCancel | kIconQuestion, "Erase", ""},
                      BoxKindCase{"Overwrite", kStyleYesNoCancel | kIconQuestion, "&Overwrite", "&Keep Existing"},
                      BoxKindCase{"Rename", kStyleYesNoCancel | kIconQuestion, "&Overwrite", "Choose &Another Name"}),
    [](const auto& info) { return std::string(info.param.name); });

// Escape closes the box and gives the worker the cancel answer.
TEST_F(QtPromptServiceTest, AnEscapedBoxIsCancel) {
  Asker asker(service, Box(0x15, "Error> x"));
  ASSERT_TRUE(ProcessUntil([] { return OpenBox() != nullptr; }));
  QTest::keyClick(OpenBox(), Qt::Key_Escape);
  ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), kAnswerCancel);
}

// A destructive question names its button for what it does and makes
// Cancel the default, so that Enter never does it.
TEST_F(QtPromptServiceTest, ANamedBoxSaysWhatItsButtonDoesAndEnterCancels) {
  auto call = Box(kStyleOkCancel | kIconQuestion | kStyleDefaultButton2, "Format File System?");
  call->firstButton = "Format";
  Asker asker(service, call);
  ASSERT_TRUE(ProcessUntil([] { return OpenBox() != nullptr; }));
  QMessageBox* box = OpenBox();
  ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
  // "Format" was given without '&', and the label shows one added before its first letter.
  EXPECT_EQ(box->button(QMessageBox::Ok)->text(), "&Format");
  // With the second default bit, Cancel is the default button, so Return answers cancel.
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), kAnswerCancel);
}

// A box asked while the program starts, before its window is shown, opens
// once the window is there, over it.
TEST_F(QtPromptServiceTest, ABoxAskedBeforeTheWindowShowsOpensOverItOnceItDoes) {
  QWidget window;
  window.setGeometry(300, 200, 600, 300);
  // The window is set as parent but not shown yet.
  service->SetParentWindow(&window);
  Asker asker(service, Box(0x10, "Error> Unable to read product file"));
  // For 300 ms of running events no box may appear while the parent is hidden.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(OpenBox(), nullptr);
  window.show();
  ASSERT_TRUE(ProcessUntil([] { return OpenBox() != nullptr; }));
  QMessageBox* box = OpenBox();
  // After show(), the box must have the window as its parent and be centred inside the window's
  // frame.
  EXPECT_EQ(box->parentWidget(), &window);
  EXPECT_TRUE(window.frameGeometry().contains(box->frameGeometry().center()))
      << box->frameGeometry().x() << "," << box->frameGeometry().y();
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), kAnswerOk);
}

// A yes/no/cancel question keeps its text; its Yes and No buttons say what
// they do, and with No the default Enter keeps the file.
TEST_F(QtPromptServiceTest, AYesNoCancelQuestionNamesItsButtonsAndEnterAnswersNo) {
  auto call = Box(kStyleYesNoCancel | kIconQuestion | kStyleDefaultButton2, "File already exists. Overwrite it?");
  call->firstButton = "&Overwrite";
  call->secondButton = "&Keep Existing";
  Asker asker(service, call);
  ASSERT_TRUE(ProcessUntil([] { return OpenBox() != nullptr; }));
  QMessageBox* box = OpenBox();
  EXPECT_EQ(box->text(), "File already exists. Overwrite it?");
  EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "&Overwrite");
  EXPECT_EQ(box->button(QMessageBox::No)->text(), "&Keep Existing");
  // The default bit makes No the default, so Return keeps the file and answers no.
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), kAnswerNo);
}

TEST_F(QtPromptServiceTest, QuitWhileABoxIsOpenAnswersAbortAndClosesIt) {
  Asker asker(service, Box(0x24, "Open until the end"));
  ASSERT_TRUE(ProcessUntil([] { return OpenBox() != nullptr; }));
  // Shutdown here answers the worker abort and closes the open box.
  service->Shutdown(kAnswerAbort);
  ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), kAnswerAbort);
  EXPECT_TRUE(ProcessUntil([] { return OpenBox() == nullptr; }));
  // Later prompts are answered at once.
  EXPECT_EQ(ShowPromptAndWait(service, Box(0x24, "after")), kAnswerAbort);
}

TEST_F(QtPromptServiceTest, APromptNotYetShownWhenTheProgramEndsIsAnswered) {
  // No events run between the ask and the shutdown: the box never opens, and
  // the worker is answered all the same.
  std::atomic<int> workerAnswer{-1};
  // The worker may still be queuing its prompt when Shutdown runs; either way join must return and
  // the answer be abort.
  std::thread asker([&] { workerAnswer = ShowPromptAndWait(service, Box(0x24, "from a worker")); });
  service->Shutdown(kAnswerAbort);
  asker.join();
  EXPECT_EQ(workerAnswer, kAnswerAbort);
  // Runs anything left queued to show that no box opens afterwards.
  QCoreApplication::processEvents();
  EXPECT_EQ(OpenBox(), nullptr);
}

// The options kind has no registered dialog, so the prompt answers cancel.
TEST_F(QtPromptServiceTest, ADialogKindWithoutADialogIsCancelled) {
  auto call = std::make_shared<PromptCall>();
  call->kind = PROMPT_OPTIONS;
  call->dialog = OptionsDialogData{};
  Asker asker(service, call);
  ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), kAnswerCancel);
}

TEST_F(QtPromptServiceTest, ARegisteredDialogRejectedIsCancelAcceptedIsOk) {
  QPointer<QDialog> shown;
  // The factory parents a new dialog to the given window. The dialog writes 6 into the call's data
  // only when it is accepted. shown follows the newest dialog and becomes null once it is deleted.
  service->RegisterDialog(PROMPT_ORVIX_OPTIONS, [&shown](QWidget* parent, PromptCall& call) {
    auto* dialog = new QDialog(parent);
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [&call] { std::get<OrvixOptionsDialogData>(call.dialog).chipSelect = 6; });
    shown = dialog;
    return dialog;
  });
  // Reject comes first, then accept. The rejected call keeps the default 0, and the accepted call
  // carries the 6 back to the worker.
  for (const bool accept : {false, true}) {
    auto call = std::make_shared<PromptCall>();
    call->kind = PROMPT_ORVIX_OPTIONS;
    call->dialog = OrvixOptionsDialogData{};
    Asker asker(service, call);
    ASSERT_TRUE(ProcessUntil([&] { return shown && shown->isVisible(); }));
    if (accept)
      shown->accept();
    else
      shown->reject();
    ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
    EXPECT_EQ(asker.Result(), accept ? kAnswerOk : kAnswerCancel);
    EXPECT_EQ(std::get<OrvixOptionsDialogData>(call->dialog).chipSelect, accept ? 6 : 0);
  }
}

// The save dialog takes a name that does not exist yet (a read-back's new
// output file) and leaves the overwrite question to the asker; the open
// dialog takes only an existing file.
TEST_F(QtPromptServiceTest, TheSaveDialogTakesANewFileNameAndTheOpenDialogAnExistingOne) {
  // Both kinds get the same text and filter. Only the mode, file mode and overwrite option may
  // differ.
  for (const PromptKind kind : {kFileSavePrompt, kFileOpenPrompt}) {
    auto call = std::make_shared<PromptCall>();
    call->kind = kind;
    call->text = "Save As";
    // Pairs are separated by '|' and the list ends with "||".
    call->dialog = FileOpenDialogData{"S-record files (*.s)|*.s||", {}};
    Asker asker(service, call);
    QPointer<QFileDialog> dialog;
    ASSERT_TRUE(ProcessUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
      }
      return dialog != nullptr;
    }));
    const bool save = kind == kFileSavePrompt;
    EXPECT_EQ(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Confirming an overwrite is turned off only for save.
    EXPECT_EQ(dialog->testOption(QFileDialog::DontConfirmOverwrite), save);
    dialog->reject();
    ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
    EXPECT_EQ(asker.Result(), kAnswerCancel);
  }
}

// Every filter of the program reaches Qt as one name filter per pair, the
// patterns split ("Image files (*.s19 *.bin)"), on both roads to a file
// dialog: the prompt service's and the program's own file dialog.
TEST_F(QtPromptServiceTest, EveryFileDialogGivesQtTheFiltersOneWay) {
  // For each filter of the program, ToolkitNameFilters gives the expected list, and both dialogs
  // must match it exactly.
  for (const char* filter : kProgramFileFilters) {
    SCOPED_TRACE(filter);
    QStringList expected;
    for (const std::string& f : ToolkitNameFilters(filter)) expected << QString::fromStdString(f);
    auto call = std::make_shared<PromptCall>();
    call->kind = kFileOpenPrompt;
    call->dialog = FileOpenDialogData{filter, {}};
    Asker asker(service, call);
    QPointer<QFileDialog> dialog;
    ASSERT_TRUE(ProcessUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
      }
      return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->nameFilters(), expected);
    dialog->reject();
    ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
    // The program's own dialog is built with the same filter and compared without being shown.
    CAppFileDialog own(CAppFileDialog::Mode::Open, "s19", {}, filter);
    EXPECT_EQ(own.nameFilters(), expected);
  }
  // Patterns separated by ';' reach Qt separated by spaces.
  EXPECT_EQ(ToolkitNameFilters("Data files (*.s19;*.bin)|*.s19;*.bin||").front(), "Data files (*.s19 *.bin)");
  // The radio's image dialog offers S-records, what its loader reads.
  EXPECT_EQ(ToolkitNameFilters(kImageFileFilter).front(), "S-record images (*.s19)");
}

TEST_F(QtPromptServiceTest, AnActionRunsOnTheGuiThread) {
  std::atomic<bool> onGui{false};
  // The action records whether it ran on the application's own thread, and its return value
  // becomes the answer.
  service->RegisterAction(PROMPT_ERROR_REPORT, [&onGui](PromptCall&) {
    onGui = QThread::currentThread() == QCoreApplication::instance()->thread();
    return 0;
  });
  auto call = std::make_shared<PromptCall>();
  call->kind = PROMPT_ERROR_REPORT;
  call->dialog = ErrorReportData{};
  Asker asker(service, call);
  ASSERT_TRUE(ProcessUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), 0);
  EXPECT_TRUE(onGui);
}

// The user-I/O thread behind the real bridge: log lines go on while its box
// is open, and the box's answer is the prompt's reply.
TEST_F(QtPromptServiceTest, TheUserIoThreadKeepsLoggingWhileItsBoxIsOpen) {
  shell_test::TempFolder dir;
  // The temporary folder becomes the current directory, so the log file checked later is read from
  // it.
  shell_test::CurrentDirectory cwd(dir.Dir());
  dir.Write("Quor_Plover.qlp", "product Vexa_Series { processor Harrow; }\n");
  shell_test::RecordingTarget mainWindow{PT_MAIN_WINDOW};
  shell_test::RecordingTarget asker{PT_REMOTE_IO};
  CAppSettings settings;
  UserIoSeams seams;
  seams.prompts = service;
  CUserIOThread thread(settings, seams);
  // Registers the thread's id under PT_USER_IO so that the posts below reach it.
  SetTargetThread(PT_USER_IO, thread.Id());
  ASSERT_TRUE(thread.Create());

  PostToTarget<WM_USER_PROMPT>(
      PT_USER_IO, std::make_unique<PromptRequest>(PromptRequest{PROMPT_COMPLETE, PT_REMOTE_IO, 1, std::nullopt}));
  ASSERT_TRUE(ProcessUntil([] { return OpenBox() != nullptr; }));
  EXPECT_EQ(OpenBox()->text(), "Processing complete");
  // This log line must reach the log file while the box is still open, so an open prompt does not
  // stall logging.
  PostToTarget<WM_LOG_LINE>(PT_USER_IO, std::make_unique<std::string>("logged while the box is open"));
  EXPECT_TRUE(ProcessUntil(
      [&] { return dir.Read("Vexa20 Flash.log").find("logged while the box is open") != std::string::npos; }));
  QTest::mouseClick(OpenBox()->button(QMessageBox::Ok), Qt::LeftButton);
  std::optional<platform::Message> reply;
  ASSERT_TRUE(ProcessUntil([&] {
    // Polled with zero wait inside ProcessUntil, so the GUI keeps running while the test waits for
    // the reply.
    reply = asker.Queue().TakeMatching(WM_PROMPT_REPLY, WM_PROMPT_REPLY, platform::Milliseconds(0));
    return reply.has_value();
  }));
  // The reply's wParam carries the box's answer.
  EXPECT_EQ(reply->wParam, static_cast<platform::WParam>(kAnswerOk));

  // Quits and joins the thread, then clears the target so later tests do not post to it.
  PostToTarget<WM_QUIT_THREAD>(PT_USER_IO);
  thread.Join();
  SetTargetThread(PT_USER_IO, platform::kNoHandle);
}

}  // namespace
