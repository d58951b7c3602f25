/*
 * Sends framed messages over one TCP or TLS connection and waits for the answers, turning asio's
 * asynchronous operations into blocking calls with time-outs. Connect builds the socket; Write and
 * ReadSome then start one operation each and hand it to RunUntil. Received bytes go through the
 * decoder, from which NextFrame takes whole messages. A failed or late read or write closes the
 * socket, so the caller must call Connect again before sending more.
 */
#include "net/VKMLLPClient.h"
#include "net/VKMLLPCodec.h"
#include "net/VKMLLPTLS.hpp"

#include <asio.hpp>

#include <optional>

namespace vk {

using asio::ip::tcp;

// Each call starts asynchronous operations and runs the context until they finish or the time
// is up; then the socket is closed, which ends the operations, and the call raises.
struct TVKMLLPClient::TImpl {
  TVKMLLPClientOptions Options;
  // Declared before the sockets, so that it is destroyed after them: they refer to it, as the TLS
  // stream does to TLSContext.
  asio::io_context Context;
  std::optional<asio::ssl::context> TLSContext;
  std::unique_ptr<tcp::socket> Socket;                       // plain TCP
  std::unique_ptr<asio::ssl::stream<tcp::socket>> TLSStream; // or TLS
  TVKMLLPDecoder Decoder;
  std::string Buffer = std::string(64 * 1024, '\0');

  // Decoder is built from Options, which must therefore stay declared before it.
  explicit TImpl(TVKMLLPClientOptions AOptions)
      : Options(std::move(AOptions)), Decoder(Options.MaxFrame) {}

  // Needs Socket or TLSStream to be set; Open and Drop test that first.
  tcp::socket& Lowest() { return TLSStream ? TLSStream->next_layer() : *Socket; }
  // Tells the local state only: a close by the server shows at the next read or write.
  bool Open() { return (Socket || TLSStream) && Lowest().is_open(); }

  // May be called repeatedly and from the destructor, so errors of a connection already gone are
  // ignored. The pointers stay set, and Open then returns false.
  void Drop() {
    if (Socket || TLSStream) {
      asio::error_code ignored;
      Lowest().shutdown(tcp::socket::shutdown_both, ignored);
      Lowest().close(ignored);
    }
  }

  // Runs the context until ADone or the time-out; closes the connection and raises after it.
  void RunUntil(const bool& ADone, std::chrono::milliseconds ATimeout, const char* AWhat) {
    // A context that ran out of work stays stopped, and without the restart the next run would
    // return at once.
    Context.restart();
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    while (!ADone && std::chrono::steady_clock::now() < deadline) {
      // Zero means either time-out or no work left; stopped() tells the second. The loop is needed
      // because one operation may take several handlers before it sets ADone.
      if (Context.run_one_until(deadline) == 0 && Context.stopped()) break;
    }
    if (ADone) return;
    Drop();
    Context.restart();
    // The handlers write to local variables of the calling method, so they must have run before
    // the exception unwinds it.
    Context.run(); // the aborted operations finish
    throw EVKNetError(std::string(AWhat) + ": no answer within " +
                      std::to_string(ATimeout.count()) + " ms");
  }

  void Fail(const asio::error_code& AError, const std::string& AWhat) {
    Drop();
    throw EVKNetError(AWhat + ": " + AError.message());
  }

  template <class TStream, class TBuffers>
  void WriteAll(TStream& AStream, const TBuffers& ABuffers) {
    bool done = false;
    asio::error_code error;
    asio::async_write(AStream, ABuffers, [&](const asio::error_code& ec, std::size_t) {
      error = ec;
      done = true;
    });
    RunUntil(done, Options.AckTimeout, "send");
    if (error) Fail(error, "send");
  }

  // The bytes are not copied; they stay valid because the call returns only after the write has
  // ended.
  void Write(std::string_view ABytes) {
    if (!Open()) throw EVKNetError("send: not connected");
    if (TLSStream)
      WriteAll(*TLSStream, asio::buffer(ABytes.data(), ABytes.size()));
    else
      WriteAll(*Socket, asio::buffer(ABytes.data(), ABytes.size()));
  }

  // Returns what has arrived, at most the size of Buffer, which may be part of a message or
  // several. The time-out starts anew with each read.
  template <class TStream> std::size_t ReadSome(TStream& AStream) {
    bool done = false;
    asio::error_code error;
    std::size_t got = 0;
    AStream.async_read_some(asio::buffer(Buffer), [&](const asio::error_code& ec, std::size_t n) {
      error = ec;
      got = n;
      done = true;
    });
    RunUntil(done, Options.AckTimeout, "acknowledgement");
    if (error) Fail(error, error == asio::error::eof ? "connection closed by the server" : "read");
    return got;
  }

  std::string NextFrame() {
    for (;;) {
      // Decoded messages go first: if one read brings two answers, the next call returns the
      // second without touching the socket.
      if (auto message = Decoder.TakeMessage()) return std::move(*message);
      if (Decoder.Failed()) {
        Drop();
        throw EVKNetError("answer larger than " + std::to_string(Options.MaxFrame) + " bytes");
      }
      if (!Open()) throw EVKNetError("acknowledgement: not connected");
      const std::size_t n = TLSStream ? ReadSome(*TLSStream) : ReadSome(*Socket);
      (void)Decoder.Feed(std::string_view(Buffer.data(), n));
      (void)Decoder.TakeNotes();
    }
  }

  void Connect(const std::string& AHost, const std::string& APort) {
    Drop();
    Socket.reset();
    TLSStream.reset();
    // Drops a partial answer of the previous connection, which would otherwise run into the first
    // one of the new.
    Decoder = TVKMLLPDecoder(Options.MaxFrame);
    if (Options.TLS.Enabled && !TLSContext)
      TLSContext = netdetail::MakeClientTLSContext(Options.TLS);

    tcp::resolver resolver(Context);
    bool done = false;
    asio::error_code error;
    tcp::resolver::results_type endpoints;
    resolver.async_resolve(AHost, APort, [&](const asio::error_code& ec, auto results) {
      error = ec;
      endpoints = std::move(results);
      done = true;
    });
    RunUntil(done, Options.ConnectTimeout, "resolve");
    // No socket exists yet, so there is nothing to close.
    if (error) throw EVKNetError("resolve " + AHost + ": " + error.message());

    if (TLSContext)
      TLSStream = std::make_unique<asio::ssl::stream<tcp::socket>>(Context, *TLSContext);
    else
      Socket = std::make_unique<tcp::socket>(Context);
    done = false;
    // Tries the resolved addresses in turn; one time-out covers them all.
    asio::async_connect(Lowest(), endpoints, [&](const asio::error_code& ec, const auto&) {
      error = ec;
      done = true;
    });
    RunUntil(done, Options.ConnectTimeout, "connect");
    if (error) Fail(error, "connect to " + AHost + ":" + APort);
    // Sends small frames at once instead of holding them back to be joined with later data.
    Lowest().set_option(tcp::no_delay(true));
    if (!TLSStream) return;

    // ServerName serves when AHost is not the name in the certificate, such as an IP address.
    const std::string name = Options.TLS.ServerName.empty() ? AHost : Options.TLS.ServerName;
    // The name is sent to the server (SNI) and must be the one its certificate carries.
    SSL_set_tlsext_host_name(TLSStream->native_handle(), name.c_str());
    TLSStream->set_verify_callback(asio::ssl::host_name_verification(name));
    done = false;
    TLSStream->async_handshake(asio::ssl::stream_base::client, [&](const asio::error_code& ec) {
      error = ec;
      done = true;
    });
    RunUntil(done, Options.ConnectTimeout, "TLS handshake");
    if (error) Fail(error, "TLS handshake with " + name);
  }
};

TVKMLLPClient::TVKMLLPClient(TVKMLLPClientOptions AOptions)
    : FImpl(std::make_unique<TImpl>(std::move(AOptions))) {}

TVKMLLPClient::~TVKMLLPClient() { Close(); }

void TVKMLLPClient::Connect(const std::string& AHost, const std::string& APort) {
  FImpl->Connect(AHost, APort);
}

bool TVKMLLPClient::IsConnected() const { return FImpl->Open(); }

// Returns the next message in order of arrival, without matching it to AMessage; answers to
// earlier SendRaw calls must be taken with Receive first.
std::string TVKMLLPClient::Send(std::string_view AMessage) {
  FImpl->Write(MLLPFrame(AMessage));
  return FImpl->NextFrame();
}

// Adds no frame: the caller supplies the framing bytes.
void TVKMLLPClient::SendRaw(std::string_view ABytes) { FImpl->Write(ABytes); }

std::string TVKMLLPClient::Receive() { return FImpl->NextFrame(); }

void TVKMLLPClient::Close() {
  if (FImpl) FImpl->Drop();
}

} // namespace vk
