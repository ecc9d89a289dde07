/*
 * Downloads the server's product-file list and each file it names into the working directory.
 * SaveRemoteFile runs one HTTP GET through a RemoteFileReceiver, which checks the status, opens an
 * atomic writer, normalises line ends and commits only after a complete transfer.
 * DownloadProductFiles does that for each list line and stops at the first failure, and
 * OnDownloadProductFiles reports the outcome to a script or to the window.
 */
#include "shell/download/product_download.h"

#include <memory>

#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/run_event.h"
#include "platform/file_finder.h"
#include "platform/file_io.h"
#include "shell/download/remote_text.h"
#include "shell/log/post_log_line.h"

namespace {

constexpr const char* kProductListPath = "/qlp/qlp_list.txt";

// Receives one remote file into a temporary file beside its target.
class RemoteFileReceiver {
 public:
  RemoteFileReceiver(const DownloadSettings& settings, const std::string& address, const std::string& name)
      : settings_(settings), address_(address), name_(name), path_(InWorkingDirectory(settings, name)) {}

  // Returning false stops the transfer; for a non-200 status result_ stays RemoteFailed, so Finish
  // reports a remote failure.
  bool OnStatus(long status) {
    if (status != 200) return false;
    settings_.log("Saving remote file " + address_ + " as " + name_);
    if (platform::IsReadOnlyFile(path_)) {
      result_ = SaveRemoteFileResult::AccessDenied;
      return false;
    }
    if (!writer_.Open(path_)) {
      result_ = SaveRemoteFileResult::CreateFailed;
      return false;
    }
    return true;
  }

  // Only complete lines are written; a partial line waits in lines_ until the next piece or
  // Finish.
  bool OnBody(std::string_view piece) { return Write(lines_.Take(piece)); }

  SaveRemoteFileResult Finish(bool transferred) {
    // A failure recorded during the transfer wins over the transfer's outcome, so a read-only
    // target gives AccessDenied rather than RemoteFailed.
    if (result_ != SaveRemoteFileResult::RemoteFailed) return result_;
    if (!transferred) return SaveRemoteFileResult::RemoteFailed;
    // Commit runs only after the last line is written; without it the writer discards its
    // temporary file.
    if (!Write(lines_.Finish()) || !writer_.Commit()) return SaveRemoteFileResult::WriteFailed;
    return SaveRemoteFileResult::Saved;
  }

 private:
  bool Write(const std::string& text) {
    if (text.empty() || writer_.Write(text.data(), text.size())) return true;
    result_ = SaveRemoteFileResult::WriteFailed;
    return false;
  }

  const DownloadSettings& settings_;
  // These refer to the caller's strings, so the receiver must not outlive the SaveRemoteFile call
  // that made it.
  const std::string& address_;
  const std::string& name_;
  std::string path_;
  platform::AtomicFileWriter writer_;  // discards its temporary file unless committed
  LineNormaliser lines_;
  SaveRemoteFileResult result_ = SaveRemoteFileResult::RemoteFailed;
};

// A name that is no file of the working directory: empty, "." or "..".
bool NamesLocalFile(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

std::string NoLocalFileLine(const std::string& address) {
  return "Error> The list entry " + address + " names no file to save";
}

std::string UnableToFetchLine(const std::string& address, const std::string& why) {
  return "Error> Unable to fetch " + address + ": " + why;
}

void PostRunEventOf(RunEventKind kind) { PostRunEvent(RunEvent{kind}); }

}  // namespace

SaveRemoteFileResult SaveRemoteFile(const DownloadSettings& settings, const std::string& address,
                                    const std::string& name, std::string* failure) {
  if (!NamesLocalFile(name)) {
    settings.log(NoLocalFileLine(address));
    return SaveRemoteFileResult::CreateFailed;
  }
  RemoteFileReceiver receiver(settings, address, name);
  const auto result = platform::HttpGet(
      address, settings.http, [&receiver](long status) { return receiver.OnStatus(status); },
      [&receiver](std::string_view piece) { return receiver.OnBody(piece); });
  const SaveRemoteFileResult saved = receiver.Finish(result.completed);
  // Local failures leave failure untouched, so a caller should read it only after RemoteFailed.
  if (saved == SaveRemoteFileResult::RemoteFailed && failure != nullptr) *failure = RemoteFailureText(result);
  return saved;
}

bool DownloadProductFiles(const DownloadSettings& settings) {
  const std::string listAddress = ServerBase(settings.server) + kProductListPath;
  std::string failure;
  const auto list = FetchRemoteText(settings, listAddress, &failure);
  if (!list) {
    settings.log(UnableToFetchLine(listAddress, failure));
    return false;
  }
  for (const std::string& line : SplitTextLines(*list)) {
    if (line.empty()) continue;
    // LocalFileName already refuses empty, "." and ".." names, so SaveRemoteFile's own name check
    // is not reached from here.
    const auto name = LocalFileName(line);
    if (!name) {
      settings.log(NoLocalFileLine(line));
      return false;
    }
    const SaveRemoteFileResult saved = SaveRemoteFile(settings, line, *name, &failure);
    // Only remote failures get a line here; a local failure ends the download with just the
    // general error that OnDownloadProductFiles logs.
    if (saved == SaveRemoteFileResult::RemoteFailed) settings.log(UnableToFetchLine(line, failure));
    if (saved != SaveRemoteFileResult::Saved) return false;
  }
  return true;
}

void OnDownloadProductFiles(const DownloadSettings& settings, bool fromScript,
                            const std::function<void()>& reselectProduct) {
  settings.log("Downloading the latest QLP files from " + settings.server);
  // The product reselection and the error prompt are for the user only; a script gets a run event
  // whether the download worked or not.
  if (DownloadProductFiles(settings)) {
    if (fromScript) {
      PostRunEventOf(RunEventKind::DownloadSucceeded);
    } else {
      PostToTarget<WM_SHOW_PRODUCT_LIST>(PT_MAIN_WINDOW);
    }
    return;
  }
  settings.log("Error> Unable to download the latest QLPs from server. " + settings.server);
  if (fromScript) {
    PostRunEventOf(RunEventKind::LineFailed);
    return;
  }
  if (reselectProduct) reselectProduct();
  PostErrorPrompt();
}
