/*
 * Builds the main window's menu bar from the menu table, along with its recent-file and custom
 * pop-ups and the toolbar's Flash Software button. Every command action is kept in actions_ by
 * command id so it can be looked up, rebuilt or removed. Actions whose greying follows a rule are
 * also listed in ruledActions_. ApplyMenuState re-greys all of them from a freshly gathered shell
 * state each time any pop-up is about to show. Because ApplyMenuState dereferences toolBar_,
 * SetupToolbar has to run before any pop-up opens.
 */
#include "shell/ui/main/flash_dlg.h"

// The window's menu bar, built from the menu table, its recent-file and
// custom pop-ups, the toolbar, and the greying of every item.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "engine/core/app_settings.h"
#include "shell/custom_menu/custom_menu_store.h"
#include "shell/grid/main_commands.h"
#include "shell/grid/main_menus.h"
#include "shell/grid/menu_state.h"

// Returns null for an id that has no action: one that was removed, or a recent-file or custom id
// whose pop-up has not been built with that many entries.
QAction* CFlashDlg::CommandAction(int commandId) const {
  auto it = actions_.find(commandId);
  return it == actions_.end() ? nullptr : it->second;
}

// ---- set-up ------------------------------------------------------------------

QMenu* CFlashDlg::Menu(const QString& text) const {
  auto it = menus_.find(text);
  return it == menus_.end() ? nullptr : it->second;
}

// The menu bar comes from the menu table: pop-ups in the table's order, each
// item greyed by its rule whenever a pop-up opens or the state changes.
void CFlashDlg::SetupMenus() {
  for (const MenuEntry& entry : MainMenuEntries()) {
    // An entry without a menu is added to the window itself, so its shortcut can work without the
    // item showing in any pop-up.
    if (entry.menu == nullptr) {
      addAction(AddCommandAction(this, entry));
      continue;
    }
    const QString title = QString::fromUtf8(entry.menu);
    // The reference into the map means the first entry with a given title creates the pop-up, and
    // later entries with that title reuse it; pop-ups therefore appear in the order their titles
    // first occur.
    QMenu*& menu = menus_[title];
    if (menu == nullptr) {
      menu = menuBar()->addMenu(title);
      // The name drops ampersands and spaces, so "&Help" gives "menuHelp".
      menu->setObjectName("menu" + QString(title).remove('&').remove(' '));
      connect(menu, &QMenu::aboutToShow, this, &CFlashDlg::ApplyMenuState);
    }
    switch (entry.kind) {
      case MenuEntryKind::Separator: menu->addSeparator(); break;
      case MenuEntryKind::RecentFiles:
        recentFilesMenu_ = menu->addMenu(QString::fromUtf8(entry.text));
        recentFilesMenu_->setObjectName("recentFilesMenu");
        // Only the sub-menu's own action is ruled, so the whole pop-up greys as one; its
        // recent-file items are never in ruledActions_.
        ruledActions_.emplace_back(recentFilesMenu_->menuAction(), entry.rule);
        // This is connected to the parent pop-up, so the list is rebuilt each time the menu
        // holding it is about to show.
        connect(menu, &QMenu::aboutToShow, this, &CFlashDlg::BuildRecentFilesMenu);
        break;
      case MenuEntryKind::Command: menu->addAction(AddCommandAction(menu, entry)); break;
    }
  }
  helpMenu_ = Menu("&Help");
  // The error report page has no menu entry of its own.
  RemoveMenuCommand(ID_ERROR_REPORT);
}

QAction* CFlashDlg::AddCommandAction(QWidget* owner, const MenuEntry& entry) {
  auto* action = new QAction(QString::fromUtf8(entry.text), owner);
  const int id = entry.commandId;
  action->setObjectName(QString("command%1").arg(id));
  if (entry.shortcut != nullptr) action->setShortcut(QKeySequence(QString::fromUtf8(entry.shortcut)));
  connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  actions_[id] = action;
  ruledActions_.emplace_back(action, entry.rule);
  return action;
}

// The recent files as the File menu opens: "&1 path" and on, one per entry.
void CFlashDlg::BuildRecentFilesMenu() {
  // The recent-file actions carry their command id as data, so their map entries are dropped
  // before clear() deletes the actions.
  for (QAction* a : recentFilesMenu_->actions()) actions_.erase(a->data().toInt());
  recentFilesMenu_->clear();
  const CAppSettings& settings = GetAppSettings();
  // The id range bounds the count, and the first empty path ends the list: with paths only in
  // slots 0 and 1, ids FIRST and FIRST+1 are made.
  for (int i = 0; ID_FIRST_RECENT_FILE + i <= ID_LAST_RECENT_FILE; ++i) {
    const std::string path = settings.GetAppString(APP_STRING_RECENT_FILE, i);
    if (path.empty()) break;
    const int id = ID_FIRST_RECENT_FILE + i;
    QAction* action = recentFilesMenu_->addAction(QString::fromStdString(RecentFileMenuText(i, path)));
    action->setData(id);
    action->setObjectName(QString("command%1").arg(id));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    actions_[id] = action;
  }
  // The new items carry no rule, so the rebuild re-applies the state to everything ruled.
  ApplyMenuState();
}

void CFlashDlg::BuildCustomMenu() {
  const CustomMenuSnapshot items = GetCustomMenu();
  // An empty custom list removes the whole Custom pop-up and forgets its ids, rather than leaving
  // an empty pop-up.
  if (items->empty()) {
    if (customMenu_) {
      for (const QAction* a : customMenu_->actions()) actions_.erase(a->data().toInt());
      menuBar()->removeAction(customMenu_->menuAction());
      customMenu_->deleteLater();
      customMenu_ = nullptr;
    }
    return;
  }
  if (!customMenu_) {
    customMenu_ = new QMenu("&Custom", this);
    customMenu_->setObjectName("customMenu");
    // The Custom pop-up is placed just before the Help pop-up.
    menuBar()->insertMenu(helpMenu_->menuAction(), customMenu_);
  }
  for (const QAction* a : customMenu_->actions()) actions_.erase(a->data().toInt());
  customMenu_->clear();
  const int family = GetAppSettings().ChipFamilyFromName();
  // Items beyond the reserved id range are not shown: with ten ids and twelve items, only the
  // first ten appear.
  const std::size_t count = std::min<std::size_t>(items->size(), ID_LAST_CUSTOM_ITEM - ID_FIRST_CUSTOM_ITEM + 1);
  for (std::size_t i = 0; i < count; ++i) {
    const CustomMenuItem& item = (*items)[i];
    const int id = ID_FIRST_CUSTOM_ITEM + static_cast<int>(i);
    QAction* action = customMenu_->addAction(QString::fromStdString(item.label));
    action->setData(id);
    action->setObjectName(QString("command%1").arg(id));
    // Custom items are greyed here, by their flags and the chip family, and not by ApplyMenuState.
    action->setEnabled(CustomItemEnabled(item.flags, family));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    actions_[id] = action;
  }
}

void CFlashDlg::RemoveMenuCommand(int commandId) {
  // A command that is not in the menu is already where it should be.
  auto it = actions_.find(commandId);
  // The Flash Software action belongs to the toolbar and is never removed this way.
  if (it == actions_.end() || commandId == ID_TOOL_FLASH_SOFTWARE) return;
  for (QMenu* menu : menuBar()->findChildren<QMenu*>()) menu->removeAction(it->second);
  // Dropping the action from the rule list keeps ApplyMenuState from touching it once it is
  // deleted.
  std::erase_if(ruledActions_, [action = it->second](const auto& ruled) { return ruled.first == action; });
  it->second->deleteLater();
  actions_.erase(it);
}

void CFlashDlg::SetupToolbar() {
  toolBar_ = addToolBar("Toolbar");
  toolBar_->setObjectName("toolBar");
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* flash = toolBar_->addAction("Flash Software");
  flash->setObjectName(QString("command%1").arg(ID_TOOL_FLASH_SOFTWARE));
  flash->setToolTip("Flash Software");
  connect(flash, &QAction::triggered, this, [this] { OnCommand(ID_TOOL_FLASH_SOFTWARE); });
  // Registered for CommandAction but not ruled; ApplyMenuState enables it from its own state
  // field.
  actions_[ID_TOOL_FLASH_SOFTWARE] = flash;
  toolBar_->addSeparator();

  SetupProductSelector();
}

void CFlashDlg::ApplyMenuState() {
  ShellState shell{flashEnabled_};
  // Device count, recent files and running update are read afresh on every call, so greying
  // reflects the moment a pop-up opens.
  shell.devicesInUse = grid_.CountGridDevices();
  shell.hasRecentFiles = !GetAppSettings().GetAppString(APP_STRING_RECENT_FILE, 0).empty();
  shell.updateRunning = grid_.UpdatingDevice().has_value();
  const MenuState state = ComputeMenuState(shell);
  for (const auto& [action, rule] : ruledActions_) action->setEnabled(MenuItemEnabled(rule, state));
  if (QAction* a = CommandAction(ID_TOOL_FLASH_SOFTWARE)) a->setEnabled(state.flashSoftwareEnabled);
  toolBar_->setEnabled(state.toolbarEnabled);
}
