/*
 * Answers every prompt without a user and keeps a list of what was shown. Begin picks the answer
 * under one mutex: the answer given to Shutdown if there is one, else the front of the answer
 * queue, else the call's default answer. For an OK on a dialog it then lets the dialog filler
 * write the values. Finally it appends the prompt to the shown list and, when a record path is
 * set, to the record file, wakes anyone waiting and calls done. Answers come from the constructor,
 * usually through FromEnvironment and ParseAnswers, or later from Script. Prompts and
 * WaitForPrompts read the shown list from other threads.
 */
#include "shell/prompt/scripted_prompt_service.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "engine/prompt/prompt_service.h"
#include "platform/file_io.h"
#include "shell/text/upper_case.h"

namespace {

struct AnswerWord {
  const char* word;
  int answer;
};

// clang-format off
constexpr std::array<AnswerWord, 6> kAnswerWords{{
    {"OK", kAnswerOk}, {"CANCEL", kAnswerCancel}, {"ABORT", kAnswerAbort},
    {"RETRY", kAnswerRetry}, {"YES", kAnswerYes}, {"NO", kAnswerNo},
}};
// clang-format on

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Letter case is ignored. A number matches only as std::to_string writes the answer value, so
// after trimming "02" or "+2" is no answer.
std::optional<int> ParseAnswer(std::string_view text) {
  const std::string upper = UpperCase(text);
  for (const AnswerWord& w : kAnswerWords) {
    if (upper == w.word || upper == std::to_string(w.answer)) return w.answer;
  }
  return std::nullopt;
}

// The backslash itself is doubled, so a record's "\n" always stands for a line feed and never for
// a backslash followed by n.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

}  // namespace

CScriptedShellPromptService::CScriptedShellPromptService(std::vector<int> answers, std::string recordPath)
    : answers_(answers.begin(), answers.end()), recordPath_(std::move(recordPath)) {}

// Splits on '\n' only. Trim also drops a CR before it, so CRLF files parse. The first line that is
// no answer stops the parse and returns nothing, with that trimmed line in badLine.
std::optional<std::vector<int>> CScriptedShellPromptService::ParseAnswers(const std::string& text,
                                                                          std::string* badLine) {
  std::vector<int> answers;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = Trim(rest.substr(0, end));
    // Once no line feed is left, the last line is taken and rest becomes empty, so a trailing line
    // feed adds no extra line.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const auto answer = ParseAnswer(line);
    if (!answer) {
      if (badLine) *badLine = std::string(line);
      return std::nullopt;
    }
    answers.push_back(*answer);
  }
  return answers;
}

// A file that cannot be read, or that holds a bad line, still yields a service. It simply has no
// answers, so every prompt gets its default answer, and the bad line is not reported here.
std::shared_ptr<CScriptedShellPromptService> CScriptedShellPromptService::FromEnvironment() {
  const char* file = std::getenv("QUILLON_PROMPTS");
  if (file == nullptr || *file == '\0') return nullptr;
  std::string text;
  std::vector<int> answers;
  if (platform::ReadWholeFile(file, text)) {
    if (auto parsed = ParseAnswers(text)) answers = std::move(*parsed);
  }
  const char* record = std::getenv("QUILLON_PROMPTS_RECORD");
  return std::make_shared<CScriptedShellPromptService>(std::move(answers), record ? record : "");
}

void CScriptedShellPromptService::Script(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void CScriptedShellPromptService::SetDialogFiller(DialogFiller filler) {
  std::lock_guard lock(mutex_);
  filler_ = std::move(filler);
}

std::string CScriptedShellPromptService::RecordLine(const Shown& shown) {
  return std::to_string(shown.kind) + "\t" + Escaped(shown.caption) + "\t" + Escaped(shown.text) + "\t" +
         std::to_string(shown.answer);
}

void CScriptedShellPromptService::Begin(std::shared_ptr<PromptCall> call, Done done) {
  int answer = 0;
  DialogFiller filler;
  {
    std::lock_guard lock(mutex_);
    // After Shutdown, every call gets the shutdown answer, queued answers are kept, and the filler
    // is never run.
    if (shutdownAnswer_) {
      answer = *shutdownAnswer_;
    } else if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
      filler = filler_;
    } else {
      answer = DefaultAnswerFor(*call);
      filler = filler_;
    }
  }
  // A user fills a dialog only when leaving it with OK.
  if (filler && answer == kAnswerOk && !call->IsMessageBox()) filler(*call);
  Shown shown{call->kind, call->caption, call->text, call->style, answer, call->firstButton, call->secondButton};
  {
    std::lock_guard lock(mutex_);
    if (!recordPath_.empty()) {
      // The file is opened for appending on each prompt, under the lock, so the lines of prompts
      // begun on several threads never mix.
      std::ofstream(recordPath_, std::ios::binary | std::ios::app) << RecordLine(shown) << '\n';
    }
    shown_.push_back(std::move(shown));
  }
  shownSignal_.notify_all();
  done(answer);
}

void CScriptedShellPromptService::Shutdown(int answer) {
  std::lock_guard lock(mutex_);
  shutdownAnswer_ = answer;
}

std::vector<CScriptedShellPromptService::Shown> CScriptedShellPromptService::Prompts() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

// The predicate is checked before any wait, so this returns true at once when enough prompts were
// already shown, and false only if the time-out passes first.
bool CScriptedShellPromptService::WaitForPrompts(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return shownSignal_.wait_for(lock, timeout, [&] { return shown_.size() >= count; });
}
