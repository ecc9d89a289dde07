/*
 * Writes trace lines to a destination chosen by an environment variable. The destination is
 * "stderr" or a file opened for appending, and an unset or empty variable turns tracing off. Each
 * call re-reads the variable under the mutex, so a change takes effect on the next line.
 */
#include "platform/env_trace.h"

#include <cstdlib>

namespace platform {
namespace {

constexpr std::size_t kTraceBufferSize = 1024;

}  // namespace

EnvTrace::EnvTrace(const char* variable, const char* prefix) : variable_(variable), prefix_(prefix) {}

EnvTrace::~EnvTrace() { Close(); }

bool EnvTrace::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool written = VPrintf(format, args);
  va_end(args);
  return written;
}

bool EnvTrace::VPrintf(const char* format, va_list args) {
  if (!On()) return false;
  char buffer[kTraceBufferSize];
  // Text beyond the buffer is cut off by vsnprintf.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return Write(buffer);
}

bool EnvTrace::On() {
  std::lock_guard lock(mutex_);
  Follow();
  return out_ != nullptr;
}

bool EnvTrace::Write(const char* line) {
  std::lock_guard lock(mutex_);
  Follow();
  if (!out_) return false;
  std::fprintf(out_, "%s%s\n", prefix_, line);
  std::fflush(out_);
  return true;
}

void EnvTrace::Follow() {
  const char* value = std::getenv(variable_);
  const std::string target = value ? value : "";
  // The destination is reopened only when the variable's value differs from the last value seen.
  if (target == target_) return;
  Close();
  target_ = target;
  if (target.empty()) return;
  // A file that cannot be opened leaves out_ null. Because target_ is already updated, tracing
  // stays off until the value changes.
  out_ = target == "stderr" ? stderr : std::fopen(target.c_str(), "a");
}

void EnvTrace::Close() {
  // stderr is never closed; only a file this object opened is closed.
  if (out_ && out_ != stderr) std::fclose(out_);
  out_ = nullptr;
}

}  // namespace platform
