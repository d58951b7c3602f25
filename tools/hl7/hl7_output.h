// Output side of the hl7 tool: the JSON document of a message, the readable tree, the report of
// the check and the listing of definitions.
#pragma once

#include "engine/VKHL7Object.h"

#include <ostream>
#include <string>

namespace hl7tool {

// {"<structure>": {...}}: groups, segments and composites as objects of their children,
// repetitions as arrays, values as strings; elements without content are left out.
std::string MessageToJSON(vk::TVKHL7Message& AMsg);
// One node in the same form: an object, an array, a string, or null for nothing.
std::string ValueToJSON(vk::TVKValue* AValue);

// One line per node that holds something: indented, its path, its kind, its definition name and,
// for a value, its text.
void WriteTree(vk::TVKHL7Message& AMsg, std::ostream& AOut);

// After a tolerant read, what a strict read would have refused (the message's findings), one a
// line; after a strict read, unplaced lines and missing required segments, groups and fields.
// Then the result of the definitions' IsValid check (for information). Returns the number of
// findings.
int WriteCheck(vk::TVKHL7Message& AMsg, std::ostream& AOut);

} // namespace hl7tool
