// Test support: programs a test starts, without a shell. Each is bounded in time, stopped by its
// own pid, and reads and writes files of the test's own.
#pragma once

#include "value/vkFiles.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vk::test {

// What a program is started with beyond its arguments.
struct TProgramSetting {
  std::vector<std::string> SetEnv;   // NAME=VALUE, added to this process's environment
  std::vector<std::string> UnsetEnv; // names left out of it
  std::filesystem::path Folder;      // the working folder; empty: this process's
};

class TChild {
public:
  // Starts the program (found in PATH when it has no slash) with standard input from AStdin and
  // its output into files.
  TChild(const std::vector<std::string>& AArgs, const std::string& AStdout,
         const std::string& AStderr, const std::string& AStdin = "/dev/null",
         const TProgramSetting& ASetting = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, AStdin.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, AStdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, AStderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!ASetting.Folder.empty())
      posix_spawn_file_actions_addchdir_np(&actions, ASetting.Folder.c_str());
    std::vector<char*> argv;
    for (const std::string& arg : AArgs) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = Environment(ASetting);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TChild() {
    if (FPid > 0 && !FDone) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  bool Started() const { return FPid > 0; }
  void Signal(int ASignal) const {
    if (FPid > 0 && !FDone) ::kill(FPid, ASignal);
  }
  // The exit code, or -1 when it did not end in time (it is killed then) or ended by a signal.
  int Wait(std::chrono::milliseconds ATimeout = std::chrono::seconds(60)) {
    if (FPid <= 0) return -1;
    if (FDone) return FCode;
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    int status = 0;
    while (::waitpid(FPid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &status, 0);
        FDone = true;
        return FCode = -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FDone = true;
    return FCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  static std::vector<std::string> Environment(const TProgramSetting& ASetting) {
    std::vector<std::string> env;
    const auto named = [](const std::string& AEntry, const std::string& AName) {
      return AEntry.size() > AName.size() && AEntry.compare(0, AName.size(), AName) == 0 &&
             AEntry[AName.size()] == '=';
    };
    const auto dropped = [&](const std::string& AEntry) {
      for (const std::string& name : ASetting.UnsetEnv)
        if (named(AEntry, name)) return true;
      for (const std::string& entry : ASetting.SetEnv)
        if (named(AEntry, entry.substr(0, entry.find('=')))) return true;
      return false;
    };
    for (char** entry = environ; *entry; ++entry)
      if (!dropped(*entry)) env.emplace_back(*entry);
    env.insert(env.end(), ASetting.SetEnv.begin(), ASetting.SetEnv.end());
    return env;
  }

  pid_t FPid = -1;
  bool FDone = false;
  int FCode = -1;
};

struct TProgramRun {
  int Code = -1; // -1: killed after its time, or ended by a signal
  std::string Out, Err;
};

// Runs the program to its end (at most ATimeout) with AInput on standard input, and gives its
// exit code and output. The files it goes through are in a folder of this process.
inline TProgramRun RunProgram(const std::vector<std::string>& AArgs, const std::string& AInput = "",
                              const TProgramSetting& ASetting = {},
                              std::chrono::milliseconds ATimeout = std::chrono::seconds(120)) {
  static const std::filesystem::path folder = [] {
    const auto path =
        std::filesystem::temp_directory_path() / ("vk_programs_" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  WriteFileBytes(folder / "in", AInput);
  TChild child(AArgs, (folder / "out").string(), (folder / "err").string(),
               (folder / "in").string(), ASetting);
  TProgramRun run;
  if (!child.Started()) {
    run.Err = "cannot start " + AArgs.front();
    return run;
  }
  run.Code = child.Wait(ATimeout);
  run.Out = ReadFileBytes(folder / "out");
  run.Err = ReadFileBytes(folder / "err");
  return run;
}

} // namespace vk::test
