/*
 * Runs the program under test for end-to-end tests: `Program` builds a folder with the product
 * file, a default-answers file and a generated configuration, then launches the program through
 * `QProcess` and reads its log file. `ServeRadioOnCom1`, `ServeRadioOnCom` and `AttachUsbRadio`
 * place simulated radios behind pseudo-terminal or USB front ends in that folder. `LineClient`
 * exchanges newline-ended text with the remote port. The usual order is: construct, serve radios,
 * `Start`, `Connect`, then `Send` or `Ask` and `WaitLog`. The destructor kills the process before
 * it stops the front ends and frees the radios.
 */
#include "program_fixture.h"

#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/images/srecord_file.h"
#include "platform/parent_death.h"

namespace e2e {

namespace {

// The product as the radio's flash is laid out: twelve CODE sectors, two
// CODEPLUG and two FLASHPACK sectors of 64 KiB.
constexpr char kProductText[] = R"(# the radio of the conformance suite
product VEXA20
{
    processor Harrow;
    flash main size = 1M type = nor vendor = Intel num_sectors = 16
    {
        partition = 0 boot size = 1M type = code chip_select = 0;
        address = 0, sector_size = 64K, num_sectors = 12, type = CODE;
        address = 0xC0000, sector_size = 64K, num_sectors = 2, type = CODEPLUG;
        address = 0xE0000, sector_size = 64K, num_sectors = 2, type = FLASHPACK;
    }
}
)";

// These names are relative to the program's folder. The COM folder is where the pty links appear
// and is handed over as `QUILLON_COM_DIR`. The USB socket path is handed over as
// `QUOR_PST_SOCKET`.
constexpr char kComFolder[] = "com";
constexpr char kUsbSocket[] = "usb.sock";
constexpr char kAnswers[] = "answers";
constexpr char kPromptRecord[] = "prompts.rec";
constexpr char kOutput[] = "vexaload.out";

std::string LogName() { return std::string(kTitle) + ".log"; }

// "[hh:mm:ss] text" without its time stamp.
std::string WithoutTimeStamp(const std::string& line) {
  // Example: "[12:34:56] COM1> x" has '[' at 0, ']' at 9 and a space at 10, so it becomes "COM1>
  // x". Any other shape is returned unchanged, so `WaitLog` matches whole lines exactly.
  if (line.size() >= 11 && line[0] == '[' && line[9] == ']' && line[10] == ' ') return line.substr(11);
  return line;
}

}  // namespace

// ---- client ------------------------------------------------------------------

bool LineClient::SendRaw(const std::string& bytes) {
  // Gives true only when the send reports `Ok` within `kDeadline`.
  return socket_.Send(bytes.data(), bytes.size(), std::chrono::duration_cast<platform::Milliseconds>(kDeadline))
             .status == platform::IoResult::Ok;
}

// Returns one line including its '\n'. Bytes after that newline stay in `pending_` for the next
// call. The timeout is one overall deadline, recomputed before each receive. A deadline or any
// non-`Ok` receive yields nullopt, and partial text stays buffered.
std::optional<std::string> LineClient::ReadLine(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    const auto feed = pending_.find('\n');
    if (feed != std::string::npos) {
      std::string line = pending_.substr(0, feed + 1);
      pending_.erase(0, feed + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<platform::Milliseconds>(end - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    char buffer[65536];
    const auto got = socket_.Receive(buffer, sizeof buffer, left);
    if (got.status != platform::IoResult::Ok) return std::nullopt;
    pending_.append(buffer, got.count);
  }
}

// Unread buffered data means the peer has not been seen closing, so this answers false without
// touching the socket. Otherwise it is true only when a one-byte receive reports `Closed`.
bool LineClient::ClosedByPeer(std::chrono::milliseconds timeout) {
  if (!pending_.empty()) return false;
  char byte = 0;
  const auto got = socket_.Receive(&byte, 1, std::chrono::duration_cast<platform::Milliseconds>(timeout));
  return got.status == platform::IoResult::Closed;
}

// ---- program -----------------------------------------------------------------

radiosim::RadioConfig ProductRadio(radiosim::LinkKind link) {
  // A radio powered on in its Harrow boot loader, with `kSectorCount` sectors of `kSectorSize`
  // each.
  radiosim::RadioConfig config;
  config.bootLoader = radiosim::BootLoaderType::Harrow;
  config.link = link;
  config.powerOn = radiosim::PowerOnState::BootLoader;
  config.sectorLayout = {{kSectorSize, kSectorCount}};
  return config;
}

// Listens on port 0 so the system picks a port, and returns that port's number.
std::uint16_t FreePort() {
  int error = 0;
  auto probe = platform::TcpListener::Listen(0, 1, &error);
  return probe.Port();
}

// `out` starts as 0xFF so addresses no record covers read as erased flash. Header records (type 0)
// are skipped, and type 7 or above ends the file. Bytes outside [`from`, `from` + `length`) are
// dropped. For example, with `from` 0 and `length` 0x6000, a 32-byte record at 0x5FF0 contributes
// only its first 16 bytes. The 64-bit sum keeps `address` + `i` from wrapping.
std::vector<std::uint8_t> SRecordBytes(const std::string& path, std::uint32_t from, std::uint32_t length) {
  std::vector<std::uint8_t> out(length, 0xFF);
  CSRecordFile file;
  file.OpenSRecordFile(path, CSRecordFile::kModeRead);
  std::vector<std::uint8_t> buffer(0x10000);
  for (;;) {
    std::uint32_t address = 0, type = 0, count = 0;
    file.ReadSRecordBlock(buffer.data(), static_cast<std::uint32_t>(buffer.size()), address, type, count);
    if (type >= 7) break;
    if (type == 0) continue;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t at = static_cast<std::uint64_t>(address) + i;
      if (at >= from && at < static_cast<std::uint64_t>(from) + length) out[at - from] = buffer[i];
    }
  }
  file.CloseSRecordFile();
  return out;
}

// Every test starts with the COM folder, the kernel files, the product file and an answers file
// that leaves each prompt at its default.
Program::Program() {
  std::filesystem::create_directories(folder_.Path() / kComFolder);
  test_support::WriteKernelFiles(folder_);
  Write(kProductFile, kProductText);
  Write(kAnswers, "# every box takes its default answer\n");
}

// The log and output are printed only when the test has failed. The process is killed first,
// waiting up to 30 s. Each front end is stopped and released before the radio it was built on,
// since it was constructed from a reference to that radio.
Program::~Program() {
  if (::testing::Test::HasFailure()) ReportOutput();
  if (process_) {
    if (process_->state() != QProcess::NotRunning) {
      process_->kill();
      process_->waitForFinished(30000);
    }
    process_.reset();
  }
  usbFronts_.clear();
  usbRadios_.clear();
  for (auto& front : otherComFronts_) front->Stop();
  otherComFronts_.clear();
  otherComRadios_.clear();
  if (comFront_) comFront_->Stop();
  comFront_.reset();
  comRadio_.reset();
}

void Program::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(File(name), std::ios::binary) << bytes;
}

void Program::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string Program::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Program::Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

// Replaces any earlier COM1 radio. A failed start or link is only a non-fatal expectation, so the
// radio is still returned.
radiosim::RadioSimulator& Program::ServeRadioOnCom1(radiosim::RadioConfig config) {
  comRadio_ = std::make_unique<radiosim::RadioSimulator>(std::move(config));
  comFront_ = std::make_unique<radiosim::PtyFrontEnd>(*comRadio_);
  EXPECT_TRUE(comFront_->Start() && comFront_->LinkAs(File(kComFolder), 1)) << "no radio on COM1";
  return *comRadio_;
}

radiosim::RadioSimulator& Program::ServeRadioOnCom(int number, radiosim::RadioConfig config) {
  otherComRadios_.push_back(std::make_unique<radiosim::RadioSimulator>(std::move(config)));
  otherComFronts_.push_back(std::make_unique<radiosim::PtyFrontEnd>(*otherComRadios_.back()));
  EXPECT_TRUE(otherComFronts_.back()->Start() && otherComFronts_.back()->LinkAs(File(kComFolder), number))
      << "no radio on COM" << number;
  return *otherComRadios_.back();
}

// `config` is moved into the simulator, so the boot loader is read first to choose the USB
// interfaces. Nothing in `Program` creates the socket file, so this waits until it exists at
// `kUsbSocket`.
radiosim::RadioSimulator& Program::AttachUsbRadio(int deviceId, radiosim::RadioConfig config,
                                                  radiosim::UsbAccess access) {
  config.link = radiosim::LinkKind::Usb;
  const auto loader = config.bootLoader;
  usbRadios_.push_back(std::make_unique<radiosim::RadioSimulator>(std::move(config)));
  usbFronts_.push_back(std::make_unique<radiosim::UsbFrontEnd>(*usbRadios_.back()));
  usbIds_.push_back(deviceId);
  EXPECT_TRUE(PollUntil([&] { return Exists(kUsbSocket); })) << "the USB stand-in has no device socket";
  std::string error;
  EXPECT_TRUE(usbFronts_.back()->Attach(File(kUsbSocket), deviceId, radiosim::UsbInterfacesFor(loader), &error, access))
      << error;
  return *usbRadios_.back();
}

// Detaches every front end registered under `deviceId` but keeps it and its radio until
// destruction. An unknown id does nothing.
void Program::UnplugUsbRadio(int deviceId) {
  for (std::size_t i = 0; i < usbIds_.size(); ++i) {
    if (usbIds_[i] == deviceId) usbFronts_[i]->Detach();
  }
}

// A `remotePort` of 0 picks a free port. `port_` keeps the port for `Connect`.
// `enable_smart_flashing` is written only when the option is set.
void Program::WriteConfiguration(const ProgramOptions& options) {
  port_ = options.remotePort != 0 ? options.remotePort : FreePort();
  std::ostringstream text;
  text << "comm_protocol=" << options.commProtocol << "\n"
       << "serial_port=0\n"
       << "data_rate=" << options.dataRate << "\n"
       << "data_rate_divisor=0\n"
       << "remote_port=" << port_ << "\n"
       << "auto_erase_flash=" << options.autoErase << "\n"
       << "enable_remote_control=" << options.remoteControl << "\n"
       << "flash_product_file=" << kProductFile << "\n"
       << "flash_product_tag=" << kProductTag << "\n"
       << "quillon_server=" << options.server << "\n"
       << "current_working_directory=" << Dir() << "\n";
  if (options.smartFlashing) text << "enable_smart_flashing=" << *options.smartFlashing << "\n";
  Write(std::string(kTitle) + ".cfg", text.str());
}

// Waiting for the log line that names the `.cfg` file confirms the program read the configuration
// just written.
bool Program::Start(const ProgramOptions& options) {
  if (!Launch(options)) return false;
  const std::string configured = "Reading configuration file " + File(std::string(kTitle) + ".cfg");
  if (!WaitLog(configured)) {
    ADD_FAILURE() << "vexaload did not read its configuration";
    return false;
  }
  return true;
}

bool Program::Launch(const ProgramOptions& options) {
  // `keepConfiguration` reuses the earlier file and port, but only once `port_` has been set by an
  // earlier write.
  if (!options.keepConfiguration || port_ == 0) WriteConfiguration(options);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("QUILLON_PROMPTS", QString::fromStdString(File(kAnswers)));
  environment.insert("QUILLON_PROMPTS_RECORD", QString::fromStdString(File(kPromptRecord)));
  environment.insert("QUILLON_COM_DIR", QString::fromStdString(File(kComFolder)));
  environment.insert("QUOR_PST_SOCKET", QString::fromStdString(File(kUsbSocket)));
  for (const auto& [name, value] : options.environment) {
    environment.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  process_ = std::make_unique<QProcess>();
  process_->setProcessEnvironment(environment);
  // Should this test program crash, the program goes with it.
  process_->setChildProcessModifier([] { platform::EndWithParent(); });
  process_->setWorkingDirectory(QString::fromStdString(Dir()));
  // Standard output and standard error share one file. Error output is opened in append mode so it
  // does not truncate what is already there.
  process_->setStandardOutputFile(QString::fromStdString(File(kOutput)));
  process_->setStandardErrorFile(QString::fromStdString(File(kOutput)), QIODevice::Append);
  QStringList arguments{"-id", kTitle};
  for (const auto& argument : options.arguments) arguments << QString::fromStdString(argument);
  process_->start(QUILLON_VEXALOAD, arguments);
  if (!process_->waitForStarted(30000)) {
    ADD_FAILURE() << "vexaload did not start: " << process_->errorString().toStdString();
    return false;
  }
  return true;
}

std::string Program::Output() const { return Read(kOutput); }

// Each attempt waits up to 2 s. Retries stop as soon as a connection succeeds or the process has
// stopped running, and a failure is reported as a non-fatal expectation.
LineClient Program::Connect(const std::string& address) {
  platform::TcpSocket socket;
  PollUntil([&] {
    int error = 0;
    socket = platform::ConnectTcp(address, port_, std::chrono::seconds(2), &error);
    return socket.Valid() || !Running();
  });
  EXPECT_TRUE(socket.Valid()) << "no remote connection on port " << port_;
  return LineClient(std::move(socket));
}

// Rereads the whole log on each call and strips a trailing '\r' from CRLF lines.
std::vector<std::string> Program::LogLines() const {
  std::vector<std::string> lines;
  std::istringstream in(Read(LogName()));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(WithoutTimeStamp(line));
  }
  return lines;
}

bool Program::WaitLog(const std::string& line, std::chrono::milliseconds timeout) const {
  return WaitLogCount(line, 1, timeout);
}

// Counts exact whole-line matches; with a `count` of 2, the line must appear twice. On timeout it
// adds a non-fatal failure and returns false.
bool Program::WaitLogCount(const std::string& line, std::size_t count, std::chrono::milliseconds timeout) const {
  const bool seen = PollUntil(
      [&] {
        std::size_t found = 0;
        for (const auto& l : LogLines()) found += l == line ? 1 : 0;
        return found >= count;
      },
      timeout);
  if (!seen) ADD_FAILURE() << "the log never showed: " << line;
  return seen;
}

std::vector<std::string> Program::Prompts() const {
  std::vector<std::string> lines;
  std::istringstream in(Read(kPromptRecord));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void Program::Kill() {
  if (!process_ || process_->state() == QProcess::NotRunning) return;
  process_->kill();
  process_->waitForFinished(static_cast<int>(std::chrono::milliseconds(kDeadline).count()));
}

// Gives nullopt when there is no process, when the timeout passes, or when the exit was not
// normal. Otherwise it gives the exit code.
std::optional<int> Program::WaitForExit(std::chrono::milliseconds timeout) {
  if (!process_) return std::nullopt;
  if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(static_cast<int>(timeout.count()))) {
    return std::nullopt;
  }
  if (process_->exitStatus() != QProcess::NormalExit) return std::nullopt;
  return process_->exitCode();
}

void Program::ReportOutput() const {
  std::cerr << "---- " << LogName() << " ----\n"
            << Read(LogName()) << "---- " << kOutput << " ----\n"
            << Read(kOutput) << "----\n";
}

// The seed is mixed into the starting state, so equal seeds give equal bytes. Each byte is bits 16
// to 23 of the linear congruential state.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  return bytes;
}

// Example: ("COM1", 0) gives "COM1> Item finished with sequence number 0".
std::string FinishedLine(const std::string& device, int sequence) {
  return device + "> Item finished with sequence number " + std::to_string(sequence);
}

// Polls STATUS for up to 120 s until the reply starts with ERROR or DONE. It returns the last
// reply seen, or "(no reply)" if `Ask` gave nothing, even when the polling timed out.
std::string StatusOnceSettled(LineClient& client) {
  std::string status;
  PollUntil(
      [&] {
        status = client.Ask("STATUS").value_or("(no reply)");
        return status.rfind("ERROR", 0) == 0 || status.rfind("DONE", 0) == 0;
      },
      std::chrono::seconds(120));
  return status;
}

}  // namespace e2e
