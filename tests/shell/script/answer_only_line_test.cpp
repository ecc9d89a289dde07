// Which remote lines only answer, and so need not run once their client has
// gone: the queries without effect, as the interpreter reads them (case,
// blanks, CR LF), against the lines that act or fail.

#include <gtest/gtest.h>

#include "shell/script/answer_only_line.h"

namespace {

struct AnswerOnlyCase {
  const char* line;
  bool onlyAnswers;
};

class LineOnlyAnswersTable : public ::testing::TestWithParam<AnswerOnlyCase> {};

TEST_P(LineOnlyAnswersTable, TellsQueriesFromLinesThatAct) {
  EXPECT_EQ(LineOnlyAnswers(GetParam().line), GetParam().onlyAnswers) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineOnlyAnswersTable,
    ::testing::Values(AnswerOnlyCase{"STATUS", true}, AnswerOnlyCase{"status\r", true},
                      AnswerOnlyCase{"  STATUS \t", true}, AnswerOnlyCase{"STATUS RESET", false},
                      AnswerOnlyCase{"STATUS  reset\r", false}, AnswerOnlyCase{"STATUS\tRESET", false},
                      AnswerOnlyCase{"DIRECTORY", true}, AnswerOnlyCase{"DIRECTORY sub", false},
                      AnswerOnlyCase{"LIST_FILES *.s19", true}, AnswerOnlyCase{"LIST_FILES \"a b", false},
                      AnswerOnlyCase{"LIST_PRODUCT_TAGS", true}, AnswerOnlyCase{"GET_FLASH_DETAILS", true},
                      AnswerOnlyCase{"FLASHPACK_GET_DETAILS", true}, AnswerOnlyCase{"FLASHPACK_GET_STATS", true},
                      AnswerOnlyCase{"FLASH \"a.s19\"", false}, AnswerOnlyCase{"DELETE a.s19", false},
                      AnswerOnlyCase{"TRANSFER_FILE GET a.s19", false}, AnswerOnlyCase{"SET remote_port 4000", false},
                      AnswerOnlyCase{"\"STATUS\"", false}, AnswerOnlyCase{"STATUSX", false}, AnswerOnlyCase{"", false},
                      AnswerOnlyCase{"BOGUS", false}));

}  // namespace
