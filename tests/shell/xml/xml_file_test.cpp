// Parsing files: UTF-16 by byte-order mark or by its zero bytes, a missing
// file, and the file helper's report.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_io.h"
#include "platform/temp_folder.h"
#include "shell/xml/xml_parser.h"
#include "shell/xml/xml_text_encoding.h"
#include "xml_summary.h"

namespace {

// Checks how files reach the parser: UTF-16 text in either byte order, with or without a
// byte-order mark, is turned into UTF-8 before parsing, and the loading helper reports any code
// other than zero. XmlFileTest gives each test a new temporary folder, made in SetUp and removed
// in TearDown, and Write puts bytes there and returns the full path that the parse calls take.
// Utf16 builds the encoded inputs from ASCII, and the parameterised suite runs one document
// through all four encodings, expecting the same summary each time.
class XmlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakeTemporaryFolder("xml-file-");
    // An empty folder name would make every Write land at "/" plus the name, so the test stops
    // here instead.
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    // A failed write is only recorded and the path is still returned, so the parse that follows
    // fails too and shows why.
    EXPECT_TRUE(platform::WriteFileAtomically(path, bytes));
    return path;
  }

  std::string folder_;
};

// ASCII text as UTF-16 code units, optionally with a byte-order mark.
std::string Utf16(const std::string& ascii, bool bigEndian, bool mark) {
  std::string out;
  // Without the mark, the decoder has only the position of the zero bytes to tell the byte order
  // by.
  if (mark) out += bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
  for (char c : ascii) {
    // Each ASCII character becomes one code unit whose high byte is zero: big-endian puts that
    // zero first, so '<' becomes a zero byte then '<', and little-endian the reverse, making the
    // output twice the input length plus the mark.
    if (bigEndian) {
      out.push_back('\0');
      out.push_back(c);
    } else {
      out.push_back(c);
      out.push_back('\0');
    }
  }
  return out;
}

const char kDocument[] = "<content type=\"t\"><label>Reset</label></content>";

struct EncodingCase {
  const char* name;
  bool bigEndian;
  bool mark;
};

class XmlUtf16Files : public XmlFileTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(XmlUtf16Files, AreConvertedBeforeParsing) {
  const EncodingCase& c = GetParam();
  const std::string path = Write("menu.xml", Utf16(kDocument, c.bigEndian, c.mark));
  XmlParseResult result;
  const CXmlNode content = ParseXmlFile(path, "content", &result);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(SummariseElement(content), "content(type=t){label{'Reset'}}");
}

// The lambda names each instance after its case, so a failure reports a name such as
// big_endian_without_mark rather than an index.
INSTANTIATE_TEST_SUITE_P(Encodings, XmlUtf16Files,
                         ::testing::Values(EncodingCase{"little_endian_with_mark", false, true},
                                           EncodingCase{"big_endian_with_mark", true, true},
                                           EncodingCase{"little_endian_without_mark", false, false},
                                           EncodingCase{"big_endian_without_mark", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The input string is given its length of 10 (a two-byte mark and four code units) because its
// zero bytes would otherwise end it early.
TEST(XmlTextEncoding, NonAsciiAndSurrogatesBecomeUtf8) {
  // U+00E9 and U+1F600 (a surrogate pair), little-endian with a mark.
  const std::string bytes(
      "\xFF\xFE"
      "a\0"
      "\xE9\0"
      "\x3D\xD8\x00\xDE",
      10);
  // The surrogate pair becomes one four-byte UTF-8 sequence rather than two three-byte ones, and
  // an unpaired high surrogate at the end becomes one three-byte sequence instead of being
  // dropped.
  EXPECT_EQ(XmlTextToUtf8(bytes), "a\xC3\xA9\xF0\x9F\x98\x80");
  // An unpaired high surrogate at the end.
  EXPECT_EQ(XmlTextToUtf8(std::string("\xFF\xFE\x3D\xD8", 4)), "\xEF\xBF\xBD");
}

TEST(XmlTextEncoding, Utf8StaysAndLosesItsMark) {
  // Bytes above 0x7F, with no mark and no zero bytes, are taken as UTF-8.
  EXPECT_EQ(DetectXmlTextEncoding("<a>\xC3\xA9</a>"), XmlTextEncoding::Utf8);
  // A one-byte input is too short for a UTF-16 code unit and comes back unchanged.
  EXPECT_EQ(XmlTextToUtf8("\xEF\xBB\xBF<a/>"), "<a/>");
  EXPECT_EQ(XmlTextToUtf8("x"), "x");
}

TEST_F(XmlFileTest, MissingFileIsCode11) {
  XmlParseResult result;
  EXPECT_TRUE(ParseXmlFile(folder_ + "/none.xml", "content", &result).IsEmpty());
  EXPECT_EQ(result.code, XML_FILE_NOT_FOUND);
}

TEST_F(XmlFileTest, HelperReportsEveryNonzeroCodeAndReturns) {
  const std::string bad = Write("bad.xml", "<a>\n &bogus;</a>");
  std::string report;
  XmlParseResult result;
  EXPECT_TRUE(LoadXmlFile(bad, "a", &result, &report).IsEmpty());
  EXPECT_EQ(report, "XML Parsing error inside file '" + bad +
                        "'.\nError: Error: Unexpected token found\nAt line 2, column 2.\n");

  const std::string other = Write("other.xml", "<b/>");
  // When the tag is not found, the position is 0, 0 and one more line names the tag that was
  // searched for.
  EXPECT_TRUE(LoadXmlFile(other, "content", &result, &report).IsEmpty());
  EXPECT_EQ(report, "XML Parsing error inside file '" + other +
                        "'.\nError: Error: First Tag not found\nAt line 0, column 0.\nTag is 'content'.\n");

  const std::string warned = Write("warned.xml", "<a><b></a>");
  // The helper also empties its result for the unmatched-end-tag warning, whereas ParseXmlString
  // keeps the element after that same warning.
  EXPECT_TRUE(LoadXmlFile(warned, "a", &result, &report).IsEmpty());
  EXPECT_EQ(result.code, XML_WARNING_UNMATCHED_END_TAG);

  // Cleared first, so that an empty report proves the success wrote nothing and is not text left
  // over from the earlier failures.
  report.clear();
  const std::string good = Write("good.xml", "<a/>");
  EXPECT_FALSE(LoadXmlFile(good, "a", &result, &report).IsEmpty());
  EXPECT_TRUE(report.empty());
}

}  // namespace
