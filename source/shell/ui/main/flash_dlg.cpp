/*
 * Runs the program's main window. It registers itself as the target of posted window messages,
 * starts the worker threads, and dispatches each posted message through map_ to a handler. Menu,
 * toolbar and row-button commands are turned into messages for the worker targets through
 * PlanCommand, and grid changes come back as effects that Carry applies. Exec runs a local event
 * loop until EndDialog exits it. Shutdown, which the destructor also calls, stops USB, the threads
 * and the repaint timer and unregisters the window, doing this work only once.
 */
#include "shell/ui/main/flash_dlg.h"

// The window's life: construction, running and ending, its message map and
// the commands of its menus, toolbar and rows. Menus and toolbar, the window's
// size and place, the device rows and the product selector are in the
// flash_dlg_*.cpp files beside this one.

#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "engine/core/app_settings.h"
#include "engine/core/device_status_record.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/prompt_kind_table.h"
#include "engine/core/prompt_request.h"
#include "engine/prompt/prompt_service.h"
#include "platform/termination_signal.h"
#include "shell/config/product_selection.h"
#include "shell/grid/main_commands.h"
#include "shell/log/post_log_line.h"
#include "shell/prompt/prompt_call.h"
#include "shell/ui/app/program_icon.h"
#include "shell/ui/grid/device_grid_view.h"
#include "shell/ui/main/log_status_bar.h"
#include "shell/ui/main/table_message.h"
#include "shell/ui/main/user_window_settings.h"
#include "shell/ui/main/window_control.h"
#include "shell/ui/main/window_target.h"
#include "shell/update/update_stop_question.h"

namespace {

constexpr std::chrono::seconds kThreadStopBound{10};
// The repaint timer is single-shot with this interval, so a timeout that fires after several rows
// have changed repaints them in one pass.
constexpr int kCoalesceMs = 40;
constexpr std::uint32_t kBoxIconExclamation = 0x30;
constexpr const char* kFormatQuestion = "Format File System?\r\nEvery file on the Smartphone is erased.";
constexpr const char* kChipEraseQuestion = "Erase GPS Chip?\r\nThe whole flash of the GPS chip is erased.";

// The answer of the message box is discarded where USB warnings use it; they only inform.
int PromptAnswer(const std::string& text, std::uint32_t buttons) { return AppMessageBox(text, buttons); }

}  // namespace

// The USB monitor reports lines through the log and warnings through a message box.
CFlashDlg::CFlashDlg(WorkerThreadFactory threads, QWidget* parent)
    : QMainWindow(parent),
      factory_(std::move(threads)),
      usb_([](const std::string& line) { PostLogLine(line); },
           [](const std::string& text) { PromptAnswer(text, kBoxIconExclamation); }) {
  setObjectName("mainWindow");
  setWindowTitle(QString::fromStdString(GetAppSettings().GetAppString(APP_STRING_WINDOW_TITLE)));
  setWindowIcon(ProgramIcon());
  setAcceptDrops(true);

  // Registered as the main window before any thread could post to it.
  SetControlledMainWindow(this);
  // The target gives the window the handle that SetMainWindow publishes and that Handle() returns.
  target_ = std::make_unique<GuiWindowTarget>(this);
  SetMainWindow(target_->Handle());
  BuildMessageMap();

  repaintTimer_ = new QTimer(this);
  repaintTimer_->setSingleShot(true);
  repaintTimer_->setInterval(kCoalesceMs);
  connect(repaintTimer_, &QTimer::timeout, this, &CFlashDlg::RepaintDirtyRows);

  SetupMenus();
  SetupToolbar();
  gridView_ = new CDeviceGridView(this);
  setCentralWidget(gridView_);
  connect(gridView_, &CDeviceGridView::RowButtonClicked, this, &CFlashDlg::OnCommand);
  statusBar_ = new CLogStatusBar(this);
  setStatusBar(statusBar_);
  // Sized only after the grid view and status bar exist, since both take part in the window's
  // size.
  FitWindowToRows();
  ApplyMenuState();
  // The place and the recent files are kept under the program's own title.
  userSettings_ = std::make_unique<CUserWindowSettings>(
      QString::fromStdString(GetAppSettings().GetAppString(APP_STRING_WINDOW_TITLE)));
  // Restored only after userSettings_ exists, because the geometry is kept in that store.
  RestoreGeometry();
  userSettings_->LoadRecentFilesInto(GetAppSettings());

  // Start returns the names of the threads that failed. Each failure logs one error line, and the
  // window still opens.
  for (const std::string& name : threads_.Start(factory_)) {
    PostLogLine("Error> The " + name + " thread could not be started");
  }
}

CFlashDlg::~CFlashDlg() { Shutdown(); }

// Gives kNoHandle when there is no target.
platform::WindowHandle CFlashDlg::Handle() const { return target_ ? target_->Handle() : platform::kNoHandle; }

// ---- running and ending ------------------------------------------------------

int CFlashDlg::Exec() {
  show();
  // The loop lives on this frame and EndDialog exits it through loop_. When Shutdown has already
  // run, no loop is started.
  if (!shutDown_) {
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
  }
  // Running Shutdown again from the destructor is harmless, because the shutDown_ guard makes it
  // return at once.
  Shutdown();
  return result_;
}

void CFlashDlg::EndDialog(int result) {
  result_ = result;
  // Saved before hide(), because isVisible() is false afterwards.
  if (isVisible()) SaveGeometry();
  userSettings_->SaveRecentFilesFrom(GetAppSettings());
  hide();
  // A running Exec loop ends with the result; without one, the application quits only when
  // endsApplication_ is set.
  if (loop_) {
    loop_->exit(result);
  } else if (endsApplication_) {
    QCoreApplication::quit();
  }
}

void CFlashDlg::Shutdown() {
  if (shutDown_) return;
  // Set first, so that event() drops any window message that arrives from here on.
  shutDown_ = true;
  // USB and the threads stop before the grid is cleared and the window is unregistered, so none of
  // them still runs when it stops being the main window.
  usb_.Stop();
  threads_.Stop(kThreadStopBound, [](const std::string& name) {
    std::fprintf(stderr, "The %s thread did not end in time\n", name.c_str());
  });
  repaintTimer_->stop();
  gridView_->Clear();
  if (target_) target_->Close();
  ClearMainWindow();
  SetControlledMainWindow(nullptr);
}

void CFlashDlg::CloseOnTerminationSignal() {
  const int descriptor = platform::WatchTerminationSignals();
  // A negative descriptor means there is nothing to watch. An existing notifier means the watch is
  // already set up, so repeated calls add nothing.
  if (descriptor < 0 || terminationNotifier_) return;
  terminationNotifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
  connect(terminationNotifier_, &QSocketNotifier::activated, this, [this] {
    // The pending signals are drained so that the descriptor stops being readable; otherwise the
    // notifier would fire again for the same signal.
    platform::DrainTerminationSignals();
    RequestEnd(2, false);
  });
}

void CFlashDlg::keyPressEvent(QKeyEvent* event) {
  // Escape never closes the window and Enter presses nothing.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void CFlashDlg::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Acts only on a state change that leaves the window not minimised, such as a restore or a
  // maximise.
  if (event->type() != QEvent::WindowStateChange || isMinimized()) return;
  // Rows that came or went while the window was minimised.
  GridEffects effects = grid_.ApplyGridRowChanges();
  Carry(std::move(effects));
}

void CFlashDlg::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Always-on-top is applied through the user I/O target, not here.
  PostToTarget<WM_APPLY_ALWAYS_ON_TOP>(PT_USER_IO);
  // The frame is the window manager's once the window is shown.
  QTimer::singleShot(0, this, &CFlashDlg::FitShownWindowOnScreen);
  QTimer::singleShot(0, this, &CFlashDlg::KeepAskedFramePlace);
}

// ---- messages ----------------------------------------------------------------

bool CFlashDlg::event(QEvent* event) {
  // Other events go to QMainWindow. Window messages are always consumed, and once the window is
  // shut down they are dropped unhandled.
  if (event->type() != WindowMessageEvent::EventType()) return QMainWindow::event(event);
  if (!shutDown_) map_.Dispatch(static_cast<WindowMessageEvent*>(event)->message());
  return true;
}

void CFlashDlg::BuildMessageMap() {
  // A quit from a thread ends the window with result 1.
  map_.On<WM_QUIT_THREAD>([this] { EndDialog(1); })
      .On<WM_STARTUP_CONTINUE>([this] { OnStartupContinue(); })
      .On<WM_SELECT_PRODUCT>([this](std::unique_ptr<ProductSelection> chosen) { OnProductSelected(std::move(chosen)); })
      .On<WM_REBUILD_CUSTOM_MENU>([this] { BuildCustomMenu(); })
      .On<WM_SHOW_PRODUCT_LIST>([this] {
        // The selector takes the focus before its list opens.
        productSelector_->setFocus();
        productSelector_->showPopup();
      })
      .On<WM_DEVICE_ATTACHED>([this](platform::Message& m) { OnDeviceAttached(m.wParam, m.lParam); })
      .On<WM_DEVICE_REMOVED>([this](platform::Message& m) { OnDeviceRemoved(m.wParam, m.lParam); })
      .On<WM_DEVICE_STATUS>([this](std::unique_ptr<DeviceStatusRecord> record, platform::Message& m) {
        OnDeviceStatus(std::move(record), m);
      })
      .On<WM_GRID_STATUS>([this](std::unique_ptr<DeviceStatusRecord> record) { OnGridStatus(std::move(record)); })
      .On<WM_RESET_DEVICE_ROW>(
          [this](platform::Message& m) { Carry(grid_.OnResetDeviceRow(static_cast<DeviceNumber>(m.wParam))); })
      .On<WM_RESET_ALL_ROWS>([this] { Carry(grid_.OnResetAllRows()); })
      .On<WM_REQUEST_REFUSED>([this](platform::Message& m) {
        Carry(grid_.OnRequestRefused(static_cast<std::uint32_t>(m.wParam), m.lParam != 0));
      })
      .On<WM_UPDATE_REFUSED>([this](std::unique_ptr<std::string> reason) {
        // A message without a reason changes nothing in the grid.
        if (reason) Carry(grid_.OnUpdateRefused(*reason));
      })
      .On<WM_UPDATE_INTERRUPTED>(
          [this](platform::Message& m) { Carry(grid_.OnUpdateInterrupted(static_cast<DeviceNumber>(m.wParam))); })
      .On<WM_UPDATE_ENDED>(
          [this](platform::Message& m) { Carry(grid_.OnUpdateEnded(static_cast<DeviceNumber>(m.wParam))); })
      .On<WM_USB_DEVICE_EVENT>([this](platform::Message& m) { OnUsbDeviceEvent(m); })
      // A library handed this window (the USB driver's monitor registration)
      // says what the user must know through the log.
      .On<WM_LOG_LINE>([](std::unique_ptr<std::string> line) {
        // The line is passed on to the user I/O target; a null line is dropped.
        if (line) PostToTarget<WM_LOG_LINE>(PT_USER_IO, std::move(line));
      })
      .On<WM_RALIX_PERCENT>([](platform::Message& m) { PostToTarget<WM_RALIX_PROGRESS>(PT_CORE, m.wParam, 0); });
}

void CFlashDlg::OnStartupContinue() {
  // The wait cursor covers the product fallback, the USB start and the building of the grid.
  setCursor(Qt::WaitCursor);
  FallBackToFirstProduct();
  usb_.Start(Handle());
  InitStatusGrid();
  unsetCursor();
}

// ---- commands ----------------------------------------------------------------

void CFlashDlg::OnCommand(int commandId) {
  const CommandPlan plan = PlanCommand(commandId);
  switch (plan.kind) {
    case CommandKind::None: return;
    case CommandKind::Post: PostTableMessage(plan.target, plan.message, plan.wParam); return;
    case CommandKind::SingleDevice:
      if (!RefuseWithMultipleDevices(plan.refusal)) PostTableMessage(plan.target, plan.message, plan.wParam);
      return;
    case CommandKind::FlashSoftware: OnFlashSoftware(plan); return;
    case CommandKind::Exit: RequestEnd(0, true); return;
    case CommandKind::ConfirmFormat: OnFormatFileSystem(plan); return;
    case CommandKind::ConfirmChipErase:
      // As Format: the question says what goes, Cancel is the default.
      if (AppMessageBox(kChipEraseQuestion, kStyleOkCancel | kIconQuestion | kStyleDefaultButton2, "&Erase") !=
          kAnswerOk)
        return;
      PostTableMessage(plan.target, plan.message, plan.wParam);
      return;
    // The window's handle takes the place of the plan's wParam.
    case CommandKind::PostWithWindow: PostTableMessage(plan.target, plan.message, Handle()); return;
    case CommandKind::RowButton:
      // If the user turns down the question, the button does nothing.
      if (!ConfirmRowCancel(commandId)) return;
      Carry(grid_.OnRowButton(commandId));
      return;
    case CommandKind::OpenWorkingFolder: OpenWorkingFolder(); return;
  }
}

bool CFlashDlg::RefuseWithMultipleDevices(const std::string& errorLine) {
  // With fewer than two devices, for example 0 or 1, nothing is refused and the caller goes on.
  if (grid_.CountGridDevices() < 2) return false;
  PostLogLine(errorLine);
  // The error prompt asks for no reply, and its reply target is the preprocessing thread.
  auto prompt = std::make_unique<PromptRequest>();
  prompt->kind = PROMPT_ERROR;
  prompt->replyTarget = PT_PREPROCESSING;
  prompt->wantReply = 0;
  PostToTarget<WM_USER_PROMPT>(PT_USER_IO, std::move(prompt));
  return true;
}

bool CFlashDlg::ConfirmRowCancel(int commandId) {
  // A Cancel that would stop an update part way through the radio asks first.
  const std::optional<DeviceNumber> device = grid_.CancelTarget(commandId);
  // When CancelTarget names no device, the Cancel goes ahead without a question; otherwise the
  // user's answer decides.
  return !device || ConfirmCancelOfDevice(*device, GetAppSettings().GetAppString(APP_STRING_WINDOW_TITLE));
}

void CFlashDlg::OnFlashSoftware(const CommandPlan& plan) {
  // Greyed while an update runs; a command that comes by another road
  // (a shortcut pressed as the update began) starts no second one.
  if (const std::optional<DeviceNumber> updating = grid_.UpdatingDevice()) {
    PostLogLine("Flash Software: the update of " + GetDeviceName(*updating) + " still runs");
    return;
  }
  if (RefuseWithMultipleDevices(plan.refusal)) return;  // nothing waits, so nothing is disabled
  if (RefuseWithoutProduct()) return;
  // The grid is told before the message is posted. The message is posted in every case, but only a
  // Pending start greys Flash Software until the grid re-enables it.
  const FlashSoftwareStart start = grid_.BeginFlashSoftware();
  PostTableMessage(plan.target, plan.message, plan.wParam);
  if (start != FlashSoftwareStart::Pending) return;
  flashEnabled_ = false;
  ApplyMenuState();
}

void CFlashDlg::OnFormatFileSystem(const CommandPlan& plan) {
  // The question names the device and its button what it does; Cancel is
  // the default, so that Enter never formats.
  if (AppMessageBox(kFormatQuestion, kStyleOkCancel | kIconQuestion | kStyleDefaultButton2, "&Format") != kAnswerOk)
    return;
  // The window's handle goes as wParam, as for PostWithWindow.
  PostTableMessage(plan.target, plan.message, Handle());
}

// ---- drops -------------------------------------------------------------------

void CFlashDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag carrying URLs is accepted here; which of them are local files is only checked on
  // drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CFlashDlg::dropEvent(QDropEvent* event) {
  if (OnFilesDropped(event->mimeData()->urls())) event->acceptProposedAction();
}

bool CFlashDlg::OnFilesDropped(const QList<QUrl>& urls) {
  auto paths = std::make_unique<std::vector<std::string>>();
  for (const QUrl& url : urls) {
    // URLs that are not local files are skipped. A drop of one file and one web link passes only
    // the file's path.
    if (url.isLocalFile()) paths->push_back(url.toLocalFile().toStdString());
  }
  // A drop with no local file is not accepted and posts nothing.
  if (paths->empty()) return false;
  PostToTarget<WM_FILES_DROPPED>(PT_PREPROCESSING, std::move(paths));
  return true;
}

// ---- helpers -------------------------------------------------------------------

void CFlashDlg::ShowErrorPrompt() {
  // The prompt is posted to the preprocessing target with the request's own reply settings, unlike
  // the refusal prompt, which sets them.
  auto prompt = std::make_unique<PromptRequest>();
  prompt->kind = PROMPT_ERROR;
  PostToTarget<WM_USER_PROMPT>(PT_PREPROCESSING, std::move(prompt));
}
