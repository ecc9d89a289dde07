#pragma once
// Turning a link-layer exception value into the engine error code that a
// device operation reports.

// The code of the value's row in the engine error table; anything else
// gives KERNEL_ERROR_UNKNOWN.
int LinkErrorToMessage(int linkError);
