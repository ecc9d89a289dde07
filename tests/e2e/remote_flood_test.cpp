// A client that floods lines and never reads its replies, against the running
// program: the program reads it no faster than its lines run, so the client's
// own writes stop and nothing piles up for it; once it has gone, the queries
// it left waiting are dropped and the next client is answered at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "program_fixture.h"

namespace e2e {
namespace {

// What the next client may wait, from the flooder's close to its answer.
constexpr auto kNextAnswered = std::chrono::seconds(5);
// Lines of the flooder that may still run after it has gone: those already
// handed on when it went (a few), with a wide margin.
constexpr long kRunAfterCloseAtMost = 100;

TEST(E2eRemoteFlood, AFloodingClientThatLeavesHoldsUpNeitherTheProgramNorTheNext) {
  Program program;
  ASSERT_TRUE(program.Start());
  LineClient flooder = program.Connect();
  ASSERT_TRUE(flooder.Valid());
  ASSERT_TRUE(
      program.WaitLog("Remote connection established with 127.0.0.1 on port " + std::to_string(flooder.LocalPort())));
  std::string flood;
  for (int i = 0; i < 2'000'000; ++i) flood += "STATUS\r\n";
  // Read no faster than its lines run, the flooder cannot send all of it.
  const auto sent = flooder.Socket().Send(flood.data(), flood.size(), std::chrono::seconds(5));
  EXPECT_EQ(sent.status, platform::IoResult::Timeout);
  EXPECT_LT(sent.count, flood.size() / 2);
  ASSERT_TRUE(program.WaitLog("Remote command: STATUS"));
  flooder.Close();
  const auto closed = Clock::now();

  // The next client: taken as soon as the program has seen the flooder go,
  // and answered within seconds.
  std::optional<std::string> answer;
  const bool answered = PollUntil(
      [&] {
        LineClient next = program.Connect();
        if (!next.Valid() || !next.Send("LIST_PRODUCT_TAGS")) return false;
        answer = next.ReadLine(std::chrono::seconds(1));
        return answer.has_value();
      },
      kNextAnswered, std::chrono::milliseconds(50));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
  ASSERT_TRUE(answered) << "no answer " << waited.count() << " ms after the flooder closed";
  EXPECT_EQ(answer, " \"VEXA20\" \n");
  EXPECT_LE(waited, kNextAnswered);

  // What the flooder left waiting was dropped, not run.
  const std::vector<std::string> log = program.LogLines();
  const auto close = std::find(log.begin(), log.end(), "Connection closed with 127.0.0.1");
  ASSERT_NE(close, log.end());
  EXPECT_LE(std::count(close, log.end(), "Remote command: STATUS"), kRunAfterCloseAtMost);
  EXPECT_TRUE(std::any_of(close, log.end(), [](const std::string& line) {
    return line.rfind("Remote client 127.0.0.1 has gone: ", 0) == 0 &&
           line.ends_with(" line(s) that only asked for a reply were not run");
  }));
}

}  // namespace
}  // namespace e2e
