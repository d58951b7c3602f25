/*
 * Reads the character set a message declares in its MSH line, and turns TLS options into asio
 * contexts for either side. Both contexts start from NewContext and take their own certificate
 * through LoadOwnCertificate; a file that cannot be loaded raises EVKNetError through Check. The
 * client always verifies its peer, the server only when CAFile is given.
 */
#include "net/VKMLLPOptions.h"
#include "net/VKMLLPTLS.hpp"

namespace vk {

std::string MessageCharset(std::string_view AMessage) {
  const std::string fallback = "UNICODE UTF-8";
  // Eight bytes at least, so the reads at indexes 3, 4 and 5 stay in range.
  if (AMessage.size() < 8 || AMessage.substr(0, 3) != "MSH") return fallback;
  const char field = AMessage[3];
  const std::string_view line = AMessage.substr(0, AMessage.find_first_of("\r\n"));
  // MSH-1 is the separator after "MSH", so MSH-18 follows the 17th separator.
  std::size_t at = 3;
  // Starts on the first separator at index 3; sixteen finds reach the 17th. A line with fewer
  // gives the fallback.
  for (int n = 1; n < 17; ++n) {
    at = line.find(field, at + 1);
    if (at == std::string_view::npos) return fallback;
  }
  std::string_view value = line.substr(at + 1);
  value = value.substr(0, value.find(field));
  const char component = AMessage[4];
  // A find without a match returns npos, which keeps the whole value. With ~ at index 5,
  // "8859/1~UNICODE UTF-8" becomes "8859/1".
  value = value.substr(0, value.find(AMessage.size() > 5 ? AMessage[5] : component)); // repetition
  value = value.substr(0, value.find(component));
  return value.empty() ? fallback : std::string(value);
}

namespace netdetail {

namespace {

void Check(bool AOk, const std::string& AWhat) {
  if (!AOk) throw EVKNetError("TLS: " + AWhat);
}

// Empty paths are skipped, so each caller checks first which files it requires. The certificate
// goes before the key because OpenSSL then rejects a key that does not match it.
void LoadOwnCertificate(asio::ssl::context& AContext, const TVKTLSOptions& AOptions) {
  asio::error_code ec;
  if (!AOptions.CertFile.empty()) {
    AContext.use_certificate_chain_file(AOptions.CertFile, ec);
    Check(!ec, "cannot load certificate " + AOptions.CertFile + ": " + ec.message());
  }
  if (!AOptions.KeyFile.empty()) {
    AContext.use_private_key_file(AOptions.KeyFile, asio::ssl::context::pem, ec);
    Check(!ec, "cannot load key " + AOptions.KeyFile + ": " + ec.message());
  }
}

asio::ssl::context NewContext() {
  asio::ssl::context context(asio::ssl::context::tls);
  context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                      asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                      asio::ssl::context::no_tlsv1_1);
  return context;
}

} // namespace

asio::ssl::context MakeClientTLSContext(const TVKTLSOptions& AOptions) {
  asio::ssl::context context = NewContext();
  asio::error_code ec;
  if (!AOptions.CAFile.empty()) {
    context.load_verify_file(AOptions.CAFile, ec);
    Check(!ec, "cannot load CA file " + AOptions.CAFile + ": " + ec.message());
  } else {
    context.set_default_verify_paths(ec);
    Check(!ec, "cannot load the system's authorities: " + ec.message());
  }
  context.set_verify_mode(asio::ssl::verify_peer);
  // Both empty or both set passes; one alone is refused before either file is read.
  Check(AOptions.CertFile.empty() == AOptions.KeyFile.empty(),
        "a client certificate needs both --cert and --key");
  LoadOwnCertificate(context, AOptions);
  return context;
}

asio::ssl::context MakeServerTLSContext(const TVKTLSOptions& AOptions) {
  Check(!AOptions.CertFile.empty() && !AOptions.KeyFile.empty(),
        "a TLS server needs a certificate and a key");
  asio::ssl::context context = NewContext();
  LoadOwnCertificate(context, AOptions);
  if (!AOptions.CAFile.empty()) {
    asio::error_code ec;
    context.load_verify_file(AOptions.CAFile, ec);
    Check(!ec, "cannot load CA file " + AOptions.CAFile + ": " + ec.message());
    // With verify_peer alone, a client that presents no certificate would still be accepted; the
    // second flag makes that handshake fail.
    context.set_verify_mode(asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
  } else {
    context.set_verify_mode(asio::ssl::verify_none);
  }
  return context;
}

} // namespace netdetail
} // namespace vk
