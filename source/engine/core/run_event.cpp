/*
 * Wraps the run event in a record and posts it to the user-I/O thread; the result is true only
 * when the post succeeded.
 */
#include "engine/core/run_event.h"

#include <memory>
#include <utility>

#include "engine/core/messages.h"
#include "engine/core/post_target.h"

bool PostRunEvent(RunEvent event) {
  return PostToTarget<WM_RUN_EVENT>(PT_USER_IO, std::make_unique<RunEvent>(std::move(event))) != 0;
}
