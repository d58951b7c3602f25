// The check over every ER7 message of the corpus: the error findings are exactly those reviewed
// in corpus-errors.txt (each a fault of its sample against the version it names; see
// docs/validation.md), and the findings per kind and severity are printed.
#include "engine/VKHL7Read.h"
#include "engine/VKHL7Validate.h"
#include "value/vkFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

namespace {

using namespace vk;
namespace fs = std::filesystem;

const fs::path kSource(VK_SOURCE_DIR);

TEST(ValidateCorpus, ErrorsAreTheReviewedOnes) {
  SetDataFolder(kSource / "data");
  const fs::path root = kSource / "tests" / "data" / "corpus" / "er7";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 200u);

  std::map<std::string, int> counts; // "kind severity"
  std::vector<std::string> errors;
  for (const fs::path& file : files) {
    const auto msg = ReadMessage(ReadFileBytes(file));
    for (const TVKHL7CheckFinding& f : Validate(*msg)) {
      ++counts[f.Kind + " " + std::string(SeverityName(f.Severity))];
      if (f.Severity == TVKHL7Severity::Error)
        errors.push_back(fs::relative(file, root).generic_string() + "\t" + std::to_string(f.Line) +
                         "\t" + f.Address + "\t" + f.Kind);
    }
  }
  std::cout << files.size() << " messages\n";
  for (const auto& [kind, count] : counts) std::cout << kind << "\t" << count << '\n';

  std::istringstream reviewed(
      ReadFileBytes(kSource / "tests" / "validation" / "corpus-errors.txt"));
  std::vector<std::string> expected;
  for (std::string line; std::getline(reviewed, line);)
    if (!line.empty() && line[0] != '#') expected.push_back(line);
  std::sort(errors.begin(), errors.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(errors, expected);
  SetDataFolder({});
}

} // namespace
