#include "shell/script/script_interpreter.h"

#include <array>
#include <filesystem>
#include <fstream>

#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/quillon_exception.h"
#include "shell/log/post_log_line.h"
#include "shell/script/script_error.h"
#include "shell/text/upper_case.h"

namespace {

// Counts one level of RUN_SCRIPT nesting for as long as a script runs.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

void SendRemoteReply(const std::string& line) {
  PostToTarget<WM_REMOTE_SEND>(PT_REMOTE_IO, std::make_unique<std::string>(line));
}

CScriptInterpreter::Handler CScriptInterpreter::ScriptHandlerOf(UserCommandCode command) {
  using C = UserCommandCode;
  using S = CScriptInterpreter;
  struct ScriptHandler {
    C command;
    Handler handler;
  };
  // The words are the commands' own, from the table of user commands.
  static constexpr auto kHandlers = std::to_array<ScriptHandler>({
      {C::FlashFile, &S::OnFlash},
      {C::Erase, &S::OnErase},
      {C::ReverseFlash, &S::OnReverseFlash},
      {C::OrvixFlash, &S::OnOrvixFlash},
      {C::OrvixErase, &S::OnOrvixErase},
      {C::OrvixReverseFlash, &S::OnOrvixReverseFlash},
      {C::ProgramMagicKey, &S::OnProgramMagicKey},
      {C::CommCheck, &S::OnCommCheck},
      {C::ResetTarget, &S::OnResetTarget},
      {C::Set, &S::OnSet},
      {C::SaveOptions, &S::OnSaveOptions},
      {C::RestoreOptions, &S::OnRestoreOptions},
      {C::Exit, &S::OnTerminateApp},
      {C::Directory, &S::OnDirectory},
      {C::ListFiles, &S::OnListFiles},
      {C::ListProductTags, &S::OnListProductTags},
      {C::GetFlashDetails, &S::OnGetFlashDetails},
      {C::DownloadLatestProducts, &S::OnDownloadLatestProducts},
      {C::Status, &S::OnStatus},
      {C::Delete, &S::OnDelete},
      {C::RunScript, &S::OnRunScript},
      {C::TransferFile, &S::OnTransferFile},
      {C::RamDump, &S::OnDumpRam},
      {C::FlashpackManager, &S::OnFlashpackExtract},
      {C::FlashpackAdd, &S::OnFlashpackAdd},
      {C::FlashpackDelete, &S::OnFlashpackDelete},
      {C::FlashpackGetDetails, &S::OnFlashpackGetDetails},
      {C::FlashpackGetStats, &S::OnFlashpackGetStats},
      {C::FlashpackUpdateFlash, &S::OnFlashpackUpdateFlash},
  });
  static_assert(CoversEveryScriptCommandOnce(kHandlers),
                "every command with a script word has exactly one handler, and no handler another command");
  for (const auto& row : kHandlers) {
    if (row.command == command) return row.handler;
  }
  return nullptr;
}

void CScriptInterpreter::DispatchScriptCommand(const ScriptTokens& tokens) {
  if (tokens.empty()) FailScript("Error> command string empty");
  const std::string word = UpperCase(tokens[0]);
  // Each word names one command.
  for (const auto& command : kUserCommands) {
    if (command.scriptWord != nullptr && word == command.scriptWord) {
      (this->*ScriptHandlerOf(command.code))(tokens);
      return;
    }
  }
  FailScript("Error> " + word + " command not supported");
}

void CScriptInterpreter::RunRemoteLine(const std::string& line) {
  ScriptTokens tokens;
  SplitScriptLine(line, tokens);
  DispatchScriptCommand(tokens);
}

void CScriptInterpreter::RunScript(const std::string& path) {
  // A new run: no failure of it has been placed yet.
  if (depth_ == 0) failurePlaced_ = false;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) FailScript("Error> Unable to read script file " + path);
  if (depth_ >= kMaxScriptDepth) FailScript("Error> RUN_SCRIPT nesting too deep");
  DepthGuard level(depth_);
  PostLogLine("Processing script " + path);
  std::ifstream file(path);
  // A path that exists but cannot be read as a file (a folder, no
  // permission) ends the run like a missing one.
  if (!file || std::filesystem::is_directory(path, error)) FailScript("Error> Unable to read script file " + path);
  std::string line;
  int number = 0;  // of the line in the file, comments and blank lines counted
  while (std::getline(file, line)) {
    ++number;
    line = TrimScriptText(line);
    if (line.empty() || line.front() == '#') continue;
    const auto comment = line.find('#');
    if (comment != std::string::npos) line.erase(comment);
    PostLogLine("Script command: " + line);
    RunScriptLine(line, path, number);
  }
}

void CScriptInterpreter::RunScriptLine(const std::string& line, const std::string& path, int number) {
  TakePostedErrorLine();  // a reason from before this line is not its reason
  try {
    ScriptTokens tokens;
    SplitScriptLine(line, tokens);
    DispatchScriptCommand(tokens);
  } catch (QUILLON_EXCEPTION) {
    // The innermost script names its line; the RUN_SCRIPT lines above it
    // fail with it and add nothing.
    if (!failurePlaced_) {
      failurePlaced_ = true;
      PostLogLine(ScriptLineFailureText(path, number, TakePostedErrorLine()));
    }
    throw;
  }
}

std::string ScriptLineFailureText(const std::string& path, int number, const std::string& errorLine) {
  static constexpr char kMark[] = "Error> ";
  const auto mark = errorLine.find(kMark);
  // Another thread logged the reason (the user-I/O thread refusing a SET):
  // the error line that STATUS reports stays that one.
  if (mark == std::string::npos) return "Script " + path + " failed at line " + std::to_string(number);
  return "Error> script " + path + " line " + std::to_string(number) + ": " + errorLine.substr(mark + sizeof kMark - 1);
}
