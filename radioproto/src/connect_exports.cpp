// Connect, disconnect, send and read for every link type.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "async_reader.h"
#include "bisync_session.h"
#include "gantrel/gantrel.h"
#include "library_state.h"
#include "link_control.h"
#include "link_poster.h"
#include "platform/com_map.h"
#include "serial_link.h"
#include "udp_link.h"

using namespace gantrel;

namespace {

// QuorConnect refuses ports above 100 and link types above 8.
constexpr std::uint8_t kMaxComPort = 100;
constexpr std::uint8_t kMaxLinkType = 8;

// Builds the device path; port 12 gives \\.\COM12.
std::string ComPath(std::uint8_t port) { return "\\\\.\\COM" + std::to_string(port); }

// The checks every connect makes before it opens anything.
int CheckConnect(std::uint16_t id) {
  // The id is checked before any slot is indexed. The allocated and open tests run under lib.lock.
  if (id >= kMaxApps) return GANTREL_RC_BAD_APP;
  auto& lib = Library();
  std::lock_guard lock(lib.lock);
  if (!lib.slots[id].allocated) return GANTREL_RC_NOT_ALLOCATED;
  if (lib.slots[id].open) return GANTREL_RC_ALREADY_OPEN;
  return 0;
}

// Connects now send their data to this application's window.
void TakeReceiverWindows(std::uint16_t id) {
  // Clears the library-wide messageWindow. The id itself is not used.
  Library().messageWindow = 0;
  (void)id;
}

bool Watched(std::uint16_t id) {
  auto& lib = Library();
  std::lock_guard lock(lib.lock);
  // A bus type set by QuorSetSerialBusType marks a slot whose port gets a watcher after
  // QuorConnect.
  return lib.slots[id].busType != 0;
}

// The echo of a half-duplex line: the reply starts with the request itself.
bool IsEcho(const std::vector<std::uint8_t>& reply, const std::uint8_t* request, std::size_t length) {
  // Only a reply with exactly the request's length and bytes counts as an echo. An empty request
  // never does.
  return length > 0 && reply.size() == length && std::memcmp(reply.data(), request, length) == 0;
}

// One read of up to room bytes with the port's time-outs.
int ReadOnce(SerialLink& link, std::uint8_t* buffer, std::size_t room, std::size_t& got) {
  std::lock_guard lock(link.io());
  got = 0;
  // A read that returns 0 bytes still yields 0 here. ReadReply turns that into a timeout.
  if (!link.port().Read(buffer, room, got)) return static_cast<int>(link.port().LastError());
  return 0;
}

// The reply read of a USB virtual port: bytes that came late are looked for
// again up to the link's read time-out, so they never become the reply of
// the next request.
int ReadQueuedReply(SerialLink& link, std::uint8_t* buffer, std::uint32_t* length) {
  const std::size_t room = *length;
  std::size_t total = 0;
  using Clock = std::chrono::steady_clock;
  // The one-second deadline applies only while nothing has arrived yet.
  const auto deadline = Clock::now() + std::chrono::milliseconds(1000);
  // The first check comes 50 ms after the call, giving the device time to start answering.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (;;) {
    std::uint32_t error = 0;
    const long queued = link.QueuedBytes(&error);
    // A failed queue count with a general-failure error means the device was removed. Any other
    // failure counts as a timeout.
    if (queued < 0) return error == platform::kErrorGenFailure ? GANTREL_RC_DEVICE_REMOVED : GANTREL_RC_TIMEOUT;
    if (queued == 0) {
      // Once some bytes are collected, an empty queue ends the reply. Before that, the queue is
      // polled every 25 ms until the deadline, which gives GANTREL_RC_FAILED.
      if (total > 0) break;
      if (Clock::now() >= deadline) return GANTREL_RC_FAILED;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      continue;
    }
    auto bytes = link.ReadQueued(std::min<std::size_t>(1024, static_cast<std::size_t>(queued)), &error);
    if (error != 0 && bytes.empty()) return GANTREL_RC_TIMEOUT;
    // The reply must stay below room: with room 8, a total of 8 bytes returns
    // GANTREL_RC_REPLY_TOO_LONG. Bytes copied earlier stay in buffer.
    if (total + bytes.size() >= room) return GANTREL_RC_REPLY_TOO_LONG;
    std::memcpy(buffer + total, bytes.data(), bytes.size());
    total += bytes.size();
    // The pause after each piece lets bytes still on the way reach the queue before the next empty
    // check ends the reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  *length = static_cast<std::uint32_t>(total);
  return 0;
}

int ReadReply(SerialLink& link, std::uint8_t busType, std::uint8_t* buffer, std::uint32_t* length) {
  if (!buffer) return GANTREL_RC_NULL_BUFFER;
  // A null or zero length ends at once as a timeout, before any read.
  if (!length || *length == 0) return GANTREL_RC_TIMEOUT;
  // Slots with a nonzero bus type poll the queue. Others make one read with the port's time-outs,
  // and no bytes means a timeout.
  if (busType != 0) return ReadQueuedReply(link, buffer, length);
  std::size_t got = 0;
  if (int r = ReadOnce(link, buffer, *length, got)) return r;
  *length = static_cast<std::uint32_t>(got);
  return got == 0 ? GANTREL_RC_TIMEOUT : 0;
}

int AsyncRequest(std::uint16_t id, const std::uint8_t* request, std::uint32_t length, std::uint8_t* reply,
                 std::uint32_t* replyLength) {
  // The slot's fields are copied under lib.lock. The write and reads then run without it, so other
  // slots are not blocked.
  std::shared_ptr<SerialLink> link;
  bool sync;
  std::uint8_t busType;
  {
    auto& lib = Library();
    std::lock_guard lock(lib.lock);
    link = lib.slots[id].serial;
    sync = lib.slots[id].sync;
    busType = lib.slots[id].busType;
  }
  if (!link) return GANTREL_RC_BAD_PORT;
  if (int r = link->WriteFrame(request, length)) return r;
  // An async link returns once the request is written. The reply reaches the application another
  // way.
  if (!sync) return 0;
  if (!reply) return GANTREL_RC_NULL_BUFFER;
  const std::uint32_t room = replyLength ? *replyLength : 0;
  std::uint32_t first = room;
  if (int r = ReadReply(*link, busType, reply, &first)) return r;
  // The first read is copied before a second read can write into the same buffer.
  std::vector<std::uint8_t> head(reply, reply + first);
  std::uint32_t total = first;
  // Example: room 64 and a 6-byte request echoed back give first = 6. The second read gets up to
  // 58 bytes at reply + 6, and the result holds the echo followed by the answer. If the second
  // read fails, the echo alone is returned with success.
  if (IsEcho(head, request, length) && total < room) {
    std::uint32_t more = room - total;
    if (ReadReply(*link, busType, reply + total, &more) == 0) total += more;
  }
  if (replyLength) *replyLength = total;
  return 0;
}

int UdpRequest(std::uint16_t id, const std::uint8_t* request, std::uint32_t length, std::uint8_t* reply,
               std::uint32_t* replyLength) {
  std::shared_ptr<UdpLink> udp;
  bool sync;
  {
    auto& lib = Library();
    std::lock_guard lock(lib.lock);
    udp = lib.slots[id].udp;
    sync = lib.slots[id].sync;
  }
  // A UDP slot without its link reports not open, where the serial paths report a bad port.
  if (!udp) return GANTREL_RC_NOT_OPEN;
  if (int r = udp->Send(request, length)) return r;
  if (!sync) return 0;
  if (!reply) return GANTREL_RC_NULL_BUFFER;
  return udp->Receive(reply, replyLength, kUdpTimeoutMs);
}

int BisyncRequest(std::uint16_t id, const std::uint8_t* request, std::uint32_t length, std::uint8_t* reply,
                  std::uint32_t* replyLength) {
  std::shared_ptr<BisyncSession> session;
  {
    auto& lib = Library();
    std::lock_guard lock(lib.lock);
    session = lib.slots[id].bisync;
  }
  if (!session) return GANTREL_RC_BAD_PORT;
  return session->Request(request, length, reply, replyLength);
}

}  // namespace

extern "C" {

// The checks run in this order: port, type, slot state, receiver windows, time-out, type 0,
// params. TakeReceiverWindows therefore also runs for a call that is then refused for its
// time-out.
int QuorConnect(uint32_t connectWord, void* params, uint16_t, uint16_t timeout, int sync) {
  const std::uint16_t id = ConnectId(connectWord);
  const std::uint8_t type = ConnectType(connectWord);
  const std::uint8_t port = ConnectPort(connectWord);
  if (port > kMaxComPort) return GANTREL_RC_BAD_PORT;
  if (type > kMaxLinkType) return GANTREL_RC_BAD_TYPE;
  if (int r = CheckConnect(id)) return r;
  TakeReceiverWindows(id);
  if (timeout > kMaxTimeout) return GANTREL_RC_BAD_TIMEOUT;
  if (type == 0) return GANTREL_RC_BAD_TYPE;
  // Only BDM connects without params. For every other type, params is cast to the structure that
  // type expects.
  if (!params && type != LINK_BDM) return GANTREL_RC_NULL_BUFFER;
  int result;
  switch (type) {
    case LINK_UDP: result = OpenUdp(id, connectWord, *static_cast<UdpConnectParams*>(params), sync != 0); break;
    case LINK_BDM: result = OpenBdm(id, connectWord); break;
    default:
      // Every other type from 1 to 8 opens as a serial link on the COM path.
      result = OpenSerialTypes(id, connectWord, ComPath(port), *static_cast<ConnectParams*>(params), sync != 0, false);
  }
  // The watcher starts only after a successful open and only for a nonzero bus type.
  if (result == 0 && Watched(id)) StartWatcher(id);
  return result;
}

int QuorUSBConnect(uint32_t connectWord, ConnectParams* params, uint16_t, uint16_t timeout, int sync) {
  const std::uint16_t id = ConnectId(connectWord);
  const std::uint8_t type = ConnectType(connectWord);
  const std::uint8_t usbPort = ConnectPort(connectWord);
  if (int r = CheckConnect(id)) return r;
  // A USB port connects only as async or bisync, on USB port numbers 0 to 127.
  if (type != LINK_ASYNC && type != LINK_BISYNC) return GANTREL_RC_BAD_TYPE;
  if (usbPort >= 128) return GANTREL_RC_BAD_PORT;
  TakeReceiverWindows(id);
  if (timeout > kMaxTimeout) return GANTREL_RC_BAD_TIMEOUT;
  if (!params) return GANTREL_RC_NULL_BUFFER;
  std::string path;
  {
    auto& lib = Library();
    std::lock_guard lock(lib.lock);
    const auto lookUp = lib.kovrin.entries().GetUSBDevInterfaceFromUSBPort;
    if (!lookUp) return GANTREL_RC_NOT_BOUND;
    const char* found = nullptr;
    // The lookup runs under lib.lock and is passed 2000 as its last argument.
    if (lookUp(id, usbPort, &found, 2000) != kKovrinOk || !found) return GANTREL_RC_MONITOR_FAILED;
    path = found;  // the monitor keeps its text: the link keeps a copy
  }
  if (int r = OpenSerialTypes(id, connectWord, path, *params, sync != 0, true)) return r;
  // A USB connect always starts the watcher, whatever the bus type.
  StartWatcher(id);
  return 0;
}

int QuorDisconnect(uint16_t id) {
  if (int r = CheckOpen(id)) return r;
  return CloseLink(id);
}

int QuorChangeProtocol(uint16_t id, uint16_t newType, int sync) {
  if (int r = CheckLink(id)) return r;
  if (newType != LINK_BISYNC) return GANTREL_RC_BAD_TYPE;
  auto& lib = Library();
  std::unique_ptr<AsyncReader> reader;
  std::shared_ptr<SerialLink> link;
  {
    std::lock_guard lock(lib.lock);
    LinkSlot& slot = lib.slots[id];
    // Only an async link can change protocol, and only to bisync.
    if (slot.Type() != LINK_ASYNC) return GANTREL_RC_BAD_TYPE;
    reader = std::move(slot.reader);
    link = slot.serial;
  }
  // The reader is stopped outside lib.lock, so its thread has left the port before the session's
  // thread starts reading.
  if (reader) reader->Stop();
  std::shared_ptr<BisyncSession> session;
  try {
    session = std::make_shared<BisyncSession>(id, link, sync != 0);
  } catch (const std::system_error&) {
    // If the session's thread cannot start, the whole link is closed.
    CloseLink(id);
    return GANTREL_RC_THREAD;
  }
  {
    std::lock_guard lock(link->io());
    link->port().SetTimeouts(TimeoutsFor(LINK_BISYNC, 0));
  }
  std::lock_guard lock(lib.lock);
  LinkSlot& slot = lib.slots[id];
  slot.bisync = std::move(session);
  // The high byte holds the type and the low byte the port; port 4 gives (LINK_BISYNC << 8) | 4.
  slot.mode = static_cast<std::uint16_t>((LINK_BISYNC << 8) | slot.Port());
  slot.sync = sync != 0;
  return 0;
}

int QuorSetSerialBusType(uint16_t id, int type) {
  if (id >= kMaxApps) return GANTREL_RC_BAD_APP;
  auto& lib = Library();
  std::lock_guard lock(lib.lock);
  if (!lib.slots[id].allocated) return GANTREL_RC_NOT_ALLOCATED;
  // Bus types 0 to 2 are accepted. 0 turns the watcher and the queued reply reads off.
  if (type < 0 || type > 2) return GANTREL_RC_BAD_BUS_TYPE;
  lib.slots[id].busType = static_cast<std::uint8_t>(type);
  return 0;
}

int QuorSendRequestEx(uint32_t connectWord, const uint8_t* request, uint32_t length, uint8_t* reply,
                      uint32_t* replyLength) {
  const std::uint16_t id = ConnectId(connectWord);
  if (int r = CheckLink(id)) return r;
  // A null request is accepted only with length 0.
  if (!request && length > 0) return GANTREL_RC_NULL_BUFFER;
  // The reply buffer is zeroed over *replyLength bytes before dispatch, so any unfilled tail reads
  // as zeros.
  if (reply && replyLength) std::memset(reply, 0, *replyLength);
  std::uint8_t type;
  {
    auto& lib = Library();
    std::lock_guard lock(lib.lock);
    type = lib.slots[id].Type();
  }
  switch (type) {
    case LINK_ASYNC: return AsyncRequest(id, request, length, reply, replyLength);
    case LINK_BISYNC: return BisyncRequest(id, request, length, reply, replyLength);
    case LINK_UDP: return UdpRequest(id, request, length, reply, replyLength);
    default: return GANTREL_RC_BAD_TYPE;
  }
}

int QuorSendRequest(uint32_t connectWord, const uint8_t* request, uint32_t length, uint8_t* reply, uint32_t replySize) {
  // A local size lets the Ex form write back the reply length without the caller's variable.
  std::uint32_t size = replySize;
  return QuorSendRequestEx(connectWord, request, length, reply, &size);
}

int QuorReadAsyncBlockingReply(uint16_t id, uint8_t* buffer, uint32_t* length) {
  if (int r = CheckLink(id)) return r;
  if (!buffer) return GANTREL_RC_NULL_BUFFER;
  // A null length pointer is reported as a timeout.
  if (!length) return GANTREL_RC_TIMEOUT;
  std::memset(buffer, 0, *length);
  std::shared_ptr<SerialLink> link;
  std::uint8_t busType;
  {
    auto& lib = Library();
    std::lock_guard lock(lib.lock);
    link = lib.slots[id].serial;
    busType = lib.slots[id].busType;
  }
  if (!link) return GANTREL_RC_BAD_PORT;
  return ReadReply(*link, busType, buffer, length);
}

int QuorAsyncSelect(uint32_t socket, int32_t lParam) {
  auto& lib = Library();
  int id = -1;
  std::shared_ptr<UdpLink> udp;
  std::int32_t window = 0;
  {
    std::lock_guard lock(lib.lock);
    for (int i = 0; i < kMaxApps; ++i) {
      // The whole table is scanned, so if several slots share a handle the highest id wins.
      if (lib.slots[i].udp && lib.slots[i].udp->socketHandle() == socket) id = i;
    }
    if (id < 0) return GANTREL_RC_NO_SLOT;
    udp = lib.slots[id].udp;
    window = MessageWindowOf(static_cast<std::uint16_t>(id));
  }
  // lParam carries the error in its high 16 bits and the event in its low 16 bits.
  const int error = (lParam >> 16) & 0xFFFF;
  const int event = lParam & 0xFFFF;
  if (error != 0 || event == LINK_SOCKET_CLOSE) {
    // The socket is done: it is cleared and the link closed.
    CloseLink(static_cast<std::uint16_t>(id));
    if (event == LINK_SOCKET_CLOSE) {
      std::lock_guard lock(lib.lock);
      // A closed socket also frees the slot, so the next connect needs a new allocation. An error
      // alone leaves the slot allocated.
      lib.slots[id].allocated = false;
    }
    return 0;
  }
  if (event == LINK_SOCKET_READ) {
    if (window <= 0) return GANTREL_RC_NO_WINDOW;
    // Read events need a window to post the waiting datagrams to.
    return udp->DeliverWaiting(window);
  }
  return 0;
}

int QuorCheckWinSock(void) { return 0; }

}  // extern "C"
