// Fuzz entry point: the XML reader, with the shipped libraries loaded, reading into the message
// structure the first input byte picks (fuzz/structures.txt); the rest is the XML text. What
// the read holds is then built and split (Findings).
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
    // The read leaves most segments' lines to be built when first needed: build and split them
    // all, as a walk or a write would.
    static_cast<void>(message.Findings());
  } catch (const vk::EVKError&) {
  }
  return 0;
}
