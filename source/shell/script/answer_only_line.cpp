#include "shell/script/answer_only_line.h"

#include <array>
#include <string>

#include "engine/core/table_checks.h"
#include "shell/preproc/user_command_table.h"
#include "shell/script/script_line.h"
#include "shell/text/upper_case.h"

namespace {

enum class Arguments {
  None,  // with an argument it acts (STATUS RESET, DIRECTORY folder)
  Any,   // its arguments only shape the answer
};

struct AnswerOnlyCommand {
  const char* word;
  Arguments arguments;
};

// clang-format off
constexpr auto kAnswerOnlyCommands = std::to_array<AnswerOnlyCommand>({
    {QueryScriptWordOf(QUERY_STATUS), Arguments::None},
    {QueryScriptWordOf(QUERY_DIRECTORY), Arguments::None},
    {QueryScriptWordOf(QUERY_LIST_FILES), Arguments::Any},
    {QueryScriptWordOf(QUERY_LIST_PRODUCT_TAGS), Arguments::Any},
    {QueryScriptWordOf(QUERY_FLASH_DETAILS), Arguments::Any},
    {"FLASHPACK_GET_DETAILS", Arguments::Any},
    {"FLASHPACK_GET_STATS", Arguments::Any},
});
// clang-format on

static_assert(table_checks::EachTextOnce(kAnswerOnlyCommands, [](const AnswerOnlyCommand& row) { return row.word; }),
              "each command has one row");

}  // namespace

bool LineOnlyAnswers(std::string_view line) {
  // Cut as the interpreter cuts: the blank alone separates the command word.
  const std::string text = TrimScriptText(std::string(line));
  const std::size_t blank = text.find(' ');
  const std::string word = UpperCase(TrimScriptText(text.substr(0, blank)));
  const std::string rest = blank == std::string::npos ? std::string() : TrimScriptText(text.substr(blank + 1));
  for (const AnswerOnlyCommand& command : kAnswerOnlyCommands) {
    if (word != command.word) continue;
    if (rest.empty()) return true;
    // A quoted argument may be left open, and the line then fails.
    return command.arguments == Arguments::Any && rest.find('"') == std::string::npos;
  }
  return false;
}
