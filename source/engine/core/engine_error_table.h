/*
 * A compile-time array is built by one immediately invoked lambda, where each row's code and name
 * come from a single macro argument. Two constexpr lookups scan that array: one by engine error
 * code, one by link-layer exception value, which only link rows answer. Consteval checks, run by
 * the static_asserts at the end, hold the array to its layout: codes strictly rising, each checked
 * kind in one unbroken run between two named bounds, and each link-layer value on exactly one link
 * row. A row added, moved or removed without keeping to that layout stops the build.
 */
#pragma once
// The one table of engine error codes: for each code its name, its kind
// (the engine's own failures, the kernel's status word, the link layer, the
// RAM dump, flashpack and product operations, the S-record codec) and its
// text, once. The link layer's exception values and the S-record codec's
// values are read from these rows (LinkErrorToMessage, CommErrorText,
// SRecordErrorText); the checks below make a missing, doubled or misplaced
// row a compile error.

#include <array>
#include <cstdint>

#include "engine/core/kernel_error_code.h"
#include "engine/images/srecord_error.h"
#include "engine/link/isp_exception.h"

// The static_asserts below hold Engine, KernelStatus, Link and SRecord codes each to one unbroken
// run; Operation rows get no run check, only the code-order check every row gets.
enum class EngineErrorKind {
  Engine,        // the engine's own failures
  KernelStatus,  // the kernel's status word
  Link,          // a link-layer exception (ISP_EXCEPTION)
  Operation,     // RAM dump, GPS-chip, flashpack, product and kernel-link reads
  SRecord,       // the S-record codec's own values (SREC_EXCEPTION)
};

// Which values of the error record a text takes.
enum class ErrorTextValues {
  // The text has no conversions; in every row here a None text contains no '%' and is shown as it
  // stands.
  None,
  Device,   // "%d": the device number
  Address,  // the failing address
  // One "%.2X" conversion, e.g. a status register value of 0x5 prints as "0x05" after the text's
  // own "0x".
  StatusRegister,
  // One "%d" conversion, so a failing sector 8 reads "Erase failed on sector 8".
  Sector,
  // Four "%.4X" conversions in that order, e.g. manufacturer id 0x89 prints as "ManID 0x0089".
  FlashIds,       // manufacturer id and three device ids
  // Two "%.8X" conversions, e.g. "RAM 0x00100000 to 0x001FFFFF".
  Range,          // the first and last address of a range (second and third value)
  // The text's order differs from the record's: carried first, then asked, then address, e.g. 12
  // carried of 64 asked at 0x00200000 reads "sent 12 of the 64 bytes asked at address 0x00200000".
  ShortRead,      // bytes carried (third value), bytes asked (second value), address
  // "%.8X" then "%.4X", e.g. address 0x00200000 refused with status word 0x1F reads "0x00200000
  // with status word 0x001F".
  RefusedRead,    // address, status word (second value)
  UnmatchedRead,  // address asked, address the reply named (second value)
  // One "%u"; the row's text compares it with 131072 in its own words.
  BufferSize,     // a size (second value)
};

// One row of the table. Every row gives the first five fields; only link rows give the last two,
// and EachLinkValueOnce requires every other row to leave them at -1 and null.
struct EngineError {
  // Must rise strictly from row to row (RowsInCodeOrder); FindEngineError matches on this field
  // alone.
  std::int32_t code;
  // The code's identifier as text, filled in by QUILLON_ERROR_CODE from the same token as code, so
  // the two cannot drift apart.
  const char* name;
  // Decides which run check holds the row, and whether FindLinkError looks at it at all.
  EngineErrorKind kind;
  // Different codes may share a text, e.g. the two "RS232 capable phone not detected" rows.
  const char* text;  // null: the code has no text
  // Which record values fill the conversions in text; it must agree in number and order with the
  // '%' specifiers of text, which no check here compares.
  ErrorTextValues values;
  // A link row: the link-layer exception it reports, and the link layer's
  // own text of it when that differs from the engine's.
  int linkValue = -1;
  // Null (written kSameText in the rows) means the link layer uses text as it is;
  // LINK_ERROR_NO_BOOTLOADER_ACK is the only row that gives its own.
  const char* commText = nullptr;
};

namespace engine_error_detail {

// Used where a code has no message at all: KERNEL_OK and KERNEL_ERROR_CANCELLED.
inline constexpr const char* kNoText = nullptr;
// The same null as kNoText, but written in the commText column it means the link layer's text
// equals the row's text, not that there is none.
inline constexpr const char* kSameText = nullptr;

}  // namespace engine_error_detail

// Expands to two initializers, the code and its stringized identifier, e.g.
// QUILLON_ERROR_CODE(SREC_OPEN_ERROR) gives SREC_OPEN_ERROR, "SREC_OPEN_ERROR"; it is undefined
// right after the table.
#define QUILLON_ERROR_CODE(code) code, #code
// clang-format off
inline constexpr auto kEngineErrors = [] {
  using K = EngineErrorKind;
  using V = ErrorTextValues;
  using namespace engine_error_detail;
  // std::to_array takes the row count from the initializer, so adding a row needs no size edit;
  // rows without the two link values get linkValue -1 and commText null from the member defaults.
  return std::to_array<EngineError>({
    {QUILLON_ERROR_CODE(KERNEL_OK), K::Engine, kNoText, V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_UNKNOWN), K::Engine, "Unknown CKernel error!", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_RALIX), K::Engine, "Ralix Error - See log file for output", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_BUSY), K::Engine, "The CKernel object is busy for device ID %d", V::Device},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_CANCELLED), K::Engine, kNoText, V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_KERNEL_NOT_SPECIFIED), K::Engine, "The flashing kernel has not been specified", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_PROTOCOL_NOT_SPECIFIED), K::Engine, "The protocol has not been specified", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_INVALID_KERNEL_TYPE), K::Engine, "The kernel type specified is invalid", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_INVALID_PROTOCOL), K::Engine, "The protocol specified is invalid", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_INVALID_CALLBACK), K::Engine, "The CK Callback specified is invalid", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_CALLBACK_NOT_SET), K::Engine, "The CK Callback has not been set", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_UNSUPPORTED_BAUD_RATE), K::Engine, "Unsupported baud rate", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_INVALID_OPERATING_MODE), K::Engine, "The specified operating mode is invalid", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_NO_ERROR_DETAILS), K::Engine, "Unable to get kernel error details", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_SMART_ON_FAILED), K::Engine, "Smart flash enabled failed", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_SMART_OFF_FAILED), K::Engine, "Smart flash disable failed", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_NO_FREE_SPACE), K::Engine, "Unable to get the kernel free buffer space", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_READ_DECODE_FAILED), K::Engine, "Read data decompression failed", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_NOT_RESPONDING), K::Engine, "Kernel not responding, bootload failed", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_HARROW_NOT_DETECTED), K::Engine, "RS232 capable phone not detected", V::None},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_CALDER_NOT_DETECTED), K::Engine, "RS232 capable phone not detected", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_UNSUPPORTED_GROUP), K::KernelStatus, "Unsupported function group", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_UNSUPPORTED_OPCODE), K::KernelStatus, "Unsupported opcode", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_NO_MEMORY), K::KernelStatus, "Insufficient memory for this operation", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_EFP_SETUP_FAILED), K::KernelStatus, "Error setting up EFP", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_FLASH_NOT_SUPPORTED), K::KernelStatus, "Flash device not supported: ManID 0x%.4X, DevID 0x%.4X, 0x%.4X, 0x%.4X", V::FlashIds},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_VERIFY_FAILED), K::KernelStatus, "Verification failed while programming address 0x%.8X", V::Address},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_VERIFY_FAILED_B), K::KernelStatus, "Verification failed while programming address 0x%.8X", V::Address},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_WRITE_PROTECTED), K::KernelStatus, "Device protect error while programming address 0x%.8X", V::Address},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_WRITE_FAILED), K::KernelStatus, "Write flash failed while programming address 0x%.8X", V::Address},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_WRITE_FAILED_B), K::KernelStatus, "Write flash failed while programming address 0x%.8X", V::Address},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_VPP_RANGE), K::KernelStatus, "Vpp Range Error, Status register read 0x%.2X", V::StatusRegister},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_ERASE_PROTECTED), K::KernelStatus, "Device protect error while erasing sector %d", V::Sector},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_BAD_COMMAND_SEQUENCE), K::KernelStatus, "An invalid comand sequence was sent to the kernel", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_ERASE_FAILED), K::KernelStatus, "Erase failed on sector %d", V::Sector},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_NO_SUCH_SECTOR), K::KernelStatus, "Sector %d does not exist", V::Sector},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_LOCKED_REGISTER), K::KernelStatus, "Locked register program aborted, Status register read 0x%.2X", V::StatusRegister},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_NOT_SECTOR_BOUNDARY), K::KernelStatus, "Invalid address : 0x%.8X is not on a sector boundary", V::Address},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_READ_FAILED), K::KernelStatus, "Read flash error at address 0x%.8X", V::Address},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_PASS_THROUGH_FAILED), K::KernelStatus, "ARM Bootload failed", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_UART_B_RATE_FAILED), K::KernelStatus, "Unable to set the UARTB data rate", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_MAGIC_KEY_FAILED), K::KernelStatus, "Program Magic Key failed", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_READ_ALIGNMENT), K::KernelStatus, "Read request alignment error", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_MEMORY_ALIGNMENT), K::KernelStatus, "Memory alignment not supported", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_UNSUPPORTED_UART), K::KernelStatus, "Unsupported UART", V::None},
    {QUILLON_ERROR_CODE(KERNEL_STATUS_UNSUPPORTED_BAUD_RATE), K::KernelStatus, "Unsupported BAUD rate", V::None},
    {QUILLON_ERROR_CODE(LINK_ERROR_REPLY_TIMEOUT), K::Link, "Serial bus reply timeout", V::None, ISP_SERIAL_BUS_TIMEOUT, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_NAK_DETECTED), K::Link, "NAK detected", V::None, ISP_NAK_DETECTED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_OPEN_PORT_FAILED), K::Link, "Error opening serial port", V::None, ISP_OPEN_PORT_FAILED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_CLOSE_PORT_FAILED), K::Link, "Error closing serial port", V::None, ISP_CLOSE_PORT_FAILED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_GET_COMM_STATE_FAILED), K::Link, "Error getting communications state", V::None, ISP_GET_COMM_STATE_FAILED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_SET_COMM_STATE_FAILED), K::Link, "Error setting communications state", V::None, ISP_SET_COMM_STATE_FAILED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_SET_COMM_TIMEOUTS_FAILED), K::Link, "Error setting communications timeouts", V::None, ISP_SET_COMM_TIMEOUTS_FAILED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_READ_PORT_FAILED), K::Link, "Error reading serial port", V::None, ISP_READ_PORT_FAILED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_WRITE_PORT_FAILED), K::Link, "Error writing serial port", V::None, ISP_WRITE_PORT_FAILED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_PORT_STATUS_FAILED), K::Link, "Error reading serial port status", V::None, ISP_PORT_STATUS_FAILED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_READ_COUNT_MISMATCH), K::Link, "Byte count mismatch on read operation", V::None, ISP_READ_COUNT_MISMATCH, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_WRITE_COUNT_MISMATCH), K::Link, "Byte count mismatch on write operation", V::None, ISP_WRITE_COUNT_MISMATCH, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_PURGE_RECEIVE_FAILED), K::Link, "Error clearing serial bus receive buffer", V::None, ISP_PURGE_RECEIVE_FAILED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_PURGE_TRANSMIT_FAILED), K::Link, "Error clearing serial bus transmit buffer", V::None, ISP_PURGE_TRANSMIT_FAILED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_MESSAGE_NOT_SUPPORTED), K::Link, "Message type not supported", V::None, ISP_MESSAGE_NOT_SUPPORTED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_ACK_TIMEOUT), K::Link, "Timeout waiting for ACK/NAK from target device", V::None, ISP_ACK_TIMEOUT, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_BAD_CHECKSUM), K::Link, "Bad checksum received from target device", V::None, ISP_BAD_CHECKSUM, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_NO_BOOTLOADER_ACK), K::Link, "Harrow not detected, bootload failed", V::None, ISP_NO_BOOTLOADER_ACK, "Did not receive ack from bootloader"},
    {QUILLON_ERROR_CODE(LINK_ERROR_USB_RADIO_NOT_DETECTED), K::Link, "USB capable radio not detected", V::None, ISP_USB_RADIO_NOT_DETECTED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_USB_FAILED), K::Link, "USB operation failed", V::None, ISP_USB_FAILED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_USB_INVALID_ID), K::Link, "USB operation failed. Invalid ID", V::None, ISP_USB_INVALID_ID, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_USB_NO_CSR_SPACE), K::Link, "USB operation failed. No free space to allocate for CSR", V::None, ISP_USB_NO_CSR_SPACE, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_USB_INVALID_INTERFACE), K::Link, "USB operation failed. Invalid interface", V::None, ISP_USB_INVALID_INTERFACE, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_USB_NOT_INITIALIZED), K::Link, "USB not initialized", V::None, ISP_USB_NOT_INITIALIZED, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_USB_DEVICE_BUSY), K::Link, "USB operation failed. Device Busy", V::None, ISP_USB_DEVICE_BUSY, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_USB_INTERFACE_NOT_AVAILABLE), K::Link, "USB operation failed. Interface not available", V::None, ISP_USB_INTERFACE_NOT_AVAILABLE, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_USB_READ_TIMEOUT), K::Link, "USB read operation timeout", V::None, ISP_USB_READ_TIMEOUT, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_USB_WRITE_TIMEOUT), K::Link, "USB write operation timeout", V::None, ISP_USB_WRITE_TIMEOUT, kSameText},
    {QUILLON_ERROR_CODE(LINK_ERROR_USB_UNKNOWN_ERROR), K::Link, "Unknown USB error", V::None, ISP_USB_UNKNOWN_ERROR, kSameText},
    {QUILLON_ERROR_CODE(RAM_DUMP_UNEXPECTED_REPLY), K::Operation, "RAM dump refused: the radio declined to tell its RAM regions", V::None},
    {QUILLON_ERROR_CODE(RAM_DUMP_BAD_REPLY), K::Operation, "RAM dump failed: the radio's answer about its RAM regions was not understood", V::None},
    {QUILLON_ERROR_CODE(RAM_DUMP_BAD_READ), K::Operation, "RAM dump read failed: no valid data from the radio for RAM 0x%.8X to 0x%.8X", V::Range},
    {QUILLON_ERROR_CODE(ORVIX_LIBRARY_FAILURE), K::Operation, "Orvix failure", V::None},
    {QUILLON_ERROR_CODE(FLASHPACKS_NOT_EXTRACTED), K::Operation, "Flashpacks have not been extracted", V::None},
    {QUILLON_ERROR_CODE(FLASHPACK_FIRST_PACK_ERROR), K::Operation, "Insufficient flash space to add pack", V::None},
    {QUILLON_ERROR_CODE(FLASHPACK_INVALID_INDEX), K::Operation, "Invalid flashpack index", V::None},
    {QUILLON_ERROR_CODE(FLASHPACK_UNKNOWN_SIGNATURE), K::Operation, "Unknown flashpack signature", V::None},
    {QUILLON_ERROR_CODE(FLASHPACK_RAM_TOO_SMALL), K::Operation, "Not enough RAM allocated for flashpack", V::None},
    {QUILLON_ERROR_CODE(FLASHPACK_VERSION_MISMATCH), K::Operation, "Flashpack version mismatch", V::None},
    {QUILLON_ERROR_CODE(FLASHPACK_HEADER_VERSION_MISMATCH), K::Operation, "Flashpack header version mismatch", V::None},
    {QUILLON_ERROR_CODE(FLASHPACK_BAD_CHECKSUM), K::Operation, "Invalid flashpack checksum", V::None},
    {QUILLON_ERROR_CODE(FLASHPACK_EXISTS), K::Operation, "Matching flashpack exists", V::None},
    {QUILLON_ERROR_CODE(NO_FLASHPACK_FILE), K::Operation, "Unable to open flashpack file", V::None},
    {QUILLON_ERROR_CODE(NO_FLASHPACK_ALLOCATION), K::Operation, "No allocation for FLASHPACK in .qlp file", V::None},
    {QUILLON_ERROR_CODE(THEME_PACK_REFUSED), K::Operation, "For this product, ThemePacks cannot be added with the FlashPack Manager. Please close "
              "FlashPack Manager and drag/drop the files onto the main Quillon window instead", V::None},
    {QUILLON_ERROR_CODE(ADDRESS_OUT_OF_RANGE), K::Operation, "Address 0x%X out of range for the selected product", V::Address},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_READ_REPLY_SHORT), K::Operation, "Read reply incomplete: the radio sent %u of the %u bytes asked at address 0x%.8X", V::ShortRead},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_READ_REFUSED), K::Operation, "Unknown CKernel error! The radio refused the read at address 0x%.8X with status word 0x%.4X", V::RefusedRead},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_SMART_BUFFER_TOO_SMALL), K::Operation, "Unable to get the kernel free buffer space: the radio's smart flash buffer holds %u bytes, "
              "streaming needs more than 131072", V::BufferSize},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_READ_REPLY_UNMATCHED), K::Operation, "Read reply for another address: the radio's replies to the read at address 0x%.8X named 0x%.8X", V::UnmatchedRead},
    {QUILLON_ERROR_CODE(KERNEL_ERROR_SMART_VERIFY_FAILED), K::Operation, "Smart flash verification failed: the radio does not hold the data streamed to address 0x%.8X", V::Address},
    {QUILLON_ERROR_CODE(SREC_MODE_NOT_SUPPORTED), K::SRecord, "File mode not supported", V::None},
    {QUILLON_ERROR_CODE(SREC_CREATE_ERROR), K::SRecord, "Error creating file", V::None},
    {QUILLON_ERROR_CODE(SREC_OPEN_ERROR), K::SRecord, "Error opening file", V::None},
    {QUILLON_ERROR_CODE(SREC_CLOSE_ERROR), K::SRecord, "Error closing file", V::None},
    {QUILLON_ERROR_CODE(SREC_READ_ERROR), K::SRecord, "Error reading file", V::None},
    {QUILLON_ERROR_CODE(SREC_WRITE_ERROR), K::SRecord, "Error writing file", V::None},
    {QUILLON_ERROR_CODE(SREC_END_OF_FILE), K::SRecord, "End of file encountered", V::None},
    {QUILLON_ERROR_CODE(SREC_ILLEGAL_CHARACTER), K::SRecord, "Illegal character found", V::None},
    {QUILLON_ERROR_CODE(SREC_ILLEGAL_RECORD_TYPE), K::SRecord, "Illegal record type found", V::None},
    {QUILLON_ERROR_CODE(SREC_HEADER_MISSING), K::SRecord, "Header record missing", V::None},
    {QUILLON_ERROR_CODE(SREC_TYPE_NOT_SUPPORTED), K::SRecord, "Record type not supported", V::None},
    {QUILLON_ERROR_CODE(SREC_INVALID_CHECKSUM), K::SRecord, "Invalid checksum detected", V::None},
    {QUILLON_ERROR_CODE(SREC_READ_STATE_ERROR), K::SRecord, "Read state machine error", V::None},
    {QUILLON_ERROR_CODE(SREC_WRITE_STATE_ERROR), K::SRecord, "Write state machine error", V::None},
    {QUILLON_ERROR_CODE(SREC_BUFFER_TOO_SMALL), K::SRecord, "Insufficient buffer size", V::None},
  });
}();
// clang-format on
#undef QUILLON_ERROR_CODE

// The row of an engine error code; null for numbers that are no code.
constexpr const EngineError* FindEngineError(std::int32_t code) {
  // A linear scan over every row, usable in constant expressions; with the table's size this is
  // the whole cost of a lookup.
  for (const auto& row : kEngineErrors) {
    // RowsInCodeOrder rules out a second row with the same code, so the first match is the only
    // one.
    if (row.code == code) return &row;
  }
  // Reached for any number without a row, including negative numbers.
  return nullptr;
}

// The row of a link-layer exception value; null for any other value.
constexpr const EngineError* FindLinkError(int linkValue) {
  // Non-link rows carry linkValue -1, and the kind test keeps them out even for a value of -1.
  for (const auto& row : kEngineErrors) {
    // EachLinkValueOnce guarantees that each value from 0 to kIspExceptionCount - 1 finds exactly
    // one row here.
    if (row.kind == EngineErrorKind::Link && row.linkValue == linkValue) return &row;
  }
  // Reached only for values no link row names, such as -1 or kIspExceptionCount itself.
  return nullptr;
}

namespace engine_error_detail {

// Strictly rising codes: in order, and no code twice.
consteval bool RowsInCodeOrder() {
  // Compares each row with the one before it, starting at the second; a table of zero or one rows
  // passes.
  for (std::size_t i = 1; i < kEngineErrors.size(); ++i) {
    // The >= catches both a row out of order (7 after 9) and a doubled code (7 after 7).
    if (kEngineErrors[i - 1].code >= kEngineErrors[i].code) return false;
  }
  return true;
}

// The codes of a kind form one unbroken run first..last, and only that kind
// has codes there.
consteval bool KindCoversRun(EngineErrorKind kind, std::int32_t first, std::int32_t last) {
  // Rows are compared by value, not found by address: a sanitizer build
  // cannot fold a row's address compared with null.
  for (std::int32_t code = first; code <= last; ++code) {
    // Stays false when no row has this code, so a gap inside the run fails.
    bool covered = false;
    for (const auto& row : kEngineErrors) {
      // The scan does not stop at a match; the last row with this code decides, and
      // RowsInCodeOrder already leaves only one.
      if (row.code == code) covered = row.kind == kind;
    }
    // A code inside the run that is missing, or that belongs to another kind, fails the check.
    if (!covered) return false;
  }
  // The second pass catches a row of this kind outside first..last, e.g. an Engine row placed
  // after the link codes.
  for (const auto& row : kEngineErrors) {
    if (row.kind == kind && (row.code < first || row.code > last)) return false;
  }
  // Both passes held: exactly the codes first..last, each once, all of this kind.
  return true;
}

// Every link-layer exception value has exactly one row.
consteval bool EachLinkValueOnce() {
  // For each exception value from 0 to kIspExceptionCount - 1, counts the link rows that name it.
  for (int value = 0; value < kIspExceptionCount; ++value) {
    std::size_t found = 0;
    for (const auto& row : kEngineErrors) {
      if (row.kind == EngineErrorKind::Link && row.linkValue == value) ++found;
    }
    // Zero rows (a value left out) and two rows (a value repeated) both fail.
    if (found != 1) return false;
  }
  for (const auto& row : kEngineErrors) {
    // Ties the kind to the value both ways: a link row left at -1 fails, and so does a non-link
    // row given a value of 0 or more.
    if ((row.kind == EngineErrorKind::Link) != (row.linkValue >= 0)) return false;
    // Only link rows may carry a link-layer text of their own.
    if (row.commText != nullptr && row.kind != EngineErrorKind::Link) return false;
  }
  // Every value from 0 to kIspExceptionCount - 1 has one link row, and no link fields sit on other
  // rows.
  return true;
}

}  // namespace engine_error_detail

// Each check runs at compile time, and a false result stops the build with the message shown.
static_assert(engine_error_detail::RowsInCodeOrder(), "the rows are in code order, each code once");
// The run is bounded by named codes, so a new Engine code placed after
// KERNEL_ERROR_CALDER_NOT_DETECTED fails this check until the last bound names the new code.
static_assert(engine_error_detail::KindCoversRun(EngineErrorKind::Engine, KERNEL_OK, KERNEL_ERROR_CALDER_NOT_DETECTED),
              "the engine's own codes run from 0 to 20");
// Likewise the kernel status run ends at KERNEL_STATUS_UNSUPPORTED_BAUD_RATE; a code added after
// it must move this bound.
static_assert(engine_error_detail::KindCoversRun(EngineErrorKind::KernelStatus, KERNEL_STATUS_UNSUPPORTED_GROUP,
                                                 KERNEL_STATUS_UNSUPPORTED_BAUD_RATE),
              "the kernel status codes run from 21 to 45");
// The link run's bounds; a new link code also needs its own link-layer value, which the check on
// the last line asks for.
static_assert(engine_error_detail::KindCoversRun(EngineErrorKind::Link, LINK_ERROR_REPLY_TIMEOUT,
                                                 LINK_ERROR_USB_UNKNOWN_ERROR),
              "the link codes run from 46 to 74");
// The S-record run closes the table; its last bound is SREC_BUFFER_TOO_SMALL.
static_assert(engine_error_detail::KindCoversRun(EngineErrorKind::SRecord, SREC_MODE_NOT_SUPPORTED,
                                                 SREC_BUFFER_TOO_SMALL),
              "every S-record value has its row");
// Ties the link rows to the link layer's value count, so adding an exception value there without a
// row here stops the build.
static_assert(engine_error_detail::EachLinkValueOnce(), "every link-layer exception value has exactly one row");
