/*
 * Keeps a set of pack files parsed from a partition image, lets callers add, remove and inspect
 * packs, and writes the set back out as an image. Each pack is a 132-byte big-endian header plus
 * its payload, checked by CheckPack. An image is a 12-byte set header, the packs back to back, and
 * 0xFF to the end. Every public method except the constructor holds mutex_; AddPack and RemovePack
 * refresh m_packCount under it.
 */
#include "lumbrapack/pack_manager.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using namespace lumbrapack;

constexpr unsigned char kPackSignature[4] = {'L', 'P', 'A', 'K'};
constexpr unsigned char kSetSignature[4] = {'L', 'P', 'K', 'S'};
constexpr std::uint8_t kHeaderVersion = 1;
constexpr std::uint16_t kFormatVersion = 1;
constexpr std::uint8_t kSetLayoutVersion = 1;
// Pack header bytes: 0–3 signature, 4 header version, 5 type, 6–7 format version, 8–15 version[4],
// 16 build letter, 18–23 build[3], 24–27 payload length, 28–31 payload CRC, 32–131 name.
constexpr unsigned long kPackHeaderSize = 132;
// Set header bytes: 0–3 signature, 4 layout version, 5 zero, 6–7 pack count, 8–11 bytes used
// including this header.
constexpr unsigned long kSetHeaderSize = 12;
constexpr unsigned long kNameOffset = 32;
constexpr unsigned long kNameSize = 100;

std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Get32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
void Put16(unsigned char* p, std::uint16_t v) {
  p[0] = v >> 8;
  p[1] = v & 0xFF;
}
void Put32(unsigned char* p, std::uint32_t v) {
  p[0] = v >> 24;
  p[1] = (v >> 16) & 0xFF;
  p[2] = (v >> 8) & 0xFF;
  p[3] = v & 0xFF;
}

std::uint32_t Crc32(const unsigned char* data, std::size_t length) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // Uses the common reflected CRC-32 with polynomial 0xEDB88320; its table is built once, on
      // the first call.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Checks one pack at data (available bytes); gives its size or a result < 0.
long CheckPack(const unsigned char* data, unsigned long available) {
  if (data == nullptr) return kPackNoFile;
  // The checks run in this order, so a short buffer without the signature gives
  // kPackUnknownSignature rather than kPackTruncated.
  if (available < 4 || std::memcmp(data, kPackSignature, 4) != 0) return kPackUnknownSignature;
  if (available < kPackHeaderSize) return kPackTruncated;
  if (data[4] != kHeaderVersion) return kPackHeaderVersion;
  if (Get16(data + 6) != kFormatVersion) return kPackVersionMismatch;
  const std::uint32_t payload = Get32(data + 24);
  // available is at least kPackHeaderSize here, so the subtraction cannot wrap. The value returned
  // is the whole pack, header plus payload.
  if (payload > available - kPackHeaderSize) return kPackTruncated;
  if (Crc32(data + kPackHeaderSize, payload) != Get32(data + 28)) return kPackBadChecksum;
  return static_cast<long>(kPackHeaderSize + payload);
}

bool SamePack(const std::vector<unsigned char>& a, const unsigned char* b) {
  // Packs match on the type byte and the full 100-byte name; versions are not compared, so another
  // version of a listed pack gives kPackExists.
  return a[5] == b[5] && std::memcmp(a.data() + kNameOffset, b + kNameOffset, kNameSize) == 0;
}

}  // namespace

std::vector<unsigned char> lumbrapack::BuildPackFile(const PackFileFields& fields,
                                                     const std::vector<unsigned char>& payload) {
  // The file starts zeroed, so a name shorter than 50 code units is padded with zero units, and
  // longer names are cut at 50.
  std::vector<unsigned char> file(kPackHeaderSize + payload.size(), 0);
  std::memcpy(file.data(), kPackSignature, 4);
  file[4] = kHeaderVersion;
  file[5] = fields.type;
  Put16(file.data() + 6, kFormatVersion);
  for (int i = 0; i < 4; ++i) Put16(file.data() + 8 + 2 * i, fields.version[i]);
  file[16] = static_cast<unsigned char>(fields.buildLetter);
  for (int i = 0; i < 3; ++i) Put16(file.data() + 18 + 2 * i, fields.build[i]);
  Put32(file.data() + 24, static_cast<std::uint32_t>(payload.size()));
  Put32(file.data() + 28, Crc32(payload.data(), payload.size()));
  for (std::size_t i = 0; i < fields.name.size() && i < kNameSize / 2; ++i)
    Put16(file.data() + kNameOffset + 2 * i, fields.name[i]);
  std::copy(payload.begin(), payload.end(), file.begin() + kPackHeaderSize);
  return file;
}

CPackManager::CPackManager(const unsigned char* data, unsigned long length, char, unsigned long, unsigned long,
                           unsigned long, bool) {
  // The partition length becomes the capacity for every later space check, even when data is null
  // and the set starts empty.
  m_totalMemory = static_cast<std::uint32_t>(length);
  if (data != nullptr) ParsePartition(data, length);
  m_packCount = static_cast<std::uint16_t>(packs_.size());
}

CPackManager::~CPackManager() = default;

void CPackManager::ParsePartition(const unsigned char* data, unsigned long length) {
  if (length < kSetHeaderSize || std::memcmp(data, kSetSignature, 4) != 0 || data[4] != kSetLayoutVersion) return;
  const unsigned count = Get16(data + 6);
  const unsigned long used = std::min<unsigned long>(Get32(data + 8), length);
  unsigned long offset = kSetHeaderSize;
  for (unsigned i = 0; i < count && offset < used; ++i) {
    const long size = CheckPack(data + offset, used - offset);
    // Parsing stops at the first pack that fails CheckPack and keeps those before it. The header's
    // count, and its used size clamped to length, bound the loop.
    if (size < 0) break;
    packs_.emplace_back(data + offset, data + offset + size);
    offset += static_cast<unsigned long>(size);
  }
}

unsigned long CPackManager::ImageSizeLocked() const {
  unsigned long size = kSetHeaderSize;
  for (const auto& p : packs_) size += p.size();
  return size;
}

unsigned long CPackManager::FreeMemory() {
  std::lock_guard lock(mutex_);
  const unsigned long used = ImageSizeLocked();
  // The result is clamped at 0 because the set header alone can exceed a tiny partition. A
  // capacity of 65536 with one 1000-byte pack leaves 65536 - 1012 = 64524.
  return used >= m_totalMemory ? 0 : m_totalMemory - used;
}

int CPackManager::AddPack(const unsigned char* buffer, unsigned long length) {
  std::lock_guard lock(mutex_);
  if (buffer == nullptr) return kPackNoFile;
  unsigned long available = length;
  if (available == 0) {
    // The caller vouches for the header's length.
    if (std::memcmp(buffer, kPackSignature, 4) != 0) return kPackUnknownSignature;
    available = kPackHeaderSize + Get32(buffer + 24);
  }
  const long size = CheckPack(buffer, available);
  if (size < 0) return static_cast<int>(size);
  // Duplicates are refused before space is checked, so a duplicate on a full partition gives
  // kPackExists.
  for (const auto& p : packs_)
    if (SamePack(p, buffer)) return kPackExists;
  if (ImageSizeLocked() + static_cast<unsigned long>(size) > m_totalMemory) return kPackNoSpace;
  packs_.emplace_back(buffer, buffer + size);
  m_packCount = static_cast<std::uint16_t>(packs_.size());
  return kPackOk;
}

int CPackManager::RemovePack(std::uint16_t index) {
  std::lock_guard lock(mutex_);
  if (index == 0 || index > packs_.size()) return kPackBadIndex;
  // Indexes start at 1, and packs after the removed one move down by one.
  packs_.erase(packs_.begin() + (index - 1));
  m_packCount = static_cast<std::uint16_t>(packs_.size());
  return kPackOk;
}

int CPackManager::PackInfo(std::uint16_t index, PackRecord* record) {
  std::lock_guard lock(mutex_);
  if (index == 0 || index > packs_.size() || record == nullptr) return kPackBadIndex;
  const auto& p = packs_[index - 1];
  std::memcpy(record->name, p.data() + kNameOffset, kNameSize);
  // The type byte is widened unchanged, and size is the whole pack, header included.
  record->type = p[5];
  for (int i = 0; i < 4; ++i) record->version[i] = Get16(p.data() + 8 + 2 * i);
  record->buildLetter = static_cast<char>(p[16]);
  for (int i = 0; i < 3; ++i) record->build[i] = Get16(p.data() + 18 + 2 * i);
  record->size = static_cast<std::uint32_t>(p.size());
  return kPackOk;
}

unsigned long CPackManager::ImageSize() {
  std::lock_guard lock(mutex_);
  return ImageSizeLocked();
}

int CPackManager::WriteImage(unsigned char* buffer, unsigned long length) {
  std::lock_guard lock(mutex_);
  if (buffer == nullptr) return kPackNoFile;
  const unsigned long size = ImageSizeLocked();
  if (length < size) return kPackNoSpace;
  std::memcpy(buffer, kSetSignature, 4);
  buffer[4] = kSetLayoutVersion;
  buffer[5] = 0;
  Put16(buffer + 6, static_cast<std::uint16_t>(packs_.size()));
  Put32(buffer + 8, static_cast<std::uint32_t>(size));
  unsigned long offset = kSetHeaderSize;
  for (const auto& p : packs_) {
    std::memcpy(buffer + offset, p.data(), p.size());
    offset += p.size();
  }
  // Bytes from the end of the set up to length become 0xFF, so length may exceed ImageSize().
  std::fill(buffer + offset, buffer + length, 0xFF);
  return kPackOk;
}
