// Fuzz entry point: the JSON text reader of the value model; the text of what it read reads
// again without harm.
#include "value/vkErrors.h"
#include "value/vkObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize) {
  const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
  vk::TVKObject object;
  try {
    object.SetAsJSON(text);
  } catch (const vk::EVKError&) {
  }
  vk::TVKObject again;
  try {
    again.SetAsJSON(object.GetAsJSON());
  } catch (const vk::EVKError&) {
  }
  return 0;
}
