// The hl7 tool on archives: `hl7 get PID-5` and `hl7 convert --to json` over files of 20 MB and
// 200 MB of messages of every shipped version the corpus has (tests/data/corpus/er7), next to the
// library's own read and write of the same messages in this process, and with --jobs 2.
//
// The input files are made at run time in the temporary folder from the corpus messages the
// library reads, and removed at the end. Counters: bytes_per_second of input; peak_rss_MB, the
// peak resident memory of the tool process (with --jobs, of the largest of its processes), and
// all_processes_MB, the peaks of the tool and its workers added;
// vs_library, the tool's time over the library's for the same file (the library benchmark of
// that size runs first). Every run checks its output: get gives the PID-5 the library reads, one
// line per message in order; convert gives one JSON document a line per message.
#include "engine/VKHL7Object.h"
#include "value/vkFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kSource = VK_SOURCE_DIR;

std::string ReadFile(const fs::path& APath) { return vk::ReadFileBytes(APath); }

// The corpus messages the library reads, each with CR line ends, and the PID-5 line `get` gives.
struct TSample {
  std::string Text;
  std::string PID5;
};

std::string PID5Line(vk::TVKHL7Message& AMsg) {
  std::string text = vk::ElementText(vk::FindElement(AMsg, "PID-5"), AMsg);
  std::replace(text.begin(), text.end(), AMsg.GetSegmentSeparator(), '\n');
  return text + '\n';
}

const std::vector<TSample>& Samples() {
  static const std::vector<TSample> samples = [] {
    std::vector<TSample> found;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "tests/data/corpus/er7"))
      if (entry.is_regular_file() && entry.path().extension() == ".hl7" &&
          entry.path().parent_path().filename() != "none")
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    vk::SetDataFolder(kSource / "data");
    for (const fs::path& file : files) {
      std::string text = ReadFile(file);
      std::string lines;
      for (std::size_t pos = 0; pos < text.size();) {
        std::size_t stop = text.find_first_of("\r\n", pos);
        if (stop == std::string::npos) stop = text.size();
        if (stop > pos) (lines += text.substr(pos, stop - pos)) += '\r';
        pos = stop + 1;
      }
      if (vk::SplitMessages(lines).size() != 1) continue;
      try {
        vk::TVKHL7MessageInfo info;
        vk::ReadMessageInfo(lines, info);
        vk::CheckEncodingCharacters(info); // the tool refuses what this refuses
        auto msg = vk::ReadMessage(lines);
        if (!vk::FindElement(*msg, "PID-5")) continue; // get would exit 3 for it
        found.push_back({lines, PID5Line(*msg)});
      } catch (const std::exception&) {
        // not a message the tool reads: left out
      }
    }
    return found;
  }();
  return samples;
}

// The input file of about AMegabytes MB, made once; its messages are the samples in turn.
struct TInput {
  fs::path File;
  std::size_t Bytes = 0;
  std::size_t Messages = 0;
};

fs::path Folder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / ("vk_bench_tool_" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
  }();
  return folder;
}

const TInput& Input(int AMegabytes) {
  static std::map<int, TInput> inputs;
  TInput& input = inputs[AMegabytes];
  if (input.Bytes > 0) return input;
  input.File = Folder() / (std::to_string(AMegabytes) + "mb.hl7");
  std::ofstream out(input.File, std::ios::binary | std::ios::trunc);
  const std::vector<TSample>& samples = Samples();
  while (input.Bytes < std::size_t(AMegabytes) << 20) {
    const std::string& text = samples[input.Messages % samples.size()].Text;
    out << text;
    input.Bytes += text.size();
    ++input.Messages;
  }
  return input;
}

// Seconds the library took for each size, for the tool's ratio.
std::map<int, double>& LibrarySeconds() {
  static std::map<int, double> seconds;
  return seconds;
}

struct TToolRun {
  int Status = -1;
  double Seconds = 0;
  long PeakKB = 0;      // of the largest process
  long PeakTotalKB = 0; // of the tool and its workers, each at its own peak
};

// The peak resident memory (VmHWM) of a running process in KB, 0 once it is gone. Read from
// /proc while it runs: the rusage of a spawned child counts the memory of this process it was
// spawned from.
long PeakKB(pid_t APid) {
  std::ifstream in("/proc/" + std::to_string(APid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The processes APid started (the --jobs workers).
std::vector<pid_t> Children(pid_t APid) {
  std::ifstream in("/proc/" + std::to_string(APid) + "/task/" + std::to_string(APid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

// Runs hl7 with AArgs, standard output to AOut, and measures it.
TToolRun RunTool(const std::vector<std::string>& AArgs, const fs::path& AOut) {
  std::vector<std::string> args = {HL7_PROGRAM};
  args.insert(args.end(), AArgs.begin(), AArgs.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, AOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string data = "VKHL7_DATA=" + (kSource / "data").string();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("VKHL7_DATA=", 0) != 0) env.push_back(*e);
  env.push_back(const_cast<char*>(data.c_str()));
  env.push_back(nullptr);
  TToolRun run;
  std::map<pid_t, long> peaks;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
    // Polled every 2 ms; the high-water mark keeps what happened between two looks.
    while (waitpid(pid, &run.Status, WNOHANG) == 0) {
      for (pid_t process : Children(pid))
        peaks[process] = std::max(peaks[process], PeakKB(process));
      peaks[pid] = std::max(peaks[pid], PeakKB(pid));
      usleep(2000);
    }
  }
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& [process, peak] : peaks) {
    run.PeakKB = std::max(run.PeakKB, peak);
    run.PeakTotalKB += peak;
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// The library in this process: each message read into its structure (header, library of its
// version, read), its PID-5 read, and written back as ER7.
void BM_LibraryReadWrite(benchmark::State& state) {
  const TInput& input = Input(int(state.range(0)));
  const std::string text = ReadFile(input.File);
  const std::vector<std::string_view> messages = vk::SplitMessages(text);
  std::size_t written = 0, matched = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    written = matched = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      auto msg = vk::ReadMessage(messages[i]);
      matched += PID5Line(*msg) == Samples()[i % Samples().size()].PID5;
      written += msg->GetAsHL7().size();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    LibrarySeconds()[int(state.range(0))] = seconds;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.Bytes));
  state.counters["messages"] = double(messages.size());
  if (matched != messages.size() || written == 0)
    state.SkipWithError("the library did not read every PID-5 it should");
}

// The tool over the file: AArgs then the file, output checked by ACheck.
template <class Check>
void ToolBench(benchmark::State& state, const std::vector<std::string>& AArgs, Check&& ACheck) {
  const TInput& input = Input(int(state.range(0)));
  const fs::path out = Folder() / "out";
  std::vector<std::string> args = AArgs;
  args.push_back(input.File.string());
  TToolRun run;
  for (auto _ : state) {
    run = RunTool(args, out);
    state.SetIterationTime(run.Seconds);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.Bytes));
  state.counters["peak_rss_MB"] = double(run.PeakKB) / 1024.0;
  state.counters["all_processes_MB"] = double(run.PeakTotalKB) / 1024.0;
  if (auto library = LibrarySeconds().find(int(state.range(0))); library != LibrarySeconds().end())
    state.counters["vs_library"] = run.Seconds / library->second;
  if (!WIFEXITED(run.Status) || WEXITSTATUS(run.Status) != 0)
    return state.SkipWithError("the tool did not exit 0");
  if (std::string error = ACheck(input, out); !error.empty()) state.SkipWithError(error.c_str());
  fs::remove(out);
}

// get's output: the PID-5 of each message, in order.
std::string CheckGet(const TInput& AInput, const fs::path& AOut) {
  std::ifstream in(AOut, std::ios::binary);
  std::string expected, line;
  for (std::size_t i = 0; i < AInput.Messages; ++i) {
    expected = Samples()[i % Samples().size()].PID5;
    std::string got;
    for (std::size_t lines = std::count(expected.begin(), expected.end(), '\n'); lines > 0;
         --lines) {
      if (!std::getline(in, line)) return "get gave fewer lines than the messages";
      got += line + '\n';
    }
    if (got != expected) return "get gave another PID-5 for message " + std::to_string(i + 1);
  }
  if (std::getline(in, line)) return "get gave more lines than the messages";
  return {};
}

// convert --to json's output: one JSON object a line per message.
std::string CheckJSON(const TInput& AInput, const fs::path& AOut) {
  std::ifstream in(AOut, std::ios::binary);
  std::string line;
  std::size_t documents = 0;
  while (std::getline(in, line)) {
    if (line.rfind("{\"", 0) != 0 || line.back() != '}') return "a line is no JSON object";
    ++documents;
  }
  return documents == AInput.Messages ? std::string() : "not one JSON document per message";
}

void BM_ToolGet(benchmark::State& state) { ToolBench(state, {"get", "PID-5"}, CheckGet); }
void BM_ToolConvertJSON(benchmark::State& state) {
  ToolBench(state, {"convert", "--to", "json"}, CheckJSON);
}
void BM_ToolGetJobs2(benchmark::State& state) {
  ToolBench(state, {"get", "--jobs", "2", "PID-5"}, CheckGet);
}
void BM_ToolConvertJSONJobs2(benchmark::State& state) {
  ToolBench(state, {"convert", "--jobs", "2", "--to", "json"}, CheckJSON);
}

// Each size: the library first, then the tool, one timed run each (a run of the 200 MB file
// takes seconds).
#define VK_TOOL_BENCH(name)                                                                        \
  BENCHMARK(name)->Arg(20)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
VK_TOOL_BENCH(BM_LibraryReadWrite);
VK_TOOL_BENCH(BM_ToolGet);
VK_TOOL_BENCH(BM_ToolConvertJSON);
VK_TOOL_BENCH(BM_ToolGetJobs2);
VK_TOOL_BENCH(BM_ToolConvertJSONJobs2);

// Removes the generated inputs when the program ends.
struct TCleanup {
  ~TCleanup() {
    std::error_code error;
    fs::remove_all(fs::temp_directory_path() / ("vk_bench_tool_" + std::to_string(getpid())),
                   error);
  }
} GCleanup;

} // namespace
