#pragma once
// The lines a remote client sent, from their receipt until they have run.
//
// Lines wait here in order and go to the pre-processing thread a few at a
// time: at most kHandedAtOnce are handed over and not yet run, so handing a
// line on never costs more for the lines behind it. The remote-I/O thread
// reads the client's socket only while the queue is not full, so a client
// that sends faster than its lines run finds its own writes blocked, and
// what the program holds for it stays bounded.
//
// Each line keeps the client that sent it. Once that client has gone, its
// waiting lines that only answer are dropped (nobody would read the reply);
// its other lines still run. A reply that comes while a line runs is that
// line's: lines run one after the other, in the order they were handed.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

class RemoteLineQueue {
 public:
  // Lines received and waiting: at this many lines, or this many bytes of
  // them, the socket is not read. A station's burst of lines (thousands of
  // short ones sent before it reads a reply) is taken whole; only a flood
  // meets the bound.
  static constexpr std::size_t kWaitingCap = 16384;
  static constexpr std::size_t kWaitingBytesCap = std::size_t{1} << 20;
  // Lines handed to the pre-processing thread and not yet run.
  static constexpr std::size_t kHandedAtOnce = 16;

  struct HandedLine {
    std::string text;
    std::uintptr_t number = 0;  // comes back when the line has run
  };

  void Add(std::string line, std::uintptr_t client);
  // The next waiting line, numbered, when fewer than kHandedAtOnce run.
  std::optional<HandedLine> NextToHand();
  // Every handed line up to the number has run.
  void RanUpTo(std::uintptr_t number);
  bool Full() const { return waiting_.size() >= kWaitingCap || waitingBytes_ >= kWaitingBytesCap; }
  std::size_t Waiting() const { return waiting_.size(); }
  // Drops the client's waiting lines that only answer; how many.
  std::size_t DropAnswerOnlyOf(std::uintptr_t client);
  // The client whose line runs now (the oldest handed and not run).
  std::optional<std::uintptr_t> RunningClient() const;

 private:
  struct Line {
    std::string text;
    std::uintptr_t client = 0;
  };
  struct Handed {
    std::uintptr_t number = 0;
    std::uintptr_t client = 0;
  };
  std::deque<Line> waiting_;
  std::deque<Handed> handed_;
  std::size_t waitingBytes_ = 0;
  std::uintptr_t nextNumber_ = 1;
};
