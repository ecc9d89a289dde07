/*
 * Tests CJobOptions, an option store addressed by integer ids. Setting OPTION_DATA_RATE or
 * OPTION_DATA_RATE_DIVISOR stores an index and derives OPTION_BAUD_RATE or OPTION_DIVISOR_VALUE
 * from a three-entry table. SetIntParam refuses indices outside 0 to 2, and SetAllParams replaces
 * them. OPTION_SERIAL_PORT is zero-based and produces the read-only serial device path. Copies
 * carry the sector list and strings, rebuild the baud rate from the index, and stay consistent
 * while another thread writes the source.
 */
#include "engine/core/job_options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/app_settings.h"

namespace {

TEST(JobOptions, DataRateSetsTheBaudRateAndCopiesRecomputeIt) {
  CJobOptions options;
  // A new object reports 115200 before any index is set.
  EXPECT_EQ(options.GetIntParam(OPTION_BAUD_RATE), 115200);
  // Index 2 selects 460800 from the table.
  ASSERT_TRUE(options.SetIntParam(OPTION_DATA_RATE, 2));
  EXPECT_EQ(options.GetIntParam(OPTION_BAUD_RATE), 460800);
  // Writing the baud rate directly overrides the derived value but leaves the index at 2.
  options.SetIntParam(OPTION_BAUD_RATE, 57600);
  EXPECT_EQ(options.GetIntParam(OPTION_BAUD_RATE), 57600);
  EXPECT_EQ(options.GetIntParam(OPTION_DATA_RATE), 2);

  // Copy construction and assignment both rebuild the baud rate from the index, so the 57600
  // override is dropped and 460800 returns.
  CJobOptions copy(options);
  EXPECT_EQ(copy.GetIntParam(OPTION_BAUD_RATE), 460800);
  CJobOptions assigned;
  assigned = options;
  EXPECT_EQ(assigned.GetIntParam(OPTION_BAUD_RATE), 460800);
}

// Indices from the configuration file never index a table unchecked.
TEST(JobOptions, OutOfRangeIndicesKeepTheDefault) {
  // Values just past each end of 0 to 2, a large value, and both int extremes.
  for (int bad : {-1, 3, 4, 1000, -2147483647 - 1, 2147483647}) {
    CJobOptions options;
    options.SetIntParam(OPTION_DATA_RATE, 1);
    options.SetIntParam(OPTION_DATA_RATE_DIVISOR, 2);
    // A refused index returns false and puts the option back to its default, not to the 1 and 2
    // set just above. The derived values follow: baud 115200 and divisor 1.
    EXPECT_FALSE(options.SetIntParam(OPTION_DATA_RATE, bad)) << bad;
    EXPECT_FALSE(options.SetIntParam(OPTION_DATA_RATE_DIVISOR, bad)) << bad;
    EXPECT_EQ(options.GetIntParam(OPTION_DATA_RATE), kDefaultDataRateIndex);
    EXPECT_EQ(options.GetIntParam(OPTION_BAUD_RATE), 115200);
    EXPECT_EQ(options.GetIntParam(OPTION_DATA_RATE_DIVISOR), kDefaultDivisorIndex);
    EXPECT_EQ(options.GetIntParam(OPTION_DIVISOR_VALUE), 1);

    JobOptionValues values = DefaultJobOptionValues();
    values.dataRate = bad;
    values.dataRateDivisor = bad;
    // SetAllParams takes a bad index as 0 and derives 115200 and divisor 1 from it.
    options.SetAllParams(values);
    EXPECT_EQ(options.GetIntParam(OPTION_DATA_RATE), 0);
    EXPECT_EQ(options.GetIntParam(OPTION_BAUD_RATE), 115200);
    EXPECT_EQ(options.GetIntParam(OPTION_DIVISOR_VALUE), 1);
  }
}

TEST(JobOptions, TablesByIndex) {
  CJobOptions options;
  // Index i selects bauds[i] and divisors[i]; for example, index 1 gives 230400 and 2.
  const int bauds[] = {115200, 230400, 460800};
  const int divisors[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(options.SetIntParam(OPTION_DATA_RATE, i));
    EXPECT_EQ(options.GetIntParam(OPTION_BAUD_RATE), bauds[i]);
    EXPECT_TRUE(options.SetIntParam(OPTION_DATA_RATE_DIVISOR, i));
    EXPECT_EQ(options.GetIntParam(OPTION_DIVISOR_VALUE), divisors[i]);
  }
}

TEST(JobOptions, SerialPortNameAndDevicePath) {
  CJobOptions options;
  options.SetIntParam(OPTION_SERIAL_PORT, 0);
  // The path holds the port number plus one: port 0 gives COM1 and port 18 gives COM19.
  EXPECT_EQ(options.GetStringParam(OPTION_SERIAL_DEVICE_PATH), "\\\\.\\COM1");
  options.SetIntParam(OPTION_SERIAL_PORT, 18);
  EXPECT_EQ(options.GetStringParam(OPTION_SERIAL_DEVICE_PATH), "\\\\.\\COM19");
  EXPECT_EQ(options.GetIntParam(OPTION_SERIAL_PORT), 18);
  options.SetIntParam(OPTION_SERIAL_PORT, 2147483647);  // no overflow
  // INT_MAX plus one shows as 2147483648, so the sum is formed without wrapping negative.
  EXPECT_EQ(options.GetStringParam(OPTION_SERIAL_DEVICE_PATH), "\\\\.\\COM2147483648");
}

TEST(JobOptions, ReadOnlyAndUnknownIds) {
  CJobOptions options;
  // Integer writes are refused for the derived and string ids, and for ids outside the table such
  // as 22 and −1.
  for (int id : std::initializer_list<int>{OPTION_SERIAL_DEVICE_PATH, OPTION_DIVISOR_VALUE, OPTION_PRODUCT_FILE,
                                           OPTION_PRODUCT_TAG, OPTION_SERVER, 22, -1}) {
    EXPECT_FALSE(options.SetIntParam(id, 9)) << id;
  }
  // Reading an unknown id, or a string id as an integer, gives 0 rather than failing.
  EXPECT_EQ(options.GetIntParam(22), 0);
  EXPECT_EQ(options.GetIntParam(OPTION_PRODUCT_FILE), 0);
  std::string out = "x";
  // A failed string read clears the output string rather than leaving the old text.
  EXPECT_FALSE(options.GetStringParam(0, out));
  EXPECT_TRUE(out.empty());
  // The device path refuses writes through the string setter too, and 11 is not a string id.
  EXPECT_FALSE(options.SetStringParam(OPTION_SERIAL_DEVICE_PATH, "/dev/x"));
  EXPECT_FALSE(options.SetStringParam(11, "x"));
}

TEST(JobOptions, EveryIntegerOptionByIdRoundTrips) {
  CJobOptions options;
  const int ids[] = {0, 1, 5, 8, 9, 10, 11, 15, 16, 17, 18, 19, 20, 21};
  // Each id is written as 100 plus the id, so a stored value identifies the id it went to.
  for (int id : ids) ASSERT_TRUE(options.SetIntParam(id, 100 + id)) << id;
  for (int id : ids) EXPECT_EQ(options.GetIntParam(id), 100 + id) << id;
  for (int id : {12, 13, 14}) ASSERT_TRUE(options.SetStringParam(id, "s" + std::to_string(id)));
  for (int id : {12, 13, 14}) EXPECT_EQ(options.GetStringParam(id), "s" + std::to_string(id));

  JobOptionValues values = options.CopyParams();
  // productFilter holds 121 from id 21, and enableSmartFlashing holds 120 from id 20.
  EXPECT_EQ(values.productFilter, 121);
  EXPECT_EQ(values.enableSmartFlashing, 120);
  EXPECT_EQ(values.server, "s14");
  CJobOptions other;
  other.SetAllParams(values);
  EXPECT_EQ(other.CopyParams(), values);
  // SetAllParams also derives the device path: id 1 held 101 as the serial port, so the path ends
  // in COM102.
  EXPECT_EQ(other.GetStringParam(OPTION_SERIAL_DEVICE_PATH), "\\\\.\\COM102");
}

TEST(JobOptions, CopyCarriesSectorListAndNames) {
  CJobOptions options;
  SectorList sectors;
  sectors.sectors = {{0x10000, 0x8000, "CODE", 1}, {0x18000, 0x8000, "DATA", 0}};
  sectors.magicKeyPartition = "ALWAYS";
  sectors.processorName = "CALDER";
  options.SetSectorList(sectors);
  options.SetStringParam(OPTION_PRODUCT_TAG, "Vexa_Series");
  CJobOptions copy(options);
  // Sector entries and names compare by value, so equality means everything was copied.
  EXPECT_EQ(copy.GetSectorList(), sectors);
  EXPECT_EQ(copy.GetStringParam(OPTION_PRODUCT_TAG), "Vexa_Series");
  // The member ChipFamilyFromName reads the sector list's processor name, CALDER here.
  EXPECT_EQ(copy.ChipFamilyFromName(), CHIP_FAMILY_CALDER);
  // The copy is independent.
  options.SetSectorList({});
  // Clearing the original's list leaves the copy's list unchanged.
  EXPECT_EQ(copy.GetSectorList(), sectors);
  CJobOptions& same = copy;
  copy = same;  // self-assignment keeps everything (and takes the lock once)
  EXPECT_EQ(copy.GetSectorList(), sectors);
}

TEST(JobOptions, ChipFamilies) {
  // Names match exactly: lower case or a trailing space gives 0, as does an empty name.
  EXPECT_EQ(ChipFamilyFromName("CALDER"), 3);
  EXPECT_EQ(ChipFamilyFromName("HARROW"), 1);
  EXPECT_EQ(ChipFamilyFromName("BISEL"), 2);
  EXPECT_EQ(ChipFamilyFromName(""), 0);
  EXPECT_EQ(ChipFamilyFromName("calder"), 0);
  EXPECT_EQ(ChipFamilyFromName("CALDER "), 0);
  // A new object with no sector list set gives family 0.
  EXPECT_EQ(CJobOptions().ChipFamilyFromName(), 0);
}

TEST(JobOptions, Defaults) {
  const JobOptionValues d = DefaultJobOptionValues();
  // Pins each default so any change to one fails here.
  EXPECT_EQ(d.commProtocol, 1);
  EXPECT_EQ(d.remotePort, 4000);
  EXPECT_EQ(d.autoEraseFlash, 1);
  EXPECT_EQ(d.alwaysOnTop, 1);
  EXPECT_EQ(d.enableSmartFlashing, 1);
  EXPECT_EQ(d.productFile, "Quor_Plover.qlp");
  EXPECT_EQ(d.productTag, "Vexa_Series");
}

// Copies taken while another thread writes are never torn: the data-rate
// index and the baud rate of a copy always belong together.
TEST(JobOptions, CopyWhileWritingIsConsistent) {
  // The source is a CAppSettings, and CJobOptions is constructed from it below.
  CAppSettings shared;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) {
      shared.SetIntParam(OPTION_DATA_RATE, i % 3);
      SectorList list;
      // The list size cycles 0 to 6, so each write changes the sector list as well as the rate.
      list.sectors.assign(static_cast<std::size_t>(i % 7), SectorEntry{1, 2, "CODE", 1});
      shared.SetSectorList(list);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // The copy's baud rate must be the table entry for the copy's own index. A copy that took its
    // index from one write and its baud rate from another would fail.
    CJobOptions copy(shared);
    const int index = copy.GetIntParam(OPTION_DATA_RATE);
    EXPECT_EQ(static_cast<std::uint32_t>(copy.GetIntParam(OPTION_BAUD_RATE)), kDataRateTable[index]);
  }
  // Setting stop ends the writer's loop so join returns.
  stop = true;
  writer.join();
}

}  // namespace
