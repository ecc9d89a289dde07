#pragma once
// One prompt as the prompt service sees it: a message box (caption, text,
// style) or a dialog of one prompt kind with the values it shows and fills.
// Dialogs work on values in, values out: the user-I/O thread fills the
// given values, the dialog writes its choice into the same record before it
// closes with OK, and the thread applies it.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "engine/core/device_number.h"
#include "engine/core/prompt_request.h"
#include "engine/core/sector_list.h"
#include "engine/prompt/box_style.h"

class CAppSettings;
class CPackManager;

// The kind of a prompt call: one of the prompt kinds (PromptKindCode), or
// one of the negative kinds below for the prompts that have no prompt kind
// of their own.
using PromptKind = std::int32_t;

inline constexpr PromptKind kMessageBoxPrompt = -1;  // a plain box asked through the engine's bridge
inline constexpr PromptKind kFileOpenPrompt = -2;    // the file-open dialog of a product selection
// The save-file dialog: as the file-open dialog (title in the call's text,
// the filter and, on OK, the chosen path), for a file to be written; the
// asker asks about overwriting itself.
inline constexpr PromptKind kFileSavePrompt = -3;

// Message-box styles are those of engine/prompt/box_style.h.

// PROMPT_ERASE_SECTORS: given the settings' sector list; on OK `chosen`
// holds the dialog's sector entries and its two names. `image` names the
// file whose flash asks (empty for an erase of its own); the dialog's title
// shows it.
struct EraseSectorsDialogData {
  SectorList given;
  SectorList chosen;
  std::string image{};
};

// PROMPT_REVERSE_FLASH_SECTORS: given the settings' sector list; on OK the
// dialog's start-address text, record length and sectors (all of them, with
// their selected flags and the two names).
struct ReverseFlashDialogData {
  SectorList given;
  std::string startAddress;
  std::uint8_t recordLength = 21;
  SectorList chosen;
};

// PROMPT_FLASHPACK_MANAGER: the device's pack set (held while the dialog
// shows it) and the device.
struct FlashpackManagerDialogData {
  std::shared_ptr<CPackManager> packs;
  DeviceNumber device = DEVICE_UNASSIGNED;
};

// PROMPT_ORVIX_REVERSE_FLASH: on OK the two address texts and the record length.
struct OrvixReverseFlashDialogData {
  std::string beginAddress;
  std::string endAddress;
  std::uint8_t recordLength = 21;
};

// PROMPT_OPTIONS: the dialog edits the shared settings itself when it
// closes with OK.
struct OptionsDialogData {
  CAppSettings* settings = nullptr;
};

// PROMPT_ORVIX_OPTIONS: options 15 to 18, given and, on OK, chosen.
struct OrvixOptionsDialogData {
  int enableChipSelection = 0;
  int chipSelect = 0;
  int chipOffset = 0;
  int programmingOption = 0;
};

// PROMPT_ABOUT.
struct AboutDialogData {};

// PROMPT_ERROR_REPORT: the error-report page to show (its address is the
// call's text).
struct ErrorReportData {};

// The file-open dialog: title and filter ("Name (*.x)|*.x|All files|*.*||");
// on OK the chosen path.
struct FileOpenDialogData {
  std::string filter;
  std::string chosenPath;
};

using PromptDialogData = std::variant<std::monostate, EraseSectorsDialogData, ReverseFlashDialogData,
                                      FlashpackManagerDialogData, OrvixReverseFlashDialogData, OptionsDialogData,
                                      OrvixOptionsDialogData, AboutDialogData, ErrorReportData, FileOpenDialogData>;

struct PromptCall {
  PromptKind kind = kMessageBoxPrompt;
  std::string caption;      // the window title for every box
  std::string text;         // the box text; the page address for PROMPT_ERROR_REPORT; the dialog title of a file dialog
  std::uint32_t style = 0;  // box style; 0 for dialogs
  PromptDialogData dialog;  // std::monostate for a message box
  std::string firstButton;  // a box's first button named for what it does; empty: its usual text
  std::string secondButton;  // the same for its second button

  bool IsMessageBox() const { return std::holds_alternative<std::monostate>(dialog); }
};

// The answer a prompt gets when nobody can give one: the box's negative or
// only answer (OK 1, Cancel 2, No 7, Abort 3), and Cancel (2) for a dialog.
int DefaultAnswerFor(const PromptCall& call);
