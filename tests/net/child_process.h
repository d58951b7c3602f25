// Programs a test starts: each is bounded in time and stopped by its own pid.
#pragma once

#include "value/vkFiles.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vk::test {

class TChild {
public:
  // Starts the program (found in PATH when it has no slash) with standard input from AStdin and
  // its output into files.
  TChild(const std::vector<std::string>& AArgs, const std::string& AStdout,
         const std::string& AStderr, const std::string& AStdin = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, AStdin.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, AStdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, AStderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (const std::string& arg : AArgs) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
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
  pid_t FPid = -1;
  bool FDone = false;
  int FCode = -1;
};

inline std::string ReadFile(const std::string& APath) { return ReadFileBytes(APath); }

} // namespace vk::test
