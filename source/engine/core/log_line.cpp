#include "engine/core/log_line.h"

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
  if (text.find(kErrorMark) != std::string::npos) postedErrorLine = text;
  PostToTarget<WM_LOG_LINE>(PT_USER_IO, std::make_unique<std::string>(std::move(text)));
}

std::string TakePostedErrorLine() { return std::exchange(postedErrorLine, std::string()); }
