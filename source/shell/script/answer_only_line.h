#pragma once
// Which remote lines only answer: running one changes nothing but the reply
// it sends (STATUS, the listings, the details). When the client that sent
// such a line has gone before it ran, nobody would read that reply, so the
// line need not run. Every other line still runs: work, settings, `STATUS
// RESET`, a `DIRECTORY` that changes folder, and a line that would fail
// (its failure is held for the next client to see).

#include <string_view>

// True when the line is one of the table's commands with no argument, or
// with arguments where the table allows them (none in double quotes).
bool LineOnlyAnswers(std::string_view line);
