// Test support: the shipped definition libraries of the source tree, loaded by version.
#pragma once

#include "engine/VKHL7Object.h"

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace vk::test {

// Loads data/VKHL7<version>TRIAL.VKL of the source tree for each version ("2.4" or "24"), unless
// the registry holds that version's MSH already (a library loaded earlier in the process).
inline void LoadShippedLibraries(std::initializer_list<std::string_view> AVersions) {
  for (std::string_view version : AVersions)
    if (!HL7Library().Exists("MSH", DotlessVersion(version), ""))
      HL7Library().LoadFromFile(
          (std::filesystem::path(VK_SOURCE_DIR) / "data" / LibraryFileName(version)).string());
}

} // namespace vk::test
