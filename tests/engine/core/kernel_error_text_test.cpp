/*
 * Tests how GetKernelErrorText turns an ErrorRecord's error code and detail fields into the text a
 * user sees, and how GetErrorReason adds the record's cause to that text. WithCode gives every
 * record the same device and detail values, so each expected string shows which detail fields that
 * code's text reads. The tests cover every code that has a text, codes that fall back to
 * "Undefined Error Code : N", a null record, zeroed details, the widest values, and a cause being
 * added or left out.
 */
#include "engine/core/kernel_error_text.h"

#include <gtest/gtest.h>

#include "engine/core/device_event.h"

#include "engine/core/error_record.h"
#include "engine/core/kernel_error_code.h"
#include "engine/images/srecord_error.h"

namespace {

// Builds one record that every case shares, with a distinct value in each detail slot so a text
// shows which slot it reads. Device 130 shows up in the busy text, 0x0001F000 in the address
// texts, 0x8C in the status-register texts and 17 in the sector texts. 0x89, 0x8817, 0x2201 and
// 0x0F form the unsupported-flash IDs, 5 and 6 fill the RAM range and read counts, and the cause
// is left empty.
ErrorRecord WithCode(std::int32_t code) {
  ErrorRecord record;
  record.device = 130;
  record.eventCode = EVENT_FLASH_FAILED;
  record.errorCode = code;
  // The printed widths come from the format, not the values: 0x89 prints as 0x0089 and 0x0F as
  // 0x000F, while the address prints as 0x0001F000 in most texts but as 0x1F000 in the
  // out-of-range text.
  record.details = ErrorDetails{0x0001F000, 5, 6, 0x8C, 17, 0x89, 0x8817, 0x2201, 0x0F, {}};
  return record;
}

// Only the code changes from case to case, so a wrong field or width in one text fails only that
// case.
TEST(KernelErrorText, TextsAndTheirValues) {
  struct Case {
    std::int32_t code;
    const char* text;
  } cases[] = {
      {KERNEL_ERROR_UNKNOWN, "Unknown CKernel error!"},
      {KERNEL_ERROR_RALIX, "Ralix Error - See log file for output"},
      {KERNEL_ERROR_BUSY, "The CKernel object is busy for device ID 130"},
      {KERNEL_ERROR_NO_ERROR_DETAILS, "Unable to get kernel error details"},
      {KERNEL_ERROR_HARROW_NOT_DETECTED, "RS232 capable phone not detected"},
      {KERNEL_ERROR_CALDER_NOT_DETECTED, "RS232 capable phone not detected"},
      {KERNEL_STATUS_FLASH_NOT_SUPPORTED, "Flash device not supported: ManID 0x0089, DevID 0x8817, 0x2201, 0x000F"},
      {KERNEL_STATUS_VERIFY_FAILED, "Verification failed while programming address 0x0001F000"},
      {KERNEL_STATUS_VERIFY_FAILED_B, "Verification failed while programming address 0x0001F000"},
      {KERNEL_STATUS_WRITE_PROTECTED, "Device protect error while programming address 0x0001F000"},
      {KERNEL_STATUS_WRITE_FAILED, "Write flash failed while programming address 0x0001F000"},
      {KERNEL_STATUS_WRITE_FAILED_B, "Write flash failed while programming address 0x0001F000"},
      {KERNEL_STATUS_VPP_RANGE, "Vpp Range Error, Status register read 0x8C"},
      {KERNEL_STATUS_ERASE_PROTECTED, "Device protect error while erasing sector 17"},
      {KERNEL_STATUS_BAD_COMMAND_SEQUENCE, "An invalid comand sequence was sent to the kernel"},
      {KERNEL_STATUS_ERASE_FAILED, "Erase failed on sector 17"},
      {KERNEL_STATUS_NO_SUCH_SECTOR, "Sector 17 does not exist"},
      {KERNEL_STATUS_LOCKED_REGISTER, "Locked register program aborted, Status register read 0x8C"},
      {KERNEL_STATUS_NOT_SECTOR_BOUNDARY, "Invalid address : 0x0001F000 is not on a sector boundary"},
      {KERNEL_STATUS_READ_FAILED, "Read flash error at address 0x0001F000"},
      {KERNEL_STATUS_UNSUPPORTED_BAUD_RATE, "Unsupported BAUD rate"},
      {LINK_ERROR_REPLY_TIMEOUT, "Serial bus reply timeout"},
      {LINK_ERROR_ACK_TIMEOUT, "Timeout waiting for ACK/NAK from target device"},
      {LINK_ERROR_USB_UNKNOWN_ERROR, "Unknown USB error"},
      {RAM_DUMP_UNEXPECTED_REPLY, "RAM dump refused: the radio declined to tell its RAM regions"},
      {RAM_DUMP_BAD_REPLY, "RAM dump failed: the radio's answer about its RAM regions was not understood"},
      {RAM_DUMP_BAD_READ, "RAM dump read failed: no valid data from the radio for RAM 0x00000005 to 0x00000006"},
      {ORVIX_LIBRARY_FAILURE, "Orvix failure"},
      {NO_FLASHPACK_ALLOCATION, "No allocation for FLASHPACK in .qlp file"},
      {THEME_PACK_REFUSED,
       "For this product, ThemePacks cannot be added with the FlashPack Manager. Please close "
       "FlashPack Manager and drag/drop the files onto the main Quillon window instead"},
      {ADDRESS_OUT_OF_RANGE, "Address 0x1F000 out of range for the selected product"},
      {KERNEL_ERROR_READ_REPLY_SHORT,
       "Read reply incomplete: the radio sent 6 of the 5 bytes asked at address 0x0001F000"},
      {KERNEL_ERROR_READ_REFUSED,
       "Unknown CKernel error! The radio refused the read at address 0x0001F000 with status word 0x0005"},
      {KERNEL_ERROR_SMART_BUFFER_TOO_SMALL,
       "Unable to get the kernel free buffer space: the radio's smart flash buffer holds 5 bytes, streaming "
       "needs more than 131072"},
      {KERNEL_ERROR_READ_REPLY_UNMATCHED,
       "Read reply for another address: the radio's replies to the read at address 0x0001F000 named 0x00000005"},
      {SREC_MODE_NOT_SUPPORTED, "File mode not supported"},
      {SREC_INVALID_CHECKSUM, "Invalid checksum detected"},
      {SREC_BUFFER_TOO_SMALL, "Insufficient buffer size"},
  };
  // Streaming c.code into the failure message names the case, because the table carries no name
  // column.
  for (const auto& c : cases) {
    const ErrorRecord record = WithCode(c.code);
    EXPECT_EQ(GetKernelErrorText(&record), c.text) << c.code;
  }
}

// Each number here, including KERNEL_OK, the cancel code, -1 and 1000, has no text, so the result
// is the fallback followed by the decimal code; -1 gives "Undefined Error Code : -1".
TEST(KernelErrorText, CodesWithoutText) {
  const std::int32_t codes[] = {KERNEL_OK, KERNEL_ERROR_CANCELLED, 92, 99, 104, 199, 215, -1, 1000};
  for (std::int32_t code : codes) {
    const ErrorRecord record = WithCode(code);
    EXPECT_EQ(GetKernelErrorText(&record), "Undefined Error Code : " + std::to_string(code));
  }
}

// A null record gives an empty string rather than the fallback text. MakeErrorRecord with null
// details gives a record whose detail fields are all zero, so the padded formats print 0x00000000
// and 0x0000 and the sector prints as 0.
TEST(KernelErrorText, NullRecordAndZeroDetails) {
  EXPECT_EQ(GetKernelErrorText(nullptr), "");
  auto record = MakeErrorRecord(127, EVENT_FLASH_FAILED, KERNEL_STATUS_VERIFY_FAILED, nullptr);
  EXPECT_EQ(GetKernelErrorText(record.get()), "Verification failed while programming address 0x00000000");
  record->errorCode = KERNEL_STATUS_FLASH_NOT_SUPPORTED;
  EXPECT_EQ(GetKernelErrorText(record.get()), "Flash device not supported: ManID 0x0000, DevID 0x0000, 0x0000, 0x0000");
  record->errorCode = KERNEL_STATUS_ERASE_FAILED;
  EXPECT_EQ(GetKernelErrorText(record.get()), "Erase failed on sector 0");
}

// Extreme values fit the texts' widths.
TEST(KernelErrorText, WidestValues) {
  // These checks reuse the shared record and change one field at a time.
  ErrorRecord record = WithCode(KERNEL_ERROR_BUSY);
  // The minimum int32 is written as -2147483647 - 1 because the literal 2147483648 does not fit in
  // an int, so negating it would not give an int32 value.
  record.device = -2147483647 - 1;
  EXPECT_EQ(GetKernelErrorText(&record), "The CKernel object is busy for device ID -2147483648");
  record.errorCode = KERNEL_STATUS_VPP_RANGE;
  // 0x8C printed as two digits earlier, while 0xFFFFFFFF prints all eight digits, so the status
  // format widens to fit the value.
  record.details.statusRegister = 0xFFFFFFFF;
  EXPECT_EQ(GetKernelErrorText(&record), "Vpp Range Error, Status register read 0xFFFFFFFF");
  record.errorCode = KERNEL_STATUS_NO_SUCH_SECTOR;
  // 0xFFFF, the largest sector value used here, prints in decimal as 65535.
  record.details.sector = 0xFFFF;
  EXPECT_EQ(GetKernelErrorText(&record), "Sector 65535 does not exist");
}

// The reason a user acts on: the code's text, and the cause when the
// record names one; the code's text alone stays as it is.
TEST(KernelErrorText, TheReasonAddsTheCauseToTheCodesText) {
  // GetErrorReason adds ": " and the cause only when the cause is not empty, and
  // GetKernelErrorText ignores the cause either way. A null record gives an empty reason.
  ErrorRecord record = WithCode(SREC_OPEN_ERROR);
  EXPECT_EQ(GetErrorReason(&record), "Error opening file");
  record.details.cause = "/images/gone.s19";
  EXPECT_EQ(GetErrorReason(&record), "Error opening file: /images/gone.s19");
  EXPECT_EQ(GetKernelErrorText(&record), "Error opening file");
  EXPECT_EQ(GetErrorReason(nullptr), "");
}

}  // namespace
