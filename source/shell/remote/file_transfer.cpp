/*
 * Carries out a remote file-transfer command. BuildFileTransferRequest turns the command's
 * arguments into a request. FileTransferProc connects back to the peer on the requested port and
 * runs either an upload (socket to file) or a download (file to socket), then logs any failure.
 * Both directions frame the data as a 4-byte big-endian length followed by exactly that many
 * bytes. TransferReader hands out socket data from a buffer, and TransferWriter gathers writes
 * into sends of up to 4096 bytes and drops everything after its first failed send. A queued
 * transfer also posts progress, its failure as the line's run status, and a job-finished record to
 * the core.
 */
#include "shell/remote/file_transfer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/core/device_event.h"
#include "engine/core/device_number.h"
#include "engine/core/finish_record.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/run_event.h"
#include "platform/file_io.h"
#include "shell/log/post_log_line.h"
#include "shell/script/script_error.h"
#include "shell/text/upper_case.h"

namespace {

constexpr std::size_t kChunk = 16384;
constexpr std::size_t kArchiveBuffer = 4096;
constexpr auto kConnectTimeout = std::chrono::seconds(10);
// A transfer connection that stays silent this long counts as ended, so a
// stalled client never keeps a worker (and a queued job) forever.
constexpr auto kIdleTimeout = std::chrono::seconds(60);

struct ResultText {
  int code;
  const char* text;
};

// Codes missing from this table get the "unknown failure" text from FileTransferErrorText.
constexpr ResultText kResultTexts[] = {
    {TRANSFER_FAILURE, "Error> file transfer: file transfer failure"},
    {TRANSFER_FILE_NOT_FOUND, "Error> file transfer: file not found"},
    {TRANSFER_UPLOAD_FAILED, "Error> file transfer: file upload failed"},
    {TRANSFER_DOWNLOAD_FAILED, "Error> file transfer: file download failed"},
    {TRANSFER_NO_SOCKET, "Error> file transfer: could not create socket"},
    {TRANSFER_NO_CONNECTION, "Error> file transfer: could not connect to socket"},
};

// A signed decimal number as the C library reads it; text without a number
// gives 0, and values beyond 32 bits are clamped.
std::int32_t SignedDecimal(const std::string& text) {
  // strtoll stops at the first non-digit. For example, "8080x" gives 8080, "abc" gives 0 and
  // "99999999999" gives INT32_MAX; RunTransfer then rejects both of the last two as out of port
  // range.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Posts BUSY with the percentage whenever it has risen by a whole percent.
class ProgressReport {
 public:
  // format must hold exactly one %d. An unqueued transfer or a zero length makes Update do
  // nothing.
  ProgressReport(const char* format, std::uint64_t length, int queued)
      : format_(format), length_(length), queued_(queued != 0) {}
  void Update(std::uint64_t done) {
    if (!queued_ || length_ == 0) return;
    // Length never exceeds 32 bits here, so done * 100 fits in 64 bits. For a length of 3, done 1
    // gives 33 and done 2 gives 66. Because last_ starts at 0, 0% is never posted.
    const auto percent = static_cast<int>(done * 100 / length_);
    if (percent <= last_) return;
    last_ = percent;
    char text[64];
    std::snprintf(text, sizeof text, format_, percent);
    PostRunEvent(RunEvent{RunEventKind::Progress, DEVICE_INDEPENDENT, text});
  }

 private:
  const char* format_;
  std::uint64_t length_;
  bool queued_;
  int last_ = 0;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::string FileTransferErrorText(int code) {
  if (code == TRANSFER_OK) return {};
  for (const auto& row : kResultTexts) {
    if (row.code == code) return row.text;
  }
  return "Error> file transfer: unknown failure";
}

// Only not-found, upload and download failures name the file. For example,
// (TRANSFER_UPLOAD_FAILED, "a.s19", "the client sent no length") gives "Error> file transfer: file
// upload failed: a.s19: the client sent no length".
std::string FileTransferFailureText(int code, const std::string& fileName, const std::string& why) {
  std::string text = FileTransferErrorText(code);
  const bool aboutTheFile =
      code == TRANSFER_FILE_NOT_FOUND || code == TRANSFER_UPLOAD_FAILED || code == TRANSFER_DOWNLOAD_FAILED;
  if (!aboutTheFile) return text;
  text += ": " + fileName;
  if (!why.empty()) text += ": " + why;
  return text;
}

FileTransferRequest BuildFileTransferRequest(const std::vector<std::string>& arguments,
                                             const std::string& peerAddress) {
  // Missing arguments read as empty strings.
  auto argument = [&](std::size_t i) { return i < arguments.size() ? arguments[i] : std::string(); };
  FileTransferRequest request;
  request.fileName = argument(0);
  request.peerAddress = peerAddress;
  request.port = SignedDecimal(argument(1));
  // "UPLOAD" in any case selects upload (0); anything else, including a missing argument, selects
  // download (1). Only "QUEUE" as the fourth argument makes the transfer queued.
  request.direction = UpperCase(argument(2)) == "UPLOAD" ? 0 : 1;
  request.queued = UpperCase(argument(3)) == "QUEUE" ? 1 : 0;
  return request;
}

std::size_t TransferReader::Read(void* data, std::size_t size) {
  if (size == 0) return 0;
  // The socket is read only when the buffer is empty, so one call may return fewer bytes than
  // asked. A return of 0 covers size 0, a time-out, an error and a closed peer alike.
  if (begin_ == end_) {
    const auto result = socket_.Receive(buffer_.data(), buffer_.size(), kIdleTimeout);
    if (result.status != platform::IoResult::Ok || result.count == 0) return 0;
    begin_ = 0;
    end_ = result.count;
  }
  const std::size_t count = std::min(size, end_ - begin_);
  std::copy_n(buffer_.data() + begin_, count, static_cast<std::uint8_t*>(data));
  begin_ += count;
  return count;
}

// A result shorter than size means the stream ended or failed before size bytes arrived.
std::size_t TransferReader::ReadFull(void* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t count = Read(static_cast<std::uint8_t*>(data) + done, size - done);
    if (count == 0) break;
    done += count;
  }
  return done;
}

void TransferWriter::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Each time the buffer reaches 4096 bytes it is sent. After a failed send, the remaining bytes
  // are discarded, so callers check Failed or Flush.
  while (size > 0 && !failed_) {
    const std::size_t room = kArchiveBuffer - buffer_.size();
    const std::size_t count = std::min(room, size);
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    bytes += count;
    size -= count;
    if (buffer_.size() == kArchiveBuffer) Flush();
  }
}

// The buffer is emptied even when sending fails. The result stays false once any send has failed.
bool TransferWriter::Flush() {
  if (!failed_ && !buffer_.empty()) {
    int error = 0;
    failed_ = socket_.SendWhole(buffer_.data(), buffer_.size(), kIdleTimeout, &error).status != platform::IoResult::Ok;
  }
  buffer_.clear();
  return !failed_;
}

int TransferUpload(TransferReader& reader, const std::string& fileName, int queued, std::string* why) {
  auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return TRANSFER_UPLOAD_FAILED;
  };
  FilePtr file(std::fopen(fileName.c_str(), "wb"));
  if (!file) return fail(platform::FileErrorText({0, errno}));
  PostLogLine("Uploading " + fileName);
  std::uint8_t header[4];
  if (reader.ReadFull(header, sizeof header) < sizeof header) return fail("the client sent no length");
  // The length is big-endian: bytes 00 00 01 00 give 256.
  const std::uint64_t length =
      (std::uint64_t{header[0]} << 24) | (std::uint64_t{header[1]} << 16) | (std::uint64_t{header[2]} << 8) | header[3];
  ProgressReport progress("Uploading %d%%", length, queued);
  std::vector<std::uint8_t> chunk(kChunk);
  std::uint64_t done = 0;
  int writeError = 0;
  while (done < length) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kChunk));
    const std::size_t count = reader.Read(chunk.data(), want);
    if (count == 0) break;
    // Reading continues after a write error, so the rest of the stream is still consumed and the
    // write error, not a short stream, is what gets reported.
    if (writeError == 0 && std::fwrite(chunk.data(), 1, count, file.get()) != count) writeError = errno;
    done += count;
    progress.Update(done);
  }
  if (writeError == 0 && std::fflush(file.get()) != 0) writeError = errno;
  // release hands the file to fclose so its result can be checked and the FilePtr does not close
  // it again. The first error seen is the one kept.
  if (std::fclose(file.release()) != 0 && writeError == 0) writeError = errno;
  if (writeError != 0) return fail(platform::FileErrorText({0, writeError}));
  if (done != length) {
    return fail("the client sent " + std::to_string(done) + " of " + std::to_string(length) + " bytes");
  }
  PostLogLine("Upload complete for " + fileName + ", " + std::to_string(done) + " bytes transferred");
  return TRANSFER_OK;
}

int TransferDownload(TransferWriter& writer, const std::string& fileName, int queued, std::string* why) {
  auto fail = [why](int code, std::string reason) {
    if (why) *why = std::move(reason);
    return code;
  };
  std::error_code error;
  // A missing path or a directory gives FILE_NOT_FOUND with no reason.
  if (!std::filesystem::is_regular_file(fileName, error)) return fail(TRANSFER_FILE_NOT_FOUND, {});
  const std::uint64_t size = std::filesystem::file_size(fileName, error);
  if (error) return fail(TRANSFER_FILE_NOT_FOUND, error.message());
  // The size must fit the 4-byte length header.
  if (size > 0xFFFFFFFFu) return fail(TRANSFER_FILE_NOT_FOUND, "larger than 4 GiB");
  FilePtr file(std::fopen(fileName.c_str(), "rb"));
  if (!file) return fail(TRANSFER_FILE_NOT_FOUND, platform::FileErrorText({0, errno}));
  PostLogLine("Downloading " + fileName);
  const std::uint8_t header[4] = {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                                  static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  writer.Write(header, sizeof header);
  ProgressReport progress("Downloading %d%%", size, queued);
  std::vector<std::uint8_t> chunk(kChunk);
  std::uint64_t done = 0;
  // A failed writer ends the loop. A read of 0 bytes also ends it, and that case is then reported
  // as "the file ended early".
  while (done < size && !writer.Failed()) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kChunk));
    const std::size_t count = std::fread(chunk.data(), 1, want, file.get());
    if (count == 0) break;
    writer.Write(chunk.data(), count);
    done += count;
    progress.Update(done);
  }
  // The file is closed before the final flush, which sends whatever is left in the writer's
  // buffer.
  file.reset();
  if (!writer.Flush()) return fail(TRANSFER_DOWNLOAD_FAILED, "the client stopped receiving");
  if (done != size) return fail(TRANSFER_DOWNLOAD_FAILED, "the file ended early");
  PostLogLine("Download complete for " + fileName + ", " + std::to_string(done) + " bytes transferred");
  return TRANSFER_OK;
}

namespace {

int RunTransfer(const FileTransferRequest& request, std::string& why) {
  // A port outside 1 to 65535, including the 0 of an unreadable argument, fails without trying to
  // connect.
  if (request.port < 1 || request.port > 65535) return TRANSFER_NO_CONNECTION;
  int error = 0;
  platform::TcpSocket socket =
      platform::ConnectTcp(request.peerAddress, static_cast<std::uint16_t>(request.port), kConnectTimeout, &error);
  // Two specific connect error codes count as no socket; any other failure counts as no
  // connection.
  if (!socket.Valid()) return error == 10024 || error == 10055 ? TRANSFER_NO_SOCKET : TRANSFER_NO_CONNECTION;
  int code = TRANSFER_FAILURE;
  // A direction other than 0 or 1 keeps TRANSFER_FAILURE; BuildFileTransferRequest only produces 0
  // or 1.
  if (request.direction == 0) {
    TransferReader reader(socket);
    code = TransferUpload(reader, request.fileName, request.queued, &why);
  } else if (request.direction == 1) {
    TransferWriter writer(socket);
    code = TransferDownload(writer, request.fileName, request.queued, &why);
  }
  socket.Shutdown();
  return code;
}

}  // namespace

// Every failure goes to the log. A queued transfer posts its finish record whether it succeeded or
// failed, after posting any failure as the line's run status.
int FileTransferProc(const FileTransferRequest& request) {
  std::string why;
  const int code = RunTransfer(request, why);
  const std::string failure = FileTransferFailureText(code, request.fileName, why);
  if (code != TRANSFER_OK) PostLogLine(failure);
  if (request.queued && code != TRANSFER_OK) {
    // A queued transfer is work of its line: its failure is the run status.
    PostRunEvent(RunEvent{RunEventKind::LineFailed, DEVICE_INDEPENDENT, failure});
  }
  if (request.queued) {
    auto finished = std::make_unique<FinishRecord>();
    finished->device = DEVICE_INDEPENDENT;
    finished->eventCode = EVENT_STATUS_REMOTE_TRANSFER_DONE;
    PostToTarget<WM_JOB_FINISHED>(PT_CORE, std::move(finished));
  }
  return code;
}
