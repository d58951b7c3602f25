// Fuzz entry point: the ER7 reader, with the shipped libraries loaded, reading into the message
// structure the first input byte picks (fuzz/structures.txt); the rest is the ER7 text. Every
// segment of a text read is split too.
#include "engine/VKHL7Object.h"
#include "fuzz/FuzzSupport.h"
#include "value/vkErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize) {
  vk::fuzz::LoadShippedLibraries();
  std::string_view text;
  const vk::fuzz::TStructure& structure = vk::fuzz::PickStructure(AData, ASize, text);
  vk::TVKHL7Message message(structure.Name, structure.Version);
  try {
    message.SetAsHL7(text);
  } catch (const vk::EVKError&) {
    // A refused text is an expected outcome; anything else escapes and is a finding.
    return 0;
  }
  // The read kept each segment as its line; splitting them all (as the findings do) raises
  // nothing: the read checked the limits already.
  static_cast<void>(message.Findings());
  return 0;
}
