/*
 * Sends log lines from any thread to the user-I/O thread. Each thread also keeps the last error
 * line it posted, so a caller can take it and repeat it together with where the failure happened.
 */
#include "engine/core/log_line.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "engine/core/messages.h"
#include "engine/core/post_target.h"

namespace {

constexpr char kErrorMark[] = "Error> ";

// One per thread: each thread's failures are its own.
thread_local std::string postedErrorLine;

}  // namespace

void PostLogLine(std::string text) {
  // The line must be saved here, because the move on the next line hands the text to the message.
  // A line counts if it holds "Error> " anywhere, not only at its start.
  if (text.find(kErrorMark) != std::string::npos) postedErrorLine = text;
  PostToTarget<WM_LOG_LINE>(PT_USER_IO, std::make_unique<std::string>(std::move(text)));
}

std::string TakePostedErrorLine() { return std::exchange(postedErrorLine, std::string()); }

void LogUnhandledMessage(const char* thread, std::uint32_t number) {
  std::string name = GetMessageName(number);
  if (name.empty()) {
    char hex[16];
    // A number with no name is shown in hex with at least four digits, for example "0x8001".
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(number));
    name = hex;
  }
  PostLogLine(std::string("Error> ") + thread + " has no handler for message " + name);
}
