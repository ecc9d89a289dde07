/*
 * Turns a window command id into a plain plan. Recent-file and custom-item ranges post to the
 * preprocessing thread with the id's offset in the range. Row buttons get only the RowButton kind
 * and no message. Any other id is looked up in the window command table.
 */
#include "shell/grid/main_commands.h"

#include "engine/core/messages.h"
#include "engine/core/post_target.h"

namespace {

CommandPlan PostToPreProcessing(std::uint32_t message, platform::WParam wParam) {
  CommandPlan plan;
  plan.kind = CommandKind::Post;
  plan.target = PT_PREPROCESSING;
  plan.message = message;
  plan.wParam = wParam;
  return plan;
}

}  // namespace

CommandPlan PlanCommand(int commandId) {
  // For example, ID_FIRST_RECENT_FILE + 2 posts WM_RECENT_FILE with wParam 2.
  if (commandId >= ID_FIRST_RECENT_FILE && commandId <= ID_LAST_RECENT_FILE)
    return PostToPreProcessing(WM_RECENT_FILE, static_cast<platform::WParam>(commandId - ID_FIRST_RECENT_FILE));
  if (commandId >= ID_FIRST_CUSTOM_ITEM && commandId <= ID_LAST_CUSTOM_ITEM)
    return PostToPreProcessing(WM_CUSTOM_MENU_ITEM, static_cast<platform::WParam>(commandId - ID_FIRST_CUSTOM_ITEM));
  if (commandId >= ID_FIRST_ROW_BUTTON && commandId <= ID_LAST_ROW_BUTTON) {
    CommandPlan plan;
    plan.kind = CommandKind::RowButton;
    return plan;
  }
  const UserCommand* command = FindWindowCommand(commandId);
  // An id found nowhere yields the default plan, of kind None.
  if (!command) return {};
  CommandPlan plan;
  plan.kind = command->plan;
  plan.target = PT_PREPROCESSING;
  plan.message = command->message;
  plan.wParam = command->wParam;
  if (command->refusal) plan.refusal = command->refusal;
  return plan;
}
