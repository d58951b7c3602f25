// Checks of the typed classes of every structure of a version, against the definitions of that
// version. The build writes a source per version whose classes it builds (version_checkgen.cpp):
// per class a table of its elements, with the key, type, position and repetition the
// definitions give, and a probe that calls the readers of each element by the names the
// documented rules give them. Compiling it asserts that each class exists with its kind and
// number of elements and that each reader returns the class of the element's type;
// version_check_test.cpp runs the probes on nodes the engine builds from the definitions, on
// the messages of the message classes and on the corpus samples of the version.
#pragma once

#include "engine/VKHL7Message.h"
#include "typed/VKHL7Typed.h"

#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vk::versioncheck {

struct TClassCheck;

// What the readers of one element gave, called on a node of its class.
struct TProbe {
  TVKValue* Read = nullptr; // the element (repetition 0 of a repeating element)
  int Count = -1;           // its count of repetitions, read after it; repeating elements only
  // The primitive that the readers of first components reach from the element, read last;
  // elements that reach it through components only (see FirstDepth).
  TVKValue* First = nullptr;
};

// An element of a class: an item of its definition.
struct TElementCheck {
  std::string_view Key;  // the item name, which the node's child carries
  std::string_view Type; // its type name in the definitions
  int Position = 0;      // 1-based
  bool Repeating = false;
  bool AnyType = false; // of the type VARIES: the reader gives the node as a TVKValue*
  // Levels from the element down to the primitive its first components reach (1: the element
  // is primitive, Read is that primitive); 0 for segments, groups and elements of any type.
  int FirstDepth = 0;
  const TClassCheck* Group = nullptr; // the class of a group element
};

struct TClassCheck {
  std::string_view Class;
  std::string_view Code; // the definition's name
  char Kind = '\0';      // of the definition: B, C, S, G or M
  // Calls the readers of the element at a 1-based position on a node of the class (for a message
  // class, the message MakeMessage made).
  void (*Probe)(TVKHL7Object& ANode, int APosition, TProbe& AProbe) = nullptr;
  std::unique_ptr<TVKHL7Message> (*MakeMessage)() = nullptr; // message classes
  std::unique_ptr<TVKValue> (*MakeOwned)() = nullptr;        // TVKOwned of a data type class
  std::span<const TElementCheck> Elements;
};

struct TVersionCheck {
  std::string_view Version; // dotted
  std::span<const TClassCheck* const> Classes;
};

// The versions of this program, each added by its source when the program starts.
std::vector<const TVersionCheck*>& Versions();
inline bool Register(const TVersionCheck& AVersion) {
  Versions().push_back(&AVersion);
  return true;
}

// The node a reader gave, which must be of the class the element's type names.
template <class Expected, class Got> TVKValue* NodeOf(const Got& AResult) {
  static_assert(std::is_same_v<Expected, Got>, "the reader returns another class");
  if constexpr (std::is_same_v<Got, TVKValue*>)
    return AResult;
  else
    return AResult.GetNode();
}

template <class C> std::unique_ptr<TVKHL7Message> MakeMessage() { return std::make_unique<C>(); }
template <class C> std::unique_ptr<TVKValue> MakeOwned() { return TVKOwned<C>().Release(); }

} // namespace vk::versioncheck

// A class of the kind of BASE with COUNT elements.
#define VK_CHECK_CLASS(C, BASE, COUNT)                                                             \
  static_assert(std::is_base_of_v<BASE, C>, #C " is not a " #BASE);                                \
  static_assert(C::kElementCount == (COUNT), #C " has another number of elements");
