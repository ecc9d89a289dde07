/*
 * Tests the device event table and OnDeviceEvent, the callback through which device threads report
 * event codes. For each code the table gives a core action, which of the event's two region lists
 * the callback releases, and the grid text; OnDeviceEvent turns the progress, error, cancel,
 * finish and save actions into messages for the thread registered as PT_CORE, which the fixture
 * reads back from a recording queue. A CountingRegistry member lets the tests check that every
 * list handed over is released exactly once and no other list is touched. Further cases cover
 * unknown codes logged to PT_USER_IO, posting with no core thread, and per-device order under
 * several threads.
 */
#include "engine/core/on_device_event.h"

#include <gtest/gtest.h>

#include "engine/core/device_event.h"

#include <string>
#include <thread>
#include <vector>

#include "counting_registry.h"
#include "engine/core/device_event_table.h"
#include "engine/core/device_number.h"
#include "engine/core/error_record.h"
#include "engine/core/finish_record.h"
#include "engine/core/kernel_error_code.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/progress_record.h"
#include "platform/target_registry.h"

namespace {

using namespace std::chrono_literals;

// The expected table, one line per code: core action, lists released, grid
// text ("-" for no text).
struct Expected {
  // What OnDeviceEvent is expected to send to the core thread for this code.
  CoreEventAction action;
  // Which of the event's lists the callback takes over and releases; the others stay the caller's.
  EventListRelease release;
  // Compared with gridText, where a null gridText is written as "-".
  const char* text;
};

using A = CoreEventAction;
using L = EventListRelease;

// Row i is checked against GetDeviceEventInfo(i), so the rows must stay in code order; rows with
// text "-" are codes whose gridText is null.
const Expected kExpected[kDeviceEventCodeCount] = {
    {A::None, L::ListsAandB, "Complete"},
    {A::Error, L::ListA, "Error"},
    {A::Error, L::ListA, "Error"},
    {A::Cancel, L::ListA, "-"},
    {A::None, L::None, "Formating %d%%"},
    {A::Error, L::None, "Error"},
    {A::Finish, L::ListA, "Complete"},
    {A::Progress, L::None, "Bootloading %d%%"},
    {A::Error, L::None, "Error"},
    {A::None, L::None, "Complete"},
    {A::Progress, L::None, "Erasing %d%%"},
    {A::Progress, L::None, "Flashing %d%%"},
    {A::Error, L::ListA, "Error"},
    {A::Cancel, L::ListA, "Cancelled"},
    {A::Finish, L::ListA, "Complete"},
    {A::ProgressZero, L::None, "Erasing..."},
    {A::Progress, L::None, "Streaming %d%%"},
    {A::Progress, L::None, "Flashing %d%%"},
    {A::Error, L::ListA, "Error"},
    {A::Cancel, L::ListA, "Cancelled"},
    {A::Finish, L::ListA, "Complete"},
    {A::Progress, L::None, "Rev Flashing %d%%"},
    {A::Error, L::None, "Error"},
    {A::Cancel, L::None, "Cancelled"},
    {A::Save, L::None, "Complete"},
    {A::Progress, L::None, "-"},
    {A::Error, L::None, "Error"},
    {A::Cancel, L::None, "Cancelled"},
    {A::Save, L::None, "Complete"},
    {A::Progress, L::None, "Dumping Ram %d%%"},
    {A::Error, L::None, "Error"},
    {A::Cancel, L::None, "Cancelled"},
    {A::Save, L::None, "Complete"},
    {A::Error, L::None, "Error"},
    {A::Finish, L::ListA, "Complete"},
    {A::Error, L::None, "Error"},
    {A::Finish, L::None, "Complete"},
    {A::Error, L::None, "Error"},
    {A::Finish, L::ListA, "Complete"},
    {A::Progress, L::None, "Rev Flashing %d%%"},
    {A::Error, L::None, "Error"},
    {A::Save, L::None, "Complete"},
    {A::Progress, L::None, "Erasing..."},
    {A::Error, L::None, "Error"},
    {A::Finish, L::ListA, "Complete"},
    {A::Progress, L::None, "Flashing %d%%"},
    {A::Error, L::None, "Error"},
    {A::Finish, L::ListA, "Complete"},
    {A::Progress, L::None, "Rev Flashing %d%%"},
    {A::Error, L::ListA, "Error"},
    {A::Cancel, L::ListA, "Cancelled"},
    {A::Finish, L::ListA, "Complete"},
    {A::None, L::None, "Scanning File..."},
    {A::None, L::None, "Saving File..."},
    {A::None, L::None, "Complete"},
    {A::None, L::None, "Error"},
    {A::None, L::None, "Complete"},
    {A::None, L::None, "Error"},
    {A::None, L::None, "Rev Flashing %d%%"},
    {A::None, L::None, "Error"},
    {A::None, L::None, "Error"},
    {A::None, L::None, "-"},
    {A::None, L::None, "-"},
    {A::None, L::None, "-"},
};

// Every code from 0 to kDeviceEventCodeCount - 1 must have an entry whose own code field matches
// its index.
TEST(DeviceEventTable, EveryCode) {
  for (int code = 0; code < kDeviceEventCodeCount; ++code) {
    const DeviceEventInfo* info = GetDeviceEventInfo(code);
    ASSERT_NE(info, nullptr) << code;
    EXPECT_EQ(info->code, code);
    EXPECT_EQ(info->action, kExpected[code].action) << code;
    EXPECT_EQ(info->release, kExpected[code].release) << code;
    EXPECT_EQ(std::string(info->gridText ? info->gridText : "-"), kExpected[code].text) << code;
  }
  // Both sides just outside the valid range return null rather than a neighbouring entry.
  EXPECT_EQ(GetDeviceEventInfo(-1), nullptr);
  EXPECT_EQ(GetDeviceEventInfo(kDeviceEventCodeCount), nullptr);
}

// The core thread's queue, a recording queue in the target table.
class OnDeviceEventTest : public ::testing::Test {
 protected:
  // OnDeviceEvent posts to whatever handle PT_CORE holds, so registering the recording queue makes
  // its messages readable; TearDown clears the handle so nothing lingers for the next test.
  void SetUp() override { SetTargetThread(PT_CORE, core.handle()); }
  void TearDown() override { SetTargetThread(PT_CORE, platform::kNoHandle); }

  // Returns the next posted message without waiting, or nothing when the queue is empty.
  std::optional<platform::Message> Next() { return core.queue().TryGet(); }

  // A fixture member, so each test starts with fresh free counts.
  CountingRegistry counting;
  platform::RegisteredQueue core;
};

TEST_F(OnDeviceEventTest, ProgressCarriesDoneAndTotal) {
  // argument is the bytes done and total the whole, so the record should carry done 4096 and total
  // 65536.
  DeviceEvent event{.device = 3, .eventCode = EVENT_FLASH_PROGRESS, .argument = 4096, .total = 65536};
  EXPECT_EQ(OnDeviceEvent(event), 0);
  auto m = Next();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->number, WM_JOB_PROGRESS);
  auto record = m->Take<WM_JOB_PROGRESS>();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->device, 3);
  EXPECT_EQ(record->eventCode, EVENT_FLASH_PROGRESS);
  EXPECT_EQ(record->done, 4096);
  EXPECT_EQ(record->total, 65536);
  // One progress event posts exactly one message.
  EXPECT_FALSE(Next());
}

// The ProgressZero action drops the event's numbers: argument 7 and total 9 become done 0 and
// total 0.
TEST_F(OnDeviceEventTest, SmartFlashErasingIsProgressZero) {
  OnDeviceEvent(DeviceEvent{.device = 130, .eventCode = EVENT_SMART_FLASH_ERASING, .argument = 7, .total = 9});
  auto m = Next();
  ASSERT_TRUE(m);
  auto record = m->Take<WM_JOB_PROGRESS>();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->eventCode, EVENT_SMART_FLASH_ERASING);
  EXPECT_EQ(record->done, 0);
  EXPECT_EQ(record->total, 0);
}

TEST_F(OnDeviceEventTest, FailureCopiesTheDetails) {
  // The details are passed by pointer, and the record is compared by value after the original has
  // been changed.
  ErrorDetails details{0x00123456, 7, 8, 0x9A, 12, 0x89, 0x8817, 0x11, 0x22, {}};
  OnDeviceEvent(DeviceEvent{.device = 127,
                            .eventCode = EVENT_FLASH_FAILED,
                            .argument = KERNEL_STATUS_VERIFY_FAILED,
                            .errorDetails = &details});
  details.address = 0;  // the record is a copy, not a view
  auto m = Next();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->number, WM_JOB_ERROR);
  auto record = m->Take<WM_JOB_ERROR>();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->device, 127);
  EXPECT_EQ(record->eventCode, EVENT_FLASH_FAILED);
  EXPECT_EQ(record->errorCode, KERNEL_STATUS_VERIFY_FAILED);
  EXPECT_EQ(record->details, (ErrorDetails{0x00123456, 7, 8, 0x9A, 12, 0x89, 0x8817, 0x11, 0x22, {}}));
}

TEST_F(OnDeviceEventTest, FailureWithoutDetailsCarriesZeros) {
  // With no errorDetails pointer the record's details are all zero, while the argument still
  // becomes errorCode.
  OnDeviceEvent(DeviceEvent{.device = 1, .eventCode = EVENT_COMM_CHECK_FAILED, .argument = LINK_ERROR_REPLY_TIMEOUT});
  auto m = Next();
  ASSERT_TRUE(m);
  auto record = m->Take<WM_JOB_ERROR>();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->errorCode, LINK_ERROR_REPLY_TIMEOUT);
  EXPECT_EQ(record->details, ErrorDetails{});
}

TEST_F(OnDeviceEventTest, CancelFinishAndSave) {
  struct Case {
    std::int32_t code;
    std::uint32_t message;
  } cases[] = {
      {EVENT_FLASH_CANCELLED, WM_CANCEL_QUEUED},
      {EVENT_REVERSE_FLASH_CANCELLED, WM_CANCEL_QUEUED},
      {EVENT_FLASH_DONE, WM_JOB_FINISHED},
      {EVENT_CUSTOM_COMMAND_DONE, WM_JOB_FINISHED},
      {EVENT_FLASHPACK_EXTRACT_DONE, WM_JOB_FINISHED},
  };
  // Cancel codes post WM_CANCEL_QUEUED and finish codes WM_JOB_FINISHED, each carrying device and
  // code.
  for (const auto& c : cases) {
    OnDeviceEvent(DeviceEvent{.device = 42, .eventCode = c.code, .argument = KERNEL_ERROR_CANCELLED});
    auto m = Next();
    ASSERT_TRUE(m) << c.code;
    EXPECT_EQ(m->number, c.message) << c.code;
    // Take must be given the type that matches the message number, so the case's message picks the
    // record type.
    auto record = c.message == WM_JOB_FINISHED ? m->Take<WM_JOB_FINISHED>() : m->Take<WM_CANCEL_QUEUED>();
    ASSERT_TRUE(record) << c.code;
    EXPECT_EQ(record->device, 42);
    EXPECT_EQ(record->eventCode, c.code);
  }
  // Save codes post WM_SAVE_READ_FILE with the device number in wParam and no payload, and post
  // nothing else.
  for (std::int32_t code :
       {EVENT_REVERSE_FLASH_DONE, EVENT_READ_BACK_DONE, EVENT_RAM_DUMP_DONE, EVENT_ORVIX_READ_DONE}) {
    OnDeviceEvent(DeviceEvent{.device = 42, .eventCode = code});
    auto m = Next();
    ASSERT_TRUE(m) << code;
    EXPECT_EQ(m->number, WM_SAVE_READ_FILE);
    EXPECT_EQ(m->wParam, 42u);
    EXPECT_FALSE(m->HasPayload());
  }
  EXPECT_FALSE(Next());
}

TEST_F(OnDeviceEventTest, SilentAndIgnoredCodesPostNothingAndReleaseNothing) {
  // The list mixes codes whose table action is None with codes outside the table (count, -1,
  // 1000); none of them may post a message or free a list passed in.
  const std::int32_t codes[] = {EVENT_PHONE_FORMAT_PROGRESS,
                                EVENT_BOOTLOAD_DONE,
                                EVENT_STATUS_SCANNING_FILE,
                                EVENT_STATUS_READ_FILE_SAVED,
                                EVENT_STATUS_ITEM_QUEUED,
                                kDeviceEventCodeCount,
                                -1,
                                1000};
  for (std::int32_t code : codes) {
    // The test keeps owning both lists, and they are freed by their own pointers at the end of
    // each round.
    RegionListPtr a = MakeFilledList(1);
    RegionListPtr b = MakeFilledList(1);
    const int before = counting.TotalFrees();
    OnDeviceEvent(DeviceEvent{.device = 0, .eventCode = code, .listA = a.get(), .listB = b.get()});
    EXPECT_FALSE(Next()) << code;
    EXPECT_EQ(counting.TotalFrees(), before) << code;
  }
}

// A code no device object reports is not passed on, but the log says so.
TEST_F(OnDeviceEventTest, UnknownCodesAreLoggedAsErrors) {
  // A user I/O queue is registered only here, so the log lines that OnDeviceEvent sends can be
  // read.
  platform::RegisteredQueue userIo;
  SetTargetThread(PT_USER_IO, userIo.handle());
  // The two status codes are inside the table's range but are not device object events, so they
  // count as unknown here just like out-of-range codes.
  const std::int32_t unknown[] = {EVENT_STATUS_SCANNING_FILE, EVENT_STATUS_ITEM_QUEUED, kDeviceEventCodeCount, -1,
                                  1000};
  for (std::int32_t code : unknown) {
    OnDeviceEvent(DeviceEvent{.device = 0, .eventCode = code});
    EXPECT_FALSE(Next()) << code;
    auto line = userIo.queue().TryGet();
    ASSERT_TRUE(line) << code;
    auto text = line->Take<WM_LOG_LINE>();
    ASSERT_NE(text, nullptr);
    // For code 1000 from device 0 the line reads "Error> ", the device's name, then " reported the
    // unknown device event 1000".
    EXPECT_EQ(*text, "Error> " + GetDeviceName(0) + " reported the unknown device event " + std::to_string(code))
        << code;
  }
  // Every code IsDeviceObjectEvent accepts is then reported once, draining the core messages, and
  // none may produce a log line.
  for (std::int32_t code = 0; code < kDeviceEventCodeCount; ++code) {
    if (!IsDeviceObjectEvent(code)) continue;
    OnDeviceEvent(DeviceEvent{.device = 0, .eventCode = code});
    while (Next()) {
    }
  }
  EXPECT_FALSE(userIo.queue().TryGet()) << "a known code was logged";
  SetTargetThread(PT_USER_IO, platform::kNoHandle);
}

// Each list that an event hands over is released exactly once, the others
// not at all.
TEST_F(OnDeviceEventTest, ReleaseTableWithACountingRegistry) {
  // Each device object code gets a two-buffer list A and a one-buffer list B, so a free of either
  // can be counted per buffer.
  for (std::int32_t code = 0; code < kDeviceEventCodeCount; ++code) {
    if (!IsDeviceObjectEvent(code)) continue;
    counting.ResetCounts();
    const EventListRelease release = GetDeviceEventInfo(code)->release;
    RegionListPtr a = MakeFilledList(2);
    RegionListPtr b = MakeFilledList(1);
    const std::uint8_t* aBuffers[] = {(*a)[0].buffer, (*a)[1].buffer};
    const std::uint8_t* bBuffer = (*b)[0].buffer;
    DeviceEvent event{.device = 5, .eventCode = code, .listA = a.get(), .listB = b.get()};
    // Where the table says so, the lists are the callback's from now on.
    if (release != EventListRelease::None) (void)a.release();
    if (release == EventListRelease::ListsAandB) (void)b.release();

    OnDeviceEvent(event);
    // A is released for ListA and ListsAandB, B only for ListsAandB; for example a ListA code
    // expects one free of each A buffer and none of B.
    const int aFrees = release != EventListRelease::None ? 1 : 0;
    const int bFrees = release == EventListRelease::ListsAandB ? 1 : 0;
    for (const auto* buffer : aBuffers) EXPECT_EQ(counting.FreesOf(buffer), aFrees) << code;
    EXPECT_EQ(counting.FreesOf(bBuffer), bFrees) << code;
    // Resetting frees only the lists the test still owns, so every buffer should end with exactly
    // one free; a double release would show as 2.
    a.reset();
    b.reset();
    for (const auto* buffer : aBuffers) EXPECT_EQ(counting.FreesOf(buffer), 1) << code;
    EXPECT_EQ(counting.FreesOf(bBuffer), 1) << code;
    // Posted messages are dropped so the next code starts with an empty queue.
    core.queue().Clear();
  }
  // After all codes no counted buffer is left unfreed.
  EXPECT_EQ(counting.Outstanding(), 0u);
}

// A stand-in for a device object that keeps its contract: it clears its list
// fields when an operation starts and sets the ones the operation received.
class ContractDevice {
 public:
  // Called without arguments it clears both fields, so a list-less operation reports null lists
  // rather than the previous operation's.
  void Start(CRegionList* listA = nullptr, CRegionList* listB = nullptr) {
    listA_ = listA;
    listB_ = listB;
  }
  void Report(std::int32_t code, std::int32_t argument = 0) {
    OnDeviceEvent(DeviceEvent{.device = 7, .eventCode = code, .argument = argument, .listA = listA_, .listB = listB_});
  }

 private:
  CRegionList* listA_ = nullptr;
  CRegionList* listB_ = nullptr;
};

// A flash, then operations without lists (comm check, magic key, reset
// target, a smartphone command and its failed send), then a smartphone
// command with an image: every list is released once per operation and no
// later event releases an earlier operation's list again.
TEST_F(OnDeviceEventTest, EachListIsReleasedOncePerOperation) {
  ContractDevice device;
  // All lists exist from the start, so no freed address comes back.
  RegionListPtr erase = MakeFilledList(1);
  RegionListPtr command = MakeFilledList(1);
  RegionListPtr image = MakeFilledList(2);
  const std::uint8_t* eraseBuffer = (*erase)[0].buffer;
  // The flash operation receives the erase list as list A.
  device.Start(erase.release());
  device.Report(EVENT_FLASH_ERASE_PROGRESS, 10);
  device.Report(EVENT_FLASH_PROGRESS, 20);
  // FLASH_DONE releases list A, so the erase buffer is freed here and not by the progress events.
  device.Report(EVENT_FLASH_DONE);
  EXPECT_EQ(counting.FreesOf(eraseBuffer), 1);

  // Each of these starts with null lists, so none may free the erase list again; the total stays
  // at one free.
  for (std::int32_t closing : {EVENT_COMM_CHECK_DONE, EVENT_MAGIC_KEY_DONE, EVENT_RESET_TARGET_DONE,
                               EVENT_PHONE_COMMAND_SENT, EVENT_PHONE_SEND_FAILED}) {
    device.Start();
    device.Report(closing);
  }
  EXPECT_EQ(counting.FreesOf(eraseBuffer), 1);
  EXPECT_EQ(counting.TotalFrees(), 1);

  const std::uint8_t* phoneBuffers[] = {(*command)[0].buffer, (*image)[0].buffer, (*image)[1].buffer};
  // The command goes in as list A and the image as list B, so the sent event releases all three
  // buffers: 1 + 3 = 4 frees in all.
  device.Start(command.release(), image.release());
  device.Report(EVENT_PHONE_COMMAND_SENT);
  for (const auto* buffer : phoneBuffers) EXPECT_EQ(counting.FreesOf(buffer), 1);
  // The failed send after a fresh Start has no lists, so the total stays 4.
  device.Start();
  device.Report(EVENT_PHONE_SEND_FAILED, KERNEL_ERROR_RALIX);
  EXPECT_EQ(counting.TotalFrees(), 4);
  EXPECT_EQ(counting.Outstanding(), 0u);
}

// A smartphone command that reports one list as both is released once.
TEST_F(OnDeviceEventTest, OneListAsBothIsReleasedOnce) {
  RegionListPtr list = MakeFilledList(1);
  const std::uint8_t* buffer = (*list)[0].buffer;
  CRegionList* both = list.release();
  // The same pointer in listA and listB must be freed only once, and the event posts nothing to
  // the core thread.
  OnDeviceEvent(
      DeviceEvent{.device = DEVICE_SMARTPHONE, .eventCode = EVENT_PHONE_COMMAND_SENT, .listA = both, .listB = both});
  EXPECT_EQ(counting.FreesOf(buffer), 1);
  EXPECT_FALSE(Next());
}

TEST_F(OnDeviceEventTest, WithoutACoreThreadRecordsAreFreed) {
  // With no core thread the records built for these codes cannot be posted, yet each call still
  // returns 0.
  SetTargetThread(PT_CORE, platform::kNoHandle);
  ErrorDetails details{};
  for (std::int32_t code :
       {EVENT_FLASH_PROGRESS, EVENT_FLASH_FAILED, EVENT_FLASH_CANCELLED, EVENT_FLASH_DONE, EVENT_REVERSE_FLASH_DONE}) {
    EXPECT_EQ(OnDeviceEvent(DeviceEvent{.device = 1, .eventCode = code, .errorDetails = &details}), 0);
  }
  EXPECT_TRUE(core.queue().Empty());  // and the sanitizer build sees no leak
}

TEST_F(OnDeviceEventTest, EventsFromSeveralDeviceThreadsAllArriveInOrderPerDevice) {
  // Four threads each report 200 progress events and then one done event.
  constexpr int kDevices = 4;
  constexpr int kSteps = 200;
  std::vector<std::thread> workers;
  for (int d = 0; d < kDevices; ++d) {
    workers.emplace_back([d] {
      for (int i = 0; i < kSteps; ++i) {
        OnDeviceEvent(DeviceEvent{.device = d, .eventCode = EVENT_FLASH_PROGRESS, .argument = i, .total = kSteps});
      }
      OnDeviceEvent(DeviceEvent{.device = d, .eventCode = EVENT_FLASH_DONE});
    });
  }
  for (auto& w : workers) w.join();
  int next[kDevices] = {};
  int finished = 0;
  // Messages of different devices interleave freely, but each device's done values must rise 0, 1,
  // … 199 and its finish must come after all 200, when next[device] equals kSteps.
  while (auto m = Next()) {
    if (m->number == WM_JOB_FINISHED) {
      auto f = m->Take<WM_JOB_FINISHED>();
      EXPECT_EQ(next[f->device], kSteps);
      ++finished;
      continue;
    }
    auto p = m->Take<WM_JOB_PROGRESS>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->done, next[p->device]++);
  }
  EXPECT_EQ(finished, kDevices);
}

}  // namespace
