/*
 * Chooses the kernel image and its download format from one fixed route table, keyed by link mode
 * and chip family and, for some rows, by the boot loader's answer to the ping.
 * KernelRouteNeedsPing tells the caller whether any row of the pair expects an answer, so the ping
 * is made before ChooseKernelRoute runs. Rows are tried in table order and the first that takes
 * the answer wins. When the pair has rows but none takes the answer, Harrow and Calder get their
 * own not-detected error and other families get the invalid-kernel error.
 */
#include "engine/link/kernel_route.h"

#include "engine/core/kernel_error_code.h"

namespace {

// clang-format off
constexpr KernelRoute kRoutes[] = {
    {kLinkRs232, CHIP_FAMILY_UNKNOWN, BootAnswer::Z, KernelImage::HarrowU, kDownloadFormatUsbCountsChecksum},
    {kLinkRs232, CHIP_FAMILY_UNKNOWN, BootAnswer::L, KernelImage::Calder, kDownloadFormatLongLength},
    {kLinkRs232, CHIP_FAMILY_UNKNOWN, BootAnswer::None, KernelImage::Bisel, kDownloadFormatShortLength},
    {kLinkRs232, CHIP_FAMILY_HARROW, BootAnswer::Z, KernelImage::HarrowU, kDownloadFormatUsbCountsChecksum},
    {kLinkRs232, CHIP_FAMILY_BISEL, std::nullopt, KernelImage::Bisel, kDownloadFormatShortLength},
    {kLinkRs232, CHIP_FAMILY_CALDER, BootAnswer::L, KernelImage::Calder, kDownloadFormatLongLength},
    {kLinkUsb, CHIP_FAMILY_HARROW, std::nullopt, KernelImage::Harrow, kDownloadFormatUsbCountsChecksum},
    {kLinkUsb, CHIP_FAMILY_CALDER, std::nullopt, KernelImage::Calder, kDownloadFormatLongLength},
};
// clang-format on

// The error when a pinged boot loader gave an answer that no route takes.
struct WrongAnswer {
  int chipFamily;
  int error;
};
// Only Harrow and Calder have a not-detected error; other families with a wrong answer get
// KERNEL_ERROR_INVALID_KERNEL_TYPE.
constexpr WrongAnswer kWrongAnswerErrors[] = {
    {CHIP_FAMILY_HARROW, KERNEL_ERROR_HARROW_NOT_DETECTED},
    {CHIP_FAMILY_CALDER, KERNEL_ERROR_CALDER_NOT_DETECTED},
};

}  // namespace

// True for RS232 with the unknown family, Harrow or Calder; Bisel over RS232 and every USB row
// need no answer.
bool KernelRouteNeedsPing(int linkMode, int chipFamily) {
  for (const auto& r : kRoutes)
    if (r.linkMode == linkMode && r.chipFamily == chipFamily && r.answer) return true;
  return false;
}

KernelRouteResult ChooseKernelRoute(int linkMode, int chipFamily, BootAnswer answer) {
  if (linkMode != kLinkRs232 && linkMode != kLinkUsb) return {KERNEL_ERROR_PROTOCOL_NOT_SPECIFIED};
  bool served = false;
  for (const auto& r : kRoutes) {
    if (r.linkMode != linkMode || r.chipFamily != chipFamily) continue;
    served = true;
    // Example: RS232, unknown family, answer L skips the Z row and takes Calder with the
    // long-length format; answer None takes Bisel. A row with no answer takes any answer.
    if (!r.answer || *r.answer == answer) return {0, r};
  }
  // No row for the pair: the link does not serve this family at all.
  if (!served) return {KERNEL_ERROR_INVALID_KERNEL_TYPE};
  for (const auto& w : kWrongAnswerErrors)
    if (w.chipFamily == chipFamily) return {w.error};
  return {KERNEL_ERROR_INVALID_KERNEL_TYPE};
}
