#pragma once
// Opening the window system without Qt's abort. Qt has no way to try a
// platform and learn that it failed: when the display that the environment
// (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM) or -platform names cannot be
// opened (a stale DISPLAY over ssh or sudo, a WAYLAND_DISPLAY without a
// compositor, a platform plugin that is not installed), the application
// object's constructor reports a fatal message and aborts the process. While
// a CWindowSystemStart lives, that fatal message ends the program instead
// with one line on standard error that says what could not be opened, and
// exit status 1. Qt's other messages of the start are held back and handed
// on once the start went well.

#include <string>
#include <vector>

class CWindowSystemStart {
 public:
  // The program's arguments (without its name): a -platform among them is
  // what the failure line names.
  explicit CWindowSystemStart(const std::vector<std::string>& arguments);
  ~CWindowSystemStart();
  CWindowSystemStart(const CWindowSystemStart&) = delete;
  CWindowSystemStart& operator=(const CWindowSystemStart&) = delete;
};

// The line printed when the window system cannot be opened: the display
// variables as set, the -platform switch when given, and Qt's reasons (its
// warnings of the start). With WAYLAND_DISPLAY set and Qt's Wayland plugin
// missing, it names the package that brings the plugin (qt6-wayland).
struct WindowSystemRequest {
  std::string display;         // DISPLAY
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string platform;        // QT_QPA_PLATFORM
  std::string platformSwitch;  // the value of -platform
  bool waylandPluginInstalled = true;
};

// Whether Qt's Wayland platform plugin is among Qt's installed plugins.
bool WaylandPluginInstalled();
std::string WindowSystemFailureLine(const WindowSystemRequest& request, const std::vector<std::string>& reasons);
