// The package's postrm, once the udev rule is gone, takes back what the rule
// gave the devices still plugged in, and nothing else: the maker's USB nodes
// go back from plugdev to root (mode 0664), the seat user's entry leaves the
// access list of those nodes and of the USB serial adapters' ttys (an entry
// the administrator gave stays, a modem's tty keeps its list), and only the
// devices the rule was about get a "change" event, never an "add".
//
// It runs on a fake root (DPKG_ROOT): sysfs folders and attribute files,
// nodes that are regular files, and on the PATH stand-ins for udevadm (it
// records its calls), loginctl (seat0's active session is user 1000's) and
// setfacl (a node's access list is the file beside it, NODE.acl).

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kPostrm = fs::path(QUILLON_SOURCE_DIR) / "debian/quillon.postrm";
const fs::path kRule = fs::path(QUILLON_SOURCE_DIR) / "packaging/70-quillon.rules";

constexpr const char* kSeatEntry = "user:1000:rw-";   // what uaccess gave the seat's user
constexpr const char* kAdminEntry = "user:2000:rw-";  // what an administrator gave another user

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The stand-ins of the tools the postrm calls.
constexpr const char* kUdevadm = R"(#!/bin/sh
echo "$*" >> "$FAKE_CALLS"
)";
constexpr const char* kLoginctl = R"(#!/bin/sh
case "$*" in
  "list-seats --no-legend") echo seat0 ;;
  "show-seat seat0 --property=ActiveSession --value") echo 2 ;;
  "show-session 2 --property=User --value") echo 1000 ;;
esac
)";
// setfacl -x u:N NODE drops the line user:N: of NODE.acl; setfacl -b NODE
// drops the whole list.
constexpr const char* kSetfacl = R"(#!/bin/sh
echo "setfacl $*" >> "$FAKE_CALLS"
case "$1" in
  -x) user=${2#u:}; [ -f "$3.acl" ] && grep -v "^user:$user:" "$3.acl" > "$3.acl.new"; mv "$3.acl.new" "$3.acl" ;;
  -b) rm -f "$2.acl" ;;
esac
)";

class FakeRoot {
 public:
  FakeRoot() {
    std::string pattern = (fs::temp_directory_path() / "quillon-postrm-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    fs::create_directories(path_ / "run/udev");
    for (const auto& [name, text] : {std::pair{"udevadm", kUdevadm}, {"loginctl", kLoginctl}, {"setfacl", kSetfacl}}) {
      WriteFile(path_ / "bin" / name, text);
      fs::permissions(path_ / "bin" / name, fs::perms::owner_all);
    }
  }
  ~FakeRoot() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  FakeRoot(const FakeRoot&) = delete;
  FakeRoot& operator=(const FakeRoot&) = delete;

  fs::path Path(const std::string& relative) const { return path_ / relative; }

  // A USB device and its node, with the group and access list udev left.
  fs::path AddUsbDevice(const std::string& sysname, const std::string& vendor, int bus, int address,
                        const std::string& group) {
    const fs::path device = path_ / "sys/bus/usb/devices" / sysname;
    WriteFile(device / "idVendor", vendor + "\n");
    WriteFile(device / "busnum", std::to_string(bus) + "\n");
    WriteFile(device / "devnum", std::to_string(address) + "\n");
    char node[32];
    std::snprintf(node, sizeof node, "dev/bus/usb/%03d/%03d", bus, address);
    return AddNode(node, group);
  }

  // A ttyUSB served by a kernel driver, and its node.
  fs::path AddTty(const std::string& name, const std::string& driver) {
    const fs::path device = path_ / "sys/class/tty" / name / "device";
    fs::create_directories(device);
    fs::create_symlink("../../../../bus/usb-serial/drivers/" + driver, device / "driver");
    return AddNode("dev/" + name, "dialout");
  }

  // Runs the postrm with the given argument; its exit status.
  int RunPostrm(const std::string& argument) const {
    const std::string command = "cd '" + path_.string() + "' && DPKG_ROOT='" + path_.string() + "' FAKE_CALLS='" +
                                Calls().string() + "' PATH='" + (path_ / "bin").string() + ":" + std::getenv("PATH") +
                                "' sh '" + kPostrm.string() + "' " + argument + " > postrm.out 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path Calls() const { return path_ / "calls"; }
  std::vector<std::string> UdevadmCalls() const {
    std::vector<std::string> calls;
    for (const auto& line : Lines(ReadFile(Calls()))) {
      if (line.rfind("setfacl ", 0) != 0) calls.push_back(line);
    }
    return calls;
  }

 private:
  fs::path AddNode(const std::string& relative, const std::string& group) {
    const fs::path node = path_ / relative;
    WriteFile(node, "");
    const ::group* entry = ::getgrnam(group.c_str());
    groupsSet_ = groupsSet_ && entry != nullptr && ::chown(node.c_str(), -1, entry->gr_gid) == 0;
    fs::permissions(node, static_cast<fs::perms>(group == "plugdev" ? 0664 : 0660));
    WriteFile(node.string() + ".acl", std::string(kSeatEntry) + "\n" + kAdminEntry + "\n");
    return node;
  }

 public:
  // Whether every node got the group udev gave it (root, or a member of
  // the groups, may give a file's group).
  bool groupsSet_ = true;

 private:
  fs::path path_;
};

std::string Group(const fs::path& node) {
  struct stat st {};
  if (::stat(node.c_str(), &st) != 0) return "?";
  const ::group* entry = ::getgrgid(st.st_gid);
  return entry ? entry->gr_name : std::to_string(st.st_gid);
}

unsigned Mode(const fs::path& node) {
  struct stat st {};
  return ::stat(node.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::vector<std::string> AccessList(const fs::path& node) { return Lines(ReadFile(node.string() + ".acl")); }

TEST(Postrm, TakesBackWhatTheRuleGaveAndNothingElse) {
  FakeRoot root;
  const fs::path radio = root.AddUsbDevice("1-2", "1d07", 1, 2, "plugdev");
  const fs::path otherMakersRadio = root.AddUsbDevice("1-4", "3e61", 1, 4, "plugdev");
  // Another maker's device that an administrator's rule gave plugdev.
  const fs::path camera = root.AddUsbDevice("1-3", "046d", 1, 3, "plugdev");
  const fs::path adapter = root.AddTty("ttyUSB0", "ftdi_sio");
  const fs::path modem = root.AddTty("ttyUSB1", "option");
  // Beyond the COM ports the rule links.
  const fs::path twentieth = root.AddTty("ttyUSB19", "ftdi_sio");
  if (!root.groupsSet_) GTEST_SKIP() << "giving a fake node the group plugdev needs root or plugdev's membership";

  ASSERT_EQ(root.RunPostrm("remove"), 0) << ReadFile(root.Path("postrm.out"));

  // The maker's nodes: the system's group and mode, the seat's entry gone,
  // the administrator's kept.
  for (const auto& node : {radio, otherMakersRadio}) {
    EXPECT_EQ(Group(node), "root") << node;
    EXPECT_EQ(Mode(node), 0664u) << node;
    EXPECT_EQ(AccessList(node), std::vector<std::string>{kAdminEntry}) << node;
  }
  // The adapter's tty: the seat's entry gone, its group as udev left it.
  EXPECT_EQ(AccessList(adapter), std::vector<std::string>{kAdminEntry});
  EXPECT_EQ(Group(adapter), "dialout");
  // What the rule never gave keeps what it has.
  const std::vector<std::string> untouched = {kSeatEntry, kAdminEntry};
  EXPECT_EQ(Group(camera), "plugdev");
  EXPECT_EQ(AccessList(camera), untouched);
  EXPECT_EQ(AccessList(modem), untouched);
  EXPECT_EQ(AccessList(twentieth), untouched);

  // The rules are read again, then the devices the rule was about (the
  // modem's tty lost its link) get a change event; no "add", no other.
  EXPECT_EQ(root.UdevadmCalls(),
            (std::vector<std::string>{"control --reload-rules",
                                      "trigger --action=change /sys/bus/usb/devices/1-2 /sys/bus/usb/devices/1-4 "
                                      "/sys/class/tty/ttyUSB0 /sys/class/tty/ttyUSB1"}));
  for (const auto& call : Lines(ReadFile(root.Calls()))) {
    EXPECT_EQ(call.find("setfacl -b"), std::string::npos) << "an access list cleared whole: " << call;
  }
}

// With none of the rule's devices plugged in, no event is sent: udevadm
// trigger without a device named would reach every device of the machine.
TEST(Postrm, SendsNoEventWithoutTheRulesDevices) {
  FakeRoot root;
  root.AddUsbDevice("1-3", "046d", 1, 3, "root");
  ASSERT_EQ(root.RunPostrm("remove"), 0) << ReadFile(root.Path("postrm.out"));
  EXPECT_EQ(root.UdevadmCalls(), std::vector<std::string>{"control --reload-rules"});
}

// Purge (after remove) and upgrade leave the devices alone.
TEST(Postrm, TouchesNoDeviceOnPurgeOrUpgrade) {
  for (const char* action : {"purge", "upgrade 2.01"}) {
    FakeRoot root;
    const fs::path radio = root.AddUsbDevice("1-2", "1d07", 1, 2, "plugdev");
    ASSERT_EQ(root.RunPostrm(action), 0) << ReadFile(root.Path("postrm.out"));
    EXPECT_EQ(ReadFile(root.Calls()), "") << action;
    EXPECT_EQ(AccessList(radio), (std::vector<std::string>{kSeatEntry, kAdminEntry})) << action;
  }
}

// The drivers whose ttys the postrm takes the seat's access from are those
// the rule gives it to, no more and no fewer.
TEST(Postrm, NamesTheRulesAdapterDrivers) {
  std::string ruleDrivers;
  for (const auto& line : Lines(ReadFile(kRule))) {
    const auto at = line.find("DRIVERS==\"");
    if (line.empty() || line[0] == '#' || at == std::string::npos) continue;
    ruleDrivers = line.substr(at + 10, line.find('"', at + 10) - at - 10);
  }
  ASSERT_FALSE(ruleDrivers.empty());
  std::string scriptDrivers;
  for (const auto& line : Lines(ReadFile(kPostrm))) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.rfind("ftdi_sio|", start) != start || line.back() != ')') continue;
    scriptDrivers = line.substr(start, line.size() - start - 1);
  }
  EXPECT_EQ(scriptDrivers, ruleDrivers);
}

}  // namespace
