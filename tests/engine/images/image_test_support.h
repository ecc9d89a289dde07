/*
 * Gives the image tests a private temporary folder, which is removed with everything in it when
 * the object goes, along with whole-file binary reads and writes, byte-vector builders and an
 * S-record line builder that works out its own count and checksum. Tests write input with
 * WriteFile, then run the reader, writer or save workers. They compare ReadFile or Entries against
 * text built with Line, so an expected file can be spelled out in full without going through the
 * code under test.
 */
#pragma once
// Helpers shared by the image codec tests: a temporary folder, whole-file
// reads and writes, and an S-record line builder of the tests' own.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace images_test {

class TempDir {
 public:
  TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern is copied into a writable,
    // NUL-terminated buffer. If the folder cannot be made, the test run aborts.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-images-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    path_ = name.data();
  }
  ~TempDir() {
    // Removal errors go into a code that is ignored, so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted so that only one object ever removes the folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }
  // Names of the files in the folder, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// Binary mode with truncation writes the text byte for byte, with no line-end translation, and
// replaces any earlier contents.
inline void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Counts up from first and wraps at 256: Ramp(3, 7) is 7, 8, 9, and Ramp(300, 9) reaches 255 at
// index 246 and wraps to 0 at index 247.
inline std::vector<std::uint8_t> Ramp(std::size_t length, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

// One record line, without its line end, with a correct checksum unless
// checksumDelta moves it.
inline std::string Line(int type, std::uint32_t address, const std::vector<std::uint8_t>& data, int checksumDelta = 0) {
  // Address width by type: S0 gets none here, S1 and S9 two bytes, S2 and S8 three, and every
  // other type four.
  const int addressBytes = type == 0 ? 0 : (type == 1 || type == 9) ? 2 : (type == 2 || type == 8) ? 3 : 4;
  // The count covers the address, the data and the checksum byte: a type-1 line with four data
  // bytes has count 2 + 4 + 1 = 7.
  const int count = addressBytes + static_cast<int>(data.size()) + 1;
  unsigned sum = static_cast<unsigned>(count);
  // All four address bytes are summed whatever the field width; the bytes outside the field are
  // zero for any address that fits it.
  for (int shift = 0; shift < 32; shift += 8) sum += (address >> shift) & 0xFF;
  for (auto b : data) sum += b;
  char text[16];
  std::string line = "S" + std::to_string(type);
  std::snprintf(text, sizeof text, "%02X", count);
  line += text;
  for (int i = addressBytes - 1; i >= 0; --i) {
    std::snprintf(text, sizeof text, "%02X", (address >> (8 * i)) & 0xFF);
    line += text;
  }
  for (auto b : data) {
    std::snprintf(text, sizeof text, "%02X", b);
    line += text;
  }
  // The checksum is the low byte of the ones' complement of the sum, moved by checksumDelta so a
  // test can build a line that fails the check.
  std::snprintf(text, sizeof text, "%02X", (~sum + static_cast<unsigned>(checksumDelta)) & 0xFF);
  return line + text;
}

}  // namespace images_test
