/*
 * Turns the connection's bytes into text lines: NULs are stripped first, Append splits on line
 * feeds and carries an unfinished tail over to the next call, and each finished line can then be
 * judged as text or not.
 */
#include "shell/remote/remote_line_buffer.h"

#include <cstdio>

std::string RemoteTextOfBytes(const char* bytes, std::size_t count) {
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] != '\0') text.push_back(bytes[i]);
  }
  return text;
}

std::string RemoteLineNotTextReason(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const bool control = byte < 0x20 || byte == 0x7F;
    // TAB and CR are let through; for "ab\x1B", i is 2, so the reason says column 3.
    if (!control || byte == '\t' || byte == '\r') continue;
    char reason[48];
    std::snprintf(reason, sizeof reason, "byte 0x%02X at column %zu", static_cast<unsigned>(byte), i + 1);
    return reason;
  }
  return {};
}

RemoteLineBuffer::Result RemoteLineBuffer::Append(const std::string& text) {
  Result result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string::npos) break;
    // The feed that ends a dropped overlong line yields no line at all.
    if (discarding_) {
      discarding_ = false;
    } else {
      pending_.append(text, start, feed - start);
      result.lines.push_back(std::move(pending_));
    }
    // Needed after the move above, which leaves pending_ in an unspecified state.
    pending_.clear();
    start = feed + 1;
  }
  if (!discarding_) pending_.append(text, start, std::string::npos);
  // Only the unfinished tail is held against the cap.
  if (pending_.size() > kCapacity) {
    pending_.clear();
    pending_.shrink_to_fit();
    discarding_ = true;
    result.overflowed = true;
  }
  return result;
}

void RemoteLineBuffer::Clear() {
  pending_.clear();
  discarding_ = false;
}
