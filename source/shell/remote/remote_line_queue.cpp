/*
 * Keeps received lines in a first-in, first-out list with a running byte total, moves them one at
 * a time into a list of at most kHandedAtOnce numbered entries, and trims that list as RanUpTo
 * reports progress. The front of the handed list is the line that runs now.
 */
#include "shell/remote/remote_line_queue.h"

#include "shell/script/answer_only_line.h"

void RemoteLineQueue::Add(std::string line, std::uintptr_t client) {
  // waitingBytes_ counts only waiting lines. NextToHand and DropAnswerOnlyOf subtract what they
  // remove, so Full always sees the current total.
  waitingBytes_ += line.size();
  waiting_.push_back({std::move(line), client});
}

std::optional<RemoteLineQueue::HandedLine> RemoteLineQueue::NextToHand() {
  if (waiting_.empty() || handed_.size() >= kHandedAtOnce) return std::nullopt;
  Line line = std::move(waiting_.front());
  waiting_.pop_front();
  waitingBytes_ -= line.text.size();
  // Numbers rise from 1 in handing order, so one call to RanUpTo covers several lines. With 3, 4
  // and 5 handed, RanUpTo(4) leaves only 5.
  const std::uintptr_t number = nextNumber_++;
  handed_.push_back({number, line.client});
  return HandedLine{std::move(line.text), number};
}

void RemoteLineQueue::RanUpTo(std::uintptr_t number) {
  while (!handed_.empty() && handed_.front().number <= number) handed_.pop_front();
}

std::size_t RemoteLineQueue::DropAnswerOnlyOf(std::uintptr_t client) {
  const std::size_t before = waiting_.size();
  std::erase_if(waiting_, [this, client](const Line& line) {
    const bool drop = line.client == client && LineOnlyAnswers(line.text);
    // The size is subtracted inside the predicate, while the line still exists, because erase_if
    // destroys it afterwards.
    if (drop) waitingBytes_ -= line.text.size();
    return drop;
  });
  return before - waiting_.size();
}

std::optional<std::uintptr_t> RemoteLineQueue::RunningClient() const {
  if (handed_.empty()) return std::nullopt;
  return handed_.front().client;
}
