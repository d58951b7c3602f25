// What the ER7 and XML readers share for values whose type is not known in advance: the OBX-2
// type switch of OBX-5, and verbatim values that keep the ER7 text of a field of varying or
// unknown type.
#pragma once

#include "engine/VKHL7Message.h"

#include <memory>
#include <string_view>

namespace vk {

class TVKHL7Definition;

// An empty verbatim value that stays null, and so unwritten, until a text reaches it.
[[nodiscard]] std::unique_ptr<TVKHL7Value> VerbatimPlaceholder();

// Whether the definition is a base type represented as "varies".
bool IsVariesDefinition(TVKType* AType);

// OBX-2 names the data type of OBX-5: the segment's fifth child becomes a node of that type
// (looked up for the message definition's version and vendor). When the registry does not know
// the type, or OBX-2 is empty, OBX-5 becomes a verbatim placeholder, so its text is kept.
void SwitchObservationType(TVKObject& ASegment, std::string_view ATypeName, TVKHL7Message& AMsg);
// The definition an OBX-2 type name names for AMsg's version and vendor (those of its
// definition), null for an empty name or one the registry does not hold.
TVKHL7Definition* ObservationTypeDefinition(std::string_view ATypeName, const TVKHL7Message& AMsg);

} // namespace vk
