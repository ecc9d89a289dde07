#include "shell/ui/app/window_system_start.h"

#include <QByteArray>
#include <QDir>
#include <QLibraryInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "shell/app/early_switches.h"

namespace {

struct HeldMessage {
  QtMsgType type;
  QString category;
  QString text;
};

// What the handler needs; the start runs on the main thread, but Qt may
// report from a thread of its own, hence the lock.
struct StartState {
  std::mutex lock;
  QtMessageHandler previous = nullptr;
  std::string platformSwitch;
  std::vector<HeldMessage> held;
};

StartState& State() {
  static StartState state;
  return state;
}

// Qt's warnings of the start say why a platform failed ("could not connect
// to display :99", "Could not find the Qt platform plugin ..."); its fatal
// line only that none could be started.
std::vector<std::string> Reasons(const std::vector<HeldMessage>& held) {
  std::vector<std::string> reasons;
  for (const HeldMessage& message : held) {
    if (message.type == QtDebugMsg || message.type == QtInfoMsg) continue;
    reasons.push_back(message.text.simplified().toStdString());
  }
  return reasons;
}

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  StartState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (type != QtFatalMsg) {
    state.held.push_back({type, QString::fromUtf8(context.category ? context.category : ""), text});
    return;
  }
  WindowSystemRequest request{ProcessEnvironment("DISPLAY"), ProcessEnvironment("WAYLAND_DISPLAY"),
                              ProcessEnvironment("QT_QPA_PLATFORM"), state.platformSwitch};
  if (!request.waylandDisplay.empty()) request.waylandPluginInstalled = WaylandPluginInstalled();
  const std::string line = WindowSystemFailureLine(request, Reasons(state.held));
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  // Nothing was started yet that an orderly exit would have to end; the
  // half-made application object must not be torn down.
  std::_Exit(1);
}

}  // namespace

namespace {

// The value after the last -platform (or --platform) switch; empty without.
std::string PlatformSwitch(const std::vector<std::string>& arguments) {
  std::string platform;
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "-platform" || arguments[i] == "--platform") platform = arguments[i + 1];
  }
  return platform;
}

}  // namespace

std::string WindowSystemFailureLine(const WindowSystemRequest& request, const std::vector<std::string>& reasons) {
  std::string named;
  auto name = [&named](const char* what, const char* joint, const std::string& value) {
    if (value.empty()) return;
    if (!named.empty()) named += ", ";
    named += std::string(what) + joint + value;
  };
  name("DISPLAY", "=", request.display);
  name("WAYLAND_DISPLAY", "=", request.waylandDisplay);
  name("QT_QPA_PLATFORM", "=", request.platform);
  name("-platform", " ", request.platformSwitch);
  std::string line = "vexaload: the display cannot be opened";
  if (!named.empty()) line += " (" + named + ")";
  for (std::size_t i = 0; i < reasons.size(); ++i) line += (i == 0 ? ": " : ", ") + reasons[i];
  // Qt's own reason names the plugin it lacks, not where it comes from.
  if (!request.waylandDisplay.empty() && !request.waylandPluginInstalled) {
    line += "; Qt's Wayland plugin is missing: install the package qt6-wayland";
  }
  line += "; QT_QPA_PLATFORM=offscreen runs it headless, for remote control\n";
  return line;
}

bool WaylandPluginInstalled() {
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
  return !platforms.entryList({"libqwayland*.so"}, QDir::Files).isEmpty();
}

CWindowSystemStart::CWindowSystemStart(const std::vector<std::string>& arguments) {
  StartState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.held.clear();
  state.platformSwitch = PlatformSwitch(arguments);
  state.previous = qInstallMessageHandler(HoldOrEnd);
}

CWindowSystemStart::~CWindowSystemStart() {
  StartState& state = State();
  std::vector<HeldMessage> held;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    qInstallMessageHandler(state.previous);
    held = std::move(state.held);
    state.held.clear();
  }
  // The start went well: Qt's messages reach whoever handled them before.
  for (const HeldMessage& message : held) {
    const QByteArray category = message.category.toUtf8();
    const QMessageLogContext context(nullptr, 0, nullptr, category.isEmpty() ? nullptr : category.constData());
    qt_message_output(message.type, context, message.text);
  }
}
