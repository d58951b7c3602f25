// Every non-empty leaf python-hl7 finds in the messages of the public corpus is at the same
// address in the library's tree: the HL7 path SEG(n)-F(r)-C-S gives the same text, escape
// sequences decoded on both sides.
#include "engine/VKHL7Object.h"
#include "tests/support/programs.h"
#include "value/vkFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace vk {
namespace {

namespace fs = std::filesystem;
const fs::path kSource = VK_SOURCE_DIR;

std::string ReadFile(const fs::path& APath) { return ReadFileBytes(APath); }

// What the script prints for one message; empty with AError set when it could not run.
std::string RunLeafScript(const fs::path& AMessage, std::string& AError) {
  const test::TProgramRun run =
      test::RunProgram({VK_PYTHON, (kSource / "tests" / "peers" / "python_hl7_leaves.py").string(),
                        AMessage.string()});
  if (run.Code != 0) AError = "python-hl7 failed on " + AMessage.string() + ":\n" + run.Err;
  return run.Out;
}

struct TLeaf {
  std::string Path; // SEG(n)-F(r)-C-S
  std::string Text;
};

std::vector<TLeaf> ParseLeaves(const std::string& AOutput) {
  std::vector<TLeaf> leaves;
  std::istringstream lines(AOutput);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream parts(line);
    for (std::string cell; std::getline(parts, cell, '\t');) cells.push_back(cell);
    if (cells.size() != 7) continue;
    leaves.push_back({cells[0] + "(" + cells[1] + ")-" + cells[2] + "(" + cells[3] + ")-" +
                          cells[4] + "-" + cells[5],
                      nlohmann::json::parse(cells[6]).get<std::string>()});
  }
  return leaves;
}

TEST(PythonHL7Peer, EveryLeafIsAtItsAddress) {
  int files = 0, leaves = 0, differences = 0;
  for (const auto& entry :
       fs::recursive_directory_iterator(kSource / "tests" / "data" / "corpus" / "er7")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".hl7") continue;
    std::string error;
    const std::string output = RunLeafScript(entry.path(), error);
    ASSERT_TRUE(error.empty()) << error;
    std::unique_ptr<TVKHL7Message> msg = ReadMessage(ReadFile(entry.path()));
    ++files;
    for (const TLeaf& leaf : ParseLeaves(output)) {
      ++leaves;
      const std::string ours = msg->GetString(leaf.Path);
      if (ours == leaf.Text) continue;
      ++differences;
      ADD_FAILURE() << entry.path().filename().string() << ": " << leaf.Path << ": python-hl7 \""
                    << leaf.Text << "\", ours \"" << ours << "\"";
    }
  }
  std::cout << "python-hl7 leaves: " << leaves << " in " << files << " messages, " << differences
            << " at another address\n";
  EXPECT_GT(files, 250);
  EXPECT_GT(leaves, 10000);
}

} // namespace
} // namespace vk
