/*
 * Runs the ROM boot loader as a state machine fed one byte at a time. Feed dispatches each byte by
 * state. Scan answers the two-byte ping and counts preamble bytes. HeaderDone decodes the address,
 * length and speed code once the header is full. Finish checks the checksum and hands the download
 * out through Output. Header and image bytes feed one running 8-bit sum, so the preamble is not
 * part of the checksum. Every refusal, completion or abandoned message ends in Reset, which goes
 * back to scanning.
 */
#include "radiosim/boot_loader.h"

#include <cstdio>

namespace radiosim {
namespace {

constexpr std::uint8_t kPingFirst = 0x61;   // 'a'
constexpr std::uint8_t kPingSecond = 0x41;  // 'A'
constexpr std::uint8_t kPreambleByte = 0x55;
constexpr std::uint8_t kPreambleEnd = 0xAA;

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

std::uint16_t Be16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// Every argument is passed as unsigned long, so each format must use %l conversions; text beyond
// 159 characters is cut off by snprintf.
std::string Format(const char* format, unsigned long a, unsigned long b = 0, unsigned long c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

BootLoader::BootLoader(BootLoaderType type, LinkKind link, std::uint32_t ramSize)
    : type_(type), link_(link), ramSize_(ramSize) {}

std::optional<std::uint8_t> BootLoader::PingAnswer() const {
  switch (type_) {
    case BootLoaderType::Harrow: return std::uint8_t{'Z'};
    case BootLoaderType::Calder: return std::uint8_t{'l'};
    case BootLoaderType::Bisel: return std::nullopt;
  }
  return std::nullopt;
}

std::size_t BootLoader::HeaderSize() const {
  // address (4), [length bits 31..16 (2)], length (2), speed code (2)
  return type_ == BootLoaderType::Calder ? 10 : 8;
}

void BootLoader::Feed(std::uint8_t byte, Output& out) {
  switch (state_) {
    case State::Scanning: Scan(byte, out); break;
    case State::Header:
      header_.push_back(byte);
      sum_ = static_cast<std::uint8_t>(sum_ + byte);
      if (header_.size() == HeaderSize()) HeaderDone(out);
      break;
    case State::Image:
      current_.image.push_back(byte);
      sum_ = static_cast<std::uint8_t>(sum_ + byte);
      // HeaderDone never lets a length of 0 through, so this state is left after exactly length
      // bytes; the next byte is the checksum, which is not added to the sum.
      if (current_.image.size() == current_.length) state_ = State::Checksum;
      break;
    case State::Checksum: Finish(byte, out); break;
  }
}

void BootLoader::Scan(std::uint8_t byte, Output& out) {
  // The ping is recognised only while scanning, from the previous byte; Reset clears that byte to
  // 0, so a ping cannot straddle a finished message.
  if (previous_ == kPingFirst && byte == kPingSecond) {
    if (auto answer = PingAnswer()) {
      out.reply.push_back(*answer);
      out.notes.push_back(Format("boot ping answer %02lX", *answer));
    } else {
      out.notes.push_back("boot ping unanswered");
    }
  }
  // Three or more 0x55 and then 0xAA open a header: 55 55 55 55 AA starts one, while 55 55 AA does
  // not and zeroes the count.
  if (byte == kPreambleByte) {
    ++preambleCount_;
  } else if (byte == kPreambleEnd && preambleCount_ >= 3) {
    state_ = State::Header;
    header_.clear();
    current_ = KernelDownload{};
    sum_ = 0;
    preambleCount_ = 0;
  } else {
    preambleCount_ = 0;
  }
  previous_ = byte;
}

void BootLoader::HeaderDone(Output& out) {
  current_.address = Be32(header_, 0);
  std::uint32_t length;
  if (type_ == BootLoaderType::Calder) {
    // Bytes 4 and 5 are the high half, 6 and 7 the low half; for example 00 01 00 10 gives
    // 0x00010010 = 65552.
    length = static_cast<std::uint32_t>(Be16(header_, 4)) << 16 | Be16(header_, 6);
    current_.speedCode = Be16(header_, 8);
  } else {
    length = Be16(header_, 4);
    current_.speedCode = Be16(header_, 6);
    // Over USB the Harrow loader counts the checksum byte in the length.
    if (link_ == LinkKind::Usb && type_ == BootLoaderType::Harrow) {
      // Refused before the decrement, which would otherwise wrap the length to 0xFFFFFFFF.
      if (length == 0) {
        out.notes.push_back("boot download refused: length 0");
        Reset();
        return;
      }
      --length;
    }
  }
  // After a refusal, the bytes that follow are scanned again as possible pings or preambles.
  if (length == 0 || length > ramSize_) {
    out.notes.push_back(Format("boot download refused: length %lu", length));
    Reset();
    return;
  }
  current_.length = length;
  out.notes.push_back(
      Format("boot download header address %08lX length %lu speed %lu", current_.address, length, current_.speedCode));
  current_.image.reserve(length);
  state_ = State::Image;
}

void BootLoader::Finish(std::uint8_t checksum, Output& out) {
  // For example, a sum of 0x34 expects 0xCB. A bad checksum still delivers the download, with
  // checksumOk set to false.
  const std::uint8_t expected = static_cast<std::uint8_t>(0xFF - sum_);
  current_.checksumOk = checksum == expected;
  out.notes.push_back(current_.checksumOk
                          ? Format("boot download complete length %lu checksum ok", current_.length)
                          : Format("boot download complete length %lu checksum bad %02lX expected %02lX",
                                   current_.length, checksum, expected));
  // Reset then reassigns current_, so the moved-from object is left fresh.
  out.download = std::move(current_);
  Reset();
}

void BootLoader::Abandon(Output& out) {
  // While scanning, no note is written and the preamble count and previous byte are kept.
  if (state_ == State::Scanning) return;
  out.notes.push_back(Format("boot download abandoned after %lu image bytes", current_.image.size()));
  Reset();
}

void BootLoader::Reset() {
  state_ = State::Scanning;
  header_.clear();
  current_ = KernelDownload{};
  sum_ = 0;
  preambleCount_ = 0;
  previous_ = 0;
}

}  // namespace radiosim
