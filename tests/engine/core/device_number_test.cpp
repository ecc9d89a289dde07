/*
 * Checks how device numbers print as names, which numbers count as USB or serial, and that
 * thread-message codes keep fixed values and unique names. The name rows show the layout: 0 to 126
 * are USB, 127 to 145 are COM1 to COM19 (COM number = device − 126), 146 is Smartphone and −3 is
 * Device Independent. Every other value prints as UnknownDevice.
 */
#include "engine/core/device_number.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/messages.h"

namespace {

struct NameCase {
  DeviceNumber device;
  const char* name;
};

TEST(DeviceNumber, PrintedNames) {
  // Each range's first and last number is paired with the numbers just past its edges and both
  // 32-bit extremes. For example, 145 − 126 gives COM19, and 147 falls out of every range.
  const NameCase cases[] = {
      {0, "USB0"},
      {3, "USB3"},
      {126, "USB126"},
      {127, "COM1"},
      {128, "COM2"},
      {145, "COM19"},
      {146, "Smartphone"},
      {-3, "Device Independent"},
      {147, "UnknownDevice"},
      {-2, "UnknownDevice"},
      {-1, "UnknownDevice"},
      {-4, "UnknownDevice"},
      {0x7FFFFFFF, "UnknownDevice"},
      {static_cast<DeviceNumber>(0x80000000u), "UnknownDevice"},
  };
  for (const auto& c : cases) {
    // Streaming the device number names the failing row.
    EXPECT_EQ(GetDeviceName(c.device), c.name) << "device " << c.device;
  }
}

TEST(DeviceNumber, Classification) {
  EXPECT_TRUE(IsUsbDevice(0));
  EXPECT_TRUE(IsUsbDevice(126));
  EXPECT_FALSE(IsUsbDevice(127));
  EXPECT_FALSE(IsUsbDevice(DEVICE_UNASSIGNED));
  EXPECT_TRUE(IsSerialDevice(127));
  EXPECT_TRUE(IsSerialDevice(145));
  EXPECT_FALSE(IsSerialDevice(DEVICE_SMARTPHONE));
  // The slot count is one past the smartphone slot, so arrays sized by it can be indexed by
  // DEVICE_SMARTPHONE.
  EXPECT_EQ(DEVICE_SLOT_COUNT, DEVICE_SMARTPHONE + 1);
}

TEST(ThreadMessages, EveryNumberOfTheBlockHasOneNameExceptTheGap) {
  std::set<std::string> names;
  // Walks the block inclusive of both ends. The one code without a name, WM_APP + 0xAC, must
  // return an empty string.
  for (std::uint32_t n = WM_FIRST_THREAD_MESSAGE; n <= WM_LAST_THREAD_MESSAGE; ++n) {
    const std::string name = GetMessageName(n);
    if (n == WM_APP + 0xAC) {
      EXPECT_TRUE(name.empty());
      continue;
    }
    EXPECT_FALSE(name.empty()) << std::hex << n;
    // insert's second member is false for a duplicate, which catches two codes sharing a name.
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
  }
  // 74 unique names plus the one unnamed code means the block spans 75 codes.
  EXPECT_EQ(names.size(), 74u);
  // The codes just outside the block must get no name, so the lookup stops at both bounds.
  EXPECT_STREQ(GetMessageName(WM_FIRST_THREAD_MESSAGE - 1), "");
  EXPECT_STREQ(GetMessageName(WM_LAST_THREAD_MESSAGE + 1), "");
}

// Pins exact values of codes that other parts depend on. The last three checks show GetMessageName
// also names codes such as 0x464 and 0x800B.
TEST(ThreadMessages, NumbersThatOtherPartsRelyOn) {
  EXPECT_EQ(WM_FLASH, 0x8064u);
  EXPECT_EQ(WM_QUEUE_JOB, 0x8075u);
  EXPECT_EQ(WM_PROMPT_REPLY, 0x8077u);
  EXPECT_EQ(WM_QUIT_THREAD, 0x8081u);
  EXPECT_EQ(WM_LOG_LINE, 0x8082u);
  EXPECT_EQ(WM_RAM_DUMP, 0x808Du);
  EXPECT_EQ(WM_DEVICE_STATUS, 0x809Bu);
  EXPECT_EQ(WM_FLASHPACK_EXTRACT_ADD_FLASH, 0x80A2u);
  EXPECT_EQ(WM_RALIX_FLASH_FILE, 0x80ABu);
  EXPECT_EQ(WM_RALIX_DISCONNECT, 0x80ADu);
  EXPECT_EQ(WM_RALIX_PROGRESS, 0x80AEu);
  EXPECT_EQ(WM_USB_DEVICE_EVENT, 0x800Bu);
  EXPECT_EQ(WM_RALIX_PERCENT, 0x464u);
  EXPECT_STREQ(GetMessageName(0x800B), "WM_USB_DEVICE_EVENT");
  EXPECT_STREQ(GetMessageName(0x464), "WM_RALIX_PERCENT");
  EXPECT_STREQ(GetMessageName(0x8097), "WM_JOB_FINISHED");
}

}  // namespace
