/*
 * Talks to a boot loader over a raw serial or USB channel. Ping repeats a two-byte probe until one
 * of two accepted answer bytes comes back. Download then sends a header, the image in chunks and a
 * one-byte checksum, retrying the whole transfer after a link exception. WaitAfterDownload gives
 * the loaded code time to start, and each stage of the transfer is reported to the owner's
 * callback together with its context.
 */
#include "engine/link/boot_link.h"

#include <vector>

#include "engine/link/kernel_route.h"
#include "platform/tick.h"

namespace {

constexpr std::uint8_t kPing[] = {0x61, 0x41};  // "aA"
constexpr std::uint8_t kPreamble[] = {0x55, 0x55, 0x55, 0xAA};
constexpr unsigned kSendRetries = 3;
constexpr unsigned kReceiveRetries = 3;

// Writes the low 16 bits, high byte first; higher bits are dropped. For example, 0x1234 gives
// 0x12, then 0x34.
void PutBe16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The length field as this format and link carry it.
std::size_t LengthField(int format, std::size_t length, ChannelKind kind) {
  // For this format on raw USB the field is one more than the image length, so 1000 bytes are
  // announced as 1001.
  return format == kDownloadFormatUsbCountsChecksum && kind == CHANNEL_USB_RAW ? length + 1 : length;
}

// Preamble, address, length field(s) and speed code.
std::vector<std::uint8_t> DownloadHeader(std::uint32_t loadAddress, std::size_t length, std::uint16_t speedCode,
                                         int format, ChannelKind kind) {
  // The header is 4 preamble bytes, the address high half then low half, the length field (4 bytes
  // in the long format, otherwise 2), then the speed code: 14 or 12 bytes in all.
  std::vector<std::uint8_t> header(std::begin(kPreamble), std::end(kPreamble));
  PutBe16(header, loadAddress >> 16);
  PutBe16(header, loadAddress & 0xFFFF);
  const std::size_t field = LengthField(format, length, kind);
  if (format == kDownloadFormatLongLength) PutBe16(header, static_cast<std::uint32_t>(field >> 16));
  PutBe16(header, static_cast<std::uint32_t>(field & 0xFFFF));
  PutBe16(header, speedCode);
  return header;
}

std::uint8_t DownloadChecksum(const std::vector<std::uint8_t>& header, const std::uint8_t* image, std::size_t length) {
  std::uint8_t sum = 0;
  // The preamble is left out of the sum, which wraps modulo 256. A sum of 0x10 gives a checksum of
  // 0xEF, so header, image and checksum add up to 0xFF.
  for (std::size_t i = sizeof kPreamble; i < header.size(); ++i) sum = static_cast<std::uint8_t>(sum + header[i]);
  for (std::size_t i = 0; i < length; ++i) sum = static_cast<std::uint8_t>(sum + image[i]);
  return static_cast<std::uint8_t>(0xFF - sum);
}

// Any other link mode maps to -1, which the channel constructor refuses with
// ISP_MESSAGE_NOT_SUPPORTED.
ChannelKind BootKind(int linkMode) { return static_cast<ChannelKind>(BootLoaderChannelKind(linkMode)); }

}  // namespace

CBootLink::CBootLink(int linkMode, const std::string& portPath, std::uint32_t baudRate, std::uint16_t usbDevice,
                     const std::string& usbInterface, void* context, BootProgressCallback callback)
    : CCommChannel(BootKind(linkMode), portPath, baudRate, usbDevice, usbInterface),
      context_(context),
      callback_(callback) {}

// `retries` counts extra tries after the first: 2 allows up to three PingOnce calls with a pause
// between them, and the last failure is rethrown.
std::uint8_t CBootLink::Ping(unsigned retries) {
  for (;;) {
    try {
      return PingOnce();
    } catch (ISP_EXCEPTION) {
      if (retries == 0) throw;
      --retries;
      platform::SleepMs(kRetryPauseMs);
    }
  }
}

std::uint8_t CBootLink::PingOnce() {
  // A receive failure or an unexpected answer byte uses up one attempt. A failed Send is not
  // caught here and leaves at once.
  for (int attempt = 0; attempt < kPingAttempts; ++attempt) {
    Send(kPing, sizeof kPing, kSendRetries);
    std::uint8_t answer = 0;
    try {
      Receive(&answer, 1, kPingAnswerPolls, kReceiveRetries);
    } catch (ISP_EXCEPTION) {
      continue;  // no answer: a failed attempt
    }
    if (answer == kPingAnswerZ || answer == kPingAnswerL) return answer;
  }
  throw ISP_NO_BOOTLOADER_ACK;
}

bool CBootLink::DownloadLengthFits(int format, std::size_t length, ChannelKind kind) {
  const std::size_t field = LengthField(format, length, kind);
  // Example: 65535 bytes in the checksum-counting format on raw USB gives a field of 65536, which
  // does not fit 16 bits.
  return format == kDownloadFormatLongLength ? field <= 0xFFFFFFFFu : field <= 0xFFFFu;
}

void CBootLink::Download(std::size_t chunkSize, const std::uint8_t* image, std::size_t length,
                         std::uint32_t loadAddress, std::uint16_t speedCode, std::uint32_t newBaudRate,
                         unsigned retries, int format) {
  for (;;) {
    try {
      TransferOnce(chunkSize, image, length, loadAddress, speedCode, newBaudRate, format);
      return;
    } catch (ISP_EXCEPTION) {
      if (retries == 0) throw;
      --retries;
      platform::SleepMs(kRetryPauseMs);
    }
  }
}

void CBootLink::TransferOnce(std::size_t chunkSize, const std::uint8_t* image, std::size_t length,
                             std::uint32_t loadAddress, std::uint16_t speedCode, std::uint32_t newBaudRate,
                             int format) {
  // A length that its field cannot carry would go out truncated.
  if (chunkSize == 0 || !DownloadLengthFits(format, length, Kind())) throw ISP_MESSAGE_NOT_SUPPORTED;
  const auto total = static_cast<std::uint32_t>(length);
  ReportProgress({0, 0, total});
  const auto header = DownloadHeader(loadAddress, length, speedCode, format, Kind());
  const std::uint8_t checksum = DownloadChecksum(header, image, length);

  Send(header.data(), header.size(), kSendRetries);
  // The header goes out at the old rate; the image and checksum follow at newBaudRate after a
  // pause.
  if (speedCode != 0) {
    SetBaudRate(newBaudRate);
    platform::SleepMs(kSpeedChangePauseMs);
  }
  // Example: 10000 bytes in 4096-byte chunks gives two full chunks, reported at offsets 0 and
  // 4096, and a final send of 1808 bytes.
  const std::size_t chunks = length / chunkSize;
  for (std::size_t i = 0; i < chunks; ++i) {
    Send(image + i * chunkSize, chunkSize, kSendRetries);
    ReportProgress({0, static_cast<std::uint32_t>(i * chunkSize), total});
  }
  if (const std::size_t rest = length % chunkSize; rest != 0) Send(image + chunks * chunkSize, rest, kSendRetries);
  Send(&checksum, 1, kSendRetries);
  ReportProgress({0, total, total});
  ReportProgress({1, 0, 0});
}

void CBootLink::WaitAfterDownload() {
  switch (Kind()) {
    // Serial waits a fixed time. Raw USB waits up to the poll limit for one byte and ignores a
    // time-out. Other kinds do not wait.
    case CHANNEL_SERIAL: platform::SleepMs(kSerialKernelStartMs); break;
    case CHANNEL_USB_RAW: {
      std::uint8_t started = 0;
      try {
        Receive(&started, 1, kUsbKernelStartPolls, kReceiveRetries);
      } catch (ISP_EXCEPTION) {
        // The kernel's first byte is only waited for, not required.
      }
      break;
    }
    default: break;
  }
}

void CBootLink::ReportProgress(const BootProgress& progress) {
  // The callback receives a pointer to a progress value that lives only for the call.
  if (callback_ != nullptr) callback_(context_, &progress);
}
