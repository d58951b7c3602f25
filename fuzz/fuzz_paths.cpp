// Fuzz entry point: path parsing with the read walk and the create walk. The first byte picks
// a message structure (fuzz/structures.txt); each further line is a path that is read, created,
// set and read again; then the message is written.
#include "engine/VKHL7Object.h"
#include "fuzz/FuzzSupport.h"
#include "value/vkErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize) {
  vk::fuzz::LoadShippedLibraries();
  std::string_view paths;
  const vk::fuzz::TStructure& structure = vk::fuzz::PickStructure(AData, ASize, paths);
  vk::TVKHL7Message message(structure.Name, structure.Version);
  try {
    for (int n = 0; n < 64 && !paths.empty(); ++n) {
      const std::size_t end = std::min(paths.find('\n'), paths.size());
      const std::string_view path = paths.substr(0, end);
      paths.remove_prefix(std::min(end + 1, paths.size()));
      static_cast<void>(message.TVKObject::GetValue(path));
      static_cast<void>(message.GetString(path));
      static_cast<void>(message.GetValue(path, true));
      message.SetString(path, "x");
      static_cast<void>(message.GetString(path));
    }
    static_cast<void>(message.GetAsHL7());
    static_cast<void>(message.GetAsXML());
  } catch (const vk::EVKError&) {
  }
  return 0;
}
