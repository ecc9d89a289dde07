/*
 * Checks, both at compile time and at run time, how the payload table ties each message number to
 * what it may carry: a record type through Carries, plain integers through CarriesNoRecord, or
 * nothing when a number has no entry. The concepts test whether Make, Take, the typed posts and
 * MessageMap::On compile for a given number and type, and the static_asserts pin which
 * combinations are allowed and which are refused. The run-time tests post through a registered
 * queue, dispatch through a map and send to a worker thread, checking that a record arrives as its
 * own type and can be taken only once.
 */
#include "platform/message_payload.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "platform/event.h"
#include "platform/message_map.h"
#include "platform/target_registry.h"
#include "platform/worker_thread.h"
#include "test_support.h"

// A small message family of the tests' own: one record message, one with
// plain integers, and one number left out of the table.
constexpr platform::MessageId kTextMessage = 0x8200;
constexpr platform::MessageId kCountMessage = 0x8201;
constexpr platform::MessageId kUnlistedMessage = 0x8202;

// Specializing MessagePayload gives a number its table entry. kUnlistedMessage gets none, so every
// typed call on it is expected not to compile.
template <>
struct platform::MessagePayload<kTextMessage> : platform::Carries<std::string> {};
template <>
struct platform::MessagePayload<kCountMessage> : platform::CarriesNoRecord {};

namespace platform {
namespace {

using testing::CountedPayload;

// Each concept holds only if its expression compiles, so a negated static_assert proves that the
// call is refused at compile time, not at run time.
template <MessageId M, class T>
concept CanMakeWith = requires(std::unique_ptr<T> record) {
  Message::Make<M>(std::move(record));
};
template <MessageId M>
concept CanMakePlain = requires {
  Message::Make<M>(WParam{1}, LParam{2});
};
template <MessageId M>
concept CanTake = requires(Message& m) {
  m.template Take<M>();
};
template <MessageId M, class T>
concept CanPostToThread = requires(std::unique_ptr<T> record) {
  PostThreadMessage<M>(ThreadId{}, std::move(record));
};
template <MessageId M, class T>
concept CanPostToWindow = requires(std::unique_ptr<T> record) {
  PostWindowMessage<M>(WindowHandle{}, std::move(record));
};
template <MessageId M, class F>
concept CanMap = requires(MessageMap& map, F handler) {
  map.On<M>(handler);
};

// The table decides what each number carries.
static_assert(std::is_same_v<PayloadOf<kTextMessage>, std::string>);
static_assert(std::is_same_v<PayloadOf<kCountMessage>, NoPayload>);
static_assert(RecordMessage<kTextMessage> && !PlainMessage<kTextMessage>);
static_assert(PlainMessage<kCountMessage> && !RecordMessage<kCountMessage>);
// The library's own quit number is also in the table, as a plain message.
static_assert(PlainMessage<kQuitMessage>);
// A number with no specialization has no entry.
static_assert(!HasPayloadEntry<kUnlistedMessage>);

// Posting: only the number's own record type, and integers only where there is no record.
static_assert(CanMakeWith<kTextMessage, std::string>);
// Posting a record is refused unless it has the number's own record type, and a number without a
// record takes no record at all.
static_assert(!CanMakeWith<kTextMessage, CountedPayload>);
static_assert(!CanMakeWith<kCountMessage, std::string>);
// Bare integers are refused for a record message, and an unlisted number cannot be made at all.
static_assert(!CanMakePlain<kTextMessage>);
static_assert(CanMakePlain<kCountMessage>);
static_assert(!CanMakePlain<kUnlistedMessage>);
static_assert(CanPostToThread<kTextMessage, std::string> && !CanPostToThread<kTextMessage, CountedPayload>);
static_assert(CanPostToWindow<kTextMessage, std::string> && !CanPostToWindow<kTextMessage, CountedPayload>);

// Taking: a record message gives its own type back; other numbers have nothing to take.
static_assert(std::is_same_v<decltype(std::declval<Message&>().Take<kTextMessage>()), std::unique_ptr<std::string>>);
static_assert(CanTake<kTextMessage>);
static_assert(!CanTake<kCountMessage>);
static_assert(!CanTake<kUnlistedMessage>);

// Message maps: a record handler takes the record of its own type only.
using TextHandler = void (*)(std::unique_ptr<std::string>);
using WrongHandler = void (*)(std::unique_ptr<CountedPayload>);
using MessageHandler = void (*)(Message&);
using BareHandler = void (*)();
// A record number's handler may take the record or the whole Message. A plain number's handler may
// take the Message or nothing, and an unlisted number cannot be mapped.
static_assert(CanMap<kTextMessage, TextHandler>);
static_assert(CanMap<kTextMessage, MessageHandler>);
static_assert(CanMap<kCountMessage, MessageHandler>);
static_assert(CanMap<kCountMessage, BareHandler>);
static_assert(!CanMap<kUnlistedMessage, MessageHandler>);

TEST(MessagePayload, ARecordPostedThroughTheTableArrivesAsItsType) {
  RegisteredQueue receiver;
  // The trailing 7 lands in lParam, as the checks below show, while the string travels as the
  // payload.
  ASSERT_TRUE(PostThreadMessage<kTextMessage>(receiver.handle(), std::make_unique<std::string>("flash"), 7));
  // A plain post passes 3 as wParam and 4 as lParam.
  ASSERT_TRUE(PostThreadMessage<kCountMessage>(receiver.handle(), 3, 4));

  // Get waits up to ten seconds. The text message is expected first because it was posted first.
  auto text = receiver.queue().Get(std::chrono::seconds(10));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->number, kTextMessage);
  EXPECT_EQ(text->lParam, 7);
  std::unique_ptr<std::string> record = text->Take<kTextMessage>();
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, "flash");
  // Take moves the record out, so a second call gives null.
  EXPECT_EQ(text->Take<kTextMessage>(), nullptr);  // taken once only

  auto count = receiver.queue().Get(std::chrono::seconds(10));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->number, kCountMessage);
  EXPECT_EQ(count->wParam, 3u);
  EXPECT_EQ(count->lParam, 4);
  EXPECT_FALSE(count->HasPayload());
}

TEST(MessagePayload, TakeForAnotherNumberGivesNothingAndKeepsTheRecord) {
  Message m = Message::Make<kTextMessage>(std::make_unique<std::string>("kept"));
  // Changing the number after Make shows that Take checks the message's current number: it gives
  // nothing and leaves the record in place.
  m.number = kCountMessage;
  EXPECT_EQ(m.Take<kTextMessage>(), nullptr);
  EXPECT_TRUE(m.HasPayload());
}

TEST(MessagePayload, AMapHandsEachHandlerItsOwnRecord) {
  MessageMap map;
  std::string seenText;
  bool textWasNull = false;
  WParam seenCount = 0;
  // A handler may take both the record and the message, here to read lParam.
  map.On<kTextMessage>([&](std::unique_ptr<std::string> text, Message& m) {
    textWasNull = !text;
    if (text) seenText = *text + "/" + std::to_string(m.lParam);
  });
  map.On<kCountMessage>([&](Message& m) { seenCount = m.wParam; });

  Message text = Message::Make<kTextMessage>(std::make_unique<std::string>("erase"), 5);
  ASSERT_TRUE(map.Dispatch(text));
  EXPECT_EQ(seenText, "erase/5");
  // Dispatch moved the record into the handler, so the message no longer holds it.
  EXPECT_FALSE(text.HasPayload());

  // Built directly instead of through Make, so it carries no record, and the handler is still
  // called with null.
  Message empty(kTextMessage, 0, 0);  // a record message that came without its record
  ASSERT_TRUE(map.Dispatch(empty));
  EXPECT_TRUE(textWasNull);

  // Make for a plain number with one integer, which arrives as wParam 9.
  Message count = Message::Make<kCountMessage>(9);
  ASSERT_TRUE(map.Dispatch(count));
  EXPECT_EQ(seenCount, 9u);
}

// A worker thread whose map reads the table, fed through the typed posts.
class TextThread : public WorkerThread {
 public:
  TextThread() {
    // Runs on the worker thread. Because arrived is set only after received is written, the test
    // reads received only after Wait returns.
    Map().On<kTextMessage>([this](std::unique_ptr<std::string> text) {
      if (text) received = *text;
      arrived.Set();
    });
  }
  ~TextThread() override {
    // Quitting and then joining makes the thread stop before received and arrived are destroyed.
    PostQuit();
    Join();
  }
  std::string received;
  // A manual-reset event stays signalled once set, so a Wait that starts after Set still returns.
  Event arrived{Event::Reset::Manual};
};

TEST(MessagePayload, AWorkerThreadReceivesATypedPost) {
  TextThread thread;
  ASSERT_TRUE(thread.Create());
  ASSERT_TRUE(thread.Post<kTextMessage>(std::make_unique<std::string>("reverse flash")));
  // Wait returns false if ten seconds pass without the event being set.
  ASSERT_TRUE(thread.arrived.Wait(std::chrono::seconds(10)));
  EXPECT_EQ(thread.received, "reverse flash");
}

}  // namespace
}  // namespace platform
