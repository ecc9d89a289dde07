// The box rule puts each sentence of an error text on a line of its own
// (every ". " becomes a line break). Every text of the program's sources is
// run through it here: a break must fall between two sentences, never after
// an ellipsis or an abbreviation, nor before a word that goes on the same
// sentence. A menu entry in a box text is named without its dots.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/log/sentence_breaks.h"

namespace {

namespace fs = std::filesystem;

// The folders that hold the program's and its libraries' sources.
constexpr const char* kSourceFolders[] = {"source",     "platform",   "usbcomm",   "gpsflash",
                                          "usbmonitor", "radioproto", "usbdriver", "outside"};

// Texts whose wording is fixed letter for letter (the log's readers and
// scripts match them): the rule cuts them, and they stay as they are.
constexpr const char* kFixedWordings[] = {
    "does. not match",
    "does not. match",
    "write unit. size",
    "'%s'. found in file",
};

// Abbreviations after which ". " goes on in the same sentence.
constexpr const char* kAbbreviations[] = {"e.g", "i.e", "etc", "vs", "approx", "cf", "No", "no"};

struct Text {
  std::string file;
  int line = 0;
  std::string value;
};

char Unescaped(char c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
  }
}

// Every string literal of a C++ source, adjacent literals joined as the
// compiler joins them; comments and character literals are skipped.
std::vector<Text> StringLiterals(const std::string& file, const std::string& code) {
  std::vector<Text> texts;
  bool joinable = false;  // only white space and comments since the last literal
  int line = 1;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '\n') ++line;
    if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
      while (i < code.size() && code[i] != '\n') ++i;
      ++line;
      continue;
    }
    if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
      for (i += 2; i + 1 < code.size() && !(code[i] == '*' && code[i + 1] == '/'); ++i) line += code[i] == '\n';
      ++i;
      continue;
    }
    if (c == '\'') {
      for (++i; i < code.size() && code[i] != '\''; ++i) i += code[i] == '\\';
      joinable = false;
      continue;
    }
    if (c == '"') {
      std::string value;
      for (++i; i < code.size() && code[i] != '"'; ++i) {
        if (code[i] == '\\' && i + 1 < code.size()) {
          value += Unescaped(code[++i]);
        } else {
          value += code[i];
        }
      }
      if (joinable && !texts.empty()) {
        texts.back().value += value;
      } else {
        texts.push_back({file, line, value});
      }
      joinable = true;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) joinable = false;
  }
  return texts;
}

bool Fixed(const std::string& text) {
  for (const char* wording : kFixedWordings) {
    if (text.find(wording) != std::string::npos) return true;
  }
  return false;
}

bool EndsWithAbbreviation(const std::string& before) {
  const std::size_t start = before.find_last_of(" (\"'") == std::string::npos ? 0 : before.find_last_of(" (\"'") + 1;
  const std::string word = before.substr(start);
  for (const char* abbreviation : kAbbreviations) {
    if (word == abbreviation) return true;
  }
  return false;
}

// Where the rule's breaks cut a sentence: each cut as the text around it.
std::vector<std::string> CutSentences(const std::string& text) {
  std::vector<std::string> cuts;
  for (std::size_t at = text.find(". "); at != std::string::npos; at = text.find(". ", at + 2)) {
    const std::string before = text.substr(0, at);
    std::size_t next = at + 2;
    while (next < text.size() && text[next] == ' ') ++next;
    const bool lowerAfter = next < text.size() && std::islower(static_cast<unsigned char>(text[next]));
    const bool dotsBefore = !before.empty() && before.back() == '.';
    if (lowerAfter || dotsBefore || EndsWithAbbreviation(before)) {
      cuts.push_back(text.substr(at >= 30 ? at - 30 : 0, 60));
    }
  }
  return cuts;
}

std::vector<Text> ProgramTexts() {
  std::vector<Text> texts;
  for (const char* folder : kSourceFolders) {
    const fs::path root = fs::path(QUILLON_SOURCE_DIR) / folder;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream code;
      code << in.rdbuf();
      for (Text& t : StringLiterals(entry.path().string(), code.str())) texts.push_back(std::move(t));
    }
  }
  return texts;
}

TEST(BoxTexts, TheSentenceRuleCutsNoTextOfTheProgram) {
  const std::vector<Text> texts = ProgramTexts();
  ASSERT_GT(texts.size(), 1000u);  // the sources were found
  int broken = 0;
  for (const Text& text : texts) {
    if (text.value.find(". ") == std::string::npos) continue;
    ++broken;
    if (Fixed(text.value)) continue;
    for (const std::string& cut : CutSentences(text.value)) {
      ADD_FAILURE() << text.file << ":" << text.line << ": the box rule cuts \"" << cut << "\" into\n"
                    << BreakSentences(cut);
    }
  }
  EXPECT_GT(broken, 10);
}

// The scan itself: the cuts it must see, and the breaks it must let be.
TEST(BoxTexts, ACutIsABreakInsideASentence) {
  EXPECT_FALSE(CutSentences("Error> No product is selected. Choose one in the list").size());
  EXPECT_FALSE(CutSentences("Error> Remote control is disabled. Remote connection with %s terminated").size());
  EXPECT_EQ(CutSentences("with Select a new product file... at the end of the list").size(), 1u);
  EXPECT_EQ(CutSentences("a radio, e.g. the one on COM3").size(), 1u);
  EXPECT_EQ(CutSentences("Duplicate product tag '%s'. found in file %s").size(), 1u);
  const auto joined = StringLiterals("x.cpp", "f(\"one. \" /* two */ \"Two\"); g('\"'); // \"a. b\"\n");
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].value, "one. Two");
}

}  // namespace
