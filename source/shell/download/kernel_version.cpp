/*
 * Parses kernel version codes, maps a family to its local image file through the kernel image
 * table, and reads the version string stored in a local S-record kernel file. Reading keeps the
 * data of the last data record read (at most the second) and searches it for a version marker. Any
 * read failure is logged and gives "Unknown".
 */
#include "shell/download/kernel_version.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "engine/images/srecord_file.h"
#include "engine/link/kernel_image_table.h"
#include "shell/download/remote_text.h"

namespace {

constexpr std::uint32_t kVersionBufferSize = 131072;
constexpr std::string_view kVersionMarker = "uKV Kernel Version ";

bool IsTwoDigits(std::string_view text) {
  return text.size() == 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
         std::isdigit(static_cast<unsigned char>(text[1]));
}

// The version text after the marker in data, up to a zero byte or its end.
std::string FindVersion(const std::uint8_t* data, std::uint32_t length) {
  const std::string_view block(reinterpret_cast<const char*>(data), length);
  const std::size_t marker = block.find(kVersionMarker);
  if (marker == std::string_view::npos) return "Unknown";
  const std::string_view rest = block.substr(marker + kVersionMarker.size());
  return std::string(rest.substr(0, rest.find('\0')));
}

}  // namespace

KernelVersion ParseKernelVersion(std::string_view code) {
  std::string text;
  // Dots are dropped and letters lowered first, so "R.K4.01.03" becomes "rk40103": kind r, family
  // k4, major 1, minor 3.
  for (char c : code) {
    if (c != '.') text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  KernelVersion version;
  // Any other length or first letter leaves the version as it was default-constructed.
  if (text.size() != 7 || (text[0] != 'd' && text[0] != 'i' && text[0] != 'r')) return version;
  const std::string_view view(text);
  // Both number pairs are checked as digits first, so the stoi calls below get only two-digit
  // text; the family letters are not checked.
  if (!IsTwoDigits(view.substr(3, 2)) || !IsTwoDigits(view.substr(5, 2))) return version;
  version.kind = text[0];
  version.family = text.substr(1, 2);
  version.major = std::stoi(text.substr(3, 2));
  version.minor = std::stoi(text.substr(5, 2));
  return version;
}

std::string KernelFileForFamily(std::string_view family) {
  std::string lower(family);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  // The lowered family is compared with the table's family codes as they are stored; no match
  // gives an empty name.
  for (const auto& row : kKernelImages) {
    if (lower == row.familyCode) return row.fileName;
  }
  return {};
}

std::string ReadKernelFileVersion(const DownloadSettings& settings, const std::string& name) {
  std::string version = "Unknown";
  try {
    CSRecordFile file;
    file.OpenSRecordFile(InWorkingDirectory(settings, name), CSRecordFile::kModeRead);
    std::vector<std::uint8_t> buffer(kVersionBufferSize);
    std::uint32_t dataBlocks = 0, lastLength = 0;
    // The header, then two data blocks, the second read over the first.
    while (dataBlocks < 2) {
      std::uint32_t address = 0, type = 0, length = 0;
      file.ReadSRecordBlock(buffer.data(), kVersionBufferSize, address, type, length);
      // S-record types 7 to 9 are end records, so an image with fewer than two data records stops
      // the loop early.
      if (type >= 7) break;  // the end of the image
      if (type == 0) continue;
      ++dataBlocks;
      lastLength = length;
    }
    // lastLength bounds the search to the bytes of the last data record read.
    if (dataBlocks > 0) version = FindVersion(buffer.data(), lastLength);
    file.CloseSRecordFile();
  } catch (SREC_EXCEPTION error) {
    settings.log(std::string("Error> ") + SRecordErrorText(error) + ". " + name);
  } catch (...) {
    settings.log("Error> An error occurred while trying to read the kernel version from file " + name);
  }
  return version;
}
