// Fuzz entry point: the XML reader, with the shipped libraries loaded, reading into the message
// structure the first input byte picks (fuzz/structures.txt); the rest is the XML text. The
// segments read are then split (Findings), as a walk or a write would split them.
#include "engine/VKHL7Object.h"
#include "fuzz/FuzzSupport.h"
#include "value/vkErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize) {
  vk::fuzz::LoadShippedLibraries();
  std::string_view text;
  const vk::fuzz::TStructure& structure = vk::fuzz::PickStructure(AData, ASize, text);
  vk::TVKHL7Message message(structure.Name, structure.Version);
  try {
    message.SetAsXML(text);
    // The read keeps each segment as the ER7 line it stands for: split them all.
    static_cast<void>(message.Findings());
  } catch (const vk::EVKError&) {
  }
  return 0;
}
