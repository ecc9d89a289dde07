/*
 * Tests SmartphoneSession by feeding it framed bytes and decoding the framed bytes it returns.
 * Each frame is one type byte, a four-byte big-endian length and that many data bytes. Input uses
 * 'L' frames for command lines ending in a carriage return and 'F' frames for files. Output is
 * split into 'T' frames, whose text is joined, and 'P' frames, each giving one progress figure. A
 * load line must come before its file, and every finished command ends with the '>' prompt unless
 * the session is silent.
 */
#include "smartphone_sim/smartphone_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace smartphone_sim {
namespace {

std::vector<std::uint8_t> Frame(char type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> f{static_cast<std::uint8_t>(type)};
  // The length is written big-endian, high byte first: 1000 data bytes give 00 00 03 E8.
  for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<std::uint8_t>(data.size() >> shift));
  f.insert(f.end(), data.begin(), data.end());
  return f;
}
std::vector<std::uint8_t> Line(const std::string& s) { return Frame('L', {s.begin(), s.end()}); }
// The file's data is the name length as four bytes, the name, then the contents with no length of
// their own, since the frame length covers them: a name "b" with 1000 bytes gives a frame length
// of 4 + 1 + 1000 = 1005.
std::vector<std::uint8_t> File(const std::string& name, const std::vector<std::uint8_t>& contents) {
  std::vector<std::uint8_t> d;
  for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<std::uint8_t>(name.size() >> shift));
  d.insert(d.end(), name.begin(), name.end());
  d.insert(d.end(), contents.begin(), contents.end());
  return Frame('F', d);
}

// What the phone said, split into its text and its progress figures.
struct Answer {
  std::string text;
  std::vector<int> progress;
};
// Frames of any type other than 'T' or 'P' are stepped over by their length, and a progress figure
// is the first data byte of its frame.
Answer Decode(const std::vector<std::uint8_t>& out) {
  Answer a;
  std::size_t i = 0;
  while (i + 5 <= out.size()) {
    const std::size_t n =
        std::size_t{out[i + 1]} << 24 | std::size_t{out[i + 2]} << 16 | std::size_t{out[i + 3]} << 8 | out[i + 4];
    if (out[i] == 'T')
      a.text.append(out.begin() + static_cast<long>(i + 5), out.begin() + static_cast<long>(i + 5 + n));
    if (out[i] == 'P') a.progress.push_back(out[i + 5]);
    i += 5 + n;
  }
  // i lands exactly on the end only when the output was a run of whole frames.
  EXPECT_EQ(i, out.size());
  return a;
}

Answer Send(SmartphoneSession& s, const std::vector<std::uint8_t>& bytes) {
  return Decode(s.Feed(bytes.data(), bytes.size()));
}

TEST(SmartphoneSession, StoresALoadedFileAndEndsWithThePrompt) {
  SmartphoneSession s;
  // The load line alone gives no text, because the session is still waiting for the file frame.
  EXPECT_EQ(Send(s, Line("l \"/tmp/x/a.bin\"\r")).text, "");  // waits for the file
  auto a = Send(s, File("/tmp/x/a.bin", {1, 2, 3}));
  // Only the base name of the loaded path is reported and used as the key in Files, and the
  // transcript keeps the line without its carriage return.
  EXPECT_EQ(a.text, "Receiving a.bin\r\nTransfer complete\r\n>");
  EXPECT_EQ(a.progress.back(), 100);
  EXPECT_EQ(s.Files().at("a.bin"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(s.Transcript(), (std::vector<std::string>{"l \"/tmp/x/a.bin\""}));
}

TEST(SmartphoneSession, FramesSplitAnywhereAreReassembled) {
  SmartphoneSession s;
  auto bytes = Line("l \"b\"\r");
  auto file = File("b", std::vector<std::uint8_t>(1000, 7));
  bytes.insert(bytes.end(), file.begin(), file.end());
  std::string text;
  // Each single byte is fed on its own and the text from every call is joined, so the result must
  // match what whole frames give.
  for (auto b : bytes) text += Decode(s.Feed(&b, 1)).text;
  EXPECT_EQ(text, "Receiving b\r\nTransfer complete\r\n>");
  EXPECT_EQ(s.Files().at("b").size(), 1000u);
}

TEST(SmartphoneSession, FormatEmptiesTheFileSystem) {
  SmartphoneSession s;
  Send(s, Line("l \"a\"\r"));
  Send(s, File("a", {1}));
  auto a = Send(s, Line("format 1\r"));
  EXPECT_EQ(a.text, "Formatting file system\r\nFormat complete\r\n>");
  // Formatting reports progress in quarters, from 0 to 100.
  EXPECT_EQ(a.progress, (std::vector<int>{0, 25, 50, 75, 100}));
  EXPECT_TRUE(s.Files().empty());
}

// Each case gets a fresh session with its own faults, and only the end of the joined text is
// checked. With capacity 2, the 3-byte file cannot fit, and no case may leave a file stored.
TEST(SmartphoneSession, FailuresSayErrorOrFailedBeforeThePrompt) {
  struct Case {
    const char* what;
    SessionFaults faults;
    std::vector<std::vector<std::uint8_t>> input;
    std::string ending;
  } cases[] = {
      {"transfer refused", {.failTransfers = true}, {Line("l \"a\"\r"), File("a", {1})}, "Transfer failed\r\n>"},
      {"file system full",
       {.capacity = 2},
       {Line("l \"a\"\r"), File("a", {1, 2, 3})},
       "Transfer failed: file system full\r\n>"},
      {"format fails", {.failFormat = true}, {Line("format 1\r")}, "Format error\r\n>"},
      {"file without load line", {}, {File("a", {1})}, "Transfer failed: no load command\r\n>"},
      {"unknown command", {}, {Line("dir\r")}, "Unknown command\r\n>"},
  };
  for (auto& c : cases) {
    SmartphoneSession s(c.faults);
    std::string text;
    for (auto& in : c.input) text += Send(s, in).text;
    EXPECT_TRUE(text.ends_with(c.ending)) << c.what << ": " << text;
    EXPECT_TRUE(s.Files().empty()) << c.what;
  }
}

TEST(SmartphoneSession, ASilentPhoneTakesCommandsAndSaysNothing) {
  SmartphoneSession s({.silent = true});
  // A silent session gives no text at all, yet the command still reaches the transcript.
  EXPECT_EQ(Send(s, Line("format 1\r")).text, "");
  EXPECT_EQ(s.Transcript().size(), 1u);
}

}  // namespace
}  // namespace smartphone_sim
