// The definition model of the typed-class generator: the classes of one HL7 version that a cover
// list asks for, with their elements, worked out from the version's definition text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vk::typedgen {

enum class TClassKind { Primitive, Composite, Segment, Group, Message };

// One element of a class: one item of its definition.
struct TElement {
  std::string Key;       // the item name, which the node's child carries
  std::string Property;  // the accessor name: the key, or the key and "_" for a reserved word
  std::string TypeCode;  // the item's type name in the definitions ("XPN", "VARIES")
  std::string TypeClass; // the class of the element's node, empty for an element of any type
  TClassKind TypeKind = TClassKind::Primitive;
  int Position = 0; // 1-based
  bool Repeating = false;
  bool ReadOnly = false;
  bool IsVaries() const { return TypeClass.empty(); }
};

struct TClass {
  TClassKind Kind = TClassKind::Primitive;
  std::string Name;      // "TvkPID_24"
  std::string Code;      // the definition's name: "PID", "ORU_R01_PATIENT_RESULT"
  std::string Item;      // groups: the item name under which the parent holds it ("PATIENT_RESULT")
  std::string Structure; // groups: the message structure that holds the group ("ORU_R01")
  std::vector<TElement> Elements;
};

// What to generate for one version, read from a cover list:
//   version 2.4                          the HL7 version of the definitions
//   units VKHL7DT24 VKHL7Grp24 VKHL724   data types and segments, groups, messages
//   message ORU_R01                      a message structure, its groups and all they reach
//   segment IN1                          a segment and the data types it reaches
//   type SN                              a data type and the data types it reaches
//   headers per-structure                one header per data type, segment and message
//                                        structure (with its groups), which the three unit
//                                        headers include; without it each unit is one header
//   shards 8                             the sources of the three units in exactly 8 files,
//                                        shard_1.cpp to shard_8.cpp (some may hold nothing), so
//                                        that a build names them before they are written;
//                                        without it each unit has sources of its own, as many
//                                        as its size needs
// "*" in place of a name covers every definition of that kind. "#" starts a comment line.
struct TCover {
  std::string Version;
  std::string DataTypeUnit, GroupUnit, MessageUnit;
  std::vector<std::string> Messages, Segments, Types;
  bool PerStructureHeaders = false;
  int Shards = 0; // 0: sources per unit
};

// Raises std::runtime_error naming the line for a malformed list.
TCover ParseCover(std::string_view AText);

struct TModel {
  std::string Version; // "2.4"
  std::string Digits;  // "24"
  TCover Cover;
  // Each kind sorted by class name, except groups, listed from the outside in, message by message.
  std::vector<TClass> Primitives, Composites, Segments, Groups, Messages;
};

// The classes that the cover asks for, from the definition text of its version. Raises
// std::runtime_error for a structure the definitions lack, a type without definition, and two
// accessors of one class that would have the same name.
TModel BuildModel(std::string_view ADefinitionText, const TCover& ACover);

} // namespace vk::typedgen
