// Fuzz entry point: the definition text reader; what it accepts prints as text that reads as the
// same definitions.
#include "engine/VKHL7LibraryFile.h"
#include "value/vkErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize) {
  const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
  std::vector<vk::TVKHL7LibraryDefinition> definitions;
  try {
    definitions = vk::ParseDefinitionText(text);
  } catch (const vk::EVKError&) {
    return 0;
  }
  if (vk::ParseDefinitionText(vk::DefinitionText(definitions)) != definitions) __builtin_trap();
  return 0;
}
