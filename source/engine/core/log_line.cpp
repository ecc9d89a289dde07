#include "engine/core/log_line.h"

#include <cstdio>
#include <memory>

#include "engine/core/messages.h"
#include "engine/core/post_target.h"

void PostLogLine(std::string text) {
  PostToTarget<WM_LOG_LINE>(PT_USER_IO, std::make_unique<std::string>(std::move(text)));
}

void LogUnhandledMessage(const char* thread, std::uint32_t number) {
  std::string name = GetMessageName(number);
  if (name.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(number));
    name = hex;
  }
  PostLogLine(std::string("Error> ") + thread + " has no handler for message " + name);
}
