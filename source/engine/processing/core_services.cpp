/*
 * Binds the core thread's services to the USB communication library and to the image layer's file
 * workers. Both listing helpers clear the output vector before copying, so any answer other than
 * success leaves it empty. DefaultCoreServices gives every start lambda and the join one shared
 * CFileWorkers, so endFileWorkers reaches loads and saves alike.
 */
#include "engine/processing/core_services.h"

#include <array>

#include "engine/images/file_load_worker.h"
#include "engine/images/file_save_workers.h"
#include "engine/images/file_workers.h"
#include "pellwick/pellwick.h"

namespace {

int ListUsbDevices(std::uint16_t app, const char* interfaceName, std::vector<std::uint16_t>& ids) {
  std::array<std::uint16_t, PWL_MAX_DEVICES> found{};
  int count = 0;
  const int result = PWLGetDevicesEx(app, interfaceName, &count, found.data());
  ids.clear();
  if (result == PWL_RC_SUCCESS) {
    // The copy stops at the reported count or the array size, whichever comes first, so a count
    // above PWL_MAX_DEVICES cannot read past the array.
    for (int i = 0; i < count && i < PWL_MAX_DEVICES; ++i) ids.push_back(found[i]);
  }
  return result;
}

int ListRefusedUsbDevices(std::uint16_t app, const char* interfaceName,
                          std::vector<CoreServices::RefusedUsbDevice>& refused) {
  std::array<std::uint16_t, PWL_MAX_DEVICES> ids{};
  std::array<int, PWL_MAX_DEVICES> results{};
  int count = 0;
  const int result = PWLGetRefusedDevicesEx(app, interfaceName, &count, ids.data(), results.data());
  refused.clear();
  if (result == PWL_RC_SUCCESS) {
    for (int i = 0; i < count && i < PWL_MAX_DEVICES; ++i) refused.push_back({ids[i], results[i]});
  }
  return result;
}

}  // namespace

CoreServices DefaultCoreServices() {
  CoreServices services;
  services.listUsbDevices = &ListUsbDevices;
  services.listRefusedUsbDevices = &ListRefusedUsbDevices;
  // The workers' threads are the services' own: the core thread that holds
  // them joins every one before it lets its queue go.
  auto workers = std::make_shared<CFileWorkers>();
  // Each lambda captures the shared_ptr by value, so the workers object lives as long as any copy
  // of these services.
  services.startFileLoad = [workers](std::unique_ptr<FileLoadRequest> request) {
    StartFileLoadWorker(*workers, std::move(request));
  };
  services.startSRecordSave = [workers](std::unique_ptr<FileSaveRequest> request) {
    StartSRecordSaveWorker(*workers, std::move(request));
  };
  services.startBinarySave = [workers](std::unique_ptr<FileSaveRequest> request) {
    StartBinarySaveWorker(*workers, std::move(request));
  };
  services.endFileWorkers = [workers] { workers->JoinAll(); };
  return services;
}
