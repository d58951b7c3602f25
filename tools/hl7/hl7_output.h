// Output side of the hl7 tool: the JSON document of a message, readable XML, the tree.
#pragma once

#include "engine/VKHL7Object.h"

#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hl7tool {

// {"<structure>": {...}}: groups, segments and composites as objects of their children,
// repetitions as arrays, values as strings. Groups and segments stand in the order of the text,
// segments the message holds with nothing in them included ("DSC": {}); fields, components and
// groups without content are left out. A segment the structure has no place for joins the array
// of its segment id in the group where it stood, in text order (a single item of that id becomes
// an array), so that no object holds a key twice.
std::string MessageToJSON(vk::TVKHL7Message& AMsg);
// One node in the same form: an object, an array, a string, or null for nothing.
std::string ValueToJSON(vk::TVKValue* AValue);
// JSON text for a string.
std::string JSONString(std::string_view AText);

// The XML of a message indented for a person to read (two spaces a level, LF line ends) with the
// elements that hold no text left out. AXML is what TVKHL7Message::GetAsXML writes.
std::string PrettyXML(std::string_view AXML);

// One line per node that holds something, in the order of the text: indented, its path, its kind,
// its definition name and, for a value, its text. Segments the message holds with nothing in
// them are listed; segments the structure has no place for stand where they stood.
void WriteTree(vk::TVKHL7Message& AMsg, std::ostream& AOut);

// Where each child group or segment of a group stands: the name of its item (or, for one the
// structure has no place for, its segment id), its element number in a list (1-based; 0 when the
// item holds a single node) and, when asked for, its definition name. The group walk tells none
// of them. Name views the pair's name: valid while the tree is not changed.
struct TPlace {
  std::string_view Name;
  int Element = 0;
  std::string TypeName;
};
using TPlaces = std::unordered_map<const vk::TVKValue*, TPlace>;
TPlaces ChildPlaces(const vk::TVKHL7Object& AGroup, bool ATypeNames);

} // namespace hl7tool
