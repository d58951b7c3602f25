// MLLP over TLS on loopback, with certificates made for the test.
#include "engine/VKHL7Ack.h"
#include "net/VKMLLPClient.h"
#include "net/VKMLLPServer.h"
#include "tests/net/test_certificates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace vk {
namespace {

using namespace std::chrono_literals;

// Runs an MLLP server and client in one process and checks which TLS settings let a message
// through. Each test starts its own server, then Exchange turns a connection into one string,
// either the acknowledgement code or the error text. The handler's count shows whether a message
// got past the handshake.
const std::string kMessage = "MSH|^~\\&|S|F|R|F|20240101||ADT^A01|T1|P|2.4\rPID|1\r";

class TLS : public ::testing::Test {
protected:
  // One set of certificates serves the whole suite, so openssl runs once and not per test.
  static void SetUpTestSuite() { FCerts = std::make_unique<test::TCertificates>(); }
  static void TearDownTestSuite() { FCerts.reset(); }

  void StartServer(bool ARequireClientCertificate) {
    ASSERT_TRUE(FCerts->Made) << "the openssl command could not make the certificates";
    TVKMLLPServerOptions options;
    options.TLS.Enabled = true;
    options.TLS.CertFile = FCerts->ServerCert;
    options.TLS.KeyFile = FCerts->ServerKey;
    // An authority on the server side makes it demand a client certificate signed by that
    // authority.
    if (ARequireClientCertificate) options.TLS.CAFile = FCerts->CA;
    options.ReadTimeout = 2s;
    FServer = std::make_unique<TVKMLLPServer>(options, [this](const TVKMLLPReceived& r) {
      ++FHandled;
      return BuildAck(r.Message, {});
    });
    FServer->Start();
  }
  TVKTLSOptions Client() const {
    TVKTLSOptions tls;
    tls.Enabled = true;
    tls.CAFile = FCerts->CA;
    return tls;
  }
  // Connects and sends; the answer's code, or the error's text.
  std::string Exchange(const TVKTLSOptions& ATLS, const std::string& AHost = "localhost") {
    TVKMLLPClientOptions options;
    options.TLS = ATLS;
    options.AckTimeout = 3s;
    options.ConnectTimeout = 3s;
    TVKMLLPClient client(options);
    try {
      // The port is read from the running server, so StartServer must come first.
      client.Connect(AHost, std::to_string(FServer->Port()));
      return ReadAck(client.Send(kMessage)).Code;
    } catch (const EVKNetError& e) {
      return std::string("error: ") + e.what();
    }
  }

  static std::unique_ptr<test::TCertificates> FCerts;
  std::unique_ptr<TVKMLLPServer> FServer;
  std::atomic<int> FHandled{0};
};
std::unique_ptr<test::TCertificates> TLS::FCerts;

TEST_F(TLS, ServerVerifiedByItsAuthorityAndName) {
  StartServer(false);
  EXPECT_EQ(Exchange(Client()), "AA");
  EXPECT_EQ(Exchange(Client(), "127.0.0.1"), "AA");
  TVKTLSOptions wrongName = Client();
  // Only the name to verify changes; the connection still goes to localhost.
  wrongName.ServerName = "elsewhere.invalid";
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(Exchange(wrongName).rfind("error: TLS handshake", 0), 0u);
  TVKTLSOptions systemAuthorities = Client();
  systemAuthorities.CAFile.clear(); // the test authority is not among the system's
  EXPECT_EQ(Exchange(systemAuthorities).rfind("error: TLS handshake", 0), 0u);
  // Two exchanges were answered; the two failed handshakes never reached the handler.
  EXPECT_EQ(FHandled, 2);
}

TEST_F(TLS, ClientCertificateRequiredWhenTheServerHasAnAuthority) {
  StartServer(true);
  // Only the prefix is checked, because under TLS 1.3 a client can finish its handshake before the
  // server refuses it, and the error may then come from a later read or write.
  EXPECT_EQ(Exchange(Client()).rfind("error:", 0), 0u);
  TVKTLSOptions withCertificate = Client();
  withCertificate.CertFile = FCerts->ClientCert;
  withCertificate.KeyFile = FCerts->ClientKey;
  EXPECT_EQ(Exchange(withCertificate), "AA");
  EXPECT_EQ(FHandled, 1);
}

TEST_F(TLS, PlainClientGetsNoAnswer) {
  StartServer(false);
  EXPECT_EQ(Exchange(TVKTLSOptions{}).rfind("error:", 0), 0u);
  EXPECT_EQ(FHandled, 0);
}

TEST_F(TLS, ServerWithoutCertificateDoesNotStart) {
  TVKMLLPServerOptions options;
  options.TLS.Enabled = true;
  TVKMLLPServer server(options, [](const TVKMLLPReceived&) { return std::string(); });
  // The server is constructed outside the check, so the exception has to come from Start.
  EXPECT_THROW(server.Start(), EVKNetError);
}

} // namespace
} // namespace vk
