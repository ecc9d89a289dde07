#include "shell/ui/main/flash_dlg.h"

// File > Open Working Folder: the folder where the configuration, the log,
// the product, kernel and image files live, shown in the desktop's file
// manager, so that a user sees where to put them.

#include "engine/core/app_settings.h"
#include "shell/log/post_log_line.h"
#include "shell/ui/main/folder_opener.h"

void CFlashDlg::OpenWorkingFolder() {
  const std::string folder = GetAppSettings().GetAppString(APP_STRING_WORKING_DIRECTORY);
  if (folderOpener_ == nullptr) {
    folderOpener_ = new CFolderOpener(
        [this](const QString& shown, const QString& reason) {
          PostLogLine("Error> Unable to open the working folder " + shown.toStdString() + " in a file manager (" +
                      reason.toStdString() + ")");
          ShowErrorPrompt();
        },
        this);
  }
  folderOpener_->Open(QString::fromStdString(folder));
}
