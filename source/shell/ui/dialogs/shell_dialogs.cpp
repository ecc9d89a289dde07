/*
 * Maps each prompt kind to a factory that builds its dialog from the call's data variant and, when
 * the dialog is accepted, writes the dialog's choice back into that data. kShellDialogs pairs the
 * kinds with their make functions. MakeShellDialogFactories binds the settings store into each
 * entry, and ShellDialogFactories wraps each entry so that the dialog it builds carries the
 * program icon. ShellDialogFor and RegisterShellDialogs both work from that finished list: the
 * first returns one kind's factory, the second hands every entry to the prompt service.
 */
#include "shell/ui/dialogs/shell_dialogs.h"

#include <array>
#include <cstdint>

#include "engine/core/app_settings.h"
#include "engine/core/prompt_kind_table.h"
#include "shell/ui/app/program_icon.h"
#include "shell/ui/dialogs/about_dlg.h"
#include "shell/ui/dialogs/erase_flash_dlg.h"
#include "shell/ui/dialogs/flashpack_manager_dlg.h"
#include "shell/ui/dialogs/options_dlg.h"
#include "shell/ui/dialogs/orvix_options_dlg.h"
#include "shell/ui/dialogs/orvix_reverse_flash_dlg.h"
#include "shell/ui/dialogs/reverse_flash_dlg.h"
#include "shell/ui/prompt/qt_prompt_service.h"

namespace {

template <class Data>
Data* DataOf(PromptCall& call) {
  // get_if gives null when the call holds another alternative of the variant; every factory then
  // returns null and builds no dialog.
  return std::get_if<Data>(&call.dialog);
}

QDialog* MakeEraseSectors(QWidget* parent, PromptCall& call, CAppSettings&) {
  auto* data = DataOf<EraseSectorsDialogData>(call);
  if (data == nullptr) return nullptr;
  auto* dialog = new CEraseFlashDlg(data->given, QString::fromStdString(data->image), parent);
  // The dialog is the connection's context, so the lambda goes with the dialog. The captured
  // pointer points into the call's variant, so the write is only valid while that call lives.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, data] { data->chosen = dialog->Chosen(); });
  return dialog;
}

QDialog* MakeReverseFlash(QWidget* parent, PromptCall& call, CAppSettings& settings) {
  auto* data = DataOf<ReverseFlashDialogData>(call);
  if (data == nullptr) return nullptr;
  // The stored setting is narrowed to the 8-bit record length that the dialog takes.
  const auto length = static_cast<std::uint8_t>(settings.GetAppInt(APP_INT_REVERSE_FLASH_RECORD_LENGTH));
  auto* dialog = new CReverseFlashDlg(data->given, length, parent);
  // The sectors, the start address and the length are copied together, and only on OK.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, data] {
    data->chosen = dialog->Chosen();
    data->startAddress = dialog->StartAddress();
    data->recordLength = dialog->RecordLength();
  });
  return dialog;
}

QDialog* MakeOrvixReverseFlash(QWidget* parent, PromptCall& call, CAppSettings& settings) {
  auto* data = DataOf<OrvixReverseFlashDialogData>(call);
  if (data == nullptr) return nullptr;
  const auto length = static_cast<std::uint8_t>(settings.GetAppInt(APP_INT_ORVIX_RECORD_LENGTH));
  auto* dialog = new COrvixReverseFlashDlg(length, parent);
  // The whole record is replaced by the dialog's values; a cancelled dialog leaves it untouched.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, data] { *data = dialog->Values(); });
  return dialog;
}

QDialog* MakeOrvixOptions(QWidget* parent, PromptCall& call, CAppSettings&) {
  auto* data = DataOf<OrvixOptionsDialogData>(call);
  if (data == nullptr) return nullptr;
  auto* dialog = new COrvixOptionsDlg(*data, parent);
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, data] { *data = dialog->Values(); });
  return dialog;
}

QDialog* MakeOptions(QWidget* parent, PromptCall& call, CAppSettings& settings) {
  auto* data = DataOf<OptionsDialogData>(call);
  if (data == nullptr) return nullptr;
  // A call that brings its own settings store has that store edited; otherwise the program's
  // settings are used.
  return new COptionsDlg(data->settings ? *data->settings : settings, parent);
}

// The prompt carries a share of the device's pack set; the dialog keeps it
// while it is open.
QDialog* MakeFlashpackManager(QWidget* parent, PromptCall& call, CAppSettings& settings) {
  auto* data = DataOf<FlashpackManagerDialogData>(call);
  if (data == nullptr) return nullptr;
  return new CFlashPackManagerDlg(data->packs, data->device, settings, parent);
}

// About reads no data, so it builds a dialog for any call of its kind.
QDialog* MakeAbout(QWidget* parent, PromptCall&, CAppSettings&) { return new CAboutDlg(parent); }

// The dialog of each kind that has one; the settings are the program's.
struct ShellDialogRow {
  std::int32_t kind;
  QDialog* (*make)(QWidget* parent, PromptCall& call, CAppSettings& settings);
};

// Each row binds a kind to its maker; the entries come out of the factory functions in this row
// order.
constexpr auto kShellDialogs = std::to_array<ShellDialogRow>({
    {PROMPT_ERASE_SECTORS, MakeEraseSectors},
    {PROMPT_REVERSE_FLASH_SECTORS, MakeReverseFlash},
    {PROMPT_ORVIX_REVERSE_FLASH, MakeOrvixReverseFlash},
    {PROMPT_OPTIONS, MakeOptions},
    {PROMPT_ORVIX_OPTIONS, MakeOrvixOptions},
    {PROMPT_ABOUT, MakeAbout},
    {PROMPT_FLASHPACK_MANAGER, MakeFlashpackManager},
});
static_assert(NamesEveryRecordKindOnce(kShellDialogs),
              "one dialog at most for each prompt kind, and one for each kind that fills a record");

std::vector<ShellDialogEntry> MakeShellDialogFactories(CAppSettings& settings) {
  // A pointer is captured so each factory copies only the address. The store must outlive every
  // factory.
  CAppSettings* store = &settings;
  std::vector<ShellDialogEntry> entries;
  for (const ShellDialogRow& row : kShellDialogs) {
    // Each entry's lambda keeps its own maker and the shared store, and it supplies the settings
    // argument the public factory type lacks.
    entries.push_back({row.kind, [make = row.make, store](QWidget* p, PromptCall& c) { return make(p, c, *store); }});
  }
  return entries;
}

// Every dialog carries the program's icon.
ShellDialogFactory WithProgramIcon(ShellDialogFactory make) {
  return [make = std::move(make)](QWidget* parent, PromptCall& call) -> QDialog* {
    QDialog* dialog = make(parent, call);
    // A null dialog from a mismatched call passes through untouched, so the wrapper adds no
    // failure of its own.
    if (dialog != nullptr) dialog->setWindowIcon(ProgramIcon());
    return dialog;
  };
}

}  // namespace

std::vector<ShellDialogEntry> ShellDialogFactories(CAppSettings& settings) {
  std::vector<ShellDialogEntry> entries = MakeShellDialogFactories(settings);
  // The icon wrapper goes around the settings-bound factory, so it sees the finished dialog.
  for (ShellDialogEntry& entry : entries) entry.make = WithProgramIcon(std::move(entry.make));
  return entries;
}

ShellDialogFactory ShellDialogFor(PromptKind kind, CAppSettings& settings) {
  // The whole list is rebuilt on each call and the first entry of the kind is taken; the table
  // allows at most one per kind.
  for (ShellDialogEntry& entry : ShellDialogFactories(settings)) {
    if (entry.kind == kind) return std::move(entry.make);
  }
  // An empty function tells the caller that this kind has no dialog here.
  return {};
}

// Every kind in the table gets its factory registered with the service, icon wrapper included.
void RegisterShellDialogs(CQtPromptService& service, CAppSettings& settings) {
  for (ShellDialogEntry& entry : ShellDialogFactories(settings))
    service.RegisterDialog(entry.kind, std::move(entry.make));
}
