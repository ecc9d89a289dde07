/*
 * Reads B-record files through stdio. The open checks for the text header and consumes the two
 * leading values. Each block call reads a record's 12-byte header into members once, then either
 * reports an end record or reads and checksums the data. pending_ keeps that header across calls,
 * so a look or a too-small buffer can be retried, and firstRecord_ decides whether address 0 means
 * the end.
 */
#include "engine/images/brecord_file.h"

#include <cstring>

namespace {

constexpr char kHeader[] = "B000FF\n";
constexpr std::size_t kHeaderLength = sizeof kHeader - 1;

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  // The value is built byte by byte, so the result does not depend on the host's byte order.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

CBRecordFile::~CBRecordFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void CBRecordFile::OpenBRecordFile(const std::string& fileName, int mode, std::uint32_t& startValue) {
  // The mode is checked before anything is closed, so a refused mode leaves an already open file
  // as it was.
  if (mode != 0) throw BREC_MODE_NOT_SUPPORTED;
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  file_ = std::fopen(fileName.c_str(), "rb");
  if (file_ == nullptr) throw BREC_OPEN_ERROR;
  pending_ = false;
  firstRecord_ = true;

  // The extra byte lets the headerless path complete 8 bytes: the 7 bytes already read plus one
  // give the start value (bytes 0-3) and the second value (4-7), which is dropped.
  std::uint8_t lead[kHeaderLength + 1];
  ReadExact(lead, kHeaderLength);
  if (std::memcmp(lead, kHeader, kHeaderLength) == 0) {
    startValue = ReadValue();
    ReadValue();
    return;
  }
  // No header: those bytes and one more are the start value and the second value.
  ReadExact(lead + kHeaderLength, 1);
  startValue = LittleEndian32(lead);
}

void CBRecordFile::CloseBRecordFile() {
  if (file_ == nullptr) return;
  // file_ is cleared even when fclose fails, so the destructor does not close the file a second
  // time.
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ok) throw BREC_CLOSE_ERROR;
}

void CBRecordFile::ReadExact(void* buffer, std::size_t count) {
  if (file_ == nullptr) throw BREC_READ_ERROR;
  if (count == 0) return;
  if (std::fread(buffer, 1, count, file_) == count) return;
  // A short read has already consumed its bytes; feof separates running out of file from other
  // errors.
  throw std::feof(file_) ? BREC_END_OF_FILE : BREC_READ_ERROR;
}

std::uint32_t CBRecordFile::ReadValue() {
  std::uint8_t bytes[4];
  ReadExact(bytes, sizeof bytes);
  return LittleEndian32(bytes);
}

std::uint32_t CBRecordFile::ReadBRecordBlock(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t& address,
                                             int& endFlag, std::uint32_t& length) {
  if (!pending_) {
    std::uint8_t header[12];
    ReadExact(header, sizeof header);
    address_ = LittleEndian32(header);
    length_ = LittleEndian32(header + 4);
    checksum_ = LittleEndian32(header + 8);
    pending_ = true;
  }
  address = address_;
  length = length_;
  if (bufferSize == 0) return 0;  // looked at only; the record stays pending

  // Address 0 on the first record is ordinary data. After an end record, firstRecord_ is set
  // again, so the next record at address 0 counts as data.
  if (!firstRecord_ && address_ == 0) {
    endFlag = 1;
    pending_ = false;
    firstRecord_ = true;
    return 0;
  }
  // A record that does not fit leaves the reader where it was, so that a
  // call with a larger buffer reads this same record.
  if (length_ > bufferSize) throw BREC_BUFFER_TOO_SMALL;
  // The flags are cleared before the data is read, so a failed read or a bad checksum consumes the
  // record instead of leaving it pending.
  endFlag = 0;
  firstRecord_ = false;
  pending_ = false;
  ReadExact(buffer, length_);
  std::uint32_t sum = 0;
  // The sum is not cut to 8 bits: the bytes 01 02 FF sum to 0x102.
  for (std::uint32_t i = 0; i < length_; ++i) sum += buffer[i];
  if (sum != checksum_) throw BREC_INVALID_CHECKSUM;
  return length_;
}
