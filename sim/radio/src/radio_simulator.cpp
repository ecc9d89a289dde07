/*
 * Simulates a radio's host link, serial or USB, by routing each byte the host sends to the state
 * the radio is in: boot loader, flashing kernel, firmware RAM dump, or kernel with UART B handed
 * through to a GPS chip. Receive and FromUartB run on front-end threads, take the one mutex,
 * collect replies in a Pending buffer and pass them to the attached HostLink through Emit. The
 * public getters and setters take the same mutex. Mode changes go through EnterBootLoader,
 * EnterKernel and EnterFirmware, which all end pass-through and abandon half-read frames. Faults
 * queued by AddFault are consumed by faults_.Take where they apply, turning an answer into
 * silence, a NAK, or a damaged or held reply.
 */
#include "radiosim/radio_simulator.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "radiosim/line_pacer.h"

namespace radiosim {
namespace {

// What the USB boot loader sends when the downloaded kernel has started.
constexpr std::uint8_t kUsbKernelStarted = 0x50;
// A byte that is neither ACK nor NAK, for the wrong-acknowledgement fault.
constexpr std::uint8_t kWrongAck = 0x3C;

// Rate 0 means the bytes came with no line rate, as the USB front end always passes; it prints as
// "-".
std::string RateText(std::uint32_t rate) { return rate == 0 ? "-" : std::to_string(rate); }

// Masking to 16 bits keeps the text at four hex digits within the buffer, so request 0x0303 prints
// "0303".
std::string RequestText(int request) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", request & 0xFFFF);
  return text;
}

}  // namespace

// The later initializers read config_, not the moved-from config, so config_ must be declared
// before flash_, bootLoader_, kernel_ and firmware_.
RadioSimulator::RadioSimulator(RadioConfig config)
    : config_(std::move(config)),
      flash_(config_.flashBase, config_.sectorLayout),
      bootLoader_(config_.bootLoader, config_.link, config_.ramSize),
      kernel_(config_, flash_, faults_, transcript_),
      firmware_(config_.ramRegions, faults_, transcript_) {
  // A file is opened only when a path is given; the result is kept for main to check after
  // construction.
  if (!config_.transcriptFile.empty()) transcriptOpen_ = transcript_.OpenFile(config_.transcriptFile);
  for (auto sector : config_.protectedSectors) flash_.SetProtected(sector, true);
  // Power-on comes last so the sectors are already protected and the transcript open when the
  // first mode note is written.
  PowerOn();
}

// The kernel is stopped first so nothing it was doing survives into the new power-on state; kernel
// power-on starts at kKernelStartRate.
void RadioSimulator::PowerOn() {
  kernel_.Stop();
  switch (config_.powerOn) {
    case PowerOnState::Kernel: EnterKernel(kKernelStartRate); break;
    case PowerOnState::Firmware: EnterFirmware(); break;
    case PowerOnState::BootLoader: EnterBootLoader(); break;
  }
}

// Both frame readers drop partial input, so bytes from the previous mode cannot complete a frame
// in firmware mode.
void RadioSimulator::EnterFirmware() {
  EndPassThrough();
  mode_ = RadioMode::Firmware;
  rate_ = kFirmwareRate;
  frameReader_.Abandon();
  usbReader_.Abandon();
  Note("firmware running at " + std::to_string(rate_));
}

// Unlike PowerCycle this keeps the status register and the line-quiet time.
void RadioSimulator::RunFirmware() {
  std::lock_guard lock(mutex_);
  kernel_.Stop();
  EnterFirmware();
}

// Firmware frames use the same frameReader_ as serial kernel requests; a complete frame is
// answered by firmware_.Handle and its bytes queued for the host.
void RadioSimulator::FeedFirmware(std::uint8_t byte, Pending& out) {
  // The firmware has no USB side: the RAM dump runs over RS232 only.
  if (config_.link != LinkKind::Serial) return;
  auto frame = frameReader_.Feed(byte);
  if (!frame) return;
  auto bytes = firmware_.Handle(*frame);
  out.toHost.insert(out.toHost.end(), bytes.begin(), bytes.end());
}

// Passing nullptr detaches; Emit then still logs replies but sends nothing.
void RadioSimulator::AttachHost(HostLink* link) {
  std::lock_guard lock(mutex_);
  link_ = link;
}

void RadioSimulator::AttachUartB(UartBPeer* peer) {
  std::lock_guard lock(mutex_);
  uartB_ = peer;
}

// Chip bytes reach the host only while the kernel has handed UART B through; otherwise they are
// logged as lost. Counting them in chipBytesSinceHostFrame_ lets FeedPassThrough tell a verdict
// byte from the start of a new host frame.
void RadioSimulator::FromUartB(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  std::lock_guard lock(mutex_);
  if (!passThrough_ || mode_ != RadioMode::Kernel) {
    Note("uart b lost: " + Transcript::Hex(bytes));
    return;
  }
  Pending out;
  out.toHost.assign(bytes.begin(), bytes.end());
  chipBytesSinceHostFrame_ += bytes.size();
  Note("uart b to host");
  Emit(out);
}

bool RadioSimulator::PassThroughActive() const {
  std::lock_guard lock(mutex_);
  return passThrough_;
}

std::uint32_t RadioSimulator::UartBRate() const {
  std::lock_guard lock(mutex_);
  return uartBRate_;
}

// Runs on every mode change, so the GPS framing state and UART B rate go back to kUartBResetRate
// and the peer is told.
void RadioSimulator::EndPassThrough() {
  passThrough_ = false;
  gpsFrameLengthNext_ = false;
  gpsFrameLeft_ = 0;
  uartBRate_ = kUartBResetRate;
  if (uartB_ != nullptr) uartB_->RateChanged(uartBRate_);
}

// Splits host bytes during pass-through between kernel frames and GPS-chip frames. Example: a
// first byte 0x81 then 0x02 gives gpsFrameLeft_ = ((0x81 & 0x7F) << 8 | 0x02) + 1 = 259, and those
// 259 further bytes go to UART B unexamined; both header bytes go there too.
void RadioSimulator::FeedPassThrough(std::uint8_t byte, Pending& out, std::vector<std::uint8_t>& toUartB) {
  // The host's GPS-chip frames start with a flag bit and a 15-bit length, so
  // their first byte never has the kernel's 0xF high nibble; its verdict on
  // a reply is a lone 0x06 or 0x15.
  constexpr std::uint8_t kGpsAck = 0x06;
  constexpr std::uint8_t kGpsNak = 0x15;
  if (gpsFrameLeft_ > 0) {
    --gpsFrameLeft_;
    toUartB.push_back(byte);
    return;
  }
  if (gpsFrameLengthNext_) {
    gpsFrameLengthNext_ = false;
    gpsFrameLeft_ = (static_cast<std::size_t>(gpsFrameFirst_ & 0x7Fu) << 8 | byte) + 1;
    toUartB.push_back(byte);
    return;
  }
  // An open kernel frame, or a byte whose high nibble is 0xF, goes to the kernel's reader, so
  // kernel requests keep working during pass-through.
  if (frameReader_.InFrame() || (byte & 0xF0) == 0xF0) {
    FeedSerialKernel(byte, out);
    return;
  }
  toUartB.push_back(byte);
  // A lone 0x06 or 0x15 counts as a verdict only if the chip sent more than one byte since the
  // host's last frame; otherwise it starts a new frame. The counter resets either way.
  const bool verdict = (byte == kGpsAck || byte == kGpsNak) && chipBytesSinceHostFrame_ > 1;
  chipBytesSinceHostFrame_ = 0;
  if (verdict) return;
  gpsFrameFirst_ = byte;
  gpsFrameLengthNext_ = true;
}

// now is stored in now_ and handed to kernel_.Handle, so the kernel sees the time the bytes were
// read, not the time they are processed.
void RadioSimulator::Receive(std::span<const std::uint8_t> bytes, std::uint32_t hostRate, Clock::time_point now) {
  if (bytes.empty()) return;
  std::lock_guard lock(mutex_);
  now_ = now;
  // The bytes of one read may have come at once; on the line they follow
  // each other, so the line falls quiet only once the last of them has
  // been carried. A host that waits for its bytes to leave before writing
  // more leaves no gap, however fast the bytes were taken here.
  if (lineQuietAt_ && now - *lineQuietAt_ > std::chrono::milliseconds(config_.resyncGapMs)) AbandonPartial();
  // The quiet time moves on from the later of now and the previous quiet time, so back-to-back
  // reads add up their line time; only a gap longer than resyncGapMs past it abandons partial
  // input.
  lineQuietAt_ = std::max(now, lineQuietAt_.value_or(now)) + LinePacer::LineTime(bytes.size(), hostRate);

  // The line timing above is updated before a Silence fault drops the read, so the next gap check
  // still counts these bytes.
  if (faults_.Take(FaultKind::Silence)) {
    Note("fault silence: ignored " + std::to_string(bytes.size()) + " bytes");
    return;
  }
  // expected is the radio's rate divided by the divisor, e.g. 115200 / 2 = 57600. Strict checking
  // applies only to serial links with a known host rate, and a mismatch drops the whole read.
  const std::uint32_t expected = rate_ / config_.divisor;
  if (config_.link == LinkKind::Serial && config_.strictRate && hostRate != 0 && hostRate != expected) {
    Note("drop " + RateText(hostRate) + " expected " + std::to_string(expected) + ": " + Transcript::Hex(bytes));
    return;
  }
  Note("rx " + RateText(hostRate) + ": " + Transcript::Hex(bytes));

  Pending out;
  std::vector<std::uint8_t> toUartB;
  // The mode is checked per byte because one byte can change it: the byte that completes a good
  // download enters kernel mode, and the rest of the same read then goes to the kernel.
  for (auto byte : bytes) {
    if (mode_ == RadioMode::BootLoader)
      FeedBootLoader(byte, out);
    else if (mode_ == RadioMode::Kernel && passThrough_ && config_.link == LinkKind::Serial)
      FeedPassThrough(byte, out, toUartB);
    else if (mode_ == RadioMode::Firmware)
      FeedFirmware(byte, out);
    else if (config_.link == LinkKind::Serial)
      FeedSerialKernel(byte, out);
    else
      FeedUsbKernel(byte, out);
  }
  // Bytes the serial frame reader passed over are logged once per read; the boot loader keeps its
  // own state and is not asked.
  if (config_.link == LinkKind::Serial && mode_ != RadioMode::BootLoader) {
    auto skipped = frameReader_.TakeSkipped();
    if (!skipped.empty()) Note("skipped: " + Transcript::Hex(skipped));
  }
  // Replies leave before the bytes for UART B are handed on.
  Emit(out);
  if (!toUartB.empty()) {
    Note("to uart b at " + std::to_string(uartBRate_) + ": " + std::to_string(toUartB.size()) + " bytes");
    if (uartB_ != nullptr) uartB_->FromHost(toUartB, uartBRate_);
  }
}

// out is cleared after sending, so a second Emit in the same call, as RunRequest does before a
// rate change, sends nothing twice.
void RadioSimulator::Emit(Pending& out) {
  if (out.toHost.empty()) return;
  Note("tx: " + Transcript::Hex(out.toHost));
  if (link_ != nullptr) link_->SendToHost(out.toHost);
  out.toHost.clear();
}

// After a line gap every reader drops partial input; the boot loader's notes about what it dropped
// go into the transcript.
void RadioSimulator::AbandonPartial() {
  BootLoader::Output out;
  bootLoader_.Abandon(out);
  for (auto& note : out.notes) Note(note);
  if (frameReader_.InFrame() || usbReader_.InMessage()) Note("kernel partial request abandoned");
  frameReader_.Abandon();
  usbReader_.Abandon();
  gpsFrameLengthNext_ = false;
  gpsFrameLeft_ = 0;
}

// A fresh BootLoader replaces the old one, so no download state survives a reset; a held late
// reply is dropped as well.
void RadioSimulator::EnterBootLoader() {
  EndPassThrough();
  mode_ = RadioMode::BootLoader;
  lateReply_.reset();
  rate_ = kBootLoaderRate;
  bootLoader_ = BootLoader(config_.bootLoader, config_.link, config_.ramSize);
  frameReader_.Abandon();
  usbReader_.Abandon();
  Note("boot loader running at " + std::to_string(rate_));
}

void RadioSimulator::EnterKernel(std::uint32_t rate) {
  EndPassThrough();
  mode_ = RadioMode::Kernel;
  rate_ = rate;
  frameReader_.Abandon();
  usbReader_.Abandon();
  Note("kernel running at " + std::to_string(rate_));
}

void RadioSimulator::FeedBootLoader(std::uint8_t byte, Pending& out) {
  BootLoader::Output step;
  bootLoader_.Feed(byte, step);
  for (auto& note : step.notes) Note(note);
  out.toHost.insert(out.toHost.end(), step.reply.begin(), step.reply.end());
  if (step.download) TakeDownload(std::move(*step.download), out);
}

// Every download is recorded, good or bad; only a good checksum starts the kernel, unless a
// KernelNeverStarts fault is queued. Over USB the start byte follows the boot loader's reply.
void RadioSimulator::TakeDownload(KernelDownload download, Pending& out) {
  const bool good = download.checksumOk;
  downloads_.push_back(std::move(download));
  if (!good) return;
  if (faults_.Take(FaultKind::KernelNeverStarts)) {
    Note("fault kernel-never-starts: boot loader stays");
    return;
  }
  ++kernelStarts_;
  EnterKernel(kKernelStartRate);
  if (config_.link == LinkKind::Usb) out.toHost.push_back(kUsbKernelStarted);
}

// A complete frame is answered first with ACK, NAK or a wrong byte. Faults are tried in the order
// no-ack, NAK, wrong-ack, and the first one queued for this request ends it without running the
// request.
void RadioSimulator::FeedSerialKernel(std::uint8_t byte, Pending& out) {
  auto frame = frameReader_.Feed(byte);
  if (!frame) return;
  if (frame->kind == FrameResult::Kind::Malformed) {
    Note("kernel nak: " + frame->why);
    out.toHost.push_back(kNak);
    return;
  }
  if (frame->kind == FrameResult::Kind::Short) {
    Note("kernel nak: short frame " + Transcript::Hex(frame->payload));
    out.toHost.push_back(kNak);
    return;
  }
  const int request = FlashingKernel::RequestId(frame->payload);
  if (faults_.Take(FaultKind::NoAck, request)) {
    Note("fault no-ack " + RequestText(request));
    return;
  }
  if (faults_.Take(FaultKind::Nak, request)) {
    Note("fault nak " + RequestText(request));
    out.toHost.push_back(kNak);
    return;
  }
  if (faults_.Take(FaultKind::WrongAck, request)) {
    Note("fault wrong-ack " + RequestText(request));
    out.toHost.push_back(kWrongAck);
    return;
  }
  out.toHost.push_back(kAck);
  RunRequest(frame->payload, out);
}

// The USB path has no acknowledgement byte; an empty message means a bad length and gets no answer
// at all.
void RadioSimulator::FeedUsbKernel(std::uint8_t byte, Pending& out) {
  auto message = usbReader_.Feed(byte);
  if (!message) return;
  if (message->empty()) {
    Note("kernel refused: bad message length");
    return;
  }
  const int request = FlashingKernel::RequestId(*message);
  if (faults_.Take(FaultKind::NoAck, request)) {
    Note("fault no-ack " + RequestText(request));
    return;
  }
  RunRequest(*message, out);
}

// Order: a due late reply goes first, then the kernel handles the request, then reply faults. A
// rate change or reset emits what is pending before it takes effect.
void RadioSimulator::RunRequest(const std::vector<std::uint8_t>& request, Pending& out) {
  const int id = FlashingKernel::RequestId(request);
  Note("kernel request " + Transcript::Hex(request));
  SendLateReply(out);
  KernelOutcome outcome = kernel_.Handle(request, now_);
  if (outcome.reply) {
    auto& reply = *outcome.reply;
    // For request 0x0303 only StatusUnavailable is tried; for other requests with a reply longer
    // than two bytes, ErrorStatus. Either way the reply shrinks to three bytes with 1 as its
    // third.
    if (id == 0x0303 && faults_.Take(FaultKind::StatusUnavailable, id)) {
      Note("fault status-unavailable");
      reply.resize(3);
      reply[2] = 1;
    } else if (reply.size() > 2 && faults_.Take(FaultKind::ErrorStatus, id)) {
      Note("fault error-status " + RequestText(id));
      reply.resize(3);
      reply[2] = 1;
    }
    if (faults_.Take(FaultKind::NoReply, id)) {
      Note("fault no-reply " + RequestText(id));
    } else if (!lateReply_ && faults_.Take(FaultKind::LateReply, id)) {
      Note("fault late-reply " + RequestText(id) + " held: " + Transcript::Hex(reply));
      lateReply_ = LateReply{Encode(reply, ReplyDamage::None), 0};
    } else {
      const ReplyDamage damage = TakeReplyDamage(id);
      Note("kernel reply " + Transcript::Hex(reply));
      auto encoded = Encode(reply, damage);
      out.toHost.insert(out.toHost.end(), encoded.begin(), encoded.end());
    }
  }
  if (outcome.passThrough && !passThrough_) {
    passThrough_ = true;
    Note("uart b handed through");
  }
  if (outcome.uartBRate) {
    uartBRate_ = *outcome.uartBRate;
    Note("uart b speed " + std::to_string(uartBRate_));
    if (uartB_ != nullptr) uartB_->RateChanged(uartBRate_);
  }
  if (outcome.newRate) {
    // The acknowledgement still leaves at the old rate.
    Emit(out);
    rate_ = *outcome.newRate;
    Note("kernel speed " + std::to_string(rate_));
  }
  // The acknowledgement and any reply leave before the radio drops into the boot loader and its
  // rate.
  if (outcome.reset) {
    Emit(out);
    Note("radio reset");
    kernel_.Stop();
    EnterBootLoader();
  }
}

// The damage is applied while encoding, in the serial or USB framing.
std::vector<std::uint8_t> RadioSimulator::Encode(std::span<const std::uint8_t> reply, ReplyDamage damage) const {
  return config_.link == LinkKind::Serial ? EncodeExtendedReply(reply, damage) : EncodeUsbReply(reply, damage);
}

// A held reply goes out with the second request after its own, after that
// request's acknowledgement and ahead of its reply: a host that repeated
// the first request in the meantime has had the repeat's reply already.
void RadioSimulator::SendLateReply(Pending& out) {
  // Example: the reply to request A is held with the count at 0; request B makes it 1 and nothing
  // is sent; request C makes it 2, so the held bytes go out after C's acknowledgement.
  constexpr int kRequestsBeforeLateReply = 2;
  if (!lateReply_ || ++lateReply_->requestsSince < kRequestsBeforeLateReply) return;
  Note("late reply sent");
  out.toHost.insert(out.toHost.end(), lateReply_->bytes.begin(), lateReply_->bytes.end());
  lateReply_.reset();
}

// Tries the table in order and takes at most one damage per reply; checksum and header damage
// apply only to serial links, so on USB those faults stay queued.
ReplyDamage RadioSimulator::TakeReplyDamage(int request) {
  struct Mapping {
    FaultKind fault;
    ReplyDamage damage;
    bool serialOnly;
  };
  static constexpr Mapping kDamages[] = {
      {FaultKind::BadChecksum, ReplyDamage::BadChecksum, true},
      {FaultKind::BadHeader, ReplyDamage::BadHeader, true},
      {FaultKind::ZeroLength, ReplyDamage::ZeroLength, false},
      {FaultKind::OverlongLength, ReplyDamage::OverlongLength, false},
      {FaultKind::ShortReply, ReplyDamage::ShortReply, false},
  };
  for (const auto& m : kDamages) {
    if (m.serialOnly && config_.link != LinkKind::Serial) continue;
    if (faults_.Take(m.fault, request)) {
      Note(std::string("fault ") + FaultName(m.fault) + " " + RequestText(request));
      return m.damage;
    }
  }
  return ReplyDamage::None;
}

// Unlike RunFirmware, this clears the status register and forgets the line-quiet time, so the
// first read afterwards cannot trigger a resync.
void RadioSimulator::PowerCycle() {
  std::lock_guard lock(mutex_);
  Note("power cycle");
  kernel_.Status().Clear();
  lineQuietAt_.reset();
  PowerOn();
}

void RadioSimulator::AddFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.Add(fault);
}

void RadioSimulator::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.Clear();
}

void RadioSimulator::SetStatusRegister(std::uint16_t word, std::vector<std::uint8_t> details) {
  std::lock_guard lock(mutex_);
  kernel_.Status().Set(word, std::move(details));
}

StatusRegister RadioSimulator::GetStatusRegister() const {
  std::lock_guard lock(mutex_);
  return kernel_.Status();
}

// Returns flash_.Load's result; main reports false as an image larger than the flash.
bool RadioSimulator::SetFlash(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  return flash_.Load(address, bytes);
}

std::vector<std::uint8_t> RadioSimulator::GetFlash(std::uint32_t address, std::uint32_t length) const {
  std::lock_guard lock(mutex_);
  return flash_.Contents(address, length);
}

std::vector<std::uint8_t> RadioSimulator::FlashImage() const {
  std::lock_guard lock(mutex_);
  return flash_.All();
}

std::uint32_t RadioSimulator::FlashBase() const { return config_.flashBase; }

std::vector<FlashSector> RadioSimulator::Sectors() const {
  std::lock_guard lock(mutex_);
  return flash_.Sectors();
}

void RadioSimulator::SetSectorProtected(std::size_t sector, bool on) {
  std::lock_guard lock(mutex_);
  flash_.SetProtected(sector, on);
}

bool RadioSimulator::SmartFlashActive() const {
  std::lock_guard lock(mutex_);
  return kernel_.SmartFlash().Active();
}

std::uint32_t RadioSimulator::SmartFlashFree() const {
  std::lock_guard lock(mutex_);
  return kernel_.SmartFlash().Free();
}

std::size_t RadioSimulator::SmartFlashQueued() const {
  std::lock_guard lock(mutex_);
  return kernel_.SmartFlash().QueuedRequests();
}

int RadioSimulator::MagicKeysProgrammed() const {
  std::lock_guard lock(mutex_);
  return kernel_.MagicKeysProgrammed();
}

bool RadioSimulator::SetRam(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  return firmware_.SetRam(address, bytes);
}

std::vector<std::uint8_t> RadioSimulator::GetRam(std::uint32_t address, std::uint32_t length) const {
  std::lock_guard lock(mutex_);
  return firmware_.GetRam(address, length);
}

std::vector<RamRegionSpec> RadioSimulator::RamRegions() const {
  std::lock_guard lock(mutex_);
  return firmware_.Regions();
}

int RadioSimulator::RamDumpsAnnounced() const {
  std::lock_guard lock(mutex_);
  return firmware_.DumpsAnnounced();
}

RadioMode RadioSimulator::Mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

std::uint32_t RadioSimulator::NominalRate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

// The same division Receive uses for its strict rate check.
std::uint32_t RadioSimulator::ExpectedHostRate() const {
  std::lock_guard lock(mutex_);
  return rate_ / config_.divisor;
}

std::vector<KernelDownload> RadioSimulator::Downloads() const {
  std::lock_guard lock(mutex_);
  return downloads_;
}

int RadioSimulator::KernelStarts() const {
  std::lock_guard lock(mutex_);
  return kernelStarts_;
}

}  // namespace radiosim
