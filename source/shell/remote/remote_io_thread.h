#pragma once
// The remote-I/O thread (post target 3): the remote-control server. It
// listens on the configured port, serves one client at a time, cuts what
// the client sends into lines and hands them to the pre-processing thread
// (WM_REMOTE_COMMAND), a few at a time as they run (WM_REMOTE_LINES_DONE),
// and sends back the reply lines that the script commands post to it
// (WM_REMOTE_SEND). It also starts the remote file transfers.
//
// The main dialog creates it suspended; the user-I/O thread resumes it once
// the configuration has been read, so the port and the enable option are
// the configured ones. A port changed later (Options, SET) is listened on
// as soon as the user-I/O thread says so (WM_REMOTE_LISTEN). Socket readiness reaches the thread as posted
// messages, so every socket call runs on this thread.
//
// No call here waits on a client: reply bytes the client's socket does not
// take at once wait in the client's output queue and go out as the socket
// becomes writable. A client that leaves more than the queue's cap unread,
// or takes nothing for the send time-out (60 s), is disconnected, so
// accepting and refusing clients, receiving lines and file transfers go on
// whatever a client does. The client's socket is read no faster than its
// lines run (RemoteLineQueue), so a client that floods lines is held back
// by its own writes, not by a backlog here; once it has gone, what it sent
// is read at once and only its lines that do work still run.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket_notifier.h"
#include "platform/tcp_socket.h"
#include "platform/worker_thread.h"
#include "shell/remote/remote_line_buffer.h"
#include "shell/remote/remote_line_queue.h"
#include "shell/remote/remote_output_queue.h"

struct FileTransferRequest;

class CRemoteIOThread : public platform::WorkerThread {
 public:
  // The send time-out is 60 s; the environment variable
  // QUILLON_REMOTE_SEND_TIMEOUT_MS shortens it for tests.
  CRemoteIOThread();
  ~CRemoteIOThread() override;

  // The port the server listens on (0 before it listens or when it could
  // not); useful when the configured port is 0.
  std::uint16_t ListeningPort() const { return listeningPort_.load(); }

 protected:
  bool InitInstance() override;
  int ExitInstance() override;
  // A message without a handler is a fault of its sender: the log says so.
  void OnUnhandledMessage(platform::Message& message) override;

 private:
  void BuildMessageMap();

  // Readiness of the listener or of the client's socket.
  void OnSocketReady(std::uintptr_t tag, platform::LParam readiness);
  void OnListenerReady();
  void OnPeerReady(std::uintptr_t tag);
  void OnPeerWriteTimedOut();

  void OnRemoteAccept();
  void OnRemoteSend(std::unique_ptr<std::string> line);
  void OnRemoteReceive(std::unique_ptr<std::string> text);
  void OnRemoteClosed(std::uintptr_t tag);
  void OnRemoteLinesDone(std::uintptr_t number);
  void OnFileTransfer(std::unique_ptr<std::vector<std::string>> arguments);
  void OnStartFileTransfer(std::unique_ptr<FileTransferRequest> request);

  bool PeerConnected() const;
  void SetPeerConnected(bool connected);
  // Ends the connection (with a reset when abort is set) after reading
  // what the client sent and the program has not read yet.
  void ClosePeer(bool abort = false);
  // Cuts received text into lines that wait for their turn, and hands on
  // what may run.
  void TakeReceivedText(const std::string& text);
  // Cuts received text into waiting lines; of a client that has gone, the
  // lines that only answer are dropped (how many: the result).
  enum class ClientState { Connected, Gone };
  std::size_t QueueLines(const std::string& text, ClientState client);
  // Logs why a received line was not taken and shows it as a failure.
  void RefuseLine(const std::string& reason);
  // Reads everything the client left unread; the lines that only answer
  // are dropped. How many were.
  std::size_t TakeWhatIsLeft();
  // Hands waiting lines on while fewer than the queue's limit run, and
  // reads the socket again once there is room for more.
  void HandLines();
  // Sends what the peer's socket takes now; the rest waits for its write
  // readiness. False when the peer was dropped.
  bool FlushPeerOutput();
  void DropPeer(const std::string& why);
  void ListenForClients();
  void OnRemoteListen();
  static bool RemoteControlEnabled();
  static void LogUnusedPortRefused(int port, int error);
  void JoinFinishedTransfers(bool all);

  std::unique_ptr<platform::SocketNotifier> notifier_;
  platform::TcpListener listener_;
  std::optional<platform::TcpSocket> peer_;
  std::uintptr_t peerTag_ = 0;
  std::uintptr_t nextPeerTag_ = 0;
  RemoteLineBuffer receiveBuffer_;
  RemoteLineQueue lines_;
  // The client's socket is not being read: enough of its lines wait.
  bool readingPaused_ = false;
  RemoteOutputQueue output_;
  // When the peer last took reply bytes (or replies began to wait).
  std::chrono::steady_clock::time_point lastSendProgress_;
  std::chrono::milliseconds sendTimeout_;
  std::atomic<std::uint16_t> listeningPort_{0};
  // The option's port the listener was asked for (0: any free port).
  int requestedPort_ = -1;

  struct Transfer;
  std::vector<std::unique_ptr<Transfer>> transfers_;
};
