/*
 * Turns run events into the STATUS answer. Apply updates counters, the per-device maps and the
 * deque of held failures. Current ranks these in order: a held failure, then remaining work, then
 * DONE, then IDLE. Answer marks which holder the client saw, so that Reset can clear just that
 * one. The device maps entries_, runningSince_ and progress_ are keyed by device, and
 * runningCounter_ only grows, so the smallest stamp marks the job that began first. Reset relies
 * on an earlier Answer: without one no holder is marked shown, and only endedWell_ and the idle
 * text change.
 */
#include "shell/userio/run_ledger.h"

#include <algorithm>
#include <utility>

#include "engine/core/device_number.h"

namespace {

// These are the fixed answer texts. kUndefinedError is used for a failure that came without text
// when no lastLogError seam is set.
constexpr const char* kJobQueuedText = "Job queued";
constexpr const char* kProcessingCompleteText = "Processing Complete";
constexpr const char* kStatusResetText = "Status reset to idle";
constexpr const char* kDownloadingText = "Downloading the latest QLP files";
constexpr const char* kRunningScriptText = "Running script";
constexpr const char* kUndefinedError = "Error> undefined Quillon error";

}  // namespace

CRunLedger::CRunLedger(Seams seams) : seams_(std::move(seams)) {}

// The decrementing cases stop at zero, so an end without its start leaves a count at 0 rather than
// making it negative.
void CRunLedger::Apply(const RunEvent& event) {
  switch (event.kind) {
    case RunEventKind::LineAccepted: ++linesInFlight_; break;
    case RunEventKind::LineTaken:
      if (linesInFlight_ > 0) --linesInFlight_;
      break;
    // Each queued job adds one to its device's count, and EndWork takes one off. Two queued jobs
    // followed by one end leave the device at 1.
    case RunEventKind::WorkQueued: ++entries_[event.device]; break;
    case RunEventKind::WorkEnded: EndWork(event.device, event.number != 0); break;
    case RunEventKind::Progress:
      if (entries_.count(event.device) == 0) break;  // a record after its work ended
      // The order stamp is given only at a job's first Progress. Later records change the text but
      // keep the stamp, so ProgressText keeps following the job that began first.
      if (runningSince_.count(event.device) == 0) runningSince_[event.device] = ++runningCounter_;
      progress_[event.device] = event.text;
      break;
    // The running stamp and text are dropped, but the queue count is not, so the device still
    // counts as work until a WorkEnded for it arrives.
    case RunEventKind::DeviceFailed:
      runningSince_.erase(event.device);
      progress_.erase(event.device);
      Hold(event.device, event.text, event.number);
      break;
    // Cancelled work and failed lines are held with number 0, so a Reset that clears them returns
    // 0 and cancels nothing.
    case RunEventKind::WorkCancelled: Hold(event.device, event.text, 0); break;
    case RunEventKind::LineFailed: Hold(DEVICE_INDEPENDENT, event.text, 0); break;
    case RunEventKind::ScriptStarted: ++scripts_; break;
    case RunEventKind::ScriptEnded:
      if (scripts_ > 0) --scripts_;
      // A script ending with a nonzero number counts as work that ended well, which lets Current
      // report DONE.
      if (event.number != 0) endedWell_ = true;
      break;
    case RunEventKind::DownloadStarted: ++downloads_; break;
    case RunEventKind::DownloadEnded:
      if (downloads_ > 0) --downloads_;
      break;
    case RunEventKind::DownloadSucceeded: endedWell_ = true; break;
    case RunEventKind::TitleShown: title_ = event.text; break;
    case RunEventKind::TitleCleared:
      // Clearing a title that was shown counts as ending well. Clearing when no title was shown
      // changes nothing else.
      if (!title_.empty()) endedWell_ = true;
      title_.clear();
      break;
  }
}

void CRunLedger::EndWork(DeviceNumber device, bool well) {
  auto it = entries_.find(device);
  // An end for a device with no queued entry is ignored entirely, including its well flag.
  if (it == entries_.end()) return;
  if (--it->second <= 0) entries_.erase(it);
  // The device's next job, if any, begins anew.
  runningSince_.erase(device);
  progress_.erase(device);
  if (well) endedWell_ = true;
}

void CRunLedger::Hold(DeviceNumber device, std::string text, std::int64_t number) {
  // There is one Holder per device, and failures on no device share the DEVICE_INDEPENDENT holder.
  if (text.empty()) text = seams_.lastLogError ? seams_.lastLogError() : std::string(kUndefinedError);
  auto holder = std::find_if(held_.begin(), held_.end(), [device](const Holder& h) { return h.device == device; });
  if (holder == held_.end()) {
    // A new holder starts with equal first and latest text, no later failures, and not yet shown.
    held_.push_back(Holder{device, text, text, number, 0, -1});
    return;
  }
  // One held failure per holder: the later ones are counted and logged.
  ++holder->more;
  holder->latestText = text;
  holder->latestNumber = number;
  if (seams_.log) seams_.log("Counted with the failure held before it: " + text);
}

bool CRunLedger::WorkRemains() const {
  return linesInFlight_ > 0 || !entries_.empty() || scripts_ > 0 || downloads_ > 0 || !title_.empty();
}

std::string CRunLedger::HolderText(const Holder& holder) {
  if (holder.more == 0) return holder.firstText;
  // For example, firstText "COM2> Timeout" with more 3 gives "COM2> Timeout (and 3 more)". The
  // text stays the first failure's; only the count grows.
  return holder.firstText + " (and " + std::to_string(holder.more) + " more)";
}

std::string CRunLedger::ProgressText() const {
  auto oldest = std::min_element(runningSince_.begin(), runningSince_.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
  // If the oldest running device has no text or an empty one, the fallbacks below are used; the
  // next device's text is not tried.
  if (oldest != runningSince_.end()) {
    auto text = progress_.find(oldest->first);
    if (text != progress_.end() && !text->second.empty()) return text->second;
  }
  if (downloads_ > 0) return kDownloadingText;
  if (!title_.empty()) return title_;
  // "Running script" shows only when no queue entries and no accepted lines remain.
  if (scripts_ > 0 && entries_.empty() && linesInFlight_ == 0) return kRunningScriptText;
  return kJobQueuedText;
}

RunStatus CRunLedger::Current() const {
  // A held failure outranks running work, so ERROR shows even while other devices are still busy.
  if (!held_.empty()) return RunStatus{STATUS_ERROR, HolderText(held_.front())};
  if (WorkRemains()) return RunStatus{STATUS_BUSY, ProgressText()};
  if (endedWell_) return RunStatus{STATUS_DONE, kProcessingCompleteText};
  return RunStatus{STATUS_IDLE, idleText_};
}

std::string CRunLedger::Answer() {
  // One holder at a time, the oldest first: the answer says which the
  // client has now been shown, and so which the next reset clears.
  for (Holder& holder : held_) holder.shownMore = -1;
  // Only the front holder is marked, with the count of failures it had at this answer. Reset
  // compares against that count to spot failures that came later.
  if (!held_.empty()) held_.front().shownMore = held_.front().more;
  const RunStatus shown = Current();
  return std::string(RunStateWord(shown.state)) + " \"" + shown.text + "\"";
}

std::int64_t CRunLedger::Reset() {
  std::int64_t cancel = 0;
  if (!held_.empty() && held_.front().shownMore >= 0) {
    Holder& shown = held_.front();
    // For example, an answer showed more 2. If more is still 2, the holder is popped and its
    // latestNumber returned. If a failure came after the answer (more 3), the holder stays showing
    // that latest text, and 0 is returned.
    if (shown.more == shown.shownMore) {
      // Everything the holder held was shown: its work is given up.
      cancel = shown.latestNumber;
      held_.pop_front();
    } else {
      // It failed again after the answer: that failure stays, unseen.
      shown.firstText = shown.latestText;
      shown.more = 0;
      shown.shownMore = -1;
    }
  }
  for (Holder& holder : held_) holder.shownMore = -1;
  // Clearing endedWell_ turns an earlier DONE into IDLE with the reset text, until new work ends
  // well.
  endedWell_ = false;
  idleText_ = kStatusResetText;
  return cancel;
}
