// Paths into HL7 trees, in both notations the library accepts, parsed and resolved in one place.
//
// Name paths name children or number them from the node they start at:
//   PATIENT_RESULT(1)/PATIENT/PID/PatientName(2)/FamilyName, PID/5/1
// HL7 paths name a segment wherever it sits below the node they start at, then positions:
//   PID-5, PID-5-1, PID-3(2)-4-1, OBX(2)-5, PID.5.1, PID-5.1
// optionally after a name path of groups that narrows the search:
//   PATIENT_RESULT(2)/OBX-5
// docs/paths.md describes the grammar and what each form names.
#pragma once

#include "engine/VKHL7Nodes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

class TVKHL7Message;

// One parsed HL7 path. Numbers are 1-based; 0 means "not given".
struct TVKHL7Path {
  std::string GroupPath;     // the name path before the segment step ("" for none)
  std::string Segment;       // the segment id, as written
  int SegmentOccurrence = 0; // OBX(2): the second OBX below the start, in text order
  int Field = 0;             // always given
  int FieldRepetition = 0;   // PID-3(2): the second repetition of PID-3
  int Component = 0;         // PID-5-1
  int Subcomponent = 0;      // PID-3-4-1
};

// Whether APath is written in the HL7 notation: its last step (after the last '/') contains '-',
// or starts with a segment id, optionally numbered, followed by '.' and a digit ("PID.5",
// "OBX(2).5"). Name paths never do: element names hold neither '-' nor '.'.
bool IsHL7Path(std::string_view APath);

// The HL7 path APath names; nullopt when APath is not in the HL7 notation or breaks its grammar
// (a segment id that is not three letters or digits starting with a letter, a position or
// repetition that is not a number from 1, more than three positions, text left over).
std::optional<TVKHL7Path> ParseHL7Path(std::string_view APath);

// What a path names, as far as ER7 can tell: a group (or the message), a segment, a whole field
// with all its repetitions, one repetition of a field, a component or a subcomponent. The levels
// from Field on stand in the order of ER7's nesting, one after the other.
enum class TVKHL7Level : uint8_t {
  None,
  Group,
  Segment,
  Field,
  Repetition,
  Component,
  Subcomponent
};

// The element a path names. Node is null when the path names nothing; for Level Field it is the
// list of repetitions when the field repeats, else the field itself. Valid while the tree is not
// changed: a read or write of the message may release the nodes it refers to.
//
// A value can hold ER7 text with separators inside: a primitive that received components or
// subcomponents, an unescaped subcomponent separator in a primitive field, a field of varying
// type kept verbatim. A path that reaches into such text names a piece of it: Node is the value,
// TextLevel the level its whole text stands at (Field for a verbatim field, whose text holds its
// repetitions; Repetition for a field's value; Component for a component's), and the Piece
// numbers below that level say which piece (0: the whole of that level). TextLevel is None for
// an element that is a node of its own.
struct TVKHL7Element {
  TVKValue* Node = nullptr;
  TVKHL7Level Level = TVKHL7Level::None;
  TVKHL7Level TextLevel = TVKHL7Level::None;
  int PieceRepetition = 0;
  int PieceComponent = 0;
  int PieceSubcomponent = 0;
  explicit operator bool() const { return Node != nullptr; }
  bool IsTextPiece() const { return TextLevel != TVKHL7Level::None; }
};

// Finds the element at APath (either notation) below ARoot, creating nothing. A miss (no such
// segment, position, repetition or name; a malformed HL7 path) gives an empty element. Never
// throws for a path.
TVKHL7Element FindElement(TVKHL7Object& ARoot, std::string_view APath);

// Finds the element at APath below ARoot, creating what the path needs on the way. For an HL7
// path: the segment's first place in the structure when the message has no such segment, and
// the occurrences and repetitions up to the number asked for (a new occurrence goes into the
// nearest repeating item around the last one). Gives an empty element when the path cannot be
// created: a name or position the definitions lack, a segment the structure has no place for, a
// malformed path. Raises what the registry raises for broken definitions.
TVKHL7Element CreateElement(TVKHL7Object& ARoot, std::string_view APath);

// The text of an element: a single primitive value gives its text with escape sequences decoded;
// any other element gives its ER7 text with AMsg's delimiters (repetitions joined by the
// repetition separator, segments of a group by the segment separator, without a final one). A
// value whose text holds separators of levels below the element's (a primitive field that
// received components: "19^D415") gives that ER7 text as well, and a piece of such text gives
// the piece, decoded when it holds no further separators. An empty element gives "".
std::string ElementText(const TVKHL7Element& AElement, const TVKHL7Message& AMsg);

// The repetitions of a Field element, in order (the field itself when it does not repeat); any
// other element is its own only repetition. Empty for an empty element.
std::vector<TVKHL7Element> ElementRepetitions(const TVKHL7Element& AElement);

// Stores AText into the element. A primitive value takes it as it is (escaped when written); a
// value of varying type (OBX-5 whose type OBX-2 does not name) keeps it verbatim as ER7.
// Anything else takes it as ER7 text written with AMsg's delimiters (the default ones for null),
// escape sequences decoded: a field that repeats becomes one repetition per piece between
// repetition separators, one that does not takes the first piece; a repetition or composite
// component takes its components and subcomponents from the pieces between their separators, and
// those the text does not reach are emptied; pieces beyond the definition are dropped. New nodes
// are linked to AMsg. Returns false, storing nothing, for an empty element, a group or a segment.
bool SetElementText(const TVKHL7Element& AElement, std::string_view AText, TVKHL7Message* AMsg);

} // namespace vk
