// The read-back operations of a CKernel: the reverse flash reads flash
// ranges block by block through the kernel; the data-area (FDI) variant
// reads only the used front and back part of each unit of the configured
// data area. Every buffer that a read fills is a registry buffer stored in
// the list, owned from then on by the list's owner.

#include "engine/link/kernel_read_back.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "engine/core/buffer_registry.h"
#include "engine/link/kernel_flash.h"
#include "engine/link/kernel_op_requests.h"
#include "platform/tick.h"

namespace {

// The values of the coding byte that DecodeReadReply and ReadReplyCarries switch on;
// DecodeReadReply fails on any other coding.
constexpr std::uint8_t kCodingRaw = 0;
constexpr std::uint8_t kCodingRun = 1;
// A run reply's data is exactly 3 bytes: the fill value, then a 16-bit big-endian count.
constexpr std::uint32_t kRunDataLength = 3;
constexpr std::uint32_t kRetryPauseMs = 10;
// A named address spans bytes 3..6, so a reply needs at least 7 bytes to name one.
constexpr std::size_t kReadAddressOffset = 3;
constexpr std::uint8_t kReadGroup = 0x01;
constexpr std::uint8_t kReadReplyOpcode = 0x86;

// One transaction of a read, repeated after 10 ms while the link fails
// and repeats remain. A reply that names another address (the late reply
// to an earlier, repeated read) is set aside and the wait goes on.
void ReadTransactWithRetry(CCommChannel& channel, const KernelRequest& request, std::vector<std::uint8_t>& reply,
                           std::uint32_t address, int repeats) {
  // Every attempt uses the same matcher, bound to this block's address.
  const ReplyMatch answers = [address](std::span<const std::uint8_t> r) { return AnswersRead(r, address); };
  for (;;) {
    try {
      channel.Transact(request.data(), request.size(), reply.data(), reply.size(), kReadPolls, kReadRetries, answers);
      return;
    } catch (ISP_EXCEPTION) {
      // The check decrements after comparing, so `repeats` counts extra attempts: with 2, the
      // transaction runs at most three times, and the third failure is rethrown unchanged to
      // ReadBlock.
      if (repeats-- <= 0) throw;
      platform::SleepMs(kRetryPauseMs);
    }
  }
}

// An entry of length 0 still gets a one-byte buffer, so each read entry ends with a non-null
// buffer for ReleaseListBuffers to free.
std::uint8_t* AllocateBuffer(std::uint32_t length) { return GetBufferRegistry().Allocate(length == 0 ? 1 : length); }

}  // namespace

int DecodeReadReply(std::span<const std::uint8_t> reply, std::uint8_t* out, std::uint32_t asked) {
  if (reply.size() < kReadDataOffset) return KERNEL_ERROR_READ_REPLY_SHORT;
  const std::uint32_t length = ReadBigEndian(reply, kReadLengthOffset, 2);
  const auto data = reply.subspan(kReadDataOffset);
  switch (reply[kReadCodingOffset]) {
    case kCodingRaw:
      // A length above what was asked would overrun `out`, so it is a decode failure, not a short
      // reply.
      if (length > asked) return KERNEL_ERROR_READ_DECODE_FAILED;
      // Example: asked 256 with a length of 256 but only 200 data bytes after the header gives
      // REPLY_SHORT, as does a length of 100.
      if (length < asked || length > data.size()) return KERNEL_ERROR_READ_REPLY_SHORT;
      if (length) std::memcpy(out, data.data(), length);
      return KERNEL_OK;
    case kCodingRun: {
      // Example: data bytes FF 01 00 with 256 asked fill all 256 bytes of `out` with FF; a count
      // of 0x0200 would be a decode failure.
      if (length != kRunDataLength || data.size() < kRunDataLength) return KERNEL_ERROR_READ_DECODE_FAILED;
      const std::uint32_t count = ReadBigEndian(data, 1, 2);
      if (count > asked) return KERNEL_ERROR_READ_DECODE_FAILED;
      if (count < asked) return KERNEL_ERROR_READ_REPLY_SHORT;
      std::memset(out, data[0], count);
      return KERNEL_OK;
    }
    default: return KERNEL_ERROR_READ_DECODE_FAILED;
  }
}

std::uint32_t ReadReplyAddress(std::span<const std::uint8_t> reply) {
  // A reply under 7 bytes yields 0, the same value a reply naming address 0 gives.
  return reply.size() < kReadAddressOffset + 4 ? 0 : ReadBigEndian(reply, kReadAddressOffset, 4);
}

bool AnswersRead(std::span<const std::uint8_t> reply, std::uint32_t address) {
  // A reply of another group or opcode, or one too short to hold a status, never matches.
  if (reply.size() <= kReplyStatusOffset || reply[0] != kReadGroup || reply[1] != kReadReplyOpcode) return false;
  // A refusal matches whatever address was read, so the wait ends on it and ReadBlock sees its
  // nonzero status.
  if (reply[kReplyStatusOffset] != 0) return true;
  return reply.size() >= kReadAddressOffset + 4 && ReadReplyAddress(reply) == address;
}

// Used only for error details. A raw reply gives the smaller of its length field and the data
// bytes present: a length of 256 with 200 bytes after the header gives 200.
std::uint32_t ReadReplyCarries(std::span<const std::uint8_t> reply) {
  if (reply.size() < kReadDataOffset) return 0;
  const std::uint32_t length = ReadBigEndian(reply, kReadLengthOffset, 2);
  const auto data = reply.subspan(kReadDataOffset);
  if (reply[kReadCodingOffset] == kCodingRun) return data.size() < kRunDataLength ? 0 : ReadBigEndian(data, 1, 2);
  return std::min<std::uint32_t>(length, static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), 0xFFFF)));
}

bool IsFdiEntry(const ImageRegion& entry, const FdiRegion& area) {
  // The unit count travels in 16 bits: a larger area is not one the kernel
  // can be told of.
  if (area.base == 0 || area.unitSize == 0 || area.unitCount == 0 || area.unitCount > 0xFFFF) return false;
  // The ends are computed in 64 bits because base plus unitSize times unitCount can pass 2^32.
  // Example: base 0x100000, unit 0x10000, 4 units end at 0x140000; an entry at 0x110000 of 0x20000
  // bytes qualifies, one at 0x118000 does not.
  const std::uint64_t areaEnd = std::uint64_t{area.base} + std::uint64_t{area.unitSize} * area.unitCount;
  const std::uint64_t entryEnd = std::uint64_t{entry.address} + entry.length;
  return entry.address >= area.base && entryEnd <= areaEnd && entry.length % area.unitSize == 0 &&
         (entry.address - area.base) % area.unitSize == 0;
}

bool FdiPartsFitUnit(const FdiUnitParts& parts, std::uint32_t unitSize, std::uint32_t& backOffset) {
  if (parts.frontLength > unitSize) return false;
  // With no back part only the front is checked, and the offset reported is 0.
  if (parts.backLength == 0) {
    backOffset = 0;
    return true;
  }
  if (parts.backAddress < parts.kernelBase) return false;
  const std::uint32_t offset = parts.backAddress - parts.kernelBase;
  // The end test is written as backLength > unitSize - offset so it cannot wrap. Example: unit
  // 0x10000, kernelBase 0x2000000, front 0x100, back at 0x200F000 of 0x1000 bytes gives offset
  // 0xF000, which ends exactly at the unit's end and fits.
  if (offset > unitSize || parts.backLength > unitSize - offset || offset < parts.frontLength) return false;
  backOffset = offset;
  return true;
}

void ReleaseListBuffers(CRegionList& list) {
  std::set<std::uint8_t*> released;
  for (auto& region : list) {
    // Entries may share a buffer: the set frees each one once. Every pointer is cleared, even one
    // already freed, so no entry keeps a freed pointer.
    if (region.buffer && released.insert(region.buffer).second) GetBufferRegistry().Release(region.buffer);
    region.buffer = nullptr;
  }
}

std::uint32_t CKernel::ReadBlockSize() const { return linkMode_ == kLinkUsb ? kUsbReadBlock : kSerialReadBlock; }

int CKernel::StartReverseFlash(CRegionList* regions, int mode) {
  return StartOperation(
      mode, true, {EVENT_REVERSE_FLASH_DONE, EVENT_REVERSE_FLASH_CANCELLED, EVENT_REVERSE_FLASH_FAILED},
      [this] { return RunReverseFlash(); }, regions);
}

// Differs from StartReverseFlash only in the run it schedules: reads limited to the used parts of
// data-area units.
int CKernel::StartFdiReverseFlash(CRegionList* regions, int mode) {
  return StartOperation(
      mode, true, {EVENT_REVERSE_FLASH_DONE, EVENT_REVERSE_FLASH_CANCELLED, EVENT_REVERSE_FLASH_FAILED},
      [this] { return RunFdiReverseFlash(); }, regions);
}

int CKernel::RunReverseFlash() {
  // With no list there is nothing to read, and the operation succeeds.
  if (!listA_) return KERNEL_OK;
  const int result = OpenKernelLink();
  return result == KERNEL_OK ? ReadRegions(*listA_, EVENT_REVERSE_FLASH_PROGRESS) : result;
}

int CKernel::ReadBlock(CCommChannel& channel, std::uint8_t* out, std::uint32_t length, std::uint32_t address) {
  const auto request = ReadRequest(address, static_cast<std::uint16_t>(length));
  std::vector<std::uint8_t> reply(kKernelReplyCapacity);
  // Discards any refused reply left from an earlier block, so one found after this read fails
  // belongs to this read.
  channel.TakeRefusedReply();
  try {
    ReadTransactWithRetry(channel, request, reply, address, kKernelReadRepeats);
  } catch (ISP_EXCEPTION) {
    // Replies came, but none for this address: that is the reason, not
    // the silence the time-out alone would tell.
    const auto refused = channel.TakeRefusedReply();
    if (refused.empty()) throw;
    errorDetails_ = {};
    errorDetails_.address = address;
    // detail1 holds the address the stray reply named, for comparison with `address`.
    errorDetails_.detail1 = ReadReplyAddress(refused);
    return KERNEL_ERROR_READ_REPLY_UNMATCHED;
  }
  if (reply[kReplyStatusOffset] != 0) {
    // A status word that names no failure still says the radio refused
    // this read: the address and the word say which and how.
    const int result = QueryTargetStatus(channel);
    // A status the radio names is reported as it stands; only an unnamed one becomes READ_REFUSED
    // with its details.
    if (result != KERNEL_ERROR_UNKNOWN) return result;
    errorDetails_ = {};
    errorDetails_.address = address;
    errorDetails_.detail1 = lastStatusWord_;
    return KERNEL_ERROR_READ_REFUSED;
  }
  const int result = DecodeReadReply(reply, out, length);
  // Only a short reply records details (address, bytes asked, bytes carried); a decode failure
  // leaves errorDetails_ as it was.
  if (result == KERNEL_ERROR_READ_REPLY_SHORT) {
    errorDetails_ = {};
    errorDetails_.address = address;
    errorDetails_.detail1 = length;
    errorDetails_.detail2 = ReadReplyCarries(reply);
  }
  return result;
}

int CKernel::ReadRegions(CRegionList& list, DeviceEventCode code) {
  const std::int64_t total = RegionListTotal(&list);
  ReportProgress(code, 0, total);
  // Old buffers are freed before new ones are set, so re-reading a list leaks nothing.
  ReleaseListBuffers(list);
  auto channel = OpenKernelChannel();
  std::int64_t done = 0;
  for (auto& entry : list) {
    // The buffer is stored before the read, so the list holds it even when ReadRange fails or
    // throws. After a failure, earlier entries are filled and later ones have no buffer.
    entry.buffer = AllocateBuffer(entry.length);
    if (const int result = ReadRange(*channel, code, entry.buffer, entry.address, entry.length, done, total);
        result != KERNEL_OK)
      return result;
  }
  return KERNEL_OK;
}

int CKernel::ReadRange(CCommChannel& channel, DeviceEventCode code, std::uint8_t* out, std::uint32_t address,
                       std::uint32_t length, std::int64_t& done, std::int64_t total) {
  const std::uint32_t blockSize = ReadBlockSize();
  for (std::uint32_t offset = 0; offset < length;) {
    // Example with a block size of 4096: 10000 bytes go as blocks of 4096, 4096 and 1808, each at
    // address plus offset.
    const std::uint32_t block = std::min(blockSize, length - offset);
    if (const int result = ReadBlock(channel, out + offset, block, address + offset); result != KERNEL_OK)
      return result;
    offset += block;
    // `done` is shared across entries, so progress runs over the whole list's total.
    done += block;
    ReportProgress(code, done, total);
    // The flag is checked only after a whole block, so a cancel takes effect once the current
    // transaction ends.
    if (abort_.load()) return KERNEL_ERROR_CANCELLED;
  }
  return KERNEL_OK;
}

int CKernel::RunFdiReverseFlash() {
  if (!listA_) return KERNEL_OK;
  // The list's old buffers go once, here; the working copy starts without
  // buffers, so neither list is left holding a buffer already released.
  ReleaseListBuffers(*listA_);
  // The copies carry no buffers, since the release above cleared every pointer.
  CRegionList working;
  for (const auto& entry : *listA_) working.Add(entry);
  int result = OpenKernelLink();
  if (result == KERNEL_OK) {
    try {
      result = ReadRegionsFdi(working);
    } catch (...) {
      ReleaseListBuffers(working);
      throw;
    }
  }
  if (result != KERNEL_OK) {
    // On failure listA_ keeps its entries, all without buffers.
    ReleaseListBuffers(working);
    return result;
  }
  // On success the list is replaced by the pieces read, so an area entry can come back as several
  // front and back pieces of its units.
  listA_->RemoveAll();
  for (const auto& entry : working) listA_->Add(entry);
  return KERNEL_OK;
}

bool CKernel::QueryFdiRegion(CCommChannel& channel, std::uint16_t& value1, std::uint16_t& value2) {
  const auto request =
      FdiRegionRequest(fdiRegion_.base, fdiRegion_.unitSize, static_cast<std::uint16_t>(fdiRegion_.unitCount));
  std::vector<std::uint8_t> reply(kKernelReplyCapacity);
  try {
    channel.Transact(request.data(), request.size(), reply.data(), reply.size(), kFdiRegionPolls, kFdiRegionRetries,
                     EchoesOpcode(request));
  } catch (ISP_EXCEPTION) {
    // A failed or refused area query makes ReadRegionsFdi read the area's entries whole.
    return false;
  }
  if (reply[kReplyStatusOffset] != 0) return false;
  value1 = static_cast<std::uint16_t>(ReadBigEndian(reply, 3, 2));
  value2 = static_cast<std::uint16_t>(ReadBigEndian(reply, 5, 2));
  return true;
}

bool CKernel::QueryFdiUnit(CCommChannel& channel, std::uint32_t unitAddress, std::uint16_t value1, std::uint16_t value2,
                           FdiUnitParts& parts) {
  const auto request = FdiUnitRequest(unitAddress, fdiRegion_.unitSize, value1, value2);
  std::vector<std::uint8_t> reply(kKernelReplyCapacity);
  try {
    channel.Transact(request.data(), request.size(), reply.data(), reply.size(), kFdiUnitPolls, kFdiUnitRetries,
                     EchoesOpcode(request));
  } catch (ISP_EXCEPTION) {
    return false;
  }
  if (reply[kReplyStatusOffset] != 0) return false;
  // Four 32-bit big-endian fields at bytes 3, 7, 11 and 15.
  parts.kernelBase = ReadBigEndian(reply, 3, 4);
  parts.frontLength = ReadBigEndian(reply, 7, 4);
  parts.backAddress = ReadBigEndian(reply, 11, 4);
  parts.backLength = ReadBigEndian(reply, 15, 4);
  return true;
}

int CKernel::ReadRegionsFdi(CRegionList& list) {
  const std::int64_t total = RegionListTotal(&list);
  ReportProgress(EVENT_REVERSE_FLASH_PROGRESS, 0, total);
  ReleaseListBuffers(list);
  auto channel = OpenKernelChannel();
  CRegionList result;
  std::int64_t done = 0;
  bool areaKnown = false;
  // Answered with value1 of 0: the unit queries still run, but the area is asked again at the next
  // area entry.
  bool areaAnswered = false;
  std::uint16_t value1 = 0;
  std::uint16_t value2 = 0;
  // Every buffer read so far goes into the list, so a failure half-way
  // leaves nothing that its owner does not free.
  auto readInto = [&](std::uint32_t address, std::uint32_t length) {
    std::uint8_t* buffer = AllocateBuffer(length);
    result.Add(address, length, buffer);
    return ReadRange(*channel, EVENT_REVERSE_FLASH_PROGRESS, buffer, address, length, done, total);
  };
  // Replaces the list with the pieces read so far, the failing one included, whatever the code;
  // RunFdiReverseFlash frees them on failure.
  auto finish = [&](int code) {
    list.RemoveAll();
    for (const auto& entry : result) list.Add(entry);
    return code;
  };
  // Iterates over a copy, since `finish` empties and refills the list.
  for (const auto entry : std::vector<ImageRegion>(list.begin(), list.end())) {
    const bool fdi = IsFdiEntry(entry, fdiRegion_);
    if (fdi && !areaKnown) {
      areaAnswered = QueryFdiRegion(*channel, value1, value2);
      areaKnown = areaAnswered && value1 != 0;
    }
    // Plain entries, and every entry once the area query failed, are read whole.
    if (!fdi || !areaAnswered) {
      if (const int code = readInto(entry.address, entry.length); code != KERNEL_OK) return finish(code);
      continue;
    }
    const std::uint32_t unitSize = fdiRegion_.unitSize;
    // The unsigned difference ends the loop at the entry's end even if `unit` wraps. Example:
    // entry 0x100000 of 0x20000 bytes with units of 0x10000 reads units 0x100000 and 0x110000.
    for (std::uint32_t unit = entry.address; unit - entry.address < entry.length; unit += unitSize) {
      FdiUnitParts parts;
      std::uint32_t backOffset = 0;
      // A unit whose parts cannot be had or do not fit is read whole, and ReadRange counts all of
      // it.
      if (!QueryFdiUnit(*channel, unit, value1, value2, parts) || !FdiPartsFitUnit(parts, unitSize, backOffset)) {
        if (const int code = readInto(unit, unitSize); code != KERNEL_OK) return finish(code);
        continue;
      }
      if (parts.frontLength != 0)
        if (const int code = readInto(unit, parts.frontLength); code != KERNEL_OK) return finish(code);
      if (parts.backLength != 0)
        if (const int code = readInto(unit + backOffset, parts.backLength); code != KERNEL_OK) return finish(code);
      // The bytes left unread count as done, so progress still reaches the total: a unit of
      // 0x10000 with parts of 0x100 and 0x1000 adds 0xEF00 here.
      done += unitSize - parts.frontLength - parts.backLength;
      ReportProgress(EVENT_REVERSE_FLASH_PROGRESS, done, total);
      // The flag is checked once per unit, after its reads.
      if (abort_.load()) return finish(KERNEL_ERROR_CANCELLED);
    }
  }
  return finish(KERNEL_OK);
}
