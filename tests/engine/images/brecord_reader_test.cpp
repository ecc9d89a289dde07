// The B-record reader: the optional header, data and end records, the
// checksum, the look-ahead with buffer size 0 and every failure.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/images/brecord_file.h"
#include "image_test_support.h"

namespace {

using images_test::Ramp;
using images_test::TempDir;

// Appends the value as four bytes, least significant first, so 0x12345678 becomes 78 56 34 12.
// Every field of the values block and of each record header is written this way.
void Put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Builds a data record: address, data length and checksum as three 32-bit fields, then the data
// bytes. The checksum is the plain sum of the data bytes in 32-bit arithmetic. A nonzero
// checksumDelta is added to it, so a delta of 1 yields a record whose checksum is one too high.
std::string Record(std::uint32_t address, const std::vector<std::uint8_t>& data, int checksumDelta = 0) {
  std::uint32_t sum = 0;
  for (auto b : data) sum += b;
  std::string out;
  Put32(out, address);
  Put32(out, static_cast<std::uint32_t>(data.size()));
  Put32(out, sum + static_cast<std::uint32_t>(checksumDelta));
  out.append(data.begin(), data.end());
  return out;
}

// An end record: address 0, a length and a checksum, and no data after them.
std::string EndRecord(std::uint32_t length = 0) {
  std::string out;
  Put32(out, 0);
  // The length is written as given, so a test can check that the reader hands it back on the end
  // record.
  Put32(out, length);
  Put32(out, 0);
  return out;
}

// The eight value bytes that follow the optional header. OpenBRecordFile hands the first one back
// as its start value. The second is written, but no test checks how the reader uses it.
std::string Values(std::uint32_t start, std::uint32_t second) {
  std::string out;
  Put32(out, start);
  Put32(out, second);
  return out;
}

// Each test writes a whole image to one temporary file, opens it with mode 0 and pulls records one
// Read at a time. Reader state such as the pending record and the first-record flag lives in file_
// between calls.
class BRecordReader : public ::testing::Test {
 protected:
  // Every call rewrites image.b, so a second Open in one test replaces the file's contents. Mode 0
  // is the only mode the tests expect to succeed.
  std::uint32_t Open(const std::string& contents) {
    images_test::WriteFile(dir_.File("image.b"), contents);
    std::uint32_t start = 0;
    file_.OpenBRecordFile(dir_.File("image.b"), 0, start);
    return start;
  }
  struct Result {
    std::uint32_t returned, address, length;
    int end;
    std::vector<std::uint8_t> data;
  };
  Result Read(std::uint32_t bufferSize) {
    // The 0xEEEE and -1 sentinels show whether the reader wrote its outputs. A look with size 0
    // must still overwrite address and length.
    Result r{0, 0xEEEE, 0xEEEE, -1, {}};
    std::vector<std::uint8_t> buffer(bufferSize);
    r.returned = file_.ReadBRecordBlock(buffer.data(), bufferSize, r.address, r.end, r.length);
    // Only min(returned, bufferSize) bytes are copied, so a returned count larger than the buffer
    // never reads past it.
    r.data.assign(buffer.begin(), buffer.begin() + std::min(r.returned, bufferSize));
    return r;
  }
  // Returns the thrown code, or -1 when the read succeeds. IsBRecordError(-1) is false, so -1
  // never matches a real code.
  int ReadFails(std::uint32_t bufferSize) {
    try {
      Read(bufferSize);
    } catch (BREC_EXCEPTION e) {
      return e;
    }
    return -1;
  }

  TempDir dir_;
  CBRecordFile file_;
};

// The "B000FF\n" line is skipped as a header, and the start value is read from the eight bytes
// after it. The data record at 0x1000 returns its 5 bytes with end 0. The end record then gives
// end 1 and no bytes.
TEST_F(BRecordReader, WithHeaderTheValuesFollowIt) {
  EXPECT_EQ(Open("B000FF\n" + Values(0x12345678, 0x9ABCDEF0) + Record(0x1000, Ramp(5)) + EndRecord()), 0x12345678u);
  const auto r = Read(64);
  EXPECT_EQ(r.returned, 5u);
  EXPECT_EQ(r.address, 0x1000u);
  EXPECT_EQ(r.length, 5u);
  EXPECT_EQ(r.end, 0);
  EXPECT_EQ(r.data, Ramp(5));
  const auto end = Read(64);
  EXPECT_EQ(end.end, 1);
  EXPECT_EQ(end.returned, 0u);
}

TEST_F(BRecordReader, WithoutHeaderTheFirstEightBytesAreTheValues) {
  EXPECT_EQ(Open(Values(0xA1B2C3D4, 7) + Record(0x20, Ramp(3, 9)) + EndRecord()), 0xA1B2C3D4u);
  const auto r = Read(64);
  EXPECT_EQ(r.address, 0x20u);
  EXPECT_EQ(r.data, Ramp(3, 9));
}

// Address 0 means data only for the first record after an open or after an end record. Tracing
// this image: Record(0) is data (first), Record(4) is data, and EndRecord(4) has address 0 on a
// later record, so it ends the image and reports length 4. The following Record(0) is first again,
// so it is data.
TEST_F(BRecordReader, FirstRecordAtZeroIsDataALaterOneEndsTheImage) {
  Open(Values(0, 0) + Record(0, Ramp(4)) + Record(4, Ramp(4)) + EndRecord(4) + Record(0, Ramp(2)));
  EXPECT_EQ(Read(16).end, 0);  // first: data at 0
  EXPECT_EQ(Read(16).end, 0);
  const auto end = Read(16);
  EXPECT_EQ(end.end, 1);
  EXPECT_EQ(end.length, 4u);
  // After an end record the next record is a first record again.
  const auto again = Read(16);
  EXPECT_EQ(again.end, 0);
  EXPECT_EQ(again.data, Ramp(2));
}

// 300 bytes of 0xFF sum to 0x12AD4, which does not fit in 16 bits, yet the first record is
// accepted. The comparison therefore keeps the full 32-bit sum. The second record's checksum is
// one too high and must throw.
TEST_F(BRecordReader, ChecksumIsTheSumOfTheDataBytesModulo2To32) {
  const std::vector<std::uint8_t> ff(300, 0xFF);
  Open(Values(0, 0) + Record(0x10, ff) + Record(0x200, Ramp(8), 1));
  EXPECT_EQ(Read(400).returned, 300u);
  EXPECT_EQ(ReadFails(400), BREC_INVALID_CHECKSUM);
}

// A buffer size of 0 returns 0 bytes but fills address and length without consuming the record.
// The caller can size its buffer from look.length and read the same record.
TEST_F(BRecordReader, ZeroSizeLookThenReadReturnsTheSameRecord) {
  Open(Values(0, 0) + Record(0x3000, Ramp(6)) + EndRecord());
  const auto look = Read(0);
  EXPECT_EQ(look.returned, 0u);
  EXPECT_EQ(look.address, 0x3000u);
  EXPECT_EQ(look.length, 6u);
  const auto r = Read(look.length);
  EXPECT_EQ(r.address, 0x3000u);
  EXPECT_EQ(r.data, Ramp(6));
}

// Buffers of 4 and 9 bytes are both short of the 10-byte record. Each throws BREC_BUFFER_TOO_SMALL
// and leaves the record pending. A buffer of exactly the record's length succeeds.
TEST_F(BRecordReader, TooSmallBufferLeavesTheRecordForARetry) {
  Open(Values(0, 0) + Record(0, Ramp(10)) + EndRecord());
  EXPECT_EQ(ReadFails(4), BREC_BUFFER_TOO_SMALL);
  EXPECT_EQ(ReadFails(9), BREC_BUFFER_TOO_SMALL);
  // The same record, still the first one: address 0 is data, not the end.
  const auto r = Read(10);
  EXPECT_EQ(r.end, 0);
  EXPECT_EQ(r.address, 0u);
  EXPECT_EQ(r.data, Ramp(10));
  EXPECT_EQ(Read(10).end, 1);
}

// A data record with no bytes returns 0 just as the end record does. Only end and address tell the
// two apart.
TEST_F(BRecordReader, EmptyDataRecordIsAccepted) {
  Open(Values(0, 0) + Record(0x40, {}) + EndRecord());
  const auto r = Read(8);
  EXPECT_EQ(r.returned, 0u);
  EXPECT_EQ(r.end, 0);
  EXPECT_EQ(r.address, 0x40u);
  EXPECT_EQ(Read(8).end, 1);
}

// The file descriptors this process holds open.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  // Lists /proc/self/fd, which exists on Linux. The iterator's own directory handle is counted the
  // same way on every call, so only the difference between two counts matters.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Opening adds exactly one descriptor. Closing releases it even while a looked-at record is still
// pending. After the close, reads throw BREC_READ_ERROR and a repeated close is harmless.
// Reopening resets the first-record state, so address 0 is data again.
TEST_F(BRecordReader, CloseReleasesTheFileAndAReopenStartsAtTheFirstRecordAgain) {
  const std::size_t before = OpenDescriptors();
  EXPECT_EQ(Open(Values(0x55, 0) + Record(0, Ramp(4)) + Record(4, Ramp(2)) + EndRecord()), 0x55u);
  EXPECT_EQ(OpenDescriptors(), before + 1);
  EXPECT_EQ(Read(0).length, 4u);  // a record left pending
  file_.CloseBRecordFile();
  EXPECT_EQ(OpenDescriptors(), before);
  // Nothing is open: a read fails, a second close does nothing.
  EXPECT_EQ(ReadFails(16), BREC_READ_ERROR);
  EXPECT_NO_THROW(file_.CloseBRecordFile());
  // A reopened file starts over: its first record is read, and address 0
  // is data again.
  EXPECT_EQ(Open(Values(0x66, 0) + Record(0, Ramp(3)) + EndRecord()), 0x66u);
  const auto first = Read(16);
  EXPECT_EQ(first.end, 0);
  EXPECT_EQ(first.data, Ramp(3));
  EXPECT_EQ(Read(16).end, 1);
}

struct TruncatedCase {
  const char* name;
  // With 8 value bytes, a 12-byte record header and 20 data bytes, the full file is 40 bytes.
  // Keeping 10 bytes cuts 2 bytes into the address, 18 cuts 2 bytes into the checksum, and 25 cuts
  // 5 bytes into the data. Keeping all 40 ends the file cleanly after the data record, with no end
  // record.
  std::size_t keep;  // bytes of the full file that remain
};

TEST_F(BRecordReader, FileEndingInsideARecordFailsWithEndOfFile) {
  const std::string full = Values(0, 0) + Record(0x10, Ramp(20));
  for (const TruncatedCase c : {TruncatedCase{"in the address", 10}, TruncatedCase{"in the checksum", 18},
                                TruncatedCase{"in the data", 25}, TruncatedCase{"at a record boundary", full.size()}}) {
    // A fresh reader for each case, so no pending record or end state carries over from the
    // previous cut.
    CBRecordFile file;
    images_test::WriteFile(dir_.File("cut.b"), full.substr(0, c.keep));
    std::uint32_t start;
    file.OpenBRecordFile(dir_.File("cut.b"), 0, start);
    std::vector<std::uint8_t> buffer(64);
    std::uint32_t address, length;
    int end;
    int error = -1;
    try {
      // Up to three reads with the results ignored. The cut files throw on the first read. The
      // whole file throws on the second read, where the end record would be.
      for (int i = 0; i < 3; ++i) file.ReadBRecordBlock(buffer.data(), 64, address, end, length);
    } catch (BREC_EXCEPTION e) {
      error = e;
    }
    EXPECT_EQ(error, BREC_END_OF_FILE) << c.name;
  }
}

// The same reader is reused after each failed open. Mode 1 fails even though "x" was never
// created, so the mode is checked before the file is opened. "B000F" is shorter than the 8 value
// bytes. The second short file has a header but only 7 value bytes after it.
TEST_F(BRecordReader, OpenFailures) {
  std::uint32_t start;
  CBRecordFile file;
  try {
    file.OpenBRecordFile(dir_.File("x"), 1, start);
    FAIL();
  } catch (BREC_EXCEPTION e) {
    EXPECT_EQ(e, BREC_MODE_NOT_SUPPORTED);
  }
  try {
    file.OpenBRecordFile(dir_.File("missing"), 0, start);
    FAIL();
  } catch (BREC_EXCEPTION e) {
    EXPECT_EQ(e, BREC_OPEN_ERROR);
  }
  for (const std::string& shortFile : {std::string("B000F"), std::string("B000FF\n1234567")}) {
    images_test::WriteFile(dir_.File("short"), shortFile);
    try {
      file.OpenBRecordFile(dir_.File("short"), 0, start);
      FAIL();
    } catch (BREC_EXCEPTION e) {
      EXPECT_EQ(e, BREC_END_OF_FILE);
    }
  }
  // A folder opens but cannot be read.
  try {
    file.OpenBRecordFile(dir_.Path().string(), 0, start);
    FAIL();
  } catch (BREC_EXCEPTION e) {
    // Either code is accepted, because whether opening a directory fails at the open or at the
    // first read depends on the platform.
    EXPECT_TRUE(e == BREC_READ_ERROR || e == BREC_OPEN_ERROR) << e;
  }
}

// Codes 0 to 5 each have their own text. Any other value, 6 and 7 included, gets the
// undefined-exception text.
TEST(BRecordErrorText, EveryCodeHasItsText) {
  EXPECT_STREQ(BRecordErrorText(0), "File mode not supported");
  EXPECT_STREQ(BRecordErrorText(1), "Error opening file");
  EXPECT_STREQ(BRecordErrorText(2), "Error closing file");
  EXPECT_STREQ(BRecordErrorText(3), "Error reading file");
  EXPECT_STREQ(BRecordErrorText(4), "End of file encountered");
  EXPECT_STREQ(BRecordErrorText(5), "Invalid checksum detected");
  EXPECT_STREQ(BRecordErrorText(6), "Undefined B-record exception");
  EXPECT_STREQ(BRecordErrorText(7), "Undefined B-record exception");
}

// The buffer-size failure is a failure of the reader though it has no text.
TEST(BRecordErrorText, EveryThrownValueIsAFailureOfTheReader) {
  // The loop assumes the thrown codes run without gaps from BREC_MODE_NOT_SUPPORTED to
  // BREC_BUFFER_TOO_SMALL. One value past each end is rejected.
  for (int value = BREC_MODE_NOT_SUPPORTED; value <= BREC_BUFFER_TOO_SMALL; ++value) {
    EXPECT_TRUE(IsBRecordError(value)) << value;
  }
  EXPECT_FALSE(IsBRecordError(-1));
  EXPECT_FALSE(IsBRecordError(BREC_BUFFER_TOO_SMALL + 1));
}

}  // namespace
