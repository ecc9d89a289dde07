#pragma once
// The one way a line reaches the log from any thread: the user-I/O thread
// owns the log file and the log window, so every other thread posts to it.

#include <cstdint>
#include <string>

// Posts the text as a WM_LOG_LINE to the user-I/O thread.
void PostLogLine(std::string text);

// The last line holding "Error> " that this thread posted since the last
// take, or empty; the note is cleared. A caller that adds where a failure
// happened (a script's line) repeats the reason with it.
std::string TakePostedErrorLine();

// Logs a message that reached a thread whose message map has no entry for
// it (its record is freed with it): "Error> %s has no handler for message
// %s" with the thread's name and the message's name (or number).
void LogUnhandledMessage(const char* thread, std::uint32_t number);
