#pragma once
// The watcher that an update gives each image's job: the core thread's
// reports go to the update's progress under the image's place.

#include <cstddef>
#include <memory>

#include "engine/core/job_watcher.h"
#include "shell/update/update_progress.h"

class UpdateImageWatcher : public IJobWatcher {
 public:
  UpdateImageWatcher(std::shared_ptr<UpdateProgress> progress, std::size_t image)
      : progress_(std::move(progress)), image_(image) {}
  void Progress(std::int32_t eventCode) override { progress_->Progress(image_, eventCode); }
  void Finished() override { progress_->Finished(image_); }
  void Dropped() override { progress_->Dropped(image_); }
  void Failed(std::int32_t errorCode, const std::string& reason) override {
    progress_->Failed(image_, errorCode, reason);
  }

 private:
  std::shared_ptr<UpdateProgress> progress_;
  std::size_t image_;
};
