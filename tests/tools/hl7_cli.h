// Running the hl7 program from tests as a user runs it: arguments, standard input, standard
// output and error, exit code.
#pragma once

#include "value/vkFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hl7test {

namespace fs = std::filesystem;
inline const fs::path kSource = VK_SOURCE_DIR;
inline const fs::path kCorpus = kSource / "tests" / "data" / "corpus";

inline std::string ReadFile(const fs::path& path) { return vk::ReadFileBytes(path); }

struct TRun {
  int Code = -1;
  std::string Out, Err;
};

inline std::string Quote(const std::string& arg) {
  std::string out = "'";
  for (char ch : arg) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// A folder of this process for the files a test writes.
inline fs::path TempDir(const std::string& AName) {
  const fs::path dir =
      fs::temp_directory_path() / ("vk_hl7_" + AName + "_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// Runs hl7 with the arguments, AInput on standard input.
inline TRun Hl7(const std::vector<std::string>& AArgs, const std::string& AInput = "") {
  static const fs::path dir = TempDir("cli");
  std::ofstream(dir / "in", std::ios::binary) << AInput;
  // The shipped libraries of this checkout, wherever the build folder is.
  std::string command =
      "VKHL7_DATA=" + Quote((kSource / "data").string()) + " " + Quote(HL7_PROGRAM);
  for (const std::string& arg : AArgs) command += " " + Quote(arg);
  command += " < " + Quote((dir / "in").string()) + " > " + Quote((dir / "out").string()) + " 2> " +
             Quote((dir / "err").string());
  const int status = std::system(command.c_str());
  TRun run;
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Out = ReadFile(dir / "out");
  run.Err = ReadFile(dir / "err");
  return run;
}

inline int Lines(const std::string& text) {
  return int(std::count(text.begin(), text.end(), '\n'));
}

} // namespace hl7test
