// A client that sends messages in MLLP frames and waits for each acknowledgement, over TCP or
// TLS, every step bounded in time. Calls block; one client is one connection, used from one
// thread at a time.
#pragma once

#include "net/VKMLLPOptions.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace vk {

struct TVKMLLPClientOptions {
  // Each of resolving, connecting and the TLS handshake.
  std::chrono::milliseconds ConnectTimeout{10'000};
  // Sending a message, and each wait for bytes of its answer.
  std::chrono::milliseconds AckTimeout{30'000};
  std::size_t MaxFrame = kMLLPDefaultMaxFrame; // of an answer
  TVKTLSOptions TLS;
};

class TVKMLLPClient {
public:
  explicit TVKMLLPClient(TVKMLLPClientOptions AOptions = {});
  ~TVKMLLPClient();
  TVKMLLPClient(const TVKMLLPClient&) = delete;
  TVKMLLPClient& operator=(const TVKMLLPClient&) = delete;

  // Connects to the host (a name or an address) and port; raises EVKNetError when that fails or
  // takes longer than ConnectTimeout.
  void Connect(const std::string& AHost, const std::string& APort);
  bool IsConnected() const;
  // Sends the message in a frame and returns the message of the next frame that comes back, its
  // acknowledgement. Raises EVKNetError when the connection breaks or no answer comes within
  // AckTimeout; the connection is closed then.
  [[nodiscard]] std::string Send(std::string_view AMessage);
  // Sends bytes as they are, framed or not (for tests of what a server does with them).
  void SendRaw(std::string_view ABytes);
  // Waits for the next frame without sending; see Send.
  [[nodiscard]] std::string Receive();
  void Close();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

} // namespace vk
