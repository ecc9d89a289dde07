// The per-device objects and the kernel buffers they hold.

#include <gtest/gtest.h>

#include "engine/core/buffer_registry.h"
#include "engine/processing/device_objects.h"
#include "shell_stand_in.h"

using namespace test_support;

namespace {

// The registry's reference counts track who holds the Harrow kernel buffer. After the first
// PrepareKernel, the slots and the kernel object each hold it, giving 2. Clearing the slots leaves
// only the object's hold, giving 1. Preparing again with the new slots drops the old buffer to 0,
// and the new buffer is held twice.
TEST(DeviceObjects, ANewSetUpTakesTheNewKernelsAndLetsTheOldOnesGo) {
  TempFolder folder;
  WriteKernelFiles(folder, 1024);
  CKernelImageSlots first;
  ASSERT_EQ(first.Load(folder.Path().string()), "");
  const std::uint8_t* oldHarrow = first[KernelImage::Harrow].buffer;

  CDeviceObjects objects;
  CJobOptions options;
  CKernel* kernel = objects.PrepareKernel(options, 130, first);
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(GetBufferRegistry().ReferenceCount(oldHarrow), 2);
  EXPECT_EQ(kernel->GetKernelImage(1).image, oldHarrow);  // type 1: harrowkrnl

  WriteKernelFiles(folder, 2048);
  CKernelImageSlots second;
  ASSERT_EQ(second.Load(folder.Path().string()), "");
  first.Clear();  // the core thread has moved on; the object still holds the old kernel
  EXPECT_EQ(GetBufferRegistry().ReferenceCount(oldHarrow), 1);

  // The same pointer comes back, so for device 130 PrepareKernel reuses its kernel object and only
  // swaps in the images of the slots it is given.
  EXPECT_EQ(objects.PrepareKernel(options, 130, second), kernel) << "the object is kept";
  EXPECT_EQ(GetBufferRegistry().ReferenceCount(oldHarrow), 0);
  EXPECT_EQ(kernel->GetKernelImage(1).image, second[KernelImage::Harrow].buffer);
  EXPECT_EQ(kernel->GetKernelImage(1).length, 2048u);
  EXPECT_EQ(GetBufferRegistry().ReferenceCount(second[KernelImage::Harrow].buffer), 2);
}

// MakeKernelSettings fills the record from the options alone. The device number 12 becomes both
// device and usbDeviceId. Serial port option 4 comes out as comPort 5. Data rate option 1 comes
// out as 230400. The processor name "CALDER" selects the chip family.
TEST(DeviceObjects, SettingsComeFromTheJobsOptions) {
  CJobOptions options;
  options.SetIntParam(OPTION_COMM_PROTOCOL, 1);
  options.SetIntParam(OPTION_SERIAL_PORT, 4);
  options.SetIntParam(OPTION_DATA_RATE, 1);
  SectorList list;
  list.processorName = "CALDER";
  options.SetSectorList(list);
  CKernelImageSlots kernels;
  const KernelSettingsRecord record = MakeKernelSettings(options, 12, kernels);
  EXPECT_EQ(record.device, 12);
  EXPECT_EQ(record.linkMode, 1);
  EXPECT_EQ(record.usbDeviceId, 12);
  EXPECT_EQ(record.comPort, 5);
  EXPECT_EQ(record.baudRate, 230400);
  EXPECT_EQ(record.chipFamily, CHIP_FAMILY_CALDER);
  // A callback is set even though the options supply none and the slots are empty.
  EXPECT_TRUE(static_cast<bool>(record.callback));
}

}  // namespace
