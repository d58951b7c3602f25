// Fuzz entry point: the definition library (.VKL) reader, into a registry of its own; whatever
// the record reader accepts writes back to bytes that read as the same definitions.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7LibraryFile.h"
#include "value/vkErrors.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize) {
  const std::string bytes(reinterpret_cast<const char*>(AData), ASize);
  {
    vk::TVKHL7LibraryHelper registry;
    std::istringstream stream(bytes);
    try {
      registry.LoadFromStream(stream);
    } catch (const vk::EVKError&) {
      if (registry.DefinitionList().Count() != 0) __builtin_trap(); // half a library filed
    }
  }
  std::vector<vk::TVKHL7LibraryDefinition> definitions;
  try {
    definitions = vk::ReadLibrary(bytes);
  } catch (const vk::EVKError&) {
    return 0;
  }
  std::string written;
  try {
    written = vk::WriteLibrary(definitions);
  } catch (const vk::EVKError&) {
    return 0; // texts the writer refuses (not 7-bit ASCII)
  }
  if (vk::ReadLibrary(written) != definitions) __builtin_trap();
  return 0;
}
