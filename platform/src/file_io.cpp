/*
 * Reads and writes whole files, and replaces a file atomically by writing a hidden temporary
 * beside it and renaming it over the target. AtomicFileWriter keeps the descriptor, the temporary
 * and target paths, a sticky write failure and the last error. The expected order is Open, any
 * number of Write calls, then Commit, while Discard or the destructor removes an unfinished
 * temporary. WriteFileAtomically runs that sequence once. Errors are kept as an errno value paired
 * with a Windows error code, and the free functions report them through an optional FileError.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// A name with no slash lies in the current folder, and a slash at index 0 means the root: "a.txt"
// gives ".", "/a.txt" gives "/", and "dir/a.txt" gives "dir".
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Loops because write may take fewer bytes than asked; an interrupted call is retried, and any
// other error returns false with errno left for the caller.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself durable.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The process's file-creation mask, read without changing it (umask() would
// race with other threads that create files).
mode_t CurrentUmask() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  // The fallback 022 is used when the status file cannot be opened or has no Umask line.
  mode_t mask = 022;
  if (status == nullptr) return mask;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

mode_t NewFileMode() {
  // Computed once on first use, so a mask changed later is not seen; a mask of 022 gives 0644, and
  // 077 gives 0600.
  static const mode_t mode = static_cast<mode_t>(0644 & ~CurrentUmask());
  return mode;
}

// A file that exists is replaced only when it is a regular file with a write
// bit; read-only means no write bit in the mode, whoever the user is.
// 0 when it may, else the reason why not.
int ReplaceRefusal(const std::string& target) {
  struct stat info {};
  // A missing target may be created; any other stat failure, such as EACCES on a folder, is
  // returned as the refusal itself.
  if (::stat(target.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISREG(info.st_mode)) return EISDIR;
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 ? 0 : EACCES;
}

// Says why, when the caller asked, and fails.
bool Failed(FileError* why, int err) {
  if (why) *why = {WindowsErrorOf(err), err};
  return false;
}

}  // namespace

std::string FileErrorText(const FileError& error) {
  // An errno of 0 means no failure and gives an empty text.
  return error.errnoValue == 0 ? std::string() : std::string(std::strerror(error.errnoValue));
}

bool ReadWholeFile(const std::string& path, std::string& contents, FileError* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failed(why, errno);
  // Cleared only once the open succeeded; after a read error the string keeps the bytes read so
  // far.
  contents.clear();
  std::vector<char> chunk(1 << 16);
  int failure = 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    if (n == 0) break;
    contents.append(chunk.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return failure == 0 ? true : Failed(why, failure);
}

bool RemoveFile(const std::string& path, FileError* why) {
  return ::unlink(path.c_str()) == 0 ? true : Failed(why, errno);
}

bool AtomicFileWriter::Fail(int err) {
  lastError_ = {WindowsErrorOf(err), err};
  return false;
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

bool AtomicFileWriter::Open(const std::string& target) {
  Discard();
  lastError_ = {};
  if (target.empty() || target.back() == '/') return Fail(EISDIR);
  // Checked before any temporary exists, so a refusal leaves nothing to clean up.
  if (const int refusal = ReplaceRefusal(target)) return Fail(refusal);
  const std::string folder = FolderOf(target);
  // The temporary sits in the target's own folder because rename only replaces within one file
  // system; "/data/a.txt" gives "/data/.a.txt.XXXXXX", whose X's mkostemp overwrites in the
  // buffer.
  std::string pattern = folder + "/." + BaseNameOf(target) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  fd_ = fd;
  failed_ = false;
  target_ = target;
  temporary_.assign(name.data());
  return true;
}

bool AtomicFileWriter::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return Fail(EBADF);
  // After one failed write, every later Write returns false and keeps the error from the first
  // failure.
  if (failed_) return false;
  if (!WriteAll(fd_, static_cast<const char*>(data), size)) {
    failed_ = true;
    return Fail(errno);
  }
  return true;
}

bool AtomicFileWriter::Commit() {
  if (fd_ < 0) return Fail(EBADF);
  bool ok = !failed_;
  int failure = 0;
  // step keeps only the first failure's errno; later steps that still run cannot overwrite it.
  const auto step = [&](bool done) {
    if (ok && !done) {
      ok = false;
      failure = errno;
    }
  };
  // mkostemp creates the file as 0600, so the final mode is set here, before the rename makes the
  // file visible.
  if (ok) step(::fchmod(fd_, NewFileMode()) == 0);
  if (ok) step(::fsync(fd_) == 0);
  // Close runs even after a failed step, so the descriptor is never left open.
  step(::close(fd_) == 0);
  fd_ = -1;
  if (ok) step(::rename(temporary_.c_str(), target_.c_str()) == 0);
  if (failure != 0) Fail(failure);
  // On any failure the temporary is deleted and the target stays as it was.
  if (!ok) {
    ::unlink(temporary_.c_str());
  } else {
    SyncFolder(FolderOf(target_));
  }
  temporary_.clear();
  target_.clear();
  return ok;
}

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  target_.clear();
  failed_ = false;
}

bool WriteFileAtomically(const std::string& path, std::string_view contents, FileError* why) {
  AtomicFileWriter writer;
  // Short-circuits: a failed Open or Write skips Commit, and the writer's destructor then discards
  // the temporary.
  if (writer.Open(path) && writer.Write(contents.data(), contents.size()) && writer.Commit()) return true;
  if (why) *why = writer.Failure();
  return false;
}

}  // namespace platform
