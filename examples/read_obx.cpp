// Reads a message file in one call and prints each OBX-3 and OBX-5, in the order of the text.
// Usage: read_obx [FILE]   (default examples/data/oru_r01.hl7: run it from the repository root)
#include "engine/VKHL7Object.h"

#include <iostream>

int main(int argc, char** argv) {
  try {
    auto msg = vk::LoadMessage(argc > 1 ? argv[1] : "examples/data/oru_r01.hl7");
    for (vk::TVKHL7Object* obx : vk::FindAll(*msg, "OBX")) // HL7 paths from each segment
      std::cout << obx->GetString("OBX-3") << " = " << obx->GetString("OBX-5") << '\n';
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
}
