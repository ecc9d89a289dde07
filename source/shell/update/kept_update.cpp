/*
 * Keeps an unfinished update per device in a folder under the working folder. The folder holds
 * copied images and a line-based account that KeptUpdateText writes and ParseKeptUpdate reads
 * back. LoadKeptUpdates scans for prefixed folders whose account parses and names that very
 * folder. Paths are rebuilt from the settings on every call.
 */
#include "shell/update/kept_update.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <system_error>

#include "engine/core/app_settings.h"
#include "platform/file_io.h"
#include "shell/log/post_log_line.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderPrefix = "unfinished_update_";
constexpr const char* kAccountFile = "update.txt";
// ParseKeptUpdate rejects any text whose first line is not exactly this.
constexpr const char* kAccountHeader = "vexaload unfinished update 1";

struct StageName {
  ImageStage stage;
  const char* name;
};

constexpr std::array<StageName, 5> kStageNames{{
    {ImageStage::Waiting, "waiting"},
    {ImageStage::Erasing, "erasing"},
    {ImageStage::Writing, "writing"},
    {ImageStage::Written, "written"},
    {ImageStage::EraseRefused, "erase-refused"},
}};

// An unlisted stage is written as waiting, so every written stage name reads back through
// StageNamed.
const char* NameOf(ImageStage stage) {
  for (const StageName& entry : kStageNames) {
    if (entry.stage == stage) return entry.name;
  }
  return "waiting";
}

std::optional<ImageStage> StageNamed(const std::string& name) {
  for (const StageName& entry : kStageNames) {
    if (name == entry.name) return entry.stage;
  }
  return std::nullopt;
}

// An empty setting falls back to the current directory; if that lookup fails, the error is ignored
// and the path is empty.
fs::path WorkingFolder() {
  const std::string working = GetAppSettings().GetAppString(APP_STRING_WORKING_DIRECTORY);
  std::error_code ignored;
  return working.empty() ? fs::current_path(ignored) : fs::path(working);
}

std::string Identity(const FirmwareIdentity& identity) { return identity.version + " " + identity.modelCode; }

// Both words must be read and be exactly 16 and 8 characters long; their characters are not
// checked.
bool ReadIdentity(std::istringstream& in, FirmwareIdentity& identity) {
  return static_cast<bool>(in >> identity.version >> identity.modelCode) && identity.version.size() == kVersionChars &&
         identity.modelCode.size() == kModelCodeChars;
}

}  // namespace

fs::path KeptUpdateFolder(DeviceNumber device) { return WorkingFolder() / (kFolderPrefix + GetDeviceName(device)); }

std::string KeptImagePath(DeviceNumber device, const std::string& image) {
  const fs::path path = KeptUpdateFolder(device) / image;
  std::error_code ignored;
  return fs::is_regular_file(path, ignored) ? path.string() : std::string();
}

bool KeepUpdateImages(DeviceNumber device, const std::vector<std::string>& images) {
  const fs::path folder = KeptUpdateFolder(device);
  std::error_code error;
  // The creation error is not checked; only each image's read and write decide the result.
  fs::create_directories(folder, error);
  for (const std::string& image : images) {
    std::string contents;
    platform::FileError why;
    // Only the file name is kept, so two images with the same name share one target and the later
    // one wins.
    const fs::path target = folder / fs::path(image).filename();
    if (!platform::ReadWholeFile(image, contents, &why) ||
        !platform::WriteFileAtomically(target.string(), contents, &why)) {
      PostLogLine("Error> " + GetDeviceName(device) + "> The update image " + image + " could not be kept in " +
                  folder.string() + ": " + platform::FileErrorText(why));
      // Stops at the first failure; images copied before it stay in the folder.
      return false;
    }
  }
  return true;
}

std::string KeptUpdateText(const KeptUpdate& update) {
  std::ostringstream out;
  out << kAccountHeader << "\n";
  out << "port " << GetDeviceName(update.device) << "\n";
  out << "device " << update.device << "\n";
  out << "radio " << Identity(update.radio) << "\n";
  out << "update " << Identity(update.update) << "\n";
  for (const UpdateImageState& image : update.images) {
    out << "image " << image.name << " " << NameOf(image.stage) << " " << (image.erased ? 1 : 0) << "\n";
    if (!image.reported.empty()) out << "reported " << image.name << " " << image.reported << "\n";
  }
  if (update.fingerprint) {
    char digest[17];
    // Sixteen upper-case hex digits with leading zeros, for example 0x1F as 000000000000001F,
    // which matches the parser's length check.
    std::snprintf(digest, sizeof digest, "%016llX", static_cast<unsigned long long>(update.fingerprint->digest));
    out << "fingerprint " << digest << " " << RangesText(update.fingerprint->ranges) << "\n";
  }
  return out.str();
}

std::optional<KeptUpdate> ParseKeptUpdate(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kAccountHeader) return std::nullopt;
  KeptUpdate update;
  bool device = false, radio = false, firmware = false;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "device") {
      long number = -1;
      if (!(in >> number) || number < 0) return std::nullopt;
      update.device = static_cast<DeviceNumber>(number);
      device = true;
    } else if (key == "radio") {
      // A later radio or update line overrides an earlier one, and a malformed last one leaves the
      // flag false.
      radio = ReadIdentity(in, update.radio);
    } else if (key == "update") {
      firmware = ReadIdentity(in, update.update);
    } else if (key == "image") {
      UpdateImageState image;
      std::string stage;
      int erased = 0;
      if (!(in >> image.name >> stage >> erased)) return std::nullopt;
      const auto parsed = StageNamed(stage);
      if (!parsed) return std::nullopt;
      image.stage = *parsed;
      image.erased = erased != 0;
      image.ended = true;
      update.images.push_back(image);
    } else if (key == "reported") {
      std::string name, reported;
      in >> name;
      // The rest of the line is the report, spaces included. It applies to every image of that
      // name read so far, and to none if it comes before the image line.
      std::getline(in >> std::ws, reported);
      for (UpdateImageState& image : update.images) {
        if (image.name == name) image.reported = reported;
      }
    } else if (key == "fingerprint") {
      std::string digest, ranges;
      if (!(in >> digest >> ranges) || digest.size() != 16) return std::nullopt;
      const auto parsed = ParseRangesText(ranges);
      if (!parsed) return std::nullopt;
      RadioFingerprint fingerprint;
      fingerprint.digest = std::stoull(digest, nullptr, 16);
      fingerprint.ranges = *parsed;
      update.fingerprint = fingerprint;
    }
  }
  // Device, both identities and at least one image are required; the fingerprint is optional.
  if (!device || !radio || !firmware || update.images.empty()) return std::nullopt;
  return update;
}

bool SaveKeptUpdate(const KeptUpdate& update) {
  const fs::path folder = KeptUpdateFolder(update.device);
  std::error_code error;
  fs::create_directories(folder, error);
  platform::FileError why;
  if (platform::WriteFileAtomically((folder / kAccountFile).string(), KeptUpdateText(update), &why)) return true;
  PostLogLine("Error> " + GetDeviceName(update.device) +
              "> The account of the unfinished update could not be kept in " + folder.string() + ": " +
              platform::FileErrorText(why));
  return false;
}

void ForgetKeptUpdate(DeviceNumber device) {
  std::error_code ignored;
  // A missing folder is not an error, and a failed removal is not reported.
  fs::remove_all(KeptUpdateFolder(device), ignored);
}

std::vector<KeptUpdate> LoadKeptUpdates() {
  std::vector<KeptUpdate> kept;
  std::error_code error;
  // Iteration ends quietly at the first error, for example a missing working folder, keeping what
  // was found so far.
  for (fs::directory_iterator it(WorkingFolder(), error), end; !error && it != end; it.increment(error)) {
    if (!it->is_directory() || it->path().filename().string().rfind(kFolderPrefix, 0) != 0) continue;
    std::string text;
    // A folder without a readable account is skipped.
    if (!platform::ReadWholeFile((it->path() / kAccountFile).string(), text)) continue;
    auto update = ParseKeptUpdate(text);
    // A folder is the port's own: one whose account names another is not read.
    if (update && it->path() == KeptUpdateFolder(update->device)) kept.push_back(std::move(*update));
  }
  return kept;
}
