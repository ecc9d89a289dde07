// The custom-menu files the program finds in its folder at start: a file
// cut short and an entry without a command are refused, each with its
// "XML>" line, while the sound entries of other files still load.

#include <gtest/gtest.h>

#include "program_fixture.h"

namespace e2e {
namespace {

TEST(E2eCustomMenu, AFileCutShortAndAnEntryWithoutCommandAreRefusedWithALine) {
  Program program;
  program.Write("cut.xml", "<content type=\"Quillon Custom Menu Items\"><menuitem><label>x</label>");
  program.Write("menu.xml",
                "<?xml version=\"1.0\"?>\n<content type=\"Quillon Custom Menu Items\">\n"
                "  <menuitem><label>None</label><response>false</response></menuitem>\n"
                "  <menuitem><label>Ping</label><command>01</command></menuitem>\n</content>\n");
  ASSERT_TRUE(program.Start());
  EXPECT_TRUE(program.WaitLog("XML> Error: Unclosed tag"));
  EXPECT_TRUE(program.WaitLog("XML> Error: Menu item 'None' has no command"));
  // The sound entry loaded without a word.
  for (const auto& line : program.LogLines()) EXPECT_EQ(line.find("Ping"), std::string::npos) << line;
  EXPECT_TRUE(program.Prompts().empty());
}

}  // namespace
}  // namespace e2e
