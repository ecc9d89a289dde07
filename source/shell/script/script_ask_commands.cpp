// The script commands that ask the user-I/O thread or hand a request to
// another thread, and RUN_SCRIPT.

#include <memory>

#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/run_event.h"
#include "engine/quillon_exception.h"
#include "shell/script/query_kind_table.h"
#include "shell/script/query_request.h"
#include "shell/script/script_error.h"
#include "shell/script/script_interpreter.h"

namespace {

// A missing token gives an empty argument. For DIRECTORY, QueryWantReply then asks for the answer
// instead of treating the line as a setting.
std::string Argument(const ScriptTokens& tokens, std::size_t index) {
  return index < tokens.size() ? tokens[index] : std::string();
}

// A script run is work of its line: BUSY from its start, and its end (well
// or not: a failure sets ERROR just after) ends that BUSY unless queued
// work still runs.
class ScriptRunStatus {
 public:
  // The constructor posts ScriptStarted and the destructor posts ScriptEnded. The end is therefore
  // reported even when RunScript throws, since the destructor runs during unwinding.
  ScriptRunStatus() { PostRunEvent(RunEvent{RunEventKind::ScriptStarted}); }
  ~ScriptRunStatus() { PostRunEvent(RunEvent{RunEventKind::ScriptEnded, DEVICE_INDEPENDENT, {}, 1}); }
  ScriptRunStatus(const ScriptRunStatus&) = delete;
  ScriptRunStatus& operator=(const ScriptRunStatus&) = delete;
};

}  // namespace

// Posts the query with the reply wish from its table row, then blocks for WM_QUERY_REPLY. A failed
// post or no reply throws QUILLON_ERROR. Only a reply that carries an answer reaches
// SendRemoteReply, so a query whose wish was 0 sends nothing back.
void CScriptInterpreter::AskQuery(QueryKind kind, const std::string& argument) {
  if (!context_.PostQuery(kind, argument, QueryWantReply(kind, argument))) throw QUILLON_ERROR;
  std::optional<platform::Message> reply = context_.WaitForReply(WM_QUERY_REPLY);
  if (!reply) throw QUILLON_ERROR;
  if (auto answer = reply->Take<WM_QUERY_REPLY>()) SendRemoteReply(*answer);
}

// Shared by SET, SAVE_OPTIONS and RESTORE_OPTIONS. posted is PostToTarget's result, and a reply
// with wParam 0 is a refusal that fails the line.
void CScriptInterpreter::AwaitOptionsReply(int posted, std::uint32_t reply) {
  if (!posted) throw QUILLON_ERROR;
  std::optional<platform::Message> answer = context_.WaitForReply(reply);
  // The user-I/O thread has logged why it refused.
  if (!answer || answer->wParam == 0) throw QUILLON_ERROR;
}

void CScriptInterpreter::OnSet(const ScriptTokens& tokens) {
  // Every token after the command word moves, in order, to the user-I/O thread as one vector.
  auto pairs = std::make_unique<std::vector<std::string>>(tokens.begin() + 1, tokens.end());
  AwaitOptionsReply(PostToTarget<WM_SET_OPTION>(PT_USER_IO, std::move(pairs)), WM_SET_OPTION_REPLY);
}

void CScriptInterpreter::OnSaveOptions(const ScriptTokens&) {
  AwaitOptionsReply(PostToTarget<WM_SAVE_OPTIONS>(PT_USER_IO), WM_SAVE_OPTIONS_REPLY);
}

void CScriptInterpreter::OnRestoreOptions(const ScriptTokens&) {
  AwaitOptionsReply(PostToTarget<WM_RESTORE_OPTIONS>(PT_USER_IO), WM_RESTORE_OPTIONS_REPLY);
}

void CScriptInterpreter::OnDirectory(const ScriptTokens& tokens) { AskQuery(QUERY_DIRECTORY, Argument(tokens, 1)); }

void CScriptInterpreter::OnListFiles(const ScriptTokens& tokens) { AskQuery(QUERY_LIST_FILES, Argument(tokens, 1)); }

void CScriptInterpreter::OnListProductTags(const ScriptTokens&) { AskQuery(QUERY_LIST_PRODUCT_TAGS, ""); }

void CScriptInterpreter::OnGetFlashDetails(const ScriptTokens&) { AskQuery(QUERY_FLASH_DETAILS, ""); }

void CScriptInterpreter::OnStatus(const ScriptTokens& tokens) { AskQuery(QUERY_STATUS, Argument(tokens, 1)); }

void CScriptInterpreter::OnDelete(const ScriptTokens& tokens) {
  // Checked first because tokens[1] is read on the next line.
  if (tokens.size() < 2) FailScript("Error> DELETE command missing filename");
  AskQuery(QUERY_DELETE, tokens[1]);
}

void CScriptInterpreter::OnDownloadLatestProducts(const ScriptTokens&) {
  // The line does not wait for a reply. The flag marks the download as asked for by a script.
  PostToTarget<WM_DOWNLOAD_PRODUCT_FILES>(PT_USER_IO, /*fromScript=*/1);
}

void CScriptInterpreter::OnRunScript(const ScriptTokens& tokens) {
  if (tokens.size() < 2) FailScript("Error> RUN_SCRIPT command missing filename");
  // status lives for the whole nested run, so its BUSY covers every line of the called script.
  ScriptRunStatus status;
  RunScript(tokens[1]);
}

void CScriptInterpreter::OnTransferFile(const ScriptTokens& tokens) {
  if (tokens.size() < 5) FailScript("Error> TRANSFER_FILE command incomplete");
  // Exactly tokens 1 to 4 are passed; tokens after the fifth are left out.
  auto arguments = std::make_unique<std::vector<std::string>>(tokens.begin() + 1, tokens.begin() + 5);
  PostToTarget<WM_FILE_TRANSFER>(PT_REMOTE_IO, std::move(arguments));
}
