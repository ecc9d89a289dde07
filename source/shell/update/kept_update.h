#pragma once
// An update that changed a radio and has not ended well is kept in the
// working folder, so that it outlives the program: a folder per port
// ("unfinished_update_COM1") holding the account "update.txt" (the port,
// the radio's and the update's identity, what each image's job did, the
// fingerprint of the radio) and the converted images themselves. Every file
// is written to a temporary name and renamed. The next start finds it and
// shows the radio's row "Update unfinished" with Retry; the update's end
// (well, or before it changed anything) removes it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/device_number.h"
#include "shell/update/firmware_identity.h"
#include "shell/update/radio_fingerprint.h"

enum class ImageStage { Waiting, Erasing, Writing, Written, EraseRefused };

struct UpdateImageState {
  std::string name;  // "cp.s19", "lp.s19" or "su.s19"
  ImageStage stage = ImageStage::Waiting;
  bool erased = false;   // an erase for it began
  bool ended = false;    // its job left the queue, or it never got one
  std::string reported;  // what the radio reported when its job failed
};

struct KeptUpdate {
  DeviceNumber device = 0;
  FirmwareIdentity radio;
  FirmwareIdentity update;
  std::vector<UpdateImageState> images;
  std::optional<RadioFingerprint> fingerprint;
};

// The folder of the device's kept update in the working folder.
std::filesystem::path KeptUpdateFolder(DeviceNumber device);

// Copies the converted images into the device's folder; false (and the
// reason in the log) when one could not be kept.
bool KeepUpdateImages(DeviceNumber device, const std::vector<std::string>& images);
// Writes the account; false when it could not be written.
bool SaveKeptUpdate(const KeptUpdate& update);
// Removes the device's folder.
void ForgetKeptUpdate(DeviceNumber device);
// The kept image of the device, or empty when it is not there.
std::string KeptImagePath(DeviceNumber device, const std::string& image);

// The account as text, and back (none for a text that is not one).
std::string KeptUpdateText(const KeptUpdate& update);
std::optional<KeptUpdate> ParseKeptUpdate(const std::string& text);

// Every kept update in the working folder whose account reads back.
std::vector<KeptUpdate> LoadKeptUpdates();
