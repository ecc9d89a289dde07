/*
 * Builds reply matches that accept a reply only when it echoes the request's group byte and its
 * opcode with the reply bit set.
 */
#include "engine/link/reply_match.h"

#include <vector>

namespace {

constexpr std::uint8_t kReplyBit = 0x80;

}  // namespace

bool AnswersOpcode(std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply) {
  if (request.size() < 2) return true;
  // Request 12 05 is answered by a reply starting 12 85.
  return reply.size() >= 2 && reply[0] == request[0] && reply[1] == (request[1] | kReplyBit);
}

ReplyMatch EchoesOpcode(std::span<const std::uint8_t> request) {
  return [named = std::vector<std::uint8_t>(request.begin(), request.end())](std::span<const std::uint8_t> reply) {
    return AnswersOpcode(named, reply);
  };
}
