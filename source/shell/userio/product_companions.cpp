/*
 * Finds the files a product needs that lie beside the product file, and compares each with the
 * file of the same name in the working folder as Missing, Same or Differs. It also words the copy
 * or replace question and copies one file. The file names come from the kernel image table,
 * followed by three fixed text files.
 */
#include "shell/userio/product_companions.h"

#include <filesystem>
#include <system_error>

#include "engine/link/kernel_image_table.h"
#include "platform/file_io.h"

namespace {

// With the error_code overload, a missing or unreadable path gives false instead of throwing.
bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string Join(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

// Same requires both files to be read and their bytes to match. A read failure on either side
// counts as Differs.
CompanionState StateAgainst(const std::string& source, const std::string& destination) {
  std::error_code ec;
  if (!std::filesystem::exists(destination, ec)) return CompanionState::Missing;
  std::string theirs;
  std::string ours;
  if (platform::ReadWholeFile(source, theirs) && platform::ReadWholeFile(destination, ours) && theirs == ours) {
    return CompanionState::Same;
  }
  return CompanionState::Differs;
}

std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

const std::vector<std::string>& CompanionFileNames() {
  // Built once on the first call; later calls return the same list.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const auto& row : kKernelImages) list.emplace_back(row.fileName);
    for (const char* other : {"su.txt", "p5E00cp0_VAD3_Vexa20.txt", "french_spanish.txt"}) list.emplace_back(other);
    return list;
  }();
  return names;
}

std::vector<CompanionFile> FindCompanionFiles(const std::string& sourceFolder, const std::string& workingFolder) {
  std::vector<CompanionFile> found;
  // An empty source folder, or a source that is the working folder itself, finds nothing to copy.
  if (sourceFolder.empty() || SameFolder(sourceFolder, workingFolder)) return found;
  for (const std::string& name : CompanionFileNames()) {
    const std::string source = Join(sourceFolder, name);
    // Only regular files are offered. A directory or a missing file is skipped.
    if (!IsRegularFile(source)) continue;
    const std::string destination = Join(workingFolder, name);
    found.push_back(CompanionFile{name, source, destination, StateAgainst(source, destination)});
  }
  return found;
}

std::vector<CompanionFile> CompanionsIn(const std::vector<CompanionFile>& files, CompanionState state) {
  std::vector<CompanionFile> chosen;
  for (const CompanionFile& file : files) {
    if (file.state == state) chosen.push_back(file);
  }
  return chosen;
}

std::string CompanionQuestion(const std::vector<CompanionFile>& files, const std::string& sourceFolder,
                              const std::string& workingFolder, bool replacing) {
  // replacing chooses the wording for files whose contents differ; otherwise the wording asks to
  // copy missing files.
  std::string text =
      replacing ? "These files beside the product file are also in the working folder " +
                      WithoutTrailingSlash(workingFolder) + ", with other contents:\n"
                : "The product needs these files, which lie beside it in " + WithoutTrailingSlash(sourceFolder) + ":\n";
  for (const CompanionFile& file : files) text += "    " + file.name + "\n";
  text += replacing ? "\nReplace them with the files from " + WithoutTrailingSlash(sourceFolder) + "?"
                    : "\nCopy them into the working folder " + WithoutTrailingSlash(workingFolder) + "?";
  return text;
}

// Returns an empty string on success. If the read or the write fails, it returns an error line
// naming both paths.
std::string CopyCompanionFile(const CompanionFile& file) {
  std::string contents;
  if (!platform::ReadWholeFile(file.source, contents) || !platform::WriteFileAtomically(file.destination, contents)) {
    return "Error> Unable to copy " + file.source + " to " + file.destination + ".";
  }
  return "";
}
