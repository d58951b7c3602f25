/*
 * Turns the findings on one message into text or JSON and an error count. WriteValidation refuses
 * an unknown level first, takes the profile from a process-wide cache, lets vk::Validate gather
 * the findings and counts the errors before writing, because the JSON document opens with the
 * counts. ProcessMessage turns a count above zero into exit code 4.
 */
#include "tools/hl7/hl7_check.h"

#include "engine/VKHL7Profile.h"
#include "tools/hl7/hl7_input.h"
#include "tools/hl7/hl7_output.h"

#include <map>
#include <memory>

namespace hl7tool {
namespace {

// The profiles read so far, by file name.
const vk::TVKHL7Profile& Profile(const std::string& AFile) {
  // Lives until the process ends, so the pointer that WriteValidation puts in its options stays
  // valid.
  static std::map<std::string, std::unique_ptr<vk::TVKHL7Profile>> profiles;
  auto found = profiles.find(AFile);
  if (found != profiles.end()) return *found->second;
  try {
    // Stored only after a successful read: a file that fails leaves no entry, and a later call
    // tries it again.
    auto profile = std::make_unique<vk::TVKHL7Profile>(vk::TVKHL7Profile::FromFile(AFile));
    return *profiles.emplace(AFile, std::move(profile)).first->second;
  } catch (const vk::EVKError& e) {
    throw TToolError("profile " + AFile + ": " + e.what(), 1);
  }
}

} // namespace

void CheckLevel(const std::string& ALevel) {
  if (ALevel != "structure" && ALevel != "standard")
    throw TToolError("--level takes structure or standard, not \"" + ALevel + "\"", 2);
}

int WriteValidation(const vk::TVKHL7Message& AMsg, const TCheckOptions& AOptions,
                    std::ostream& AOut) {
  // Must come before the mapping below, which would take any unknown level for standard.
  CheckLevel(AOptions.Level);
  vk::TVKHL7ValidateOptions options;
  options.Level = AOptions.Level == "structure" ? vk::TVKHL7CheckLevel::Structure
                                                : vk::TVKHL7CheckLevel::Standard;
  if (!AOptions.Profile.empty()) options.Profile = &Profile(AOptions.Profile);
  const std::vector<vk::TVKHL7CheckFinding> findings = vk::Validate(AMsg, options);
  int errors = 0;
  for (const vk::TVKHL7CheckFinding& finding : findings)
    errors += finding.Severity == vk::TVKHL7Severity::Error;
  if (!AOptions.JSON) {
    for (const vk::TVKHL7CheckFinding& finding : findings)
      AOut << vk::SeverityName(finding.Severity) << ": " << finding.ToString() << '\n';
    return errors;
  }
  // Whatever is not an error counts as a warning: 5 findings with 2 errors give 3 warnings.
  std::string out = "{\"errors\":" + std::to_string(errors) +
                    ",\"warnings\":" + std::to_string(int(findings.size()) - errors) +
                    ",\"findings\":[";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const vk::TVKHL7CheckFinding& finding = findings[i];
    // The comma goes before every finding but the first, so none trails at the end.
    out += i ? ",{" : "{";
    out += "\"severity\":" + JSONString(vk::SeverityName(finding.Severity));
    out += ",\"line\":" + std::to_string(finding.Line);
    out += ",\"address\":" + JSONString(finding.Address);
    out += ",\"kind\":" + JSONString(finding.Kind);
    out += ",\"text\":" + JSONString(finding.Text) + "}";
  }
  AOut << out << "]}\n";
  return errors;
}

} // namespace hl7tool
