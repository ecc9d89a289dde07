/*
 * Saves preview pictures of a CFlashDlg while work runs. SaveCloseQuestion closes the window to
 * raise its close question, shoots the screen over the window and the box, then answers Keep
 * Working so the window stays open. SaveWideWindow widens the window, grabs it and restores the
 * old size. Wait pumps events for a fixed time so layouts and boxes settle between steps. Written
 * reports each path and passes the result through.
 */
#include "closing_preview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <cstdio>

#include "shell/ui/main/flash_dlg.h"

namespace {

void Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Written(bool saved, const QString& path) {
  if (saved) {
    std::printf("%s\n", qPrintable(path));
  } else {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  }
  return saved;
}

bool SaveCloseQuestion(CFlashDlg& window, const QString& folder, const char* name) {
  window.close();
  Wait(400);
  auto* box = window.findChild<QMessageBox*>("closeQuestion");
  if (box == nullptr) {
    std::fprintf(stderr, "the close question did not open\n");
    return false;
  }
  // The box is a window of its own, so the picture comes from the screen over both frames, with an
  // 8-pixel margin.
  const QRect area = window.frameGeometry().united(box->frameGeometry()).adjusted(0, 0, 8, 8);
  const QString path = folder + "/" + name;
  QScreen* screen = QGuiApplication::primaryScreen();
  const bool saved =
      screen != nullptr && screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
  if (auto* keep = box->findChild<QPushButton*>("closeQuestionKeepWorking")) keep->click();
  Wait(200);
  return Written(saved, path);
}

bool SaveWideWindow(CFlashDlg& window, const QString& folder) {
  const QSize before = window.size();
  window.resize(before.width() + 420, before.height());
  Wait(300);
  const QString path = folder + "/main_window_wide.png";
  const bool saved = window.grab().save(path);
  window.resize(before);
  Wait(200);
  return Written(saved, path);
}

}  // namespace

bool SaveClosingAndWideShots(CFlashDlg& window, const QString& folder) {
  // The question is shot first and its result is kept, so the wide picture is still taken if the
  // question picture fails.
  const bool question = SaveCloseQuestion(window, folder, "main_window_close_question.png");
  return SaveWideWindow(window, folder) && question;
}

bool SaveUnfinishedUpdateCloseQuestion(CFlashDlg& window, const QString& folder) {
  return SaveCloseQuestion(window, folder, "main_window_close_question_unfinished.png");
}
