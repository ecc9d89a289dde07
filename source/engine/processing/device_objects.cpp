/*
 * Builds and keeps the objects that do device work: a kernel and a flashpack object per device
 * slot, and one Orvix object for all devices, each set up from the job's options and the current
 * kernel images. Every object holds registry references on the kernel buffers it was last set up
 * with. A successful re-setup takes fresh references and releases the old ones, while a failed one
 * drops the fresh ones, logs a fatal error and posts an error prompt. Device numbers outside the
 * slot range get no kernel or flashpack object.
 */
#include "engine/processing/device_objects.h"

#include <cstdio>
#include <string>

#include "engine/core/buffer_registry.h"
#include "engine/core/log_line.h"
#include "engine/core/messages.h"
#include "engine/core/on_device_event.h"
#include "engine/core/post_target.h"
#include "engine/core/prompt_kind_table.h"
#include "engine/core/prompt_request.h"

namespace {

// Device numbers index the slot arrays, so -1 or DEVICE_SLOT_COUNT itself gives false.
bool IsSlotDevice(DeviceNumber device) { return device >= 0 && device < DEVICE_SLOT_COUNT; }

void ReleaseKernels(std::array<std::uint8_t*, kKernelImageCount>& held) {
  // Each entry is set to null after its release, so the array no longer names a buffer it gave up.
  for (auto*& buffer : held) {
    GetBufferRegistry().Release(buffer);
    buffer = nullptr;
  }
}

// Takes one registry reference per kKernelImages row, stored at that image's index; the caller
// owns them and must hand them back through ReleaseKernels.
std::array<std::uint8_t*, kKernelImageCount> ReferenceKernels(const CKernelImageSlots& kernels) {
  std::array<std::uint8_t*, kKernelImageCount> held{};
  for (const auto& row : kKernelImages) {
    std::uint8_t*& buffer = held[KernelImageIndex(row.image)];
    buffer = kernels[row.image].buffer;
    GetBufferRegistry().AddRef(buffer);
  }
  return held;
}

KernelImageSlot SlotOf(const CKernelImageSlots& kernels, KernelImage image) {
  const KernelSlot& slot = kernels[image];
  return KernelImageSlot{slot.buffer, slot.length, slot.entryAddress};
}

void ReportSetUpFailure(const char* objectName, DeviceNumber device) {
  char line[96];
  // snprintf cuts the line to fit the 96-byte buffer rather than overrunning it.
  std::snprintf(line, sizeof line, "Error> Fatal error setting up %s object for device %d", objectName, device);
  PostLogLine(line);
  auto prompt = std::make_unique<PromptRequest>();
  prompt->kind = PROMPT_ERROR;
  prompt->replyTarget = PT_CORE;
  // No reply is asked for, so the core thread does not wait on the user.
  prompt->wantReply = 0;
  PostToTarget<WM_USER_PROMPT>(PT_USER_IO, std::move(prompt));
}

}  // namespace

KernelSettingsRecord MakeKernelSettings(const CJobOptions& options, DeviceNumber device,
                                        const CKernelImageSlots& kernels) {
  KernelSettingsRecord record;
  record.device = device;
  record.linkMode = options.GetIntParam(OPTION_COMM_PROTOCOL);
  record.chipFamily = options.ChipFamilyFromName();
  record.usbDeviceId = static_cast<std::uint16_t>(device);
  record.baudRate = options.GetIntParam(OPTION_BAUD_RATE);
  record.baudDivisor = options.GetIntParam(OPTION_DIVISOR_VALUE);
  // The serial-port option is counted from zero and the port from one: option 0 gives comPort 1.
  record.comPort = options.GetIntParam(OPTION_SERIAL_PORT) + 1;
  for (const auto& row : kKernelImages) record.images[row.image] = SlotOf(kernels, row.image);
  record.callback = &OnDeviceEvent;
  return record;
}

CDeviceObjects::~CDeviceObjects() {
  // Objects go before their buffers are released, so nothing still uses a kernel image when its
  // reference is dropped.
  orvix_.reset();
  GetBufferRegistry().Release(orvixKernel_);
  for (auto& held : flashpacks_) {
    held.object.reset();
    ReleaseKernels(held.kernels);
  }
  for (auto& held : kernels_) {
    held.object.reset();
    ReleaseKernels(held.kernels);
  }
}

template <class T>
T* CDeviceObjects::Prepare(Held<T>& held, const CJobOptions& options, DeviceNumber device,
                           const CKernelImageSlots& kernels, const char* objectName) {
  const KernelSettingsRecord record = MakeKernelSettings(options, device, kernels);
  // References are taken before the outcome is known and released again on failure, so each path
  // leaves exactly one set held.
  auto fresh = ReferenceKernels(kernels);
  if (!held.object) {
    // The first use builds the object from the record and keeps the fresh references without a
    // separate load.
    held.object = std::make_unique<T>(record);
    held.kernels = fresh;
    return held.object.get();
  }
  if (held.object->LoadDeviceSettings(record) == KERNEL_OK) {
    // The object now uses the new kernels; the old ones may go.
    ReleaseKernels(held.kernels);
    held.kernels = fresh;
  } else {
    // On failure the object keeps its earlier kernels and is still returned, so the caller gets
    // the object as it stood before.
    ReleaseKernels(fresh);
    ReportSetUpFailure(objectName, device);
  }
  return held.object.get();
}

CKernel* CDeviceObjects::PrepareKernel(const CJobOptions& options, DeviceNumber device,
                                       const CKernelImageSlots& kernels) {
  if (!IsSlotDevice(device)) return nullptr;
  return Prepare(kernels_[device], options, device, kernels, "CKernel");
}

CFlashpack* CDeviceObjects::PrepareFlashpack(const CJobOptions& options, DeviceNumber device,
                                             const CKernelImageSlots& kernels) {
  if (!IsSlotDevice(device)) return nullptr;
  return Prepare(flashpacks_[device], options, device, kernels, "CFlashpack");
}

COrvix* CDeviceObjects::PrepareOrvix(const CJobOptions& options, DeviceNumber device,
                                     const CKernelImageSlots& kernels) {
  // One object serves every device; it is created on first use and never per device.
  if (!orvix_) orvix_ = std::make_unique<COrvix>();
  OrvixSettingsRecord record;
  record.device = device;
  record.baudRate = options.GetIntParam(OPTION_BAUD_RATE);
  record.baudDivisor = options.GetIntParam(OPTION_DIVISOR_VALUE);
  record.comPort = options.GetIntParam(OPTION_SERIAL_PORT) + 1;
  record.harrowKernel = SlotOf(kernels, KernelImage::HarrowU);
  record.callback = &OnDeviceEvent;
  record.chipSelect = static_cast<std::uint32_t>(options.GetIntParam(OPTION_ORVIX_CHIP_SELECT));
  record.chipOffset = static_cast<std::uint32_t>(options.GetIntParam(OPTION_ORVIX_CHIP_OFFSET));
  record.programmingOption = static_cast<std::uint32_t>(options.GetIntParam(OPTION_ORVIX_PROGRAMMING_OPTION));
  record.chipSelectionEnabled = options.GetIntParam(OPTION_ORVIX_ENABLE_CHIP_SELECTION);
  std::uint8_t* fresh = kernels[KernelImage::HarrowU].buffer;
  // The reference is taken before LoadSettings so the buffer stays alive while the object takes it
  // up.
  GetBufferRegistry().AddRef(fresh);
  const int result = orvix_->LoadSettings(record);
  if (result == KERNEL_ERROR_BUSY) {
    // One object serves every device: while it works for one, another
    // device's set-up must not touch it.
    GetBufferRegistry().Release(fresh);
    return nullptr;
  }
  if (result != KERNEL_OK) {
    GetBufferRegistry().Release(fresh);
    ReportSetUpFailure("COrvix", device);
    // After a failed load the object is still returned and orvixKernel_ keeps its earlier buffer.
    return orvix_.get();
  }
  GetBufferRegistry().Release(orvixKernel_);
  orvixKernel_ = fresh;
  return orvix_.get();
}

void CDeviceObjects::EndOperations() {
  // Only objects already created are asked to end their operation.
  if (orvix_) orvix_->EndOperation();
  for (auto& held : flashpacks_) {
    if (held.object) held.object->EndOperation();
  }
  for (auto& held : kernels_) {
    if (held.object) held.object->EndOperation();
  }
}

CKernel* CDeviceObjects::KernelOf(DeviceNumber device) const {
  return IsSlotDevice(device) ? kernels_[device].object.get() : nullptr;
}

CFlashpack* CDeviceObjects::FlashpackOf(DeviceNumber device) const {
  return IsSlotDevice(device) ? flashpacks_[device].object.get() : nullptr;
}
