/*
 * Makes the working folder usable before the program settles in it: PrepareWorkingFolder enters
 * ~/Quillon when asked, making it if needed, then checks that the current folder can be written
 * and takes a per-name lock there. Each step returns an empty string on success or the message to
 * show, and the first message ends the sequence, so the lock is taken only in a folder already
 * shown to be writable.
 */
#include "shell/app/working_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/file_io.h"

namespace {

std::string SystemReason(int errnoValue) { return std::generic_category().message(errnoValue); }

std::string CannotWrite(const std::string& folder, const std::string& reason) {
  return "Cannot write in the working folder " + folder + ": " + reason +
         ". The configuration and the log are kept there: start the program in a folder that you may write to.";
}

}  // namespace

std::string UserWorkingFolder(const std::string& home) { return (std::filesystem::path(home) / "Quillon").string(); }

std::string EnterWorkingFolder(const std::string& folder) {
  std::error_code ec;
  // is_directory reports a missing path as false through ec rather than throwing.
  // create_directories then makes every missing parent, and its error alone decides failure.
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return "Cannot make the working folder " + folder + ": " + ec.message();
  }
  std::filesystem::current_path(folder, ec);
  if (ec) return "Cannot enter the working folder " + folder + ": " + ec.message();
  return {};
}

std::string CheckWorkingFolderWritable(const std::string& folder) {
  platform::AtomicFileWriter probe;
  // A successful open proves that the folder takes new files. The probe is then discarded rather
  // than kept.
  if (!probe.Open((std::filesystem::path(folder) / ".quillon-write-test").string())) {
    return CannotWrite(folder, SystemReason(probe.LastErrno()));
  }
  probe.Discard();
  return {};
}

std::string CWorkingFolderLock::Take(const std::string& folder, const std::string& title) {
  // The lock file is title + ".lock", so programs with different -id names can share a folder; the
  // default title Vexa20 Flash locks "Vexa20 Flash.lock".
  path_ = (std::filesystem::path(folder) / (title + ".lock")).string();
  switch (lock_.Take(path_)) {
    case platform::InstanceLock::Result::Taken: return {};
    case platform::InstanceLock::Result::HeldByOther: {
      // A holder id of zero or less counts as unknown, and the message then names no process.
      const long holder = lock_.HolderProcessId();
      const std::string who =
          holder > 0 ? "another vexaload (process " + std::to_string(holder) + ")" : "another vexaload";
      return "The working folder " + folder + " is in use: " + who + " works there with " + title + ".cfg and " +
             title + ".log. Close it first, or start this one with -id and another name.";
    }
    case platform::InstanceLock::Result::Failed: break;
  }
  return CannotWrite(folder, SystemReason(lock_.Errno()));
}

std::string PrepareWorkingFolder(bool userFolder, const std::string& title, CWorkingFolderLock& lock) {
  if (userFolder) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return "Cannot find the user's folder ~/Quillon: HOME is not set";
    if (std::string problem = EnterWorkingFolder(UserWorkingFolder(home)); !problem.empty()) return problem;
  }
  std::error_code ec;
  const std::string folder = std::filesystem::current_path(ec).string();
  if (ec) return "Cannot find the working folder: " + ec.message();
  if (std::string problem = CheckWorkingFolderWritable(folder); !problem.empty()) return problem;
  return lock.Take(folder, title);
}
