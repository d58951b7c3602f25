#include "net/VKMLLPServer.h"
#include "net/VKMLLPCodec.h"
#include "net/VKMLLPTLS.hpp"

#include <asio.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vk {

using asio::ip::tcp;
using TClock = std::chrono::steady_clock;

namespace {

// What a connection needs of the server it belongs to.
class TConnectionOwner {
public:
  virtual ~TConnectionOwner() = default;
  virtual const TVKMLLPServerOptions& Options() const = 0;
  virtual std::string Handle(const TVKMLLPReceived& AReceived) = 0;
  virtual void Log(std::string_view ALine) = 0;
  virtual void Closed(std::uint64_t AId) = 0;
};

// The part of a connection that does not depend on its stream, so that the server can stop it.
class TConnectionBase {
public:
  virtual ~TConnectionBase() = default;
  virtual void BeginStop() = 0;
};

// One client's connection. All its handlers run on its strand, one at a time. A connection
// reads, hands each message it completes to the handler, writes the answers, reads again; a
// timer bounds every wait.
template <class TStream>
class TConnection : public TConnectionBase,
                    public std::enable_shared_from_this<TConnection<TStream>> {
public:
  template <class... TArgs>
  TConnection(TConnectionOwner& AOwner, std::uint64_t AId, std::string APeer, TArgs&&... AArgs)
      : FOwner(AOwner), FId(AId), FPeer(std::move(APeer)), FStream(std::forward<TArgs>(AArgs)...),
        FTimer(FStream.get_executor()), FDecoder(AOwner.Options().MaxFrame) {}

  void Start() {
    asio::dispatch(FStream.get_executor(), [self = this->shared_from_this()] {
      if constexpr (std::is_same_v<TStream, tcp::socket>) {
        self->Read();
      } else {
        self->Arm(self->FOwner.Options().ReadTimeout);
        self->FStream.async_handshake(asio::ssl::stream_base::server,
                                      [self](const asio::error_code& ec) {
                                        self->Disarm();
                                        if (ec)
                                          return self->Close("TLS handshake: " + ec.message());
                                        self->Read();
                                      });
      }
    });
  }

  // Runs on the connection's strand (the server posts it there).
  void BeginStop() override {
    asio::dispatch(FStream.get_executor(), [self = this->shared_from_this()] {
      if (self->FClosed || self->FStopping) return;
      self->FStopping = true;
      self->FStopDeadline = TClock::now() + self->FOwner.Options().StopGrace;
      // What had come in when the stop began is still read and answered; later bytes are not.
      asio::error_code ec;
      self->FDrainBytes = self->Lowest().available(ec);
      // A connection waiting between frames stops now; one in a frame, or writing its answers,
      // finishes first (Read decides when it is called again).
      if (self->FReading && !self->FDecoder.InFrame())
        self->Lowest().cancel();
      else if (self->FReading)
        self->Arm(self->FOwner.Options().ReadTimeout);
    });
  }

private:
  tcp::socket& Lowest() {
    if constexpr (std::is_same_v<TStream, tcp::socket>)
      return FStream;
    else
      return FStream.next_layer();
  }

  // The timer closes the connection when the wait it bounds lasts longer than ADuration (or,
  // while stopping, beyond the stop's grace).
  void Arm(std::chrono::milliseconds ADuration) {
    auto deadline = TClock::now() + ADuration;
    if (FStopping && FStopDeadline < deadline) deadline = FStopDeadline;
    const std::uint64_t generation = ++FGeneration;
    FTimer.expires_at(deadline);
    FTimer.async_wait([self = this->shared_from_this(), generation](const asio::error_code& ec) {
      if (ec || generation != self->FGeneration || self->FClosed) return;
      self->FTimedOut = true;
      self->Lowest().cancel();
    });
  }
  void Disarm() {
    ++FGeneration;
    FTimer.cancel();
  }

  void Read() {
    if (FClosed) return;
    // While stopping, a connection reads on until it has the bytes that had come in when the
    // stop began and the frame they leave open, within the stop's grace.
    if (FStopping && !FDecoder.InFrame() && FDrainBytes == 0) return Close({});
    if (FStopping && TClock::now() >= FStopDeadline)
      return Close(FDecoder.InFrame() ? "stopped: a frame in progress is dropped" : "");
    FReading = true;
    Arm(FOwner.Options().ReadTimeout);
    FStream.async_read_some(asio::buffer(FBuffer), [self = this->shared_from_this()](
                                                       const asio::error_code& ec, std::size_t n) {
      self->OnRead(ec, n);
    });
  }

  void OnRead(const asio::error_code& AError, std::size_t ABytes) {
    FReading = false;
    Disarm();
    FDrainBytes -= std::min(FDrainBytes, ABytes);
    if (ABytes > 0) Take(std::string_view(FBuffer.data(), ABytes));
    if (FBroken) return FOut.empty() ? Close({}) : Write(true);
    if (!AError) {
      if (!FOut.empty()) return Write();
      if (FDecoder.Failed()) return Close(TooLarge());
      return Read();
    }
    if (AError == asio::error::operation_aborted && FStopping && !FTimedOut)
      return FOut.empty() ? Read() : Write(); // stopped while waiting: Read decides what is left
    std::string why;
    if (FTimedOut)
      why = "no data within the read time-out";
    else if (AError != asio::error::eof && AError != asio::ssl::error::stream_truncated)
      why = AError.message();
    if (FDecoder.InFrame())
      why += std::string(why.empty() ? "" : "; ") + "a frame of " +
             std::to_string(FDecoder.PendingBytes()) + " bytes was cut and is dropped";
    // Answers to what came before the end are still sent when the client may read them.
    if (!FOut.empty() && !FTimedOut) return Write(true, why);
    Close(why);
  }

  std::string TooLarge() const {
    return "frame larger than " + std::to_string(FDecoder.MaxFrame()) + " bytes refused";
  }

  // Hands each message the bytes complete to the handler and queues its answer.
  void Take(std::string_view ABytes) {
    (void)FDecoder.Feed(ABytes);
    for (const TVKMLLPNote& note : FDecoder.TakeNotes())
      if (note.Kind != TVKMLLPNoteKind::FrameTooLarge) FOwner.Log(FPeer + ": " + note.ToString());
    while (auto message = FDecoder.TakeMessage()) {
      TVKMLLPReceived received{std::move(*message), {}, FPeer, FId};
      received.Charset = MessageCharset(received.Message);
      std::string answer;
      try {
        answer = FOwner.Handle(received);
      } catch (const std::exception& e) {
        // The message is not answered: the connection closes after the answers before it.
        FOwner.Log(FPeer + ": message not taken: " + e.what());
        FBroken = true;
        return;
      }
      if (!answer.empty()) AppendMLLPFrame(FOut, answer);
    }
  }

  // Writes the queued answers; then reads again, or closes when AThenClose.
  void Write(bool AThenClose = false, std::string AWhy = {}) {
    Arm(FOwner.Options().WriteTimeout);
    asio::async_write(FStream, asio::buffer(FOut),
                      [self = this->shared_from_this(), AThenClose,
                       why = std::move(AWhy)](const asio::error_code& ec, std::size_t) {
                        self->Disarm();
                        self->FOut.clear();
                        if (ec)
                          return self->Close(
                              "acknowledgement not sent: " +
                              (self->FTimedOut ? std::string("write time-out") : ec.message()));
                        if (AThenClose || self->FBroken) return self->Close(why);
                        if (self->FDecoder.Failed()) return self->Close(self->TooLarge());
                        self->Read();
                      });
  }

  void Close(const std::string& AWhy) {
    if (FClosed) return;
    FClosed = true;
    Disarm();
    if (!AWhy.empty()) FOwner.Log(FPeer + ": closed: " + AWhy);
    asio::error_code ignored;
    Lowest().shutdown(tcp::socket::shutdown_both, ignored);
    Lowest().close(ignored);
    FOwner.Closed(FId);
  }

  TConnectionOwner& FOwner;
  std::uint64_t FId;
  std::string FPeer;
  TStream FStream;
  asio::steady_timer FTimer;
  TVKMLLPDecoder FDecoder;
  std::array<char, 64 * 1024> FBuffer{};
  std::string FOut; // framed answers waiting to be written
  std::uint64_t FGeneration = 0;
  TClock::time_point FStopDeadline{};
  std::size_t FDrainBytes = 0; // bytes still to read of those there when the stop began
  bool FReading = false;
  bool FStopping = false;
  bool FTimedOut = false;
  bool FBroken = false;
  bool FClosed = false;
};

} // namespace

struct TVKMLLPServer::TImpl : TConnectionOwner {
  TVKMLLPServerOptions FOptions;
  TVKMLLPHandler FHandler;
  asio::io_context FContext;
  std::optional<asio::ssl::context> FTLS;
  // The acceptor, its retry timer and their handlers run on this strand, one at a time.
  asio::strand<asio::io_context::executor_type> FAcceptStrand{asio::make_strand(FContext)};
  std::optional<tcp::acceptor> FAcceptor;
  std::optional<asio::steady_timer> FRetry;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> FWork;
  std::vector<std::thread> FThreads;
  std::uint16_t FPort = 0;

  mutable std::mutex FLock; // guards FConnections and FLogLock's users
  std::condition_variable FAllClosed;
  std::map<std::uint64_t, std::weak_ptr<TConnectionBase>> FConnections;
  std::uint64_t FNextId = 1;
  std::atomic<std::uint64_t> FHandled{0};
  std::atomic<bool> FStopping{false};
  std::mutex FLogLock;

  TImpl(TVKMLLPServerOptions AOptions, TVKMLLPHandler AHandler)
      : FOptions(std::move(AOptions)), FHandler(std::move(AHandler)) {}

  const TVKMLLPServerOptions& Options() const override { return FOptions; }
  std::string Handle(const TVKMLLPReceived& AReceived) override {
    std::string answer = FHandler(AReceived);
    ++FHandled;
    return answer;
  }
  void Log(std::string_view ALine) override {
    if (!FOptions.OnLog) return;
    std::lock_guard guard(FLogLock);
    FOptions.OnLog(ALine);
  }
  void Closed(std::uint64_t AId) override {
    std::lock_guard guard(FLock);
    FConnections.erase(AId);
    if (FConnections.empty()) FAllClosed.notify_all();
  }

  void Accept() {
    FAcceptor->async_accept(asio::make_strand(FContext),
                            [this](const asio::error_code& ec, tcp::socket socket) {
                              if (ec == asio::error::operation_aborted || FStopping) return;
                              if (!ec) {
                                Admit(std::move(socket));
                                return Accept();
                              }
                              // Out of file descriptors, say: try again a little later rather than
                              // spin.
                              Log(std::string("accept: ") + ec.message());
                              FRetry->expires_after(std::chrono::milliseconds(100));
                              FRetry->async_wait([this](const asio::error_code& waited) {
                                if (!waited && !FStopping) Accept();
                              });
                            });
  }

  void Admit(tcp::socket ASocket) {
    asio::error_code ec;
    const tcp::endpoint peer = ASocket.remote_endpoint(ec);
    const std::string name =
        ec ? std::string("?") : peer.address().to_string() + ":" + std::to_string(peer.port());
    ASocket.set_option(tcp::no_delay(true), ec);
    std::shared_ptr<TConnectionBase> connection;
    std::uint64_t id = 0;
    {
      std::lock_guard guard(FLock);
      if (FConnections.size() >= FOptions.MaxConnections) {
        Log(name + ": refused: " + std::to_string(FOptions.MaxConnections) +
            " connections are open");
        return; // the socket closes as it goes
      }
      id = FNextId++;
    }
    if (FTLS) {
      auto c = std::make_shared<TConnection<asio::ssl::stream<tcp::socket>>>(
          *this, id, name, std::move(ASocket), *FTLS);
      connection = c;
      Register(id, connection);
      c->Start();
    } else {
      auto c = std::make_shared<TConnection<tcp::socket>>(*this, id, name, std::move(ASocket));
      connection = c;
      Register(id, connection);
      c->Start();
    }
  }

  void Register(std::uint64_t AId, const std::shared_ptr<TConnectionBase>& AConnection) {
    {
      std::lock_guard guard(FLock);
      FConnections[AId] = AConnection;
    }
    if (FStopping) AConnection->BeginStop(); // came in while Stop was taking its list
  }

  void Start() {
    if (FAcceptor) throw EVKNetError("server already started");
    if (FOptions.TLS.Enabled) FTLS = netdetail::MakeServerTLSContext(FOptions.TLS);
    asio::error_code ec;
    const asio::ip::address address = asio::ip::make_address(FOptions.Address, ec);
    if (ec) throw EVKNetError("not an address: " + FOptions.Address);
    const tcp::endpoint endpoint(address, FOptions.Port);
    FAcceptor.emplace(FAcceptStrand);
    FAcceptor->open(endpoint.protocol(), ec);
    if (!ec) FAcceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) FAcceptor->bind(endpoint, ec);
    if (!ec) FAcceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      FAcceptor.reset();
      throw EVKNetError("cannot listen on " + FOptions.Address + ":" +
                        std::to_string(FOptions.Port) + ": " + ec.message());
    }
    FPort = FAcceptor->local_endpoint().port();
    FRetry.emplace(FAcceptStrand);
    FWork.emplace(FContext.get_executor());
    Accept();
    for (int i = 0; i < std::max(1, FOptions.Threads); ++i)
      FThreads.emplace_back([this] { FContext.run(); });
  }

  void Stop() {
    if (FThreads.empty()) return;
    FStopping = true;
    asio::post(FAcceptStrand, [this] {
      asio::error_code ignored;
      if (FAcceptor) FAcceptor->close(ignored);
      if (FRetry) FRetry->cancel();
    });
    std::vector<std::shared_ptr<TConnectionBase>> open;
    {
      std::lock_guard guard(FLock);
      for (auto& [id, weak] : FConnections)
        if (auto c = weak.lock()) open.push_back(std::move(c));
    }
    for (auto& c : open) c->BeginStop();
    open.clear();
    {
      // Each connection's own timers bound this wait; the margin covers a handler at work.
      std::unique_lock guard(FLock);
      FAllClosed.wait_for(guard, FOptions.StopGrace + std::chrono::seconds(5),
                          [this] { return FConnections.empty(); });
    }
    FWork.reset();
    FContext.stop();
    for (std::thread& t : FThreads) t.join();
    FThreads.clear();
    asio::error_code ignored;
    if (FAcceptor) FAcceptor->close(ignored); // when the stopped context did not run the close
  }
};

TVKMLLPServer::TVKMLLPServer(TVKMLLPServerOptions AOptions, TVKMLLPHandler AHandler)
    : FImpl(std::make_unique<TImpl>(std::move(AOptions), std::move(AHandler))) {}

TVKMLLPServer::~TVKMLLPServer() { Stop(); }

void TVKMLLPServer::Start() { FImpl->Start(); }

std::uint16_t TVKMLLPServer::Port() const { return FImpl->FPort; }

void TVKMLLPServer::Stop() { FImpl->Stop(); }

std::size_t TVKMLLPServer::OpenConnections() const {
  std::lock_guard guard(FImpl->FLock);
  return FImpl->FConnections.size();
}

std::uint64_t TVKMLLPServer::MessagesHandled() const { return FImpl->FHandled; }

} // namespace vk
