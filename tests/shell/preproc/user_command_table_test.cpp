// The table of user commands held to the job kinds and the query kinds: the
// words that scripts and remote lines use are the jobs' own, every query
// kind is asked by one command, and every window id plans what its row says.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/job_kind_table.h"
#include "shell/grid/main_commands.h"
#include "shell/preproc/user_command_table.h"

namespace {

TEST(UserCommandTable, EveryJobWithAScriptWordIsQueuedByOneCommandUnderThatWord) {
  for (const JobKind& kind : kJobKinds) {
    int carriers = 0;
    for (const UserCommand& command : kUserCommands) {
      if (command.jobCode != kind.code || command.scriptWord == nullptr) continue;
      ++carriers;
      EXPECT_STREQ(command.scriptWord, kind.scriptWord) << command.name;
    }
    EXPECT_EQ(carriers, kind.scriptWord ? 1 : 0) << kind.name;
  }
  EXPECT_STREQ(UserCommandOf(UserCommandCode::Exit).scriptWord, "TERMINATE_APP");
  EXPECT_STREQ(UserCommandOf(UserCommandCode::FlashpackManager).scriptWord, "FLASHPACK_EXTRACT");
  EXPECT_STREQ(UserCommandOf(UserCommandCode::FlashFile).scriptWord, "FLASH");
}

TEST(UserCommandTable, EveryQueryKindIsAskedByOneScriptCommand) {
  const std::set<std::string> expected = {"DIRECTORY",         "LIST_FILES", "LIST_PRODUCT_TAGS",
                                          "GET_FLASH_DETAILS", "DELETE",     "STATUS"};
  std::set<std::string> words;
  for (std::int32_t kind = 0; kind < kQueryKindCount; ++kind) {
    int askers = 0;
    for (const UserCommand& command : kUserCommands) {
      if (command.query != kind) continue;
      ++askers;
      ASSERT_NE(command.scriptWord, nullptr) << command.name;
      words.insert(command.scriptWord);
    }
    EXPECT_EQ(askers, 1) << kind;
  }
  EXPECT_EQ(words, expected);
}

TEST(UserCommandTable, EveryWindowIdPlansItsRow) {
  std::set<std::string> scriptWords;
  for (const UserCommand& command : kUserCommands) {
    if (command.scriptWord) {
      EXPECT_TRUE(scriptWords.insert(command.scriptWord).second) << command.scriptWord;
    }
    for (int id : {command.menuId, command.secondId}) {
      if (id == 0) continue;
      const CommandPlan plan = PlanCommand(id);
      EXPECT_EQ(plan.kind, command.plan) << command.name;
      EXPECT_EQ(plan.message, command.message) << command.name;
      EXPECT_EQ(plan.wParam, command.wParam) << command.name;
    }
  }
  EXPECT_EQ(scriptWords.size(), 29U);
}

}  // namespace
