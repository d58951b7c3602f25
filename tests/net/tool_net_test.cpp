// `hl7 send` and `hl7 listen` run as programs over loopback, with each other and with
// python-hl7's client and server.
#include "engine/VKHL7Batch.h"
#include "engine/VKHL7Message.h"
#include "net/VKMLLPClient.h"
#include "net/VKMLLPCodec.h"
#include "net/VKMLLPServer.h"
#include "tests/net/test_certificates.h"
#include "tests/support/programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TChild;

const std::string kProgram = HL7_PROGRAM;

std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> out;
  std::istringstream in(AText);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string ControlID(const std::string& AMessage) {
  TVKHL7MessageInfo info;
  ReadMessageInfo(AMessage, info);
  return info.MessageControlID;
}

// The MSA line that accepts the message: its field separator, AA (CA when MSH-15 or MSH-16 asks
// for enhanced mode) and its MSH-10 as written.
std::string ExpectedMSA(const std::string& AMessage) {
  const char separator = AMessage[3];
  std::vector<std::string> fields;
  std::istringstream header(AMessage.substr(0, AMessage.find_first_of("\r\n")));
  for (std::string field; std::getline(header, field, separator);) fields.push_back(field);
  fields.resize(std::max<std::size_t>(fields.size(), 16));
  const bool enhanced = !fields[14].empty() || !fields[15].empty();
  std::string line = std::string("MSA") + separator + (enhanced ? "CA" : "AA");
  if (!fields[9].empty()) line += separator + fields[9];
  return line;
}

// The interpreter python-hl7's mllp_send runs with (its first line), which has python-hl7.
std::string PeerPython() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::ifstream script(fs::path(dir) / "mllp_send");
    std::string first;
    if (script && std::getline(script, first) && first.rfind("#!", 0) == 0)
      return first.substr(2, first.find(' ') == std::string::npos ? std::string::npos
                                                                  : first.find(' ') - 2);
  }
  return {};
}

class ToolNet : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() /
           ("vk-tool-net-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override {
    FListener.reset();
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
  }
  std::string Path(const std::string& AName) const { return (FDir / AName).string(); }

  // Starts `hl7 listen 0 ...` and returns the port it reports.
  std::string Listen(std::vector<std::string> AOptions) {
    std::vector<std::string> args{kProgram, "listen", "0"};
    args.insert(args.end(), AOptions.begin(), AOptions.end());
    FListener = std::make_unique<TChild>(args, Path("listen.out"), Path("listen.err"));
    EXPECT_TRUE(FListener->Started());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string err = ReadFileBytes(Path("listen.err"));
      const std::size_t at = err.find("listening on 127.0.0.1:");
      if (at != std::string::npos && err.find('\n', at) != std::string::npos)
        return err.substr(at + 23, err.find_first_of(" \n", at + 23) - at - 23);
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the listener did not start: " << ReadFileBytes(Path("listen.err"));
    return "0";
  }
  // Stops the listener with SIGTERM; its exit code.
  int StopListener() {
    FListener->Signal(SIGTERM);
    return FListener->Wait(20s);
  }
  // Runs `hl7 send` to the port; its exit code, its output in FOut.
  int Send(const std::string& APort, std::vector<std::string> AArgs) {
    std::vector<std::string> args{kProgram, "send", "127.0.0.1:" + APort};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    TChild sender(args, Path("send.out"), Path("send.err"));
    const int code = sender.Wait(60s);
    FOut = ReadFileBytes(Path("send.out"));
    FErr = ReadFileBytes(Path("send.err"));
    return code;
  }
  // Starts python-hl7's asyncio server (tests/net/python_mllp_server.py; AExtra: certificate and
  // key for TLS), for 30 s at most; APort is the port it reports, empty when it does not start.
  std::unique_ptr<TChild> PythonServer(const std::string& APython,
                                       const std::vector<std::string>& AExtra, std::string& APort) {
    std::vector<std::string> args{APython, VK_SOURCE_DIR "/tests/net/python_mllp_server.py",
                                  Path("py-received.txt"), "30"};
    args.insert(args.end(), AExtra.begin(), AExtra.end());
    auto server = std::make_unique<TChild>(args, Path("pyserver.out"), Path("pyserver.err"));
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (APort.empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      const std::vector<std::string> lines = Lines(ReadFileBytes(Path("pyserver.out")));
      if (!lines.empty()) APort = lines[0];
    }
    return server;
  }
  // The files the listener stored, in name order.
  std::vector<std::string> Stored() const {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(FDir / "out"))
      if (entry.path().extension() == ".hl7") names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (const fs::path& name : names) out.push_back(ReadFileBytes(name.string()));
    return out;
  }
  void Write(const std::string& AName, const std::string& AText) const {
    std::ofstream(FDir / AName, std::ios::binary) << AText;
  }

  fs::path FDir;
  std::unique_ptr<TChild> FListener;
  std::string FOut, FErr;
};

const std::string kClean = "MSH|^~\\&|LAB|H|EHR|H|20240101||ADT^A01|C1|P|2.4\rEVN|A01|20240101\r"
                           "PID|1||123^^^H^MR||EVERYMAN^ADAM\rPV1|1|I\r";
const std::string kSecond = "MSH|^~\\&|LAB|H|EHR|H|20240101||ADT^A01|C2|P|2.4\rEVN|A01|20240101\r"
                            "PID|1||456^^^H^MR||EVERYWOMAN^EVE\rPV1|1|I\r";

// Every message of the public corpus, sent by `hl7 send`, arrives byte for byte in its own file
// and is answered with its control id.
TEST_F(ToolNet, CorpusArrivesByteForByte) {
  const fs::path corpus = fs::path(VK_SOURCE_DIR) / "tests" / "data" / "corpus" / "er7";
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> sent;
  for (const std::string& file : files) {
    const std::string text = ReadFileBytes(file);
    for (std::string_view piece : SplitMessages(text)) sent.emplace_back(piece);
  }
  ASSERT_GT(sent.size(), 100u);

  const std::string port = Listen({"--out", Path("out")});
  std::vector<std::string> args = files;
  EXPECT_EQ(Send(port, args), 0) << FErr;
  const std::vector<std::string> acks = Lines(FOut);
  ASSERT_EQ(acks.size(), sent.size()) << FErr;
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(acks[i], ExpectedMSA(sent[i])) << i;
  EXPECT_EQ(StopListener(), 0);
  EXPECT_EQ(Stored(), sent);
}

// --reply check: AA for a clean message, AE with an ERR per error of the message check, AR for
// one that cannot be read; send exits 5 when an answer is not AA.
TEST_F(ToolNet, ReplyCheckAnswersFromTheStructure) {
  Write("clean.hl7", kClean);
  Write("z.hl7", "MSH|^~\\&|LAB|H|EHR|H|20240101||ADT^A01|Z1|P|2.5\rEVN|A01|20240101\r"
                 "PID|1||123^^^H^MR||EVERYMAN^ADAM\rXYZ|odd\rPV1|1|I\r");
  const std::string port = Listen({"--out", Path("out"), "--reply", "check"});
  EXPECT_EQ(Send(port, {Path("clean.hl7")}), 0) << FErr;
  EXPECT_EQ(FOut, "MSA|AA|C1\n");
  EXPECT_EQ(Send(port, {Path("z.hl7")}), 5);
  EXPECT_EQ(FOut, "MSA|AE|Z1\n");
  EXPECT_NE(FErr.find("100 line 4: XYZ: structure: unknown segment"), std::string::npos) << FErr;
  std::string beyond = "MSH|^~\\&|LAB|H|EHR|H|20240101||ADT^A01|R1|P|2.4\r";
  for (int i = 0; i < 250'001; ++i) beyond += "NTE|1\r"; // more lines than a read takes
  Write("beyond.hl7", beyond);
  EXPECT_EQ(Send(port, {Path("beyond.hl7")}), 5);
  EXPECT_EQ(FOut, "MSA|AR|R1\n");
  EXPECT_NE(FErr.find("207 Read limit MaxSegments"), std::string::npos) << FErr;
  EXPECT_EQ(StopListener(), 0);
  EXPECT_EQ(Stored().size(), 3u);
}

// A second run in the same folder numbers on after the first; nothing is overwritten.
TEST_F(ToolNet, RestartNeverOverwrites) {
  Write("a.hl7", kClean);
  for (int run = 1; run <= 2; ++run) {
    const std::string port = Listen({"--out", Path("out")});
    EXPECT_EQ(Send(port, {Path("a.hl7"), Path("a.hl7")}), 0) << FErr;
    EXPECT_EQ(StopListener(), 0);
  }
  EXPECT_EQ(Stored(), std::vector<std::string>(4, kClean));
  EXPECT_TRUE(fs::exists(FDir / "out" / "00000004.hl7"));
}

// No listener, or one that never answers: exit 6, within the time-out.
TEST_F(ToolNet, SendFailsWithoutAnAnswer) {
  Write("a.hl7", kClean);
  const std::string port = Listen({});
  EXPECT_EQ(StopListener(), 0);
  EXPECT_EQ(Send(port, {Path("a.hl7"), "--timeout", "2"}), 6);
  EXPECT_NE(FErr.find("connect"), std::string::npos) << FErr;

  TVKMLLPServer silent({}, [](const TVKMLLPReceived&) { return std::string(); });
  silent.Start();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Send(std::to_string(silent.Port()), {Path("a.hl7"), Path("a.hl7"), "--timeout", "1"}),
            6);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(FOut, "");
  EXPECT_NE(FErr.find("no answer within 1000 ms"), std::string::npos) << FErr;
  EXPECT_EQ(silent.MessagesHandled(), 1u); // the second was not sent
}

// Senders in a burst, the listener stopped by SIGTERM in the middle: it exits 0, every message
// answered is stored, and every stored file is a whole message that was sent.
TEST_F(ToolNet, SigtermDuringABurstLosesNothingAnswered) {
  std::string batch;
  std::set<std::string> sent;
  for (int i = 0; i < 400; ++i) {
    std::string message = kClean;
    message.replace(message.find("|C1|"), 4, "|B" + std::to_string(i) + "|");
    batch += message;
    sent.insert(message);
  }
  Write("burst.hl7", batch);
  const std::string port = Listen({"--out", Path("out")});
  std::vector<std::unique_ptr<TChild>> senders;
  for (int s = 0; s < 4; ++s)
    senders.push_back(std::make_unique<TChild>(
        std::vector<std::string>{kProgram, "send", "127.0.0.1:" + port, Path("burst.hl7")},
        Path("burst" + std::to_string(s) + ".out"), Path("burst" + std::to_string(s) + ".err")));
  // Stop once some messages are stored, while the senders are still at work.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline &&
         std::distance(fs::directory_iterator(FDir / "out"), fs::directory_iterator()) < 50)
    std::this_thread::sleep_for(2ms);
  EXPECT_EQ(StopListener(), 0);
  std::multiset<std::string> answered;
  for (int s = 0; s < 4; ++s) {
    EXPECT_NE(senders[s]->Wait(30s), -1);
    for (const std::string& line : Lines(ReadFileBytes(Path("burst" + std::to_string(s) + ".out"))))
      answered.insert(line.substr(line.rfind('|') + 1));
  }
  std::multiset<std::string> stored;
  for (const std::string& file : Stored()) {
    EXPECT_EQ(sent.count(file), 1u) << "not a message sent: " << file.substr(0, 80);
    stored.insert(ControlID(file));
  }
  EXPECT_LT(answered.size(), 1600u) << "the stop came after the burst";
  EXPECT_GE(answered.size(), 50u);
  for (const std::string& id : answered) EXPECT_GE(stored.count(id), answered.count(id)) << id;
}

// Bad traffic beside good: junk before a frame, a frame cut in half, a 100 MB frame, a client
// that stalls mid-frame, one that leaves before its answer, 200 clients at once. The listener
// serves the others throughout, and its files are exactly the whole messages that came in.
TEST_F(ToolNet, BadTrafficBesideGood) {
  const std::string port = Listen({"--out", Path("out"), "--idle", "2"});
  auto connect = [&] {
    auto client = std::make_unique<TVKMLLPClient>();
    client->Connect("127.0.0.1", port);
    return client;
  };
  auto message = [](int AId) {
    std::string text = kClean;
    return text.replace(text.find("|C1|"), 4, "|G" + std::to_string(AId) + "|");
  };
  std::vector<std::string> whole;
  auto stalled = connect();
  stalled->SendRaw("\x0B" + message(1).substr(0, 30));
  {
    auto junk = connect();
    junk->SendRaw("GET / HTTP/1.1\r\n\r\n" + MLLPFrame(message(2)));
    EXPECT_NE(junk->Receive().find("MSA|AA|G2"), std::string::npos);
  }
  whole.push_back(message(2));
  connect()->SendRaw("\x0B" + message(3).substr(0, 40)); // cut in half, then gone
  connect()->SendRaw(MLLPFrame(message(4)));             // gone before its answer
  whole.push_back(message(4));
  {
    auto huge = connect();
    try {
      huge->SendRaw("\x0B" + std::string(100 << 20, 'x') + "\x1C\x0D");
      EXPECT_THROW((void)huge->Receive(), EVKNetError);
    } catch (const EVKNetError&) {
      // closed by the listener before all was sent
    }
  }
  std::vector<std::unique_ptr<TVKMLLPClient>> many;
  for (int i = 0; i < 200; ++i) many.push_back(connect());
  for (int i = 0; i < 200; ++i) many[i]->SendRaw(MLLPFrame(message(100 + i)));
  for (int i = 0; i < 200; ++i) {
    EXPECT_NE(many[i]->Receive().find("MSA|AA|G" + std::to_string(100 + i)), std::string::npos);
    whole.push_back(message(100 + i));
  }
  // The stalled client is closed after --idle, unanswered.
  EXPECT_THROW((void)stalled->Receive(), EVKNetError);
  EXPECT_EQ(StopListener(), 0);
  std::vector<std::string> stored = Stored();
  std::sort(stored.begin(), stored.end());
  std::sort(whole.begin(), whole.end());
  EXPECT_EQ(stored, whole);
  const std::string log = ReadFileBytes(Path("listen.err"));
  for (const char* said : {"outside a frame", "was cut", "larger than", "read time-out"})
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
}

TEST_F(ToolNet, OverTLS) {
  test::TCertificates certs;
  ASSERT_TRUE(certs.Made) << "the openssl command could not make the certificates";
  Write("a.hl7", kClean);
  const std::string port =
      Listen({"--out", Path("out"), "--tls", "--cert", certs.ServerCert, "--key", certs.ServerKey});
  EXPECT_EQ(Send(port, {Path("a.hl7"), "--tls", "--ca", certs.CA, "--server-name", "localhost"}), 0)
      << FErr;
  EXPECT_EQ(FOut, "MSA|AA|C1\n");
  // Without the authority the server is not trusted, and nothing is sent.
  EXPECT_EQ(Send(port, {Path("a.hl7"), "--tls", "--timeout", "5"}), 6);
  EXPECT_NE(FErr.find("TLS handshake"), std::string::npos) << FErr;
  EXPECT_EQ(StopListener(), 0);
  EXPECT_EQ(Stored(), std::vector<std::string>{kClean});
}

// python-hl7's mllp_send to our listener, and our send to python-hl7's asyncio server.
TEST_F(ToolNet, SpeaksWithPythonHL7) {
  const std::string python = PeerPython();
  ASSERT_FALSE(python.empty()) << "python-hl7's mllp_send is not installed (Debian python3-hl7)";
  // mllp_send reads framed messages and sends each without its last carriage return.
  Write("framed.hl7", MLLPFrame(kClean) + MLLPFrame(kSecond));
  const std::string port = Listen({"--out", Path("out")});
  TChild client({"mllp_send", "-p", port, "-f", Path("framed.hl7"), "127.0.0.1"}, Path("py.out"),
                Path("py.err"));
  EXPECT_EQ(client.Wait(30s), 0) << ReadFileBytes(Path("py.err"));
  const std::string answers = ReadFileBytes(Path("py.out"));
  EXPECT_NE(answers.find("MSA|AA|C1"), std::string::npos) << answers;
  EXPECT_NE(answers.find("MSA|AA|C2"), std::string::npos) << answers;
  EXPECT_EQ(StopListener(), 0);
  EXPECT_EQ(Stored(), (std::vector<std::string>{kClean.substr(0, kClean.size() - 1),
                                                kSecond.substr(0, kSecond.size() - 1)}));

  std::string pyPort;
  auto server = PythonServer(python, {}, pyPort);
  ASSERT_FALSE(pyPort.empty()) << ReadFileBytes(Path("pyserver.err"));
  Write("two.hl7", kClean + kSecond);
  EXPECT_EQ(Send(pyPort, {Path("two.hl7")}), 0) << FErr;
  EXPECT_EQ(Lines(FOut).size(), 2u);
  EXPECT_EQ(ReadFileBytes(Path("py-received.txt")), "C1\nC2\n");
}

// hl7 send over TLS to python-hl7's asyncio server serving with a certificate made here.
TEST_F(ToolNet, SpeaksWithPythonHL7OverTLS) {
  const std::string python = PeerPython();
  ASSERT_FALSE(python.empty()) << "python-hl7's mllp_send is not installed (Debian python3-hl7)";
  test::TCertificates certs;
  ASSERT_TRUE(certs.Made) << "the openssl command could not make the certificates";
  std::string pyPort;
  auto server = PythonServer(python, {certs.ServerCert, certs.ServerKey}, pyPort);
  ASSERT_FALSE(pyPort.empty()) << ReadFileBytes(Path("pyserver.err"));
  Write("two.hl7", kClean + kSecond);
  EXPECT_EQ(
      Send(pyPort, {Path("two.hl7"), "--tls", "--ca", certs.CA, "--server-name", "localhost"}), 0)
      << FErr;
  EXPECT_EQ(Lines(FOut).size(), 2u);
  EXPECT_EQ(ReadFileBytes(Path("py-received.txt")), "C1\nC2\n");
}

} // namespace
} // namespace vk
