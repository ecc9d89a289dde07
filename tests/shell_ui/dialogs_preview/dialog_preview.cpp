// Opens each of the shell's dialogs as a user sees it, with sample values,
// and saves one PNG per dialog into the folder given on the command line.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <thread>

#include "engine/core/app_settings.h"
#include "engine/prompt/prompt_service.h"
#include "lumbrapack/pack_manager.h"
#include "platform/tcp_socket.h"
#include "shell/prompt/file_filters.h"
#include "shell/ui/dialogs/app_file_dialog.h"
#include "shell/ui/dialogs/flashpack_manager_dlg.h"
#include "shell/ui/dialogs/shell_dialogs.h"
#include "shell/ui/prompt/qt_prompt_service.h"

namespace {

// Builds eight sectors of 0x20000 bytes each at consecutive addresses, so they run 0x00000,
// 0x20000 … 0xE0000 and cover 0x100000 bytes in all. The first entry is the BOOT sector at address
// 0, which the Erase Flash shot selects by row index 0.
SectorList SampleSectors() {
  SectorList list;
  const char* types[] = {"BOOT", "CODE", "CODE", "CODE", "CODE", "CODEPLUG", "CODEPLUG", "FLASHPACK"};
  std::uint32_t address = 0x00000000;
  for (const char* type : types) {
    list.sectors.push_back({address, 0x20000, type, 0});
    address += 0x20000;
  }
  return list;
}

// Showing the widget and then pumping events once lets it lay out and paint before grab() renders
// it. grab() takes only the widget's own contents, not a window-manager frame. On success the path
// goes to stdout, and on failure to stderr with false.
bool Save(QWidget& widget, const QString& folder, const char* name) {
  widget.show();
  QApplication::processEvents();
  const QString path = QDir(folder).filePath(name);
  if (!widget.grab().save(path)) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// The factory that ShellDialogFor returns is called with no parent. The unique_ptr deletes the
// dialog when this returns, so each shot leaves no window behind. A null dialog counts as a failed
// shot.
bool SaveKind(CAppSettings& settings, PromptCall call, const QString& folder, const char* name) {
  std::unique_ptr<QDialog> dialog(ShellDialogFor(call.kind, settings)(nullptr, call));
  return dialog && Save(*dialog, folder, name);
}

// Unlike a sleep, this keeps the GUI thread handling events for the whole wait, in passes of at
// most 10 ms. That way windows opened from other threads actually appear and get painted before a
// screen grab.
void Settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The FlashPack Manager as the user-I/O thread opens it, and the error box
// of its own work opened while it is shown: the box comes up over it. The
// screen is shot, since the two are windows of their own.
bool SaveFlashpackErrorOverItsDialog(std::shared_ptr<CPackManager> packs, CAppSettings& settings,
                                     const QString& folder) {
  // The service is shared with both asker threads. The lambdas capture by reference, so the joins
  // below must come before this function's locals go away.
  auto service = std::make_shared<CQtPromptService>();
  RegisterShellDialogs(*service, settings);
  auto manager = std::make_shared<PromptCall>();
  manager->kind = PROMPT_FLASHPACK_MANAGER;
  manager->caption = "Vexa20 Flash";
  manager->dialog = FlashpackManagerDialogData{std::move(packs), 0};
  auto box = std::make_shared<PromptCall>();
  box->caption = "Vexa20 Flash";
  box->text = "Error> Illegal character found";
  box->style = kStyleOk | kIconStop;
  std::thread managerAsker([&] { ShowPromptAndWait(service, manager); });
  // The manager gets 400 ms to come up first, so the error box opened afterwards lands on top of
  // it.
  Settle(400);
  std::thread boxAsker([&] { ShowPromptAndWait(service, box); });
  Settle(600);
  // The grab area is the union of every visible top-level frame. For example, frames at (100,50)
  // 400×300 and (150,80) 200×100 unite to (100,50) 400×300, and the grab below is 408×308. With no
  // visible window the area stays empty and only an 8×8 square at the origin is grabbed.
  QRect area;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) area = area.united(w->frameGeometry());
  }
  const QString path = QDir(folder).filePath("dialog_flashpack_error.png");
  QScreen* screen = QGuiApplication::primaryScreen();
  const bool saved =
      screen != nullptr && screen->grabWindow(0, area.x(), area.y(), area.width() + 8, area.height() + 8).save(path);
  if (saved)
    std::printf("%s\n", qPrintable(path));
  else
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
  // Both asker threads are still blocked in ShowPromptAndWait until the service shuts down and
  // answers Cancel. The 200 ms settle lets the GUI side close the windows, so joining before this
  // would wait on prompts nobody answers.
  service->Shutdown(kAnswerCancel);
  Settle(200);
  boxAsker.join();
  managerAsker.join();
  return saved;
}

// Saves the part of the screen that the visible windows cover.
bool SaveScreenArea(const QString& folder, const char* name) {
  // This is the same union-of-frames area as in the FlashPack error shot, with the same 8-pixel
  // margin on width and height.
  QRect area;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) area = area.united(w->frameGeometry());
  }
  const QString path = QDir(folder).filePath(name);
  QScreen* screen = QGuiApplication::primaryScreen();
  const bool saved =
      screen != nullptr && screen->grabWindow(0, area.x(), area.y(), area.width() + 8, area.height() + 8).save(path);
  if (saved)
    std::printf("%s\n", qPrintable(path));
  else
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
  return saved;
}

// One question box as the prompt service shows it (its buttons named by the
// call), shot and then closed.
bool SaveQuestion(std::shared_ptr<PromptCall> box, const QString& folder, const char* name) {
  // A fresh service is used for each question, so no box from an earlier shot can still be on
  // screen.
  auto service = std::make_shared<CQtPromptService>();
  box->caption = "Vexa20 Flash";
  std::thread asker([&] { ShowPromptAndWait(service, box); });
  Settle(500);
  const bool saved = SaveScreenArea(folder, name);
  service->Shutdown(kAnswerCancel);
  // Shut down before joining, so the asker thread receives Cancel and returns.
  Settle(200);
  asker.join();
  return saved;
}

// The button texts are passed through as given; some questions pass empty strings for them.
std::shared_ptr<PromptCall> Question(const char* text, std::uint32_t style, const char* first, const char* second) {
  auto call = std::make_shared<PromptCall>();
  call->text = text;
  call->style = style;
  call->firstButton = first;
  call->secondButton = second;
  return call;
}

// The Erase Flash dialog with its BOOT sector chosen and OK pressed: the
// question over it, shot and answered with Cancel.
bool SaveBootQuestion(CAppSettings& settings, const QString& folder) {
  PromptCall call;
  call.kind = PROMPT_ERASE_SECTORS;
  call.dialog = EraseSectorsDialogData{SampleSectors(), SampleSectors()};
  std::unique_ptr<QDialog> dialog(ShellDialogFor(call.kind, settings)(nullptr, call));
  dialog->show();
  Settle(200);
  // The sector list and OK button are looked up by these object names. A missing list ends the
  // shot with false.
  auto* list = dialog->findChild<QListWidget*>("1028");
  if (list == nullptr) return false;
  list->item(0)->setSelected(true);
  bool saved = false;
  // The timer is armed before the click. If the click opens a modal question, that question's own
  // event loop runs the timer, which shoots the screen and rejects the box so click() can return.
  // If the OK button is not found, nothing is clicked and false comes back.
  QTimer::singleShot(500, [&] {
    saved = SaveScreenArea(folder, "dialog_erase_boot_question.png");
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
  });
  if (auto* ok = dialog->findChild<QPushButton*>("1")) ok->click();
  return saved;
}

// Options with a remote port that another program holds: the refusal over
// the dialog, the port in use back in its field.
bool SaveRemotePortRefused(CAppSettings& settings, const QString& folder) {
  int error = 0;
  // Port 0 lets the system choose a free port. Keeping `taken` listening until this function
  // returns is what makes that port in use while the dialog checks it.
  const platform::TcpListener taken = platform::TcpListener::Listen(0, 1, &error);
  if (!taken.Valid()) return false;
  PromptCall call;
  call.kind = PROMPT_OPTIONS;
  call.dialog = OptionsDialogData{&settings};
  std::unique_ptr<QDialog> dialog(ShellDialogFor(call.kind, settings)(nullptr, call));
  dialog->show();
  Settle(200);
  auto* port = dialog->findChild<QLineEdit*>("1056");
  auto* ok = dialog->findChild<QPushButton*>("1");
  if (port == nullptr || ok == nullptr) return false;
  // The field gets the held port's number, so OK is refused.
  port->setText(QString::number(taken.Port()));
  ok->click();
  Settle(500);
  const bool saved = SaveScreenArea(folder, "dialog_options_port_in_use.png");
  // The refusal box is a child of the dialog, so closing it here keeps it out of later shots.
  for (QMessageBox* box : dialog->findChildren<QMessageBox*>()) box->close();
  return saved;
}

// Options with its serial port list open: COM1 to COM19, the ports whose
// device is there now shown with it (here COM19, linked in a COM folder of
// the preview's own).
bool SaveSerialPortList(CAppSettings& settings, const QString& folder) {
  const std::string comFolder = QDir::tempPath().toStdString() + "/quillon-preview-com";
  // Any leftover folder from an earlier run is removed first, so only this run's device shows.
  QDir(QString::fromStdString(comFolder)).removeRecursively();
  QDir().mkpath(QString::fromStdString(comFolder));
  QFile adapter(QString::fromStdString(comFolder + "/ttyUSB18"));
  if (!adapter.open(QIODevice::WriteOnly)) return false;
  adapter.close();
  // COM19 is a link to an empty file named like a USB serial device. Per the comment above, that
  // makes COM19 the one port shown with its device.
  QFile::link(QString::fromStdString(comFolder + "/ttyUSB18"), QString::fromStdString(comFolder + "/COM19"));
  qputenv("QUILLON_COM_DIR", QByteArray::fromStdString(comFolder));
  PromptCall call;
  call.kind = PROMPT_OPTIONS;
  call.dialog = OptionsDialogData{&settings};
  std::unique_ptr<QDialog> dialog(ShellDialogFor(call.kind, settings)(nullptr, call));
  dialog->show();
  Settle(200);
  auto* ports = dialog->findChild<QComboBox*>("1017");
  if (ports == nullptr) return false;
  // With COM1 to COM19 at indexes 0 to 18, index 18 is COM19, the port with a device.
  ports->setCurrentIndex(18);
  ports->showPopup();
  Settle(500);
  const bool saved = SaveScreenArea(folder, "dialog_options_serial_ports.png");
  ports->hidePopup();
  // The variable and the folder are cleared after the shot so that later Options dialogs list
  // ports as usual.
  qunsetenv("QUILLON_COM_DIR");
  QDir(QString::fromStdString(comFolder)).removeRecursively();
  return saved;
}

// Reverse Flash with a record length the S-record writer cannot write: the
// refusal names the range.
bool SaveRecordLengthRefused(CAppSettings& settings, const QString& folder) {
  PromptCall call;
  call.kind = PROMPT_REVERSE_FLASH_SECTORS;
  // The dialog opens with a record length of 21. A length of 4 is typed in below to make OK
  // refuse.
  call.dialog = ReverseFlashDialogData{SampleSectors(), "", 21, SampleSectors()};
  std::unique_ptr<QDialog> dialog(ShellDialogFor(call.kind, settings)(nullptr, call));
  dialog->show();
  Settle(200);
  auto* length = dialog->findChild<QLineEdit*>("1056");
  auto* ok = dialog->findChild<QPushButton*>("1");
  if (length == nullptr || ok == nullptr) return false;
  length->setText("4");
  ok->click();
  Settle(500);
  const bool saved = SaveScreenArea(folder, "dialog_reverse_flash_record_length.png");
  for (QMessageBox* box : dialog->findChildren<QMessageBox*>()) box->close();
  return saved;
}

// The GPS chip's read-back dialog with the window manager's frame (run
// under one, e.g. openbox): its title bar shows the whole title.
int SaveFramedGpsChipReverseFlash(const QString& folder) {
  CAppSettings settings;
  PromptCall call;
  call.kind = PROMPT_ORVIX_REVERSE_FLASH;
  call.dialog = OrvixReverseFlashDialogData{};
  std::unique_ptr<QDialog> dialog(ShellDialogFor(call.kind, settings)(nullptr, call));
  dialog->show();
  // The longer settle gives the window manager time to frame and draw the title bar before the
  // screen is grabbed.
  Settle(1500);
  return SaveScreenArea(folder, "dialog_orvix_reverse_flash_framed.png") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The output folder defaults to "screenshots". mkpath creates any missing parent folders as
  // well.
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("screenshots");
  QDir().mkpath(folder);
  // "--framed" as the second argument takes only the framed GPS chip shot, and its result becomes
  // the exit code.
  if (argc > 2 && QString(argv[2]) == "--framed") return SaveFramedGpsChipReverseFlash(folder);

  // These settings give the Options dialog non-default values to show.
  CAppSettings settings;
  settings.SetAppInt(APP_INT_USB_AVAILABLE, 1);
  settings.SetIntParam(OPTION_SERIAL_PORT, 2);
  settings.SetIntParam(OPTION_REMOTE_PORT, 5000);
  settings.SetIntParam(OPTION_ENABLE_SMART_FLASHING, 1);
  settings.SetIntParam(OPTION_AUTO_ERASE_FLASH, 1);

  bool ok = true;
  PromptCall call;
  call.kind = PROMPT_OPTIONS;
  call.dialog = OptionsDialogData{&settings};
  // The save is placed before `&& ok` so that every shot still runs after an earlier one fails.
  // Written the other way round, a single failure would skip all the remaining shots.
  ok = SaveKind(settings, call, folder, "dialog_options.png") && ok;

  // `call` is reused; only kind and dialog change between shots, and the other fields keep their
  // defaults.
  call.kind = PROMPT_ERASE_SECTORS;
  call.dialog = EraseSectorsDialogData{SampleSectors(), SampleSectors()};
  ok = SaveKind(settings, call, folder, "dialog_erase_flash.png") && ok;

  call.kind = PROMPT_REVERSE_FLASH_SECTORS;
  call.dialog = ReverseFlashDialogData{SampleSectors(), "", 21, SampleSectors()};
  ok = SaveKind(settings, call, folder, "dialog_reverse_flash.png") && ok;

  call.kind = PROMPT_ORVIX_OPTIONS;
  call.dialog = OrvixOptionsDialogData{1, 2, 65536, 0};
  ok = SaveKind(settings, call, folder, "dialog_orvix_options.png") && ok;

  call.kind = PROMPT_ORVIX_REVERSE_FLASH;
  call.dialog = OrvixReverseFlashDialogData{};
  ok = SaveKind(settings, call, folder, "dialog_orvix_reverse_flash.png") && ok;

  call.kind = PROMPT_ABOUT;
  call.dialog = AboutDialogData{};
  ok = SaveKind(settings, call, folder, "dialog_about.png") && ok;

  // A 256 KiB area filled with 0xFF serves as the pack manager's flash. The four sample packs
  // below each carry 20000 bytes of 0x33.
  const std::vector<unsigned char> erased(256 * 1024, 0xFF);
  auto packs = std::make_shared<CPackManager>(erased.data(), static_cast<unsigned long>(erased.size()));
  const lumbrapack::PackFileFields samples[] = {
      {lumbrapack::kLanguagePack, u"English", {0x1A, 2, 3, 4}, 'R', {0x5E, 6, 0}},
      {lumbrapack::kLanguagePack, u"Fran\u00e7ais", {0x1A, 2, 3, 4}, 'R', {0x5E, 6, 0}},
      {lumbrapack::kFontPack, u"Latin Extended", {1, 0, 0, 0}, 'A', {0, 0, 1}},
      {lumbrapack::kThemePack, u"Night", {2, 10, 0, 0}, 'B', {1, 2, 3}}};
  for (const auto& fields : samples) {
    const auto pack = lumbrapack::BuildPackFile(fields, std::vector<unsigned char>(20000, 0x33));
    packs->AddPack(pack.data(), static_cast<unsigned long>(pack.size()));
  }
  {
    // The block destroys this dialog before the next shot, so it is no longer a visible top-level
    // window and cannot widen the screen area grabbed there.
    CFlashPackManagerDlg manager(packs, 0, settings);
    ok = Save(manager, folder, "dialog_flashpack_manager.png") && ok;
  }
  ok = SaveFlashpackErrorOverItsDialog(packs, settings, folder) && ok;

  CAppFileDialog files(CAppFileDialog::Mode::Open, "s19", {}, kFlashpackFileFilter);
  files.setWindowTitle("Add FlashPack File");
  files.setDirectory(QDir::homePath());
  ok = Save(files, folder, "dialog_file_open.png") && ok;
  // Hiding the file dialog keeps it out of the screen-area shots that follow.
  files.hide();

  ok = SaveQuestion(Question("File already exists. Overwrite it?",
                             kStyleYesNoCancel | kIconQuestion | kStyleDefaultButton2, "&Overwrite", "&Keep Existing"),
                    folder, "question_overwrite.png") &&
       ok;
  ok = SaveQuestion(Question("Erase GPS Chip?\r\nThe whole flash of the GPS chip is erased.",
                             kStyleOkCancel | kIconQuestion | kStyleDefaultButton2, "Erase", ""),
                    folder, "question_gps_chip_erase.png") &&
       ok;
  ok = SaveQuestion(Question("Read the whole flash, or choose the sectors to read?", kStyleYesNoCancel | kIconQuestion,
                             "Read &Whole Flash", "&Choose Sectors"),
                    folder, "question_read_whole_flash.png") &&
       ok;
  ok = SaveQuestion(Question("Error> Unable to open kernel file harrowkrnl.s19", kStyleRetryCancel | kIconStop, "", ""),
                    folder, "question_retry_cancel.png") &&
       ok;
  ok = SaveBootQuestion(settings, folder) && ok;
  ok = SaveSerialPortList(settings, folder) && ok;
  ok = SaveRecordLengthRefused(settings, folder) && ok;
  ok = SaveRemotePortRefused(settings, folder) && ok;
  // The exit code is 0 only if every shot was saved.
  return ok ? 0 : 1;
}
