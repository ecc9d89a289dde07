/*
 * Shows a folder in the desktop's file manager by running xdg-open on it as a child process owned
 * by the opener. It reports any way the folder was not shown through the failure callback: the
 * program cannot be found, it fails to start, it ends abnormally, or it exits with a non-zero
 * status.
 */
#include "shell/ui/main/folder_opener.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr const char* kOpener = "xdg-open";

}  // namespace

CFolderOpener::CFolderOpener(Failure failure, QObject* parent) : QObject(parent), failure_(std::move(failure)) {}

void CFolderOpener::Open(const QString& folder) {
  // An empty result means xdg-open is not found on the search path, and the failure is reported at
  // once.
  const QString program = QStandardPaths::findExecutable(kOpener);
  if (program.isEmpty()) {
    failure_(folder, QString("%1 is not installed").arg(kOpener));
    return;
  }
  // Owned by the opener until it ends; then it deletes itself.
  auto* process = new QProcess(this);
  process->setProgram(program);
  process->setArguments({folder});
  // Standard input is the null device, so the child can never wait on input.
  process->setStandardInputFile(QProcess::nullDevice());
  connect(process, &QProcess::errorOccurred, this, [this, process, folder](QProcess::ProcessError error) {
    // Other errors are left to the finished handler; a process that failed to start emits no
    // finished signal.
    if (error != QProcess::FailedToStart) return;
    failure_(folder, QString("%1 could not be started").arg(kOpener));
    process->deleteLater();
  });
  connect(process, &QProcess::finished, this, [this, process, folder](int exitCode, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit) {
      failure_(folder, QString("%1 ended abnormally").arg(kOpener));
    } else if (exitCode != 0) {
      failure_(folder, QString("%1 ended with exit status %2").arg(kOpener).arg(exitCode));
    }
    process->deleteLater();
  });
  process->start();
}
