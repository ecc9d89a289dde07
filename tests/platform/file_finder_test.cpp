// The folder search with wildcard patterns.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_finder.h"
#include "platform/temp_folder.h"

namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// Each row gives a pattern, a name and the expected result. The rows show that matching ignores
// case ("*.XmL" against "a.xMl"), that '?' stands for exactly one character ("m?nu.*" rejects
// "mnu.txt"), and that the pattern must cover the whole name ("abc" rejects "abcd", and "*a*b"
// rejects "ab_a" because the name must end in b).
const MatchCase kMatchCases[] = {
    {"*.xml", "menu.xml", true}, {"*.xml", "MENU.XML", true},  {"*.xml", "menu.xml.bak", false},
    {"*.XmL", "a.xMl", true},    {"m?nu.*", "menu.txt", true}, {"m?nu.*", "mnu.txt", false},
    {"*a*b*", "xxaxxbxx", true}, {"*a*b", "ab_a", false},      {"abc", "abcd", false},
};

TEST(MatchesWildcard, Table) {
  for (const auto& c : kMatchCases) {
    // The call takes the name first and the pattern second, the reverse of the table's field
    // order. The streamed text tells which row failed.
    EXPECT_EQ(platform::MatchesWildcard(c.name, c.pattern), c.matches) << c.pattern << " / " << c.name;
  }
}

TEST(FindFiles, MatchesWithoutCaseSortsByNameAndMarksFolders) {
  const std::string folder = platform::MakeTemporaryFolder("finder-");
  ASSERT_FALSE(folder.empty());
  // d.txt is the only file the pattern should leave out, and b.XML shows that the extension
  // matches without regard to case.
  for (const char* name : {"b.XML", "a.xml", "c.xml", "d.txt"}) std::ofstream(folder + "/" + name) << "x";
  // A folder whose name matches, so the results must include it and flag it as a folder.
  std::filesystem::create_directory(folder + "/e.xml");
  std::vector<std::string> names;
  std::vector<bool> folders;
  for (const auto& found : platform::FindFiles(folder + "/*.xml")) {
    names.push_back(found.name);
    folders.push_back(found.isDirectory);
  }
  // The expected order is by name (a, b, c, e), whatever order the entries were created in.
  EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "b.XML", "c.xml", "e.xml"}));
  EXPECT_EQ(folders, (std::vector<bool>{false, false, false, true}));
  // A path that ends in a slash and has no pattern lists all five entries: the four files and the
  // folder.
  EXPECT_EQ(platform::FindFiles(folder + "/").size(), 5u);
  // A pattern inside a folder that does not exist gives an empty list.
  EXPECT_TRUE(platform::FindFiles(folder + "/none/*").empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
