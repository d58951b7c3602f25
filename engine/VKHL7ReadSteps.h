// Steps the ER7 readers share: splitting a text into pieces, reaching a child by position as the
// create walk does, and keeping the text of fields of varying type.
#pragma once

#include "engine/VKHL7Message.h"

#include <cstring>
#include <string_view>

namespace vk {

// Calls AFn(index, piece) for each piece of AText between separators; an empty last piece is
// not visited and an empty text visits nothing. A separator '\0' (none) does not split.
template <class Fn> void ForEachPiece(std::string_view AText, char ASeparator, Fn&& AFn) {
  if (ASeparator == '\0') {
    if (!AText.empty()) AFn(0, AText);
    return;
  }
  int index = 0;
  std::size_t start = 0;
  while (start < AText.size()) {
    const void* hit = std::memchr(AText.data() + start, ASeparator, AText.size() - start);
    if (!hit) {
      AFn(index, AText.substr(start));
      return;
    }
    std::size_t end = std::size_t(static_cast<const char*>(hit) - AText.data());
    AFn(index++, AText.substr(start, end - start));
    start = end + 1;
  }
}

// The create walk's step "position(repetition + 1)" on a typed object: a repeating child yields
// the asked element or one new element appended at its end, and a typed object gets its
// children built on first entry. Null beyond the object's children.
TVKValue* CreateStep(TVKObject& ANode, int APosition, int ARepetition);

// A further step below AParent: the walk only goes on inside a typed object and otherwise ends
// at AParent itself.
TVKValue* CreateSubStep(TVKValue* AParent, int APosition);

// A field whose type varies has no node to read into (or, after an unknown OBX-2, a verbatim
// value): it keeps the field's ER7 text verbatim instead of losing it. A repeating one keeps one
// verbatim element per repetition. Returns whether the field was taken care of so.
bool KeepVerbatim(TVKHL7Object& ASegment, int APosition, std::string_view APiece,
                  const TVKHL7Delimiters& ADelimiters);

// Builds the children of a typed object that has none yet.
inline void EnsureChildren(TVKTypedObject& AObject) {
  if (AObject.Count() == 0 && AObject.GetTypeObject())
    AObject.ImplementType(AObject.GetTypeObject());
}

} // namespace vk
