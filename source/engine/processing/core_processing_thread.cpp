#include "engine/processing/core_processing_thread.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/core/app_settings.h"
#include "engine/core/device_event.h"
#include "engine/core/device_event_table.h"
#include "engine/core/device_status_record.h"
#include "engine/core/engine_error_table.h"
#include "engine/core/error_record.h"
#include "engine/core/file_load_request.h"
#include "engine/core/file_save_request.h"
#include "engine/core/finish_record.h"
#include "engine/core/flashpack_status_record.h"
#include "engine/core/job_kind_table.h"
#include "engine/core/job_options.h"
#include "engine/core/job_payload.h"
#include "engine/core/job_payloads.h"
#include "engine/core/job_request.h"
#include "engine/core/kernel_error_text.h"
#include "engine/core/log_line.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/progress_record.h"
#include "engine/core/prompt_kind_table.h"
#include "engine/core/prompt_request.h"
#include "engine/core/run_event.h"
#include "engine/link/usb_failure_reason.h"
#include "engine/link/usb_transport.h"
#include "engine/processing/job_failure.h"
#include "engine/processing/smartphone_slot.h"
#include "engine/prompt/prompt_service.h"
#include "pellwick/pellwick.h"

namespace {

constexpr std::int32_t kRalixFormatKind = 1;
constexpr int kUsbAvailable = 1;
constexpr const char* kUsbFlashInterface = "Corvane_Flash";
constexpr const char* kUsbBootInterface = "Corvane_Boot";
// The run status text of accepted work that a Cancel dropped.
constexpr const char* kCancelledText = "Cancelled";
// What the log names as the cause of a cancel.
constexpr const char* kUserCancelCause = "User-initiated Cancel";
constexpr const char* kResetCancelCause = "Cancelled by STATUS RESET";
constexpr const char* kShutdownCancelCause = "Cancelled by TERMINATE_APP";

std::string Format(const char* format, const std::string& text) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, text.c_str());
  return buffer;
}

std::string Format(const char* format, const std::string& text, std::int32_t number) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, text.c_str(), number);
  return buffer;
}

// Work queued for a device in error waits: the line says so and why.
std::string WaitsForRetryOrCancelLine(DeviceNumber device, const std::string& reason) {
  return GetDeviceName(device) + "> ERROR: " + reason + " - waiting for Retry or Cancel";
}

// Everything the log says about a failure, on one line: the code's text,
// its cause and the system's reason ("Error creating file: out.s19: No such
// file or directory").
std::string RunStatusReason(const ErrorRecord& record) {
  std::string reason = GetErrorReason(&record);
  if (!record.systemReason.empty()) reason += ": " + record.systemReason;
  return reason;
}

DeviceNumber DeviceOf(platform::WParam wParam) { return static_cast<DeviceNumber>(static_cast<std::intptr_t>(wParam)); }

bool IsSlotDevice(DeviceNumber device) { return device >= 0 && device < DEVICE_SLOT_COUNT; }

bool IsQueueableDevice(DeviceNumber device) {
  return IsSlotDevice(device) || device == DEVICE_UNASSIGNED || device == DEVICE_INDEPENDENT;
}

bool StartsUpdateFlash(const JobQueueEntry* entry) {
  if (!entry || entry->jobCode != WM_REVERSE_FLASH) return false;
  const auto* readBack = entry->payload.Get<ReadBackPayload>();
  return readBack && readBack->startsUpdateFlash;
}

}  // namespace

CCoreProcessingThread::CCoreProcessingThread(std::unique_ptr<CJobDispatcher> dispatcher, CoreServices services)
    : dispatcher_(dispatcher ? std::move(dispatcher) : MakeJobDispatcher()), services_(std::move(services)) {
  BuildMessageMap();
}

CCoreProcessingThread::~CCoreProcessingThread() {
  Stop();
  queue_.clear();
  dispatcher_.reset();
}

void CCoreProcessingThread::BuildMessageMap() {
  Map()
      .On<WM_QUIT_THREAD>([this] { PostQuitMessage(0); })
      .On<WM_QUEUE_JOB>([this](std::unique_ptr<CJobRequest> record) { OnQueueJob(std::move(record)); })
      .On<WM_JOB_PROGRESS>([this](std::unique_ptr<ProgressRecord> record) { OnJobProgress(std::move(record)); })
      .On<WM_JOB_FINISHED>([this](std::unique_ptr<FinishRecord> record) { OnJobFinished(std::move(record)); })
      .On<WM_JOB_ERROR>([this](std::unique_ptr<ErrorRecord> record) { OnJobError(std::move(record)); })
      .On<WM_FILE_LOADED>([this](std::unique_ptr<FileLoadRequest> record) { OnFileLoaded(std::move(record)); })
      .On<WM_CANCEL_DEVICE>([this](platform::Message& m) { OnCancelDevice(DeviceOf(m.wParam)); })
      .On<WM_RETRY_DEVICE>([this](platform::Message& m) { OnRetryDevice(DeviceOf(m.wParam)); })
      .On<WM_CANCEL_QUEUED>([this](std::unique_ptr<FinishRecord> record) { OnCancelQueued(std::move(record)); })
      .On<WM_SAVE_READ_FILE>([this](platform::Message& m) { OnSaveReadFile(DeviceOf(m.wParam)); })
      .On<WM_RALIX_PROGRESS>(
          [this](platform::Message& m) { OnRalixProgress(static_cast<std::uint32_t>(m.wParam), m.lParam); })
      .On<WM_RESET_RUN_STATUS>(
          [this](platform::Message& m) { OnResetRunStatus(static_cast<std::int64_t>(m.wParam), m.lParam); })
      .On<WM_DEVICES_LISTED>([this] { devicesListed_ = true; });
}

bool CCoreProcessingThread::InitInstance() {
  kernels_.Clear();
  slots_.fill(DeviceSlot{});
  started_ = std::chrono::steady_clock::now();
  devicesListed_ = services_.firstListingBound <= std::chrono::milliseconds(0);
  return true;
}

void CCoreProcessingThread::OnUnhandledMessage(platform::Message& message) {
  LogUnhandledMessage("The core thread", message.number);
}

int CCoreProcessingThread::ExitInstance() {
  // A running operation writes into its entry's payload (a read-back's
  // buffers, a RAM dump's regions), and a file worker reads or fills one:
  // each is stopped and its thread joined before the queue lets them go.
  dispatcher_->EndOperations();
  if (services_.endFileWorkers) services_.endFileWorkers();
  for (auto& slot : slots_) {
    slot.itemsStarted = 0;
    slot.itemsQueued = 0;
  }
  for (auto& entry : queue_) FreeJobPayload(entry->jobCode, entry->payload);
  queue_.clear();
  return platform::WorkerThread::ExitInstance();
}

bool CCoreProcessingThread::OnIdle(long count) {
  (void)count;
  if (queue_.empty()) {
    lastIdleQueueLength_ = 0;
    scheduleWanted_ = false;
    return false;
  }
  const bool changed = queue_.size() != lastIdleQueueLength_ || scheduleWanted_;
  lastIdleQueueLength_ = queue_.size();
  if (!changed) return false;
  scheduleWanted_ = false;
  ScheduleJobs();
  // One more pass: a pass that emptied the queue reports it at once.
  return true;
}

// ---- requests --------------------------------------------------------------

void CCoreProcessingThread::OnQueueJob(std::unique_ptr<CJobRequest> request) {
  if (!request) return;
  const bool accepted = request->acceptedLine != 0;
  TakeRequest(*request);
  // The line's entries are queued (or its refusal is held) by now.
  if (accepted) PostRunEvent(RunEvent{RunEventKind::LineTaken, request->device});
}

void CCoreProcessingThread::TakeRequest(CJobRequest& request) {
  interactive_ = request.interactive != 0;
  if (!IsQueueableDevice(request.device)) {
    char line[96];
    std::snprintf(line, sizeof line, "Error> Request for invalid device number %d refused", request.device);
    RefuseRequest(line);
    DropRefusedRequest(request);
    return;
  }
  // A line sent the moment the remote port accepts may come before the
  // devices present at start have been listed: it must not find them absent.
  if (request.device != DEVICE_INDEPENDENT) AwaitFirstListing();
  // Device-independent work (shutdown, delete, transfers) needs no kernel,
  // so a missing kernel file never keeps the program from quitting.
  if (request.device != DEVICE_INDEPENDENT && !LoadKernelImages()) {
    DropRefusedRequest(request);
    return;
  }
  RefreshUsbPresence();
  QueueJob(request);
}

void CCoreProcessingThread::AwaitFirstListing() {
  if (devicesListed_) return;
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  if (waited < services_.firstListingBound) {
    // Every other message stays queued in order behind the listing.
    WaitForMessage(WM_DEVICES_LISTED, services_.firstListingBound - waited);
  }
  // Listed, or never to be waited for again once the bound has passed.
  devicesListed_ = true;
}

bool CCoreProcessingThread::LoadKernelImages() {
  for (;;) {
    const std::string error = kernels_.Load(GetAppSettings().GetAppString(APP_STRING_WORKING_DIRECTORY));
    if (error.empty()) return true;
    PostLogLine("Error> " + error);
    if (!interactive_) {
      PostRunEvent(RunEvent{RunEventKind::LineFailed});
      return false;
    }
    auto prompt = std::make_unique<PromptRequest>();
    prompt->kind = PROMPT_RETRY_CANCEL;
    prompt->replyTarget = PT_CORE;
    prompt->wantReply = 1;
    if (!PostToTarget<WM_USER_PROMPT>(PT_USER_IO, std::move(prompt))) return false;
    std::optional<platform::Message> reply = WaitForMessage(WM_PROMPT_REPLY);
    if (!reply || static_cast<std::int32_t>(reply->wParam) != kAnswerRetry) return false;
  }
}

void CCoreProcessingThread::RefreshUsbPresence() {
  usbAbsenceReason_.clear();
  auto clearAll = [this] {
    for (DeviceNumber d = DEVICE_FIRST_USB; d <= DEVICE_LAST_USB; ++d) {
      slots_[d].present = false;
      slots_[d].usbRefusal = 0;
    }
  };
  CAppSettings& settings = GetAppSettings();
  if (settings.GetAppInt(APP_INT_USB_AVAILABLE) != kUsbAvailable || !services_.listUsbDevices) {
    clearAll();
    return;
  }
  const auto app = static_cast<std::uint16_t>(settings.GetAppInt(APP_INT_USB_APP_HANDLE));
  // A radio the user may not open is listed as none; the reason is kept
  // for the line that says no radio was found.
  auto none = [](int result) { return result == PWL_RC_NO_DEVICE || result == PWL_RC_ACCESS_DENIED; };
  std::vector<std::uint16_t> ids;
  const int flash = services_.listUsbDevices(app, kUsbFlashInterface, ids);
  usbAbsenceReason_ = UsbFailureReason(flash);
  if (flash != PWL_RC_SUCCESS && !none(flash)) {
    clearAll();
    return;
  }
  std::vector<std::uint16_t> bootIds;
  const int boot = services_.listUsbDevices(app, kUsbBootInterface, bootIds);
  if (usbAbsenceReason_.empty()) usbAbsenceReason_ = UsbFailureReason(boot);
  ids.insert(ids.end(), bootIds.begin(), bootIds.end());
  if ((boot != PWL_RC_SUCCESS && !none(boot)) || (none(boot) && ids.empty())) {
    clearAll();
    return;
  }
  clearAll();
  for (std::uint16_t id : ids) {
    if (IsUsbDevice(id)) slots_[id].present = true;
  }
  NoteRefusedUsbDevices(app, kUsbFlashInterface);
  NoteRefusedUsbDevices(app, kUsbBootInterface);
}

void CCoreProcessingThread::NoteRefusedUsbDevices(std::uint16_t app, const char* interfaceName) {
  if (!services_.listRefusedUsbDevices) return;
  std::vector<CoreServices::RefusedUsbDevice> refused;
  if (services_.listRefusedUsbDevices(app, interfaceName, refused) != PWL_RC_SUCCESS) return;
  for (const auto& radio : refused) {
    if (IsUsbDevice(radio.id) && !slots_[radio.id].present) slots_[radio.id].usbRefusal = radio.result;
  }
}

void CCoreProcessingThread::FailRefusedEntry(JobQueueEntry& entry) {
  DeviceSlot& slot = slots_[entry.device];
  ++slot.itemsStarted;
  slot.state = SLOT_BUSY;
  const EngineError* error = FindLinkError(CUsbTransport::UsbErrorToException(slot.usbRefusal));
  const std::string reason = UsbFailureReason(slot.usbRefusal);
  PostToTarget<WM_JOB_ERROR>(PT_CORE, MakeErrorRecord(entry.device, FailedEventOfJob(entry.jobCode),
                                                      error ? error->code : LINK_ERROR_USB_FAILED, nullptr, &reason));
}

void CCoreProcessingThread::ReportUnqueued() {
  if (interactive_) {
    auto prompt = std::make_unique<PromptRequest>();
    prompt->kind = PROMPT_ERROR;
    prompt->replyTarget = PT_CORE;
    prompt->wantReply = 0;
    PostToTarget<WM_USER_PROMPT>(PT_USER_IO, std::move(prompt));
  } else {
    PostRunEvent(RunEvent{RunEventKind::LineFailed});
  }
}

void CCoreProcessingThread::RefuseRequest(const std::string& errorLine) {
  PostLogLine(errorLine);
  ReportUnqueued();
}

void CCoreProcessingThread::DropRefusedRequest(CJobRequest& request) {
  if (const auto* payload = request.payload.Get<FileJobPayload>(); payload && payload->watcher) {
    payload->watcher->Dropped();
  }
  FreeJobPayload(request.jobCode, request.payload);
  // The window may hold a command back until this request's work ends
  // (Flash Software does): nothing will come for it now.
  PostToTarget<WM_REQUEST_REFUSED>(PT_MAIN_WINDOW, request.jobCode, request.interactive != 0 ? 1 : 0);
}

void CCoreProcessingThread::AppendEntries(EntryList entries) {
  // An entry may arrive just as another left, so that the next idle pass
  // sees the same queue length: it must still schedule.
  if (entries.empty()) return;
  scheduleWanted_ = true;
  bool shutdown = false;
  for (auto& entry : entries) {
    if (entry->jobCode == WM_SHUTDOWN) shutdown = true;
    entry->state = JobNeedsImageFile(entry->jobCode) ? ENTRY_LOAD_PENDING : ENTRY_READY;
    PostLogLine(
        Format("%s> Queueing item with sequence number %d", GetDeviceName(entry->device), entry->sequenceNumber));
    const DeviceNumber device = entry->device;
    PostRunEvent(RunEvent{RunEventKind::WorkQueued, device});
    queue_.push_back(std::move(entry));
    if (DeviceSlot* slot = SlotOf(device)) {
      ++slot->itemsQueued;
      // Nothing of the device runs until the user answers its error.
      if (slot->state == SLOT_ERROR) PostLogLine(WaitsForRetryOrCancelLine(device, slot->errorReason));
      auto progress = std::make_unique<ProgressRecord>();
      progress->device = device;
      progress->eventCode = EVENT_STATUS_ITEM_QUEUED;
      PostToTarget<WM_JOB_PROGRESS>(PT_CORE, std::move(progress));
    }
  }
  // The program is to end: a device in error would hold the shutdown back
  // for ever, so its work is given up (healthy devices finish theirs first).
  if (shutdown) CancelDevicesInError(kShutdownCancelCause);
}

void CCoreProcessingThread::QueueJob(CJobRequest& request) {
  const std::int32_t sequence = sequenceCounter_;
  ++sequenceCounter_;
  if (request.device == DEVICE_UNASSIGNED) {
    std::vector<DeviceNumber> present;
    for (DeviceNumber d = DEVICE_FIRST_USB; d <= DEVICE_LAST_USB; ++d) {
      if (slots_[d].present) present.push_back(d);
    }
    if (present.empty()) {
      const std::string reason = usbAbsenceReason_.empty() ? std::string() : ": " + usbAbsenceReason_;
      RefuseRequest("Error> USB capable radio not detected" + reason);
      DropRefusedRequest(request);
      return;
    }
    // Beside radios that work, one that is there but refuses to open gets
    // the job too: it fails with its reason instead of being left out.
    for (DeviceNumber d = DEVICE_FIRST_USB; d <= DEVICE_LAST_USB; ++d) {
      if (slots_[d].usbRefusal != 0) present.push_back(d);
    }
    std::sort(present.begin(), present.end());
    AppendEntries(FanOutJobRequest(request, present, sequence));
    return;
  }
  if (request.device == DEVICE_SMARTPHONE && (!services_.smartphonePorts || services_.smartphonePorts().empty())) {
    RefuseRequest("Error> Smartphone not detected");
    DropRefusedRequest(request);
    return;
  }
  AppendEntries(FanOutJobRequest(request, {request.device}, sequence));
}

// ---- scheduling ------------------------------------------------------------

std::size_t CCoreProcessingThread::VisibleEnd() const {
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    if (queue_[i]->device == DEVICE_INDEPENDENT) return i + 1;
  }
  return queue_.size();
}

JobQueueEntry* CCoreProcessingThread::FirstEntryOf(DeviceNumber device, bool visibleOnly) const {
  const std::size_t end = visibleOnly ? VisibleEnd() : queue_.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (queue_[i]->device == device) return queue_[i].get();
  }
  return nullptr;
}

std::vector<JobQueueEntry*> CCoreProcessingThread::VisibleEntriesOf(DeviceNumber device) const {
  std::vector<JobQueueEntry*> entries;
  const std::size_t end = VisibleEnd();
  for (std::size_t i = 0; i < end; ++i) {
    if (queue_[i]->device == device) entries.push_back(queue_[i].get());
  }
  return entries;
}

bool CCoreProcessingThread::HasEntryFor(DeviceNumber device) const { return FirstEntryOf(device, false) != nullptr; }

JobQueueEntry* CCoreProcessingThread::RunningEntryOf(DeviceNumber device) const {
  if (device == DEVICE_INDEPENDENT) {
    JobQueueEntry* entry = FirstEntryOf(device, false);
    return entry && entry->state == ENTRY_INDEPENDENT_RUNNING ? entry : nullptr;
  }
  if (!IsSlotDevice(device) || slots_[device].state != SLOT_BUSY) return nullptr;
  return FirstEntryOf(device, false);
}

void CCoreProcessingThread::RemoveEntry(const JobQueueEntry* entry) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [entry](const auto& e) { return e.get() == entry; });
  if (it == queue_.end()) return;
  PostRunEvent(RunEvent{RunEventKind::WorkEnded, (*it)->device, {}, 1});
  FreeJobPayload((*it)->jobCode, (*it)->payload);
  queue_.erase(it);
}

std::int32_t CCoreProcessingThread::FlagEntriesCancelled(DeviceNumber device, std::int32_t* accepted) {
  std::int32_t count = 0;
  for (auto& entry : queue_) {
    if (entry->device != device) continue;
    entry->cancel = 1;
    ++count;
    if (accepted && entry->acceptedLine != 0) ++*accepted;
  }
  scheduleWanted_ = true;
  return count;
}

std::int32_t CCoreProcessingThread::CancelDeviceInError(DeviceNumber device, const std::string& cause) {
  DeviceSlot& slot = slots_[device];
  if (cause != kUserCancelCause) PostLogLine(GetDeviceName(device) + "> " + cause);
  std::int32_t accepted = 0;
  PostLogLine(
      Format("%s> Cancelled %d queued item(s)", GetDeviceName(device), FlagEntriesCancelled(device, &accepted)));
  slot.itemsStarted = 0;
  slot.itemsQueued = 0;
  slot.state = SLOT_IDLE;
  slot.errorReason.clear();
  slot.failure = 0;
  PostToTarget<WM_RESET_DEVICE_ROW>(PT_MAIN_WINDOW, static_cast<platform::WParam>(device));
  return accepted;
}

void CCoreProcessingThread::CancelDevicesInError(const std::string& cause) {
  for (DeviceNumber device = 0; device < DEVICE_SLOT_COUNT; ++device) {
    if (slots_[device].state == SLOT_ERROR) CancelDeviceInError(device, cause);
  }
}

bool CCoreProcessingThread::ShutdownQueued() const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [](const auto& e) { return e->jobCode == WM_SHUTDOWN && e->cancel == 0; });
}

std::string CCoreProcessingThread::UnseenJobsOf(DeviceNumber device) const {
  constexpr int kNamed = 3;
  std::string names;
  int count = 0;
  const JobQueueEntry* failed = FirstEntryOf(device, false);
  for (const auto& entry : queue_) {
    if (entry->device != device || entry.get() == failed || entry->acceptedLine == 0 || entry->cancel != 0) continue;
    if (++count > kNamed) continue;
    const JobKind* kind = FindJobKind(entry->jobCode);
    std::string name = kind && kind->scriptWord ? kind->scriptWord : (kind ? kind->name : "job");
    // The file it names, unquoted: the text goes inside STATUS's quotes.
    if (const auto* readBack = entry->payload.Get<ReadBackPayload>()) {
      name += " " + readBack->outputFileName;
    } else if (const auto* dump = entry->payload.Get<RamDumpPayload>()) {
      name += " " + dump->outputFileName;
    } else if (const auto* file = entry->payload.Get<FileJobPayload>(); file && !file->imageFileName.empty()) {
      name += " " + file->imageFileName;
    }
    names += (names.empty() ? "" : ", ") + name;
  }
  if (count > kNamed) names += " (and " + std::to_string(count - kNamed) + " more)";
  return names;
}

bool CCoreProcessingThread::WorkRemains() const {
  return std::any_of(queue_.begin(), queue_.end(), [](const auto& e) { return e->cancel == 0; });
}

void CCoreProcessingThread::ScheduleJobs() {
  DropCancelled();
  StartFileReads();
  StartDeviceIndependent();
  StartIdleDevices();
}

void CCoreProcessingThread::DropCancelled() {
  // An entry whose file is being loaded or whose read-back is being saved
  // is still in use by a worker; it leaves the queue when that worker is
  // done.
  auto dropped = [](const std::unique_ptr<JobQueueEntry>& e) {
    return e->cancel == 1 && e->state != ENTRY_LOADING && e->state != ENTRY_SAVING;
  };
  for (auto& entry : queue_) {
    if (!dropped(entry)) continue;
    LogNote(*entry, &FileJobPayload::cancelledNote);
    if (IJobWatcher* watcher = WatcherOf(*entry)) watcher->Dropped();
    PostRunEvent(RunEvent{RunEventKind::WorkEnded, entry->device, {}, 0});
    FreeJobPayload(entry->jobCode, entry->payload);
  }
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), dropped), queue_.end());
}

void CCoreProcessingThread::StartFileReads() {
  for (DeviceNumber device = 0; device < DEVICE_SLOT_COUNT; ++device) {
    std::vector<JobQueueEntry*> entries = VisibleEntriesOf(device);
    if (entries.size() > 2) entries.resize(2);
    for (JobQueueEntry* entry : entries) {
      if (entry->state != ENTRY_LOAD_PENDING) continue;
      auto* payload = entry->payload.Get<FileJobPayload>();
      if (!payload) {
        entry->state = ENTRY_FAILED;
        entry->error = MakeErrorRecord(entry->device, EVENT_STATUS_FILE_OPEN_FAILED, KERNEL_ERROR_UNKNOWN, nullptr);
        continue;
      }
      auto request = std::make_unique<FileLoadRequest>();
      request->fileName = payload->imageFileName;
      request->sequenceNumber = entry->sequenceNumber;
      request->overrideChecksum = payload->options.GetIntParam(OPTION_OVERRIDE_CHECKSUM);
      request->options = std::make_shared<const CJobOptions>(payload->options);
      PostLogLine(Format("Starting read of file %s", payload->imageFileName));
      const std::int32_t sequence = entry->sequenceNumber;
      for (std::size_t i = 0, end = VisibleEnd(); i < end; ++i) {
        if (queue_[i]->sequenceNumber == sequence && queue_[i]->state == ENTRY_LOAD_PENDING) {
          queue_[i]->state = ENTRY_LOADING;
        }
      }
      if (services_.startFileLoad) {
        services_.startFileLoad(std::move(request));
      } else {
        request->result = KERNEL_ERROR_UNKNOWN;
        PostToTarget<WM_FILE_LOADED>(PT_CORE, std::move(request));
      }
    }
  }
}

void CCoreProcessingThread::StartDeviceIndependent() {
  if (queue_.empty()) return;
  JobQueueEntry& head = *queue_.front();
  if (head.device != DEVICE_INDEPENDENT || head.state != ENTRY_READY) return;
  head.state = ENTRY_INDEPENDENT_RUNNING;
  if (dispatcher_->DispatchJob(head, DispatchContext{kernels_, interactive_}) != DispatchResult::Started) {
    head.cancel = 1;
    scheduleWanted_ = true;
    head.state = ENTRY_READY;
  }
}

void CCoreProcessingThread::StartEntry(JobQueueEntry& entry) {
  DeviceSlot& slot = slots_[entry.device];
  // Busy before the starter runs: a starter that fails at once posts its
  // error, which finds the slot busy like any running operation's.
  slot.state = SLOT_BUSY;
  ++slot.itemsStarted;
  if (dispatcher_->DispatchJob(entry, DispatchContext{kernels_, interactive_}) != DispatchResult::Started) {
    // No starter for the job code: the entry is dropped and the device stays
    // free for its next entry.
    entry.cancel = 1;
    --slot.itemsStarted;
    slot.state = SLOT_IDLE;
    scheduleWanted_ = true;
  }
}

void CCoreProcessingThread::StartIdleDevices() {
  for (DeviceNumber device = 0; device < DEVICE_SLOT_COUNT; ++device) {
    DeviceSlot& slot = slots_[device];
    if (slot.state == SLOT_IDLE) {
      if (JobQueueEntry* entry = FirstEntryOf(device, true)) {
        switch (entry->state) {
          case ENTRY_READY:
            if (entry->cancel != 0) break;
            if (IsUsbDevice(device) && slot.usbRefusal != 0) {
              FailRefusedEntry(*entry);
            } else {
              StartEntry(*entry);
            }
            break;
          case ENTRY_LOADING: {
            auto progress = std::make_unique<ProgressRecord>();
            progress->device = device;
            progress->eventCode = EVENT_STATUS_SCANNING_FILE;
            PostToTarget<WM_JOB_PROGRESS>(PT_CORE, std::move(progress));
            break;
          }
          case ENTRY_FAILED:
            ++slot.itemsStarted;
            slot.state = SLOT_BUSY;
            PostToTarget<WM_JOB_ERROR>(PT_CORE, CloneErrorRecord(entry->error.get()));
            break;
          default: break;
        }
      }
    }
    if (!HasEntryFor(device)) {
      slot.itemsStarted = 0;
      slot.itemsQueued = 0;
    }
  }
}

// ---- results of operations --------------------------------------------------

void CCoreProcessingThread::OnJobProgress(std::unique_ptr<ProgressRecord> record) {
  if (!record) return;
  if (JobQueueEntry* entry = RunningEntryOf(record->device)) {
    if (IJobWatcher* watcher = WatcherOf(*entry)) watcher->Progress(record->eventCode);
    if (EraseAccount* account = dispatcher_->EraseAccountOf(record->device))
      account->Progress(record->eventCode, record->done);
  }
  const std::int64_t total = record->total == 0 ? 1 : record->total;
  const auto percent = static_cast<std::int32_t>(static_cast<std::int64_t>(record->done) * 100 / total);
  PostStatus(record->eventCode, record->device, percent);
  if (RunningEntryOf(record->device)) PostProgress(record->eventCode, record->device, percent);
}

void CCoreProcessingThread::OnJobFinished(std::unique_ptr<FinishRecord> record) {
  if (!record) return;
  const DeviceNumber device = record->device;
  JobQueueEntry* entry = RunningEntryOf(device);
  if (!entry) return;  // no operation of the device runs: a stray record
  if (DeviceSlot* slot = SlotOf(device)) {
    slot->state = SLOT_IDLE;
    if (record->eventCode == EVENT_FLASHPACK_EXTRACT_DONE) PostFlashpackSet(device, FlashpackSetOrigin::Extract);
    PostStatus(record->eventCode, device, 100);
  }
  PostSetReplacedByFlash(*entry);
  if (const std::unique_ptr<EraseAccount> account = dispatcher_->TakeEraseAccount(device)) {
    const std::string unwritten = account->UnwrittenLine();
    if (!unwritten.empty()) PostLogLine(GetDeviceName(device) + "> " + unwritten);
  }
  PostLogLine(Format("%s> Item finished with sequence number %d", GetDeviceName(device), entry->sequenceNumber));
  LogNote(*entry, &FileJobPayload::finishedNote);
  if (IJobWatcher* watcher = WatcherOf(*entry)) watcher->Finished();
  RemoveEntry(entry);
  if (device == DEVICE_SMARTPHONE && VisibleEntriesOf(DEVICE_SMARTPHONE).empty()) {
    RalixRequestDisconnect();
  }
  ScheduleJobs();
}

void CCoreProcessingThread::PostFlashpackSet(DeviceNumber device, FlashpackSetOrigin origin) {
  auto status = std::make_unique<FlashpackStatusRecord>();
  status->share = dispatcher_->SharePackManagerOf(device);
  status->device = device;
  status->origin = origin;
  // Only an extract asked for by the user shows the FlashPack Manager.
  const bool shows = origin == FlashpackSetOrigin::Extract && interactive_;
  PostToTarget<WM_FLASHPACK_STATUS>(PT_PREPROCESSING, std::move(status), shows ? 0 : 1);
}

void CCoreProcessingThread::PostSetReplacedByFlash(const JobQueueEntry& entry) {
  // A flash of pack files reads the partition again and builds a new set
  // before it adds the packs, so the set changed however the job ended.
  if (entry.jobCode == WM_FLASHPACK_EXTRACT_ADD_FLASH) PostFlashpackSet(entry.device, FlashpackSetOrigin::Flash);
}

void CCoreProcessingThread::OnJobError(std::unique_ptr<ErrorRecord> record) {
  if (!record) return;
  const DeviceNumber device = record->device;
  DeviceSlot* slot = SlotOf(device);
  JobQueueEntry* entry = RunningEntryOf(device);
  if (!slot || !entry) return;  // nothing of the device runs
  // A read-back whose file could not be written no longer uses its data:
  // Cancel drops it, Retry saves again.
  if (entry->state == ENTRY_SAVING) entry->state = ENTRY_SAVE_FAILED;
  PostSetReplacedByFlash(*entry);
  slot->state = SLOT_ERROR;
  slot->errorReason = GetErrorReason(record.get());
  if (IJobWatcher* watcher = WatcherOf(*entry)) watcher->Failed(record->errorCode, slot->errorReason);
  slot->failure = ++failuresReported_;
  --slot->itemsStarted;
  const std::string leftBehind = StoppedAccount(device, false, record->errorCode);
  PostStatus(record->eventCode, device, 0, record.get(), leftBehind);
  PostLogLine(GetDeviceName(device) + "> ERROR: " + slot->errorReason);
  if (!leftBehind.empty()) PostLogLine(GetDeviceName(device) + "> " + leftBehind);
  // Why, where the system said so: a user can mend a port's link from it.
  if (!record->systemReason.empty()) PostLogLine(GetDeviceName(device) + "> " + record->systemReason);
  if (device == DEVICE_SMARTPHONE) RalixRequestDisconnect();
  // Whichever device fails, the run status tells which and why; it holds
  // until a STATUS RESET after a reply that showed it. A station gets
  // nothing but STATUS: it carries the reason as the log does.
  PostRunEvent(RunEvent{RunEventKind::DeviceFailed, device, GetDeviceName(device) + "> " + RunStatusReason(*record),
                        slot->failure});
  if (ShutdownQueued()) CancelDeviceInError(device, kShutdownCancelCause);
}

void CCoreProcessingThread::OnCancelQueued(std::unique_ptr<FinishRecord> record) {
  if (!record) return;
  const DeviceNumber device = record->device;
  DeviceSlot* slot = SlotOf(device);
  JobQueueEntry* running = RunningEntryOf(device);
  if (!slot || !running) return;
  PostSetReplacedByFlash(*running);
  const std::string leftBehind = StoppedAccount(device, true);
  if (!leftBehind.empty()) PostLogLine(GetDeviceName(device) + "> " + leftBehind);
  std::int32_t accepted = 0;
  const std::int32_t count = FlagEntriesCancelled(device, &accepted);
  PostLogLine(Format("%s> Cancelled %d queued item(s)", GetDeviceName(device), count));
  slot->itemsStarted = 0;
  slot->itemsQueued = 0;
  slot->state = SLOT_IDLE;
  PostStatus(record->eventCode, device, 0, nullptr, leftBehind);
  // Work a client asked for did not happen.
  if (accepted > 0) PostRunEvent(RunEvent{RunEventKind::WorkCancelled, device, kCancelledText});
}

void CCoreProcessingThread::OnCancelDevice(DeviceNumber device) {
  DeviceSlot* slot = SlotOf(device);
  if (!slot) return;
  PostLogLine(GetDeviceName(device) + "> " + kUserCancelCause);
  if (slot->state == SLOT_BUSY) {
    dispatcher_->AbortDevice(device);
  } else if (slot->state == SLOT_ERROR) {
    // Work a client asked for did not happen.
    if (CancelDeviceInError(device, kUserCancelCause) > 0) {
      PostRunEvent(RunEvent{RunEventKind::WorkCancelled, device, kCancelledText});
    }
  } else if (HasEntryFor(device)) {
    CancelWaitingWork(device);
  }
}

void CCoreProcessingThread::CancelWaitingWork(DeviceNumber device) {
  // Nothing of the device runs, but its work waits (its file is being
  // loaded, or it is next in line): the work is dropped and the row ends
  // cancelled.
  DeviceSlot& slot = slots_[device];
  std::int32_t accepted = 0;
  const std::int32_t count = FlagEntriesCancelled(device, &accepted);
  PostLogLine(Format("%s> Cancelled %d queued item(s)", GetDeviceName(device), count));
  slot.itemsStarted = 0;
  slot.itemsQueued = 0;
  PostStatus(EVENT_FLASH_CANCELLED, device, 0);
  if (accepted > 0) PostRunEvent(RunEvent{RunEventKind::WorkCancelled, device, kCancelledText});
  ScheduleJobs();
}

void CCoreProcessingThread::OnResetRunStatus(std::int64_t shownFailure, platform::LParam serial) {
  // Only the failure the client saw is given up: a device that failed after
  // that reply (or failed again after a Retry) keeps its work and its ERROR.
  for (DeviceNumber device = 0; device < DEVICE_SLOT_COUNT && shownFailure > 0; ++device) {
    const DeviceSlot& slot = slots_[device];
    if (slot.state != SLOT_ERROR || slot.failure != shownFailure) continue;
    // The client was shown the failed job, not the jobs waiting behind it:
    // those the reset drops are held as the device's next failure.
    const std::string unseen = UnseenJobsOf(device);
    CancelDeviceInError(device, kResetCancelCause);
    if (!unseen.empty()) {
      PostRunEvent(RunEvent{RunEventKind::WorkCancelled, device,
                            GetDeviceName(device) + "> " + kResetCancelCause + ": " + unseen});
    }
  }
  // The dropped entries' run events go before the answer.
  ScheduleJobs();
  PostToTarget<WM_RUN_STATUS_RESET>(PT_USER_IO, WorkRemains() ? 1 : 0, serial);
}

void CCoreProcessingThread::OnRetryDevice(DeviceNumber device) {
  DeviceSlot* slot = SlotOf(device);
  if (!slot) return;
  PostLogLine(GetDeviceName(device) + "> User-initiated Retry");
  RefreshUsbPresence();
  JobQueueEntry* entry = FirstEntryOf(device, false);
  // Only a device in error is retried; a running operation is left alone.
  if (!entry || slot->state != SLOT_ERROR) return;
  if (entry->state == ENTRY_SAVE_FAILED) {
    ++slot->itemsStarted;
    slot->state = SLOT_BUSY;  // the save runs again; the entry is in use until it ends
    PostToTarget<WM_SAVE_READ_FILE>(PT_CORE, static_cast<platform::WParam>(device));
    return;
  }
  slot->state = SLOT_IDLE;
  if (entry->state == ENTRY_FAILED) {
    const std::int32_t sequence = entry->sequenceNumber;
    for (auto& e : queue_) {
      if (e->sequenceNumber == sequence && e->state == ENTRY_FAILED) {
        e->state = ENTRY_LOAD_PENDING;
        e->error.reset();
      }
    }
  }
  ScheduleJobs();
}

void CCoreProcessingThread::OnFileLoaded(std::unique_ptr<FileLoadRequest> request) {
  if (!request) return;
  const std::int32_t sequence = request->sequenceNumber;
  if (request->result == 0) {
    PostLogLine(Format("File %s successfully loaded into RAM", request->fileName));
  }
  for (auto& entry : queue_) {
    if (entry->sequenceNumber != sequence || entry->state != ENTRY_LOADING) continue;
    if (request->result == 0) {
      if (auto* payload = entry->payload.Get<FileJobPayload>()) {
        payload->loadedImage = request->image ? ShareRegionList(*request->image) : MakeRegionList();
      }
      if (request->flashpack == 1 && entry->jobCode == WM_FLASH) {
        entry->jobCode = WM_FLASHPACK_EXTRACT_ADD_FLASH;
      }
      entry->state = ENTRY_READY;
    } else {
      PostLogLine(Format("Error Opening File %s", request->fileName));
      entry->state = ENTRY_FAILED;
      entry->error = MakeErrorRecord(entry->device, EVENT_STATUS_FILE_OPEN_FAILED, request->result, nullptr);
      entry->error->details.cause = request->fileName;  // the row names the file it could not load
      entry->error->details.address = static_cast<std::uint32_t>(request->resultDetail);
    }
  }
  ScheduleJobs();
  // The request's own list goes with it: its buffers lose the loader's
  // reference, and the entries keep theirs.
}

void CCoreProcessingThread::OnSaveReadFile(DeviceNumber device) {
  JobQueueEntry* entry = RunningEntryOf(device);
  if (!entry || !JobSavesReadFile(entry->jobCode)) return;
  auto request = std::make_unique<FileSaveRequest>();
  request->device = device;
  bool binary = false;
  if (auto* readBack = entry->payload.Get<ReadBackPayload>()) {
    request->outputFileName = readBack->outputFileName;
    request->outputAddress = readBack->outputAddress;
    request->readBaseAddress = readBack->readBaseAddress;
    request->recordLength = readBack->recordLength;
    if (readBack->regions) request->data = ShareRegionList(*readBack->regions);
  } else if (auto* ramDump = entry->payload.Get<RamDumpPayload>()) {
    request->outputFileName = ramDump->outputFileName;
    if (ramDump->regions) request->data = ShareRegionList(*ramDump->regions);
    binary = true;
  } else {
    return;
  }
  entry->state = ENTRY_SAVING;
  PostLogLine(GetDeviceName(device) + "> Starting file save " + request->outputFileName);
  const auto& start = binary ? services_.startBinarySave : services_.startSRecordSave;
  if (start) {
    start(std::move(request));
  } else {
    PostToTarget<WM_JOB_ERROR>(
        PT_CORE, MakeErrorRecord(device, EVENT_STATUS_READ_FILE_SAVE_FAILED, KERNEL_ERROR_UNKNOWN, nullptr));
  }
}

void CCoreProcessingThread::OnRalixProgress(std::uint32_t percent, std::intptr_t kind) {
  if (percent > 100) return;
  const std::int32_t code = kind == kRalixFormatKind ? EVENT_PHONE_FORMAT_PROGRESS : EVENT_FLASH_PROGRESS;
  PostStatus(code, DEVICE_SMARTPHONE, static_cast<std::int32_t>(percent));
  if (RunningEntryOf(DEVICE_SMARTPHONE)) PostProgress(code, DEVICE_SMARTPHONE, static_cast<std::int32_t>(percent));
}

// ---- helpers -----------------------------------------------------------------

CCoreProcessingThread::DeviceSlot* CCoreProcessingThread::SlotOf(DeviceNumber device) {
  return IsSlotDevice(device) ? &slots_[device] : nullptr;
}

std::string CCoreProcessingThread::StoppedAccount(DeviceNumber device, bool cancelled, int errorCode) {
  const std::unique_ptr<EraseAccount> account = dispatcher_->TakeEraseAccount(device);
  return account ? account->StoppedLine(cancelled, errorCode) : std::string();
}

void CCoreProcessingThread::PostStatus(std::int32_t code, DeviceNumber device, std::int32_t percent,
                                       const ErrorRecord* error, const std::string& leftBehind) {
  const DeviceSlot* slot = SlotOf(device);
  auto record =
      MakeDeviceStatusRecord(code, device, slot ? slot->itemsStarted : 0, slot ? slot->itemsQueued : 0, percent, error);
  // The device's first entry is the one the status is about (running, in
  // error or just finished): the window must know whether it is the
  // read-back whose file starts the update flash.
  record->startsUpdateFlash = StartsUpdateFlash(FirstEntryOf(device, false));
  record->leftBehind = leftBehind;
  PostToTarget<WM_DEVICE_STATUS>(PT_MAIN_WINDOW, std::move(record));
}

IJobWatcher* CCoreProcessingThread::WatcherOf(const JobQueueEntry& entry) {
  const auto* payload = entry.payload.Get<FileJobPayload>();
  return payload ? payload->watcher.get() : nullptr;
}

void CCoreProcessingThread::LogNote(const JobQueueEntry& entry, std::string FileJobPayload::*note) {
  const auto* payload = entry.payload.Get<FileJobPayload>();
  if (payload && !(payload->*note).empty()) PostLogLine(GetDeviceName(entry.device) + "> " + payload->*note);
}

void CCoreProcessingThread::PostProgress(std::int32_t code, DeviceNumber device, std::int32_t percent) {
  const DeviceEventInfo* info = GetDeviceEventInfo(code);
  if (!info || !info->gridText) return;
  char text[64];
  std::snprintf(text, sizeof text, info->gridText, static_cast<int>(percent));
  PostRunEvent(RunEvent{RunEventKind::Progress, device, GetDeviceName(device) + "> " + text});
}
