/*
 * Appends time-stamped lines to one log file and reads the last error back out of it. WriteLogLine
 * keeps in memory the text of each line containing "Error>" before it writes, so GetLastLogError
 * can still answer when the file is gone. When the file is there, GetLastLogError scans every line
 * and keeps the last error it finds. A read-only file is never written or removed. RemoveAtStartup
 * and GuardSize delete the file, the second only once it has grown past kMaxIdleSize.
 */
#include "shell/log/log_file.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/file_finder.h"
#include "platform/file_io.h"
#include "shell/log/post_log_line.h"
#include "shell/log/sentence_breaks.h"

namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

CLogFile::CLogFile(std::string path, Clock clock) : path_(std::move(path)), clock_(std::move(clock)) {}

LocalClockTime CLogFile::LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a tm owned by the caller, so concurrent callers don't share the static
  // buffer that localtime uses.
  localtime_r(&now, &local);
  return LocalClockTime{local.tm_hour, local.tm_min, local.tm_sec};
}

std::string CLogFile::FormatStamp(const LocalClockTime& time) {
  char stamp[32];
  // %.2d pads each field to two digits: 9:05:03 becomes "[09:05:03]".
  std::snprintf(stamp, sizeof stamp, "[%.2d:%.2d:%.2d]", time.hour, time.minute, time.second);
  return stamp;
}

void CLogFile::WriteLogLine(const std::string& text) const {
  // The kept text starts at the first "Error", dropping any prefix: "Dev1 Error> x" keeps "Error>
  // x".
  if (text.find("Error>") != std::string::npos) lastErrorLine_ = text.substr(text.find("Error"));
  if (platform::IsReadOnlyFile(path_)) return;
  std::ofstream out(path_, std::ios::binary | std::ios::app);
  if (!out) return;
  out << FormatStamp(clock_()) << ' ' << text << '\n';
}

std::string CLogFile::GetLastLogError() const {
  if (!FileExists(path_)) {
    PostLogLine(kUnreadableLog);
    return BreakSentences(lastErrorLine_.empty() ? std::string(kUndefinedError) : lastErrorLine_);
  }
  // A read-only file gives the fixed read-only text without a scan.
  if (platform::IsReadOnlyFile(path_)) return kReadOnlyError;
  std::string result = kUndefinedError;
  std::ifstream in(path_, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Drops the CR of a CR LF ending so it doesn't stay in the returned text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("Error>") == std::string::npos) continue;
    result = line.substr(line.find("Error"));
  }
  return BreakSentences(result);
}

bool CLogFile::RemoveAtStartup() const {
  if (!FileExists(path_)) return true;
  if (platform::IsReadOnlyFile(path_)) return false;
  platform::RemoveFile(path_);
  return true;
}

bool CLogFile::GuardSize() const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_, ec);
  // A size that can't be read, or one at most kMaxIdleSize, leaves the file in place and returns
  // false.
  if (ec || size <= kMaxIdleSize) return false;
  if (platform::IsReadOnlyFile(path_)) return false;
  return platform::RemoveFile(path_);
}
