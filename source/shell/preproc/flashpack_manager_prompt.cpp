/*
 * Posts a flashpack-manager prompt to the user-I/O thread, carrying the record's shared set and
 * device, with replies routed to the pre-processing thread and none awaited.
 */
#include "shell/preproc/flashpack_manager_prompt.h"

#include <memory>

#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/prompt_kind_table.h"
#include "engine/core/prompt_request.h"

void PostFlashpackManagerPrompt(const FlashpackStatusRecord& record) {
  auto prompt = std::make_unique<PromptRequest>();
  prompt->kind = PROMPT_FLASHPACK_MANAGER;
  prompt->replyTarget = PT_PREPROCESSING;
  prompt->wantReply = 0;
  prompt->flashpackManager = PromptRequest::FlashpackManagerTarget{record.share, record.device};
  PostToTarget<WM_USER_PROMPT>(PT_USER_IO, std::move(prompt));
}
