// The read-back save workers: the S-record file and the RAM-dump file, their
// result events, and that a failed save leaves nothing under the target's
// name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/buffer_registry.h"
#include "engine/core/device_event.h"
#include "engine/core/error_record.h"
#include "engine/core/finish_record.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/region_list.h"
#include "engine/images/file_save_workers.h"
#include "engine/images/file_workers.h"
#include "engine/images/srecord_error.h"
#include "engine/images/srecord_file.h"
#include "image_test_support.h"
#include "platform/target_registry.h"

namespace {

using images_test::Bytes;
using images_test::Line;
using images_test::Ramp;
using images_test::TempDir;

// Every request carries this device number, and Result() treats a finish or error record naming
// any other device as bad, so each worker must pass the request's device into what it posts.
constexpr DeviceNumber kDevice = 129;  // COM3

// Each test gets a fresh temporary folder, a registered queue and an empty region list. Result()
// takes the outcome from core_'s queue, so SetUp must make core_ the PT_CORE target before any
// worker runs. TearDown points PT_CORE back at no handle before core_ goes.
class FileSaveWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTargetThread(PT_CORE, core_.handle());
    regions_ = MakeRegionList();
  }
  void TearDown() override { SetTargetThread(PT_CORE, platform::kNoHandle); }

  // The bytes are copied into a buffer from the buffer registry, and the region list records that
  // buffer with its start address and length, so regions never point into the caller's vector.
  void AddRegion(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    std::uint8_t* buffer = GetBufferRegistry().Allocate(data.size());
    std::copy(data.begin(), data.end(), buffer);
    regions_->Add(address, static_cast<std::uint32_t>(data.size()), buffer);
  }

  // Each request shares the fixture's region list. The output address is where the file's
  // addresses start, and base is the read-back address they are shifted from: 0x00410000 read from
  // base 0x00400000 lands at 0x10010000. A record length of 21 leaves 21 - 4 address bytes - 1
  // checksum byte = 16 data bytes per S3 line.
  std::unique_ptr<FileSaveRequest> Request(const std::string& path, std::uint32_t output, std::uint32_t base,
                                           std::uint8_t recordLength = 21) {
    auto request = std::make_unique<FileSaveRequest>();
    request->device = kDevice;
    request->outputFileName = path;
    request->outputAddress = output;
    request->readBaseAddress = base;
    request->recordLength = recordLength;
    request->data = ShareRegionList(*regions_);
    return request;
  }

  // The one result the worker posted: "finished <event>" or "error <event> <code>".
  // The outcome as Result() gives it.
  static std::string Finished(std::int32_t eventCode) { return "finished " + std::to_string(eventCode); }
  static std::string Failed(std::int32_t eventCode, std::int32_t errorCode) {
    return "error " + std::to_string(eventCode) + " " + std::to_string(errorCode);
  }

  // Waits up to five seconds for the first finished or error message and renders it the way
  // Finished() and Failed() do, so tests compare whole strings. No message, or a record for
  // another device, yields a marker that no expected value equals.
  std::string Result() {
    auto message = core_.queue().TakeMatching(WM_JOB_FINISHED, WM_JOB_ERROR, std::chrono::seconds(5));
    if (!message) return "(none)";
    if (message->number == WM_JOB_FINISHED) {
      auto record = message->Take<WM_JOB_FINISHED>();
      if (!record || record->device != kDevice) return "(bad finish record)";
      return Finished(record->eventCode);
    }
    auto record = message->Take<WM_JOB_ERROR>();
    if (!record || record->device != kDevice) return "(bad error record)";
    return Failed(record->eventCode, record->errorCode);
  }

  TempDir dir_;
  platform::RegisteredQueue core_;
  // ShareRegionList hands this list to each request, so a worker reads exactly the regions the
  // test added.
  RegionListPtr regions_;
};

// Twenty bytes at 0x00410000 become two S3 lines of 16 and 4 bytes at 0x10010000 and 0x10010010,
// and three bytes at 0x00420000 go to 0x10020000. The header comes first, and the end is an S7
// record carrying the output address 0x10000000. Every line ends in CR LF.
TEST_F(FileSaveWorkerTest, SRecordFileHoldsHeaderShiftedRegionsAndEnd) {
  AddRegion(0x00410000, Ramp(20));
  AddRegion(0x00420000, Ramp(3, 7));
  const std::string path = dir_.File("read.s19");
  EXPECT_EQ(SRecordSaveWorker(Request(path, 0x10000000, 0x00400000)), 1);
  EXPECT_EQ(Result(), Finished(EVENT_STATUS_READ_FILE_SAVED));
  const auto data = Ramp(20);
  EXPECT_EQ(images_test::ReadFile(path),
            Line(0, 0, Bytes("Quillon")) + "\r\n" +
                Line(3, 0x10010000, std::vector<std::uint8_t>(data.begin(), data.begin() + 16)) + "\r\n" +
                Line(3, 0x10010010, std::vector<std::uint8_t>(data.begin() + 16, data.end())) + "\r\n" +
                Line(3, 0x10020000, Ramp(3, 7)) + "\r\n" + Line(7, 0x10000000, {}) + "\r\n");
  // A single entry in the folder shows the save left no side file behind.
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"read.s19"});
}

// At record length 40 each S3 line holds 40 - 4 - 1 = 35 bytes, so 1000 bytes take 29 lines at
// consecutive addresses. The reader joins them back into one block because its 2000-byte buffer
// holds all of it.
TEST_F(FileSaveWorkerTest, SRecordFileReadsBackThroughTheReader) {
  AddRegion(0x2000, Ramp(1000));
  const std::string path = dir_.File("read.s19");
  SRecordSaveWorker(Request(path, 0x2000, 0x2000, 40));
  EXPECT_EQ(Result(), Finished(EVENT_STATUS_READ_FILE_SAVED));
  CSRecordFile file;
  file.OpenSRecordFile(path, CSRecordFile::kModeRead);
  std::vector<std::uint8_t> buffer(2000);
  std::uint32_t address, type, length;
  // The first call takes the header record; the data block comes at the next call.
  file.ReadSRecordBlock(buffer.data(), 2000, address, type, length);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), "Quillon");
  file.ReadSRecordBlock(buffer.data(), 2000, address, type, length);
  EXPECT_EQ(type, 3u);
  EXPECT_EQ(address, 0x2000u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + length), Ramp(1000));
}

// For S3, record length 5 leaves 5 - 4 - 1 = 0 data bytes. The earlier file keeps its text and
// stays the only entry. A target in a folder that does not exist fails when the file is created,
// under the same failed-save event.
TEST_F(FileSaveWorkerTest, FailedSRecordSaveLeavesTheTargetAsItWas) {
  AddRegion(0x1000, Ramp(100));
  const std::string path = dir_.File("keep.s19");
  images_test::WriteFile(path, "earlier read-back");
  // A record length with no room for a data byte is refused.
  SRecordSaveWorker(Request(path, 0x1000, 0x1000, 5));
  EXPECT_EQ(Result(), Failed(EVENT_STATUS_READ_FILE_SAVE_FAILED, SREC_WRITE_ERROR));
  EXPECT_EQ(images_test::ReadFile(path), "earlier read-back");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"keep.s19"});

  SRecordSaveWorker(Request(dir_.File("no/such/folder/x.s19"), 0x1000, 0x1000));
  EXPECT_EQ(Result(), Failed(EVENT_STATUS_READ_FILE_SAVE_FAILED, SREC_CREATE_ERROR));
}

// Each region is written as an 8-byte head followed by its bytes: the address, then the length,
// each as four big-endian bytes. 0x20000000 and 5 give the first head, and 0x20001000 and 300
// (0x12C) give the second, so the dump is 16 + 5 + 300 bytes.
TEST_F(FileSaveWorkerTest, RamDumpIsAddressLengthAndBytesPerRegion) {
  AddRegion(0x20000000, Ramp(5));
  AddRegion(0x20001000, Ramp(300, 9));
  const std::string path = dir_.File("dump.ram");
  EXPECT_EQ(BinarySaveWorker(Request(path, 0, 0)), 1);
  EXPECT_EQ(Result(), Finished(EVENT_STATUS_READ_FILE_SAVED));
  const std::string dump = images_test::ReadFile(path);
  ASSERT_EQ(dump.size(), 16u + 5 + 300);
  EXPECT_EQ(dump.substr(0, 8), std::string("\x20\x00\x00\x00\x00\x00\x00\x05", 8));
  EXPECT_EQ(dump.substr(8, 5), std::string(reinterpret_cast<const char*>(Ramp(5).data()), 5));
  EXPECT_EQ(dump.substr(13, 8), std::string("\x20\x00\x10\x00\x00\x00\x01\x2C", 8));
  const auto second = Ramp(300, 9);
  EXPECT_EQ(dump.substr(21), std::string(second.begin(), second.end()));
}

// A dump into a missing folder fails at creation with the same event and code as an S-record save,
// and nothing is created in the folder.
TEST_F(FileSaveWorkerTest, FailedRamDumpIsErrorCreatingFile) {
  AddRegion(0x20000000, Ramp(5));
  BinarySaveWorker(Request(dir_.File("missing/dump.ram"), 0, 0));
  EXPECT_EQ(Result(), Failed(EVENT_STATUS_READ_FILE_SAVE_FAILED, SREC_CREATE_ERROR));
  EXPECT_TRUE(dir_.Entries().empty());
}

// The Start functions hand the request to CFileWorkers, which runs it on a thread of its own. Each
// Result() call takes one outcome, so the second save starts only after the first has reported.
// The 18-byte dump is one 8-byte head plus the 10-byte region.
TEST_F(FileSaveWorkerTest, StartedWorkersRunOnTheirOwnThreads) {
  AddRegion(0x1000, Ramp(10));
  CFileWorkers workers;
  StartSRecordSaveWorker(workers, Request(dir_.File("a.s19"), 0x1000, 0x1000));
  EXPECT_EQ(Result(), Finished(EVENT_STATUS_READ_FILE_SAVED));
  StartBinarySaveWorker(workers, Request(dir_.File("b.ram"), 0, 0));
  EXPECT_EQ(Result(), Finished(EVENT_STATUS_READ_FILE_SAVED));
  EXPECT_EQ(images_test::ReadFile(dir_.File("b.ram")).size(), 18u);
}

}  // namespace
