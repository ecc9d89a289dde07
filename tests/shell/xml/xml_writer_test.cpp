// The writer: layout, escaping, the two passes, and a golden file.

#include <gtest/gtest.h>

#include <string>

#include "platform/file_io.h"
#include "shell/xml/xml_parser.h"
#include "shell/xml/xml_writer.h"

namespace {

// Builds nodes in code or parses them, writes them back with CreateXmlString and compares the
// text. From depth 0 up, each element goes on its own line with tab indents, and -1 writes
// everything on one line; both escape quotes, apostrophes, ampersands and angle brackets. DataFile
// reads inputs from the source tree's data folder, and the golden test also checks that the
// written text parses and writes back unchanged.
std::string DataFile(const char* name) {
  std::string text;
  EXPECT_TRUE(platform::ReadWholeFile(std::string(QUILLON_SOURCE_DIR) + "/tests/shell/xml/data/" + name, text));
  return text;
}

TEST(XmlWriter, ElementWithAttributeAndEmptyChildAtDepthZero) {
  CXmlNode a = CXmlNode::NewElement("a");
  a.AddAttribute("k", std::string("v"));
  a.AddChild("b");
  // Seeded with 99, so the check proves that the writer sets the length to the size of the text.
  std::size_t length = 99;
  const std::string text = CreateXmlString(a, 0, &length);
  EXPECT_EQ(text, "<a k=\"v\">\n\t<b/>\n</a>\n");
  EXPECT_EQ(length, text.size());
}

TEST(XmlWriter, WithoutLayoutAndEscaped) {
  CXmlNode a = CXmlNode::NewElement("a");
  a.AddAttribute("q", std::string("\"'&<>"));
  a.AddAttribute("bare", std::nullopt);
  a.AddText("x<y & 'z'");
  // With true as the second argument the child is written as a processing instruction, <?d?>.
  a.AddChild("d", true);
  EXPECT_EQ(CreateXmlString(a, -1), "<a q=\"&quot;&apos;&amp;&lt;&gt;\" bare>x&lt;y &amp; &apos;z&apos;<?d?></a>");
}

TEST(XmlWriter, EmptyNodeWritesNothing) {
  // The length goes from 7 to 0, so it is written even when there is no text.
  std::size_t length = 7;
  EXPECT_EQ(CreateXmlString(CXmlNode(), 0, &length), "");
  EXPECT_EQ(length, 0u);
}

TEST(XmlWriter, StartingDepthIndentsEveryLine) {
  const CXmlNode root = ParseXmlString("<a><b>t</b></a>");
  EXPECT_EQ(CreateXmlString(root, 1), "\t<a>\n\t\t<b>\n\t\t\tt\n\t\t</b>\n\t</a>\n");
}

TEST(XmlWriter, GoldenMenuFile) {
  const std::string input = DataFile("writer_input.xml");
  XmlParseResult result;
  const CXmlNode root = ParseXmlString(input.c_str(), nullptr, &result);
  ASSERT_EQ(result.code, 0);
  const std::string written = CreateXmlString(root, 0);
  EXPECT_EQ(written, DataFile("writer_golden.xml"));
  // What was written reads back to the same text.
  EXPECT_EQ(CreateXmlString(ParseXmlString(written.c_str()), 0), written);
}

}  // namespace
