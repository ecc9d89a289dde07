// The product selector's list: tags of every product file, sorted without
// regard to case, the product filter, and a tag declared twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/temp_folder.h"
#include "shell/grid/product_list.h"

namespace {

// Each test gets a fresh temporary folder, removed with all its contents afterwards. The ASSERT in
// SetUp stops the test when no folder could be made.
class ProductListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = platform::MakeTemporaryFolder("quillon-products-");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before any scan reads it.
  void Write(const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name) << text; }
  // The example product file from the source tree is copied in under the name given. copy_file
  // fails if that name already exists in the folder.
  void CopyExample(const std::string& name) {
    std::filesystem::copy_file(std::string(QUILLON_SOURCE_DIR) + "/tests/engine/product/corpus/example.qlp",
                               folder + "/" + name);
  }
  static std::vector<std::string> Tags(const ProductScan& scan) {
    std::vector<std::string> tags;
    for (const auto& e : scan.entries) tags.push_back(e.tag);
    return tags;
  }
  std::string folder;
};

// The extension matches without regard to case ("more.QLP" is read) and notes.txt is ignored.
// Sorting ignores case, so "alpha" precedes "RADIO_A" and "Zulu" comes last. The example file
// supplies RADIO_A to RADIO_C, and each entry keeps the name of its file.
TEST_F(ProductListTest, ListsEveryTagSortedWithItsFile) {
  CopyExample("radios.qlp");
  Write("more.QLP", "product alpha { processor Harrow; }\nproduct Zulu { processor Harrow; }\n");
  Write("notes.txt", "product IGNORED { }\n");
  ProductScan scan = ScanProductFiles(folder, false);
  EXPECT_TRUE(scan.errorLine.empty());
  EXPECT_EQ(Tags(scan), (std::vector<std::string>{"alpha", "RADIO_A", "RADIO_B", "RADIO_C", "Zulu"}));
  EXPECT_EQ(scan.entries[0].file, "more.QLP");
  EXPECT_EQ(scan.entries[1].file, "radios.qlp");
}

// Of the example's three tags, the filter keeps RADIO_A and RADIO_B.
TEST_F(ProductListTest, TheFilterKeepsTagsWithTheirFlagSet) {
  CopyExample("radios.qlp");
  EXPECT_EQ(Tags(ScanProductFiles(folder, true)), (std::vector<std::string>{"RADIO_A", "RADIO_B"}));
}

// Tags are compared without regard to case, so "radio_b" clashes with the example's RADIO_B.
// Across two files the error names both files; within one file it names that file once. The
// message quotes the spelling met second. b.qlp is removed before the rescan so that only c.qlp's
// duplicate remains.
TEST_F(ProductListTest, ADuplicateTagStopsTheScanWithItsErrorLine) {
  CopyExample("a.qlp");
  Write("b.qlp", "product radio_b { processor Harrow; }\n");
  ProductScan scan = ScanProductFiles(folder, false);
  EXPECT_EQ(scan.errorLine, "Error> Duplicate product tag 'radio_b'. found in files b.qlp and a.qlp");
  Write("c.qlp", "product ONE { processor Harrow; }\nproduct one { processor Harrow; }\n");
  std::filesystem::remove(folder + "/b.qlp");
  scan = ScanProductFiles(folder, false);
  EXPECT_EQ(scan.errorLine, "Error> Duplicate product tag 'one'. found in file c.qlp");
}

// An empty folder yields no entries. A file that fails to parse adds nothing and does not stop the
// scan, leaving the example's three tags.
TEST_F(ProductListTest, AnUnreadableFileIsSkippedAndAnEmptyFolderGivesNothing) {
  EXPECT_TRUE(ScanProductFiles(folder, false).entries.empty());
  Write("broken.qlp", "product { {{\n");
  CopyExample("radios.qlp");
  EXPECT_EQ(Tags(ScanProductFiles(folder, false)).size(), 3u);
}

// Insert returns the index where the entry lands in case-insensitive order. "charlie" goes between
// Alpha and Delta at 1, and "echo" goes at the end of four entries at 3. Find then gives Delta's
// new index 2, or -1 when the tag is absent.
TEST(ProductEntries, InsertKeepsTheOrderAndFindIgnoresCase) {
  std::vector<ProductEntry> entries{{"f", "Alpha"}, {"f", "Delta"}};
  EXPECT_EQ(InsertProductEntry(entries, {"g", "charlie"}), 1);
  EXPECT_EQ(InsertProductEntry(entries, {"g", "echo"}), 3);
  EXPECT_EQ(FindProductTag(entries, "DELTA"), 2);
  EXPECT_EQ(FindProductTag(entries, "bravo"), -1);
}

}  // namespace
