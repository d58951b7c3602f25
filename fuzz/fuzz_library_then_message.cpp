// Fuzz entry point: a fuzzed definition library, then a message read with it. Input: the
// library's length in two bytes (little endian), the library, one byte choosing ER7 (even) or
// XML (odd), and the message text. The message structure is the library's first message
// definition. The registry is cleared before each input, so inputs do not influence each other.
#include "engine/VKHL7Object.h"
#include "value/vkErrors.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize) {
  if (ASize < 3) return 0;
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);
  const std::size_t length = std::min<std::size_t>(AData[0] | (AData[1] << 8), ASize - 2);
  std::string_view rest = input.substr(2 + length);
  const bool xml = !rest.empty() && (rest[0] & 1);
  if (!rest.empty()) rest.remove_prefix(1);

  vk::TVKHL7LibraryHelper& registry = vk::HL7Library();
  registry.Clear();
  try {
    std::istringstream library{std::string(input.substr(2, length))};
    registry.LoadFromStream(library);
  } catch (const vk::EVKError&) {
    return 0;
  }
  vk::TVKHL7Definition* structure = nullptr;
  for (int i = 0; i < registry.DefinitionList().Count() && !structure; ++i)
    if (registry.DefinitionList().GetObjects(i)->GetDefType() == 'M')
      structure = registry.DefinitionList().GetObjects(i);
  if (!structure) return 0;
  try {
    vk::TVKHL7Message message(structure->GetName(), structure->GetVersion());
    if (xml)
      message.SetAsXML(rest);
    else
      message.SetAsHL7(rest);
    static_cast<void>(message.GetAsHL7());
  } catch (const vk::EVKError&) {
  }
  return 0;
}
