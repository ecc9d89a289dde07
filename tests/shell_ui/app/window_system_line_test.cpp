// The line that ends a start whose display cannot be opened names what was
// asked for and Qt's reasons, and, where a Wayland display was asked for and
// Qt's Wayland plugin is missing, the package that brings it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ui/app/window_system_start.h"

namespace {

struct LineCase {
  const char* name;
  WindowSystemRequest request;
  bool namesThePackage;
};

class WindowSystemLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(WindowSystemLine, NamesQtWaylandWhereTheWaylandPluginIsMissing) {
  const std::vector<std::string> reasons = {"Could not find the Qt platform plugin \"wayland\" in \"\""};
  const std::string line = WindowSystemFailureLine(GetParam().request, reasons);
  EXPECT_EQ(line.rfind("vexaload: the display cannot be opened (", 0), 0u) << line;
  EXPECT_NE(line.find(reasons[0]), std::string::npos) << line;
  const std::string hint = "; Qt's Wayland plugin is missing: install the package qt6-wayland;";
  EXPECT_EQ(line.find(hint) != std::string::npos, GetParam().namesThePackage) << line;
  EXPECT_NE(line.find("; QT_QPA_PLATFORM=offscreen runs it headless, for remote control\n"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Requests, WindowSystemLine,
                         ::testing::Values(LineCase{"WaylandWithoutPlugin", {"", "wayland-0", "", "", false}, true},
                                           LineCase{
                                               "WaylandAndX11WithoutPlugin", {":0", "wayland-0", "", "", false}, true},
                                           LineCase{"WaylandWithPlugin", {"", "wayland-0", "", "", true}, false},
                                           LineCase{"X11Only", {":0", "", "", "", false}, false},
                                           LineCase{"PlatformSwitchOnly", {"", "", "", "xcb", false}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
