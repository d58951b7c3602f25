// hl7 send HOST:PORT [FILE...] and hl7 listen PORT: see kNetUsage.
#include "tools/hl7/hl7_net.h"

#include "engine/VKHL7Ack.h"
#include "engine/VKHL7Batch.h"
#include "engine/VKHL7Read.h"
#include "engine/VKHL7Validate.h"
#include "net/VKMLLPClient.h"
#include "net/VKMLLPServer.h"
#include "value/vkFiles.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace hl7tool {

namespace {

namespace fs = std::filesystem;

const char* const kNetUsage =
    "usage: hl7 send HOST:PORT [options] [FILE...]\n"
    "       hl7 listen PORT [options]\n"
    "\n"
    "send: sends each message of the files (several MSH, or batches; standard input for none or\n"
    "'-') in an MLLP frame, waits for its acknowledgement and prints its MSA line. Line feeds\n"
    "end segments as carriage returns do; they are sent as carriage returns. Exit 5 when an\n"
    "answer is not AA or CA or not the message's, 6 when the connection fails or an answer\n"
    "does not come within --timeout.\n"
    "  --timeout SECONDS   for connecting and for each answer (default 30)\n"
    "\n"
    "listen: receives messages and answers each once it is stored: written to a file of its own\n"
    "in --out DIR (00000001.hl7, numbered on after the files an earlier run left) and flushed\n"
    "to disk, or written to standard output followed by a line feed. SIGTERM or SIGINT stops\n"
    "it: it finishes and answers the frames in flight, then exits 0.\n"
    "  --bind ADDR         the address to listen on (default 127.0.0.1, loopback only)\n"
    "  --out DIR           the folder to store messages in\n"
    "  --reply aa|check    aa (default): AA for every message stored; check: read with its\n"
    "                      structure, AA when `hl7 check` finds no error, AE with an ERR per\n"
    "                      error, AR when it cannot be read\n"
    "  --idle SECONDS      close a connection that sends nothing for this long (default 60)\n"
    "  --max-frame BYTES   refuse larger messages and close their connection (default 32 MiB)\n"
    "  -v                  a line on standard error per message\n"
    "\n"
    "TLS (both): --tls, --cert FILE and --key FILE (PEM; required to listen, for a client\n"
    "certificate to send), --ca FILE (send: the authority to verify the server with, else the\n"
    "system's; listen: require client certificates it verifies), --server-name NAME (send: the\n"
    "name the server's certificate must carry, else HOST).\n"
    "The shipped libraries for --reply check are loaded as for the other commands: from\n"
    "$VKHL7_DATA, else from the data folder the tool was built to be installed with.\n";

// Carries its exit code to RunNetCommand: 2 for wrong usage, 1 for input, a folder or a server
// start that fails, 6 for a network error while sending. Code 5 is returned by Send instead of
// thrown, since sending goes on after a bad answer.
struct TNetError : std::runtime_error {
  TNetError(const std::string& AMessage, int ACode) : std::runtime_error(AMessage), Code(ACode) {}
  int Code;
};

// Holds the options of both commands, and Parse does not refuse one that belongs to the other:
// `hl7 send --idle 5` is accepted and changes nothing. Timeout is read by Send only, TLS and
// MaxFrame by both, the other settings by Listen only.
struct TNetArguments {
  std::string Command;
  std::vector<std::string> Positional;
  vk::TVKTLSOptions TLS;
  std::string Bind = "127.0.0.1";
  std::string OutDir;
  std::string Reply = "aa";
  double Timeout = 30;
  double Idle = 60;
  std::size_t MaxFrame = vk::kMLLPDefaultMaxFrame;
  bool Verbose = false;
  bool Help = false;
};

// Accepts more than 0 and up to 86400 seconds, fractions included. The test is !(value > 0)
// because strtod also reads "nan", for which every ordering comparison is false; "inf" fails the
// upper bound. The bound also keeps the product in Millis well inside a long long.
double Seconds(const std::string& AName, const std::string& AValue) {
  char* end = nullptr;
  const double value = std::strtod(AValue.c_str(), &end);
  if (AValue.empty() || *end != '\0' || !(value > 0) || value > 86400)
    throw TNetError(AName + " takes seconds, not \"" + AValue + "\"", 2);
  return value;
}

std::chrono::milliseconds Millis(double ASeconds) {
  return std::chrono::milliseconds(static_cast<long long>(ASeconds * 1000));
}

// Reads argv[1] without a test, so the caller must know that a command is there. A lone "-" counts
// as a positional, which ReadAll takes as standard input.
TNetArguments Parse(int argc, char** argv) {
  TNetArguments args;
  args.Command = argv[1];
  auto value = [&](int& i, const std::string& name) -> std::string {
    if (i + 1 >= argc) throw TNetError("option " + name + " needs a value", 2);
    return argv[++i];
  };
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help")
      args.Help = true;
    else if (arg == "--tls")
      args.TLS.Enabled = true;
    else if (arg == "--cert")
      args.TLS.CertFile = value(i, arg);
    else if (arg == "--key")
      args.TLS.KeyFile = value(i, arg);
    else if (arg == "--ca")
      args.TLS.CAFile = value(i, arg);
    else if (arg == "--server-name")
      args.TLS.ServerName = value(i, arg);
    else if (arg == "--bind")
      args.Bind = value(i, arg);
    else if (arg == "--out")
      args.OutDir = value(i, arg);
    else if (arg == "--reply")
      args.Reply = value(i, arg);
    else if (arg == "--timeout")
      args.Timeout = Seconds(arg, value(i, arg));
    else if (arg == "--idle")
      args.Idle = Seconds(arg, value(i, arg));
    else if (arg == "--max-frame") {
      const std::string text = value(i, arg);
      char* end = nullptr;
      const unsigned long long bytes = std::strtoull(text.c_str(), &end, 10);
      // On overflow strtoull gives its largest value, and "-1" wraps round to the same, so the
      // upper bound refuses both. Exactly 2 GiB, 2147483648, still passes.
      if (text.empty() || *end != '\0' || bytes == 0 || bytes > (std::size_t(1) << 31))
        throw TNetError("--max-frame takes a number of bytes up to 2 GiB", 2);
      args.MaxFrame = bytes;
    } else if (arg == "-v")
      args.Verbose = true;
    else if (arg.size() > 1 && arg[0] == '-')
      throw TNetError("unknown option " + arg, 2);
    else
      args.Positional.push_back(arg);
  }
  if (args.Reply != "aa" && args.Reply != "check")
    throw TNetError("--reply takes aa or check, not \"" + args.Reply + "\"", 2);
  return args;
}

std::string ReadAll(const std::string& AFile) {
  try {
    if (AFile.empty() || AFile == "-") return vk::ReadStreamBytes(std::cin, "standard input");
    return vk::ReadFileBytes(AFile);
  } catch (const vk::EVKError& e) {
    throw TNetError(e.what(), 1);
  }
}

// The message as sent: segments end with a carriage return, whatever ended its lines.
std::string AsSent(std::string_view AMessage) {
  std::string out;
  out.reserve(AMessage.size());
  for (std::size_t i = 0; i < AMessage.size(); ++i) {
    // Drops the first half of a CR LF pair, since the line feed becomes a carriage return on the
    // next turn: A CR LF B LF C turns into A CR B CR C. Kept, it would leave an empty segment
    // between the two.
    if (AMessage[i] == '\r' && i + 1 < AMessage.size() && AMessage[i + 1] == '\n') continue;
    out += AMessage[i] == '\n' ? '\r' : AMessage[i];
  }
  return out;
}

std::string ControlID(std::string_view AMessage) {
  vk::TVKHL7MessageInfo info;
  vk::ReadMessageInfo(AMessage, info);
  return info.MessageControlID;
}

// Works in lockstep: a message goes out, its answer is read and judged, then the next one goes. A
// bad answer sets the code to 5 and the rest are still sent; a network error ends the run with 6,
// even after an earlier 5.
int Send(const TNetArguments& AArgs) {
  if (AArgs.Positional.empty()) throw TNetError("usage: hl7 send HOST:PORT [FILE...]", 2);
  const std::string& target = AArgs.Positional[0];
  // The last colon is the one before the port, so an address may hold colons of its own:
  // "[::1]:2575" splits into "[::1]" and "2575", and the brackets come off below.
  const std::size_t colon = target.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == target.size())
    throw TNetError("send needs HOST:PORT, not \"" + target + "\"", 2);
  std::string host = target.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2); // [::1]:2575

  std::vector<std::string> files(AArgs.Positional.begin() + 1, AArgs.Positional.end());
  if (files.empty()) files.emplace_back("-");
  // All files are read and split before the connection is opened, so one that cannot be read ends
  // the command with nothing sent. AsSent makes copies, as text lasts for one turn of the loop
  // only.
  std::vector<std::string> messages;
  for (const std::string& file : files) {
    const std::string text = ReadAll(file);
    try {
      for (std::string_view piece : vk::SplitMessages(text)) messages.push_back(AsSent(piece));
    } catch (const vk::EVKError& e) {
      throw TNetError(file + ": " + e.what(), 1);
    }
  }

  vk::TVKMLLPClientOptions options;
  options.ConnectTimeout = options.AckTimeout = Millis(AArgs.Timeout);
  options.TLS = AArgs.TLS;
  options.MaxFrame = AArgs.MaxFrame;
  vk::TVKMLLPClient client(options);
  int code = 0;
  try {
    client.Connect(host, target.substr(colon + 1));
    for (std::size_t i = 0; i < messages.size(); ++i) {
      const std::string answer = client.Send(messages[i]);
      vk::TVKHL7Ack ack;
      // Guards the reading of the answer alone. An answer that is no acknowledgement concerns this
      // message only, so the loop goes on, while a network failure in client.Send above reaches
      // the outer handler and ends the run.
      try {
        ack = vk::ReadAck(answer);
      } catch (const vk::EVKError& e) {
        std::cerr << "hl7: message " << i + 1 << ": the answer is no acknowledgement: " << e.what()
                  << '\n';
        code = 5;
        continue;
      }
      std::cout << ack.MSALine << '\n' << std::flush;
      // Stays empty when the message's header cannot be read; then only an answer with an empty id
      // matches.
      std::string sent;
      try {
        sent = ControlID(messages[i]);
      } catch (const vk::EVKError&) {
      }
      // Tested before the acknowledgement code: an AA for another message says nothing about this
      // one, so it counts as a failure.
      if (ack.ControlID != sent) {
        std::cerr << "hl7: message " << i + 1 << ": the answer is for \"" << ack.ControlID
                  << "\", not \"" << sent << "\"\n";
        code = 5;
      } else if (!ack.Accepted()) {
        for (const vk::TVKHL7AckError& error : ack.Errors)
          std::cerr << "hl7: message " << i + 1 << ": " << error.Code << " "
                    << (error.Diagnostic.empty() ? error.CodeText : error.Diagnostic) << '\n';
        code = 5;
      }
    }
  } catch (const vk::EVKNetError& e) {
    throw TNetError(e.what(), 6);
  }
  return code;
}

// --- listen ---------------------------------------------------------------------------------

// Stores messages one file each, numbered on from the highest number the folder holds. A
// message is written to a temporary file, flushed to disk, then linked under its number (which
// never replaces a file) and the folder flushed, so that a file under a number is always a
// whole message, and a restart never overwrites one.
class TMessageStore {
public:
  explicit TMessageStore(std::string AFolder) : FFolder(std::move(AFolder)) {
    // The result of creating the folder is not looked at, because what counts is whether a folder
    // is there afterwards.
    std::error_code error;
    fs::create_directories(FFolder, error);
    if (!fs::is_directory(FFolder)) throw TNetError("cannot create folder " + FFolder, 1);
    for (const fs::directory_entry& entry : fs::directory_iterator(FFolder)) {
      const std::string name = entry.path().filename().string();
      // The first character that is no digit must be the dot of the extension: "00000041.hl7"
      // raises FNext to at least 42, while "1a.hl7" and the temporary files are passed over. The
      // size test leaves out a bare ".hl7", which has no number.
      if (name.size() > 4 && name.ends_with(".hl7") &&
          name.find_first_not_of("0123456789") == name.size() - 4)
        FNext = std::max(FNext, std::strtoull(name.c_str(), nullptr, 10) + 1);
    }
  }

  // Stores the message and returns its file's name; raises when it cannot.
  std::string Store(std::string_view AMessage) {
    // Each message of this process uses the same temporary name, so only one Store may run at a
    // time; the single handler thread in Listen ensures that. The file lies in the target folder
    // because a hard link cannot cross file systems.
    const std::string temporary =
        (fs::path(FFolder) / (".incoming-" + std::to_string(::getpid()) + ".tmp")).string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot create " + temporary);
    std::size_t done = 0;
    // write may take only part of the bytes, or be interrupted by a signal before it takes any, so
    // the loop carries on from done.
    while (done < AMessage.size()) {
      const ssize_t n = ::write(fd, AMessage.data() + done, AMessage.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        Fail("cannot write " + temporary);
      }
      done += static_cast<std::size_t>(n);
    }
    // Has to succeed before the link is made; otherwise a crash could leave a number whose
    // contents never reached the disk.
    if (::fsync(fd) != 0) {
      ::close(fd);
      Fail("cannot flush " + temporary);
    }
    ::close(fd);
    // Tries numbers until one is free. If another process has added 00000042.hl7 since the scan,
    // link fails with EEXIST and the message becomes 00000043.hl7. Any other error ends the
    // search, as a new number would not cure it. Above 99999999 the names just grow longer, and
    // the 20 digits of the largest number still fit the buffer.
    for (;;) {
      char name[32];
      std::snprintf(name, sizeof name, "%08llu.hl7", FNext++);
      const std::string target = (fs::path(FFolder) / name).string();
      if (::link(temporary.c_str(), target.c_str()) == 0) {
        ::unlink(temporary.c_str());
        SyncFolder();
        return target;
      }
      if (errno != EEXIST) Fail("cannot store " + target);
    }
  }

private:
  [[noreturn]] static void Fail(const std::string& AWhat) {
    throw std::runtime_error(AWhat + ": " + std::strerror(errno));
  }
  // Flushing a file does not flush its directory entry, so without this a crash could lose the new
  // name. A failure raises even though the file is in place, and the message then goes
  // unacknowledged.
  void SyncFolder() {
    const int fd = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + FFolder);
    const int result = ::fsync(fd);
    ::close(fd);
    if (result != 0) Fail("cannot flush " + FFolder);
  }

  std::string FFolder;
  unsigned long long FNext = 1;
};

// --reply check: the acknowledgement options from reading the message with its structure, as
// `hl7 check` reads it.
vk::TVKHL7AckOptions CheckReply(const std::string& AMessage) {
  vk::TVKHL7AckOptions options;
  try {
    const std::unique_ptr<vk::TVKHL7Message> msg = vk::ReadMessage(AMessage);
    for (const vk::TVKHL7CheckFinding& finding : vk::Validate(*msg))
      if (finding.Severity == vk::TVKHL7Severity::Error)
        options.Errors.push_back(vk::AckErrorForCheckFinding(finding));
    // Warnings alone leave the default code, the one that --reply aa answers with.
    if (!options.Errors.empty()) options.Code = vk::TVKHL7AckCode::Error;
  } catch (const std::exception& e) {
    // The message is already stored here, and an exception leaving the handler would close the
    // connection unanswered, so each standard exception becomes a rejection. Errors gathered
    // before it are dropped, which leaves this one as the only reason given.
    options.Code = vk::TVKHL7AckCode::Reject;
    options.Errors.clear();
    vk::TVKHL7AckError error;
    error.Code = "207";
    error.Diagnostic = e.what();
    options.Errors.push_back(error);
  }
  return options;
}

int Listen(const TNetArguments& AArgs) {
  if (AArgs.Positional.size() != 1) throw TNetError("usage: hl7 listen PORT [options]", 2);
  char* end = nullptr;
  const unsigned long port = std::strtoul(AArgs.Positional[0].c_str(), &end, 10);
  if (AArgs.Positional[0].empty() || *end != '\0' || port > 65535)
    throw TNetError("not a port: " + AArgs.Positional[0], 2);

  // Null means standard output. The handler refers to store, check and verbose, so they are
  // declared before server and outlive it. A folder that cannot be used ends the command before
  // the port is opened.
  std::unique_ptr<TMessageStore> store;
  if (!AArgs.OutDir.empty()) store = std::make_unique<TMessageStore>(AArgs.OutDir);
  const bool check = AArgs.Reply == "check";
  const bool verbose = AArgs.Verbose;

  vk::TVKMLLPServerOptions options;
  options.Address = AArgs.Bind;
  options.Port = static_cast<std::uint16_t>(port);
  options.ReadTimeout = Millis(AArgs.Idle);
  options.MaxFrame = AArgs.MaxFrame;
  options.TLS = AArgs.TLS;
  options.Threads = 1; // one handler at a time: the store and the library registry are shared
  options.OnLog = [](std::string_view line) { std::cerr << "hl7 listen: " << line << '\n'; };
  // The answer is built only after the message is stored; a failure to store raises, and the
  // connection closes unanswered.
  vk::TVKMLLPServer server(options, [&](const vk::TVKMLLPReceived& received) {
    std::string where = "standard output";
    if (store) {
      where = store->Store(received.Message);
    } else {
      // The flush has to come before the test, or a failed write could stay hidden in the buffer.
      // The stream keeps its error state, so after one failure the later messages are refused too.
      std::cout << received.Message << '\n' << std::flush;
      if (!std::cout) throw std::runtime_error("cannot write to standard output");
      ::fsync(STDOUT_FILENO); // a file is flushed to disk; pipes and terminals need nothing
    }
    const vk::TVKHL7AckOptions reply =
        check ? CheckReply(received.Message) : vk::TVKHL7AckOptions{};
    std::string answer;
    try {
      answer = vk::BuildAck(received.Message, reply);
    } catch (const vk::EVKError& e) {
      // No readable header to answer with: stored, not answered.
      std::cerr << "hl7 listen: " << received.Peer << ": cannot answer: " << e.what() << '\n';
      return std::string();
    }
    if (verbose)
      std::cerr << "hl7 listen: " << received.Peer << ": " << received.Message.size()
                << " bytes to " << where << ", " << vk::ReadAck(answer).Code << '\n';
    return answer;
  });

  // A closed standard output is a write error (the message is not answered), not the end of
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGTERM and SIGINT are taken by sigwait below, on this thread only: they are blocked before
  // the server's threads start, which inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    server.Start();
  } catch (const vk::EVKError& e) {
    throw TNetError(e.what(), 1);
  }
  std::cerr << "hl7 listen: listening on " << AArgs.Bind << ":" << server.Port()
            << (AArgs.TLS.Enabled ? " (TLS)" : "") << std::endl;
  int signal = 0;
  // Blocks this thread until one of the two signals comes. What follows is then ordinary code,
  // free to stop threads and write to streams, which a signal handler may not do.
  sigwait(&stopSignals, &signal);
  std::cerr << "hl7 listen: stopping" << std::endl;
  // Comes before the count is read below, so that messages finished while stopping can still be
  // counted.
  server.Stop();
  std::cerr << "hl7 listen: stopped after " << server.MessagesHandled() << " messages" << std::endl;
  return 0;
}

} // namespace

// These names and the choice in RunNetCommand belong together: there, any command other than send
// runs Listen.
bool IsNetCommand(std::string_view ACommand) { return ACommand == "send" || ACommand == "listen"; }

int RunNetCommand(int argc, char** argv) {
  try {
    const TNetArguments args = Parse(argc, argv);
    // Looked at before Send or Listen checks the positionals, so `hl7 send --help` needs no
    // HOST:PORT.
    if (args.Help) {
      std::cout << kNetUsage;
      return 0;
    }
    return args.Command == "send" ? Send(args) : Listen(args);
  } catch (const TNetError& e) {
    std::cerr << "hl7: " << e.what() << '\n';
    return e.Code;
  } catch (const std::exception& e) {
    std::cerr << "hl7: " << e.what() << '\n';
    return 1;
  }
}

} // namespace hl7tool
