/*
 * Replaces each ". " with CR LF, left to right.
 */
#include "shell/log/sentence_breaks.h"

std::string BreakSentences(std::string text) {
  std::string::size_type at = 0;
  while ((at = text.find(". ", at)) != std::string::npos) {
    text.replace(at, 2, "\r\n");
    at += 2;
  }
  return text;
}
