/*
 * Builds the two plain-language access errors and says each one once per key. Report records the
 * key in reported_, writes the line through the error output, and posts it to the given window or
 * keeps it in pending_ until WindowRegistered posts it. NoPermission and InUse add a different
 * suffix to the plug-in key, so both kinds can be said for the same plug-in. Forget drops both
 * suffixed keys, so the next plug-in is said again. One mutex guards the key set and the pending
 * list.
 */
#include "access_reports.h"

#include <cstdio>

#include "platform/lasting_payloads.h"
#include "platform/target_registry.h"

namespace usb_driver {

std::string NoPermissionText(std::uint16_t device, const std::string& devnode) {
  return "USB" + std::to_string(device) + "> ERROR: no permission to open USB device " + devnode +
         " \u2014 the udev rule is not installed, or the user is neither at the seat nor in the group plugdev";
}

std::string InUseText(std::uint16_t device, const std::string& devnode) {
  return "USB" + std::to_string(device) + "> ERROR: USB device " + devnode +
         " is in use by another program \u2014 close the other program (another vexaload, a modem manager)";
}

// When no output is given, lines go to standard error, each ending in a newline.
AccessReports::AccessReports(ErrorOutput errorOutput) : errorOutput_(std::move(errorOutput)) {
  if (!errorOutput_) {
    errorOutput_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  }
}

bool AccessReports::PostLine(std::uint32_t window, const std::string& line) {
  // With no window registered yet this returns false, and Report then keeps the line for
  // WindowRegistered.
  if (window == platform::kNoHandle) return false;
  platform::Message message(kLogLineMessage, 0, 0);
  // The platform layer owns the text, so that it outlives this library.
  message.payload = platform::LastingText(line);
  return platform::PostWindowMessage(window, std::move(message));
}

bool AccessReports::Report(const std::string& key, const std::string& line, std::uint32_t window) {
  std::lock_guard lock(mutex_);
  // set::insert reports false for a key already present, so a second report of the same plug-in
  // and kind writes nothing and returns false.
  if (!reported_.insert(key).second) return false;
  errorOutput_(line);
  if (!PostLine(window, line)) pending_.push_back(line);
  return true;
}

bool AccessReports::NoPermission(const std::string& key, std::uint16_t device, const std::string& devnode,
                                 std::uint32_t window) {
  return Report(key + " permission", NoPermissionText(device, devnode), window);
}

bool AccessReports::InUse(const std::string& key, std::uint16_t device, const std::string& devnode,
                          std::uint32_t window) {
  return Report(key + " in use", InUseText(device, devnode), window);
}

void AccessReports::WindowRegistered(std::uint32_t window) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> unsent;
  for (auto& line : pending_) {
    // A line that fails to post again stays pending for a later registration, in the order it
    // came.
    if (!PostLine(window, line)) unsent.push_back(std::move(line));
  }
  pending_ = std::move(unsent);
}

void AccessReports::Forget(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Both kinds are forgotten together, so each can be said again for the same key.
  reported_.erase(key + " permission");
  reported_.erase(key + " in use");
}

}  // namespace usb_driver
