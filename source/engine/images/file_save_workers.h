#pragma once
// The workers that save a read-back image: as an S-record file (reverse
// flash, GPS-chip read) or as a binary RAM-dump file. Both write a temporary
// file beside the target and rename it over the target only when the whole
// image is written, so a failed save leaves no half file under the target's
// name. Each posts WM_JOB_FINISHED {device, EVENT_STATUS_READ_FILE_SAVED} on
// success or WM_JOB_ERROR {device, EVENT_STATUS_READ_FILE_SAVE_FAILED, error
// code} on failure to the core thread, then frees the request (the region
// list stays with the queue entry).

#include <memory>

#include "engine/core/file_save_request.h"

// The product name written as the S0 header of read-back files.
inline constexpr const char* kReadBackHeader = "Quillon";

// Read-back files hold S3 data records (four address bytes).
inline constexpr std::uint32_t kReadBackDataRecordType = 3;
// The record lengths a read-back file can be written with.
std::uint8_t ShortestReadBackRecordLength();
std::uint8_t LongestReadBackRecordLength();

// Thread bodies; each returns 1.
int SRecordSaveWorker(std::unique_ptr<FileSaveRequest> request);
int BinarySaveWorker(std::unique_ptr<FileSaveRequest> request);

class CFileWorkers;
// Run the workers on new threads that the workers' owner joins.
void StartSRecordSaveWorker(CFileWorkers& workers, std::unique_ptr<FileSaveRequest> request);
void StartBinarySaveWorker(CFileWorkers& workers, std::unique_ptr<FileSaveRequest> request);
