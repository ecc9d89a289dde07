// The menu table beside the command table, and the rules that grey its items.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "shell/grid/main_commands.h"
#include "shell/grid/main_menus.h"
#include "shell/grid/menu_state.h"

namespace {

// Only Command entries are checked, and every other kind is skipped. PlanCommand must map each
// menu command id to a kind other than None, so no menu item runs an id that the command table
// leaves unplanned.
TEST(MenuTable, EveryItemRunsACommandOfTheCommandTable) {
  for (const MenuEntry& entry : MainMenuEntries()) {
    if (entry.kind != MenuEntryKind::Command) continue;
    SCOPED_TRACE(entry.text);
    ASSERT_NE(entry.text, nullptr);
    EXPECT_NE(PlanCommand(entry.commandId).kind, CommandKind::None);
  }
}

// The ids are collected from entries of every kind. Each listed id must appear at least once
// somewhere in the menu table.
TEST(MenuTable, ExposesEveryCommandThatHasAHandler) {
  std::set<int> exposed;
  for (const MenuEntry& entry : MainMenuEntries()) exposed.insert(entry.commandId);
  for (int id : {32771, 32772, 32773, 32774, 32775, 32776, 32777, 32783, 32788, 32790,
                 32793, 32796, 32797, 32798, 32801, 32813, 32817, 32848, 32849, 32851}) {
    EXPECT_TRUE(exposed.count(id)) << id;
  }
  // The error report page is reached from error boxes only.
  EXPECT_FALSE(exposed.count(ID_ERROR_REPORT));
}

// The mnemonic is the character after the first '&', lower-cased so "&File" and "&file" clash; it
// is '\0' when there is no '&' or the '&' is last. For example "E&xit" gives 'x'. A pop-up's own
// mnemonic is checked only the first time its name is seen, and must not repeat on the bar. Every
// non-separator entry must have a mnemonic, unique within its pop-up. Entries with no menu are
// skipped.
TEST(MenuTable, MnemonicsAreUniqueWithinEachPopUpAndOnTheBar) {
  std::map<std::string, std::set<char>> keys;
  std::set<char> bar;
  std::set<std::string> seen;
  auto mnemonic = [](const char* text) {
    const std::string s = text;
    const auto at = s.find('&');
    return at == std::string::npos || at + 1 >= s.size() ? '\0' : static_cast<char>(std::tolower(s[at + 1]));
  };
  for (const MenuEntry& entry : MainMenuEntries()) {
    if (entry.menu == nullptr || entry.kind == MenuEntryKind::Separator) continue;
    if (seen.insert(entry.menu).second) {
      EXPECT_TRUE(bar.insert(mnemonic(entry.menu)).second) << entry.menu;
    }
    const char key = mnemonic(entry.text);
    EXPECT_NE(key, '\0') << entry.text;
    EXPECT_TRUE(keys[entry.menu].insert(key).second) << entry.menu << " " << entry.text;
  }
}

// A command with no shortcut is absent from the map, and operator[] then yields "", so the
// comparison fails instead of crashing. If two entries share an id, the later shortcut wins.
TEST(MenuTable, StandardShortcutsForOpeningQuittingAndHelp) {
  std::map<int, std::string> shortcuts;
  for (const MenuEntry& entry : MainMenuEntries()) {
    if (entry.shortcut) shortcuts[entry.commandId] = entry.shortcut;
  }
  EXPECT_EQ(shortcuts[ID_FLASH_FILE], "Ctrl+O");
  EXPECT_EQ(shortcuts[ID_EXIT], "Ctrl+Q");
  EXPECT_EQ(shortcuts[ID_ABOUT], "F1");
}

// Both members are built by aggregate order. MenuState's positions are flashSoftware, toolbar,
// singleDevice, recentFiles, as the assignment in MenuRules confirms.
struct StateCase {
  ShellState shell;
  MenuState menu;
};

class MenuStateTable : public ::testing::TestWithParam<StateCase> {};

// The four flags are compared one at a time so that a failure names the flag that differs.
TEST_P(MenuStateTable, ComesFromTheShellState) {
  const MenuState got = ComputeMenuState(GetParam().shell);
  const MenuState& want = GetParam().menu;
  EXPECT_EQ(got.flashSoftwareEnabled, want.flashSoftwareEnabled);
  EXPECT_EQ(got.toolbarEnabled, want.toolbarEnabled);
  EXPECT_EQ(got.singleDeviceEnabled, want.singleDeviceEnabled);
  EXPECT_EQ(got.recentFilesEnabled, want.recentFilesEnabled);
}

// The table shows that ShellState's first bool drives both the flash-software and toolbar flags.
// The count enables single-device items only at 0 or 1 (at 2 and 10 it is false). The last bool
// enables recent files.
INSTANTIATE_TEST_SUITE_P(States, MenuStateTable,
                         ::testing::Values(StateCase{{true, 0, false}, {true, true, true, false}},
                                           StateCase{{true, 1, true}, {true, true, true, true}},
                                           StateCase{{true, 2, false}, {true, true, false, false}},
                                           StateCase{{false, 1, true}, {false, false, true, true}},
                                           StateCase{{false, 10, true}, {false, false, false, true}}));

// Each rule reads exactly one flag, and Always reads none. The toolbar flag feeds no rule tested
// here.
TEST(MenuRules, EachRuleFollowsItsPartOfTheState) {
  MenuState state;
  state.flashSoftwareEnabled = false;
  state.singleDeviceEnabled = true;
  state.recentFilesEnabled = false;
  EXPECT_TRUE(MenuItemEnabled(MenuRule::Always, state));
  EXPECT_FALSE(MenuItemEnabled(MenuRule::FlashSoftware, state));
  EXPECT_TRUE(MenuItemEnabled(MenuRule::SingleDevice, state));
  EXPECT_FALSE(MenuItemEnabled(MenuRule::RecentFiles, state));
  state = MenuState{true, true, false, true};
  EXPECT_TRUE(MenuItemEnabled(MenuRule::FlashSoftware, state));
  EXPECT_FALSE(MenuItemEnabled(MenuRule::SingleDevice, state));
  EXPECT_TRUE(MenuItemEnabled(MenuRule::RecentFiles, state));
}

// Exactly these two commands carry the SingleDevice rule; giving it to another menu entry makes
// this set differ.
TEST(MenuRules, ReverseFlashAndTheFlashPackManagerAreTheSingleDeviceItems) {
  std::set<int> single;
  for (const MenuEntry& entry : MainMenuEntries()) {
    if (entry.rule == MenuRule::SingleDevice) single.insert(entry.commandId);
  }
  EXPECT_EQ(single, (std::set<int>{ID_REVERSE_FLASH, ID_FLASHPACK_MANAGER}));
}

// Indexes 0 to 8 get mnemonics &1 to &9, and index 9 gets &0. A '&' in the path is doubled ("R&D"
// becomes "R&&D") so it shows as a character instead of making a second mnemonic.
TEST(RecentFileMenuText, NumbersFromOneToZeroAndShowsAmpersands) {
  EXPECT_EQ(RecentFileMenuText(0, "/images/a.s19"), "&1 /images/a.s19");
  EXPECT_EQ(RecentFileMenuText(8, "b.s19"), "&9 b.s19");
  EXPECT_EQ(RecentFileMenuText(9, "c.s19"), "&0 c.s19");
  EXPECT_EQ(RecentFileMenuText(1, "R&D/x.s19"), "&2 R&&D/x.s19");
}

}  // namespace
