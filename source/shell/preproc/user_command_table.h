#pragma once
// The one table of user commands: for each thing a user asks, by the
// window's menu, toolbar or keys, by a script line or by a remote line, its
// window command ids, how the window runs it, the message it posts to the
// pre-processing thread, the job it queues, the query it asks and its script
// word. The window's command plans and menu items, the pre-processing
// thread's message map and the script interpreter's words are made from
// these rows; each of them keeps its handlers in a table keyed by these rows
// that the compiler checks against them. The checks below hold the rows to
// the table of job kinds and to the query kinds, so that a job with a script
// word and no command, a query kind without its command, a word that is not
// its job's, or a doubled id, word or row does not build.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/job_kind_table.h"
#include "engine/core/messages.h"
#include "engine/core/prompt_kind_table.h"
#include "engine/core/table_checks.h"
#include "platform/message.h"
#include "shell/preproc/query_kind.h"
#include "shell/preproc/reverse_flash_request.h"

// The window's command ids: menu entries, toolbar buttons, keys, and the
// ranges of the recent files, the grid rows' buttons and the custom items.
enum MainCommandId : int {
  ID_FLASH_SOFTWARE = 32771,
  ID_REVERSE_FLASH = 32772,
  ID_EXIT = 32773,
  ID_OPTIONS = 32774,
  ID_ABOUT = 32775,
  ID_PROGRAM_MAGIC_KEY = 32776,
  ID_FLASH_FILE = 32777,  // an image chosen in the file dialog, flashed as a recent file is
  ID_COMM_CHECK = 32783,
  ID_RESET_TARGET = 32788,
  ID_RUN_SCRIPT = 32790,
  ID_ERASE = 32793,
  ID_ORVIX_FLASH = 32796,
  ID_ORVIX_ERASE = 32797,
  ID_ORVIX_REVERSE_FLASH = 32798,
  ID_ORVIX_OPTIONS = 32801,
  ID_TOOL_MAGIC_KEY = 32805,
  ID_TOOL_FLASH_SOFTWARE = 32806,
  ID_TOOL_ERASE = 32807,
  ID_TOOL_REVERSE_FLASH = 32808,
  ID_TOOL_COMM_CHECK = 32809,
  ID_PRODUCT_SELECTOR = 32810,
  ID_RAM_DUMP = 32813,
  ID_ERROR_REPORT = 32816,
  ID_FLASHPACK_MANAGER = 32817,
  ID_FIRST_RECENT_FILE = 32818,
  ID_LAST_RECENT_FILE = 32827,
  ID_FIRST_ROW_BUTTON = 32828,
  ID_LAST_ROW_BUTTON = 32847,
  ID_FORMAT_FILE_SYSTEM = 32848,
  ID_FORMAT_FILE_SYSTEM_2 = 32849,
  ID_RALIX_FLASH_FILE = 32851,
  ID_FIRST_CUSTOM_ITEM = 32853,
  ID_LAST_CUSTOM_ITEM = 32868,
  ID_OPEN_WORKING_FOLDER = 32875,  // the working folder in the desktop's file manager
};

// How the window runs a command.
enum class CommandKind {
  None,               // not a command of the window
  Post,               // post message/wParam to the target
  SingleDevice,       // post only with fewer than 2 rows in use, else refuse with the error line
  FlashSoftware,      // the read-back that precedes the update flash
  Exit,               // end the window
  ConfirmFormat,      // ask "Format File System?", then post with the window handle
  ConfirmChipErase,   // ask "Erase GPS Chip?", then post
  PostWithWindow,     // post with the window handle as wParam
  RowButton,          // a grid row's Cancel or Retry
  OpenWorkingFolder,  // show the working folder in the desktop's file manager
};

inline constexpr const char* kReverseFlashRefusal =
    "Error> Reverse flash is not available when multiple devices are connected";
inline constexpr const char* kFlashpackManagerRefusal =
    "Error> Flashpack Manager cannot be used with multiple devices connected";

enum class UserCommandCode : int {
  FlashSoftware,
  FlashFile,
  RunScript,
  OpenWorkingFolder,
  Exit,
  Erase,
  ReverseFlash,
  CommCheck,
  ResetTarget,
  ProgramMagicKey,
  RamDump,
  FlashpackManager,
  OrvixOptions,
  OrvixFlash,
  OrvixErase,
  OrvixReverseFlash,
  FormatFileSystem,
  SmartphoneFlashFile,
  Options,
  About,
  ErrorReport,
  FlashpackAdd,
  FlashpackDelete,
  FlashpackUpdateFlash,
  FlashpackGetDetails,
  FlashpackGetStats,
  TransferFile,
  Set,
  SaveOptions,
  RestoreOptions,
  Directory,
  ListFiles,
  ListProductTags,
  GetFlashDetails,
  Status,
  Delete,
  DownloadLatestProducts,
  Count,  // the number of commands, no command
};

struct UserCommand {
  UserCommandCode code;
  const char* name;
  int menuId;    // the window's id of it (menu entry or key); 0: none
  int secondId;  // a second id that runs it the same way (a toolbar button or key); 0: none
  CommandKind plan;
  // What the window posts to the pre-processing thread, with wParam; 0: nothing.
  std::uint32_t message;
  platform::WParam wParam;
  const char* refusal;  // SingleDevice: the error line when refused
  // The job it queues (kNoJobCode: none), the query it asks (kNoQuery: none).
  std::uint32_t jobCode;
  std::int32_t query;
  // The script and remote command; null for a command of the window only.
  // A command that queues a job takes its job's word.
  const char* scriptWord;
};

inline constexpr std::uint32_t kNoJobCode = 0;
inline constexpr std::int32_t kNoQuery = -1;

namespace user_command_rows {

using C = UserCommandCode;
using K = CommandKind;

consteval UserCommand Window(C code, const char* name, int menuId, int secondId, K plan, std::uint32_t message,
                             platform::WParam wParam = 0, const char* refusal = nullptr) {
  return {code, name, menuId, secondId, plan, message, wParam, refusal, kNoJobCode, kNoQuery, nullptr};
}
// A command of the window and of scripts that queues the job.
consteval UserCommand Job(C code, const char* name, int menuId, int secondId, K plan, std::uint32_t message,
                          std::uint32_t jobCode, platform::WParam wParam = 0, const char* refusal = nullptr) {
  return {code, name, menuId, secondId, plan, message, wParam, refusal, jobCode, kNoQuery, ScriptWordOf(jobCode)};
}
// A command of the window that queues a job no script command queues.
consteval UserCommand WindowJob(C code, const char* name, int menuId, int secondId, K plan, std::uint32_t message,
                                std::uint32_t jobCode, platform::WParam wParam = 0, const char* refusal = nullptr) {
  return {code, name, menuId, secondId, plan, message, wParam, refusal, jobCode, kNoQuery, nullptr};
}
// A script command that queues the job.
consteval UserCommand ScriptJob(C code, const char* name, std::uint32_t jobCode) {
  return {code, name, 0, 0, K::None, 0, 0, nullptr, jobCode, kNoQuery, ScriptWordOf(jobCode)};
}
// A script command that asks the query.
consteval UserCommand ScriptQuery(C code, const char* name, QueryKind query, const char* word) {
  return {code, name, 0, 0, K::None, 0, 0, nullptr, kNoJobCode, query, word};
}
// A script command that neither queues a job nor asks a query.
consteval UserCommand Script(C code, const char* name, const char* word) {
  return {code, name, 0, 0, K::None, 0, 0, nullptr, kNoJobCode, kNoQuery, word};
}

}  // namespace user_command_rows

#define QUILLON_COMMAND(code) user_command_rows::C::code, #code
// clang-format off
inline constexpr auto kUserCommands = std::to_array<UserCommand>({
    // &File
    user_command_rows::WindowJob(QUILLON_COMMAND(FlashSoftware), ID_FLASH_SOFTWARE, ID_TOOL_FLASH_SOFTWARE,
                                 CommandKind::FlashSoftware, WM_REVERSE_FLASH, WM_REVERSE_FLASH, 0, kReverseFlashRefusal),
    user_command_rows::Job(QUILLON_COMMAND(FlashFile), ID_FLASH_FILE, 0, CommandKind::Post, WM_FLASH_IMAGE_FILE, WM_FLASH),
    {QUILLON_COMMAND(RunScript), ID_RUN_SCRIPT, 0, CommandKind::Post, WM_RUN_SCRIPT_FILE, 0, nullptr, kNoJobCode, kNoQuery, "RUN_SCRIPT"},
    user_command_rows::Window(QUILLON_COMMAND(OpenWorkingFolder), ID_OPEN_WORKING_FOLDER, 0, CommandKind::OpenWorkingFolder, 0),
    user_command_rows::Job(QUILLON_COMMAND(Exit), ID_EXIT, 0, CommandKind::Exit, 0, WM_SHUTDOWN),
    // &Radio
    user_command_rows::Job(QUILLON_COMMAND(Erase), ID_ERASE, ID_TOOL_ERASE, CommandKind::Post, WM_ERASE, WM_ERASE),
    // The user's own read-back asks what to read and where to save it.
    user_command_rows::Job(QUILLON_COMMAND(ReverseFlash), ID_REVERSE_FLASH, ID_TOOL_REVERSE_FLASH, CommandKind::SingleDevice,
                           WM_REVERSE_FLASH, WM_REVERSE_FLASH, kChosenReadBackRequest, kReverseFlashRefusal),
    user_command_rows::Job(QUILLON_COMMAND(CommCheck), ID_COMM_CHECK, ID_TOOL_COMM_CHECK, CommandKind::Post, WM_COMM_CHECK, WM_COMM_CHECK),
    user_command_rows::Job(QUILLON_COMMAND(ResetTarget), ID_RESET_TARGET, 0, CommandKind::Post, WM_RESET_TARGET, WM_RESET_TARGET),
    user_command_rows::Job(QUILLON_COMMAND(ProgramMagicKey), ID_PROGRAM_MAGIC_KEY, ID_TOOL_MAGIC_KEY, CommandKind::Post,
                           WM_PROGRAM_MAGIC_KEY, WM_PROGRAM_MAGIC_KEY),
    user_command_rows::Job(QUILLON_COMMAND(RamDump), ID_RAM_DUMP, 0, CommandKind::Post, WM_RAM_DUMP, WM_RAM_DUMP),
    user_command_rows::Job(QUILLON_COMMAND(FlashpackManager), ID_FLASHPACK_MANAGER, 0, CommandKind::SingleDevice,
                           WM_FLASHPACK_MANAGER, WM_FLASHPACK_EXTRACT, 0, kFlashpackManagerRefusal),
    // &GPS Chip
    user_command_rows::Window(QUILLON_COMMAND(OrvixOptions), ID_ORVIX_OPTIONS, 0, CommandKind::Post, WM_USER_PROMPT, PROMPT_ORVIX_OPTIONS),
    user_command_rows::Job(QUILLON_COMMAND(OrvixFlash), ID_ORVIX_FLASH, 0, CommandKind::Post, WM_ORVIX_FLASH, WM_ORVIX_FLASH),
    user_command_rows::Job(QUILLON_COMMAND(OrvixErase), ID_ORVIX_ERASE, 0, CommandKind::ConfirmChipErase, WM_ORVIX_ERASE, WM_ORVIX_ERASE),
    user_command_rows::Job(QUILLON_COMMAND(OrvixReverseFlash), ID_ORVIX_REVERSE_FLASH, 0, CommandKind::Post,
                           WM_ORVIX_REVERSE_FLASH, WM_ORVIX_REVERSE_FLASH),
    // &Smartphone; the second format id is a key that asks and posts as the first.
    user_command_rows::WindowJob(QUILLON_COMMAND(FormatFileSystem), ID_FORMAT_FILE_SYSTEM, ID_FORMAT_FILE_SYSTEM_2,
                                 CommandKind::ConfirmFormat, WM_RALIX_FORMAT, WM_RALIX_FORMAT),
    user_command_rows::WindowJob(QUILLON_COMMAND(SmartphoneFlashFile), ID_RALIX_FLASH_FILE, 0, CommandKind::PostWithWindow,
                                 WM_RALIX_FLASH_FILE, WM_RALIX_FLASH_FILE),
    // &Tools and &Help
    user_command_rows::Window(QUILLON_COMMAND(Options), ID_OPTIONS, 0, CommandKind::Post, WM_USER_PROMPT, PROMPT_OPTIONS),
    user_command_rows::Window(QUILLON_COMMAND(About), ID_ABOUT, 0, CommandKind::Post, WM_USER_PROMPT, PROMPT_ABOUT),
    user_command_rows::Window(QUILLON_COMMAND(ErrorReport), ID_ERROR_REPORT, 0, CommandKind::Post, WM_USER_PROMPT, PROMPT_ERROR_REPORT),
    // Scripts and remote lines only.
    user_command_rows::ScriptJob(QUILLON_COMMAND(FlashpackAdd), WM_FLASHPACK_ADD),
    user_command_rows::ScriptJob(QUILLON_COMMAND(FlashpackDelete), WM_FLASHPACK_REMOVE),
    user_command_rows::ScriptJob(QUILLON_COMMAND(FlashpackUpdateFlash), WM_FLASHPACK_UPDATE_FLASH),
    user_command_rows::Script(QUILLON_COMMAND(FlashpackGetDetails), "FLASHPACK_GET_DETAILS"),
    user_command_rows::Script(QUILLON_COMMAND(FlashpackGetStats), "FLASHPACK_GET_STATS"),
    user_command_rows::ScriptJob(QUILLON_COMMAND(TransferFile), WM_REMOTE_FILE_TRANSFER),
    user_command_rows::Script(QUILLON_COMMAND(Set), "SET"),
    user_command_rows::Script(QUILLON_COMMAND(SaveOptions), "SAVE_OPTIONS"),
    user_command_rows::Script(QUILLON_COMMAND(RestoreOptions), "RESTORE_OPTIONS"),
    user_command_rows::ScriptQuery(QUILLON_COMMAND(Directory), QUERY_DIRECTORY, "DIRECTORY"),
    user_command_rows::ScriptQuery(QUILLON_COMMAND(ListFiles), QUERY_LIST_FILES, "LIST_FILES"),
    user_command_rows::ScriptQuery(QUILLON_COMMAND(ListProductTags), QUERY_LIST_PRODUCT_TAGS, "LIST_PRODUCT_TAGS"),
    user_command_rows::ScriptQuery(QUILLON_COMMAND(GetFlashDetails), QUERY_FLASH_DETAILS, "GET_FLASH_DETAILS"),
    user_command_rows::ScriptQuery(QUILLON_COMMAND(Status), QUERY_STATUS, "STATUS"),
    // The deletion is asked of the user-I/O thread, which queues it as a job.
    {QUILLON_COMMAND(Delete), 0, 0, CommandKind::None, 0, 0, nullptr, WM_DELETE_FILE, QUERY_DELETE, ScriptWordOf(WM_DELETE_FILE)},
    user_command_rows::Script(QUILLON_COMMAND(DownloadLatestProducts), "DOWNLOAD_LATEST_QLPS"),
});
// clang-format on
#undef QUILLON_COMMAND

// The row of a command code.
constexpr const UserCommand& UserCommandOf(UserCommandCode code) {
  return kUserCommands[static_cast<std::size_t>(code)];
}

// The script word of the command that asks the query; null for numbers
// that no command asks.
constexpr const char* QueryScriptWordOf(std::int32_t query) {
  for (const auto& command : kUserCommands) {
    if (command.query == query && query != kNoQuery) return command.scriptWord;
  }
  return nullptr;
}

// The row that a window command id runs; null for other ids.
constexpr const UserCommand* FindWindowCommand(int commandId) {
  for (const auto& command : kUserCommands) {
    if (commandId != 0 && (command.menuId == commandId || command.secondId == commandId)) return &command;
  }
  return nullptr;
}

// Whether a command runs from the window command id (for compile-time
// checks, which compare no pointers).
constexpr bool IsWindowCommandId(int commandId) {
  for (const auto& command : kUserCommands) {
    if (commandId != 0 && (command.menuId == commandId || command.secondId == commandId)) return true;
  }
  return false;
}

// True when every distinct message that a command posts to the
// pre-processing thread has exactly one row in rows (each row's message),
// and rows name no other: the thread's handlers for the commands, checked
// against this table.
template <class Rows>
consteval bool CoversEveryCommandMessageOnce(const Rows& rows) {
  for (const auto& row : rows) {
    bool posted = false;
    for (const auto& command : kUserCommands)
      posted = posted || (command.message != 0 && command.message == row.message);
    if (!posted) return false;
  }
  for (const auto& command : kUserCommands) {
    if (command.message == 0) continue;
    std::size_t found = 0;
    for (const auto& row : rows) {
      if (row.message == command.message) ++found;
    }
    if (found != 1) return false;
  }
  return true;
}

// True when every command with a script word has exactly one row in rows
// (each row's command) and rows name no command without a word: the script
// interpreter's handlers, checked against this table.
template <class Rows>
consteval bool CoversEveryScriptCommandOnce(const Rows& rows) {
  for (const auto& row : rows) {
    if (UserCommandOf(row.command).scriptWord == nullptr) return false;
  }
  for (const auto& command : kUserCommands) {
    if (command.scriptWord == nullptr) continue;
    std::size_t found = 0;
    for (const auto& row : rows) {
      if (row.command == command.code) ++found;
    }
    if (found != 1) return false;
  }
  return true;
}

namespace user_command_detail {

// No two commands share a script word.
consteval bool EachScriptWordOnce() {
  for (std::size_t i = 0; i < kUserCommands.size(); ++i) {
    for (std::size_t j = i + 1; j < kUserCommands.size(); ++j) {
      const char* a = kUserCommands[i].scriptWord;
      if (a != nullptr && table_checks::SameText(a, kUserCommands[j].scriptWord)) return false;
    }
  }
  return true;
}

// No two commands share a window id, and no command takes an id of the
// window's ranges.
consteval bool EachWindowIdOnce() {
  for (std::size_t i = 0; i < kUserCommands.size(); ++i) {
    for (int id : {kUserCommands[i].menuId, kUserCommands[i].secondId}) {
      if (id == 0) continue;
      if (id >= ID_FIRST_RECENT_FILE && id <= ID_LAST_ROW_BUTTON) return false;
      if (id >= ID_FIRST_CUSTOM_ITEM && id <= ID_LAST_CUSTOM_ITEM) return false;
      std::size_t found = 0;
      for (const auto& other : kUserCommands) found += (other.menuId == id) + (other.secondId == id);
      if (found != 1) return false;
    }
  }
  return true;
}

// A command of the window has its id and a plan; one that posts has its
// message, one that does not has none; a command of scripts only has neither.
consteval bool PlansMatchIds() {
  for (const auto& command : kUserCommands) {
    const bool window = command.menuId != 0;
    if (window != (command.plan != CommandKind::None)) return false;
    if (!window && command.secondId != 0) return false;
    const bool posts = command.plan != CommandKind::None && command.plan != CommandKind::Exit &&
                       command.plan != CommandKind::OpenWorkingFolder && command.plan != CommandKind::RowButton;
    if (posts != (command.message != 0)) return false;
    if ((command.plan == CommandKind::SingleDevice || command.plan == CommandKind::FlashSoftware) !=
        (command.refusal != nullptr))
      return false;
  }
  return true;
}

// Every job kind with a script word has exactly one command that queues it
// under that word, and a command that queues a job without one has none.
consteval bool EveryScriptedJobHasItsCommand() {
  for (const auto& kind : kJobKinds) {
    std::size_t found = 0;
    for (const auto& command : kUserCommands) {
      if (command.jobCode != kind.code) continue;
      if (command.scriptWord == nullptr) continue;
      if (!table_checks::SameText(command.scriptWord, kind.scriptWord)) return false;
      ++found;
    }
    if (found != (kind.scriptWord == kNoScriptWord ? 0U : 1U)) return false;
  }
  for (const auto& command : kUserCommands) {
    if (command.jobCode != kNoJobCode && !HasJobKind(command.jobCode)) return false;
  }
  return true;
}

// Every query kind has exactly one command, which has a script word, and
// no command asks a number that is no query kind.
consteval bool EveryQueryKindHasItsCommand() {
  for (std::int32_t kind = 0; kind < kQueryKindCount; ++kind) {
    std::size_t found = 0;
    for (const auto& command : kUserCommands) {
      if (command.query != kind) continue;
      if (command.scriptWord == nullptr) return false;
      ++found;
    }
    if (found != 1) return false;
  }
  for (const auto& command : kUserCommands) {
    if (command.query != kNoQuery && (command.query < 0 || command.query >= kQueryKindCount)) return false;
  }
  return true;
}

}  // namespace user_command_detail

static_assert(kUserCommands.size() == static_cast<std::size_t>(UserCommandCode::Count), "every command has its row");
static_assert(table_checks::RowsAtTheirCodes(kUserCommands), "the rows are in code order, one per command");
static_assert(user_command_detail::EachScriptWordOnce(), "no two commands share a script word");
static_assert(user_command_detail::EachWindowIdOnce(), "no two commands share a window id");
static_assert(user_command_detail::PlansMatchIds(), "a window command has its id, its plan and its message");
static_assert(user_command_detail::EveryScriptedJobHasItsCommand(),
              "every job with a script word has exactly one command that queues it under that word");
static_assert(user_command_detail::EveryQueryKindHasItsCommand(), "every query kind has exactly one script command");
