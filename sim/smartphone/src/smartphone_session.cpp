/*
 * Cuts an unbounded stream of bytes into frames and answers each one with reply frames that use
 * the same layout. Feed adds the incoming bytes to pending_, takes out every complete frame, and
 * passes it through HandleFrame to HandleLine or HandleFile; all replies collect in the one vector
 * that Feed returns. A load line only records awaitedFile_, and the next 'F' frame uses it up and
 * prints the prompt, so a load takes two frames. Only the public methods take mutex_; the handlers
 * and UsedBytes run under Feed's lock.
 */
#include "smartphone_sim/smartphone_session.h"

#include <algorithm>

namespace smartphone_sim {

namespace {

// One type byte plus four length bytes.
constexpr std::size_t kFrameHeader = 5;
constexpr std::size_t kMaxFrame = 256 * 1024 * 1024;

std::uint32_t Get32(const std::uint8_t* p) {
  // Big-endian: the bytes 00 00 01 02 give 258.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void AppendFrame(std::vector<std::uint8_t>& out, char type, const std::uint8_t* data, std::size_t length) {
  out.push_back(static_cast<std::uint8_t>(type));
  // Writes the length with shifts of 24, 16, 8 and 0, so a length of 258 becomes 00 00 01 02,
  // which Get32 reads back as 258.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
  out.insert(out.end(), data, data + length);
}

void Say(std::vector<std::uint8_t>& out, const std::string& text) {
  AppendFrame(out, 'T', reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void Progress(std::vector<std::uint8_t>& out, int percent) {
  const std::uint8_t p = static_cast<std::uint8_t>(percent);
  AppendFrame(out, 'P', &p, 1);
}

void Prompt(std::vector<std::uint8_t>& out) { Say(out, ">"); }

// `l "name"` gives name; anything else gives an empty string.
std::string LoadLineFileName(const std::string& line) {
  if (line.size() < 4 || line.compare(0, 3, "l \"") != 0) return {};
  const auto close = line.find('"', 3);
  // The input `l ""` (empty name) and a line with no closing quote both give an empty string, so
  // HandleLine answers them with "Unknown command".
  if (close == std::string::npos || close == 3) return {};
  return line.substr(3, close - 3);
}

}  // namespace

std::vector<std::uint8_t> SmartphoneSession::Feed(const std::uint8_t* data, std::size_t length) {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> out;
  pending_.insert(pending_.end(), data, data + length);
  std::size_t offset = 0;
  // offset steps over the frames already handled, and the consumed bytes are erased once at the
  // end rather than once per frame.
  while (pending_.size() - offset >= kFrameHeader) {
    const std::uint32_t size = Get32(pending_.data() + offset + 1);
    // Replies to frames handled earlier in this call are still returned; only the bytes not yet
    // handled are dropped.
    if (size > kMaxFrame) {  // a broken link: drop everything and start over
      pending_.clear();
      return out;
    }
    // The body is incomplete: the bytes from offset onward wait for the next Feed.
    if (pending_.size() - offset - kFrameHeader < size) break;
    const char type = static_cast<char>(pending_[offset]);
    std::vector<std::uint8_t> frame(pending_.begin() + static_cast<long>(offset + kFrameHeader),
                                    pending_.begin() + static_cast<long>(offset + kFrameHeader + size));
    offset += kFrameHeader + size;
    HandleFrame(type, frame, out);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(offset));
  return out;
}

void SmartphoneSession::HandleFrame(char type, const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out) {
  // Frames of any other type are consumed without an answer.
  if (type == 'L') HandleLine(std::string(data.begin(), data.end()), out);
  if (type == 'F') HandleFile(data, out);
}

void SmartphoneSession::HandleLine(const std::string& raw, std::vector<std::uint8_t>& out) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // Every line is recorded, even in silent mode and even if it is unknown.
  transcript_.push_back(line);
  if (faults_.silent) return;
  // No echo: the host reads the output for the words of a failure, and a
  // file name must not be mistaken for one.
  if (line == "format 1") {
    Say(out, "Formatting file system\r\n");
    // Five progress frames: 0, 25, 50, 75, 100.
    for (int p = 0; p <= 100; p += 25) Progress(out, p);
    if (faults_.failFormat) {
      Say(out, "Format error\r\n");
    } else {
      files_.clear();
      Say(out, "Format complete\r\n");
    }
    Prompt(out);
    return;
  }
  if (const std::string name = LoadLineFileName(line); !name.empty()) {
    // A second load line before the file arrives replaces the awaited name.
    awaitedFile_ = name;  // the prompt follows the file
    return;
  }
  Say(out, "Unknown command\r\n");
  Prompt(out);
}

void SmartphoneSession::HandleFile(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out) {
  if (faults_.silent) return;
  // The name length must fit after its own four bytes: with 10 data bytes a length of 7 is
  // refused, because only 6 remain. In this branch awaitedFile_ stays set.
  if (data.size() < 4 || Get32(data.data()) > data.size() - 4) {
    Say(out, "Transfer failed: bad file frame\r\n");
    Prompt(out);
    return;
  }
  const std::uint32_t nameLength = Get32(data.data());
  const std::string path(data.begin() + 4, data.begin() + 4 + nameLength);
  const std::vector<std::uint8_t> contents(data.begin() + 4 + nameLength, data.end());
  // Only the part after the last '/' is stored, so "dir/a.bin" becomes "a.bin"; it is not compared
  // with the name from the load line.
  const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  if (awaitedFile_.empty()) {
    Say(out, "Transfer failed: no load command\r\n");
  } else if (faults_.failTransfers) {
    Progress(out, 0);
    Say(out, "Transfer failed\r\n");
  } else if (UsedBytes() + contents.size() > faults_.capacity) {
    Say(out, "Transfer failed: file system full\r\n");
  } else {
    Say(out, "Receiving " + name + "\r\n");
    // Six progress frames: 0, 20, ... 100.
    for (int p = 0; p <= 100; p += 20) Progress(out, p);
    files_[name] = contents;
    Say(out, "Transfer complete\r\n");
  }
  // Cleared whatever the outcome, so each load line covers one file.
  awaitedFile_.clear();
  Prompt(out);
}

std::size_t SmartphoneSession::UsedBytes() const {
  std::size_t used = 0;
  for (const auto& [name, contents] : files_) used += contents.size();
  return used;
}

// Returns a copy taken under the lock.
std::map<std::string, std::vector<std::uint8_t>> SmartphoneSession::Files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

std::vector<std::string> SmartphoneSession::Transcript() const {
  std::lock_guard lock(mutex_);
  return transcript_;
}

void SmartphoneSession::SetFaults(const SessionFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

}  // namespace smartphone_sim
