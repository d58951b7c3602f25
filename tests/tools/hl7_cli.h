// Running the hl7 program from tests as a user runs it: arguments, standard input, standard
// output and error, exit code.
#pragma once

#include "tests/support/programs.h"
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

using TRun = vk::test::TProgramRun;

// A folder of this process for the files a test writes.
inline fs::path TempDir(const std::string& AName) {
  const fs::path dir =
      fs::temp_directory_path() / ("vk_hl7_" + AName + "_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// Runs hl7 with the arguments, AInput on standard input, and the shipped libraries of this
// checkout, wherever the build folder is.
inline TRun Hl7(const std::vector<std::string>& AArgs, const std::string& AInput = "") {
  std::vector<std::string> argv{HL7_PROGRAM};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  return vk::test::RunProgram(argv, AInput,
                              {{"VKHL7_DATA=" + (kSource / "data").string()}, {}, {}});
}

inline int Lines(const std::string& text) {
  return int(std::count(text.begin(), text.end(), '\n'));
}

} // namespace hl7test
