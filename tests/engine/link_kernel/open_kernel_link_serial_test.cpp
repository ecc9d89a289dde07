// Opening the kernel link over RS232 against the simulated radio: every
// boot loader type with the chip families that reach it, at each working
// speed and divisor, in strict rate mode; then the errors.

#include <gtest/gtest.h>

#include <string>

#include "com_pointing_nowhere.h"
#include "engine/link/serial_port.h"
#include "kernel_fixture.h"

namespace {

using radiosim::BootLoaderType;
using radiosim::FaultKind;

// One RS232 path: the boot loader the simulated radio runs, the chip family the settings claim,
// and the image the radio must receive.
struct Route {
  const char* name;
  BootLoaderType loader;
  int chipFamily;
  KernelImage image;
};

// gtest prints a parameter through this, so a failure names the route rather than dumping its
// bytes.
void PrintTo(const Route& c, std::ostream* os) { *os << c.name; }

// The unknown family appears once with each loader, because for it the boot answer picks the
// image; each known family appears only with its own loader.
const Route kRoutes[] = {
    {"UnknownChipHarrowLoader", BootLoaderType::Harrow, CHIP_FAMILY_UNKNOWN, KernelImage::HarrowU},
    {"UnknownChipCalderLoader", BootLoaderType::Calder, CHIP_FAMILY_UNKNOWN, KernelImage::Calder},
    {"UnknownChipSilentLoader", BootLoaderType::Bisel, CHIP_FAMILY_UNKNOWN, KernelImage::Bisel},
    {"Harrow", BootLoaderType::Harrow, CHIP_FAMILY_HARROW, KernelImage::HarrowU},
    {"Bisel", BootLoaderType::Bisel, CHIP_FAMILY_BISEL, KernelImage::Bisel},
    {"Calder", BootLoaderType::Calder, CHIP_FAMILY_CALDER, KernelImage::Calder},
};

using Params = std::tuple<Route, int, int>;  // route, working speed, divisor

class OpenKernelLinkRs232 : public ::testing::TestWithParam<Params> {};

TEST_P(OpenKernelLinkRs232, BootsDownloadsAndMovesToTheWorkingSpeed) {
  const auto& [route, rate, divisor] = GetParam();
  // The radio uses the same divisor as the device object and runs in strict rate mode.
  RadioOnCom com({.bootLoader = route.loader, .divisor = static_cast<std::uint32_t>(divisor), .strictRate = true});
  ASSERT_TRUE(com.started());
  KernelImages images;
  EventRecorder recorder;
  CKernel kernel(SerialSettings(route.chipFamily, rate, divisor, images, recorder));

  ASSERT_EQ(kernel.OpenKernelLink(), 0);
  EXPECT_EQ(kernel.BaudRate(), rate);
  // Exactly one download, byte for byte the route's image; the distinct sizes and contents in
  // KernelImages make a wrong image show.
  ASSERT_EQ(com.radio().Downloads().size(), 1u);
  EXPECT_EQ(com.radio().Downloads()[0].image, images.Of(route.image)) << KernelImageFileName(route.image);
  EXPECT_TRUE(com.radio().Downloads()[0].checksumOk);
  // The radio takes on the new rate on its own time, so the test polls instead of reading the rate
  // once.
  ASSERT_TRUE(
      Eventually([&, expected = static_cast<std::uint32_t>(rate)] { return com.radio().NominalRate() == expected; }));
  // The next channel of the operation opens at the working speed.
  EXPECT_EQ(kernel.ProbeKernel(), 1);
  // (Whether the first probe, sent at the working speed, is dropped depends
  // on when the simulator reads it: the pseudo-terminal shows the rate at
  // the time of reading. The simulator's own tests check strict-mode drops.)
}

// 6 routes by 3 speeds by 3 divisors make 54 cases, named e.g. Harrow_230400_div2.
INSTANTIATE_TEST_SUITE_P(AllRoutes, OpenKernelLinkRs232,
                         ::testing::Combine(::testing::ValuesIn(kRoutes), ::testing::Values(115200, 230400, 460800),
                                            ::testing::Values(1, 2, 4)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "_div" +
                                  std::to_string(std::get<2>(info.param));
                         });

// Members are destroyed in reverse order, so kernel_ goes before com_, and images_ and recorder_
// outlive it as the settings' pointers require.
class KernelLinkSerial : public ::testing::Test {
 protected:
  void Serve(radiosim::RadioConfig config, int chipFamily, int rate = 230400) {
    com_ = std::make_unique<RadioOnCom>(config);
    ASSERT_TRUE(com_->started());
    // Divisor 1, and 230400 unless a test asks for another rate.
    kernel_ = std::make_unique<CKernel>(SerialSettings(chipFamily, rate, 1, images_, recorder_));
  }
  std::vector<std::int32_t> Codes() const {
    std::vector<std::int32_t> codes;
    for (const auto& e : recorder_.Events()) codes.push_back(e.code);
    return codes;
  }

  KernelImages images_;
  EventRecorder recorder_;
  std::unique_ptr<RadioOnCom> com_;
  std::unique_ptr<CKernel> kernel_;
};

TEST_F(KernelLinkSerial, DownloadEventsArriveInOrderWithTheirByteCounts) {
  Serve({.bootLoader = BootLoaderType::Bisel}, CHIP_FAMILY_BISEL);
  // The Bisel loader needs no ping (see KernelRouteNeedsPing), so the events are the download's
  // progress, then its end, then the check's end.
  ASSERT_EQ(kernel_->StartCommCheck(kRunInline), 0);
  const auto events = recorder_.Events();
  struct Expected {
    std::int32_t code;
    std::int32_t done;
    std::int32_t total;
  };
  // The progress totals are 2500, the size of the Bisel image in KernelImages, and the last
  // progress event reports all 2500 bytes done.
  const Expected expected[] = {{EVENT_BOOTLOAD_PROGRESS, 0, 2500},    {EVENT_BOOTLOAD_PROGRESS, 0, 2500},
                               {EVENT_BOOTLOAD_PROGRESS, 0, 2500},    {EVENT_BOOTLOAD_PROGRESS, 1024, 2500},
                               {EVENT_BOOTLOAD_PROGRESS, 2500, 2500}, {EVENT_BOOTLOAD_DONE, 0, 0},
                               {EVENT_COMM_CHECK_DONE, 0, 0}};
  // Asserted rather than expected, so the indexed loop below never runs past either array.
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].code, expected[i].code) << i;
    EXPECT_EQ(events[i].argument, expected[i].done) << i;
    EXPECT_EQ(events[i].total, expected[i].total) << i;
  }
}

TEST_F(KernelLinkSerial, RunningKernelIsNotBootedAgain) {
  Serve({.bootLoader = BootLoaderType::Harrow, .strictRate = true}, CHIP_FAMILY_HARROW);
  ASSERT_EQ(kernel_->OpenKernelLink(), 0);
  // Cleared so that Codes() shows only what the second object reports.
  recorder_.Clear();
  // A later operation, even from a new device object, finds the kernel.
  CKernel again(SerialSettings(CHIP_FAMILY_HARROW, 230400, 1, images_, recorder_));
  EXPECT_EQ(again.StartCommCheck(kRunInline), 0);
  EXPECT_EQ(Codes(), std::vector<std::int32_t>{EVENT_COMM_CHECK_DONE});
  EXPECT_EQ(com_->radio().Downloads().size(), 1u);
  // One boot ping in the whole transcript shows that the second operation went straight to the
  // running kernel.
  EXPECT_EQ(com_->transcript().Count("boot ping"), 1u);
}

// A program killed while it sent a frame leaves the kernel waiting for the
// rest of that frame (a kernel that keeps a partial frame however long the
// line stays quiet). The next program's probe is taken as that rest, and
// nothing answers it: the job finds the kernel all the same, without
// booting it again.
TEST_F(KernelLinkSerial, AKernelLeftInTheMiddleOfAFrameIsFoundOnTheFirstJob) {
  // A resync gap of 600000 ms is ten minutes, far longer than the test runs, so the kernel keeps
  // the partial frame.
  Serve({.bootLoader = BootLoaderType::Harrow, .resyncGapMs = 600000}, CHIP_FAMILY_HARROW);
  ASSERT_EQ(kernel_->OpenKernelLink(), 0);
  {
    // The killed program's last frame: a program request of 3000 bytes,
    // cut after its first 1000.
    std::vector<std::uint8_t> cut{0xFF, 0x22, 0x0B, 0xB9, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0B, 0xB0};
    // Padded with filler to 1000 bytes; the rest of the frame is never sent.
    cut.resize(1000, 0x5A);
    // The port closes when this scope ends, as it would for a program that was killed.
    CSerialPort killed(RadioOnCom::PortPath(), 230400);
    killed.Write(cut.data(), cut.size());
  }
  // Waits until the radio has logged the cut frame at 230400, so the next job's probe reaches a
  // kernel already holding the partial frame.
  ASSERT_TRUE(Eventually([&] { return com_->transcript().Count("rx 230400: FF 22 0B B9") == 1; }));
  recorder_.Clear();
  CKernel again(SerialSettings(CHIP_FAMILY_HARROW, 230400, 1, images_, recorder_));
  EXPECT_EQ(again.StartCommCheck(kRunInline), 0);
  EXPECT_EQ(Codes(), std::vector<std::int32_t>{EVENT_COMM_CHECK_DONE});
  // Still the single download from the first operation: no second boot.
  EXPECT_EQ(com_->radio().Downloads().size(), 1u);
}

struct FailureCase {
  const char* name;
  BootLoaderType loader;
  int chipFamily;
  radiosim::Fault fault;
  int expected;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class KernelLinkFailure : public KernelLinkSerial, public ::testing::WithParamInterface<FailureCase> {};

// Each fault is added after Serve and before the operation, so it acts on this operation's first
// exchanges.
TEST_P(KernelLinkFailure, GivesTheNamedError) {
  const auto& c = GetParam();
  Serve({.bootLoader = c.loader}, c.chipFamily);
  com_->radio().AddFault(c.fault);
  EXPECT_EQ(kernel_->StartCommCheck(kRunInline), c.expected);
  ASSERT_FALSE(recorder_.Events().empty());
  const auto closing = recorder_.Events().back();
  EXPECT_EQ(closing.code, EVENT_COMM_CHECK_FAILED);
  EXPECT_EQ(closing.argument, c.expected);
  // A failure always carries the error details.
  EXPECT_EQ(closing.details, &kernel_->GetErrorDetails());
  // The configured working rate is still reported after a failure.
  EXPECT_EQ(kernel_->BaudRate(), 230400);
  // Where nothing answered at all, also after any frame a stopped program
  // left unfinished was ended, the failure says what to do.
  const std::string& cause = kernel_->GetErrorDetails().cause;
  // The cause text is expected only for the silent Harrow and Calder loaders. The silent Bisel
  // case ends in KERNEL_ERROR_NOT_RESPONDING with an empty cause, and every other fault also
  // leaves the cause empty.
  if (c.fault.kind == FaultKind::Silence && c.expected != KERNEL_ERROR_NOT_RESPONDING) {
    EXPECT_EQ(cause.rfind("neither the boot loader nor a flashing kernel answered - ", 0), 0u) << cause;
    EXPECT_NE(cause.find("if it is, switch it off and on"), std::string::npos) << cause;
  } else {
    EXPECT_TRUE(cause.empty()) << cause;
  }
}

// The second field of each fault is its count, and -1 means every time, as the speed-switch case
// notes.
INSTANTIATE_TEST_SUITE_P(Errors, KernelLinkFailure,
                         ::testing::Values(FailureCase{"SilentLoaderForHarrow",
                                                       BootLoaderType::Harrow,
                                                       CHIP_FAMILY_HARROW,
                                                       {FaultKind::Silence, -1},
                                                       KERNEL_ERROR_HARROW_NOT_DETECTED},
                                           FailureCase{"SilentLoaderForCalder",
                                                       BootLoaderType::Calder,
                                                       CHIP_FAMILY_CALDER,
                                                       {FaultKind::Silence, -1},
                                                       KERNEL_ERROR_CALDER_NOT_DETECTED},
                                           FailureCase{"CalderLoaderForHarrow",
                                                       BootLoaderType::Calder,
                                                       CHIP_FAMILY_HARROW,
                                                       {FaultKind::Nak, 1},
                                                       KERNEL_ERROR_HARROW_NOT_DETECTED},
                                           FailureCase{"SilentRadioForBisel",
                                                       BootLoaderType::Bisel,
                                                       CHIP_FAMILY_BISEL,
                                                       {FaultKind::Silence, -1},
                                                       KERNEL_ERROR_NOT_RESPONDING},
                                           FailureCase{"KernelNeverStarts",
                                                       BootLoaderType::Harrow,
                                                       CHIP_FAMILY_HARROW,
                                                       {FaultKind::KernelNeverStarts, 1},
                                                       KERNEL_ERROR_NOT_RESPONDING},
                                           // The speed switch is NAKed every time: the link failure passes on.
                                           FailureCase{"SpeedSwitchNaked",
                                                       BootLoaderType::Harrow,
                                                       CHIP_FAMILY_HARROW,
                                                       {FaultKind::Nak, -1, 0x0500},
                                                       LINK_ERROR_NAK_DETECTED}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelLinkSerial, MissingImageAndUnknownProtocol) {
  Serve({.bootLoader = BootLoaderType::Harrow}, CHIP_FAMILY_HARROW);
  kernel_->SetKernelImage(0, nullptr, 0, 0);  // harrowkrnlu.s19
  // Slot 0 was cleared above, so the route's image is missing.
  EXPECT_EQ(kernel_->OpenKernelLink(), KERNEL_ERROR_KERNEL_NOT_SPECIFIED);
  EXPECT_EQ(kernel_->SetLinkMode(-1), 0);
  // The image is still missing, yet the protocol error comes back, so the protocol is checked
  // before the image.
  EXPECT_EQ(kernel_->OpenKernelLink(), KERNEL_ERROR_PROTOCOL_NOT_SPECIFIED);
  EXPECT_TRUE(com_->radio().Downloads().empty());
}

TEST_F(KernelLinkSerial, ImageTooLongForItsLengthFieldIsRefusedBeforeSending) {
  Serve({.bootLoader = BootLoaderType::Harrow}, CHIP_FAMILY_HARROW);
  // 0x10000 bytes is one more than the 0xFFFF that a 16-bit length can hold.
  std::vector<std::uint8_t> huge(0x10000, 0x5A);
  ASSERT_EQ(kernel_->SetKernelImage(0, huge.data(), static_cast<std::uint32_t>(huge.size()), 0x200000), 0);
  EXPECT_EQ(kernel_->OpenKernelLink(), KERNEL_ERROR_INVALID_KERNEL_TYPE);
  EXPECT_EQ(com_->transcript().Count("boot download"), 0u);
  // Refused before any event is sent, so nothing is reported to the callback.
  EXPECT_EQ(Codes(), std::vector<std::int32_t>{});
}

// The kernel never takes the speed switch (its acknowledgement is lost):
// that operation fails, and the next one finds the kernel at its start
// rate, moves it to the working speed and goes on, without a boot loader.
TEST_F(KernelLinkSerial, ALostSpeedSwitchAcknowledgementDoesNotStrandTheRadio) {
  Serve({.bootLoader = BootLoaderType::Harrow, .strictRate = true}, CHIP_FAMILY_HARROW, 460800);
  // The fault drops one acknowledgement of the speed-switch request, which begins 0x05 0x00 as
  // SpeedSwitchRequest builds it.
  com_->radio().AddFault({FaultKind::NoAck, 1, 0x0500});
  EXPECT_EQ(kernel_->StartCommCheck(kRunInline), LINK_ERROR_REPLY_TIMEOUT);
  // The radio is left at the 115200 start rate, not at the 460800 working speed.
  EXPECT_EQ(com_->radio().NominalRate(), 115200u);
  recorder_.Clear();
  EXPECT_EQ(kernel_->StartCommCheck(kRunInline), 0);
  EXPECT_EQ(Codes(), std::vector<std::int32_t>{EVENT_COMM_CHECK_DONE});
  EXPECT_TRUE(Eventually([&] { return com_->radio().NominalRate() == 460800u; }));
  EXPECT_EQ(com_->radio().Downloads().size(), 1u);
  // The second operation moved the running kernel without booting it again: one download and one
  // boot ping in total.
  EXPECT_EQ(com_->transcript().Count("boot ping"), 1u);
  EXPECT_EQ(kernel_->ProbeKernel(), 1);
}

std::string ChipFamilyName(int chipFamily) {
  static const char* const kNames[] = {"Unknown", "Harrow", "Bisel", "Calder"};
  // Indexes kNames by the family value directly, so only the values 0 to 3 have a name.
  return kNames[chipFamily];
}

class MissingComPort : public ::testing::TestWithParam<int> {};

// A port that does not open is the link failure "Error opening serial
// port" whatever the chip family; it is never taken for a radio that did
// not answer.
TEST_P(MissingComPort, IsErrorOpeningTheSerialPort) {
  // The COM entry the settings name is replaced by one that does not open.
  ComPointingNowhere nowhere(RadioOnCom::kComNumber);
  ASSERT_TRUE(nowhere.ready());
  KernelImages images;
  EventRecorder recorder;
  CKernel kernel(SerialSettings(GetParam(), 230400, 1, images, recorder));
  // The same open error comes back for every family, never a family's not-detected error or
  // KERNEL_ERROR_NOT_RESPONDING.
  EXPECT_EQ(kernel.StartCommCheck(kRunInline), LINK_ERROR_OPEN_PORT_FAILED);
  ASSERT_FALSE(recorder.Events().empty());
  EXPECT_EQ(recorder.Events().back().code, EVENT_COMM_CHECK_FAILED);
  EXPECT_EQ(recorder.Events().back().argument, LINK_ERROR_OPEN_PORT_FAILED);
}

INSTANTIATE_TEST_SUITE_P(ChipFamilies, MissingComPort,
                         ::testing::Values(CHIP_FAMILY_UNKNOWN, CHIP_FAMILY_HARROW, CHIP_FAMILY_BISEL,
                                           CHIP_FAMILY_CALDER),
                         [](const auto& info) { return ChipFamilyName(info.param); });

TEST_F(KernelLinkSerial, StatusQueryDecodesTheKernelsErrorDetails) {
  // The radio powers on already running its kernel, so the channel below talks to the kernel at
  // 115200 with no boot.
  Serve({.bootLoader = BootLoaderType::Harrow, .powerOn = radiosim::PowerOnState::Kernel}, CHIP_FAMILY_HARROW, 115200);
  com_->radio().SetStatusRegister(0x0201, {0x00, 0x89, 0x88, 0x20, 0x00, 0x00, 0x00, 0x00});
  CCommChannel channel(CHANNEL_SERIAL_BUS, RadioOnCom::PortPath(), 115200, 0, "");
  // The preset word and bytes match the first DecodeTargetStatus case, and the kernel's own error
  // details are filled the same way.
  EXPECT_EQ(kernel_->QueryTargetStatus(channel), KERNEL_STATUS_FLASH_NOT_SUPPORTED);
  EXPECT_EQ(kernel_->GetErrorDetails().manufacturerId, 0x0089);
  EXPECT_EQ(kernel_->GetErrorDetails().deviceId, 0x8820);
  com_->radio().AddFault({FaultKind::StatusUnavailable});
  // With the status unavailable the query returns a code instead of throwing.
  EXPECT_EQ(kernel_->QueryTargetStatus(channel), KERNEL_ERROR_NO_ERROR_DETAILS);
}

struct StatusLinkCase {
  const char* name;
  FaultKind fault;
  ISP_EXCEPTION thrown;
};

void PrintTo(const StatusLinkCase& c, std::ostream* os) { *os << c.name; }

class StatusQueryLink : public KernelLinkSerial, public ::testing::WithParamInterface<StatusLinkCase> {};

TEST_P(StatusQueryLink, LinkFailuresPassOn) {
  Serve({.bootLoader = BootLoaderType::Harrow, .powerOn = radiosim::PowerOnState::Kernel}, CHIP_FAMILY_HARROW, 115200);
  // The fault repeats without limit, so every retry inside the query meets it.
  com_->radio().AddFault({GetParam().fault, -1});
  CCommChannel channel(CHANNEL_SERIAL_BUS, RadioOnCom::PortPath(), 115200, 0, "");
  // Link failures leave the query as a thrown ISP_EXCEPTION rather than a returned code.
  try {
    kernel_->QueryTargetStatus(channel);
    ADD_FAILURE() << "no exception";
  } catch (ISP_EXCEPTION e) {
    EXPECT_EQ(e, GetParam().thrown);
  }
}

// A zero length and an overlong length both surface as ISP_MESSAGE_NOT_SUPPORTED; a missing reply
// becomes the serial bus time-out.
INSTANTIATE_TEST_SUITE_P(
    Faults, StatusQueryLink,
    ::testing::Values(StatusLinkCase{"Nak", FaultKind::Nak, ISP_NAK_DETECTED},
                      StatusLinkCase{"BadChecksum", FaultKind::BadChecksum, ISP_BAD_CHECKSUM},
                      StatusLinkCase{"ZeroLength", FaultKind::ZeroLength, ISP_MESSAGE_NOT_SUPPORTED},
                      StatusLinkCase{"Overlong", FaultKind::OverlongLength, ISP_MESSAGE_NOT_SUPPORTED},
                      StatusLinkCase{"NoReply", FaultKind::NoReply, ISP_SERIAL_BUS_TIMEOUT}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
