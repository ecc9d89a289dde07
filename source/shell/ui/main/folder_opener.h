#pragma once
// Shows a folder in the desktop's file manager through xdg-open, and
// reports when that did not happen: xdg-open missing, or ending with a
// failure (exit status 3 where no program handles folders, on a plain
// window manager or a kiosk station). The opener runs detached from the
// GUI thread's work: its end is reported when it comes.

#include <QObject>
#include <QString>
#include <functional>

class CFolderOpener : public QObject {
  Q_OBJECT
 public:
  // Called with the folder and the reason ("xdg-open is not installed",
  // "xdg-open ended with exit status 3") when the folder was not shown.
  using Failure = std::function<void(const QString& folder, const QString& reason)>;

  CFolderOpener(Failure failure, QObject* parent = nullptr);

  void Open(const QString& folder);

 private:
  Failure failure_;
};
