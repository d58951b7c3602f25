// The TLS contexts of the client and the server, shared by their sources. Not installed: it
// names Asio, which the installed headers do not.
#pragma once

#include "net/VKMLLPOptions.h"

#include <asio/ssl.hpp>

namespace vk::netdetail {

// TLS 1.2 or later; the client verifies the server's certificate chain (with the CA file, else
// the system's authorities) and, in the handshake, the server's name.
asio::ssl::context MakeClientTLSContext(const TVKTLSOptions& AOptions);
// TLS 1.2 or later with the certificate and key; with a CA file, client certificates are
// required and verified.
asio::ssl::context MakeServerTLSContext(const TVKTLSOptions& AOptions);

} // namespace vk::netdetail
