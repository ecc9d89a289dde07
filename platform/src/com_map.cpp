/*
 * Maps Windows COM names to device paths and back. A name such as "COM3", "com3", "\\.\COM3" or
 * "//./COM3" with a number from 1 to 255 resolves to the entry COMn of the COM folder when that
 * entry exists, even as a link whose target is missing; otherwise it resolves to /dev/ttyS(n-1).
 * The reverse lookup compares canonical paths, first against the folder's entries and then against
 * the ttyS numbering. Enumeration merges the folder's entries with the /dev/ttyS nodes, sorted and
 * without repeats.
 */
#include "platform/com_map.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTtySPrefix = "/dev/ttyS";
constexpr int kHighestComNumber = 255;

// The value of a text of one to three digits.
std::optional<int> DigitsValue(const std::string& digits) {
  // At most three digits, so n cannot grow large before the range check; leading zeros pass, and
  // "007" gives 7.
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The COM number written from the start offset to the end of the text.
std::optional<int> NumberAfter(const std::string& text, std::size_t start) {
  if (start >= text.size()) return std::nullopt;
  auto n = DigitsValue(text.substr(start));
  // "COM0" gives 0 and "COM256" exceeds kHighestComNumber; both are rejected.
  if (!n || *n < 1 || *n > kHighestComNumber) return std::nullopt;
  return n;
}

bool EntryExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));  // a link counts even before its target exists
}

fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  // On an error the lexically normal path still lets two spellings of one path compare equal.
  return ec ? p.lexically_normal() : c;
}

std::vector<int> ComEntriesOfFolder() {
  std::vector<int> numbers;
  std::error_code ec;
  // A missing or unreadable folder sets ec, which ends the walk with no numbers.
  for (fs::directory_iterator it(ComDirectory(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("COM", 0) != 0) continue;
    if (auto n = NumberAfter(name, 3)) numbers.push_back(*n);
  }
  return numbers;
}

}  // namespace

std::string ComDirectory() {
  const char* dir = std::getenv(kComDirVariable);
  // A variable that is set but empty counts as unset.
  return dir && *dir ? dir : kDefaultComDir;
}

std::string ComDevicePath(int n) {
  const fs::path entry = fs::path(ComDirectory()) / ("COM" + std::to_string(n));
  if (EntryExists(entry)) return entry.string();
  // With no folder entry, COM3 gives /dev/ttyS2.
  return kTtySPrefix + std::to_string(n - 1);
}

std::optional<int> ParseComName(const std::string& name) {
  std::string text = name;
  // Both prefixes are four characters long, which is why four are erased.
  for (const char* prefix : {"\\\\.\\", "//./"}) {
    if (text.rfind(prefix, 0) == 0) text.erase(0, 4);
  }
  // Needs "COM" and at least one digit.
  if (text.size() < 4) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i]) return std::nullopt;
  }
  return NumberAfter(text, 3);
}

std::string ResolvePortName(const std::string& name) {
  if (auto n = ParseComName(name)) return ComDevicePath(*n);
  return name;
}

std::optional<std::string> MissingComLink(const std::string& name) {
  const std::optional<int> n = ParseComName(name);
  if (!n) return std::nullopt;
  const fs::path entry = fs::path(ComDirectory()) / ("COM" + std::to_string(*n));
  // Only a well-formed COM name whose folder entry is absent yields the path of that entry.
  if (EntryExists(entry)) return std::nullopt;
  return entry.string();
}

std::optional<int> ComNumberOfDevice(const std::string& devicePath) {
  const fs::path device = Canonical(devicePath);
  for (int n : ComEntriesOfFolder()) {
    if (Canonical(fs::path(ComDirectory()) / ("COM" + std::to_string(n))) == device) return n;
  }
  const std::string d = device.string();
  if (d.rfind(kTtySPrefix, 0) == 0) {
    if (auto k = DigitsValue(d.substr(std::string(kTtySPrefix).size()))) {
      // ttyS0 is COM1.
      const int n = *k + 1;
      // COMn is that device only when the folder does not map COMn elsewhere.
      if (n <= kHighestComNumber && Canonical(ComDevicePath(n)) == device) return n;
    }
  }
  return std::nullopt;
}

std::optional<std::string> PresentComDevice(int n) {
  if (n < 1 || n > kHighestComNumber) return std::nullopt;
  const fs::path entry = fs::path(ComDirectory()) / ("COM" + std::to_string(n));
  std::error_code ec;
  if (EntryExists(entry)) {
    // The folder entry exists but its target does not. The port then counts as absent, and there
    // is no fallback to ttyS.
    if (!fs::exists(entry, ec)) return std::nullopt;
    return Canonical(entry).string();
  }
  const std::string tty = kTtySPrefix + std::to_string(n - 1);
  if (!fs::exists(tty, ec)) return std::nullopt;
  // The kernel keeps ttyS nodes for ports without a UART behind them; their
  // type is 0 (unknown).
  std::ifstream type("/sys/class/tty/ttyS" + std::to_string(n - 1) + "/type");
  int value = -1;
  // When the type file cannot be read, value stays -1 and the node counts as present.
  if (type >> value && value == 0) return std::nullopt;
  return tty;
}

std::vector<int> EnumerateComPorts() {
  std::vector<int> numbers = ComEntriesOfFolder();
  std::error_code ec;
  for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("ttyS", 0) != 0) continue;
    if (auto k = DigitsValue(name.substr(4)); k && *k + 1 <= kHighestComNumber) numbers.push_back(*k + 1);
  }
  std::sort(numbers.begin(), numbers.end());
  // A number found both in the folder and as a ttyS node is listed once.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace platform
