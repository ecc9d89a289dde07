// The program's worker threads as the main window starts them.
#include "shell/ui/main/worker_threads.h"

#include <algorithm>

#include "engine/core/app_settings.h"
#include "engine/core/job_payloads.h"
#include "engine/core/post_target.h"
#include "engine/core/thread_table.h"
#include "engine/processing/core_processing_thread.h"
#include "shell/app/expand_shortcut.h"
#include "shell/custom_menu/custom_menu_store.h"
#include "shell/preproc/preprocessing_thread.h"
#include "shell/remote/remote_io_thread.h"
#include "shell/script/script_runner.h"
#include "shell/ui/main/smartphone_ports.h"
#include "shell/ui/main/window_control.h"
#include "shell/userio/user_io_thread.h"

namespace {

// The user-I/O thread resumes the remote-I/O thread that the window created
// suspended; without one it reports the count a suspended thread would. The
// share taken from the table keeps the object alive while it is resumed.
int ResumeRemoteIo() {
  const std::shared_ptr<platform::WorkerThread> remote = GetTargetThreadObject(PT_REMOTE_IO);
  return remote ? remote->Resume() : 1;
}

// The pre-processing thread queues a chosen custom-menu entry from the
// items current at that moment.
static_assert(kCustomCommandMaxBytes == CustomCommandPayload::kMaxCommandBytes);

bool LookUpCustomMenuItem(std::size_t index, CustomCommandPayload& item) {
  const auto found = GetCustomMenuItem(index);
  if (!found) return false;
  item.label = found->label;
  std::copy(found->command.begin(), found->command.end(), item.command.begin());
  item.commandLength = found->commandLength;
  item.flags = found->flags;
  return true;
}

// How long a job line that needs a device waits for the window's first
// listing of the devices: it comes within a second of the start; the bound
// only keeps a start that never lists them from holding the work for ever.
constexpr std::chrono::seconds kFirstListingBound{20};

}  // namespace

WorkerThreadFactory ProgramWorkerThreads(std::shared_ptr<IShellPromptService> prompts) {
  WorkerThreadFactory factory;
  factory.remoteIo = [] { return std::make_unique<CRemoteIOThread>(); };
  factory.preProcessing = [] {
    PreprocessingServices services;
    // FLASH, FLASHPACK_ADD and dropped files take a link's target.
    services.scriptRunner = MakeScriptRunnerFactory(ExpandShortcut);
    services.expandShortcut = ExpandShortcut;
    services.customMenuItem = LookUpCustomMenuItem;
    services.smartphonePorts = SmartphoneUsbPorts;
    return std::make_unique<CPreProcessingThread>(std::move(services));
  };
  factory.userIo = [prompts] {
    UserIoSeams seams;
    seams.prompts = prompts;
    seams.resumeRemoteIo = ResumeRemoteIo;
    seams.mainWindow = std::make_shared<QtMainWindowControl>();
    return std::make_unique<CUserIOThread>(GetAppSettings(), std::move(seams));
  };
  factory.core = [] {
    // A smartphone job is queued only while the radio protocol library
    // lists a smartphone.
    CoreServices services = DefaultCoreServices();
    services.firstListingBound = kFirstListingBound;
    services.smartphonePorts = SmartphoneUsbPorts;
    return std::make_unique<CCoreProcessingThread>(nullptr, std::move(services));
  };
  return factory;
}
