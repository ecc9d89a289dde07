#pragma once
// Why a USB radio could not be used, in words a technician acts on. The
// engine error code of such a failure ("USB capable radio not detected",
// "Unknown USB error") says what failed; the reason says why, and goes beside
// it into the log and the run status.

#include <string>

// The reason behind a USB communication library result, or empty when the
// result names none.
std::string UsbFailureReason(int libraryResult);

// The radio went away while its operation ran.
std::string UsbRadioRemovedReason();

// The radio is there and may be opened, but it offers no interface of the
// name the selected product's radios are reached on (a radio of another
// kind: a Calder radio offers only its boot interface).
std::string UsbInterfaceMissingReason(const std::string& interfaceName);
