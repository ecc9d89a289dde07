/*
 * Reads flash images from raw binary files or S-record text files. ResolveImageFileType picks the
 * format, detecting S-records by a first line that parses. ScanImageFile finds the lowest and
 * highest address the file fills, and LoadImageFile puts each byte into an ImageBuffer, refusing
 * any byte outside its window. S-record files are read through ForEachSrecData, which uses
 * ReadLine and ParseSrecLine.
 */
#include "image_file.h"

#include <fstream>
#include <functional>
#include <iterator>

namespace ambrel {
namespace {

// Address bytes of the data and end records by type digit; 0 for others.
int AddressBytes(char type) {
  switch (type) {
    case '1':
    // S1 and S9 carry a 2-byte address, S2 and S8 a 3-byte address, and S3 and S7 a 4-byte
    // address. Every other type gives 0, and ParseSrecLine refuses it, except S0, which is handled
    // before this call.
    case '9': return 2;
    case '2':
    case '8': return 3;
    case '3':
    case '7': return 4;
    default: return 0;
  }
}

bool HexBytesValue(const std::string& text, std::size_t at, std::size_t bytes, std::uint32_t& value) {
  value = 0;
  for (std::size_t i = 0; i < bytes * 2; ++i) {
    // A position past the end of text counts as a bad digit, so a short line fails instead of
    // being read out of range.
    const int digit = at + i < text.size() ? HexDigitValue(text[at + i]) : -1;
    if (digit < 0) return false;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// Reads the next line without its line end; false at the end of the file or
// for a line that is too long.
enum class LineResult { Line, End, Bad };
LineResult ReadLine(std::istream& in, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = in.get()) != std::char_traits<char>::eof()) {
    any = true;
    if (c == '\n') break;
    // The size check comes before the push, so the line can reach kMaxSrecLine + 1 characters.
    // After the carriage return is stripped, a line of exactly kMaxSrecLine characters plus CR
    // passes.
    if (line.size() > kMaxSrecLine) return LineResult::Bad;
    line.push_back(static_cast<char>(c));
  }
  // End is returned only when no character was read at all; a last line without a newline is still
  // a Line.
  if (!any) return in.bad() ? LineResult::Bad : LineResult::End;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.size() > kMaxSrecLine ? LineResult::Bad : LineResult::Line;
}

// Calls `onData` for every data record up to the end record; false on a
// bad line or a read error.
bool ForEachSrecData(const std::string& path, const std::function<bool(const SrecLine&)>& onData) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text;
  for (;;) {
    const LineResult result = ReadLine(in, text);
    if (result == LineResult::End) return true;
    if (result == LineResult::Bad) return false;
    if (text.empty()) continue;
    const std::optional<SrecLine> line = ParseSrecLine(text);
    if (!line) return false;
    // Header records are skipped, and lines after the end record are never read. A file with no
    // end record returns true at EOF.
    if (line->kind == SrecLine::End) return true;
    if (line->kind == SrecLine::Data && !onData(*line)) return false;
  }
}

std::optional<std::uintmax_t> BinarySize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const auto size = in.tellg();
  if (size < 0) return std::nullopt;
  return static_cast<std::uintmax_t>(size);
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<SrecLine> ParseSrecLine(const std::string& line) {
  if (line.size() < 2 || line[0] != 'S') return std::nullopt;
  const char type = line[1];
  if (type == '0') return SrecLine{SrecLine::Header, 0, {}};
  const int addressBytes = AddressBytes(type);
  if (addressBytes == 0) return std::nullopt;
  std::uint32_t count = 0;
  if (!HexBytesValue(line, 2, 1, count)) return std::nullopt;
  if (count < static_cast<std::uint32_t>(addressBytes) + 1) return std::nullopt;
  // count covers the address, data and checksum bytes. For an S1 record with count 0x13 = 19,
  // dataLength = 19 - 2 - 1 = 16, data starts at character 8, and the checksum sits at 8 + 32 =
  // 40. The line therefore needs at least 4 + 38 = 42 characters.
  if (line.size() < 4 + 2 * std::size_t{count}) return std::nullopt;
  // Type digits 7 to 9 are end records; 1 to 3 are data records.
  SrecLine record{type >= '7' ? SrecLine::End : SrecLine::Data, 0, {}};
  if (!HexBytesValue(line, 4, static_cast<std::size_t>(addressBytes), record.address)) return std::nullopt;
  const std::size_t dataLength = count - static_cast<std::size_t>(addressBytes) - 1;
  const std::size_t dataAt = 4 + 2 * static_cast<std::size_t>(addressBytes);
  for (std::size_t i = 0; i < dataLength; ++i) {
    std::uint32_t value = 0;
    if (!HexBytesValue(line, dataAt + 2 * i, 1, value)) return std::nullopt;
    record.data.push_back(static_cast<std::uint8_t>(value));
  }
  std::uint32_t checksum = 0;
  if (!HexBytesValue(line, dataAt + 2 * dataLength, 1, checksum)) return std::nullopt;
  return record;
}

bool CanOpenImageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in && in.peek() != std::char_traits<char>::eof();
}

ImageFileType ResolveImageFileType(ImageFileType type, const std::string& path) {
  if (type != ImageFileType::Detect) return type;
  std::ifstream in(path, std::ios::binary);
  // Detection falls back to Binary for an unreadable file, a file not starting with 'S', or a
  // first line that does not parse.
  if (!in || in.peek() != 'S') return ImageFileType::Binary;
  std::string first;
  if (ReadLine(in, first) != LineResult::Line) return ImageFileType::Binary;
  return ParseSrecLine(first) ? ImageFileType::SRecord : ImageFileType::Binary;
}

std::optional<ImageLimits> ScanImageFile(ImageFileType type, const std::string& path) {
  if (ResolveImageFileType(type, path) == ImageFileType::Binary) {
    const std::optional<std::uintmax_t> size = BinarySize(path);
    // A file of exactly 4 GiB is the largest accepted and gives limits 0 to 0xFFFFFFFF; an empty
    // file gives nullopt.
    if (!size || *size == 0 || *size > 0x100000000ull) return std::nullopt;
    return ImageLimits{0, static_cast<std::uint32_t>(*size - 1)};
  }
  std::uint64_t low = UINT64_MAX;
  std::uint64_t high = 0;
  const bool read = ForEachSrecData(path, [&](const SrecLine& line) {
    if (line.data.empty()) return true;
    // An S1 record at 0x1000 with 16 bytes gives last = 0x100F. A record reaching past 0xFFFFFFFF
    // fails the whole scan, and records without data are skipped.
    const std::uint64_t last = std::uint64_t{line.address} + line.data.size() - 1;
    if (last > 0xFFFFFFFFull) return false;
    if (line.address < low) low = line.address;
    if (last > high) high = last;
    return true;
  });
  // If low is still UINT64_MAX, no record carried data.
  if (!read || low == UINT64_MAX) return std::nullopt;
  return ImageLimits{static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(high)};
}

bool LoadImageFile(ImageFileType type, const std::string& path, ImageBuffer& image) {
  const std::uint64_t end = std::uint64_t{image.adjustedLow} + image.size;
  if (ResolveImageFileType(type, path) == ImageFileType::Binary) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::uint32_t offset = 0;
    for (std::istreambuf_iterator<char> it(in), last; it != last; ++it, ++offset) {
      // Binary bytes sit at offsets counted from 0, so with adjustedLow above 0 the first byte
      // already fails. An empty binary file also fails.
      if (offset < image.adjustedLow || offset >= end) return false;
      image.Put(offset, static_cast<std::uint8_t>(*it));
    }
    return !in.bad() && offset > 0;
  }
  return ForEachSrecData(path, [&](const SrecLine& line) {
    for (std::size_t i = 0; i < line.data.size(); ++i) {
      const std::uint64_t offset = std::uint64_t{line.address} + i;
      if (offset < image.adjustedLow || offset >= end) return false;
      image.Put(static_cast<std::uint32_t>(offset), line.data[i]);
    }
    return true;
  });
}

}  // namespace ambrel
