// The Options dialog: what it shows at opening, what its controls enable,
// what OK writes and posts to the main window, and Cancel.

#include "shell/ui/dialogs/options_dlg.h"

#include <QRegularExpression>
#include <filesystem>
#include <fstream>

#include "dialog_test_support.h"
#include "engine/core/app_settings.h"
#include "engine/core/device_number.h"
#include "platform/com_map.h"
#include "platform/tcp_socket.h"
#include "platform/temp_folder.h"
#include "shell/ui/dialogs/shell_dialogs.h"

using dialogtest::Click;
using dialogtest::Control;
using Posted = dialogtest::MainWindowQueue::Posted;

namespace {

// USB is marked available by default, so the protocol box starts enabled unless a case turns it
// off.
class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.SetAppInt(APP_INT_USB_AVAILABLE, 1);
    // The remote port the configuration gives when it names none.
    settings.SetIntParam(OPTION_REMOTE_PORT, 4000);
  }

  // Opens the dialog the way the prompt service does for the Options kind.
  std::unique_ptr<QDialog> Open() {
    call.kind = PROMPT_OPTIONS;
    // OptionsDialogData points at the fixture's settings, which is why what OK writes can be read
    // back from `settings`.
    call.dialog = OptionsDialogData{&settings};
    std::unique_ptr<QDialog> dialog(ShellDialogFor(PROMPT_OPTIONS, settings)(nullptr, call));
    dialog->show();
    return dialog;
  }

  CAppSettings settings;
  PromptCall call;
  dialogtest::MainWindowQueue mainWindow;
};

// The first three fields after the name are stored values; the rest are the control states and the
// protocol index expected at opening.
struct OpeningCase {
  const char* name;
  int usbAvailable;
  int protocol;
  int smartFlashing;
  bool protocolEnabled;
  bool serialListsEnabled;
  bool autoEraseEnabled;
  int shownProtocol;
};

class OptionsOpeningTest : public OptionsDialogTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(OptionsOpeningTest, EnablesControlsFromTheStoredOptions) {
  const OpeningCase& c = GetParam();
  settings.SetAppInt(APP_INT_USB_AVAILABLE, c.usbAvailable);
  settings.SetIntParam(OPTION_COMM_PROTOCOL, c.protocol);
  settings.SetIntParam(OPTION_ENABLE_SMART_FLASHING, c.smartFlashing);
  auto dialog = Open();
  EXPECT_EQ(Control<QComboBox>(*dialog, 1023)->isEnabled(), c.protocolEnabled);
  EXPECT_EQ(Control<QComboBox>(*dialog, 1023)->currentIndex(), c.shownProtocol);
  for (int id : {1017, 1019, 1099}) EXPECT_EQ(Control<QComboBox>(*dialog, id)->isEnabled(), c.serialListsEnabled) << id;
  EXPECT_EQ(Control<QCheckBox>(*dialog, 1021)->isEnabled(), c.autoEraseEnabled);
}

// With USB unavailable, the protocol box is disabled and shows index 0 even though 1 is stored.
// The USB protocol disables the three serial lists, and smart flashing disables auto-erase.
INSTANTIATE_TEST_SUITE_P(Cases, OptionsOpeningTest,
                         ::testing::Values(OpeningCase{"Rs232", 1, 0, 0, true, true, true, 0},
                                           OpeningCase{"UsbProtocol", 1, 1, 0, true, false, true, 1},
                                           OpeningCase{"UsbUnavailable", 0, 1, 0, false, true, true, 0},
                                           OpeningCase{"SmartFlashing", 1, 0, 1, true, true, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsDialogTest, ShowsTheStoredValues) {
  settings.SetIntParam(OPTION_SERIAL_PORT, 4);
  settings.SetIntParam(OPTION_DATA_RATE, 2);
  settings.SetIntParam(OPTION_DATA_RATE_DIVISOR, 1);
  settings.SetIntParam(OPTION_REMOTE_PORT, 5012);
  settings.SetIntParam(OPTION_AUTO_PROGRAM_MAGIC_KEY, 1);
  auto dialog = Open();
  // The stored port index is shown plus one: index 4 appears as "COM5". Rate 2 appears as "460800"
  // and divisor 1 as "2X".
  EXPECT_EQ(Control<QComboBox>(*dialog, 1017)->currentText(), "COM5");
  EXPECT_EQ(Control<QComboBox>(*dialog, 1019)->currentText(), "460800");
  EXPECT_EQ(Control<QComboBox>(*dialog, 1099)->currentText(), "2X");
  EXPECT_EQ(Control<QLineEdit>(*dialog, 1056)->text(), "5012");
  EXPECT_TRUE(Control<QCheckBox>(*dialog, 1022)->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(*dialog, 1020)->isChecked());
}

TEST_F(OptionsDialogTest, ChoosingTheProtocolEnablesTheSerialLists) {
  auto dialog = Open();
  auto* protocol = Control<QComboBox>(*dialog, 1023);
  // Switching to protocol 1 disables the serial lists, and switching back to 0 enables them again.
  protocol->setCurrentIndex(1);
  EXPECT_FALSE(Control<QComboBox>(*dialog, 1017)->isEnabled());
  EXPECT_FALSE(Control<QComboBox>(*dialog, 1099)->isEnabled());
  protocol->setCurrentIndex(0);
  EXPECT_TRUE(Control<QComboBox>(*dialog, 1017)->isEnabled());
  EXPECT_TRUE(Control<QComboBox>(*dialog, 1019)->isEnabled());
}

TEST_F(OptionsDialogTest, SmartFlashingForcesAutoEraseOnAndOkStoresIt) {
  settings.SetIntParam(OPTION_AUTO_ERASE_FLASH, 0);
  auto dialog = Open();
  auto* autoErase = Control<QCheckBox>(*dialog, 1021);
  // Turning smart flashing (1088) on checks auto-erase and locks it. Turning it off unlocks
  // auto-erase but leaves it checked. The third click turns smart flashing on again, so OK stores
  // 1 for both options.
  Click(*dialog, 1088);
  EXPECT_TRUE(autoErase->isChecked());
  EXPECT_FALSE(autoErase->isEnabled());
  Click(*dialog, 1088);  // off again: usable, still checked
  EXPECT_TRUE(autoErase->isEnabled());
  EXPECT_TRUE(autoErase->isChecked());
  Click(*dialog, 1088);
  Click(*dialog, 1);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(settings.GetIntParam(OPTION_AUTO_ERASE_FLASH), 1);
  EXPECT_EQ(settings.GetIntParam(OPTION_ENABLE_SMART_FLASHING), 1);
}

TEST_F(OptionsDialogTest, OkWritesEveryOption) {
  auto dialog = Open();
  Control<QComboBox>(*dialog, 1019)->setCurrentIndex(1);
  Control<QComboBox>(*dialog, 1099)->setCurrentIndex(2);
  Control<QLineEdit>(*dialog, 1056)->setText("6001");
  // Each of these boxes starts unchecked, so one click checks it and every matching option reads
  // back 1.
  for (int id : {1020, 1022, 1055, 1087}) Click(*dialog, id);
  Click(*dialog, 1);
  EXPECT_EQ(settings.GetIntParam(OPTION_DATA_RATE), 1);
  // Rate index 1 is stored both as the index, 1, and as the baud 230400.
  EXPECT_EQ(settings.GetIntParam(OPTION_BAUD_RATE), 230400);
  EXPECT_EQ(settings.GetIntParam(OPTION_DATA_RATE_DIVISOR), 2);
  EXPECT_EQ(settings.GetIntParam(OPTION_REMOTE_PORT), 6001);
  for (int id :
       {OPTION_OVERRIDE_CHECKSUM, OPTION_AUTO_PROGRAM_MAGIC_KEY, OPTION_ENABLE_REMOTE_CONTROL, OPTION_ALWAYS_ON_TOP}) {
    EXPECT_EQ(settings.GetIntParam(id), 1) << id;
  }
}

struct PortChangeCase {
  const char* name;
  int protocol;
  std::vector<Posted> posted;
};

class OptionsPortChangeTest : public OptionsDialogTest, public ::testing::WithParamInterface<PortChangeCase> {};

// Port index 0 is changed to 2, so the device path becomes \\.\COM3 once the C++ escapes are
// removed. The old port's grid row (127) is always removed, and the new one (129) is attached only
// with protocol 0. Device numbers rise with the index: 127 for index 0, 129 for index 2.
TEST_P(OptionsPortChangeTest, MovesTheGridRowToTheNewPort) {
  settings.SetIntParam(OPTION_SERIAL_PORT, 0);
  auto dialog = Open();
  Control<QComboBox>(*dialog, 1017)->setCurrentIndex(2);
  Control<QComboBox>(*dialog, 1023)->setCurrentIndex(GetParam().protocol);
  Click(*dialog, 1);
  EXPECT_EQ(settings.GetIntParam(OPTION_SERIAL_PORT), 2);
  EXPECT_EQ(settings.GetStringParam(OPTION_SERIAL_DEVICE_PATH), "\\\\.\\COM3");
  EXPECT_EQ(mainWindow.Taken(), GetParam().posted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsPortChangeTest,
    ::testing::Values(PortChangeCase{"Rs232", 0, {{WM_DEVICE_REMOVED, 127, 0}, {WM_DEVICE_ATTACHED, 129, 1}}},
                      PortChangeCase{"Usb", 1, {{WM_DEVICE_REMOVED, 127, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsDialogTest, CancelChangesNothingAndPostsNothing) {
  settings.SetIntParam(OPTION_SERIAL_PORT, 0);
  const JobOptionValues before = settings.CopyParams();
  auto dialog = Open();
  // Cancel follows changes to every kind of control. Comparing the full CopyParams shows that none
  // of them were written.
  Control<QComboBox>(*dialog, 1017)->setCurrentIndex(5);
  Control<QComboBox>(*dialog, 1023)->setCurrentIndex(1);
  Click(*dialog, 1088);
  Control<QLineEdit>(*dialog, 1056)->setText("1");
  Click(*dialog, 2);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(settings.CopyParams(), before);
  EXPECT_TRUE(mainWindow.Taken().empty());
}

// A hand-edited configuration may hold values that fit no list entry; OK
// keeps them instead of storing "no entry".
TEST_F(OptionsDialogTest, OkKeepsValuesThatFitNoListEntry) {
  settings.SetIntParam(OPTION_COMM_PROTOCOL, 0);
  settings.SetIntParam(OPTION_SERIAL_PORT, 30);
  auto dialog = Open();
  // Only 19 ports are listed, so index 30 selects nothing (-1). OK still stores 30, not -1.
  EXPECT_EQ(Control<QComboBox>(*dialog, 1017)->currentIndex(), -1);
  Click(*dialog, 1);
  EXPECT_EQ(settings.GetIntParam(OPTION_SERIAL_PORT), 30);
  EXPECT_EQ(settings.GetIntParam(OPTION_COMM_PROTOCOL), 0);
  // Port 31 names no device: nothing reaches the grid for it.
  EXPECT_TRUE(mainWindow.Taken().empty());
}

TEST_F(OptionsDialogTest, RefusesAPortNumberThatIsNoInteger) {
  settings.SetIntParam(OPTION_REMOTE_PORT, 4000);
  auto dialog = Open();
  Control<QLineEdit>(*dialog, 1056)->setText("40x");
  Click(*dialog, 1);
  EXPECT_TRUE(dialog->isVisible());
  // The refusal box is a child named "inputRefused", and the dialog stays open behind it.
  QMessageBox* box = dialogtest::RefusalBox(*dialog);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Please enter an integer.");
  box->accept();
  EXPECT_EQ(settings.GetIntParam(OPTION_REMOTE_PORT), 4000);
  EXPECT_TRUE(mainWindow.Taken().empty());
}

// A remote port that another program holds is refused: the setting and the
// field keep the port in use, and the dialog stays open.
TEST_F(OptionsDialogTest, RefusesARemotePortThatIsInUseAndKeepsTheOldOne) {
  settings.SetIntParam(OPTION_REMOTE_PORT, 4000);
  int error = 0;
  // Listening on port 0 lets the system choose a free port. `taken` holds that port for the whole
  // test, so it is in use when OK checks it.
  const platform::TcpListener taken = platform::TcpListener::Listen(0, 1, &error);
  ASSERT_TRUE(taken.Valid());
  auto dialog = Open();
  Control<QLineEdit>(*dialog, 1056)->setText(QString::number(taken.Port()));
  Click(*dialog, 1);
  EXPECT_TRUE(dialog->isVisible());
  QMessageBox* box = dialogtest::RefusalBox(*dialog);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(),
            QString("Port %1 is in use by another program; remote control stays on port 4000.").arg(taken.Port()));
  box->accept();
  // After the refusal, the field is set back to the port in use, 4000.
  EXPECT_EQ(Control<QLineEdit>(*dialog, 1056)->text(), "4000");
  EXPECT_EQ(settings.GetIntParam(OPTION_REMOTE_PORT), 4000);
  EXPECT_TRUE(mainWindow.Taken().empty());
}

TEST_F(OptionsDialogTest, RefusesAPortNumberOutsideTheTcpPorts) {
  settings.SetIntParam(OPTION_REMOTE_PORT, 4000);
  auto dialog = Open();
  // 0 and 65536 lie just outside the TCP range, and "99999999999" does not fit an int. All get the
  // same message, and the dialog stays open each time.
  for (const char* text : {"0", "65536", "-4000", "99999999999"}) {
    SCOPED_TRACE(text);
    Control<QLineEdit>(*dialog, 1056)->setText(text);
    Click(*dialog, 1);
    EXPECT_TRUE(dialog->isVisible());
    QMessageBox* box = dialogtest::RefusalBox(*dialog);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Please enter an integer between 1 and 65535.");
    box->accept();
  }
  EXPECT_EQ(settings.GetIntParam(OPTION_REMOTE_PORT), 4000);
  EXPECT_TRUE(mainWindow.Taken().empty());
  for (const char* text : {"1", "65535"}) {
    // A fresh dialog is opened for each accepted value, because the refused one is still open. 1
    // and 65535 are the bounds that are accepted.
    auto again = Open();
    Control<QLineEdit>(*again, 1056)->setText(text);
    Click(*again, 1);
    EXPECT_EQ(again->result(), QDialog::Accepted) << text;
    EXPECT_EQ(settings.GetIntParam(OPTION_REMOTE_PORT), std::stoi(text));
  }
}

}  // namespace

namespace {

// The COM numbers the package's udev rule links USB adapters as: each
// ttyUSB<n> that the rule's KERNEL match takes is linked as COM<n+1>.
std::set<int> ComNumbersOfTheUdevRule() {
  // QUILLON_SOURCE_DIR must be defined by the build, so that the rule file is read from the source
  // tree.
  std::ifstream rules(std::string(QUILLON_SOURCE_DIR) + "/packaging/70-quillon.rules");
  std::string line;
  const QRegularExpression kernel(R"re(KERNEL=="([^"]+)")re");
  std::set<int> numbers;
  while (std::getline(rules, line)) {
    // Blank lines, comment lines and lines without a quillon/COM symlink are skipped.
    if (line.empty() || line[0] == '#' || line.find("SYMLINK+=\"quillon/COM") == std::string::npos) continue;
    const QRegularExpressionMatch match = kernel.match(QString::fromStdString(line));
    if (!match.hasMatch()) continue;
    // The KERNEL value may list several patterns separated by '|'. Each is a shell wildcard, tried
    // against ttyUSB0 to ttyUSB999; for example ttyUSB[0-9] would give COM1 to COM10.
    for (const QString& pattern : match.captured(1).split('|')) {
      const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(pattern));
      for (int n = 0; n < 1000; ++n) {
        if (glob.match(QString("ttyUSB%1").arg(n)).hasMatch()) numbers.insert(n + 1);
      }
    }
  }
  return numbers;
}

class SerialPortListTest : public OptionsDialogTest {
 protected:
  void SetUp() override {
    OptionsDialogTest::SetUp();
    // Pointing kComDirVariable at a fresh temporary folder makes the dialog look for its port
    // links there. TearDown restores the saved value and removes the folder.
    folder_ = platform::MakeTemporaryFolder("quillon-com-");
    ASSERT_FALSE(folder_.empty());
    oldComDir_ = qgetenv(platform::kComDirVariable);
    qputenv(platform::kComDirVariable, QByteArray::fromStdString(folder_));
  }
  void TearDown() override {
    qputenv(platform::kComDirVariable, oldComDir_);
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
  QByteArray oldComDir_;
};

TEST_F(SerialPortListTest, OffersEveryPortTheUdevRuleLinks) {
  const std::set<int> linked = ComNumbersOfTheUdevRule();
  ASSERT_FALSE(linked.empty());
  auto dialog = Open();
  auto* ports = Control<QComboBox>(*dialog, 1017);
  std::set<int> offered;
  // Entry i stands for COM(i+1), so the offered set must equal the rule's set: 19 ports, the last
  // being COM19.
  for (int i = 0; i < ports->count(); ++i) offered.insert(i + 1);
  EXPECT_EQ(offered, linked);
  EXPECT_EQ(ports->count(), 19);
  EXPECT_EQ(ports->itemText(18).left(5), "COM19");
}

// COM19 chosen is stored as the port index 18 and reaches the grid as its
// device number.
TEST_F(SerialPortListTest, TheNineteenthPortCanBeChosen) {
  settings.SetIntParam(OPTION_COMM_PROTOCOL, 0);
  auto dialog = Open();
  Control<QComboBox>(*dialog, 1017)->setCurrentIndex(18);
  Click(*dialog, 1);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(settings.GetIntParam(OPTION_SERIAL_PORT), 18);
  const auto posted = mainWindow.Taken();
  ASSERT_FALSE(posted.empty());
  // COM19 is the last of the list, so the grid row that is attached carries DEVICE_LAST_COM.
  EXPECT_EQ(posted.back(), (Posted{WM_DEVICE_ATTACHED, static_cast<platform::WParam>(DEVICE_LAST_COM), 1}));
}

// The ports whose link leads to a device now are shown with it; a link
// whose adapter is gone and a port without a link are not.
TEST_F(SerialPortListTest, MarksThePortsWhoseDeviceIsThere) {
  // An ordinary file stands in for ttyUSB18 and COM19 links to it. COM8 links to a ttyUSB7 that
  // does not exist, so it is shown bare. canonical is used because the temporary folder itself may
  // sit behind a link.
  const std::string device = folder_ + "/ttyUSB18";
  std::ofstream(device) << "";
  std::filesystem::create_symlink(device, folder_ + "/COM19");
  std::filesystem::create_symlink(folder_ + "/ttyUSB7", folder_ + "/COM8");
  auto dialog = Open();
  auto* ports = Control<QComboBox>(*dialog, 1017);
  EXPECT_EQ(ports->itemText(18).toStdString(), "COM19 (" + std::filesystem::canonical(device).string() + ")");
  EXPECT_EQ(ports->itemText(7), "COM8");
}

}  // namespace
