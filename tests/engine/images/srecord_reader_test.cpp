// The S-record reader: blocks, headers, end records, line ends and every
// way a malformed file fails.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/images/srecord_file.h"
#include "image_test_support.h"

namespace {

using images_test::Bytes;
using images_test::Line;
using images_test::Ramp;
using images_test::TempDir;

// Upper-case hex with no leading zeros, which is how Trace writes addresses, for example 80001234
// or 0.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// Reads a file to its end record (or its first failure) and describes each
// call: "H:text" for a header, "D<type>@<address>+<length>" for a block,
// "E<type>@<address>" for the end, "X<code>" for a failure.
std::string Trace(CSRecordFile& file, std::uint32_t bufferSize, int maxCalls = 64) {
  // One buffer of the row's size is reused for every call, so each call can hand out at most
  // bufferSize bytes.
  std::vector<std::uint8_t> buffer(bufferSize);
  std::string trace;
  // maxCalls bounds the loop, so a reader that never reaches an end record gives a trace ending in
  // "..." instead of hanging the test.
  for (int call = 0; call < maxCalls; ++call) {
    // The outputs are reset before each call, so a field the reader leaves alone shows as 0 rather
    // than as the previous call's value.
    std::uint32_t address = 0, type = 0, length = 0;
    if (!trace.empty()) trace += ' ';
    try {
      file.ReadSRecordBlock(buffer.data(), bufferSize, address, type, length);
    } catch (SREC_EXCEPTION e) {
      return trace + "X" + std::to_string(e);
    }
    // Type 0 is a header whose bytes are its text, and types 7 and above end the trace. An end
    // record's length is appended only when it is non-zero, so data returned together with an end
    // record would show up in the trace.
    if (type == 0) {
      trace += "H:" + std::string(buffer.begin(), buffer.begin() + length);
    } else if (type >= 7) {
      trace += "E" + std::to_string(type) + "@" + Hex(address);
      if (length != 0) trace += "+" + std::to_string(length);
      return trace;
    } else {
      trace += "D" + std::to_string(type) + "@" + Hex(address) + "+" + std::to_string(length);
    }
  }
  return trace + "...";
}

// Only the hex letters A to F are lowered, so a built line's digits turn to lower case while the
// leading S stays upper case.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// One table row: the file's lines without line ends, the two read options as passed to
// SetReadOption, the buffer size used for every call, and the trace the reader must produce.
struct ReadCase {
  const char* name;
  std::vector<std::string> lines;
  int ignoreChecksum;
  int headerOptional;
  std::uint32_t bufferSize;
  std::string expected;
};

// A header whose text is HDR, built with a correct checksum; most rows start with it because the
// reader requires a header unless kHeaderOptional is set.
const std::string kHeader = Line(0, 0, Bytes("HDR"));
// An S9 end record written out as literal text rather than built with Line; the traces expect it
// as E9@0.
const std::string kEnd9 = "S9030000FC";

// Each row names a behaviour and the trace it must give, and failing rows expect the reader to
// stop at the first bad line after handing out what came before. With a 12-byte buffer, two
// 16-byte records from 0x2000 come out as 12 bytes at 0x2000, 12 at 0x200C and 8 at 0x2018. With a
// 16-byte buffer, three 8-byte records fill it exactly once and leave 8. Records at 0x1000 and
// 0x1010 join into one block, while 0x1030 leaves a gap and starts a new one.
const ReadCase kReadCases[] = {
    {"HeaderThenEnd", {kHeader, kEnd9}, 0, 0, 256, "H:HDR E9@0"},
    {"EndAddressOfS7", {kHeader, Line(7, 0x80001234, {})}, 0, 0, 256, "H:HDR E7@80001234"},
    {"EndAddressOfS8", {kHeader, Line(8, 0x123456, {})}, 0, 0, 256, "H:HDR E8@123456"},
    {"ConsecutiveRecordsFormOneBlock",
     {kHeader, Line(1, 0x1000, Ramp(16)), Line(1, 0x1010, Ramp(16)), Line(1, 0x1030, Ramp(16)), kEnd9},
     0,
     0,
     256,
     "H:HDR D1@1000+32 D1@1030+16 E9@0"},
    {"TypeChangeEndsBlock",
     {kHeader, Line(1, 0x1000, Ramp(16)), Line(2, 0x1010, Ramp(16)), kEnd9},
     0,
     0,
     256,
     "H:HDR D1@1000+16 D2@1010+16 E9@0"},
    {"BlockLargerThanBufferComesInPieces",
     {kHeader, Line(3, 0x2000, Ramp(16)), Line(3, 0x2010, Ramp(16)), Line(7, 0, {})},
     0,
     0,
     12,
     "H:HDR D3@2000+12 D3@200C+12 D3@2018+8 E7@0"},
    {"BufferFilledExactlyByRecords",
     {kHeader, Line(3, 0x2000, Ramp(8)), Line(3, 0x2008, Ramp(8)), Line(3, 0x2010, Ramp(8)), Line(7, 0, {})},
     0,
     0,
     16,
     "H:HDR D3@2000+16 D3@2010+8 E7@0"},
    {"WrongChecksumFails", {kHeader, Line(1, 0x1000, Ramp(4), 1), kEnd9}, 0, 0, 256, "H:HDR X211"},
    {"WrongChecksumIgnoredOnRequest", {kHeader, Line(1, 0x1000, Ramp(4), 1), kEnd9}, 1, 0, 256, "H:HDR D1@1000+4 E9@0"},
    {"MissingHeaderFails", {Line(1, 0x1000, Ramp(4)), kEnd9}, 0, 0, 256, "X209"},
    {"MissingHeaderAllowedWhenOptional", {Line(1, 0x1000, Ramp(4)), kEnd9}, 0, 1, 256, "D1@1000+4 E9@0"},
    {"HeaderLaterInFileFails", {kHeader, Line(1, 0x1000, Ramp(4)), kHeader, kEnd9}, 0, 0, 256, "H:HDR X208"},
    // A block collected before a later header or an end record is handed
    // out; the header or the end follows at the next call.
    {"LaterHeaderEndsBlockWhenOptional",
     {kHeader, Line(3, 0x10, Ramp(4)), Line(0, 0, Bytes("TWO")), Line(3, 0x14, Ramp(4)), Line(7, 0, {})},
     0,
     1,
     256,
     "H:HDR D3@10+4 H:TWO D3@14+4 E7@0"},
    {"BlockBeforeEndRecordIsKept",
     {kHeader, Line(2, 0x30000, Ramp(40)), Line(8, 0x30000, {})},
     0,
     0,
     256,
     "H:HDR D2@30000+40 E8@30000"},
    {"EmptyLinesAreSkipped", {kHeader, "", Line(1, 0x1000, Ramp(4)), "\r", kEnd9}, 0, 0, 256, "H:HDR D1@1000+4 E9@0"},
    {"LowerCaseDigits",
     {kHeader, Lower(Line(1, 0x1000, {0xDE, 0xAD, 0xBE, 0xEF})), kEnd9},
     0,
     0,
     256,
     "H:HDR D1@1000+4 E9@0"},
    {"AddressesDoNotWrapIntoOneBlock",
     {kHeader, Line(3, 0xFFFFFFF0, Ramp(16)), Line(3, 0, Ramp(16)), Line(7, 0, {})},
     0,
     0,
     256,
     "H:HDR D3@FFFFFFF0+16 D3@0+16 E7@0"},
    {"EndOfFileWithoutEndRecord", {kHeader, Line(1, 0x1000, Ramp(4))}, 0, 0, 256, "H:HDR X206"},
    {"EmptyFile", {}, 0, 0, 256, "X206"},
    {"HeaderLargerThanBuffer", {kHeader, kEnd9}, 0, 0, 2, "X214"},
    {"LineWithoutS", {kHeader, "X1071000DEADBEEFA4"}, 0, 0, 256, "H:HDR X207"},
    {"LeadingBlank", {kHeader, " S1071000DEADBEEFA4"}, 0, 0, 256, "H:HDR X207"},
    {"TypeS5NotSupported", {kHeader, "S5030001FB"}, 0, 0, 256, "H:HDR X210"},
    {"TypeS4NotSupported", {kHeader, "S4030001FB"}, 0, 0, 256, "H:HDR X210"},
    {"TypeLetterNotSupported", {kHeader, "SX030001FB"}, 0, 0, 256, "H:HDR X210"},
    {"NonHexDigitInData", {kHeader, "S1071000DEADBEGFA4"}, 1, 0, 256, "H:HDR X207"},
    {"NonHexDigitInS2Address", {kHeader, "S20612G456000000"}, 1, 0, 256, "H:HDR X207"},
    {"NonHexDigitInChecksum", {kHeader, "S1071000DEADBEEFZ4"}, 1, 0, 256, "H:HDR X207"},
    // A line shorter than its fields fails, even right after a longer line
    // whose characters a careless parser would take up.
    {"ShortLineAfterLongLine", {kHeader, Line(1, 0x1000, Ramp(32)), "S123101000010203"}, 1, 0, 256, "H:HDR X207"},
    {"ShortS3Line", {kHeader, "S30500001000"}, 1, 0, 256, "H:HDR X207"},
    {"CountOnly", {kHeader, "S1"}, 1, 0, 256, "H:HDR X207"},
    {"S0WithLeadingZeroBytesKeepsThem",
     {Line(0, 0, {0, 0, 'A', 'B'}), kEnd9},
     0,
     0,
     256,
     std::string("H:\0\0AB E9@0", 11)},
};

// Parameterised over kReadCases; the instantiation names each test after its row, so a failure
// points at the case by name.
class SRecordReadTable : public ::testing::TestWithParam<ReadCase> {};

// The line end goes after every line, the last one included. A row with no lines therefore gives
// an empty file, which is what the EmptyFile row reads.
std::string Join(const std::vector<std::string>& lines, const char* end) {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// Every row runs twice under the same file name, once with LF and once with CR LF. WriteFile
// truncates, and a fresh reader opens on each pass. The options are set after opening because a
// reopen clears them, as OpenResetsOptionsAndCounts shows.
TEST_P(SRecordReadTable, ReadsAsExpectedWithLfAndCrLf) {
  const ReadCase& c = GetParam();
  TempDir dir;
  for (const char* end : {"\n", "\r\n"}) {
    const std::string path = dir.File("image.s19");
    images_test::WriteFile(path, Join(c.lines, end));
    CSRecordFile file;
    file.OpenSRecordFile(path, CSRecordFile::kModeRead);
    file.SetReadOption(CSRecordFile::kIgnoreChecksum, c.ignoreChecksum);
    file.SetReadOption(CSRecordFile::kHeaderOptional, c.headerOptional);
    EXPECT_EQ(Trace(file, c.bufferSize), c.expected) << "line end " << (end[0] == '\r' ? "CR LF" : "LF");
    file.CloseSRecordFile();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SRecordReadTable, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Write puts the given text under one fixed name in the fixture's folder and returns the path, for
// tests that need a hand-made file rather than a table row.
class SRecordReader : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    const std::string path = dir_.File("image.s19");
    images_test::WriteFile(path, text);
    return path;
  }
  TempDir dir_;
};

// The first call takes the header. The second gets both records, at 0x1000 and 0x1010, as one
// 32-byte block holding the first record's bytes followed by the second's.
TEST_F(SRecordReader, BlockDataIsTheRecordsBytesInOrder) {
  const auto first = Ramp(16, 0x10), second = Ramp(16, 0x80);
  CSRecordFile file;
  file.OpenSRecordFile(
      Write(kHeader + "\n" + Line(1, 0x1000, first) + "\n" + Line(1, 0x1010, second) + "\n" + kEnd9 + "\n"),
      CSRecordFile::kModeRead);
  std::uint8_t buffer[64];
  std::uint32_t address, type, length;
  file.ReadSRecordBlock(buffer, sizeof buffer, address, type, length);
  file.ReadSRecordBlock(buffer, sizeof buffer, address, type, length);
  ASSERT_EQ(length, 32u);
  std::vector<std::uint8_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + length), expected);
}

// A call with buffer size 0 reports the type and address of the record that is due, with length 0,
// and leaves that record for the next call. Even the header is peeked at twice before a real
// buffer takes it. Peeking at the data record gives 0x4000 and type 3, and the next full call then
// returns all ten bytes.
TEST_F(SRecordReader, ZeroSizeBufferLooksAtTheDueRecordWithoutTakingIt) {
  CSRecordFile file;
  file.OpenSRecordFile(Write(kHeader + "\n" + Line(3, 0x4000, Ramp(10)) + "\n" + Line(7, 0x4000, {}) + "\n"),
                       CSRecordFile::kModeRead);
  std::uint8_t buffer[64];
  std::uint32_t address = 1, type = 1, length = 1;

  file.ReadSRecordBlock(buffer, 0, address, type, length);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(address, 0u);
  EXPECT_EQ(length, 0u);
  file.ReadSRecordBlock(buffer, 0, address, type, length);  // still the header
  EXPECT_EQ(type, 0u);
  file.ReadSRecordBlock(buffer, sizeof buffer, address, type, length);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(std::string(buffer, buffer + length), "HDR");

  file.ReadSRecordBlock(nullptr, 0, address, type, length);  // a look needs no buffer
  EXPECT_EQ(type, 3u);
  EXPECT_EQ(address, 0x4000u);
  EXPECT_EQ(length, 0u);
  file.ReadSRecordBlock(buffer, sizeof buffer, address, type, length);
  EXPECT_EQ(type, 3u);
  EXPECT_EQ(address, 0x4000u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + length), Ramp(10));

  // Peeking at the end record shows its address 0x4000 without the trace ending.
  file.ReadSRecordBlock(buffer, 0, address, type, length);
  EXPECT_EQ(type, 7u);
  EXPECT_EQ(address, 0x4000u);
}

// The return value counts the characters consumed, line ends included, and GetLineCount counts
// every line passed, empty ones too. The data call reads on through the end line to find that the
// block is over, so the count reaches 5: header, two empty lines, data, end. The last call returns
// that end record without reading further, and the count stays at 5.
TEST_F(SRecordReader, CountsEveryLineAndReturnsTheCharactersRead) {
  CSRecordFile file;
  file.OpenSRecordFile(Write(kHeader + "\r\n\n\r\n" + Line(1, 0x1000, Ramp(4)) + "\r\n" + kEnd9 + "\r\n"),
                       CSRecordFile::kModeRead);
  std::uint8_t buffer[64];
  std::uint32_t address, type, length;
  // The header line plus its CR LF, and nothing more.
  EXPECT_EQ(file.ReadSRecordBlock(buffer, sizeof buffer, address, type, length), kHeader.size() + 2);
  EXPECT_EQ(file.GetLineCount(), 1u);
  // Two empty lines, the data line and the end line.
  EXPECT_EQ(file.ReadSRecordBlock(buffer, sizeof buffer, address, type, length),
            1 + 2 + Line(1, 0x1000, Ramp(4)).size() + 2 + kEnd9.size() + 2);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(file.GetLineCount(), 5u);
  file.ReadSRecordBlock(buffer, sizeof buffer, address, type, length);
  EXPECT_EQ(type, 9u);
  EXPECT_EQ(file.GetLineCount(), 5u);
}

// The count after the failure is 4: the header, the data line, the empty line, and the line whose
// checksum was moved by 3. GetLineCount therefore gives the number of the bad line.
TEST_F(SRecordReader, LineCountNamesTheFailingLine) {
  CSRecordFile file;
  file.OpenSRecordFile(Write(kHeader + "\n" + Line(1, 0, Ramp(4)) + "\n\n" + Line(1, 4, Ramp(4), 3) + "\n"),
                       CSRecordFile::kModeRead);
  EXPECT_EQ(Trace(file, 64), "H:HDR X211");
  EXPECT_EQ(file.GetLineCount(), 4u);
}

// The end record closes the file with no line end, and the reader still takes it rather than
// reporting end of file.
TEST_F(SRecordReader, LastLineWithoutLineEndIsRead) {
  CSRecordFile file;
  file.OpenSRecordFile(Write(kHeader + "\n" + Line(3, 0, Ramp(2)) + "\n" + Line(7, 0, {})), CSRecordFile::kModeRead);
  EXPECT_EQ(Trace(file, 64), "H:HDR D3@0+2 E7@0");
}

TEST_F(SRecordReader, VeryLongLineIsReadByItsFields) {
  // Trailing characters after the checksum do not count; a line far longer
  // than any record must not upset the reader.
  CSRecordFile file;
  // The reader takes the fields by the record's count, and the 600000 blanks after the checksum
  // are passed over with the rest of the line.
  file.OpenSRecordFile(Write(kHeader + "\n" + Line(1, 0x100, Ramp(4)) + std::string(600000, ' ') + "\n" + kEnd9 + "\n"),
                       CSRecordFile::kModeRead);
  EXPECT_EQ(Trace(file, 64), "H:HDR D1@100+4 E9@0");
}

// An end record does not end reading: a second Trace on the same reader starts over with a header,
// so a file with several header-to-end sections reads as a series.
TEST_F(SRecordReader, AfterTheEndRecordTheNextHeaderIsDue) {
  CSRecordFile file;
  file.OpenSRecordFile(Write(kHeader + "\n" + kEnd9 + "\n" + Line(0, 0, Bytes("B")) + "\n" + kEnd9 + "\n"),
                       CSRecordFile::kModeRead);
  EXPECT_EQ(Trace(file, 64), "H:HDR E9@0");
  EXPECT_EQ(Trace(file, 64), "H:B E9@0");
}

// Mode 2 is refused as unsupported. A missing file cannot be opened for reading, and a file in a
// missing folder cannot be created. After those failed opens a read still throws. Reopening the
// same object for reading and then for writing, with no close between, shows that each mode
// refuses the other direction's call.
TEST(SRecordFileOpen, FailuresOfOpenAndMisuse) {
  TempDir dir;
  CSRecordFile file;
  try {
    file.OpenSRecordFile(dir.File("x.s19"), 2);
    FAIL();
  } catch (SREC_EXCEPTION e) {
    EXPECT_EQ(e, SREC_MODE_NOT_SUPPORTED);
  }
  try {
    file.OpenSRecordFile(dir.File("missing.s19"), CSRecordFile::kModeRead);
    FAIL();
  } catch (SREC_EXCEPTION e) {
    EXPECT_EQ(e, SREC_OPEN_ERROR);
  }
  try {
    file.OpenSRecordFile(dir.File("no/such/folder/x.s19"), CSRecordFile::kModeWrite);
    FAIL();
  } catch (SREC_EXCEPTION e) {
    EXPECT_EQ(e, SREC_CREATE_ERROR);
  }
  std::uint8_t buffer[4];
  std::uint32_t address, type, length;
  EXPECT_THROW(file.ReadSRecordBlock(buffer, 4, address, type, length), SREC_EXCEPTION);
  // A reader never writes, a writer never reads.
  images_test::WriteFile(dir.File("a.s19"), kHeader + "\n");
  file.OpenSRecordFile(dir.File("a.s19"), CSRecordFile::kModeRead);
  std::uint32_t written;
  try {
    file.WriteSRecordBlock(buffer, 4, 0, 0, written);
    FAIL();
  } catch (SREC_EXCEPTION e) {
    EXPECT_EQ(e, SREC_WRITE_STATE_ERROR);
  }
  file.OpenSRecordFile(dir.File("b.s19"), CSRecordFile::kModeWrite);
  try {
    file.ReadSRecordBlock(buffer, 4, address, type, length);
    FAIL();
  } catch (SREC_EXCEPTION e) {
    EXPECT_EQ(e, SREC_READ_STATE_ERROR);
  }
}

// A reopen clears the line count, sets the record length back to 26 and drops the header-optional
// option. The same headerless file that read fine the first time then fails at once, as the
// MissingHeaderFails row does.
TEST(SRecordFileOpen, OpenResetsOptionsAndCounts) {
  TempDir dir;
  images_test::WriteFile(dir.File("a.s19"), Line(1, 0, Ramp(2)) + "\n" + kEnd9 + "\n");
  CSRecordFile file;
  file.OpenSRecordFile(dir.File("a.s19"), CSRecordFile::kModeRead);
  file.SetReadOption(CSRecordFile::kHeaderOptional, 1);
  file.SetRecordLength(40);
  EXPECT_EQ(Trace(file, 16), "D1@0+2 E9@0");
  file.OpenSRecordFile(dir.File("a.s19"), CSRecordFile::kModeRead);
  EXPECT_EQ(file.GetLineCount(), 0u);
  EXPECT_EQ(file.GetRecordLength(), 26);
  EXPECT_EQ(Trace(file, 16), "X209");
}

// SRecordErrorText gives each code its own text and one shared text for any other value. 199, 215
// and -1 fall outside the range from SREC_MODE_NOT_SUPPORTED to SREC_BUFFER_TOO_SMALL, and
// IsSRecordError must agree with that range for every value listed.
TEST(SRecordErrorText, EveryCodeHasItsText) {
  const std::pair<int, const char*> texts[] = {
      {SREC_MODE_NOT_SUPPORTED, "File mode not supported"},
      {SREC_CREATE_ERROR, "Error creating file"},
      {SREC_OPEN_ERROR, "Error opening file"},
      {SREC_CLOSE_ERROR, "Error closing file"},
      {SREC_READ_ERROR, "Error reading file"},
      {SREC_WRITE_ERROR, "Error writing file"},
      {SREC_END_OF_FILE, "End of file encountered"},
      {SREC_ILLEGAL_CHARACTER, "Illegal character found"},
      {SREC_ILLEGAL_RECORD_TYPE, "Illegal record type found"},
      {SREC_HEADER_MISSING, "Header record missing"},
      {SREC_TYPE_NOT_SUPPORTED, "Record type not supported"},
      {SREC_INVALID_CHECKSUM, "Invalid checksum detected"},
      {SREC_READ_STATE_ERROR, "Read state machine error"},
      {SREC_WRITE_STATE_ERROR, "Write state machine error"},
      {SREC_BUFFER_TOO_SMALL, "Insufficient buffer size"},
      {199, "Undefined S-record exception"},
      {215, "Undefined S-record exception"},
      {-1, "Undefined S-record exception"},
  };
  for (const auto& [value, text] : texts) {
    EXPECT_STREQ(SRecordErrorText(value), text) << value;
    EXPECT_EQ(IsSRecordError(value), value >= SREC_MODE_NOT_SUPPORTED && value <= SREC_BUFFER_TOO_SMALL) << value;
  }
}

}  // namespace
