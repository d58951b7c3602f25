// The client and the server over loopback: answers, bad traffic, many clients, stalls, stops.
#include "engine/VKHL7Ack.h"
#include "net/VKMLLPClient.h"
#include "net/VKMLLPCodec.h"
#include "net/VKMLLPServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vk {
namespace {

using namespace std::chrono_literals;

std::string Message(int AId, std::string_view AExtra = {}) {
  return "MSH|^~\\&|SND|FAC|RCV|FAC|20240101||ADT^A01|" + std::to_string(AId) +
         "|P|2.5.1\rPID|1||" + std::to_string(AId) + std::string(AExtra) + "\r";
}

// A server on loopback that answers AA and keeps what it received.
class Loopback : public ::testing::Test {
protected:
  void StartServer(TVKMLLPServerOptions AOptions = {}) {
    AOptions.OnLog = [this](std::string_view line) {
      std::lock_guard guard(FLock);
      FLog.emplace_back(line);
    };
    FServer = std::make_unique<TVKMLLPServer>(std::move(AOptions),
                                              [this](const TVKMLLPReceived& received) {
                                                std::lock_guard guard(FLock);
                                                FReceived.push_back(received.Message);
                                                FCharsets.push_back(received.Charset);
                                                return BuildAck(received.Message, {});
                                              });
    FServer->Start();
  }
  std::unique_ptr<TVKMLLPClient> Connect(TVKMLLPClientOptions AOptions = {}) {
    auto client = std::make_unique<TVKMLLPClient>(std::move(AOptions));
    client->Connect("127.0.0.1", std::to_string(FServer->Port()));
    return client;
  }
  std::vector<std::string> Received() {
    std::lock_guard guard(FLock);
    return FReceived;
  }
  std::string Log() {
    std::lock_guard guard(FLock);
    std::string out;
    for (const std::string& line : FLog) out += line + "\n";
    return out;
  }
  // Waits, at most 10 s, until ADone is true.
  void WaitFor(std::function<bool()> ADone) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!ADone() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(ADone());
  }

  std::mutex FLock;
  std::vector<std::string> FReceived;
  std::vector<std::string> FCharsets;
  std::vector<std::string> FLog;
  std::unique_ptr<TVKMLLPServer> FServer;
};

TEST_F(Loopback, EachMessageIsAnsweredWithItsControlID) {
  StartServer();
  auto client = Connect();
  for (int id = 1; id <= 3; ++id) {
    const TVKHL7Ack ack = ReadAck(client->Send(Message(id)));
    EXPECT_EQ(ack.Code, "AA");
    EXPECT_EQ(ack.ControlID, std::to_string(id));
  }
  // MSH-18 names the character set; UTF-8 is assumed without it.
  const std::string latin = "MSH|^~\\&|S|F|R|F|1||ADT^A01|9|P|2.5||||||8859/1\rPID|1||\xE9\r";
  EXPECT_EQ(ReadAck(client->Send(latin)).ControlID, "9");
  EXPECT_EQ(Received().back(), latin);
  EXPECT_EQ(FCharsets.front(), "UNICODE UTF-8");
  EXPECT_EQ(FCharsets.back(), "8859/1");
  EXPECT_EQ(FServer->MessagesHandled(), 4u);
}

// Bad bytes on one connection never stop the server serving the next one.
TEST_F(Loopback, BadTrafficIsReportedAndTheServerGoesOn) {
  TVKMLLPServerOptions options;
  options.MaxFrame = 1 << 20;
  StartServer(options);
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::size_t Handled; // messages the server takes from it
    const char* Logged;
  };
  const std::vector<TCase> cases = {
      {"junk before a frame", "GET / HTTP/1.0\r\n\r\n" + MLLPFrame(Message(1)), 1,
       "outside a frame"},
      {"frame cut in half", "\x0B" + Message(2).substr(0, 20), 0, "was cut"},
      {"missing end byte, then a frame", "\x0B" + Message(3) + MLLPFrame(Message(4)), 1,
       "cut by a new start byte"},
      {"frame over the maximum", "\x0B" + std::string(2 << 20, 'x'), 0, "larger than"},
  };
  std::size_t handled = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      auto bad = Connect();
      try {
        bad->SendRaw(c.Bytes);
      } catch (const EVKNetError&) {
        EXPECT_EQ(c.Handled, 0u); // the server closed before it had all: too large a frame
      }
      for (std::size_t i = 0; i < c.Handled; ++i) EXPECT_EQ(ReadAck(bad->Receive()).Code, "AA");
    }
    handled += c.Handled;
    WaitFor([&] {
      return Log().find(c.Logged) != std::string::npos && FServer->OpenConnections() == 0;
    });
    EXPECT_EQ(FServer->MessagesHandled(), handled);
    EXPECT_EQ(ReadAck(Connect()->Send(Message(99))).ControlID, "99");
    ++handled;
  }
}

TEST_F(Loopback, TwoHundredClientsAtOnce) {
  TVKMLLPServerOptions options;
  options.Threads = 4; // the handler here may run on several threads at once
  StartServer(options);
  std::vector<std::unique_ptr<TVKMLLPClient>> clients;
  for (int i = 0; i < 200; ++i) clients.push_back(Connect());
  WaitFor([&] { return FServer->OpenConnections() == 200; });
  // Every client sends before any reads its answer.
  for (int i = 0; i < 200; ++i) clients[i]->SendRaw(MLLPFrame(Message(i)));
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(ReadAck(clients[i]->Receive()).ControlID, std::to_string(i));
  EXPECT_EQ(Received().size(), 200u);
}

TEST_F(Loopback, AStalledClientHoldsOnlyItself) {
  TVKMLLPServerOptions options;
  options.ReadTimeout = 500ms;
  StartServer(options);
  auto stalled = Connect();
  stalled->SendRaw("\x0B" + Message(1).substr(0, 15));
  const auto start = std::chrono::steady_clock::now();
  auto other = Connect();
  EXPECT_EQ(ReadAck(other->Send(Message(2))).ControlID, "2");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
  // The stalled one is closed after the read time-out, without an answer.
  EXPECT_THROW((void)stalled->Receive(), EVKNetError);
  EXPECT_NE(Log().find("read time-out"), std::string::npos) << Log();
  EXPECT_EQ(Received(), std::vector<std::string>{Message(2)});
}

// A client that leaves before its answer: the message is still handled.
TEST_F(Loopback, AMessageIsTakenEvenWhenItsSenderLeaves) {
  StartServer();
  Connect()->SendRaw(MLLPFrame(Message(5)));
  WaitFor([&] { return FServer->MessagesHandled() == 1; });
  EXPECT_EQ(Received(), std::vector<std::string>{Message(5)});
}

// Stop lets a frame being received finish and be answered, then closes.
TEST_F(Loopback, StopFinishesTheFrameInFlight) {
  StartServer();
  auto idle = Connect();
  auto busy = Connect();
  const std::string frame = MLLPFrame(Message(7));
  busy->SendRaw(frame.substr(0, 30));
  WaitFor([&] { return FServer->OpenConnections() == 2; });
  std::this_thread::sleep_for(50ms); // the first half has been read
  auto stopped = std::async(std::launch::async, [this] { FServer->Stop(); });
  std::this_thread::sleep_for(100ms);
  busy->SendRaw(frame.substr(30));
  EXPECT_EQ(ReadAck(busy->Receive()).ControlID, "7");
  EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
  EXPECT_THROW((void)idle->Send(Message(8)), EVKNetError);
  EXPECT_THROW(Connect(), EVKNetError);
}

// A client that sends but never reads its answers is closed after the write time-out.
TEST(LoopbackWrites, AClientThatTakesNoAnswersIsClosed) {
  std::mutex lock;
  std::string log;
  TVKMLLPServerOptions options;
  options.WriteTimeout = 300ms;
  options.OnLog = [&](std::string_view line) {
    std::lock_guard guard(lock);
    log += std::string(line) + "\n";
  };
  // An answer far larger than what the sockets buffer.
  TVKMLLPServer server(options, [](const TVKMLLPReceived&) { return std::string(32 << 20, 'x'); });
  server.Start();
  TVKMLLPClient client;
  client.Connect("127.0.0.1", std::to_string(server.Port()));
  client.SendRaw(MLLPFrame(Message(1)));
  auto logged = [&] {
    std::lock_guard guard(lock);
    return log.find("acknowledgement not sent: write time-out") != std::string::npos;
  };
  const auto start = std::chrono::steady_clock::now();
  while ((!logged() || server.OpenConnections() > 0) &&
         std::chrono::steady_clock::now() < start + 10s)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(logged()) << log;
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(server.OpenConnections(), 0u);
}

TEST_F(Loopback, ClientTimeOuts) {
  // A server that never answers.
  TVKMLLPServer silent({}, [](const TVKMLLPReceived&) { return std::string(); });
  silent.Start();
  TVKMLLPClientOptions options;
  options.AckTimeout = 200ms;
  TVKMLLPClient client(options);
  client.Connect("127.0.0.1", std::to_string(silent.Port()));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW((void)client.Send(Message(1)), EVKNetError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(client.IsConnected());
  // Nothing listens on a port just closed.
  const std::string port = std::to_string(silent.Port());
  silent.Stop();
  EXPECT_THROW(client.Connect("127.0.0.1", port), EVKNetError);
}

} // namespace
} // namespace vk
