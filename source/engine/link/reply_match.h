#pragma once
// How a reply is matched to its request: by what it echoes of the request,
// never by its place in the stream. A kernel reply names its request's
// group and, with bit 7 set, its opcode; a read reply also names the
// address it carries. A channel given a match sets aside every reply that
// does not answer the request under way (a late reply to an earlier,
// repeated request) and waits on for the one that does.

#include <cstdint>
#include <functional>
#include <span>

using ReplyMatch = std::function<bool(std::span<const std::uint8_t> reply)>;

// True when the reply names the request's group and opcode (a request
// shorter than that names nothing, and any reply answers it).
bool AnswersOpcode(std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply);

// The match of a kernel request whose reply echoes only its group and
// opcode; the request's bytes are copied into the match.
ReplyMatch EchoesOpcode(std::span<const std::uint8_t> request);
