#include "shell/grid/main_menus.h"

#include <array>

#include "shell/preproc/user_command_table.h"

namespace {

using K = MenuEntryKind;
using R = MenuRule;
using C = UserCommandCode;

constexpr const char* kFile = "&File";
constexpr const char* kRadio = "&Radio";
constexpr const char* kGpsChip = "&GPS Chip";
constexpr const char* kSmartphone = "&Smartphone";
constexpr const char* kTools = "&Tools";
constexpr const char* kHelp = "&Help";

// An item runs its command's window id; a second key its second id.
constexpr MenuEntry Item(const char* menu, const char* text, C command, R rule = R::Always,
                         const char* shortcut = nullptr) {
  return {menu, K::Command, text, shortcut, UserCommandOf(command).menuId, rule};
}
constexpr MenuEntry SecondKey(const char* text, C command, const char* shortcut) {
  return {nullptr, K::Command, text, shortcut, UserCommandOf(command).secondId, R::Always};
}
constexpr MenuEntry Separator(const char* menu) { return {menu, K::Separator, nullptr, nullptr, 0, R::Always}; }

// The custom menu, built from the custom-menu files, goes before "&Help".
constexpr auto kMenus = std::to_array<MenuEntry>({
    Item(kFile, "&Flash Software...", C::FlashSoftware, R::FlashSoftware),
    Item(kFile, "Flash F&ile...", C::FlashFile, R::Always, "Ctrl+O"),
    {kFile, K::RecentFiles, "&Recent Files", nullptr, 0, R::RecentFiles},
    Separator(kFile),
    Item(kFile, "Run &Script...", C::RunScript),
    Separator(kFile),
    Item(kFile, "Open &Working Folder", C::OpenWorkingFolder),
    Separator(kFile),
    Item(kFile, "E&xit", C::Exit, R::Always, "Ctrl+Q"),

    Item(kRadio, "&Erase...", C::Erase),
    Item(kRadio, "&Reverse Flash...", C::ReverseFlash, R::SingleDevice),
    Separator(kRadio),
    Item(kRadio, "&Comm Check", C::CommCheck),
    Item(kRadio, "Re&set", C::ResetTarget),
    Item(kRadio, "Program &Magic Key", C::ProgramMagicKey),
    Separator(kRadio),
    Item(kRadio, "RAM &Dump...", C::RamDump),
    Item(kRadio, "Flash&Pack Manager...", C::FlashpackManager, R::SingleDevice),

    Item(kGpsChip, "&Options...", C::OrvixOptions),
    Separator(kGpsChip),
    Item(kGpsChip, "&Flash...", C::OrvixFlash),
    Item(kGpsChip, "&Erase", C::OrvixErase),
    Item(kGpsChip, "&Reverse Flash...", C::OrvixReverseFlash),

    Item(kSmartphone, "&Format File System...", C::FormatFileSystem),
    Item(kSmartphone, "Flash F&ile...", C::SmartphoneFlashFile),

    Item(kTools, "&Options...", C::Options),

    Item(kHelp, "&About Vexa Flash", C::About, R::Always, "F1"),

    // The second format command asks and posts as the first; it has no
    // entry of its own beside it, only its key.
    SecondKey("Format File System", C::FormatFileSystem, "Ctrl+Shift+F"),
});

// The commands of the window that have no item of the menu bar: the error
// report opens from its help page.
constexpr auto kOffMenuCommands = std::to_array<C>({C::ErrorReport});

// Every item runs a command of the table; every command with a window id
// has exactly one item, unless it stands among those without one.
consteval bool MenusCoverTheWindowCommands() {
  for (const auto& entry : kMenus) {
    if (entry.kind == K::Command && !IsWindowCommandId(entry.commandId)) return false;
  }
  for (const auto& command : kUserCommands) {
    if (command.menuId == 0) continue;
    std::size_t found = 0;
    for (const auto& entry : kMenus) found += entry.kind == K::Command && entry.commandId == command.menuId;
    for (C off : kOffMenuCommands) found += off == command.code;
    if (found != 1) return false;
  }
  return true;
}
static_assert(MenusCoverTheWindowCommands(), "every window command has its menu item, and every item its command");

}  // namespace

std::span<const MenuEntry> MainMenuEntries() { return kMenus; }

std::string RecentFileMenuText(int index, const std::string& path) {
  std::string text = "&" + std::to_string((index + 1) % 10) + " ";
  for (char c : path) {
    text += c;
    if (c == '&') text += '&';
  }
  return text;
}
