/*
 * Turns line-based text into lookup maps of element rules and code tables, and keeps one result
 * per version for the life of the process. The parser carries two cursors from line to line: the
 * rule list that element lines append to, and the code set that the following line fills. The
 * cached lookup reduces a version to a shipped one, loads its file under a lock and hands out
 * pointers to objects the cache owns.
 */
#include "engine/VKHL7ValidateData.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Read.h"
#include "engine/VKHL7Versions.h"
#include "value/vkErrors.h"
#include "value/vkFiles.h"

#include <charconv>
#include <memory>
#include <mutex>

namespace vk {
namespace {

// Runs of separators give no empty words. The words are views into ALine, so its text must outlive
// them.
std::vector<std::string_view> Words(std::string_view ALine, char ASeparator) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // With no separator left, end becomes the size and start the size plus one, which ends the loop.
  // For "a b" start goes 0, 2, 4.
  while (start <= ALine.size()) {
    const std::size_t end = std::min(ALine.find(ASeparator, start), ALine.size());
    if (end > start) words.push_back(ALine.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// A number, or AStar for "*", or 0 for "-"; -1 for anything else.
int Number(std::string_view AWord, int AStar = -1) {
  if (AWord == "-") return 0;
  if (AWord == "*") return AStar;
  int value = -1;
  auto [end, error] = std::from_chars(AWord.data(), AWord.data() + AWord.size(), value);
  // The whole word must be used up: "12x" stops at the x and gives -1.
  return error == std::errc() && end == AWord.data() + AWord.size() ? value : -1;
}

bool ParseUsage(std::string_view AWord, TVKHL7Usage& AUsage) {
  static constexpr std::pair<std::string_view, TVKHL7Usage> kUsages[] = {
      {"O", TVKHL7Usage::Optional},
      {"R", TVKHL7Usage::Required},
      {"C", TVKHL7Usage::Conditional},
      {"B", TVKHL7Usage::Withdrawn}};
  for (const auto& [word, usage] : kUsages)
    if (word == AWord) {
      AUsage = usage;
      return true;
    }
  return false;
}

} // namespace

TVKHL7ValidationData TVKHL7ValidationData::FromText(std::string_view AText,
                                                    std::string_view AName) {
  TVKHL7ValidationData data;
  std::vector<TVKHL7ElementRule>* rules = nullptr;
  std::set<std::string, std::less<>>* codes = nullptr;
  int lineNumber = 0;
  auto fail = [&] {
    throw EVKError(std::string(AName) + ": line " + std::to_string(lineNumber) +
                   " is not validation data");
  };
  for (std::string_view line : Words(AText, '\n')) {
    ++lineNumber;
    // This comes before the test for comments, so a line of codes may begin with '#'.
    if (codes) { // the codes of the table on the line before
      for (std::string_view code : Words(line, '\t')) codes->emplace(code);
      codes = nullptr;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> words = Words(line, ' ');
    if (words.size() == 2 && words[0] == "version") {
      data.FVersion = words[1];
    } else if (words.size() == 2 && (words[0] == "S" || words[0] == "D")) {
      // Map nodes stay where they are when others are added, so the pointer holds. A name that
      // appears again goes on with its existing list and numbering.
      rules = &(words[0] == "S" ? data.FSegments : data.FDataTypes)[std::string(words[1])];
    } else if (words.size() == 2 && words[0] == "T") {
      const int table = Number(words[1]);
      // Table 0 is refused because a rule uses 0 for having no table.
      if (table <= 0) fail();
      codes = &data.FTables[table];
      rules = nullptr;
    } else if (words.size() == 6 && rules) {
      TVKHL7ElementRule rule;
      rule.DataType = words[1];
      // Only in this column is "*" accepted; it becomes 0, no limit.
      rule.MaxRepetitions = Number(words[3], 0);
      rule.MaxLength = Number(words[4]);
      rule.Table = Number(words[5]);
      // Positions must run 1, 2, 3 without a gap, since the index in the list stands for the
      // position.
      if (Number(words[0]) != int(rules->size()) + 1 || !ParseUsage(words[2], rule.Usage) ||
          rule.MaxRepetitions < 0 || rule.MaxLength < 0 || rule.Table < 0)
        fail();
      rules->push_back(std::move(rule));
    } else {
      fail();
    }
  }
  if (data.FVersion.empty()) throw EVKError(std::string(AName) + ": no version line");
  return data;
}

TVKHL7ValidationData TVKHL7ValidationData::FromFile(const std::filesystem::path& AFile) {
  return TVKHL7ValidationData::FromText(ReadFileBytes(AFile), AFile.filename().string());
}

const std::vector<TVKHL7ElementRule>* TVKHL7ValidationData::Segment(std::string_view AId) const {
  auto found = FSegments.find(AId);
  return found == FSegments.end() ? nullptr : &found->second;
}

const std::vector<TVKHL7ElementRule>* TVKHL7ValidationData::DataType(std::string_view AName) const {
  auto found = FDataTypes.find(AName);
  return found == FDataTypes.end() ? nullptr : &found->second;
}

const std::set<std::string, std::less<>>* TVKHL7ValidationData::Table(int ANumber) const {
  auto found = FTables.find(ANumber);
  return found == FTables.end() ? nullptr : &found->second;
}

// The lock is held while loading, so a second thread waits instead of reading the file again. A
// missing file is remembered as null; when loading raises, nothing is stored and the next call
// tries again.
const TVKHL7ValidationData* ValidationData(std::string_view AVersion) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<TVKHL7ValidationData>, std::less<>> loaded;
  const std::string dotted = ShippedVersionFor(DottedVersion(DotlessVersion(AVersion)));
  std::lock_guard guard(lock);
  auto found = loaded.find(dotted);
  if (found != loaded.end()) return found->second.get();
  std::unique_ptr<TVKHL7ValidationData> data;
  const std::filesystem::path file = DataFolder() / "validation" / ("v" + dotted + ".txt");
  std::error_code error;
  if (std::filesystem::exists(file, error))
    data = std::make_unique<TVKHL7ValidationData>(TVKHL7ValidationData::FromFile(file));
  return loaded.emplace(dotted, std::move(data)).first->second.get();
}

} // namespace vk
