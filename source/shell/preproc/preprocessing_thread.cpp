/*
 * Runs the pre-processing worker thread: each incoming message is mapped to a handler that turns a
 * menu command, dropped file, script or remote line into a job request for a device, or forwards
 * the message to the user-I/O or core thread. Most handlers run under WithErrorPrompt, so an
 * exception becomes one error prompt instead of leaving the loop. Dialogs go through
 * services_.dialogs, and prompts go through asker_, which waits on this thread's own queue for the
 * answer. interactive_ and secondRequest_ are 1 outside remote lines and 0 while one runs.
 * pendingUpdates_ records devices whose update read-back was queued, so that a later WM_FLASH for
 * that device runs the update flash.
 */
#include "shell/preproc/preprocessing_thread.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "engine/core/app_settings.h"
#include "engine/core/flashpack_status_record.h"
#include "engine/core/job_payloads.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/prompt_kind_table.h"
#include "engine/core/prompt_request.h"
#include "engine/core/run_event.h"
#include "engine/processing/smartphone_slot.h"
#include "engine/quillon_exception.h"
#include "shell/log/post_log_line.h"
#include "shell/preproc/flashpack_manager_prompt.h"
#include "shell/preproc/shell_prompt_dialogs.h"
#include "shell/preproc/user_command_table.h"
#include "shell/requests/auto_erase.h"
#include "shell/requests/flash_requests.h"
#include "shell/requests/job_building.h"
#include "shell/update/update_flash.h"
#include "shell/update/update_read_back.h"
#include "shell/update/update_sessions.h"

namespace {

// Restores both remote-line flags on every way out of a remote line.
class RemoteLineFlags {
 public:
  // Clears both flags for as long as the line runs; the destructor sets them back to 1 even when
  // the line throws, since the object lives inside the try block.
  RemoteLineFlags(int& interactive, int& secondRequest) : interactive_(interactive), secondRequest_(secondRequest) {
    interactive_ = 0;
    secondRequest_ = 0;
  }
  ~RemoteLineFlags() {
    interactive_ = 1;
    secondRequest_ = 1;
  }
  RemoteLineFlags(const RemoteLineFlags&) = delete;
  RemoteLineFlags& operator=(const RemoteLineFlags&) = delete;

 private:
  int& interactive_;
  int& secondRequest_;
};

constexpr const char* kOverwriteQuestion = "File already exists. Overwrite it?";
constexpr const char* kNoSectorsToErase = "Error> No sectors selected to erase";

}  // namespace

CPreProcessingThread::CPreProcessingThread(PreprocessingServices services) : services_(std::move(services)) {
  // Without injected dialogs the shell's prompt dialogs are used, so services_.dialogs is set from
  // here on.
  if (!services_.dialogs) services_.dialogs = std::make_shared<CShellPromptDialogs>();
  // The asker waits for answers on this thread's own queue, addressed as PT_PREPROCESSING.
  asker_ = std::make_unique<CQueuePromptAsker>(Queue(), PT_PREPROCESSING);
  // The map is built once; the user commands are bound before the other entries.
  BuildMessageMap();
}

CPreProcessingThread::~CPreProcessingThread() {
  // The loop and ExitInstance use this thread's members: they end first.
  Stop();
}

bool CPreProcessingThread::InitInstance() {
  // Each start resets the script path, both flags and the held pack set to their defaults.
  lastScriptFile_.clear();
  interactive_ = 1;
  secondRequest_ = 1;
  packSet_.reset();
  // The runner is made at each start from the factory and given this thread; without a factory
  // runner_ stays empty, because ExitInstance releases it, and script commands log an error.
  if (services_.scriptRunner) runner_ = services_.scriptRunner(*this);
  return true;
}

void CPreProcessingThread::OnUnhandledMessage(platform::Message& message) {
  LogUnhandledMessage("The pre-processing thread", message.number);
}

int CPreProcessingThread::ExitInstance() {
  // The runner, built from this thread, is released before the base class exits.
  runner_.reset();
  return WorkerThread::ExitInstance();
}

std::optional<platform::Message> CPreProcessingThread::WaitForReply(std::uint32_t number) {
  return WaitForMessage(number);
}

void CPreProcessingThread::BuildMessageMap() {
  using platform::Message;
  // guarded wraps a member with no arguments so that its exceptions end in the error prompt.
  auto guarded = [this](void (CPreProcessingThread::*handler)()) {
    return [this, handler](Message&) { WithErrorPrompt([&] { (this->*handler)(); }); };
  };
  auto toUserIo = [](Message& m) { PostToTarget(PT_USER_IO, std::move(m)); };
  auto toCore = [](Message& m) { PostToTarget(PT_CORE, std::move(m)); };
  BindUserCommands();
  Map()
      .On<WM_FLASH>(
          [this](Message& m) { OnUpdateFlash(static_cast<DeviceNumber>(static_cast<std::intptr_t>(m.wParam))); })
      .On<WM_RERUN_SCRIPT>(guarded(&CPreProcessingThread::OnRerunScript))
      .On<WM_FILES_DROPPED>([this](std::unique_ptr<std::vector<std::string>> paths) {
        // A missing list is handled as an empty drop.
        OnDropFiles(paths ? std::move(*paths) : std::vector<std::string>{});
      })
      // Once the line has run and posted its replies, its number goes back,
      // so the remote-I/O thread hands on the next.
      .On<WM_REMOTE_COMMAND>([this](std::unique_ptr<std::string> line, Message& m) {
        // The line's number is read before the line runs and is always handed back, even after a
        // failure, because OnRemoteCommand catches its own exceptions.
        const platform::LParam number = m.lParam;
        OnRemoteCommand(line ? *line : std::string());
        PostToTarget<WM_REMOTE_LINES_DONE>(PT_REMOTE_IO, static_cast<platform::WParam>(number));
      })
      .On<WM_QUIT_THREAD>([this] { PostQuitMessage(0); })
      .On<WM_SELECT_PRODUCT>(toUserIo)
      .On<WM_FLASHPACK_STATUS>([this](std::unique_ptr<FlashpackStatusRecord> record, Message& m) {
        // A nonzero lParam marks a request that was not interactive.
        const platform::LParam notInteractive = m.lParam;
        WithErrorPrompt([&] { OnFlashPackDone(std::move(record), notInteractive); });
      })
      .On<WM_RECENT_FILE>([this](Message& m) { WithErrorPrompt([&] { OnRecentFile(static_cast<int>(m.wParam)); }); })
      .On<WM_DOWNLOAD_PRODUCT_FILES>(toUserIo)
      .On<WM_CANCEL_DEVICE>(toCore)
      .On<WM_RETRY_DEVICE>(toCore)
      .On<WM_FINISH_UPDATE>(
          [this](Message& m) { OnFinishUpdate(static_cast<DeviceNumber>(static_cast<std::intptr_t>(m.wParam))); })
      .On<WM_CUSTOM_MENU_ITEM>([this](Message& m) { OnCustomMenuItem(static_cast<std::size_t>(m.wParam)); })
      .On<WM_RALIX_DISCONNECT>([this](Message& m) { OnSmartphoneDisconnect(m.wParam); });
}

void CPreProcessingThread::BindUserCommands() {
  using T = CPreProcessingThread;
  // What the thread does with each message of the user commands: a handler
  // of its own or of the message, and whether a failure shows the error
  // prompt. A command that only queues its job with the settings' options
  // takes OnOptionsJob.
  struct CommandHandler {
    // Exactly one of run and runMessage is set in each entry; run is tried first.
    std::uint32_t message;
    void (T::*run)();
    void (T::*runMessage)(platform::Message&);
    bool errorPrompt;
  };
  static constexpr auto kHandlers = std::to_array<CommandHandler>({
      {WM_FLASH_IMAGE_FILE, &T::OnFlashChosenImage, nullptr, true},
      {WM_RUN_SCRIPT_FILE, &T::OnRunScriptFile, nullptr, true},
      {WM_ERASE, &T::OnErase, nullptr, true},
      {WM_REVERSE_FLASH, nullptr, &T::OnReverseFlashRequest, true},
      {WM_COMM_CHECK, nullptr, &T::OnOptionsJob, false},
      {WM_RESET_TARGET, nullptr, &T::OnOptionsJob, false},
      {WM_PROGRAM_MAGIC_KEY, nullptr, &T::OnOptionsJob, false},
      // It shows its own error prompt.
      {WM_RAM_DUMP, &T::OnRamDump, nullptr, false},
      {WM_FLASHPACK_MANAGER, &T::OnFlashPackExtract, nullptr, true},
      {WM_ORVIX_FLASH, &T::OnOrvixChipFlash, nullptr, true},
      {WM_ORVIX_ERASE, &T::OnOrvixChipErase, nullptr, true},
      {WM_ORVIX_REVERSE_FLASH, &T::OnOrvixChipReverseFlash, nullptr, true},
      {WM_RALIX_FORMAT, &T::OnFormatFileSystemRequest, nullptr, false},
      {WM_RALIX_FLASH_FILE, &T::OnSmartphoneFlashFile, nullptr, true},
      {WM_USER_PROMPT, nullptr, &T::OnUserPromptRequest, true},
  });
  // Checked at compile time, so a command message without a handler, or with two, fails the build.
  static_assert(CoversEveryCommandMessageOnce(kHandlers),
                "every message of a user command has exactly one handler, and no handler another message");
  for (const CommandHandler& handler : kHandlers) {
    // handler is captured by value, so each lambda keeps its own copy of the table entry.
    Map().On(handler.message, [this, handler](platform::Message& m) {
      auto run = [&] { handler.run ? (this->*handler.run)() : (this->*handler.runMessage)(m); };
      if (handler.errorPrompt) {
        WithErrorPrompt(run);
      } else {
        run();
      }
    });
  }
}

// Catches every exception type, so a throw from any wrapped handler ends in one posted error
// prompt and doesn't leave this call.
void CPreProcessingThread::WithErrorPrompt(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    PostErrorPrompt();
  }
}

// ---- menu requests ----------------------------------------------------------

void CPreProcessingThread::RequireRs232(const char* errorLine) {
  // Protocol 0 is RS232; any other protocol logs the given line and throws.
  if (GetAppSettings().GetIntParam(OPTION_COMM_PROTOCOL) == 0) return;
  PostLogLine(errorLine);
  throw QUILLON_ERROR;
}

void CPreProcessingThread::OnOrvixChipFlash() {
  RequireRs232("Error> Orvix Flash is only available in RS232 mode");
  // Cancelling the dialog queues nothing.
  auto path = OpenFileDialog({"s", "", kSRecordFilter, "GPS Chip Flash", false});
  if (!path) return;
  auto payload = std::make_unique<FileJobPayload>();
  payload->imageFileName = *path;
  payload->options = *SettingsOptions();
  QueueJobRequest(MakeJobRequest(WM_ORVIX_FLASH, std::move(payload), SelectedSerialDevice()));
}

void CPreProcessingThread::OnErase() {
  auto answered = std::make_shared<SectorList>();
  const int answer = asker_->AskAndWait(PROMPT_ERASE_SECTORS, answered);
  // Abort throws so that the error prompt shows; Cancel returns quietly.
  if (answer == kAnswerAbort) throw QUILLON_ERROR;
  if (answer != kAnswerOk) return;
  const SectorList& selection = *answered;
  // An erase of no sector would end "Complete" and erase nothing.
  if (std::none_of(selection.sectors.begin(), selection.sectors.end(),
                   [](const SectorEntry& sector) { return sector.selected != 0; })) {
    PostLogLine(kNoSectorsToErase);
    throw QUILLON_ERROR;
  }
  QueueJobRequest(MakeJobRequest(WM_ERASE, CopySettingsOptions(selection), DeviceByProtocol()));
}

void CPreProcessingThread::OnOrvixChipErase() {
  RequireRs232("Error> Orvix Erase is only available in RS232 mode");
  QueueJobRequest(MakeJobRequest(WM_ORVIX_ERASE, SettingsOptions(), SelectedSerialDevice()));
}

void CPreProcessingThread::OnReverseFlash() {
  const DeviceNumber device = DeviceByProtocol();
  bool queued = false;
  try {
    // QueueJobRequest may refuse by returning false, or building the request may throw; both cases
    // tell the window, and the throw still goes on to the error prompt.
    queued = QueueJobRequest(MakeJobRequest(WM_REVERSE_FLASH, BuildUpdateReadBack(SettingsSectorSelection()), device));
  } catch (...) {
    ReportReverseFlashRefused();
    throw;
  }
  if (!queued) {
    ReportReverseFlashRefused();
    return;
  }
  // Only a queued read-back marks the device, so its later WM_FLASH runs the update flash.
  pendingUpdates_.insert(device);
}

void CPreProcessingThread::ReportReverseFlashRefused() const {
  // Flash Software waits for this read-back; the window gives it back.
  PostToTarget<WM_REQUEST_REFUSED>(PT_MAIN_WINDOW, WM_REVERSE_FLASH, interactive_ != 0 ? 1 : 0);
}

void CPreProcessingThread::OnFlashPackExtract() {
  RequireAutoErase(*asker_, interactive_ == 1);
  auto request = MakeJobRequest(WM_FLASHPACK_EXTRACT, SettingsOptions(), DeviceByProtocol());
  request->senderFlagA = 0;
  QueueJobRequest(std::move(request));
}

void CPreProcessingThread::OnReverseFlashRequest(platform::Message& message) {
  // kChosenReadBackRequest in wParam picks the user's own read-back; any other value runs the
  // update read-back.
  message.wParam == kChosenReadBackRequest ? OnChosenReverseFlash() : OnReverseFlash();
}

void CPreProcessingThread::OnOptionsJob(platform::Message& message) { QueueOptionsJob(message.number); }

void CPreProcessingThread::OnUserPromptRequest(platform::Message& message) {
  // The main dialog's menu commands come from the user commands with the
  // kind in wParam and no record; other senders hand a PromptRequest.
  const std::unique_ptr<PromptRequest> request = message.Take<WM_USER_PROMPT>();
  // With a record its kind is used; otherwise the kind is read from wParam.
  OnAskUser(request ? request->kind : static_cast<std::int32_t>(message.wParam));
}

void CPreProcessingThread::QueueOptionsJob(std::uint32_t jobCode) {
  QueueJobRequest(MakeJobRequest(jobCode, SettingsOptions(), DeviceByProtocol()));
}

void CPreProcessingThread::OnAskUser(std::int32_t kind) {
  // Only Abort throws; every other answer is accepted without a message.
  if (asker_->AskAndWait(kind) == kAnswerAbort) throw QUILLON_ERROR;
}

void CPreProcessingThread::OnRamDump() {
  try {
    CAppSettings& settings = GetAppSettings();
    // A RAM dump needs protocol 0 and data rate 0, which the log line states as RS232 at 115200
    // bps.
    if (settings.GetIntParam(OPTION_COMM_PROTOCOL) != 0 || settings.GetIntParam(OPTION_DATA_RATE) != 0) {
      PostLogLine("Error> Ram dumps must be done using RS232 at 115200bps");
      throw QUILLON_ERROR;
    }
    auto path = SaveFileDialog({"ram", "*.ram", kRamDumpFilter, "Save ram dump as ...", true});
    if (!path) return;
    auto payload = std::make_unique<RamDumpPayload>();
    payload->outputFileName = *path;
    payload->regions = MakeRegionList();
    payload->options = *SettingsOptions();
    QueueJobRequest(MakeJobRequest(WM_RAM_DUMP, std::move(payload), SelectedSerialDevice()));
  } catch (...) {
    // This handler catches for itself, so its table entry runs without the outer error prompt.
    PostErrorPrompt();
  }
}

void CPreProcessingThread::OnFlashPackDone(std::unique_ptr<FlashpackStatusRecord> record,
                                           platform::LParam notInteractive) {
  if (!record) return;
  if (record->origin == FlashpackSetOrigin::Flash) {
    // A flash of pack files built a new set: the old one is only kept alive
    // by its last readers.
    if (packSet_ && record->device == packDevice_) packSet_ = record->share;
    return;
  }
  // Any other origin replaces both the held set and its device, which keeps that set alive until
  // the next replacement.
  packSet_ = record->share;
  packDevice_ = record->device;
  // A request that was not interactive shows nothing; its record goes with
  // this handler.
  if (notInteractive != 0) return;
  PostFlashpackManagerPrompt(*record);
}

void CPreProcessingThread::OnCustomMenuItem(std::size_t index) {
  auto payload = std::make_unique<CustomCommandPayload>();
  // An index that names no item (the menu was reloaded meanwhile) queues nothing.
  if (!services_.customMenuItem || !services_.customMenuItem(index, *payload)) return;
  // A command longer than the payload's limit is cut to kMaxCommandBytes.
  payload->commandLength = std::min<std::uint32_t>(payload->commandLength, CustomCommandPayload::kMaxCommandBytes);
  payload->options = *SettingsOptions();
  payload->regions = MakeRegionList();
  QueueJobRequest(MakeJobRequest(WM_CUSTOM_COMMAND, std::move(payload), DeviceByProtocol()));
}

void CPreProcessingThread::OnFormatFileSystemRequest() {
  auto options = std::make_unique<CJobOptions>();
  // The format job gets a full copy of the settings' parameters, not a sector selection.
  options->SetAllParams(GetAppSettings().CopyParams());
  QueueJobRequest(MakeJobRequest(WM_RALIX_FORMAT, std::move(options), DEVICE_SMARTPHONE));
}

void CPreProcessingThread::OnSmartphoneFlashFile() {
  auto path = OpenFileDialog({"bin", "", kDataFileFilter, "Smartphone Flash File", false});
  // A cancelled dialog flashes nothing.
  if (path) FlashSmartphoneFile(*path, services_.smartphonePorts);
}

void CPreProcessingThread::OnSmartphoneDisconnect(platform::WParam generation) {
  // Only the outcome is logged; a failure does not throw.
  PostLogLine(RalixDisconnect(generation) ? "Smartphone> Ralix Disconnect succeeded"
                                          : "Smartphone> Ralix Disconnect failed");
}

// ---- scripts and remote lines ---------------------------------------------------

void CPreProcessingThread::RunScriptFile(const std::string& path) {
  // Without a runner, the failure is logged and thrown for the error prompt.
  if (!runner_) {
    PostLogLine("Error> script commands are not available");
    throw QUILLON_ERROR;
  }
  runner_->RunScript(path);
}

void CPreProcessingThread::OnRunScriptFile() {
  auto path = OpenFileDialog({"qls", "", kScriptFilter, "Run Script", false});
  if (!path) return;
  // The path is stored before the run, so Rerun repeats it even when this run fails.
  lastScriptFile_ = *path;
  RunScriptFile(lastScriptFile_);
}

// lastScriptFile_ holds the last path chosen through OnRunScriptFile, or is empty after
// InitInstance.
void CPreProcessingThread::OnRerunScript() { RunScriptFile(lastScriptFile_); }

void CPreProcessingThread::OnRemoteCommand(const std::string& line) {
  PostLogLine("Remote command: " + line);
  try {
    // The flags are 0 only while the line runs; the destructor restores them before the catch
    // below runs.
    RemoteLineFlags flags(interactive_, secondRequest_);
    if (!runner_) {
      PostLogLine("Error> script commands are not available");
      throw QUILLON_ERROR;
    }
    runner_->RunRemoteLine(line);
  } catch (...) {
    // Any failure, including a missing runner, is reported as a failed line and not as an error
    // prompt.
    PostRunEvent(RunEvent{RunEventKind::LineFailed});
  }
}

// ---- update flash -----------------------------------------------------------------

bool CPreProcessingThread::TakePendingUpdate(DeviceNumber device) {
  // An exact device match is taken first; a USB device may also claim a read-back that was queued
  // while unassigned. Each entry is erased, so it serves only one update.
  if (pendingUpdates_.erase(device) > 0) return true;
  return IsUsbDevice(device) && pendingUpdates_.erase(DEVICE_UNASSIGNED) > 0;
}

void CPreProcessingThread::OnUpdateFlash(DeviceNumber device) {
  if (TakePendingUpdate(device)) {
    WithErrorPrompt([this, device] {
      if (services_.updateFlash) {
        services_.updateFlash(*asker_, device);
      } else {
        RunUpdateFlash(*asker_, device);
      }
    });
  }
  // Runs whether or not an update was pending, so the window hears about every device whose update
  // isn't running.
  ReportUpdateEndUnlessRunning(device);
}

// The radio is read back first: the saved read-back runs the update flash,
// which finishes the update only on the radio it began on.
void CPreProcessingThread::OnFinishUpdate(DeviceNumber device) {
  bool begun = false;
  bool readingBack = false;
  WithErrorPrompt([this, device, &begun, &readingBack] {
    // A false return means there is no update to finish, and nothing is queued.
    begun = BeginFinishingUpdate(device);
    if (!begun) return;
    readingBack =
        QueueJobRequest(MakeJobRequest(WM_REVERSE_FLASH, BuildUpdateReadBack(SettingsSectorSelection()), device));
    // The device is marked only once the read-back is queued, so the WM_FLASH that follows runs
    // the update flash.
    if (readingBack) pendingUpdates_.insert(device);
  });
  // A queued read-back leaves the end report to the update flash that follows it.
  if (readingBack) return;
  // The row keeps its Retry for the update still to finish.
  if (begun) PostToTarget<WM_UPDATE_INTERRUPTED>(PT_MAIN_WINDOW, static_cast<platform::WParam>(device));
  ReportUpdateEndUnlessRunning(device);
}

// The window holds Flash Software while the device's update runs: when none
// was queued (refused, or nothing to do) it is given back at once; a
// running update says so itself when its last job leaves.
void CPreProcessingThread::ReportUpdateEndUnlessRunning(DeviceNumber device) const {
  const auto update = LastUpdateOf(device);
  // No update recorded, or one that has stopped, gives the device back at once.
  if (!update || !update->Running())
    PostToTarget<WM_UPDATE_ENDED>(PT_MAIN_WINDOW, static_cast<platform::WParam>(device));
}

// ---- dialogs ----------------------------------------------------------------------

std::optional<std::string> CPreProcessingThread::OpenFileDialog(const FileDialogSpec& spec) {
  return services_.dialogs->OpenFile(spec);
}

std::optional<std::string> CPreProcessingThread::SaveFileDialog(const FileDialogSpec& spec) {
  // A file that exists is replaced only when the user says so; No chooses
  // another name.
  for (;;) {
    std::optional<std::string> path = services_.dialogs->SaveFile(spec);
    std::error_code ec;
    // A cancelled dialog, a spec without promptOverwrite, or a name that doesn't exist yet returns
    // at once.
    if (!path || !spec.promptOverwrite || !std::filesystem::exists(*path, ec)) return path;
    const int answer = services_.dialogs->AskYesNoCancel(kOverwriteQuestion, kOverwriteOrRenameButtons);
    if (answer == kAnswerYes) return path;
    // No reopens the save dialog; Cancel, or any other answer, returns nothing.
    if (answer != kAnswerNo) return std::nullopt;
  }
}

std::string CPreProcessingThread::ExpandShortcut(const std::string& path) const {
  // Without an expander the path is used as given.
  return services_.expandShortcut ? services_.expandShortcut(path) : path;
}
