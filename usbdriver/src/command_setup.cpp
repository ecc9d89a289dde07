/*
 * Reads a control setup packet from the head of a caller's buffer. It accepts the packet only when
 * its data length fits both the bytes after the header and kMaxCommandData; a command write also
 * refuses a device-to-host request.
 */
#include "command_setup.h"

namespace usb_driver {
namespace {

// Low byte first: the bytes 0x34 then 0x12 give 0x1234.
std::uint16_t Little16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

std::optional<SetupPacket> FittingSetup(const std::uint8_t* buffer, std::uint32_t total) {
  if (!buffer || total < kCommandHeaderSize) return std::nullopt;
  SetupPacket setup = ReadSetupPacket(buffer);
  // The subtraction runs only after total has been checked against kCommandHeaderSize, so it
  // cannot wrap below zero.
  if (setup.length > total - kCommandHeaderSize || setup.length > kMaxCommandData) return std::nullopt;
  return setup;
}

}  // namespace

SetupPacket ReadSetupPacket(const std::uint8_t* header) {
  SetupPacket setup;
  setup.requestType = header[0];
  setup.request = header[1];
  setup.value = Little16(header + 2);
  setup.index = Little16(header + 4);
  setup.length = Little16(header + 6);
  return setup;
}

std::optional<SetupPacket> CommandReadSetup(const std::uint8_t* buffer, std::uint32_t total) {
  return FittingSetup(buffer, total);
}

std::optional<SetupPacket> CommandWriteSetup(const std::uint8_t* buffer, std::uint32_t total) {
  auto setup = FittingSetup(buffer, total);
  // A write must carry its data to the device, so a device-to-host request is refused here.
  if (setup && setup->DeviceToHost()) return std::nullopt;
  return setup;
}

}  // namespace usb_driver
