/*
 * Spreads messages over forked worker processes, each tied to the parent by two pipes. Send passes
 * a message to the worker picked by its index, Serve runs ProcessMessage on it there, and Receive
 * reads the result back from the same worker. The pipes carry no index, so the results of one
 * worker must be received in the order its messages were sent. Finish closes the inputs, which
 * ends the workers' loops, and the destructor then waits for them.
 */
#include "tools/hl7/hl7_jobs.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace hl7tool {
namespace {

// Whole writes and reads on a pipe; false when the other end is gone (or at the end of input
// before the first byte, for a read).
bool WriteAll(int AFd, const void* AData, std::size_t ASize) {
  const char* data = static_cast<const char*>(AData);
  while (ASize > 0) {
    // A pipe may take only part of the data, so the loop goes on from where the last write
    // stopped. A call interrupted by a signal is simply repeated.
    const ssize_t n = ::write(AFd, data, ASize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    ASize -= std::size_t(n);
  }
  return true;
}

bool ReadAll(int AFd, void* AData, std::size_t ASize) {
  char* data = static_cast<char*>(AData);
  while (ASize > 0) {
    const ssize_t n = ::read(AFd, data, ASize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    ASize -= std::size_t(n);
  }
  return true;
}

// Sent as the raw 8 bytes in memory order, which fits because both ends are the same program on
// the same machine.
bool WriteNumber(int AFd, uint64_t AValue) { return WriteAll(AFd, &AValue, sizeof AValue); }
bool WriteText(int AFd, std::string_view AText) {
  return WriteNumber(AFd, AText.size()) && WriteAll(AFd, AText.data(), AText.size());
}
bool ReadNumber(int AFd, uint64_t& AValue) { return ReadAll(AFd, &AValue, sizeof AValue); }
bool ReadText(int AFd, std::string& AText) {
  uint64_t size = 0;
  // The length is checked before the resize, so a size above 2^34 bytes fails here without an
  // attempt to allocate it.
  if (!ReadNumber(AFd, size) || size > (uint64_t(1) << 34)) return false;
  AText.resize(std::size_t(size));
  return ReadAll(AFd, AText.data(), AText.size());
}

// A worker: messages in, results out, until its input ends.
[[noreturn]] void Serve(const TArguments& AArgs, int AIn, int AOut) {
  std::string text;
  TMessageAt at;
  for (;;) {
    uint64_t number = 0, many = 0;
    // The fields come in the order Send writes them. End of input at the first number is the
    // normal way out.
    if (!ReadNumber(AIn, number) || !ReadNumber(AIn, many) || !ReadText(AIn, at.Input) ||
        !ReadText(AIn, text))
      break;
    at.Number = std::size_t(number);
    at.Many = many != 0;
    const TResult result = ProcessMessage(AArgs, text, at);
    // Receive reads in this same order: code, stop, output, notes. A change on one side needs the
    // same change on the other.
    if (!WriteNumber(AOut, uint64_t(result.Code)) || !WriteNumber(AOut, result.Stop) ||
        !WriteText(AOut, result.Out) || !WriteText(AOut, result.Err))
      break;
  }
  ::_exit(0); // no destructors of the parent's state copied into this process
}

} // namespace

TWorkers::TWorkers(const TArguments& AArgs, int AJobs) {
  // The destructor does not run when a constructor throws, so this closes the pipes and reaps the
  // workers already started. The error text is taken first, since the calls after it may change
  // errno.
  auto failed = [this](const char* AWhat) {
    const std::string reason = std::strerror(errno);
    Finish(); // the workers started so far end with their input
    for (const TWorker& worker : FWorkers) {
      ::close(worker.Out);
      while (::waitpid(worker.Pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    return TToolError(std::string("cannot start workers: ") + AWhat + ": " + reason, 1);
  };
  for (int i = 0; i < AJobs; ++i) {
    int toWorker[2], fromWorker[2];
    if (::pipe(toWorker) != 0) throw failed("pipe");
    if (::pipe(fromWorker) != 0) {
      ::close(toWorker[0]);
      ::close(toWorker[1]);
      throw failed("pipe");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      for (int fd : {toWorker[0], toWorker[1], fromWorker[0], fromWorker[1]}) ::close(fd);
      throw failed("fork");
    }
    if (pid == 0) {
      ::close(toWorker[1]);
      ::close(fromWorker[0]);
      // A forked child inherits these ends. If it kept another worker's input open, that worker
      // would never see its end of input and the parent would wait for it forever.
      for (const TWorker& other : FWorkers) { // the pipes of the workers started before
        ::close(other.In);
        ::close(other.Out);
      }
      Serve(AArgs, toWorker[0], fromWorker[1]);
    }
    ::close(toWorker[0]);
    ::close(fromWorker[1]);
    FWorkers.push_back({pid, toWorker[1], fromWorker[0]});
  }
  // A worker that ends makes writes to it fail instead of ending this process.
  std::signal(SIGPIPE, SIG_IGN);
}

TWorkers::~TWorkers() {
  Finish();
  for (TWorker& worker : FWorkers) {
    if (FAbandoned) ::kill(worker.Pid, SIGTERM);
    // Closed before the wait, so that a worker with a large unread result does not stay blocked on
    // a full pipe.
    if (worker.Out >= 0) ::close(worker.Out);
    int status = 0;
    while (::waitpid(worker.Pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool TWorkers::Send(std::size_t AIndex, std::string_view AText, const TMessageAt& AAt) {
  // Messages go round in turn: with 3 workers, index 7 goes to worker 1. After Finish the
  // descriptor is -1 and Send returns false.
  const int fd = FWorkers[AIndex % FWorkers.size()].In;
  return fd >= 0 && WriteNumber(fd, AAt.Number) && WriteNumber(fd, AAt.Many) &&
         WriteText(fd, AAt.Input) && WriteText(fd, AText);
}

TResult TWorkers::Receive(std::size_t AIndex) {
  const int fd = FWorkers[AIndex % FWorkers.size()].Out;
  TResult result;
  uint64_t code = 0, stop = 0;
  if (fd < 0 || !ReadNumber(fd, code) || !ReadNumber(fd, stop) || !ReadText(fd, result.Out) ||
      !ReadText(fd, result.Err)) {
    // Drops whatever was read before the pipe ended, so that half a result is never passed on.
    result = TResult{};
    result.Err = "hl7: a worker process ended before it gave its result\n";
    result.Code = 1;
    result.Stop = true;
    return result;
  }
  result.Code = int(code);
  result.Stop = stop != 0;
  return result;
}

void TWorkers::Finish() {
  for (TWorker& worker : FWorkers)
    if (worker.In >= 0) {
      ::close(worker.In);
      // Marks the pipe as closed, so a second call, such as the destructor's, does not close a
      // number that may since belong to another file.
      worker.In = -1;
    }
}

void TWorkers::Abandon() {
  // Makes the destructor terminate the workers instead of letting them work through the messages
  // still queued.
  FAbandoned = true;
  for (TWorker& worker : FWorkers)
    if (worker.Out >= 0) {
      ::close(worker.Out);
      worker.Out = -1;
    }
}

} // namespace hl7tool
