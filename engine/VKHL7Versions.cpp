/*
 * Matches version strings against a fixed list of shipped versions and looks up event structures
 * and file names by the match. The file name and event lookups take only an exact dotted or
 * dotless name and answer empty otherwise, while ShippedVersionFor falls back to a neighbouring
 * version and always returns one. A caller with a version as found in a message therefore goes
 * through ShippedVersionFor first.
 */
#include "engine/VKHL7Versions.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7EventMaps.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vk {
namespace {

// Must stay in ascending order: ShippedVersionFor takes the first as the oldest, the last as the
// newest, and keeps the last match of its loop.
constexpr std::string_view kShipped[] = {"2.1", "2.2", "2.3",   "2.3.1", "2.4",   "2.5",  "2.5.1",
                                         "2.6", "2.7", "2.7.1", "2.8",   "2.8.1", "2.8.2"};

char Upper(char ACh) { return ACh >= 'a' && ACh <= 'z' ? char(ACh - 'a' + 'A') : ACh; }

bool IsDigit(char ACh) { return ACh >= '0' && ACh <= '9'; }

// The shipped version whose dotted or dotless form is AVersion; empty when none is.
std::string_view ShippedNamed(std::string_view AVersion) {
  for (std::string_view shipped : kShipped)
    if (shipped == AVersion || DotlessVersion(shipped) == AVersion) return shipped;
  return {};
}

// The numbers of a version's leading "digits(.digits)*", blanks around it ignored; empty when it
// does not start with a digit. A number too large for 32 bits stays at the largest.
std::vector<std::uint32_t> VersionNumbers(std::string_view AVersion) {
  std::size_t at = 0;
  while (at < AVersion.size() && (AVersion[at] == ' ' || AVersion[at] == '\t')) ++at;
  std::vector<std::uint32_t> numbers;
  while (at < AVersion.size() && IsDigit(AVersion[at])) {
    std::uint64_t number = 0;
    // Capping after each digit keeps the next multiplication by ten within 64 bits, however long
    // the number is.
    for (; at < AVersion.size() && IsDigit(AVersion[at]); ++at)
      number = std::min<std::uint64_t>(number * 10 + std::uint64_t(AVersion[at] - '0'), UINT32_MAX);
    numbers.push_back(std::uint32_t(number));
    // A dot counts only with a digit after it, so "2.3.1-LOCAL" gives 2, 3, 1 and "2." gives 2.
    if (at + 1 < AVersion.size() && AVersion[at] == '.' && IsDigit(AVersion[at + 1]))
      ++at;
    else
      break;
  }
  return numbers;
}

} // namespace

std::span<const std::string_view> ShippedVersions() { return kShipped; }

std::string ShippedVersionFor(std::string_view AVersion) {
  std::size_t first = AVersion.find_first_not_of(" \t");
  std::size_t last = AVersion.find_last_not_of(" \t");
  if (first != std::string_view::npos) {
    // Exact names go first because a dotless "251" would otherwise read as the single number 251,
    // above every shipped version.
    std::string_view exact = ShippedNamed(AVersion.substr(first, last - first + 1));
    if (!exact.empty()) return std::string(exact);
  }
  const std::vector<std::uint32_t> wanted = VersionNumbers(AVersion);
  if (wanted.empty()) return std::string(kShipped[std::size(kShipped) - 1]);
  // The last shipped version not above the one wanted; std::vector compares like versions do
  // ("2.8" below "2.8.1", "2.9" below "2.10").
  std::string_view found = kShipped[0];
  // For "2.5.3", 2.5.1 is the last one not above it and 2.6 is; for "2.0" none matches and the
  // oldest stays.
  for (std::string_view shipped : kShipped)
    if (VersionNumbers(shipped) <= wanted) found = shipped;
  return std::string(found);
}

std::string LibraryFileName(std::string_view AVersion) {
  std::string_view shipped = ShippedNamed(AVersion);
  if (shipped.empty()) return {};
  return "VKHL7" + DotlessVersion(shipped) + "TRIAL.VKL";
}

std::string_view EventStructure(std::string_view AVersion, std::string_view AMessageCode,
                                std::string_view ATrigger) {
  if (AMessageCode.empty() || ATrigger.empty()) return {};
  std::string_view version = ShippedNamed(AVersion);
  if (version.empty()) return {};
  std::string event;
  event.reserve(AMessageCode.size() + 1 + ATrigger.size());
  for (char ch : AMessageCode) event.push_back(Upper(ch));
  event.push_back('_');
  for (char ch : ATrigger) event.push_back(Upper(ch));
  for (const TVKHL7EventMap& map : EventMaps()) {
    if (map.Version != version) continue;
    // The binary search needs each map's entries sorted by Event in plain string order, with upper
    // case keys; an entry out of order could be missed.
    auto found = std::lower_bound(map.Entries.begin(), map.Entries.end(), event,
                                  [](const TVKHL7EventMapEntry& AEntry, const std::string& AEvent) {
                                    return AEntry.Event < AEvent;
                                  });
    // lower_bound gives the first entry not below the event, which may be a different one.
    if (found != map.Entries.end() && found->Event == event) return found->Structure;
    return {};
  }
  return {};
}

} // namespace vk
