/*
 * Carries lines to a terminal program over a socket and brings its output back, with every message
 * framed as one type byte and a 4-byte big-endian length before the data. SendLine sends each line
 * as an 'L' frame. A load line `l "name"` is followed by an 'F' frame carrying the named file. A
 * reader thread started in the constructor cuts incoming bytes into frames: 'T' text goes to the
 * callback one character at a time, and a one-byte 'P' frame is posted to the window. Text made
 * locally is queued under localMutex_ and handed over by the same reader thread after `waits_` is
 * interrupted.
 */
#include "terminal_link.h"

#include <fstream>
#include <iterator>

#include "platform/target_registry.h"

namespace ralix {

namespace {

// For example, 'T' with the data "abc" goes out as 'T', 0, 0, 0, 3, 'a', 'b', 'c'.
constexpr std::size_t kFrameHeader = 5;
constexpr std::size_t kMaxFrame = 16 * 1024 * 1024;

// Writes the low 32 bits most significant first, so 0x01020304 gives 01 02 03 04.
void Put32(std::vector<std::uint8_t>& out, std::size_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// An empty file reads as success with empty contents.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The file name of a load line `l "name"`, or empty.
std::string LoadLineFileName(const std::string& line) {
  // For example, `l "app.bin"` gives app.bin. A line with no closing quote gives empty and is sent
  // as a plain line.
  if (line.compare(0, 3, "l \"") != 0) return {};
  const auto close = line.find('"', 3);
  return close == std::string::npos ? std::string() : line.substr(3, close - 3);
}

}  // namespace

TerminalLink::TerminalLink(platform::Socket socket, RalixOutputCallback callback, std::uint32_t window)
    : socket_(std::move(socket)), callback_(callback), window_(window) {
  reader_ = std::thread([this] { ReadOutput(); });
}

TerminalLink::~TerminalLink() {
  // The flag is set before the interrupt, so the woken reader sees it and leaves its loop before
  // the join.
  stopping_ = true;
  waits_.Interrupt();
  if (reader_.joinable()) reader_.join();
}

bool TerminalLink::SendFrame(char type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(type)};
  Put32(frame, data.size());
  frame.insert(frame.end(), data.begin(), data.end());
  return socket_.SendAll(frame.data(), frame.size());
}

bool TerminalLink::SendLine(const std::string& line) {
  const std::string file = LoadLineFileName(line);
  std::vector<std::uint8_t> contents;
  // No frame is sent for an unreadable file. The failure text is queued and the reader is woken,
  // so the callback still runs only on the reader thread, and the call counts as sent.
  if (!file.empty() && !ReadFile(file, contents)) {
    // The terminal program reports a file it cannot send like any failure,
    // on its own output thread.
    {
      std::lock_guard lock(localMutex_);
      localOutput_ += "Cannot open " + file + "\r\nTransfer failed\r\n>";
    }
    waits_.Interrupt();
    return true;
  }
  if (!SendFrame('L', std::vector<std::uint8_t>(line.begin(), line.end()))) return false;
  if (file.empty()) return true;
  std::vector<std::uint8_t> data;
  // The 'F' data is the name's length in 4 bytes, then the name, then the file's bytes.
  Put32(data, file.size());
  data.insert(data.end(), file.begin(), file.end());
  data.insert(data.end(), contents.begin(), contents.end());
  return SendFrame('F', data);
}

void TerminalLink::Output(const std::string& text) {
  if (!callback_) return;
  // Piece by piece, one character at a time, as the phone's terminal sends it.
  for (char c : text) {
    const char piece[2] = {c, 0};
    callback_(piece);
  }
}

void TerminalLink::DeliverLocalOutput() {
  std::string text;
  {
    std::lock_guard lock(localMutex_);
    // The swap empties the queue under the lock, and the callback then runs without holding it.
    text.swap(localOutput_);
  }
  Output(text);
}

void TerminalLink::HandleFrame(char type, const std::vector<std::uint8_t>& data) {
  if (type == 'T') Output(std::string(data.begin(), data.end()));
  // Other frame types, and 'P' frames of any other length, are ignored.
  if (type == 'P' && data.size() == 1 && window_ != 0)
    platform::PostWindowMessage(window_, kRalixPercentMessage, data[0], 0);
}

void TerminalLink::ReadOutput() {
  std::vector<std::uint8_t> pending;
  std::uint8_t buffer[4096];
  while (!stopping_) {
    // Nothing readable is taken as a wake-up from Interrupt: local text is delivered and stopping_
    // is checked again.
    if (waits_.WaitReadable({&socket_}, platform::kInfinite).empty()) {
      DeliverLocalOutput();
      continue;
    }
    auto r = socket_.Receive(buffer, sizeof buffer, platform::Milliseconds(0));
    if (r.status == platform::IoResult::Timeout) continue;
    if (r.status != platform::IoResult::Ok) return;
    pending.insert(pending.end(), buffer, buffer + r.count);
    std::size_t offset = 0;
    // Every whole frame is handled, and a partial one waits for more bytes. With 12 bytes pending
    // and a first frame of 5+3, that frame is handled, offset becomes 8, the 4 left are fewer than
    // 5, and they stay.
    while (pending.size() - offset >= kFrameHeader) {
      const std::size_t size = std::size_t{pending[offset + 1]} << 24 | std::size_t{pending[offset + 2]} << 16 |
                               std::size_t{pending[offset + 3]} << 8 | pending[offset + 4];
      if (size > kMaxFrame) return;  // not a phone we understand
      if (pending.size() - offset - kFrameHeader < size) break;
      const auto begin = pending.begin() + static_cast<long>(offset + kFrameHeader);
      HandleFrame(static_cast<char>(pending[offset]),
                  std::vector<std::uint8_t>(begin, begin + static_cast<long>(size)));
      offset += kFrameHeader + size;
    }
    // The handled frames are dropped once per receive, not once per frame.
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(offset));
  }
}

}  // namespace ralix
