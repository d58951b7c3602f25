// Definitions registered for the engine tests, from text in the form of
// docs/definition-text-format.md: the v2.2 data types, segments, groups and messages of ADT^A01
// and ORU^R01 (tests/data/definitions/engine-v2.2.txt), and the small tables tests register
// themselves.
#include "tests/engine/test_definitions.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7LibraryFile.h"
#include "value/vkFiles.h"

#include <memory>
#include <string>
#include <vector>

namespace vk::test {
namespace {

void Register(const std::vector<TVKHL7LibraryDefinition>& ADefinitions, std::string_view AVersion,
              std::string_view AVendor) {
  for (const TVKHL7LibraryDefinition& entry : ADefinitions) {
    if (HL7Library().Exists(entry.Name, AVersion, AVendor)) continue;
    auto definition = std::make_unique<TVKHL7Definition>(entry.Name, AVersion, AVendor, entry.Kind);
    for (const TVKHL7LibraryItem& item : entry.Items)
      definition->Add(item.Name, item.TypeName, item.Min, item.Max, AVendor);
    HL7Library().AddType(std::move(definition));
  }
}

} // namespace

void RegisterDefinitions(std::string_view AText, std::string_view AVersion,
                         std::string_view AVendor) {
  Register(ParseDefinitionText("version " + std::string(AVersion) + "\n" + std::string(AText)),
           AVersion, AVendor);
}

void RegisterV22Definitions() {
  static const std::vector<TVKHL7LibraryDefinition> definitions = ParseDefinitionText(
      ReadFileBytes(std::string(VK_SOURCE_DIR) + "/tests/data/definitions/engine-v2.2.txt"));
  Register(definitions, "22", "");
}

} // namespace vk::test
