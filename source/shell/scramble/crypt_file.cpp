/*
 * Runs the console scramble command around one process-wide buffer. Loading replaces the buffer
 * with a file's bytes, CryptBuffer XORs it in place with kCryptKey, and saving writes a copy out.
 * Each call locks the buffer's mutex for its own access only, so the steps must come in the order
 * load, crypt, save.
 */
#include "shell/scramble/crypt_file.h"

#include <mutex>
#include <ostream>

#include "engine/prompt/prompt_service.h"
#include "platform/file_io.h"

namespace {

constexpr const char* kHelpText =
    "Help:\r\nCrypt /d \"Source file\" \"Destination file\"   For Decryption\r\n"
    "Crypt /e \"Source file\" \"Destination file\"   For Encryption\r\n";

// The process-wide scramble buffer.
struct ScrambleBuffer {
  std::mutex mutex;
  std::string bytes;
};

ScrambleBuffer& Buffer() {
  // A function-local static is built on first use, and C++ makes that construction thread-safe.
  static ScrambleBuffer buffer;
  return buffer;
}

}  // namespace

bool LoadCryptFile(const std::string& source, std::string& text) {
  std::string contents;
  if (!platform::ReadWholeFile(source, contents)) {
    AppMessageBox("Source file could not be opened\n");
    return false;
  }
  // text gets a copy before the contents move into the buffer, so both hold the file. The read
  // itself happens before the lock is taken.
  text = contents;
  std::lock_guard lock(Buffer().mutex);
  Buffer().bytes = std::move(contents);
  return true;
}

void CryptBuffer(const std::string&) {
  std::lock_guard lock(Buffer().mutex);
  // Applying the key twice restores each byte: 0x41 ^ kCryptKey ^ kCryptKey is 0x41.
  for (char& c : Buffer().bytes) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ kCryptKey);
}

bool SaveCryptFile(const std::string& destination) {
  std::string bytes;
  {
    // Only the copy is made under the lock; the file is written after it is released.
    std::lock_guard lock(Buffer().mutex);
    bytes = Buffer().bytes;
  }
  if (!platform::WriteFileAtomically(destination, bytes)) {
    AppMessageBox("Destination file could not be opened\n");
    return false;
  }
  return true;
}

std::string CryptBufferContents() {
  std::lock_guard lock(Buffer().mutex);
  return Buffer().bytes;
}

int CryptFileMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  // Asked for, the help is an answer like any other.
  if (arguments.size() == 2 && (arguments[1] == "--help" || arguments[1] == "-h" || arguments[1] == "/?")) {
    out << kHelpText;
    return 0;
  }
  // Not asked for, it says what was wrong with the call: an error.
  if (arguments.size() != 4 || (arguments[1] != "/d" && arguments[1] != "/e")) {
    errors << kHelpText;
    return 2;
  }
  std::string text;
  if (!LoadCryptFile(arguments[2], text)) return 1;
  // "/d" and "/e" run the same XOR; the flag only chooses the message printed at the end.
  CryptBuffer(text);
  if (!SaveCryptFile(arguments[3])) return 1;
  out << (arguments[1] == "/e" ? "Encrypt succeed!\n" : "Decrypt succeed!\n");
  return 0;
}
