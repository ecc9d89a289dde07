/*
 * Writes the update flash's lines to the log, each prefixed with the device name and "> ", and
 * builds the texts that end an update. ReadableVersion turns a hex version into text whenever
 * every byte is printable ASCII; the identity lines and every other line use it. Compared and
 * NotUpdated follow the same order of checks as the update: the radio's identity, then its model,
 * then the update files. Updating picks its wording from how many images were queued.
 */
#include "shell/update/update_log.h"

#include <cstdlib>

#include "shell/log/post_log_line.h"
#include "shell/update/update_flash.h"
#include "shell/update/update_progress.h"

namespace {

std::string Identity(const char* whose, const FirmwareIdentity& identity) {
  return std::string(whose) + " model " + identity.modelCode + ", firmware version " +
         ReadableVersion(identity.version);
}

// Accepts the same two model codes that the radio check in CheckUpdate lets through.
bool AcceptedRadioModel(const std::string& model) { return model == kModelCode || model == kOtherRadioModelCode; }

// Reached only with a refusal, so once the update's model matches, the only reason left is the
// version check: the radio is not older than the update.
std::string WhyNotUpdated(const std::optional<FirmwareIdentity>& radio, const std::optional<FirmwareIdentity>& update) {
  if (!radio) return "its model and firmware version are not in the read-back";
  if (!AcceptedRadioModel(radio->modelCode)) return "its model " + radio->modelCode + " does not take this update";
  if (!update) return "the update files' model and firmware version could not be read";
  if (update->modelCode != kModelCode) return "the update is for model " + update->modelCode;
  return "it is up to date (firmware version " + ReadableVersion(radio->version) + ", the update's is " +
         ReadableVersion(update->version) + ")";
}

}  // namespace

// Each pair of hex digits is one character, so "3132" reads as "12". A byte outside 0x20 to 0x7E
// returns the hex unchanged, as does a pair with no leading hex digit, which parses as 0. A
// trailing odd digit is ignored, and empty input comes back empty.
std::string ReadableVersion(const std::string& versionHex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < versionHex.size(); i += 2) {
    const auto byte = static_cast<unsigned char>(std::strtoul(versionHex.substr(i, 2).c_str(), nullptr, 16));
    if (byte < 0x20 || byte > 0x7E) return versionHex;
    text += static_cast<char>(byte);
  }
  return text.empty() ? versionHex : text;
}

// Every line starts with the device name and "> ", so each device's lines can be told apart in the
// shared log.
void UpdateLog::Line(const std::string& text) const { PostLogLine(GetDeviceName(device_) + "> " + text); }

void UpdateLog::Compared(const std::optional<FirmwareIdentity>& radio,
                         const std::optional<FirmwareIdentity>& update) const {
  // The radio line is always written; a missing identity means the read-back lacked the pointer
  // record, the version or the model code.
  Line(radio ? Identity("Radio", *radio) : "Radio model and firmware version not found in the read-back");
  // The update files are only read once the radio's model is accepted, so the update line is left
  // out when it is not.
  if (!radio || !AcceptedRadioModel(radio->modelCode)) return;
  Line(update ? Identity("Update", *update) : "Update model and firmware version not found in the update files");
}

void UpdateLog::NotUpdated(const std::optional<FirmwareIdentity>& radio,
                           const std::optional<FirmwareIdentity>& update) const {
  Line("Flash Software ended: the radio was not updated: " + WhyNotUpdated(radio, update));
}

// Returns the text rather than logging it.
std::string UpdateLog::UpdatedNote(const FirmwareIdentity& radio, const FirmwareIdentity& update) const {
  return "Flash Software complete: the radio was updated from firmware version " + ReadableVersion(radio.version) +
         " to " + ReadableVersion(update.version);
}

std::string UpdateLog::CancelledNote(const FirmwareIdentity& update) const {
  return "Flash Software ended: the update to firmware version " + ReadableVersion(update.version) +
         " was cancelled before its end: the radio is not updated";
}

// Written when a finish is refused, so the row's Retry stays meaningful.
void UpdateLog::StillToFinish(const FirmwareIdentity& update) const {
  Line("The update to firmware version " + ReadableVersion(update.version) +
       " was interrupted and left the radio partly updated: press Retry on the " + GetDeviceName(device_) +
       " row to finish it");
}

// images are the ones the interrupted update did not write in full, joined into one list.
void UpdateLog::Finishing(const FirmwareIdentity& update, const std::vector<std::string>& images) const {
  Line("Finishing the interrupted update to firmware version " + ReadableVersion(update.version) +
       " on the same radio (the sectors it did not touch read back as before it began): " + JoinedList(images) +
       " queued");
}

void UpdateLog::ReadingBackToFinish(const FirmwareIdentity& update) const {
  Line("Reading the radio back to finish the interrupted update to firmware version " +
       ReadableVersion(update.version) + " (only on the radio it began on)");
}

// rowShown chooses the advice: Retry on the device's row when it is shown, else selecting the
// device in Tools → Options.
void UpdateLog::Restored(const FirmwareIdentity& update, const std::vector<std::string>& images, bool rowShown) const {
  Line("The update to firmware version " + ReadableVersion(update.version) +
       " was left unfinished when the program last ended: the radio does not hold " + JoinedList(images) +
       (rowShown ? ": press Retry on the " + GetDeviceName(device_) + " row to finish it"
                 : ": select " + GetDeviceName(device_) + " in Tools \u2192 Options to finish it from its row"));
}

void UpdateLog::NothingToFinish() const { Line("No interrupted update to finish"); }

// total is the number of images in the flash order.
void UpdateLog::Updating(const FirmwareIdentity& radio, const FirmwareIdentity& update, int queued, int total) const {
  const std::string from = ReadableVersion(radio.version);
  const std::string to = ReadableVersion(update.version);
  // Equality is tested first, so a total of 0 with nothing queued still reads as a complete queue.
  if (queued == total) {
    Line("Updating the radio from firmware version " + from + " to " + to + ": " + std::to_string(queued) +
         " images queued");
  } else if (queued == 0) {
    Line("Flash Software ended: the radio was not updated: no update image was queued");
  } else {
    // With 2 of 3 queued this reads "only 2 of 3 update images were queued".
    Line("Flash Software: only " + std::to_string(queued) + " of " + std::to_string(total) +
         " update images were queued: the radio will not hold firmware version " + to + " in full");
  }
}
