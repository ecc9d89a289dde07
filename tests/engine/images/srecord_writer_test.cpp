// The S-record writer: record layout, splitting, states, refusals, and the
// promise that a file appears whole or not at all. Also a random
// write-then-read round trip through the reader.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/images/srecord_file.h"
#include "image_test_support.h"

namespace {

using images_test::Bytes;
using images_test::Line;
using images_test::Ramp;
using images_test::TempDir;

// SetUp opens out.s19 for writing before each test, so a test's first write decides whether a
// header comes first. Write starts written at 0xDEAD so that an untouched output would show.
// WriteFails turns a thrown code into a return value, with 0 for no throw. Closed closes the
// writer and returns what reached the file.
class SRecordWriter : public ::testing::Test {
 protected:
  void SetUp() override { file_.OpenSRecordFile(Path(), CSRecordFile::kModeWrite); }
  std::string Path() const { return dir_.File("out.s19"); }
  std::uint32_t Write(const std::vector<std::uint8_t>& data, std::uint32_t address, std::uint32_t type) {
    std::uint32_t written = 0xDEAD;
    file_.WriteSRecordBlock(data.data(), static_cast<std::uint32_t>(data.size()), address, type, written);
    return written;
  }
  int WriteFails(const std::vector<std::uint8_t>& data, std::uint32_t address, std::uint32_t type) {
    try {
      Write(data, address, type);
    } catch (SREC_EXCEPTION e) {
      return e;
    }
    return 0;
  }
  std::string Closed() {
    file_.CloseSRecordFile();
    return images_test::ReadFile(Path());
  }

  TempDir dir_;
  CSRecordFile file_;
};

// The header reports its 7 bytes written and gets no address digits, while the end record reports
// 0. Both lines end in CR LF.
TEST_F(SRecordWriter, HeaderIsOneS0LineWithoutAddressDigits) {
  EXPECT_EQ(Write(Bytes("Quillon"), 0, 0), 7u);
  EXPECT_EQ(Write({}, 0x1234, 7), 0u);
  EXPECT_EQ(Closed(), "S0085175696C6C6F6E13\r\nS70500001234B4\r\n");
}

// The default record length of 26 leaves 26 - 4 - 1 = 21 data bytes per S3 line. The 50 bytes
// become lines of 21, 21 and 8 at 0x00100000, 0x00100015 and 0x0010002A (21 = 0x15, 42 = 0x2A),
// and the line count is the header plus those three.
TEST_F(SRecordWriter, FiftyBytesAsS3GiveRecordsOf21And21And8) {
  Write(Bytes("H"), 0, 0);
  const auto data = Ramp(50);
  EXPECT_EQ(Write(data, 0x00100000, 3), 50u);
  const std::vector<std::uint8_t> a(data.begin(), data.begin() + 21), b(data.begin() + 21, data.begin() + 42),
      c(data.begin() + 42, data.end());
  EXPECT_EQ(Closed(), Line(0, 0, Bytes("H")) + "\r\n" + Line(3, 0x00100000, a) + "\r\n" + Line(3, 0x00100015, b) +
                          "\r\n" + Line(3, 0x0010002A, c) + "\r\n");
  EXPECT_EQ(file_.GetLineCount(), 4u);
}

struct FullRecordCase {
  std::uint32_t type;
  std::uint32_t bytesPerLine;
};

// The default length of 26 leaves 26 - (type + 1) - 1 data bytes, which is 24 - type. A block of
// exactly that size fills one line and leaves nothing for a second.
TEST_F(SRecordWriter, FullLinesCarry21BytesForS3And22ForS2And23ForS1) {
  Write({}, 0, 0);
  for (const FullRecordCase c : {FullRecordCase{3, 21}, FullRecordCase{2, 22}, FullRecordCase{1, 23}}) {
    Write(Ramp(c.bytesPerLine), 0x100, c.type);
  }
  std::string expected = Line(0, 0, {}) + "\r\n";
  for (std::uint32_t type : {3u, 2u, 1u}) {
    expected += Line(static_cast<int>(type), 0x100, Ramp(24 - type)) + "\r\n";
  }
  EXPECT_EQ(Closed(), expected);
}

// A block with no data still writes one record carrying its address.
TEST_F(SRecordWriter, EmptyBlockIsOneRecordWithoutData) {
  Write({}, 0, 0);
  EXPECT_EQ(Write({}, 0x40, 1), 0u);
  EXPECT_EQ(Closed(), Line(0, 0, {}) + "\r\n" + Line(1, 0x40, {}) + "\r\n");
}

// At record length 10 a header carries 9 bytes: no address bytes, with the checksum byte making
// the count 10. The rest of the text is dropped rather than spread over more S0 lines, and written
// reports the 9 bytes kept.
TEST_F(SRecordWriter, LongHeaderIsCutToOneRecord) {
  file_.SetRecordLength(10);
  EXPECT_EQ(Write(Bytes("A header longer than nine"), 0, 0), 9u);
  EXPECT_EQ(Closed(), Line(0, 0, Bytes("A header ")) + "\r\n");
}

// The 12 bytes from 0x10 are split into records at 0x10 and 0x16.
TEST_F(SRecordWriter, RecordsFollowTheRecordLength) {
  file_.SetRecordLength(9);  // S1: 6 data bytes per record
  Write({}, 0, 0);
  Write(Ramp(12), 0x10, 1);
  EXPECT_EQ(Closed(), Line(0, 0, {}) + "\r\n" + Line(1, 0x10, Ramp(6)) + "\r\n" + Line(1, 0x16, Ramp(6, 6)) + "\r\n");
}

// Before a header only a header is accepted, and a second header before an end is refused with the
// same code. Types 4, 5, 6 and 10 are refused as unsupported, and S1 data and an S9 end are still
// accepted afterwards.
TEST_F(SRecordWriter, StateRules) {
  EXPECT_EQ(WriteFails(Ramp(4), 0, 1), SREC_ILLEGAL_RECORD_TYPE);  // header missing
  Write({}, 0, 0);
  EXPECT_EQ(WriteFails({}, 0, 0), SREC_ILLEGAL_RECORD_TYPE);  // a second header
  for (std::uint32_t type : {4u, 5u, 6u, 10u}) EXPECT_EQ(WriteFails(Ramp(2), 0, type), SREC_TYPE_NOT_SUPPORTED);
  Write(Ramp(4), 0, 1);
  Write({}, 0, 9);
  Write(Bytes("next"), 0, 0);  // after the end, a header is due again
  EXPECT_EQ(Closed(), Line(0, 0, {}) + "\r\n" + Line(1, 0, Ramp(4)) + "\r\n" + Line(9, 0, {}) + "\r\n" +
                          Line(0, 0, Bytes("next")) + "\r\n");
}

// The option set through SetReadOption also lets the writer start with data and no S0 line.
TEST_F(SRecordWriter, HeaderOptionalLetsDataComeFirst) {
  file_.SetReadOption(CSRecordFile::kHeaderOptional, 1);
  Write(Ramp(2), 0x20, 2);
  Write({}, 0x20, 8);
  EXPECT_EQ(Closed(), Line(2, 0x20, Ramp(2)) + "\r\n" + Line(8, 0x20, {}) + "\r\n");
}

struct RecordLengthCase {
  std::uint32_t type;
  std::uint8_t recordLength;
  bool refused;
};

// A record length below ShortestDataRecordLength for its type is refused with the write error. The
// expected text collects only the accepted blocks, so a refused block that wrote any line would
// break the final comparison. For accepted cases, room = length - (type + 1) - 1: S1 at 4 gives
// one byte per line (300 lines), and S3 at 255 gives 250 then 50.
TEST_F(SRecordWriter, RecordLengthWithoutRoomForDataIsRefusedBeforeWriting) {
  const RecordLengthCase cases[] = {
      {1, 0, true},  {1, 3, true}, {1, 4, false}, {2, 4, true},
      {2, 5, false}, {3, 5, true}, {3, 6, false}, {3, 255, false},
  };
  Write({}, 0, 0);
  std::string expected = Line(0, 0, {}) + "\r\n";
  for (const auto& c : cases) {
    file_.SetRecordLength(c.recordLength);
    // The bound the dialogs offer is the writer's own.
    EXPECT_EQ(c.refused, c.recordLength < CSRecordFile::ShortestDataRecordLength(c.type))
        << c.type << "/" << int{c.recordLength};
    const auto data = Ramp(300);
    if (c.refused) {
      EXPECT_EQ(WriteFails(data, 0x100, c.type), SREC_WRITE_ERROR) << c.type << "/" << int{c.recordLength};
      continue;
    }
    EXPECT_EQ(Write(data, 0x100, c.type), 300u);
    const std::uint32_t room = c.recordLength - (c.type + 1) - 1;
    for (std::uint32_t at = 0; at < 300; at += room) {
      const auto end = std::min<std::uint32_t>(at + room, 300);
      expected +=
          Line(static_cast<int>(c.type), 0x100 + at, std::vector<std::uint8_t>(data.begin() + at, data.begin() + end)) +
          "\r\n";
    }
  }
  EXPECT_EQ(Closed(), expected);
}

// A header is refused at record length 0 as well, not only data.
TEST_F(SRecordWriter, HeaderWithRecordLengthZeroIsRefused) {
  file_.SetRecordLength(0);
  EXPECT_EQ(WriteFails(Bytes("Quillon"), 0, 0), SREC_WRITE_ERROR);
}

struct AddressFitCase {
  std::uint32_t type;
  std::uint32_t address;
  std::uint32_t length;
  bool refused;
};

// Each case starts a fresh file with a header, then writes one block whose last byte must fit the
// type's address field. 0xFFF0 plus 16 bytes ends at 0xFFFF and fits S1, and one byte more does
// not. The S9, S8 and S7 end records take 2, 3 and 4 address bytes.
TEST_F(SRecordWriter, AddressesBeyondTheFieldAreRefused) {
  const AddressFitCase cases[] = {
      {1, 0xFFF0, 16, false},    {1, 0xFFF0, 17, true},   {1, 0x10000, 0, true},      {2, 0xFFFFF0, 16, false},
      {2, 0xFFFFF1, 16, true},   {2, 0x1000000, 1, true}, {3, 0xFFFFFFF0, 16, false}, {3, 0xFFFFFFF0, 17, true},
      {9, 0xFFFF, 0, false},     {9, 0x10000, 0, true},   {8, 0xFFFFFF, 0, false},    {8, 0x1000000, 0, true},
      {7, 0xFFFFFFFF, 0, false},
  };
  for (const auto& c : cases) {
    CSRecordFile file;
    file.OpenSRecordFile(dir_.File("fit.s19"), CSRecordFile::kModeWrite);
    std::uint32_t written = 0;
    // A null header of length 0 is accepted as the header.
    file.WriteSRecordBlock(nullptr, 0, 0, 0, written);
    const auto data = Ramp(c.length);
    int error = 0;
    try {
      file.WriteSRecordBlock(data.data(), c.length, c.address, c.type, written);
    } catch (SREC_EXCEPTION e) {
      error = e;
    }
    EXPECT_EQ(error, c.refused ? SREC_ILLEGAL_RECORD_TYPE : 0) << c.type << "@" << std::hex << c.address;
    if (c.refused) {
      // The count stays at 1, the header alone, so a refused block writes no line.
      EXPECT_EQ(file.GetLineCount(), 1u) << "nothing written for a refused block";
    }
  }
}

// The old contents stay readable under the name through both writes. Only the close puts the new
// file there, and no other entry is left in the folder.
TEST_F(SRecordWriter, NothingAppearsUnderTheNameUntilTheClose) {
  images_test::WriteFile(Path(), "old contents");
  Write(Bytes("Quillon"), 0, 0);
  Write(Ramp(100), 0, 3);
  EXPECT_EQ(images_test::ReadFile(Path()), "old contents");
  file_.CloseSRecordFile();
  EXPECT_EQ(images_test::ReadFile(Path()).substr(0, 4), "S008");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"out.s19"});
}

// 3 << 20 bytes are written as S3 records and the writer is then destroyed without a close; the
// target keeps its old text and no second file remains. A writer opened on a new name and dropped
// without any write leaves no file at all.
TEST(SRecordWriterAbandoned, WriterDestroyedWithoutCloseLeavesTheTargetAsItWas) {
  TempDir dir;
  images_test::WriteFile(dir.File("keep.s19"), "old contents");
  {
    CSRecordFile file;
    file.OpenSRecordFile(dir.File("keep.s19"), CSRecordFile::kModeWrite);
    std::uint32_t written;
    const auto data = Ramp(3 << 20);  // more than one chunk reaches the disk
    // The header is written with length 0, so none of the buffer is used for it.
    file.WriteSRecordBlock(data.data(), 0, 0, 0, written);
    file.WriteSRecordBlock(data.data(), static_cast<std::uint32_t>(data.size()), 0, 3, written);
  }
  EXPECT_EQ(images_test::ReadFile(dir.File("keep.s19")), "old contents");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.s19"});
  {
    CSRecordFile file;
    file.OpenSRecordFile(dir.File("new.s19"), CSRecordFile::kModeWrite);
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.s19"});
}

// Write permission is removed from an existing file. Opening it for writing then fails at
// creation, and its contents are untouched.
TEST(SRecordWriterReadOnly, ReadOnlyTargetCannotBeCreated) {
  TempDir dir;
  const std::string path = dir.File("ro.s19");
  images_test::WriteFile(path, "mine");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  CSRecordFile file;
  try {
    file.OpenSRecordFile(path, CSRecordFile::kModeWrite);
    FAIL();
  } catch (SREC_EXCEPTION e) {
    EXPECT_EQ(e, SREC_CREATE_ERROR);
  }
  EXPECT_EQ(images_test::ReadFile(path), "mine");
}

// Random blocks of every data type, written with random record lengths and
// read back with random buffer sizes: the bytes at every address survive.
TEST(SRecordRoundTrip, RandomBlocksReadBackUnchanged) {
  TempDir dir;
  // The seed comes from random_device and is attached to any failure by SCOPED_TRACE, so a failing
  // run can be repeated with that seed.
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 20; ++round) {
    // The type is 1, 2 or 3, and the record length runs from AddressBytes(type) + 2 up to 239
    // more.
    const std::uint32_t type = 1 + random() % 3;
    const std::uint8_t recordLength = static_cast<std::uint8_t>(AddressBytes(type) + 2 + random() % 240);
    std::map<std::uint32_t, std::uint8_t> image;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> blocks;
    // Blocks start below 4096, and each begins at least one byte past the end of the one before.
    // Blocks never touch, so the reader cannot merge two of them, and image maps each address to
    // exactly one byte. A block may be empty.
    std::uint32_t next = random() % 4096;
    for (int b = 0, count = 1 + static_cast<int>(random() % 8); b < count; ++b) {
      std::vector<std::uint8_t> data(random() % 3000);
      for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
      for (std::size_t i = 0; i < data.size(); ++i) image[next + static_cast<std::uint32_t>(i)] = data[i];
      blocks.emplace_back(next, data);
      next += static_cast<std::uint32_t>(data.size()) + 1 + random() % 64;
    }
    const std::string path = dir.File("round.s19");
    {
      CSRecordFile writer;
      writer.OpenSRecordFile(path, CSRecordFile::kModeWrite);
      writer.SetRecordLength(recordLength);
      std::uint32_t written;
      const auto header = Bytes("Quillon");
      writer.WriteSRecordBlock(header.data(), 7, 0, 0, written);
      for (const auto& [address, data] : blocks) {
        writer.WriteSRecordBlock(data.data(), static_cast<std::uint32_t>(data.size()), address, type, written);
        ASSERT_EQ(written, data.size());
      }
      // 10 - type picks the matching end record: S3 gets S7, S2 gets S8 and S1 gets S9, each
      // carrying 0x1234.
      writer.WriteSRecordBlock(nullptr, 0, 0x1234, 10 - type, written);
      writer.CloseSRecordFile();
    }
    CSRecordFile reader;
    reader.OpenSRecordFile(path, CSRecordFile::kModeRead);
    // Buffers of 8 to 5007 bytes make the reader split long blocks across calls, and the smallest
    // still holds the seven-byte header.
    std::vector<std::uint8_t> buffer(8 + random() % 5000);
    std::map<std::uint32_t, std::uint8_t> readBack;
    std::uint32_t address = 0, gotType = 0, length = 0;
    reader.ReadSRecordBlock(buffer.data(), static_cast<std::uint32_t>(buffer.size()), address, gotType, length);
    ASSERT_EQ(gotType, 0u);
    // The header is cut to one record of the record length.
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length),
              std::string("Quillon").substr(0, recordLength - 1u));
    // Each address may be read only once, so the pieces of a split block must not overlap. The
    // final map comparison then shows that no byte was lost, moved or changed.
    for (int calls = 0; calls < 100000; ++calls) {
      reader.ReadSRecordBlock(buffer.data(), static_cast<std::uint32_t>(buffer.size()), address, gotType, length);
      if (gotType >= 7) break;
      ASSERT_EQ(gotType, type);
      for (std::uint32_t i = 0; i < length; ++i) {
        ASSERT_TRUE(readBack.emplace(address + i, buffer[i]).second) << "address read twice";
      }
    }
    EXPECT_EQ(gotType, 10 - type);
    EXPECT_EQ(address, 0x1234u);
    EXPECT_EQ(readBack, image) << "round " << round;
  }
}

}  // namespace
