#pragma once

// Compile-time checks shared by the tables of numbers (events, errors,
// prompt and query kinds, chip families, kernel images, run states, job
// kinds). Each table states what must hold of its rows with these and a
// static_assert, so a row added out of place, twice or not at all stops the
// build instead of a device.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace table_checks {

// A code as a plain integer, whether the table keys it by number or by enum.
template <class Code>
constexpr std::int64_t AsInteger(Code code) {
  if constexpr (std::is_enum_v<Code>) {
    return static_cast<std::int64_t>(static_cast<std::underlying_type_t<Code>>(code));
  } else {
    return static_cast<std::int64_t>(code);
  }
}

// Two texts with the same letters; two null texts are the same, a null text
// and any other are not.
consteval bool SameText(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// Row i holds code i (read by column), so each code from 0 to the row count
// less one has exactly one row and a code finds its row by index.
template <class Rows, class Column>
consteval bool RowsAtTheirCodes(const Rows& rows, Column column) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (AsInteger(column(rows[i])) != static_cast<std::int64_t>(i)) return false;
  }
  return true;
}

// The same, for a table whose rows keep their code in `code`.
template <class Rows>
consteval bool RowsAtTheirCodes(const Rows& rows) {
  return RowsAtTheirCodes(rows, [](const auto& row) { return row.code; });
}

// Every code of the table `codes` (each row's `code`) has exactly one row in
// rows (read by column), and rows name nothing else: a table keyed by those
// codes that the compiler checks against the table that defines them.
template <class Codes, class Rows, class Column>
consteval bool CoversEachCodeOnce(const Codes& codes, const Rows& rows, Column column) {
  if (rows.size() != codes.size()) return false;
  for (const auto& defined : codes) {
    std::size_t found = 0;
    for (const auto& row : rows) {
      if (AsInteger(column(row)) == AsInteger(defined.code)) ++found;
    }
    if (found != 1) return false;
  }
  return true;
}

// No two rows hold the same value in the column.
template <class Rows, class Column>
consteval bool EachValueOnce(const Rows& rows, Column column) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      if (AsInteger(column(rows[i])) == AsInteger(column(rows[j]))) return false;
    }
  }
  return true;
}

// No two rows hold the same text in the column.
template <class Rows, class Column>
consteval bool EachTextOnce(const Rows& rows, Column column) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      if (SameText(column(rows[i]), column(rows[j]))) return false;
    }
  }
  return true;
}

// The column holds each number from 0 to the row count less one exactly
// once: a place or a type number that names one row each.
template <class Rows, class Column>
consteval bool EachNumberBelowCountOnce(const Rows& rows, Column column) {
  for (const auto& row : rows) {
    const std::int64_t number = AsInteger(column(row));
    if (number < 0 || number >= static_cast<std::int64_t>(rows.size())) return false;
  }
  return EachValueOnce(rows, column);
}

}  // namespace table_checks
