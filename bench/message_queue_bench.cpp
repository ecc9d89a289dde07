// The filtered wait of a thread behind a backlog, as the pre-processing
// thread waits for a query's answer while remote lines queue behind it: the
// owner's queue holds N messages of other numbers while another thread keeps
// posting more (100 per round), and the owner takes one reply at a time,
// posted after them. Prints the time a wait takes for each N; it grows with
// one look at the backlog, not with the backlog times the posts that wake
// the wait.
//
//   bench_message_queue [--rounds N]

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench_arguments.h"
#include "platform/message_queue.h"

namespace {

constexpr std::uint32_t kLine = 1;
constexpr std::uint32_t kReply = 2;
constexpr int kPostsPerRound = 100;

// The mean time of one filtered wait, in microseconds.
double MeanWait(std::size_t backlog, int rounds) {
  platform::MessageQueue queue;
  for (std::size_t i = 0; i < backlog; ++i) queue.Post(platform::Message(kLine, 0, 0));
  std::thread poster([&] {
    for (int round = 0; round < rounds; ++round) {
      for (int i = 0; i < kPostsPerRound; ++i) {
        queue.Post(platform::Message(kLine, 0, 0));
        std::this_thread::yield();
      }
      queue.Post(platform::Message(kReply, 0, 0));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) queue.TakeMatching(kReply, kReply);
  const auto took = std::chrono::steady_clock::now() - start;
  poster.join();
  return std::chrono::duration<double, std::micro>(took).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  long long rounds = 200;
  constexpr const char* kUsage = "usage: bench_message_queue [--rounds N]\n";
  const BenchOption options[] = {
      {"--rounds", true, [&](const char* v) { return ParseNumber(v, 1, 1000000, rounds); }},
  };
  if (const int exit = ReadBenchArguments(argc, argv, kUsage, options); exit >= 0) return exit;
  std::printf("backlog   wait (us)\n");
  for (std::size_t backlog : {0UL, 1000UL, 10000UL, 100000UL, 1000000UL}) {
    std::printf("%7zu   %9.1f\n", backlog, MeanWait(backlog, static_cast<int>(rounds)));
  }
  return 0;
}
