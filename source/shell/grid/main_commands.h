#pragma once
// The main window's commands: menu entries and toolbar buttons, recent
// files, custom menu items and row buttons, each turned into what it asks
// of the worker threads. Only the window runs them; the plan is plain data,
// taken from the table of user commands (which also holds the ids).

#include <cstdint>
#include <string>

#include "platform/message.h"
#include "shell/preproc/user_command_table.h"

struct CommandPlan {
  CommandKind kind = CommandKind::None;
  std::int32_t target = 0;
  std::uint32_t message = 0;
  platform::WParam wParam = 0;
  std::string refusal;  // SingleDevice: the error line when refused
};

CommandPlan PlanCommand(int commandId);
