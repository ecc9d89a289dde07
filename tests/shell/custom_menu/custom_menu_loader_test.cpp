// Loading every custom-menu file of a folder, and the published snapshot.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/temp_folder.h"
#include "shell/custom_menu/custom_menu_loader.h"

namespace {

// Builds a content document with the given type attribute and one menuitem per label and command
// pair.
std::string MenuFile(const std::vector<std::pair<std::string, std::string>>& items,
                     const char* type = "Quillon Custom Menu Items") {
  std::string text = std::string("<content type=\"") + type + "\">\n";
  for (const auto& [label, command] : items) {
    text += "  <menuitem><label>" + label + "</label><command>" + command + "</command></menuitem>\n";
  }
  return text + "</content>\n";
}

class CustomMenuLoaderTest : public ::testing::Test {
 protected:
  // The menu is published for the whole process, so each test starts and ends with an empty one.
  void SetUp() override {
    folder_ = platform::MakeTemporaryFolder("custom-menu-");
    ASSERT_FALSE(folder_.empty());
    PublishCustomMenu({});
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    PublishCustomMenu({});
  }

  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(platform::WriteFileAtomically(folder_ + "/" + name, text));
  }

  // Lists the labels of the currently published snapshot.
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const auto& item : *GetCustomMenu()) labels.push_back(item.label);
    return labels;
  }

  CustomMenuLog Recorder() {
    return [this](const std::string& line) { log_.push_back(line); };
  }

  std::string folder_;
  std::vector<std::string> log_;
};

// The files were written in the opposite order, so the load follows file names, not write order,
// and accepts an upper-case ".XML". The path is given with a trailing slash here and without one
// elsewhere. Items are numbered across files from 0, so index 3 is B2 and index 4 is empty.
TEST_F(CustomMenuLoaderTest, TwoFilesGiveFourItemsFileByFileInNameOrder) {
  Write("b_second.XML", MenuFile({{"B1", "0b01"}, {"B2", "0b02"}}));
  Write("A_first.xml", MenuFile({{"A1", "0a01"}, {"A2", "0a02"}}));
  LoadCustomMenu(folder_ + "/", Recorder());
  EXPECT_EQ(Labels(), (std::vector<std::string>{"A1", "A2", "B1", "B2"}));
  EXPECT_TRUE(log_.empty());
  const auto b2 = GetCustomMenuItem(3);
  ASSERT_TRUE(b2.has_value());
  EXPECT_EQ(b2->commandLength, 2u);
  EXPECT_EQ(b2->command[0], 0x0B);
  EXPECT_EQ(b2->command[1], 0x02);
  EXPECT_EQ(b2->flags, kCustomMenuAllFamilies);
  EXPECT_FALSE(GetCustomMenuItem(4).has_value());
}

// Each malformed file logs one error and contributes nothing, while the good files before and
// after it still load.
TEST_F(CustomMenuLoaderTest, MalformedFileIsReportedAndSkippedWhileOthersLoad) {
  Write("a.xml", MenuFile({{"A1", "01"}}));
  Write("b.xml", "<content type=\"Quillon Custom Menu Items\"><menuitem><label>Bad &nbsp;</label>");
  Write("c.xml", "<content></other>");
  Write("d.xml", MenuFile({{"D1", "02"}}));
  LoadCustomMenu(folder_, Recorder());
  EXPECT_EQ(Labels(), (std::vector<std::string>{"A1", "D1"}));
  EXPECT_EQ(log_, (std::vector<std::string>{"XML> Error: Unexpected token found", "XML> Error: Unmatched end tag"}));
}

// A file that only warns is still skipped as a whole. A file without the expected root logs "First
// Tag not found". Other content types, a .txt file and a directory named like an XML file are
// skipped without any log.
TEST_F(CustomMenuLoaderTest, WarningFileNoRootAndOtherTypesAreSkipped) {
  Write("warn.xml", "<content type=\"Quillon Custom Menu Items\"><menuitem><label>W</menuitem></content>");
  Write("noroot.xml", "<menu/>");
  Write("other.xml", MenuFile({{"O1", "01"}}, "Something Else"));
  Write("menu.txt", MenuFile({{"T1", "01"}}));
  std::filesystem::create_directory(folder_ + "/folder.xml");
  LoadCustomMenu(folder_, Recorder());
  EXPECT_TRUE(Labels().empty());
  EXPECT_EQ(log_, (std::vector<std::string>{"XML> Error: First Tag not found", "XML> Warning: Unmatched end tag"}));
}

// Nothing that would send an empty command reaches the menu: a file cut
// short is refused as a whole, an item without a command alone.
TEST_F(CustomMenuLoaderTest, AFileCutShortAndItemsWithoutCommandAreRefusedWithALine) {
  Write("a_cut.xml", "<content type=\"Quillon Custom Menu Items\"><menuitem><label>x</label>");
  // An empty command element and a missing one each log "has no command" and drop only that item,
  // so "Ok" in the same file still loads.
  Write("b_commands.xml",
        "<content type=\"Quillon Custom Menu Items\">"
        "<menuitem><label>Empty</label><command></command></menuitem>"
        "<menuitem><label>None</label><response>false</response></menuitem>"
        "<menuitem><label>Ok</label><command>01</command></menuitem></content>");
  LoadCustomMenu(folder_, Recorder());
  EXPECT_EQ(Labels(), std::vector<std::string>{"Ok"});
  EXPECT_EQ(log_, (std::vector<std::string>{"XML> Error: Unclosed tag", "XML> Error: Menu item 'Empty' has no command",
                                            "XML> Error: Menu item 'None' has no command"}));
}

// The second file starts with FF FE and follows each ASCII character with a zero byte, which is
// UTF-16 little-endian. It loads like the file that begins with an XML declaration and CRLF.
TEST_F(CustomMenuLoaderTest, DeclarationLineAndUtf16FileLoad) {
  Write("decl.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + MenuFile({{"Decl", "ff"}}));
  std::string utf16("\xFF\xFE", 2);
  for (char c : MenuFile({{"Wide", "01"}})) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  Write("wide.xml", utf16);
  LoadCustomMenu(folder_, Recorder());
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Decl", "Wide"}));
  EXPECT_TRUE(log_.empty());
}

// GetCustomMenu hands out a shared snapshot. A reload publishes a new one while a held snapshot
// keeps its old items, and reloading an empty folder publishes an empty menu.
TEST_F(CustomMenuLoaderTest, ReloadReplacesItemsWhileAHeldSnapshotStaysAsItWas) {
  Write("a.xml", MenuFile({{"Old1", "01"}, {"Old2", "02"}}));
  LoadCustomMenu(folder_, Recorder());
  const CustomMenuSnapshot held = GetCustomMenu();
  ASSERT_EQ(held->size(), 2u);

  Write("a.xml", MenuFile({{"New1", "03"}}));
  LoadCustomMenu(folder_, Recorder());
  EXPECT_EQ(Labels(), std::vector<std::string>{"New1"});
  ASSERT_EQ(held->size(), 2u);
  EXPECT_EQ((*held)[1].label, "Old2");

  std::filesystem::remove(folder_ + "/a.xml");
  LoadCustomMenu(folder_, Recorder());
  EXPECT_TRUE(Labels().empty());
}

}  // namespace
