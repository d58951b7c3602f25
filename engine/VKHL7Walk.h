// One walk over the groups and segments of a message tree, in the order of the text: each
// group's items in definition order, and the segments its structure has no place for where they
// stood among them. The ER7 and XML writers both write through it.
//
// The walk peeks at pairs: it creates no deferred value, and over a const tree it changes
// nothing but what a look at a segment makes (a segment kept as its line becomes its node,
// unless the visitor takes the line).
#pragma once

#include "engine/VKHL7Nodes.h"

#include <string_view>

namespace vk {

// TNode is TVKHL7Object for a walk that may change the tree, const TVKHL7Object for one that
// only reads it.
template <class TNode> class TVKHL7GroupVisitorOf {
public:
  virtual ~TVKHL7GroupVisitorOf() = default;
  // A segment, null ones included (the visitor decides what to write of them).
  virtual void OnSegment(TNode& ASegment) = 0;
  // A group element under the item named AItemName; returning false skips what is inside.
  virtual bool OnGroupBegin(std::string_view AItemName, TNode& AGroup) = 0;
  virtual void OnGroupEnd(std::string_view AItemName) = 0;
  // A single group item whose node was never created (it is empty).
  virtual void OnUncreatedGroup(std::string_view /*AItemName*/) {}
  // A segment that its group still keeps as the line read (TVKHL7SegmentLine). A visitor that
  // takes the line as it stands returns true; otherwise (the default) the walk makes the segment
  // and passes it to OnSegment.
  virtual bool OnSegmentLine(const TVKHL7SegmentLine& /*ALine*/) { return false; }
  // A group element under the item named AItemName that its list still keeps as the lines read
  // (TVKHL7GroupLines): as OnSegmentLine, true takes the lines; otherwise the walk makes the group
  // and walks it.
  virtual bool OnGroupLines(std::string_view /*AItemName*/, const TVKHL7GroupLines& /*ALines*/) {
    return false;
  }
};
using TVKHL7GroupVisitor = TVKHL7GroupVisitorOf<TVKHL7Object>;
using TVKHL7ConstGroupVisitor = TVKHL7GroupVisitorOf<const TVKHL7Object>;

// Visits the children of AGroup, and below each group element its children, in text order.
// A group element of a list that has no definition of its own is walked as the list's element
// type; the changing walk also binds it to that type.
void WalkGroup(TVKHL7Object& AGroup, TVKHL7GroupVisitor& AVisitor);
void WalkGroup(const TVKHL7Object& AGroup, TVKHL7ConstGroupVisitor& AVisitor);

// Where a node stands below its segment: 1-based positions, 0 for a level not reached. Depth
// counts the levels below the segment: 1 a field, 2 a component, 3 a subcomponent, more for
// anything nested deeper.
struct TVKHL7Position {
  int Field = 0;
  int Repetition = 0; // the element of a repeating field; 0 when the field is no list
  int Component = 0;
  int Subcomponent = 0;
  int Depth = 0;
};

class TVKHL7ContentVisitor {
public:
  virtual ~TVKHL7ContentVisitor() = default;
  // A node below the segment: the value of APair, a child of AParent at AIndex (0-based), or one
  // element of it when it is a list (AElement, 1-based; 0 for the value itself). Lists are not
  // visited themselves, only their elements. Returning false skips what is below the node.
  virtual bool OnNode(const TVKObject& AParent, int AIndex, const TVKPair& APair, int AElement,
                      const TVKValue& ANode, const TVKHL7Position& AAt) = 0;
};

// Visits the fields of ASegment, their repetitions, components, subcomponents and values, in
// the order of the pairs, parents before children. Deferred pairs and elements that are null
// pointers are passed over; nothing is created.
void WalkSegment(const TVKHL7Object& ASegment, TVKHL7ContentVisitor& AVisitor);

// Whether AValue is the list a group keeps the segments of one id in that its structure has no
// place for.
bool IsOutOfStructureList(const TVKValue* AValue);

} // namespace vk
