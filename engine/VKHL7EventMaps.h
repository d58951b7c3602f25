// The trigger-event maps of the shipped versions, as generated into VKHL7EventMaps.cpp from
// data/events by tools/generate-event-maps.cmake. Internal to the engine: use EventStructure()
// of VKHL7Versions.h.
#pragma once

#include <span>
#include <string_view>

namespace vk {

// One line of a map: an event ("ADT_A04", upper case) and the structure of its messages.
struct TVKHL7EventMapEntry {
  std::string_view Event;
  std::string_view Structure;
};

// The map of one version (dotted), its entries sorted by event.
struct TVKHL7EventMap {
  std::string_view Version;
  std::span<const TVKHL7EventMapEntry> Entries;
};

// Every map, versions oldest first.
std::span<const TVKHL7EventMap> EventMaps();

} // namespace vk
