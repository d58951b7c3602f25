// One walk over the groups and segments of a message tree, in the order of the text: each
// group's items in definition order, and the segments its structure has no place for where they
// stood among them. The ER7 and XML writers both write through it.
#pragma once

#include "engine/VKHL7Nodes.h"

#include <string_view>

namespace vk {

class TVKHL7GroupVisitor {
public:
  virtual ~TVKHL7GroupVisitor() = default;
  // A segment, null ones included (the visitor decides what to write of them).
  virtual void OnSegment(TVKHL7Object& ASegment) = 0;
  // A group element under the item named AItemName; returning false skips what is inside.
  virtual bool OnGroupBegin(std::string_view AItemName, TVKHL7Object& AGroup) = 0;
  virtual void OnGroupEnd(std::string_view AItemName) = 0;
  // A single group item whose node was never created (it is empty).
  virtual void OnUncreatedGroup(std::string_view /*AItemName*/) {}
};

// Visits the children of AGroup, and below each group element its children, in text order.
void WalkGroup(TVKHL7Object& AGroup, TVKHL7GroupVisitor& AVisitor);

// Whether AValue is the list a group keeps the segments of one id in that its structure has no
// place for.
bool IsOutOfStructureList(TVKValue* AValue);

} // namespace vk
