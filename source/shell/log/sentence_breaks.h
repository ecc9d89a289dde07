#pragma once
// The rule that lays an error box out: each sentence of the text on a line
// of its own, every ". " turned into a line break (CR LF). A text meant for
// a box is worded so that ". " stands only between two sentences.

#include <string>

std::string BreakSentences(std::string text);
