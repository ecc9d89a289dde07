// Every exported query's answer on the reference tree.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "monitor_fixture.h"
#include "port_table.h"
#include "reference_tree.h"

namespace kovrin_test {
namespace {

using kovrin::MakeEntry;

// Builds the reference tree on the fake USB tree that MonitorTest provides, and fills the port
// table once so that each test reads the same numbering.
class QueriesTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    // Pty(7) and Pty(8) become the modem's and the composite's ttys, which later assertions expect
    // as COM7 and COM8.
    ref_ = BuildReferenceTree(tree(), Pty(7), Pty(8));
    // The device list walks the tree afresh; the other queries read the table.
    int count = 0;
    std::array<int, KOVRIN_PORT_COUNT> entries{};
    // The result is ignored: on the reference tree this call returns KOVRIN_FAULT, as the first
    // test shows, but it still fills the table.
    KovrinGetDeviceList(kApp, &count, entries.data());
  }

  // Prefilling with '#' makes any byte the query did not write visible in the result; failing
  // calls return "" so rows can compare failures against an empty text.
  std::string Text(int (*query)(std::uint16_t, std::int16_t, char*), std::int16_t port, int expected) {
    char text[KOVRIN_TEXT_SIZE];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(query(kApp, port, text), expected) << "port " << port;
    return expected == KOVRIN_SUCCESS ? std::string(text) : std::string();
  }

  // Keeps the tty paths given to BuildReferenceTree, so path queries can be compared against them.
  ReferenceTree ref_;
};

// Seven entries are written, for ports 0, 3, 4, 5, 6, 7 and 10, but the count is 6, because port 4
// (1-4.3) is present without being counted; that mismatch is reported as KOVRIN_FAULT.
TEST_F(QueriesTest, DeviceListWritesOneEntryBeyondTheCountWhenAnUncountedDeviceIsPresent) {
  int count = -1;
  std::array<int, KOVRIN_PORT_COUNT> entries{};
  EXPECT_EQ(KovrinGetDeviceList(kApp, &count, entries.data()), KOVRIN_FAULT);
  EXPECT_EQ(count, 6);
  const std::vector<int> expected = {
      static_cast<int>(MakeEntry(0, 7, true, 1)),    static_cast<int>(MakeEntry(3, 0xFF, true, 2)),
      static_cast<int>(MakeEntry(4, 0xFF, true, 2)), static_cast<int>(MakeEntry(5, 0xFF, true, 2)),
      static_cast<int>(MakeEntry(6, 0xFF, true, 3)), static_cast<int>(MakeEntry(7, 0xFF, true, 4)),
      static_cast<int>(MakeEntry(10, 0xFF, true, 4))};
  EXPECT_EQ(std::vector<int>(entries.begin(), entries.begin() + 7), expected);
  // entries was zero-initialised, so a 0 here shows the write stopped one place past the count.
  EXPECT_EQ(entries[7], 0);
}

TEST_F(QueriesTest, DeviceListWithOnlyCountedDevicesSucceeds) {
  FakeUsbTree other;  // a fresh test bed replaces the reference tree
  auto root = other.AddRootHub(1, 3);
  other.AddDevice(root, "1-2", SimpleSpec("1d07", "0030", "Phone"));
  int count = -1;
  std::array<int, KOVRIN_PORT_COUNT> entries{};
  // With every present device counted, the count and the entries written agree and the call
  // succeeds; 1-2 on the new root hub maps to port 1.
  EXPECT_EQ(KovrinGetDeviceList(kApp, &count, entries.data()), KOVRIN_SUCCESS);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(entries[0], static_cast<int>(MakeEntry(1, 0xFF, true, 3)));
}

TEST_F(QueriesTest, DescriptionsProductNamesAndIdentities) {
  struct Row {
    std::int16_t port;
    int descCode;
    const char* description;
    int productCode;
    const char* product;
  };
  // Descriptions are not always the manufacturer joined to the product text: port 6 gives "Corvane
  // Smartphone" for "Smartphone X", the class-0x00 composite on port 7 gives "USB Composite
  // Device", and port 10 still gets a description although its malformed descriptors make the
  // product-name query fail.
  const Row rows[] = {
      {0, KOVRIN_SUCCESS, "Corvane Quor USB Modem", KOVRIN_SUCCESS, "Quor USB Modem"},
      {1, KOVRIN_NO_DESCRIPTORS, "", KOVRIN_NO_DESCRIPTORS, ""},
      {2, KOVRIN_NO_DESCRIPTORS, "", KOVRIN_NO_DESCRIPTORS, ""},
      {6, KOVRIN_SUCCESS, "Corvane Smartphone", KOVRIN_SUCCESS, "Smartphone X"},
      {7, KOVRIN_SUCCESS, "USB Composite Device", KOVRIN_SUCCESS, "Multi Radio"},
      {9, KOVRIN_SUCCESS, "Corvane Widget", KOVRIN_SUCCESS, "Widget"},
      {10, KOVRIN_SUCCESS, "Corvane Composite USB Device", KOVRIN_NO_DESCRIPTORS, ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Text(KovrinGetDevDesc, row.port, row.descCode), row.description);
    EXPECT_EQ(Text(KovrinGetProductName, row.port, row.productCode), row.product);
  }
  // Built from the modem spec's vendor 1d07, product 0020 and release 0x0001.
  EXPECT_EQ(Text(KovrinIdentifyDevice, 0, KOVRIN_SUCCESS), "USB\\Vid_1d07&Pid_0020&Rev_0001");
  // Port 1 is an empty port and port 10 has malformed descriptors; Text checks only the codes, so
  // the returned strings are dropped.
  Text(KovrinIdentifyDevice, 1, KOVRIN_NO_DEVICE_INTERFACE);
  Text(KovrinIdentifyDevice, 10, KOVRIN_NO_DESCRIPTORS);
}

// Port 8's product text is 22 + 300 = 322 characters, so both texts are cut to KOVRIN_TEXT_SIZE -
// 1 characters, leaving room for the terminator.
TEST_F(QueriesTest, LongTextsAreCutToTheBuffer) {
  const std::string description = Text(KovrinGetDevDesc, 8, KOVRIN_SUCCESS);
  EXPECT_EQ(description.size(), KOVRIN_TEXT_SIZE - 1u);
  EXPECT_EQ(description, ("Realtek " + kLongProduct).substr(0, KOVRIN_TEXT_SIZE - 1));
  EXPECT_EQ(Text(KovrinGetProductName, 8, KOVRIN_SUCCESS), kLongProduct.substr(0, KOVRIN_TEXT_SIZE - 1));

  // With a 6-byte buffer, "Corvane Test Command" keeps 5 characters plus the terminator, and the
  // cut still counts as success.
  char small[6];
  EXPECT_EQ(KovrinGetIntfStringDesc(kApp, 7, small, sizeof small), KOVRIN_SUCCESS);
  EXPECT_STREQ(small, "Corva");
}

TEST_F(QueriesTest, ModemPortsAndInterfacePaths) {
  std::int16_t com = -1;
  EXPECT_EQ(KovrinGetModemCOMPortFromUSBPortID(kApp, 0, &com, 0), KOVRIN_SUCCESS);
  EXPECT_EQ(com, 7);
  EXPECT_EQ(KovrinGetModemCOMPortFromUSBPortID(kApp, 7, &com, 0), KOVRIN_SUCCESS);
  EXPECT_EQ(com, 8) << "the composite's modem on interface 2";
  // Port 3 (Q9t) and port 10 have no interface with a tty, so neither yields a modem COM number.
  EXPECT_EQ(KovrinGetModemCOMPortFromUSBPortID(kApp, 3, &com, 0), KOVRIN_NO_MODEM_PORT);
  EXPECT_EQ(KovrinGetModemCOMPortFromUSBPortID(kApp, 10, &com, 0), KOVRIN_NO_MODEM_PORT);

  // Preset to a non-null text, so a successful call must overwrite it, and the failing call below
  // must clear it to nullptr.
  const char* path = "stale";
  EXPECT_EQ(KovrinGetUSBDevInterfaceFromUSBPort(kApp, 0, &path, 0), KOVRIN_SUCCESS);
  EXPECT_STREQ(path, ref_.modemTty.c_str());
  EXPECT_EQ(KovrinGetUSBDevInterfaceFromUSBPort(kApp, 7, &path, 0), KOVRIN_SUCCESS);
  EXPECT_STREQ(path, ref_.compositeTty.c_str());
  EXPECT_EQ(KovrinGetUSBDevInterfaceFromUSBPort(kApp, 3, &path, 0), KOVRIN_SUCCESS);
  EXPECT_STREQ(path, "/dev/bus/usb/001/007") << "a device without a tty is opened by its USB node";
  EXPECT_EQ(KovrinGetUSBDevInterfaceFromUSBPort(kApp, 1, &path, 0), KOVRIN_NO_DEVICE_INTERFACE);
  EXPECT_EQ(path, nullptr);

  int modemCom = 0;
  // Only the modem at port 0 is reported, COM7 rather than the composite's COM8, and the
  // connected-modem port query names port 0 to match.
  EXPECT_EQ(KovrinGetModemCommPort(kApp, &modemCom), KOVRIN_SUCCESS);
  EXPECT_EQ(modemCom, 7);
  std::int16_t modemPort = -1;
  EXPECT_EQ(KovrinGetUSBMdmConnectedUSBPort(kApp, &modemPort), KOVRIN_SUCCESS);
  EXPECT_EQ(modemPort, 0);
}

TEST_F(QueriesTest, EndpointSizes) {
  struct Row {
    std::int16_t port;
    const char* interfaceText;  // null: the plain query
    bool in;
    int code;
    std::int16_t size;
  };
  // Port 0's bulk pair, 64 bytes each, is on interface 1, since interface 0 has only endpoint
  // 0x83. The plain query on port 7 answers with interface 0's 512/256, and "Corvane Data" selects
  // interface 1's 64/32. Port 8's only endpoint is 0x83's kind (type 3), so it has no bulk
  // endpoint.
  const Row rows[] = {
      {0, nullptr, true, KOVRIN_SUCCESS, 64},
      {0, nullptr, false, KOVRIN_SUCCESS, 64},
      {7, nullptr, true, KOVRIN_SUCCESS, 512},
      {7, nullptr, false, KOVRIN_SUCCESS, 256},
      {7, "Corvane Test Command", true, KOVRIN_SUCCESS, 512},
      {7, "Corvane Test Command", false, KOVRIN_SUCCESS, 256},
      {7, "Corvane Data", true, KOVRIN_SUCCESS, 64},
      {7, "Corvane Data", false, KOVRIN_SUCCESS, 32},
      {7, "No Such Interface", true, KOVRIN_NO_ENDPOINT, -1},
      {8, nullptr, true, KOVRIN_NO_ENDPOINT, -1},
      {10, nullptr, true, KOVRIN_NO_DESCRIPTORS, -1},
      {1, nullptr, true, KOVRIN_NO_DESCRIPTORS, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.port) + (row.interfaceText ? row.interfaceText : "") + (row.in ? " in" : " out"));
    // Starting at -1 lets the failing rows prove the query leaves size untouched.
    std::int16_t size = -1;
    int code;
    if (row.interfaceText) {
      code = row.in ? KovrinGetBulkInEndpointMaxPacketSizeEx(kApp, row.port, row.interfaceText, &size)
                    : KovrinGetBulkOutEndpointMaxPacketSizeEx(kApp, row.port, row.interfaceText, &size);
    } else {
      code = row.in ? KovrinGetBulkInEndpointMaxPacketSize(kApp, row.port, &size)
                    : KovrinGetBulkOutEndpointMaxPacketSize(kApp, row.port, &size);
    }
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(size, row.size);
  }
}

TEST_F(QueriesTest, PortListsAndCounts) {
  int count = -1;
  std::array<std::int16_t, KOVRIN_PORT_COUNT> ports{};
  EXPECT_EQ(KovrinGetSmartphoneList(kApp, &count, ports.data()), KOVRIN_SUCCESS);
  // Only port 6 is listed.
  EXPECT_EQ(std::vector<std::int16_t>(ports.begin(), ports.begin() + count), std::vector<std::int16_t>{6})
      << "the smartphone beyond the table's places is not listed";

  EXPECT_EQ(KovrinGetUSBDeviceConnectedPorts(kApp, &count, ports.data()), KOVRIN_SUCCESS);
  // Port 4, left out of the device list's count, is listed here, while the smartphone on port 6
  // and the other maker's device on port 8 are not.
  EXPECT_EQ(std::vector<std::int16_t>(ports.begin(), ports.begin() + count),
            (std::vector<std::int16_t>{0, 3, 4, 5, 7, 9, 10}));

  std::int16_t total = 0;
  EXPECT_EQ(KovrinGetTotalUSBPortsOnPC(kApp, &total), KOVRIN_SUCCESS);
  // 131 = the root hub's 8 ports, less port 4 which holds the hub and gets no number, plus the
  // hub's 124 ports.
  EXPECT_EQ(total, 131);
}

TEST_F(QueriesTest, HubTestCommandStringsAndIds) {
  struct Row {
    std::int16_t port;
    int hubCode;
    int hub;
    int testCode;
    int test;
  };
  // Port 8's device reports as a hub: its only interface has class 0x09, and its product text
  // begins "USB2.0 Hub Controller". Port 7's interface 0, "Corvane Test Command", sets the test
  // flag. Port 10 answers the hub query but not the test-command query.
  const Row rows[] = {
      {0, KOVRIN_SUCCESS, 0, KOVRIN_SUCCESS, 0},
      {2, KOVRIN_NO_DESCRIPTORS, -1, KOVRIN_NO_DESCRIPTORS, -1},  // the hub's first port is empty
      {7, KOVRIN_SUCCESS, 0, KOVRIN_SUCCESS, 1},
      {8, KOVRIN_SUCCESS, 1, KOVRIN_SUCCESS, 0},
      {10, KOVRIN_SUCCESS, 0, KOVRIN_NO_DESCRIPTORS, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.port);
    int hub = -1, test = -1;
    EXPECT_EQ(KovrinDeviceIsHub(kApp, row.port, &hub), row.hubCode);
    EXPECT_EQ(hub, row.hub);
    EXPECT_EQ(KovrinCheckTestCmdEPUsage(kApp, row.port, &test), row.testCode);
    EXPECT_EQ(test, row.test);
  }

  char text[KOVRIN_TEXT_SIZE];
  EXPECT_EQ(KovrinGetIntfStringDesc(kApp, 7, text, sizeof text), KOVRIN_SUCCESS);
  EXPECT_STREQ(text, "Corvane Test Command");
  // The modem's interfaces carry empty strings, and the query answers KOVRIN_NO_DEVICE_INTERFACE
  // for them.
  EXPECT_EQ(KovrinGetIntfStringDesc(kApp, 0, text, sizeof text), KOVRIN_NO_DEVICE_INTERFACE);
  EXPECT_EQ(KovrinGetIntfStringDesc(kApp, 10, text, sizeof text), KOVRIN_NO_DESCRIPTORS);

  std::int16_t vid = 0, pid = 0;
  EXPECT_EQ(KovrinGetVendorProductIDs(kApp, 0, &vid, &pid), KOVRIN_SUCCESS);
  // The hex texts "1d07" and "0020" of the modem spec, returned as numbers.
  EXPECT_EQ(vid, 0x1d07);
  EXPECT_EQ(pid, 0x0020);
  EXPECT_EQ(KovrinGetVendorProductIDs(kApp, 10, &vid, &pid), KOVRIN_NO_DESCRIPTORS);
}

TEST_F(QueriesTest, DevicePathsFindTheirPorts) {
  struct Row {
    const char* path;
    int code;
    std::int16_t port;
  };
  // Interface-style paths match regardless of case and of the text inside the braces. A bare USB
  // name such as "1-4.2" is also accepted. An empty port's name, or an empty string, is not found.
  const Row rows[] = {
      {"usb#vid_1d07&pid_0020#1-1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", KOVRIN_SUCCESS, 0},
      {"USB#VID_1D07&PID_0040#1-4.6#{other}", KOVRIN_SUCCESS, 7},
      {"usb#vid_1d07&pid_0030#1-4.5#", KOVRIN_NOT_FOUND, -1},  // no "{": 35 characters must agree
      {"1-4.2", KOVRIN_SUCCESS, 3},
      {"1-4.1", KOVRIN_NOT_FOUND, -1},
      {"", KOVRIN_NOT_FOUND, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    // 99 is a value no row expects, so each failing row shows the query writes -1 instead of
    // leaving the old value.
    std::int16_t port = 99;
    EXPECT_EQ(KovrinGetDeviceUSBPortID(kApp, row.path, &port), row.code);
    EXPECT_EQ(port, row.port);
  }
}

TEST_F(QueriesTest, PortsOutsideTheTableAndMissingOutputsAreRefused) {
  // 127 is the first value past the table's places 0 to 126; -1 and 300 fall on either side.
  for (std::int16_t port : {std::int16_t{-1}, std::int16_t{127}, std::int16_t{300}}) {
    SCOPED_TRACE(port);
    char text[KOVRIN_TEXT_SIZE];
    std::int16_t value = 0;
    int flag = 0;
    const char* path = nullptr;
    EXPECT_EQ(KovrinGetDevDesc(kApp, port, text), KOVRIN_NOT_FOUND);
    EXPECT_EQ(KovrinGetProductName(kApp, port, text), KOVRIN_NOT_FOUND);
    EXPECT_EQ(KovrinIdentifyDevice(kApp, port, text), KOVRIN_NOT_FOUND);
    EXPECT_EQ(KovrinGetIntfStringDesc(kApp, port, text, sizeof text), KOVRIN_NOT_FOUND);
    EXPECT_EQ(KovrinDeviceIsHub(kApp, port, &flag), KOVRIN_NOT_FOUND);
    EXPECT_EQ(KovrinCheckTestCmdEPUsage(kApp, port, &flag), KOVRIN_NOT_FOUND);
    EXPECT_EQ(KovrinGetBulkInEndpointMaxPacketSize(kApp, port, &value), KOVRIN_NOT_FOUND);
    EXPECT_EQ(KovrinGetVendorProductIDs(kApp, port, &value, &value), KOVRIN_NOT_FOUND);
    EXPECT_EQ(KovrinGetModemCOMPortFromUSBPortID(kApp, port, &value, 0), KOVRIN_NOT_FOUND);
    EXPECT_EQ(KovrinGetUSBDevInterfaceFromUSBPort(kApp, port, &path, 0), KOVRIN_NOT_FOUND);
  }
  // A null output pointer, or a buffer size of 0, is refused with KOVRIN_FAULT.
  EXPECT_EQ(KovrinGetDevDesc(kApp, 0, nullptr), KOVRIN_FAULT);
  EXPECT_EQ(KovrinGetDeviceList(kApp, nullptr, nullptr), KOVRIN_FAULT);
  EXPECT_EQ(KovrinGetSmartphoneList(kApp, nullptr, nullptr), KOVRIN_FAULT);
  EXPECT_EQ(KovrinGetUSBDevInterfaceFromUSBPort(kApp, 0, nullptr, 0), KOVRIN_FAULT);
  char text[4];
  EXPECT_EQ(KovrinGetIntfStringDesc(kApp, 7, text, 0), KOVRIN_FAULT);
}

TEST_F(QueriesTest, SerialPortsOfTheMachineAreListedByComNumber) {
  tree().AddSerialPort("ttyS0", Pty(1), "4");
  // ttyS0 comes back as 1, matching its node Pty(1) and not the 0 of its name.
  tree().AddSerialPort("ttyS1", "/dev/ttyS1", "0");  // a place without a port
  int count = -1;
  std::array<int, KOVRIN_MAX_RS232_PORTS> ports{};
  EXPECT_EQ(KovrinGetRS232Ports(kApp, &count, ports.data()), KOVRIN_SUCCESS);
  EXPECT_EQ(std::vector<int>(ports.begin(), ports.begin() + count), std::vector<int>{1})
      << "the modems' ttys below USB are not serial ports of the machine";
}

TEST_F(QueriesTest, SerialPortListStopsAtItsCapacity) {
  // More ports than the list holds: each of three terminals under many
  // spellings of its device node ("/dev/pts/./././N").
  int added = 0;
  for (int com = 1; com <= 3; ++com) {
    const std::string node = Pty(com);
    const auto cut = node.rfind('/');
    std::string spelling = node.substr(0, cut);
    // 3 nodes times 95 spellings add 285 entries; each spelling adds "/.", so the paths differ as
    // text but name the same node.
    for (int i = 0; i < 95; ++i, ++added) {
      tree().AddSerialPort("ttyS" + std::to_string(added), spelling + node.substr(cut), "4");
      spelling += "/.";
    }
  }
  // Guards the premise: if the capacity ever reached 285, the test would no longer exercise the
  // cut-off.
  ASSERT_GT(added, KOVRIN_MAX_RS232_PORTS);
  int count = -1;
  std::array<int, KOVRIN_MAX_RS232_PORTS> ports{};  // exactly the room the export promises to respect
  EXPECT_EQ(KovrinGetRS232Ports(kApp, &count, ports.data()), KOVRIN_SUCCESS);
  // Reaching capacity is still a success, with the count held at the list size.
  EXPECT_EQ(count, KOVRIN_MAX_RS232_PORTS);
}

// SetUp's device list has already returned, so nothing holds the enumeration lock and the wait
// succeeds within its 1000 ms limit.
TEST_F(QueriesTest, EnumerationWaitTakesTheFreeLock) { EXPECT_EQ(KovrinWaitForDeviceEnum(kApp, 1000), KOVRIN_SUCCESS); }

}  // namespace
}  // namespace kovrin_test
