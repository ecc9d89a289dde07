/*
 * Three number parsers over text. ParseDecimal and ParseAutoBase read a leading number, ignore
 * what follows and saturate on overflow. ParseAddressText accepts only text that is wholly one
 * number and refuses anything else.
 */
#include "shell/config/decimal_text.h"

#include <cctype>
#include <climits>

namespace {

std::size_t SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  // Letters are accepted for any base but refused when their value reaches it, so DigitValue('9',
  // 8) and DigitValue('a', 10) both give -1.
  return v < base ? v : -1;
}

}  // namespace

int ParseDecimal(std::string_view text) {
  std::size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && DigitValue(text[i], 10) >= 0; ++i) {
    value = value * 10 + DigitValue(text[i], 10);
    // Capping at INT_MAX + 1 lets "-2147483648" reach INT_MIN exactly, while "9999999999" is
    // clamped below to INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

std::uint32_t ParseAutoBase(std::string_view text) {
  std::size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  // "0x" counts as a prefix only when a hex digit follows. "0x" alone falls to the octal branch,
  // reads the 0 and stops at 'x', giving 0, and "010" is octal 8.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
      DigitValue(text[i + 2], 16) >= 0) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '0') {
    base = 8;
  }
  unsigned long long value = 0;
  for (; i < text.size() && DigitValue(text[i], base) >= 0; ++i) {
    value = value * base + DigitValue(text[i], base);
    if (value > UINT32_MAX) value = UINT32_MAX;
  }
  const auto result = static_cast<std::uint32_t>(value);
  // A minus sign negates modulo 2^32: "-1" gives 0xFFFFFFFF.
  return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

std::optional<std::uint32_t> ParseAddressText(std::string_view text) {
  std::size_t begin = SkipBlanks(text);
  std::size_t end = text.size();
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::string_view digits = text.substr(begin, end - begin);
  int base = 10;
  // Here "0x" alone stays base 10 and fails on 'x', "08" is octal and fails on '8', and "0" is
  // decimal zero.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  } else if (digits.size() > 1 && digits[0] == '0') {
    base = 8;
  }
  if (digits.empty()) return std::nullopt;
  unsigned long long value = 0;
  for (const char c : digits) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}
