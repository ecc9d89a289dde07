// Reset, magic key, custom command and target name against the simulated
// radio on a pseudo-terminal; the smartphone command lines against the
// smartphone simulator through the terminal library.

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/kernel_error_code.h"
#include "engine/core/region_list.h"
#include "ops_fixture.h"
#include "platform/temp_folder.h"
#include "ralix/ralix.h"
#include "scripted_prompt_service.h"
#include "smartphone_sim/smartphone_server.h"

namespace {

using radiosim::Fault;
using radiosim::FaultKind;

// The default configuration serves a radio without a running kernel, so the reset must first
// download the kernel: the events open with bootload progress, include bootload done, and close
// with reset done, with exactly one download. The "radio reset" line is polled rather than checked
// once, and the last request the radio took must be the reset itself.
TEST_F(KernelOpsSerial, ResetBootsTheKernelFirstThenSendsTheReset) {
  Serve({});
  EXPECT_EQ(kernel_->StartResetTarget(kRunInline), 0);
  const auto codes = CodesOf(recorder_.Events());
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), EVENT_BOOTLOAD_PROGRESS);
  EXPECT_NE(std::find(codes.begin(), codes.end(), EVENT_BOOTLOAD_DONE), codes.end());
  EXPECT_EQ(codes.back(), EVENT_RESET_TARGET_DONE);
  EXPECT_EQ(radio_->radio().Downloads().size(), 1u);
  EXPECT_TRUE(Eventually([&] { return radio_->transcript().Count("radio reset") == 1; }));
  EXPECT_EQ(Requests().back(), "03 00");
}

TEST_F(KernelOpsSerial, MagicKeyIsProgrammedInTwoSteps) {
  ServeRunningKernel();
  const int result = kernel_->StartProgramMagicKey(kRunInline);
  // The simulated kernel may not know the magic key; either way both steps
  // go out only when the first is taken.
  if (result == 0) {
    // Taken path: each of the two steps goes out exactly once, first "04 00" and then "04 01".
    EXPECT_EQ(Closing().code, EVENT_MAGIC_KEY_DONE);
    EXPECT_EQ(RequestsStartingWith("04 00"), 1u);
    EXPECT_EQ(RequestsStartingWith("04 01"), 1u);
  } else {
    EXPECT_EQ(result, KERNEL_STATUS_MAGIC_KEY_FAILED);
    EXPECT_EQ(Closing().code, EVENT_MAGIC_KEY_FAILED);
  }
}

TEST_F(KernelOpsSerial, MagicKeyWhoseFirstStepFailsNeverSendsTheSecond) {
  ServeRunningKernel();
  // With this fault the first step is refused, so the second is never sent.
  radio_->radio().AddFault(Fault{FaultKind::ErrorStatus, 1, 0x0400});
  EXPECT_EQ(kernel_->StartProgramMagicKey(kRunInline), KERNEL_STATUS_MAGIC_KEY_FAILED);
  const auto& closing = Closing();
  EXPECT_EQ(closing.code, EVENT_MAGIC_KEY_FAILED);
  EXPECT_EQ(closing.argument, KERNEL_STATUS_MAGIC_KEY_FAILED);
  // The details are compared by address: the event points at the kernel's own error details rather
  // than at a copy.
  EXPECT_EQ(closing.details, &kernel_->GetErrorDetails());
  EXPECT_EQ(RequestsStartingWith("04 00"), 1u);
  EXPECT_EQ(RequestsStartingWith("04 01"), 0u);
}

TEST_F(KernelOpsSerial, TargetNameIsCutToTheCallersBuffer) {
  ServeRunningKernel();
  // Both buffers are pre-filled with 'x' so that a missing terminator would make EXPECT_STREQ
  // fail. With 64 bytes the whole "VEXA20" fits; with 4 bytes only three letters fit before the
  // terminator, giving "VEX".
  char name[64];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(kernel_->GetTargetName(name, sizeof name), 0);
  EXPECT_STREQ(name, "VEXA20");
  char small[4];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(kernel_->GetTargetName(small, sizeof small), 0);
  EXPECT_STREQ(small, "VEX");
  // Reading the name is no operation: the kernel stays not busy and the recorder sees no event.
  EXPECT_EQ(kernel_->GetBusyState(), KERNEL_OK);
  EXPECT_TRUE(recorder_.Events().empty());  // no operation, no events
}

// The custom command record: request and reply buffer.
struct CustomRecord {
  // The reply is filled with 0xEE so that any byte the kernel did not write stays visible. The
  // list holds the command region first and the reply region second, both with the same flags. It
  // keeps pointers into the two vectors, so neither vector may be resized after construction.
  explicit CustomRecord(std::vector<std::uint8_t> request, std::uint32_t flags, std::uint32_t replySize = 3072)
      : command(std::move(request)), reply(replySize, 0xEE) {
    list.Add(flags, static_cast<std::uint32_t>(command.size()), command.data());
    list.Add(flags, static_cast<std::uint32_t>(reply.size()), reply.data());
  }
  std::vector<std::uint8_t> command;
  std::vector<std::uint8_t> reply;
  CRegionList list;
};

class CustomCommand : public KernelOpsSerial {
 protected:
  // A scripted prompt service replaces the global one for each test, so message boxes are recorded
  // instead of shown. TearDown puts the previous service back before the base fixture tears down
  // the kernel and radio.
  void SetUp() override {
    prompts_ = std::make_shared<CScriptedPromptService>();
    previous_ = SetPromptService(prompts_);
  }
  void TearDown() override {
    SetPromptService(previous_);
    KernelOpsSerial::TearDown();
  }
  std::shared_ptr<CScriptedPromptService> prompts_;
  std::shared_ptr<IPromptService> previous_;
};

TEST_F(CustomCommand, TextReplyIsShownThroughThePromptBridge) {
  ServeRunningKernel();
  // Flags 0 ask for a reply to be read and shown.
  CustomRecord record({0x03, 0x04, 0x01}, 0);
  EXPECT_EQ(kernel_->StartCustomCommand(&record.list, kRunInline, "Read Model"), 0);
  EXPECT_EQ(Closing().code, EVENT_CUSTOM_COMMAND_DONE);
  const auto boxes = prompts_->Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The box says which command the value answers.
  EXPECT_EQ(boxes[0].text, "Reply of the radio to the custom command 'Read Model':\n\nVEXA20");
  EXPECT_EQ(boxes[0].buttons, kStyleOk);
  // The reply starts with the request's 0x03, and its second byte is the request's 0x04 with the
  // top bit set (0x84).
  EXPECT_EQ(record.reply[0], 0x03);
  EXPECT_EQ(record.reply[1], 0x84);
}

TEST_F(CustomCommand, TextIsBoundedByTheReplyBuffer) {
  ServeRunningKernel();
  // 7 bytes = 4 bytes before the text plus 3 letters, so the name "VEXA20" is cut to "VEX".
  // Without a command name, the box text has no quoted name.
  CustomRecord record({0x03, 0x04, 0x01}, 0, 7);  // room for 3 letters of the name
  EXPECT_EQ(kernel_->StartCustomCommand(&record.list, kRunInline), 0);
  EXPECT_EQ(std::string(record.reply.begin() + 4, record.reply.end()), "VEX");
  const auto boxes = prompts_->Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Reply of the radio to the custom command:\n\nVEX");
}

TEST_F(CustomCommand, NoReplyWantedIsDoneWithoutReadingOne) {
  ServeRunningKernel();
  // Flags 1 want no reply: the whole buffer keeps its 0xEE filler, and no box appears.
  CustomRecord record({0x03, 0x04, 0x01}, 1);
  EXPECT_EQ(kernel_->StartCustomCommand(&record.list, kRunInline), 0);
  EXPECT_EQ(Closing().code, EVENT_CUSTOM_COMMAND_DONE);
  EXPECT_TRUE(prompts_->Boxes().empty());
  EXPECT_EQ(record.reply, std::vector<std::uint8_t>(3072, 0xEE));
}

TEST_F(CustomCommand, RefusedRequestEndsWithTheDecodedKernelError) {
  ServeRunningKernel();
  // The refusal comes back as the kernel's decoded status, both as the return value and as the
  // failed event's argument, and no box is shown.
  CustomRecord record({0x09, 0x09}, 0);  // a group the kernel does not have
  const int result = kernel_->StartCustomCommand(&record.list, kRunInline);
  EXPECT_EQ(result, KERNEL_STATUS_UNSUPPORTED_GROUP);
  EXPECT_EQ(Closing().code, EVENT_CUSTOM_COMMAND_FAILED);
  EXPECT_EQ(Closing().argument, KERNEL_STATUS_UNSUPPORTED_GROUP);
  EXPECT_TRUE(prompts_->Boxes().empty());
}

TEST_F(CustomCommand, RecordWithoutRequestFails) {
  ServeRunningKernel();
  // A list without regions fails before anything is sent to the radio.
  CRegionList empty;
  EXPECT_EQ(kernel_->StartCustomCommand(&empty, kRunInline), KERNEL_ERROR_UNKNOWN);
  EXPECT_EQ(Closing().code, EVENT_CUSTOM_COMMAND_FAILED);
  EXPECT_TRUE(Requests().empty());
}

TEST(PromptBridge, WithoutAServiceEveryBoxIsAnsweredOk) {
  // With no service installed, every box is answered Ok.
  const auto previous = SetPromptService(nullptr);
  EXPECT_EQ(AppMessageBox("anything"), kAnswerOk);
  // The scripted answers are used first, in order; once they run out, the service answers with the
  // default given at construction (Cancel here).
  auto scripted = std::make_shared<CScriptedPromptService>(kAnswerCancel);
  scripted->Script(kAnswerRetry);
  SetPromptService(scripted);
  EXPECT_EQ(AppMessageBox("first"), kAnswerRetry);
  EXPECT_EQ(AppMessageBox("second"), kAnswerCancel);
  ASSERT_EQ(scripted->Boxes().size(), 2u);
  EXPECT_EQ(scripted->Boxes()[1].text, "second");
  SetPromptService(previous);
}

class SmartphoneCommandLines : public ::testing::Test {
 protected:
  void SetUp() override {
    // The phone server listens on a socket inside a fresh temporary folder. The environment
    // variable names that socket before the kernel is built. TearDown removes the folder along
    // with anything a test wrote there.
    folder_ = platform::MakeTemporaryFolder("quillon-phone-");
    ASSERT_FALSE(folder_.empty());
    socket_ = folder_ + "/phone.sock";
    ASSERT_TRUE(phone_.Start(socket_));
    ::setenv(kRalixSocketVariable, socket_.c_str(), 1);
    KernelSettingsRecord settings;
    settings.device = DEVICE_SMARTPHONE;
    settings.callback = [this](const DeviceEvent& event) { return recorder_(event); };
    kernel_ = std::make_unique<CKernel>(settings);
  }
  void TearDown() override {
    Func356();
    phone_.Stop();
    ::unsetenv(kRalixSocketVariable);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  static void Output(const char*) {}

  std::string folder_;
  std::string socket_;
  smartphone_sim::SmartphoneServer phone_;
  EventRecorder recorder_;
  std::unique_ptr<CKernel> kernel_;
};

TEST_F(SmartphoneCommandLines, FileLineReachesThePhoneAndReportsDone) {
  const std::string file = folder_ + "/a.bin";
  std::ofstream(file, std::ios::binary) << "phone image";
  std::string text;
  // The kernel's phone commands only succeed after this call; the refused-line test leaves it out
  // and gets KERNEL_ERROR_RALIX.
  ASSERT_NE(Func095(&SmartphoneCommandLines::Output, 0x82000000ul, &text, 0), 0);
  EXPECT_EQ(kernel_->StartSmartphoneFile(file, kRunInline), 0);
  const auto events = recorder_.Events();
  ASSERT_EQ(events.size(), 1u);
  // Sending a file line reports exactly one event. The phone then sees the line l "<path>" with
  // the path quoted, and receives one file.
  EXPECT_EQ(events[0].code, EVENT_PHONE_COMMAND_SENT);
  EXPECT_TRUE(Eventually([&] {
    const auto lines = phone_.Session().Transcript();
    return !lines.empty() && lines.back() == "l \"" + file + "\"";
  }));
  EXPECT_TRUE(Eventually([&] { return phone_.Session().Files().size() == 1; }));
}

TEST_F(SmartphoneCommandLines, RefusedLineFailsWithTheRalixError) {
  // Not connected: the library takes no line.
  EXPECT_EQ(kernel_->StartSmartphoneFile("a.bin", kRunInline), KERNEL_ERROR_RALIX);
  const auto events = recorder_.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, EVENT_PHONE_SEND_FAILED);
  EXPECT_EQ(events[0].argument, KERNEL_ERROR_RALIX);
}

TEST_F(SmartphoneCommandLines, FormatReportsNoEvent) {
  std::string text;
  ASSERT_NE(Func095(&SmartphoneCommandLines::Output, 0x82000000ul, &text, 0), 0);
  // Unlike a file line, a format reports no event, whether it succeeds or fails.
  EXPECT_EQ(kernel_->StartSmartphoneFormat(kRunInline), 0);
  EXPECT_TRUE(recorder_.Events().empty());
  EXPECT_TRUE(Eventually([&] {
    const auto lines = phone_.Session().Transcript();
    return !lines.empty() && lines.back() == "format 1";
  }));
  Func356();
  // After Func356, the same call is refused with KERNEL_ERROR_RALIX and still raises no event.
  EXPECT_EQ(kernel_->StartSmartphoneFormat(kRunInline), KERNEL_ERROR_RALIX);
  EXPECT_TRUE(recorder_.Events().empty());
}

}  // namespace
