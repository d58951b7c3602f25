// What the fuzz entry points share: the shipped libraries loaded once, and the structure an
// input byte picks from fuzz/structures.txt.
#pragma once

#include "engine/VKHL7Definition.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vk::fuzz {

struct TStructure {
  std::string Name;
  std::string Version; // dotless
};

// Loads every library under data/ into the registry (once per process).
inline void LoadShippedLibraries() {
  static const bool loaded = [] {
    for (const auto& entry : std::filesystem::directory_iterator(VK_SOURCE_DIR "/data"))
      if (entry.path().extension() == ".VKL") HL7Library().LoadFromFile(entry.path().string());
    return true;
  }();
  static_cast<void>(loaded);
}

// The lines of fuzz/structures.txt; aborts when there are none, since every input would then
// test nothing.
inline const std::vector<TStructure>& Structures() {
  static const std::vector<TStructure> structures = [] {
    std::vector<TStructure> list;
    std::ifstream in(VK_SOURCE_DIR "/fuzz/structures.txt");
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t blank = line.find(' ');
      list.push_back({line.substr(0, blank), DotlessVersion(line.substr(blank + 1))});
    }
    if (list.empty()) std::abort();
    return list;
  }();
  return structures;
}

// The structure the first byte of an input picks; ATail receives the rest of the input.
inline const TStructure& PickStructure(const uint8_t* AData, std::size_t ASize,
                                       std::string_view& ATail) {
  const std::vector<TStructure>& structures = Structures();
  ATail = std::string_view(reinterpret_cast<const char*>(AData), ASize).substr(ASize ? 1 : 0);
  return structures[ASize ? AData[0] % structures.size() : 0];
}

} // namespace vk::fuzz
