// The definitions the demonstration runs with, made ready as the program does it: the custom
// definitions registered first, then the shipped 2.2 and 2.4 libraries loaded.
#pragma once

#include "custom/VKHL7Custom.h"
#include "engine/VKHL7Definition.h"

#include <filesystem>
#include <string>

namespace vk::test {

inline void LoadDemoDefinitions() {
  static const bool loaded = [] {
    RegisterCustomDefinitions();
    const std::filesystem::path data = std::filesystem::path(VK_SOURCE_DIR) / "data";
    for (const char* version : {"22", "24"})
      HL7Library().LoadFromFile((data / ("VKHL7" + std::string(version) + "TRIAL.VKL")).string());
    return true;
  }();
  (void)loaded;
}

} // namespace vk::test
