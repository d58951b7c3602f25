// Worker processes for --jobs N. The engine's registry is shared by the whole process and not
// synchronised (docs/threads.md), so messages are read in parallel by processes, each with its
// own registry, rather than by threads. Message i goes to worker i % N over a pipe and its result
// comes back over another, so the results are taken in the order of the messages.
#pragma once

#include "tools/hl7/hl7_commands.h"

#include <sys/types.h>

#include <vector>

namespace hl7tool {

class TWorkers {
public:
  // Starts AJobs workers that run ProcessMessage with AArgs. Start them before any other thread.
  TWorkers(const TArguments& AArgs, int AJobs);
  // Stops the workers (killing those that still run when results were left unread) and waits.
  ~TWorkers();
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  // Sends the message with sequence number AIndex (from 0, over all inputs) to its worker.
  // Returns false when the worker no longer reads (it ended).
  [[nodiscard]] bool Send(std::size_t AIndex, std::string_view AText, const TMessageAt& AAt);
  // The result of message AIndex: call in the order the messages were sent.
  [[nodiscard]] TResult Receive(std::size_t AIndex);
  // No more messages: the workers end once they have answered what they were sent.
  void Finish();
  // Results will not be read any more: a worker blocked writing one ends.
  void Abandon();

private:
  struct TWorker {
    pid_t Pid = -1;
    int In = -1;  // the parent writes messages here
    int Out = -1; // and reads results here
  };
  std::vector<TWorker> FWorkers;
  bool FAbandoned = false;
};

} // namespace hl7tool
