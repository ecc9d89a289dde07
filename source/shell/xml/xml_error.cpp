/*
 * Maps each parse code to its message by indexing the table with the code, so the table's order
 * must follow the enum; a negative value or one past the table gives "Unknown".
 */
#include "shell/xml/xml_error.h"

#include <array>

namespace {

constexpr std::array<const char*, 14> kXmlErrorTexts{
    "No error",
    "Warning: Unmatched end tag",
    "Error: No XML data",
    "Error: First token not start tag",
    "Error: Missing start tag name",
    "Error: Missing end tag name",
    "Error: Unmatched quote",
    "Error: Unmatched end tag",
    "Error: Unexpected token found",
    "Error: Invalid tag found",
    "Error: No elements found",
    "Error: File not found",
    "Error: First Tag not found",
    "Error: Unclosed tag",
};
// Fails the build when a code is added after XML_UNCLOSED_TAG without a matching text.
static_assert(kXmlErrorTexts.size() == XML_UNCLOSED_TAG + 1, "every code has its text");

}  // namespace

bool IsXmlCode(int code) { return code >= 0 && code < static_cast<int>(kXmlErrorTexts.size()); }

const char* XmlErrorText(int code) {
  if (!IsXmlCode(code)) return "Unknown";
  return kXmlErrorTexts[static_cast<std::size_t>(code)];
}
