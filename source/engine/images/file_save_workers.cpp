#include "engine/images/file_save_workers.h"

#include <cstring>
#include <string>

#include "engine/core/device_event.h"
#include "engine/core/error_record.h"
#include "engine/core/finish_record.h"
#include "engine/core/kernel_error_code.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/region_list.h"
#include "engine/images/file_workers.h"
#include "engine/images/srecord_file.h"
#include "platform/file_io.h"

namespace {

constexpr std::uint32_t kEndRecordType = 7;

// The log names the file that now holds the device's data: when one request
// read several devices, each has a file of its own.
void PostSaved(const FileSaveRequest& request) {
  PostToTarget<WM_LOG_LINE>(PT_USER_IO, std::make_unique<std::string>(GetDeviceName(request.device) + "> File saved " +
                                                                      request.outputFileName));
  PostToTarget<WM_JOB_FINISHED>(
      PT_CORE, std::make_unique<FinishRecord>(FinishRecord{request.device, EVENT_STATUS_READ_FILE_SAVED}));
}

// The log and STATUS name the file and the system's reason, so the user can
// mend the path or the folder's rights ("rb/out.s19: No such file or directory").
void PostSaveFailed(const FileSaveRequest& request, int errorCode, const platform::FileError& why) {
  std::string reason = request.outputFileName;
  if (const std::string text = platform::FileErrorText(why); !text.empty()) reason += ": " + text;
  PostToTarget<WM_JOB_ERROR>(
      PT_CORE, MakeErrorRecord(request.device, EVENT_STATUS_READ_FILE_SAVE_FAILED, errorCode, nullptr, &reason));
}

// Header, every region as S3 records moved by (output - read base), and the
// S7 end record with the output address as the entry address. The file is
// renamed into place by the close; an exception leaves it unwritten.
void WriteReadBackImage(const FileSaveRequest& request, CSRecordFile& file) {
  file.OpenSRecordFile(request.outputFileName, CSRecordFile::kModeWrite);
  file.SetRecordLength(request.recordLength);
  std::uint32_t written = 0;
  const auto* header = reinterpret_cast<const std::uint8_t*>(kReadBackHeader);
  file.WriteSRecordBlock(header, static_cast<std::uint32_t>(std::strlen(kReadBackHeader)), 0, 0, written);
  const std::uint32_t shift = request.outputAddress - request.readBaseAddress;
  if (request.data != nullptr) {
    for (const auto& region : *request.data) {
      file.WriteSRecordBlock(region.buffer, region.length, region.address + shift, kReadBackDataRecordType, written);
    }
  }
  file.WriteSRecordBlock(nullptr, 0, request.outputAddress, kEndRecordType, written);
  file.CloseSRecordFile();
}

void AppendBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Each region as {address, length} (big-endian) and its bytes.
bool WriteRamDump(const FileSaveRequest& request, platform::AtomicFileWriter& file) {
  if (!file.Open(request.outputFileName)) return false;
  if (request.data != nullptr) {
    for (const auto& region : *request.data) {
      std::string header;
      AppendBigEndian32(header, region.address);
      AppendBigEndian32(header, region.length);
      if (!file.Write(header.data(), header.size())) return false;
      if (region.length > 0 && !file.Write(region.buffer, region.length)) return false;
    }
  }
  return file.Commit();
}

}  // namespace

std::uint8_t ShortestReadBackRecordLength() { return CSRecordFile::ShortestDataRecordLength(kReadBackDataRecordType); }
std::uint8_t LongestReadBackRecordLength() { return CSRecordFile::kLongestRecordLength; }

int SRecordSaveWorker(std::unique_ptr<FileSaveRequest> request) {
  CSRecordFile file;
  try {
    WriteReadBackImage(*request, file);
    PostSaved(*request);
  } catch (SREC_EXCEPTION e) {
    PostSaveFailed(*request, e, file.WriteFailure());
  } catch (...) {
    PostSaveFailed(*request, KERNEL_ERROR_UNKNOWN, file.WriteFailure());
  }
  return 1;
}

int BinarySaveWorker(std::unique_ptr<FileSaveRequest> request) {
  platform::AtomicFileWriter file;
  if (WriteRamDump(*request, file)) {
    PostSaved(*request);
  } else {
    PostSaveFailed(*request, SREC_CREATE_ERROR, file.Failure());
  }
  return 1;
}

void StartSRecordSaveWorker(CFileWorkers& workers, std::unique_ptr<FileSaveRequest> request) {
  workers.Start(&SRecordSaveWorker, std::move(request));
}

void StartBinarySaveWorker(CFileWorkers& workers, std::unique_ptr<FileSaveRequest> request) {
  workers.Start(&BinarySaveWorker, std::move(request));
}
