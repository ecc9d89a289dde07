// The smart flash of a CKernel: the kernel is switched into its buffered
// mode, the erase requests are queued without replies, and the program
// data are streamed as fast as the kernel's free buffer space allows,
// leading erased pairs of each block left out. At the end the host waits
// until the kernel has written everything and asks for the outcome. Every
// wait on the kernel looks at the abort flag and gives up when the kernel
// shows no change for the pacing's stall limit.
//
// Over USB nothing in the kernel's answers tells a lost program block: a
// message that never reached the kernel takes no room in its buffer, so the
// free space still returns to the whole buffer and the completion still
// says done. There every streamed block is read back and compared before
// the flash counts as done. Over RS232 the kernel acknowledges every frame.

#include "engine/link/kernel_smart_flash.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/link/kernel.h"
#include "engine/link/kernel_flash.h"
#include "engine/link/kernel_flash_cursor.h"
#include "engine/link/kernel_op_requests.h"
#include "engine/link/link_failure_reason.h"
#include "platform/tick.h"

namespace {

constexpr std::uint32_t kPauseSliceMs = 20;

// Runs its action when it goes out of scope, on every way out.
template <class Action>
class OnScopeExit {
 public:
  explicit OnScopeExit(Action action) : action_(std::move(action)) {}
  ~OnScopeExit() { action_(); }
  OnScopeExit(const OnScopeExit&) = delete;
  OnScopeExit& operator=(const OnScopeExit&) = delete;

 private:
  Action action_;
};

}  // namespace

void SortRegionsByAddress(CRegionList& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const ImageRegion& a, const ImageRegion& b) { return a.address < b.address; });
}

StreamPiece PlanStreamPiece(std::uint32_t freeBytes, std::uint32_t rest) {
  const std::uint64_t overhead = std::uint64_t{freeBytes / kStreamFrameBytes} * kStreamFrameHeader + kStreamFrameHeader;
  if (overhead + rest <= freeBytes) return {rest, true};
  if (overhead >= freeBytes) return {0, false};
  return {static_cast<std::uint32_t>(freeBytes - overhead), false};
}

bool StallWatch::Stalled(std::int64_t value, std::uint32_t nowMs) {
  if (!last_ || *last_ != value) {
    last_ = value;
    sinceMs_ = nowMs;
    return false;
  }
  return nowMs - sinceMs_ >= limitMs_;
}

bool CKernel::PauseUnlessAborted(std::uint32_t ms) const {
  for (std::uint32_t slept = 0; slept < ms; slept += kPauseSliceMs) {
    if (abort_.load()) return true;
    platform::SleepMs(std::min(kPauseSliceMs, ms - slept));
  }
  return abort_.load() != 0;
}

int CKernel::StartSmartFlash(CRegionList* eraseList, CRegionList* programList, int mode) {
  return StartOperation(
      mode, true, {EVENT_SMART_FLASH_DONE, EVENT_SMART_FLASH_CANCELLED, EVENT_SMART_FLASH_FAILED},
      [this] { return RunSmartFlash(); }, eraseList, programList);
}

int CKernel::RunSmartFlash() {
  const CRegionList* eraseList = listA_;
  if (!eraseList && !listB_) return KERNEL_OK;
  if (!ProgramListHasData(listB_)) return KERNEL_ERROR_UNKNOWN;
  CRegionList working;
  if (listB_)
    for (const auto& entry : *listB_) working.Add(entry);
  int result = OpenKernelLink();
  if (result != KERNEL_OK) return result;
  SortRegionsByAddress(working);
  StreamedBlocks sent;
  {
    // However the flash ends early (a failure, a link that broke, a
    // cancel), the radio is not left in its buffered mode, where it would
    // acknowledge the next job's requests and never answer them.
    const OnScopeExit leaveBufferedMode([this] { LeaveBufferedModeQuietly(); });
    result = EnableSmartFlash();
    if (result == KERNEL_OK && !working.Empty()) result = CheckBufferCanStream();
    if (result == KERNEL_OK) result = SmartErase(eraseList);
    if (result == KERNEL_OK) result = StreamRegions(working, sent);
    if (result == KERNEL_OK) result = FinishSmartFlash();
    if (result == KERNEL_OK) result = DisableSmartFlash(nullptr);
  }
  if (result == KERNEL_OK && LinkMode() == kLinkUsb) result = VerifyStreamedBlocks(sent);
  if (result == KERNEL_OK && autoMagicKey_ == 1) result = ProgramMagicKey();
  return result;
}

// The switch-off after a flash that ended early is a courtesy to the
// radio: whatever it meets (a dead link, a refusal) is not reported over
// the failure or cancel that ended the flash, nor does it replace that
// failure's reason.
void CKernel::LeaveBufferedModeQuietly() noexcept {
  if (!bufferedModeOn_) return;
  std::string firstReason = TakeLinkFailureReason();
  try {
    DisableSmartFlash(nullptr);
  } catch (...) {
  }
  bufferedModeOn_ = false;
  NoteLinkFailureReason(std::move(firstReason));
}

int CKernel::EnableSmartFlash() {
  auto channel = OpenSmartFlashChannel();
  const auto request = SmartFlashSwitchRequest(true);
  std::vector<std::uint8_t> reply(kKernelReplyCapacity);
  // From the moment the request leaves, the radio may be in its buffered
  // mode: only its refusal says it is not.
  bufferedModeOn_ = true;
  channel->Transact(request.data(), request.size(), reply.data(), reply.size(), kSmartOnPolls, kSmartOnRetries);
  if (reply[kReplyStatusOffset] != 0) {
    bufferedModeOn_ = false;
    return KERNEL_ERROR_SMART_ON_FAILED;
  }
  return GetFreeBufferSpace(*channel, kernelBufferSize_);
}

// Streaming starts only when more than the threshold is free: a buffer
// that never holds that much would keep the flash waiting until the stall
// limit, so it is named at once.
int CKernel::CheckBufferCanStream() {
  if (kernelBufferSize_ > kStreamThreshold) return KERNEL_OK;
  errorDetails_ = {};
  errorDetails_.detail1 = kernelBufferSize_;
  return KERNEL_ERROR_SMART_BUFFER_TOO_SMALL;
}

int CKernel::GetFreeBufferSpace(CCommChannel& channel, std::uint32_t& freeBytes) {
  const auto request = FreeSpaceRequest();
  std::vector<std::uint8_t> reply(kKernelReplyCapacity);
  channel.Transact(request.data(), request.size(), reply.data(), reply.size(), kFreeSpacePolls, kFreeSpaceRetries);
  if (const int refused = StrayRefusal(channel); refused != KERNEL_OK) return refused;
  if (reply[kReplyStatusOffset] == 0) {
    freeBytes = ReadBigEndian(reply, kFreeSpaceOffset, 4);
    return KERNEL_OK;
  }
  DisableSmartFlash(&channel);
  return KERNEL_ERROR_NO_FREE_SPACE;
}

std::unique_ptr<CCommChannel> CKernel::OpenSmartFlashChannel() const {
  auto channel = OpenKernelChannel();
  channel->WatchStrayReplies();
  return channel;
}

// In the buffered mode a streamed request gets no reply unless the radio
// refuses it, and the radio then lacks what it refused: any such reply,
// read or found in the stale input, ends the flash with the radio's
// status.
int CKernel::StrayRefusal(CCommChannel& channel) {
  for (const auto& reply : channel.TakeStrayReplies()) {
    if (reply.size() > kReplyStatusOffset && reply[kReplyStatusOffset] != 0) {
      DisableSmartFlash(&channel);
      return QueryTargetStatus(channel);
    }
  }
  return KERNEL_OK;
}

int CKernel::DisableSmartFlash(CCommChannel* channel) {
  std::unique_ptr<CCommChannel> own;
  if (!channel) {
    own = OpenKernelChannel();
    channel = own.get();
  }
  const auto request = SmartFlashSwitchRequest(false);
  std::vector<std::uint8_t> reply(kKernelReplyCapacity);
  channel->Transact(request.data(), request.size(), reply.data(), reply.size(), kSmartOffPolls, kSmartOffRetries);
  if (reply[kReplyStatusOffset] != 0) return KERNEL_ERROR_SMART_OFF_FAILED;
  bufferedModeOn_ = false;
  return KERNEL_OK;
}

int CKernel::SmartErase(const CRegionList* eraseList) {
  if (!eraseList || eraseList->Count() < 1) return KERNEL_OK;
  auto channel = OpenSmartFlashChannel();
  const auto count = static_cast<std::int64_t>(eraseList->Count());
  for (std::int64_t i = 0; i < count; ++i) {
    const ImageRegion& entry = (*eraseList)[static_cast<std::size_t>(i)];
    // An empty range has no last address: nothing to erase.
    if (entry.length != 0) {
      const auto request = EraseRequest(entry.address, entry.address + entry.length - 1);
      channel->Send(request.data(), request.size(), kEraseRetries);
      if (const int refused = StrayRefusal(*channel); refused != KERNEL_OK) return refused;
    }
    ReportProgress(EVENT_SMART_FLASH_ERASING, i, count);
    if (TakeAbort()) return KERNEL_ERROR_CANCELLED;
  }
  return KERNEL_OK;
}

int CKernel::StreamRegions(const CRegionList& sorted, StreamedBlocks& sent) {
  const std::int64_t total = RegionListTotal(&sorted);
  if (sorted.Empty()) return KERNEL_OK;
  ReportProgress(EVENT_SMART_FLASH_STREAMING, 0, total);
  if (TakeAbort()) return KERNEL_ERROR_CANCELLED;
  auto channel = OpenSmartFlashChannel();
  std::vector<std::uint8_t> request(kProgramHeaderBytes + kMaxProgramBlock);
  std::int64_t streamed = 0;
  std::size_t entry = 0;
  std::uint32_t offset = 0;  // into the current entry
  StallWatch watch(smartPacing_.stallLimitMs, platform::GetTickCount());
  while (streamed < total && entry < sorted.Count()) {
    std::uint32_t freeBytes = 0;
    if (const int result = GetFreeBufferSpace(*channel, freeBytes); result != KERNEL_OK) return result;
    // A kernel whose buffer stays full is asked again after a pause; one
    // that never frees anything ends the flash instead of holding the
    // device for good.
    while (freeBytes < kStreamThreshold) {
      if (watch.Stalled(freeBytes, platform::GetTickCount())) return KERNEL_ERROR_NO_FREE_SPACE;
      if (PauseUnlessAborted(smartPacing_.fullWaitMs)) return CancelNow();
      if (const int result = GetFreeBufferSpace(*channel, freeBytes); result != KERNEL_OK) return result;
    }
    bool anySent = false;
    while (freeBytes > kStreamThreshold && entry < sorted.Count()) {
      const ImageRegion& region = sorted[entry];
      const StreamPiece piece = PlanStreamPiece(freeBytes, region.length - offset);
      if (piece.length == 0 && !piece.wholeRest) break;
      std::vector<std::uint8_t> data(region.buffer + offset, region.buffer + offset + piece.length);
      FlashBlockCursor cursor(piece.length, region.address + offset, data.data(), true);
      while (!cursor.IsFinished()) {
        cursor.NextBlock(request.data());
        const std::uint32_t frame = cursor.BlockLength() + kProgramHeaderBytes;
        channel->Send(request.data(), frame, kStreamRetries);
        sent.push_back(
            {cursor.BlockAddress(), cursor.BlockLength(), region.buffer + (cursor.BlockAddress() - region.address)});
        if (const int refused = StrayRefusal(*channel); refused != KERNEL_OK) return refused;
        freeBytes = freeBytes > frame ? freeBytes - frame : 0;
        streamed += cursor.BlockConsumed();
        anySent = true;
        ReportProgress(EVENT_SMART_FLASH_STREAMING, streamed, total);
        if (TakeAbort()) return KERNEL_ERROR_CANCELLED;
      }
      if (piece.wholeRest) {
        ++entry;
        offset = 0;
      } else {
        offset += piece.length;
      }
    }
    if (anySent) {
      watch = StallWatch(smartPacing_.stallLimitMs, platform::GetTickCount());
    } else {
      // Nothing fitted this time: let the kernel write before asking again.
      if (watch.Stalled(freeBytes, platform::GetTickCount())) return KERNEL_ERROR_NO_FREE_SPACE;
      if (PauseUnlessAborted(smartPacing_.idleWaitMs)) return CancelNow();
    }
  }
  return KERNEL_OK;
}

int CKernel::FinishSmartFlash() {
  auto channel = OpenSmartFlashChannel();
  std::uint32_t freeBytes = 0;
  if (const int result = GetFreeBufferSpace(*channel, freeBytes); result != KERNEL_OK) return result;
  const std::int64_t outstanding = std::int64_t{kernelBufferSize_} - freeBytes + kStreamFrameHeader;
  ReportProgress(EVENT_SMART_FLASH_PROGRESS, 0, outstanding);
  const auto end = EndOfDataRequest();
  channel->Send(end.data(), end.size(), kStreamRetries);
  if (const int refused = StrayRefusal(*channel); refused != KERNEL_OK) return refused;

  // The drain: until the kernel's buffer holds nothing more to write.
  StallWatch drain(smartPacing_.stallLimitMs, platform::GetTickCount());
  for (;;) {
    if (const int result = GetFreeBufferSpace(*channel, freeBytes); result != KERNEL_OK) return result;
    const std::int64_t pending = std::max<std::int64_t>(0, std::int64_t{kernelBufferSize_} - freeBytes);
    ReportProgress(EVENT_SMART_FLASH_PROGRESS, std::max<std::int64_t>(0, outstanding - pending), outstanding);
    if (pending == 0) break;
    if (TakeAbort()) return KERNEL_ERROR_CANCELLED;
    if (drain.Stalled(pending, platform::GetTickCount())) return KERNEL_ERROR_NO_FREE_SPACE;
    if (PauseUnlessAborted(smartPacing_.drainWaitMs)) return CancelNow();
  }

  // The outcome: the kernel says 2 while it still writes.
  const auto poll = CompletionRequest();
  std::vector<std::uint8_t> reply(kKernelReplyCapacity);
  StallWatch completion(smartPacing_.stallLimitMs, platform::GetTickCount());
  for (;;) {
    channel->Transact(poll.data(), poll.size(), reply.data(), reply.size(), kCompletionPolls, kCompletionRetries);
    if (const int refused = StrayRefusal(*channel); refused != KERNEL_OK) return refused;
    if (TakeAbort()) return KERNEL_ERROR_CANCELLED;
    if (reply[kCompletionStateOffset] != kCompletionBusy) break;
    if (completion.Stalled(kCompletionBusy, platform::GetTickCount())) return KERNEL_ERROR_NO_FREE_SPACE;
    platform::SleepMs(smartPacing_.completionWaitMs);
  }
  if (reply[kCompletionStateOffset] == kCompletionFailed) {
    DisableSmartFlash(channel.get());
    return QueryTargetStatus(*channel);
  }
  return KERNEL_OK;
}

int CKernel::VerifyStreamedBlocks(const StreamedBlocks& sent) {
  std::int64_t total = 0;
  for (const StreamedBlock& block : sent) total += block.length;
  if (sent.empty()) return KERNEL_OK;
  auto channel = OpenKernelChannel();
  std::vector<std::uint8_t> held(kMaxProgramBlock);
  std::int64_t verified = 0;
  ReportProgress(EVENT_SMART_FLASH_PROGRESS, 0, total);
  for (const StreamedBlock& block : sent) {
    if (const int result = ReadStreamedBlock(*channel, held.data(), block); result != KERNEL_OK) return result;
    const auto differs = std::mismatch(block.data, block.data + block.length, held.data());
    if (differs.first != block.data + block.length) {
      errorDetails_ = {};
      errorDetails_.address = block.address + static_cast<std::uint32_t>(differs.first - block.data);
      return KERNEL_ERROR_SMART_VERIFY_FAILED;
    }
    verified += block.length;
    ReportProgress(EVENT_SMART_FLASH_PROGRESS, verified, total);
    if (TakeAbort()) return KERNEL_ERROR_CANCELLED;
  }
  return KERNEL_OK;
}

int CKernel::ReadStreamedBlock(CCommChannel& channel, std::uint8_t* out, const StreamedBlock& block) {
  const std::uint32_t readSize = ReadBlockSize();
  for (std::uint32_t offset = 0; offset < block.length;) {
    const std::uint32_t piece = std::min(readSize, block.length - offset);
    if (const int result = ReadBlock(channel, out + offset, piece, block.address + offset); result != KERNEL_OK)
      return result;
    offset += piece;
  }
  return KERNEL_OK;
}
