#pragma once
// The kinds of question that a script command asks the user-I/O thread
// (WM_QUERY). They stand below the script interpreter so that the table of
// user commands can name the query each command asks.

#include <cstdint>

enum QueryKind : std::int32_t {
  QUERY_DIRECTORY = 0,
  QUERY_LIST_FILES = 1,
  QUERY_LIST_PRODUCT_TAGS = 2,
  QUERY_FLASH_DETAILS = 3,
  QUERY_DELETE = 4,
  QUERY_STATUS = 5,
};

inline constexpr std::int32_t kQueryKindCount = 6;
