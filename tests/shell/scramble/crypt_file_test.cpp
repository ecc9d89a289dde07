/*
 * Checks the Crypt command's byte scrambling and its console behaviour in two ways: through
 * CryptFileMain with in-memory streams, and by running the built binary through the shell. The
 * CryptTest fixture installs a scripted prompt service for each test and removes it afterwards, so
 * the message boxes that failures raise are recorded and not shown. Run puts the program name
 * first and empties both streams before each call. Round-trip cases check that each output byte is
 * the input byte XOR 0xA7 and that decoding restores the input. Table cases fix the exit code,
 * standard output, error output and box text for each shape of arguments.
 */
#include "shell/scramble/crypt_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "../support/shell_test_support.h"
#include "scripted_prompt_service.h"

namespace {

using shell_test::TempFolder;

class CryptTest : public ::testing::Test {
 protected:
  // The service must be installed before any call to CryptFileMain, and the destructor resets it
  // to null so a later fixture does not see this one's boxes.
  CryptTest() { SetPromptService(boxes); }
  ~CryptTest() override { SetPromptService(nullptr); }
  int Run(std::vector<std::string> arguments) {
    // The program name takes the first slot, so callers pass only the switch and the two paths, as
    // on a command line; TooFew and TooMany are counted after it.
    arguments.insert(arguments.begin(), "Crypt");
    out.str("");
    errors.str("");
    return CryptFileMain(arguments, out, errors);
  }
  TempFolder dir;
  std::ostringstream out;
  std::ostringstream errors;
  std::shared_ptr<CScriptedPromptService> boxes = std::make_shared<CScriptedPromptService>();
};

struct RoundTripCase {
  const char* name;
  std::string contents;
};

class RoundTrips : public CryptTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrips, ScramblingTwiceGivesTheSameBytes) {
  const std::string& original = GetParam().contents;
  dir.Write("plain.txt", original);
  ASSERT_EQ(Run({"/e", dir.File("plain.txt"), dir.File("scrambled.txt")}), 0);
  const std::string scrambled = dir.Read("scrambled.txt");
  // Scrambling keeps the length, from the empty case up to the 300000-byte one.
  ASSERT_EQ(scrambled.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i) {
    // In the KeyBytes case 0xA7 ^ 0xA7 gives 0x00 and 0x00 ^ 0xA7 gives 0xA7, so key-valued and
    // zero bytes get no special handling; the streamed index names the first byte that differs.
    ASSERT_EQ(static_cast<std::uint8_t>(scrambled[i]), static_cast<std::uint8_t>(original[i]) ^ 0xA7) << i;
  }
  ASSERT_EQ(Run({"/d", dir.File("scrambled.txt"), dir.File("back.txt")}), 0);
  EXPECT_EQ(dir.Read("back.txt"), original);
}

INSTANTIATE_TEST_SUITE_P(Files, RoundTrips,
                         ::testing::Values(RoundTripCase{"Empty", ""}, RoundTripCase{"Text", "su 0x1000 0x20\r\n"},
                                           RoundTripCase{"ZeroBytes", std::string("a\0\0b\0", 5)},
                                           RoundTripCase{"KeyBytes", std::string("\xA7\xA7\x00\xFF", 4)},
                                           RoundTripCase{"Large", std::string(300000, 'x')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CryptTest, TheBufferHoldsTheWholeFileAndTheTextACopy) {
  dir.Write("f", std::string("ab\0c", 4));
  std::string text;
  // LoadCryptFile fills the caller's string and also a separate buffer that CryptBufferContents
  // returns.
  ASSERT_TRUE(LoadCryptFile(dir.File("f"), text));
  EXPECT_EQ(text, std::string("ab\0c", 4));
  CryptBuffer(text);
  EXPECT_EQ(text, std::string("ab\0c", 4));
  // CryptBuffer changes only that buffer and leaves text as it was: 'a' 0x61 ^ 0xA7 = 0xC6, 'b'
  // 0x62 gives 0xC5, the zero byte gives 0xA7 and 'c' 0x63 gives 0xC4.
  EXPECT_EQ(CryptBufferContents(), std::string("\xC6\xC5\xA7\xC4", 4));
}

struct TextCase {
  const char* name;
  std::vector<std::string> arguments;
  int code;
  const char* printed;  // on the standard output
  const char* errors;   // on the error output
  const char* box;      // "" when none
};

class ConsoleTexts : public CryptTest, public ::testing::WithParamInterface<TextCase> {
 protected:
  // Any case may name the existing file "in", which holds four bytes.
  void SetUp() override { dir.Write("in", "data"); }
};

constexpr const char* kHelp =
    "Help:\r\nCrypt /d \"Source file\" \"Destination file\"   For Decryption\r\n"
    "Crypt /e \"Source file\" \"Destination file\"   For Encryption\r\n";

TEST_P(ConsoleTexts, PrintsAndExits) {
  std::vector<std::string> arguments;
  for (const std::string& a : GetParam().arguments) {
    // An argument that starts with @ names a file inside the temporary folder, so @missing and
    // @no/such/out are paths that do not exist there.
    arguments.push_back(a.rfind("@", 0) == 0 ? dir.File(a.substr(1)) : a);
  }
  EXPECT_EQ(Run(arguments), GetParam().code);
  EXPECT_EQ(out.str(), GetParam().printed);
  EXPECT_EQ(errors.str(), GetParam().errors);
  const auto shown = boxes->Boxes();
  // box is a C string, so an empty literal means no box is expected, and any box that is raised
  // fails the test.
  if (*GetParam().box) {
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, GetParam().box);
  } else {
    EXPECT_TRUE(shown.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ConsoleTexts,
    ::testing::Values(
        TextCase{"Encrypt", {"/e", "@in", "@out"}, 0, "Encrypt succeed!\n", "", ""},
        TextCase{"Decrypt", {"/d", "@in", "@out"}, 0, "Decrypt succeed!\n", "", ""},
        // A usage error: the help says how to call it, on the error output.
        TextCase{"UpperCaseSwitch", {"/E", "@in", "@out"}, 2, "", kHelp, ""},
        TextCase{"DashSwitch", {"-e", "@in", "@out"}, 2, "", kHelp, ""},
        TextCase{"TooFew", {"/e", "@in"}, 2, "", kHelp, ""},
        TextCase{"TooMany", {"/e", "@in", "@out", "x"}, 2, "", kHelp, ""}, TextCase{"None", {}, 2, "", kHelp, ""},
        // Asked for, the help is the answer, on the standard output.
        TextCase{"HelpAskedFor", {"--help"}, 0, kHelp, "", ""}, TextCase{"ShortHelp", {"-h"}, 0, kHelp, "", ""},
        TextCase{"SlashQuestionMark", {"/?"}, 0, kHelp, "", ""},
        TextCase{"MissingSource", {"/e", "@missing", "@out"}, 1, "", "", "Source file could not be opened\n"},
        TextCase{"BadDestination", {"/d", "@in", "@no/such/out"}, 1, "", "", "Destination file could not be opened\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the built program through the shell with both output streams sent to files; the failure
// text that goes to a box in the in-process case shows up here on the error output, with exit code
// 1.
TEST(CryptCommand, ExitsNonZeroAfterAFailureAndPrintsTheBoxText) {
  TempFolder dir;
  const std::string command = std::string(QUILLON_BINARY_DIR) + "/bin/Crypt /e '" + dir.File("missing") + "' '" +
                              dir.File("out") + "' > '" + dir.File("stdout") + "' 2> '" + dir.File("stderr") + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, so the exit code is read through WIFEXITED and WEXITSTATUS
  // and is not compared directly.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir.Read("stdout"), "");
  EXPECT_EQ(dir.Read("stderr"), "Source file could not be opened\n");
}

// The program itself: the help of a wrong call goes to the error output, so
// that a script's pipe reads nothing where the call was wrong.
TEST(CryptCommand, UsageErrorPrintsTheHelpOnTheErrorOutput) {
  TempFolder dir;
  const std::string command = std::string(QUILLON_BINARY_DIR) + "/bin/Crypt /x a b > '" + dir.File("stdout") +
                              "' 2> '" + dir.File("stderr") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(dir.Read("stdout"), "");
  EXPECT_EQ(dir.Read("stderr"), kHelp);
}

TEST(CryptCommand, SucceedsAndSaysSo) {
  TempFolder dir;
  dir.Write("in", "cp 1 2\n");
  const std::string command = std::string(QUILLON_BINARY_DIR) + "/bin/Crypt /e '" + dir.File("in") + "' '" +
                              dir.File("out") + "' > '" + dir.File("stdout") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("stdout"), "Encrypt succeed!\n");
  // The input "cp 1 2\n" is 7 bytes long, and scrambling keeps the length.
  EXPECT_EQ(dir.Read("out").size(), 7u);
}

}  // namespace
