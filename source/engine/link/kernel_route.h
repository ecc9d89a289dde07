#pragma once
// Which kernel image, in which download format, goes to a radio: decided
// by the link, the chip family and, where needed, the boot loader's answer
// to the ping. This table alone makes that choice.

#include <optional>

#include "engine/core/chip_family_table.h"
#include "engine/link/kernel_image.h"

// Link modes of a device object.
inline constexpr int kLinkRs232 = 0;
inline constexpr int kLinkUsb = 1;

// Chip families are those of chip_family_table.h.

// Download formats of the boot loader (boot_link.h). Each has a 16-bit
// length field, which over USB counts the checksum byte in format 1;
// format 3 has a 32-bit one.
inline constexpr int kDownloadFormatUsbCountsChecksum = 1;
inline constexpr int kDownloadFormatShortLength = 2;
inline constexpr int kDownloadFormatLongLength = 3;

// What the boot loader answered to the ping.
enum class BootAnswer { Z, L, None };

struct KernelRoute {
  int linkMode;
  int chipFamily;
  std::optional<BootAnswer> answer;  // nullopt: no ping is made
  KernelImage image;
  int format;  // one of the kDownloadFormat values
};

// True when the boot loader must be pinged before the choice.
bool KernelRouteNeedsPing(int linkMode, int chipFamily);

// The route, or the engine error: KERNEL_ERROR_PROTOCOL_NOT_SPECIFIED for an
// unknown link mode, KERNEL_ERROR_INVALID_KERNEL_TYPE for a chip family that
// no route serves on the link, KERNEL_ERROR_HARROW_NOT_DETECTED or
// KERNEL_ERROR_CALDER_NOT_DETECTED when the boot loader gave the wrong
// answer for a Harrow or Calder radio.
struct KernelRouteResult {
  int error = 0;
  KernelRoute route{};
};
KernelRouteResult ChooseKernelRoute(int linkMode, int chipFamily, BootAnswer answer);
