// Cutting received text into lines, receive by receive: lines split across
// receives, empty lines, NUL bytes, the 64 KiB bound and the clear at close.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/remote/remote_line_buffer.h"

namespace {

// One row of the table: each string in receives goes to Append in turn, linesPerReceive[i] holds
// the lines that receive i alone completes, and pending is the unfinished text left at the end, so
// the two vectors must be the same length.
struct BufferCase {
  std::vector<std::string> receives;
  std::vector<std::vector<std::string>> linesPerReceive;
  std::string pending;
};

class RemoteLineBufferTable : public ::testing::TestWithParam<BufferCase> {};

TEST_P(RemoteLineBufferTable, CutsLinesAsTheirLineFeedsArrive) {
  RemoteLineBuffer buffer;
  const auto& c = GetParam();
  for (std::size_t i = 0; i < c.receives.size(); ++i) {
    // Lines come back without their line feed; no row comes near the bound, so none may report an
    // overflow.
    auto result = buffer.Append(c.receives[i]);
    EXPECT_EQ(result.lines, c.linesPerReceive[i]) << "receive " << i;
    EXPECT_FALSE(result.overflowed);
  }
  EXPECT_EQ(buffer.Pending(), c.pending);
}

// "LIST_" completes nothing, then "FILES\nST" yields "LIST_FILES" and leaves "ST" pending; only a
// line feed cuts, so "\r" stays in the line, and empty receives change nothing.
INSTANTIATE_TEST_SUITE_P(Receives, RemoteLineBufferTable,
                         ::testing::Values(BufferCase{{"A\nB\n"}, {{"A", "B"}}, ""},
                                           BufferCase{{"LIST_", "FILES\nST"}, {{}, {"LIST_FILES"}}, "ST"},
                                           BufferCase{{"\n", "\n\n"}, {{""}, {"", ""}}, ""},
                                           BufferCase{{"X\r\n"}, {{"X\r"}}, ""},
                                           BufferCase{{"", "abc", ""}, {{}, {}, {}}, "abc"}));

TEST(RemoteTextOfBytes, DropsEachNulByteAloneAndKeepsTheRest) {
  // Both NULs in a row and the trailing one go, leaving "STATUS\n".
  const char bytes[] = {'S', 'T', '\0', 'A', '\0', '\0', 'T', 'U', 'S', '\n', '\0'};
  EXPECT_EQ(RemoteTextOfBytes(bytes, sizeof bytes), "STATUS\n");
  EXPECT_EQ(RemoteTextOfBytes(bytes, 0), "");
}

TEST(RemoteLineNotTextReason, ControlBytesOtherThanTabAndCrAreNotText) {
  struct Case {
    std::string line;
    std::string reason;
  };
  // Columns count from 1: ESC sits at index 6 of "FLASH \x1B", hence column 7; an empty reason
  // means the line is text.
  const Case cases[] = {
      {"FLASH image.s19\r", ""},
      {"FLASH\t\"b\xC3\xA4r.s19\"", ""},  // TAB and UTF-8 are text
      {"", ""},
      {"FLASH \x1B[2Jimage.s19", "byte 0x1B at column 7"},
      {std::string("ST\x01", 3), "byte 0x01 at column 3"},
      {"STATUS\x7F", "byte 0x7F at column 7"},
      {"A\fB", "byte 0x0C at column 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoteLineNotTextReason(c.line), c.reason) << c.line;
}

TEST(RemoteLineBuffer, TextBeyondTheBoundIsDroppedUpToTheNextLineFeed) {
  RemoteLineBuffer buffer;
  EXPECT_TRUE(buffer.Append(std::string(RemoteLineBuffer::kCapacity, 'a')).lines.empty());
  // Two bytes past kCapacity overflow: the pending text is emptied and the buffer discards until
  // the next line feed.
  auto over = buffer.Append("bb");
  EXPECT_TRUE(over.overflowed);
  EXPECT_EQ(buffer.Pending(), "");
  // The rest of the overlong line goes too; the next line is whole.
  auto after = buffer.Append("still the same line\nSTATUS\nPART");
  EXPECT_FALSE(after.overflowed);
  EXPECT_EQ(after.lines, std::vector<std::string>{"STATUS"});
  EXPECT_EQ(buffer.Pending(), "PART");
}

TEST(RemoteLineBuffer, ExactlyTheBoundIsKept) {
  RemoteLineBuffer buffer;
  // Exactly kCapacity bytes do not overflow and come out as one whole line.
  auto result = buffer.Append(std::string(RemoteLineBuffer::kCapacity, 'a'));
  EXPECT_FALSE(result.overflowed);
  EXPECT_EQ(buffer.Append("\n").lines, std::vector<std::string>{std::string(RemoteLineBuffer::kCapacity, 'a')});
}

TEST(RemoteLineBuffer, ClearForgetsThePartialLineAndTheDiscard) {
  RemoteLineBuffer buffer;
  buffer.Append("PARTIAL");
  buffer.Clear();
  EXPECT_EQ(buffer.Append("STATUS\n").lines, std::vector<std::string>{"STATUS"});
  buffer.Append(std::string(RemoteLineBuffer::kCapacity + 1, 'a'));
  // Clear also ends the discard, or "STATUS" would be taken as the overlong line's tail and
  // dropped.
  buffer.Clear();
  EXPECT_EQ(buffer.Append("STATUS\n").lines, std::vector<std::string>{"STATUS"});
}

}  // namespace
