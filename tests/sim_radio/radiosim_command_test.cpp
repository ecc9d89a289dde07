// The radiosim command: serves one radio linked as COMn into a folder,
// answers through it, writes its transcript, and cleans up when it ends.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/serial_port.h"
#include "platform/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Path of the radiosim program under the build directory, which the build passes in as
// QUILLON_BINARY_DIR.
const std::string kProgram = std::string(QUILLON_BINARY_DIR) + "/bin/radiosim";

// Polls the condition every 5 ms and returns true as soon as it holds. It returns false once the
// deadline has passed with the condition still false.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Reads the whole file as text. A file that cannot be opened gives an empty string, which the
// searches below then fail to match.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RadiosimCommand : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder; an empty path means it could not be created.
  void SetUp() override {
    folder_ = platform::MakeTemporaryFolder("radiosim-cmd-");
    ASSERT_FALSE(folder_.empty());
  }
  // Removes the folder with everything the program left in it, the output file and transcript
  // included.
  void TearDown() override { fs::remove_all(folder_); }
  // Runs the program through the shell with both output streams sent to out.txt, which every run
  // overwrites. The exit code is taken from bits 8 to 15 of the wait status, and -1 means the
  // shell could not be started.
  int Run(const std::string& arguments) {
    const int status = std::system((kProgram + " " + arguments + " >" + folder_ + "/out.txt 2>&1").c_str());
    return status >= 0 ? (status >> 8) & 0xFF : -1;
  }
  std::string folder_;
};

// The server runs on its own thread for 3 seconds. The test waits up to 5 seconds for it to create
// COM7 as a symbolic link, pings it at 19200 and expects the Calder answer 'l'.
TEST_F(RadiosimCommand, ServesARadioOnTheComLink) {
  const std::string com = folder_ + "/COM7";
  const std::string transcript = folder_ + "/radio.txt";
  std::thread server(
      [&] { Run("--dir " + folder_ + " --com 7 --boot calder --transcript " + transcript + " --seconds 3"); });
  ASSERT_TRUE(Eventually([&] { return fs::is_symlink(com); }, std::chrono::seconds(5)));
  {
    platform::SerialPort port;
    ASSERT_TRUE(port.Open(com));
    platform::CommSettings settings;
    settings.baudRate = 19200;
    ASSERT_TRUE(port.SetState(settings));
    platform::CommTimeouts timeouts{100, 0, 2000, 0, 0};
    ASSERT_TRUE(port.SetTimeouts(timeouts));
    const std::uint8_t ping[] = {0x61, 0x41};
    std::size_t moved = 0;
    ASSERT_TRUE(port.Write(ping, sizeof ping, moved));
    std::uint8_t answer = 0;
    ASSERT_TRUE(port.Read(&answer, 1, moved));
    EXPECT_EQ(moved, 1u);
    EXPECT_EQ(answer, 'l');
  }
  server.join();
  // symlink_status checks the link itself, so this passes only if the program removed COM7 when it
  // ended, not merely if its target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(com)));
  const std::string lines = ReadFile(transcript);
  EXPECT_NE(lines.find("boot loader running at 19200"), std::string::npos) << lines;
  // 6C is the byte value of the 'l' answer.
  EXPECT_NE(lines.find("boot ping answer 6C"), std::string::npos) << lines;
  EXPECT_NE(ReadFile(folder_ + "/out.txt").find("radiosim: calder boot loader on"), std::string::npos);
}

// The eight bytes ABCDEFGH are loaded at flash base 0x10000. The request reads four bytes from
// 0x00010002, two bytes in, so the reply's data must be CDEF.
TEST_F(RadiosimCommand, ServesTheFlashItWasGiven) {
  const std::string image = folder_ + "/flash.bin";
  {
    std::ofstream out(image, std::ios::binary);
    out << "ABCDEFGH";
  }
  std::thread server([&] {
    Run("--dir " + folder_ + " --com 8 --power-on kernel --flash-base 0x10000 --sectors 4Kx4 --flash-image " + image +
        " --protect 3 --line-timing --seconds 3");
  });
  const std::string com = folder_ + "/COM8";
  ASSERT_TRUE(Eventually([&] { return fs::is_symlink(com); }, std::chrono::seconds(5)));
  platform::SerialPort port;
  ASSERT_TRUE(port.Open(com));
  platform::CommSettings settings;
  settings.baudRate = 115200;
  ASSERT_TRUE(port.SetState(settings));
  platform::CommTimeouts timeouts{100, 0, 2000, 0, 0};
  ASSERT_TRUE(port.SetTimeouts(timeouts));
  // 01 06 00010002 0004 00 in a frame: FF 22 00 0A ... checksum.
  std::vector<std::uint8_t> frame{0xFF, 0x22, 0x00, 0x0A, 0x01, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x04, 0x00};
  unsigned sum = 0;
  for (auto b : frame) sum += b;
  // The same checksum as the radio's frames: 0xFF minus the low byte of the sum of every frame
  // byte.
  frame.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
  std::size_t moved = 0;
  ASSERT_TRUE(port.Write(frame.data(), frame.size(), moved));
  // 20 bytes make up the ack, the four-byte reply header, a fourteen-byte payload ending in the
  // four data bytes, and the checksum.
  std::vector<std::uint8_t> reply(20);
  std::size_t got = 0;
  // Reads until all 20 bytes arrive. A read that moves nothing has timed out, and the count check
  // after the loop reports the shortfall.
  while (got < reply.size()) {
    ASSERT_TRUE(port.Read(reply.data() + got, reply.size() - got, moved));
    if (moved == 0) break;
    got += moved;
  }
  ASSERT_EQ(got, 20u);
  EXPECT_EQ(std::string(reply.begin() + 15, reply.begin() + 19), "CDEF");
  port.Close();
  server.join();
}

TEST_F(RadiosimCommand, RefusesAFlashImageLargerThanTheFlash) {
  const std::string image = folder_ + "/big.bin";
  {
    std::ofstream out(image, std::ios::binary);
    out << std::string(0x2001, 'x');
  }
  // 0x2001 bytes is one more than two 4 KiB sectors hold, so the program exits with 1. A missing
  // image file also gives 1, with its own message.
  EXPECT_EQ(Run("--dir " + folder_ + " --com 9 --sectors 4Kx2 --flash-image " + image + " --seconds 1"), 1);
  EXPECT_NE(ReadFile(folder_ + "/out.txt").find("is larger than the flash"), std::string::npos);
  EXPECT_EQ(Run("--dir " + folder_ + " --com 9 --flash-image " + folder_ + "/missing.bin --seconds 1"), 1);
  EXPECT_NE(ReadFile(folder_ + "/out.txt").find("cannot read the flash image"), std::string::npos);
}

// Every argument set must exit with 2 and print the usage line. out.txt is rewritten by each run,
// so each search sees only that run's output.
TEST_F(RadiosimCommand, RefusesBadOptions) {
  const char* bad[] = {"--com 3",
                       "--dir x --com 0",
                       "--dir x --com 3 --boot nosuch",
                       "--dir x --com 3 --fault nak:x",
                       "--dir x --com 3 --divisor 0",
                       "--dir x --com 3 --bogus 1",
                       "--dir x --com 3 --sectors 64K",
                       "--dir x --com 3 --protect 64",
                       "--dir x --com 3 --sectors 4Kx2 --protect 2",
                       "--dir x --com 3 --custom zz=hi",
                       "--dir x --com 3 --ram 0x1000:0",
                       "--dir x --com 3 --flash-base 0xFFFF0000",
                       "--dir x --com 3 --smart-buffer 16",
                       "--dir x --com 3 --fault erase-failure:0"};
  for (const char* arguments : bad) {
    EXPECT_EQ(Run(arguments), 2) << arguments;
    EXPECT_NE(ReadFile(folder_ + "/out.txt").find("usage: radiosim"), std::string::npos) << arguments;
  }
}

// These also exit with 2, but each case must print its own message.
TEST_F(RadiosimCommand, RefusesAGpsChipItDoesNotKnow) {
  const std::pair<const char*, const char*> cases[] = {
      {"--dir x --com 3 --gps-chip NOSUCH", "radiosim: unknown GPS flash part NOSUCH"},
      {"--dir x --com 3 --gps-flash-out chip.bin", "radiosim: --gps-flash-out needs --gps-chip"},
  };
  for (const auto& [arguments, message] : cases) {
    EXPECT_EQ(Run(arguments), 2) << arguments;
    EXPECT_NE(ReadFile(folder_ + "/out.txt").find(message), std::string::npos) << arguments;
  }
}

}  // namespace
