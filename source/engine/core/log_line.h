#pragma once
// The one way a line reaches the log from any thread: the user-I/O thread
// owns the log file and the log window, so every other thread posts to it.

#include <string>

// Posts the text as a WM_LOG_LINE to the user-I/O thread.
void PostLogLine(std::string text);

// The last line holding "Error> " that this thread posted since the last
// take, or empty; the note is cleared. A caller that adds where a failure
// happened (a script's line) repeats the reason with it.
std::string TakePostedErrorLine();
