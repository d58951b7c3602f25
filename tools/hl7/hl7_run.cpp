// The driver of the commands that work message by message: inputs read one message at a time,
// results written in order, on this thread or through worker processes (--jobs).
#include "tools/hl7/hl7_commands.h"
#include "tools/hl7/hl7_jobs.h"
#include "tools/hl7/hl7_stream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace hl7tool {
namespace {

namespace fs = std::filesystem;

// The files named, a folder standing for the files directly in it (sorted by name, hidden ones
// left out); standard input for none.
std::vector<std::string> Inputs(const std::vector<std::string>& ANamed) {
  if (ANamed.empty()) return {"-"};
  std::vector<std::string> files;
  for (const std::string& name : ANamed) {
    std::error_code error;
    if (name == "-" || !fs::is_directory(name, error)) {
      files.push_back(name);
      continue;
    }
    std::vector<std::string> inside;
    for (const auto& entry : fs::directory_iterator(name, error))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        inside.push_back(entry.path().string());
    if (error) throw TToolError("cannot read the folder " + name + ": " + error.message(), 1);
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return files;
}

std::string OutputExtension(const TArguments& AArgs) {
  if (AArgs.Command == "convert" || AArgs.Command == "set")
    return AArgs.To == "er7" ? ".hl7" : "." + AArgs.To;
  return ".txt";
}

// One event for the writer, in the order of the inputs: an input begins, a message's result, an
// input ends.
struct TEvent {
  enum class TKind { Begin, Message, End } Kind = TKind::Message;
  std::size_t Input = 0;
  std::optional<TResult> Result; // given, or to be taken from the workers
};

// Writes the results: to standard output, or with --out to one file per input (split: per
// message). Several messages converted to XML in one output are wrapped in one document,
// <messages>, so that the output stays one XML document.
class TWriter {
public:
  TWriter(const TArguments& AArgs, const std::vector<std::string>& AInputs) : FArgs(AArgs) {
    FWrap = (AArgs.Command == "convert" || AArgs.Command == "set") && AArgs.To == "xml";
    if (AArgs.OutDir.empty()) return;
    std::error_code error;
    fs::create_directories(AArgs.OutDir, error);
    if (error) throw TToolError("cannot create " + AArgs.OutDir + ": " + error.message(), 1);
    if (AArgs.Command == "split") return;
    // One output per input, named after it: refused when two would share a name or one would
    // overwrite its own input.
    std::set<fs::path> names;
    for (const std::string& input : AInputs) {
      if (input == "-") throw TToolError("--out names a file per input: give the input files", 2);
      fs::path out = fs::path(AArgs.OutDir) / fs::path(input).filename();
      out.replace_extension(OutputExtension(AArgs));
      if (!names.insert(out).second)
        throw TToolError("two inputs would write " + out.string() + "; name them apart", 2);
      if (fs::equivalent(out, input, error))
        throw TToolError(out.string() + " would overwrite its input", 2);
      FOutputs.push_back(out);
    }
  }

  // Handles one event; false once the run stops (a message was refused).
  bool Handle(const TEvent& AEvent) {
    if (FStopped) return false;
    switch (AEvent.Kind) {
    case TEvent::TKind::Begin:
      Begin(AEvent.Input);
      break;
    case TEvent::TKind::End:
      End();
      break;
    case TEvent::TKind::Message:
      Result(*AEvent.Result);
      break;
    }
    return !FStopped;
  }

  int Code() const { return FCode; }

private:
  void Begin(std::size_t AInput) {
    if (FOutputs.empty()) return;
    FFile = std::make_unique<std::ofstream>(FOutputs[AInput], std::ios::binary | std::ios::trunc);
    if (!*FFile) Fail("cannot write " + FOutputs[AInput].string());
    FInput = AInput;
    FCount = 0;
  }

  void End() {
    if (FOutputs.empty()) return; // standard output: closed at the end of the run
    Close();
    FFile->close();
    if (!*FFile) Fail("cannot write " + FOutputs[FInput].string());
    FFile.reset();
  }

  void Result(const TResult& AResult) {
    if (AResult.Stop) {
      Flush();
      std::cerr << AResult.Err;
      FCode = AResult.Code;
      FStopped = true;
      return;
    }
    if (AResult.Code != 0 && FCode == 0) FCode = AResult.Code;
    if (FArgs.Command == "split" && !FArgs.OutDir.empty()) {
      const fs::path file = fs::path(FArgs.OutDir) / (std::to_string(++FSplit) + ".hl7");
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << AResult.Out;
      if (!out) Fail("cannot write " + file.string());
    } else if (FWrap && FCount == 0) {
      FHeld = AResult.Out; // wrapped only if another message follows
    } else {
      if (FWrap && FCount == 1) Out() << "<messages>\n" << FHeld;
      Out() << AResult.Out;
    }
    ++FCount;
    Flush(); // notes after the output of their message
    std::cerr << AResult.Err;
  }

public:
  // The end of the run: what is held is written.
  void Close() {
    if (FWrap && FCount == 1) Out() << FHeld;
    if (FWrap && FCount > 1) Out() << "</messages>\n";
    FHeld.clear();
    FCount = 0;
    Flush();
  }

private:
  std::ostream& Out() { return FFile ? *FFile : std::cout; }
  void Flush() {
    if (!FFile) std::cout.flush();
  }
  void Fail(const std::string& AMessage) {
    std::cerr << "hl7: " << AMessage << '\n';
    FCode = 1;
    FStopped = true;
  }

  const TArguments& FArgs;
  std::vector<fs::path> FOutputs;
  std::unique_ptr<std::ofstream> FFile;
  std::size_t FInput = 0;
  bool FWrap = false;
  std::string FHeld;
  std::size_t FCount = 0; // messages written to the current output
  std::size_t FSplit = 0; // files written by split
  int FCode = 0;
  bool FStopped = false;
};

// Reads the inputs message by message, one ahead (to tell whether an input holds several), and
// hands each message to AMessage(text, at) and each input's begin and end to AEvent. Stops when
// either returns false. A refused input becomes a stopping result.
template <class OnEvent, class OnMessage>
void ReadInputs(const TArguments& AArgs, const std::vector<std::string>& AInputs, OnEvent&& AEvent,
                OnMessage&& AMessage) {
  for (std::size_t i = 0; i < AInputs.size(); ++i) {
    if (!AEvent(TEvent{TEvent::TKind::Begin, i, {}})) return;
    std::size_t count = 0;
    try {
      TMessageStream stream(AInputs[i], AArgs.Common.From);
      std::ostringstream notes;
      // The message after the current one is read ahead; an error reading it is raised once the
      // current one is handled, so that the results before it are written.
      std::optional<TToolError> ahead;
      auto readAhead = [&](std::string& AText) {
        try {
          return stream.Next(AText, notes);
        } catch (const TToolError& e) {
          ahead = e;
          return false;
        }
      };
      std::string current, next;
      bool hasCurrent = stream.Next(current, notes);
      bool hasNext = hasCurrent && readAhead(next);
      if (!notes.str().empty()) std::cerr << notes.str();
      TMessageAt at;
      at.Many = hasNext;
      if (AInputs.size() > 1 && AArgs.OutDir.empty())
        at.Input = AInputs[i] == "-" ? "standard input" : AInputs[i];
      while (hasCurrent) {
        at.Number = ++count;
        if ((AArgs.Command == "set" || Selected(AArgs, at)) && !AMessage(current, at)) return;
        current.swap(next);
        hasCurrent = hasNext;
        if (hasCurrent) hasNext = readAhead(next);
      }
      if (ahead) throw *ahead;
    } catch (const TToolError& e) {
      TResult failed;
      failed.Err = "hl7: " + std::string(e.what()) + '\n';
      failed.Code = e.Code;
      failed.Stop = true;
      AEvent(TEvent{TEvent::TKind::Message, i, failed});
      return;
    }
    if (AArgs.Command == "set" && AArgs.Message > 0 && count < std::size_t(AArgs.Message)) {
      TResult missing;
      missing.Err = "hl7: no message " + std::to_string(AArgs.Message) + " in " +
                    (AInputs[i] == "-" ? "the input" : AInputs[i]) + " (it holds " +
                    std::to_string(count) + ")\n";
      missing.Code = 3;
      if (!AEvent(TEvent{TEvent::TKind::Message, i, missing})) return;
    }
    if (!AEvent(TEvent{TEvent::TKind::End, i, {}})) return;
  }
}

int RunHere(const TArguments& AArgs, const std::vector<std::string>& AInputs, TWriter& AWriter) {
  ReadInputs(
      AArgs, AInputs, [&](const TEvent& AEvent) { return AWriter.Handle(AEvent); },
      [&](const std::string& AText, const TMessageAt& AAt) {
        return AWriter.Handle(TEvent{TEvent::TKind::Message, 0, ProcessMessage(AArgs, AText, AAt)});
      });
  AWriter.Close();
  return AWriter.Code();
}

// This thread reads and sends the messages to the workers; a second one takes their results in
// order and writes them. The events between them are bounded, so memory stays constant.
int RunWithWorkers(const TArguments& AArgs, const std::vector<std::string>& AInputs,
                   TWriter& AWriter) {
  TWorkers workers(AArgs, AArgs.Jobs);
  std::mutex lock;
  std::condition_variable changed;
  std::deque<TEvent> events;
  bool done = false;
  std::atomic<bool> stopped = false;
  constexpr std::size_t kMaxEvents = 4096;

  std::thread writer([&] {
    std::size_t received = 0;
    for (;;) {
      TEvent event;
      {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return !events.empty() || done; });
        if (events.empty()) break;
        event = std::move(events.front());
        events.pop_front();
      }
      changed.notify_all();
      if (event.Kind == TEvent::TKind::Message && !event.Result)
        event.Result = workers.Receive(received++);
      if (!AWriter.Handle(event)) {
        stopped = true;
        workers.Abandon(); // workers blocked on results they cannot give end
        changed.notify_all();
        break;
      }
    }
  });
  auto push = [&](TEvent AEvent) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return events.size() < kMaxEvents || stopped; });
    if (stopped) return false;
    events.push_back(std::move(AEvent));
    changed.notify_all();
    return true;
  };
  std::size_t sent = 0;
  auto finish = [&] {
    workers.Finish();
    {
      std::lock_guard<std::mutex> guard(lock);
      done = true;
    }
    changed.notify_all();
    writer.join();
  };
  try {
    ReadInputs(
        AArgs, AInputs, [&](const TEvent& AEvent) { return push(AEvent); },
        [&](const std::string& AText, const TMessageAt& AAt) {
          if (stopped || !workers.Send(sent, AText, AAt)) return false;
          ++sent;
          return push(TEvent{TEvent::TKind::Message, 0, std::nullopt});
        });
  } catch (...) { // the writer thread ends before the error goes on
    finish();
    throw;
  }
  finish();
  if (!stopped) AWriter.Close();
  return AWriter.Code();
}

} // namespace

int RunMessages(const TArguments& AArgs, const std::vector<std::string>& AFiles) {
  const std::vector<std::string> inputs = Inputs(AFiles);
  TWriter writer(AArgs, inputs);
  if (AArgs.Jobs > 1) return RunWithWorkers(AArgs, inputs, writer);
  return RunHere(AArgs, inputs, writer);
}

} // namespace hl7tool
