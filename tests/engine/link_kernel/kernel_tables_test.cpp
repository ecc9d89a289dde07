// The tables behind opening a kernel link: the status word decoding, the
// kernel route per link and chip family, and the link error mapping.

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/kernel_error_code.h"
#include "engine/link/isp_exception.h"
#include "engine/link/kernel_requests.h"
#include "engine/link/kernel_route.h"
#include "engine/link/link_error.h"
#include "engine/link/target_status.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The test expects the manufacturer id from bytes 0-1 and the device id from bytes 2-3, read high
// byte first: 0x00,0x89 gives 0x0089 and 0x88,0x20 gives 0x8820.
TEST(DecodeTargetStatus, DeviceIdsOfAnUnsupportedFlash) {
  ErrorDetails d;
  d.address = 0x1234;  // cleared first
  EXPECT_EQ(DecodeTargetStatus(0x0201, Bytes{0x00, 0x89, 0x88, 0x20, 0x00, 0x00, 0x00, 0x00}, d),
            KERNEL_STATUS_FLASH_NOT_SUPPORTED);
  EXPECT_EQ(d.manufacturerId, 0x0089);
  EXPECT_EQ(d.deviceId, 0x8820);
  EXPECT_EQ(d.deviceId2, 0);
  EXPECT_EQ(d.address, 0u);
}

// One byte buffer serves every case, and each layout reads its fields high byte first from the
// buffer's start. For example, 0x0205 takes the address from bytes 0-3 and the status register
// from byte 4 (0x55). 0x0206 takes two 32-bit details and then byte 8. 0x020A takes the sector
// from bytes 0-1 and the status register from byte 2 (0x33).
TEST(DecodeTargetStatus, EachLayoutReadsItsFields) {
  const Bytes bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  struct Case {
    std::uint16_t word;
    int error;
    ErrorDetails expected;
  };
  // Fields a case does not name stay zero in its expected details, so each case also checks that a
  // layout leaves the other fields at zero; the unknown words 0x0000 and 0x0999 must leave all of
  // them at zero.
  const Case cases[] = {
      {0x0000, KERNEL_ERROR_UNKNOWN, {}},
      {0x0100, KERNEL_STATUS_UNSUPPORTED_GROUP, {}},
      {0x0202, KERNEL_STATUS_VERIFY_FAILED, {.address = 0x11223344, .cause = {}}},
      {0x0205, KERNEL_STATUS_WRITE_FAILED, {.address = 0x11223344, .statusRegister = 0x55, .cause = {}}},
      {0x0206,
       KERNEL_STATUS_WRITE_FAILED_B,
       {.detail1 = 0x11223344, .detail2 = 0x55667788, .statusRegister = 0x99, .cause = {}}},
      {0x0207, KERNEL_STATUS_VPP_RANGE, {.statusRegister = 0x11, .cause = {}}},
      {0x020A, KERNEL_STATUS_ERASE_FAILED, {.statusRegister = 0x33, .sector = 0x1122, .cause = {}}},
      {0x020B, KERNEL_STATUS_NO_SUCH_SECTOR, {.sector = 0x1122, .cause = {}}},
      {0x020E, KERNEL_STATUS_READ_FAILED, {.address = 0x11223344, .cause = {}}},
      {0x0601, KERNEL_STATUS_UNSUPPORTED_BAUD_RATE, {}},
      {0x0999, KERNEL_ERROR_UNKNOWN, {}},
  };
  for (const auto& c : cases) {
    // A fresh ErrorDetails for each case, so fields set by one layout cannot show up in the next.
    ErrorDetails d;
    EXPECT_EQ(DecodeTargetStatus(c.word, bytes, d), c.error) << std::hex << c.word;
    EXPECT_EQ(d.address, c.expected.address) << std::hex << c.word;
    EXPECT_EQ(d.detail1, c.expected.detail1) << std::hex << c.word;
    EXPECT_EQ(d.detail2, c.expected.detail2) << std::hex << c.word;
    EXPECT_EQ(d.statusRegister, c.expected.statusRegister) << std::hex << c.word;
    EXPECT_EQ(d.sector, c.expected.sector) << std::hex << c.word;
  }
}

// Only two of the four address bytes are present: the missing ones read as zero, giving
// 0xABCD0000, and the status register byte past the end reads 0.
TEST(DecodeTargetStatus, MissingDetailBytesReadAsZero) {
  ErrorDetails d;
  EXPECT_EQ(DecodeTargetStatus(0x0204, Bytes{0xAB, 0xCD}, d), KERNEL_STATUS_WRITE_PROTECTED);
  EXPECT_EQ(d.address, 0xABCD0000u);
  EXPECT_EQ(d.statusRegister, 0u);
}

TEST(KernelRoute, TableDecidesImageAndFormat) {
  struct Case {
    int link, chip;
    BootAnswer answer;
    int error;
    KernelImage image;
    int format;
  };
  // Over RS232 an unknown chip family lets the boot answer pick the image (Z gives HarrowU, L
  // gives Calder, no answer gives Bisel). A known family needs its own answer, or else gets that
  // family's not-detected error. USB ignores the answer and routes only Harrow and Calder. Link
  // modes -1 and 2 are both unspecified protocols.
  const Case cases[] = {
      {kLinkRs232, CHIP_FAMILY_UNKNOWN, BootAnswer::Z, KERNEL_OK, KernelImage::HarrowU, 1},
      {kLinkRs232, CHIP_FAMILY_UNKNOWN, BootAnswer::L, KERNEL_OK, KernelImage::Calder, 3},
      {kLinkRs232, CHIP_FAMILY_UNKNOWN, BootAnswer::None, KERNEL_OK, KernelImage::Bisel, 2},
      {kLinkRs232, CHIP_FAMILY_HARROW, BootAnswer::Z, KERNEL_OK, KernelImage::HarrowU, 1},
      {kLinkRs232, CHIP_FAMILY_HARROW, BootAnswer::L, KERNEL_ERROR_HARROW_NOT_DETECTED, {}, 0},
      {kLinkRs232, CHIP_FAMILY_HARROW, BootAnswer::None, KERNEL_ERROR_HARROW_NOT_DETECTED, {}, 0},
      {kLinkRs232, CHIP_FAMILY_BISEL, BootAnswer::None, KERNEL_OK, KernelImage::Bisel, 2},
      {kLinkRs232, CHIP_FAMILY_CALDER, BootAnswer::L, KERNEL_OK, KernelImage::Calder, 3},
      {kLinkRs232, CHIP_FAMILY_CALDER, BootAnswer::Z, KERNEL_ERROR_CALDER_NOT_DETECTED, {}, 0},
      {kLinkUsb, CHIP_FAMILY_HARROW, BootAnswer::None, KERNEL_OK, KernelImage::Harrow, 1},
      {kLinkUsb, CHIP_FAMILY_CALDER, BootAnswer::None, KERNEL_OK, KernelImage::Calder, 3},
      {kLinkUsb, CHIP_FAMILY_UNKNOWN, BootAnswer::None, KERNEL_ERROR_INVALID_KERNEL_TYPE, {}, 0},
      {kLinkUsb, CHIP_FAMILY_BISEL, BootAnswer::None, KERNEL_ERROR_INVALID_KERNEL_TYPE, {}, 0},
      {-1, CHIP_FAMILY_HARROW, BootAnswer::None, KERNEL_ERROR_PROTOCOL_NOT_SPECIFIED, {}, 0},
      {2, CHIP_FAMILY_HARROW, BootAnswer::None, KERNEL_ERROR_PROTOCOL_NOT_SPECIFIED, {}, 0},
  };
  for (const auto& c : cases) {
    auto r = ChooseKernelRoute(c.link, c.chip, c.answer);
    EXPECT_EQ(r.error, c.error) << c.link << "/" << c.chip;
    // Image and format are compared only for routes that succeed.
    if (c.error != 0) continue;
    EXPECT_EQ(r.route.image, c.image) << c.link << "/" << c.chip;
    EXPECT_EQ(r.route.format, c.format) << c.link << "/" << c.chip;
  }
  // RS232 needs the ping for every family but Bisel, while USB does not need it for Harrow.
  EXPECT_TRUE(KernelRouteNeedsPing(kLinkRs232, CHIP_FAMILY_UNKNOWN));
  EXPECT_TRUE(KernelRouteNeedsPing(kLinkRs232, CHIP_FAMILY_HARROW));
  EXPECT_FALSE(KernelRouteNeedsPing(kLinkRs232, CHIP_FAMILY_BISEL));
  EXPECT_TRUE(KernelRouteNeedsPing(kLinkRs232, CHIP_FAMILY_CALDER));
  EXPECT_FALSE(KernelRouteNeedsPing(kLinkUsb, CHIP_FAMILY_HARROW));
}

TEST(KernelImage, NamedByFileAndByTypeNumber) {
  EXPECT_STREQ(KernelImageFileName(KernelImage::Calder), "calderkrnl.s19");
  EXPECT_STREQ(KernelImageFileName(KernelImage::Harrow), "harrowkrnl.s19");
  EXPECT_STREQ(KernelImageFileName(KernelImage::HarrowU), "harrowkrnlu.s19");
  EXPECT_STREQ(KernelImageFileName(KernelImage::Bisel), "biselkrnl.s19");
  // Type numbers 0 to 3 map in this order; the values just outside that range, 4 and -1, give an
  // empty optional rather than an image.
  EXPECT_EQ(KernelImageFromType(0), KernelImage::HarrowU);
  EXPECT_EQ(KernelImageFromType(1), KernelImage::Harrow);
  EXPECT_EQ(KernelImageFromType(2), KernelImage::Bisel);
  EXPECT_EQ(KernelImageFromType(3), KernelImage::Calder);
  EXPECT_FALSE(KernelImageFromType(4).has_value());
  EXPECT_FALSE(KernelImageFromType(-1).has_value());
}

TEST(LinkErrorToMessage, Ranges) {
  // Each listed ISP exception has its own link error. One past the last exception and -1 both fall
  // back to KERNEL_ERROR_UNKNOWN.
  const std::pair<int, int> cases[] = {
      {ISP_SERIAL_BUS_TIMEOUT, LINK_ERROR_REPLY_TIMEOUT},
      {ISP_NAK_DETECTED, LINK_ERROR_NAK_DETECTED},
      {ISP_NO_BOOTLOADER_ACK, LINK_ERROR_NO_BOOTLOADER_ACK},
      {ISP_USB_READ_TIMEOUT, LINK_ERROR_USB_READ_TIMEOUT},
      {ISP_USB_WRITE_TIMEOUT, LINK_ERROR_USB_WRITE_TIMEOUT},
      {ISP_USB_RADIO_NOT_DETECTED, LINK_ERROR_USB_RADIO_NOT_DETECTED},
      {ISP_USB_INTERFACE_NOT_AVAILABLE, LINK_ERROR_USB_INTERFACE_NOT_AVAILABLE},
      {ISP_USB_UNKNOWN_ERROR, LINK_ERROR_USB_UNKNOWN_ERROR},
      {kIspExceptionCount, KERNEL_ERROR_UNKNOWN},
      {-1, KERNEL_ERROR_UNKNOWN},
  };
  for (auto [link, message] : cases) EXPECT_EQ(LinkErrorToMessage(link), message) << link;
}

TEST(SpeedSwitchRequest, CodeByWorkingRate) {
  // Four bytes with the rate code last: 2 for 460800, 1 for 230400, and 0 for 115200 as well as
  // for 57600, a rate with no code of its own.
  EXPECT_EQ(SpeedSwitchRequest(460800), (Bytes{0x05, 0x00, 0x00, 0x02}));
  EXPECT_EQ(SpeedSwitchRequest(230400), (Bytes{0x05, 0x00, 0x00, 0x01}));
  EXPECT_EQ(SpeedSwitchRequest(115200), (Bytes{0x05, 0x00, 0x00, 0x00}));
  EXPECT_EQ(SpeedSwitchRequest(57600), (Bytes{0x05, 0x00, 0x00, 0x00}));
}

}  // namespace
