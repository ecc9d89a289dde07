/*
 * Turns the ATTACH line a device process sends into an AttachRequest, or into a reason word for
 * the ERROR answer. ParseAttachLine splits the line on whitespace and first removes an optional
 * trailing ACCESS= word. It then checks for 3 or 5 words, reads a device id bounded by
 * kMaxBusDeviceId, and maps a comma list of interface names to bits through kInterfaces. Two
 * optional endpoint sizes may follow. Any failure returns an empty request together with the
 * reason.
 */
#include "attach_line.h"

#include <sstream>
#include <vector>

#include "interface_table.h"

namespace quor_pst {

namespace {

// Accepts plain decimal digits only, so signs and spaces fail. The six-character cap keeps v at or
// below 999999, so it cannot overflow. The bounds are inclusive: "0064" with range 1..32767 gives
// 64.
bool ParseNumber(const std::string& text, long min, long max, long& value) {
  if (text.empty() || text.size() > 6) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < min || v > max) return false;
  value = v;
  return true;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ',')) parts.push_back(part);
  return parts;
}

AttachParse Failure(const char* reason) { return AttachParse{std::nullopt, reason}; }

struct AccessWord {
  const char* word;
  DeviceAccess access;
};

// Matched exactly and case-sensitively, so "ACCESS=open" is refused.
constexpr AccessWord kAccessWords[] = {
    {"ACCESS=OPEN", DeviceAccess::Open},
    {"ACCESS=DENIED", DeviceAccess::Denied},
    {"ACCESS=IN_USE", DeviceAccess::InUse},
};

constexpr char kAccessPrefix[] = "ACCESS=";

// Takes a trailing ACCESS= word off the words; false for an unknown one.
bool TakeAccess(std::vector<std::string>& words, DeviceAccess& access) {
  // The rfind test is a prefix test. A last word without the prefix leaves the words unchanged and
  // succeeds; an ACCESS= word anywhere else is counted as an ordinary word.
  if (words.empty() || words.back().rfind(kAccessPrefix, 0) != 0) return true;
  for (const auto& entry : kAccessWords) {
    if (words.back() == entry.word) {
      access = entry.access;
      words.pop_back();
      return true;
    }
  }
  return false;
}

}  // namespace

unsigned InterfaceBitOf(const std::string& name) {
  for (const auto& entry : kInterfaces) {
    if (name == entry.name) return entry.bit;
  }
  return 0;
}

AttachParse ParseAttachLine(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  AttachRequest request;
  // Access is removed before the word count is checked, so lines of 4 or 6 words that end in
  // ACCESS= pass.
  if (!TakeAccess(words, request.access)) return Failure("access");
  // Three words give interfaces only, five add both endpoint sizes; four words, with only one
  // size, are refused.
  if ((words.size() != 3 && words.size() != 5) || words[0] != "ATTACH") return Failure("syntax");

  long value = 0;
  if (!ParseNumber(words[1], 0, kMaxBusDeviceId, value)) return Failure("device id");
  request.device = static_cast<std::uint16_t>(value);

  for (const std::string& name : SplitCommas(words[2])) {
    unsigned bit = InterfaceBitOf(name);
    if (bit == 0) return Failure("interface");
    // Repeated names set the same bit again and are accepted.
    request.interfaces |= bit;
  }
  if (request.interfaces == 0) return Failure("interface");

  // Without sizes the request keeps its header defaults of 64 for both endpoints.
  if (words.size() == 5) {
    long out = 0, inSize = 0;
    if (!ParseNumber(words[3], 1, 32767, out) || !ParseNumber(words[4], 1, 32767, inSize)) {
      return Failure("endpoint size");
    }
    request.outEpSize = static_cast<std::int16_t>(out);
    request.inEpSize = static_cast<std::int16_t>(inSize);
  }
  return AttachParse{request, {}};
}

}  // namespace quor_pst
