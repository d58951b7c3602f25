// What the MLLP client and server share: TLS settings, network errors, the character set of a
// message.
#pragma once

#include "value/vkErrors.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vk {

// A connection, send or wait failed, or did not finish in time.
class EVKNetError : public EVKError {
public:
  using EVKError::EVKError;
};

// MLLP over TLS (1.2 or later). Plain TCP when Enabled is false.
struct TVKTLSOptions {
  bool Enabled = false;
  // The own certificate chain and its private key, PEM files. The server needs them; a client
  // gives them when the server asks for client certificates.
  std::string CertFile;
  std::string KeyFile;
  // PEM file of the authorities to verify the peer with. A client always verifies the server:
  // with this file, else with the system's authorities. A server given one requires and
  // verifies a client certificate.
  std::string CAFile;
  // A client: the name the server's certificate must carry (and the name sent to it); the host
  // connected to when empty.
  std::string ServerName;
};

// The largest message a connection takes by default.
inline constexpr std::size_t kMLLPDefaultMaxFrame = std::size_t(32) << 20;

// The character set the message's bytes are written in: MSH-18 (its first repetition) where
// given, "UNICODE UTF-8" otherwise or when the text has no readable MSH.
[[nodiscard]] std::string MessageCharset(std::string_view AMessage);

} // namespace vk
