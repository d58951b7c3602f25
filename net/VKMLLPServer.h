// A server that takes MLLP connections over TCP or TLS and answers every message it receives
// with what a handler returns. Many connections are served at once; each is bounded in time, so
// a client that stalls holds only its own connection. Stop() is graceful: it stops accepting,
// lets each connection finish the frame it is receiving and send its acknowledgements, then
// closes them.
#pragma once

#include "net/VKMLLPOptions.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vk {

// A message as received.
struct TVKMLLPReceived {
  std::string Message;      // the bytes between the frame bytes
  std::string Charset;      // see MessageCharset
  std::string Peer;         // "address:port" of the client
  std::uint64_t Connection; // a number for the connection, the same for its messages
};

// Returns the acknowledgement to send back (its message; the server frames it), or an empty
// text to send none. Called on the server's threads; it may raise, and then the connection is
// closed without an answer, so that the sender knows the message was not taken.
using TVKMLLPHandler = std::function<std::string(const TVKMLLPReceived&)>;
// What happened on a connection that is worth a line in a log: bytes outside frames, a frame cut
// by a closed connection, a time-out, a refused frame.
using TVKMLLPLog = std::function<void(std::string_view)>;

struct TVKMLLPServerOptions {
  std::string Address = "127.0.0.1";           // loopback unless told otherwise
  std::uint16_t Port = 0;                      // 0: any free port (see TVKMLLPServer::Port)
  std::size_t MaxFrame = kMLLPDefaultMaxFrame; // a larger frame closes the connection
  // A connection that sends nothing for this long (between frames or mid-frame) is closed.
  std::chrono::milliseconds ReadTimeout{60'000};
  // A client that does not take its acknowledgements for this long is closed.
  std::chrono::milliseconds WriteTimeout{30'000};
  // How long Stop() waits for frames in progress before closing their connections.
  std::chrono::milliseconds StopGrace{5'000};
  std::size_t MaxConnections = 1'000; // more are closed as they come
  int Threads = 1;                    // threads running the handler and the connections
  TVKTLSOptions TLS;
  TVKMLLPLog OnLog; // none: nothing is logged
};

class TVKMLLPServer {
public:
  TVKMLLPServer(TVKMLLPServerOptions AOptions, TVKMLLPHandler AHandler);
  ~TVKMLLPServer(); // stops as Stop() does
  TVKMLLPServer(const TVKMLLPServer&) = delete;
  TVKMLLPServer& operator=(const TVKMLLPServer&) = delete;

  // Binds, listens and starts serving on background threads. Raises EVKNetError when the
  // address cannot be bound or the TLS files cannot be loaded.
  void Start();
  // The port listened on (the one chosen when Port was 0).
  [[nodiscard]] std::uint16_t Port() const;
  // Stops accepting, finishes what is in flight (see above), closes every connection and joins
  // the threads. Safe to call more than once, from any thread but the server's own.
  void Stop();
  // Connections open now, and messages handled since Start.
  [[nodiscard]] std::size_t OpenConnections() const;
  [[nodiscard]] std::uint64_t MessagesHandled() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

} // namespace vk
