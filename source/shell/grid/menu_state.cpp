/*
 * Derives menu and toolbar enablement from the shell state, then answers per menu rule, or per
 * custom item flags and chip family, whether an entry is enabled.
 */
#include "shell/grid/menu_state.h"

#include "engine/core/job_option_ids.h"
#include "shell/custom_menu/custom_menu_item.h"

MenuState ComputeMenuState(const ShellState& state) {
  MenuState menu;
  // No second update of a radio queues behind the one that runs.
  menu.flashSoftwareEnabled = state.flashEnabled && !state.updateRunning;
  // The toolbar follows only flashEnabled, so a running update greys Flash Software but leaves the
  // toolbar usable.
  menu.toolbarEnabled = state.flashEnabled;
  // Zero or one device keeps the single-device commands enabled; two or more grey them.
  menu.singleDeviceEnabled = state.devicesInUse < 2;
  menu.recentFilesEnabled = state.hasRecentFiles;
  return menu;
}

bool MenuItemEnabled(MenuRule rule, const MenuState& state) {
  switch (rule) {
    case MenuRule::Always: return true;
    case MenuRule::FlashSoftware: return state.flashSoftwareEnabled;
    case MenuRule::SingleDevice: return state.singleDeviceEnabled;
    case MenuRule::RecentFiles: return state.recentFilesEnabled;
  }
  // Reached only for a value outside the enumerators; such an item stays enabled.
  return true;
}

bool CustomItemEnabled(unsigned flags, int chipFamily) {
  switch (chipFamily) {
    case CHIP_FAMILY_HARROW: return (flags & kCustomMenuHarrow) != 0;
    case CHIP_FAMILY_CALDER: return (flags & kCustomMenuCalder) != 0;
    case CHIP_FAMILY_BISEL: return (flags & kCustomMenuBisel) != 0;
    default: return true;
  }
}
