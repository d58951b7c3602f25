// Checks of the typed classes against the catalogue (tests/data/catalogue.json). The build
// writes one macro line per class and element of the catalogue (catalogue_checkgen.cpp); each
// line asserts at compile time that the accessors exist with the catalogue's result types and
// that exactly the writable elements have writers, and records probes that call the accessors
// on real nodes, for catalogue_test.cpp to compare with generic access by key and by path.
#pragma once

#include "engine/VKHL7Message.h"
#include "typed/VKHL7Typed.h"

#include <concepts>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vk::catalogue {

struct TClassProbe {
  std::string_view Class;
  int ElementCount = 0; // the class's kElementCount
  // A node as TVKOwned of the class makes it; null for a message class.
  std::unique_ptr<TVKValue> (*MakeOwned)() = nullptr;
  // A new message of the class; null for the other classes.
  std::unique_ptr<TVKHL7Message> (*MakeMessage)() = nullptr;
};

// The accessors of one element, called on a node of the element's class (for a message class,
// a message that MakeMessage made). Repeating elements are read and written at index 0.
struct TElementProbe {
  std::string_view Class;
  std::string_view Property;
  TVKValue* (*Read)(TVKHL7Object&) = nullptr;
  TVKValue* (*ReadArrayProperty)(TVKHL7Object&) = nullptr; // repeating elements only
  int (*Count)(TVKHL7Object&) = nullptr;                   // repeating elements only
  // Stores a new node of the element's type; returns that node, or null when nothing was
  // stored. Null for a read-only element.
  TVKValue* (*Write)(TVKHL7Object&) = nullptr;
};

const std::vector<TClassProbe>& ClassProbes();
const std::vector<TElementProbe>& ElementProbes();

// The typed access to ANode: the message itself, or a view of the node.
template <class C> decltype(auto) Typed(TVKHL7Object& ANode) {
  if constexpr (std::is_base_of_v<TVKHL7Message, C>)
    return static_cast<C&>(ANode); // only ever given the message that MakeMessage made
  else
    return C(&ANode);
}
template <class C> using TypedRef = std::conditional_t<std::is_base_of_v<TVKHL7Message, C>, C&, C>;

// The result of a reader of an element whose catalogue type is T, and what its writer takes.
template <class T> using ResultOf = std::conditional_t<std::is_same_v<T, TVKValue>, TVKValue*, T>;
template <class T>
using OwnedOf = std::conditional_t<std::is_same_v<T, TVKValue>, TVKOwnedNode, TVKOwned<T>>;
template <class T> OwnedOf<T> NewOwned() {
  if constexpr (std::is_same_v<T, TVKValue>)
    return TVKOwnedNode(std::make_unique<TVKHL7Value>());
  else
    return TVKOwned<T>();
}

inline TVKValue* NodeOf(TVKValue* AValue) { return AValue; }
template <class V> TVKValue* NodeOf(const V& AView) { return AView.GetNode(); }

template <class C> constexpr bool IsKind(std::string_view AKind) {
  if (AKind == "primitive") return std::is_base_of_v<TVKHL7PrimitiveView, C>;
  if (AKind == "composite") return std::is_base_of_v<TVKHL7CompositeView, C>;
  if (AKind == "segment") return std::is_base_of_v<TVKHL7SegmentView, C>;
  if (AKind == "group") return std::is_base_of_v<TVKHL7GroupView, C>;
  if (AKind == "message") return std::is_base_of_v<TVKHL7Message, C>;
  return false;
}

template <class C> TClassProbe ClassProbe(std::string_view AName) {
  TClassProbe probe{AName, C::kElementCount};
  if constexpr (std::is_base_of_v<TVKHL7Message, C>)
    probe.MakeMessage = [] { return std::unique_ptr<TVKHL7Message>(std::make_unique<C>()); };
  else
    probe.MakeOwned = [] { return TVKOwned<C>().Release(); };
  return probe;
}

} // namespace vk::catalogue

// A class of the catalogue: its kind (primitive, composite, segment, group, message) and its
// number of elements.
#define VK_CLASS(C, KIND, COUNT)                                                                   \
  static_assert(IsKind<C>(#KIND), #C " is not a " #KIND " class");                                 \
  static_assert(C::kElementCount == (COUNT), #C " has other elements than the catalogue");         \
  const TClassProbe kClass_##C = ClassProbe<C>(#C);

// The reader of a single element E of class C whose type is T, and whether it has a writer.
#define VK_SINGLE_READER(C, E, T)                                                                  \
  static_assert(std::is_same_v<decltype(std::declval<TypedRef<C>>().E()), ResultOf<T>>,            \
                #C "::" #E " does not return " #T);                                                \
  template <class X, class V>                                                                      \
  concept Writes_##C##_##E = requires(X x, V && v) {                                               \
    { x.Set##E(std::move(v)) } -> std::same_as<bool>;                                              \
  };

#define VK_SINGLE(C, E, T)                                                                         \
  VK_SINGLE_READER(C, E, T)                                                                        \
  static_assert(Writes_##C##_##E<TypedRef<C>, OwnedOf<T>>, #C "::Set" #E " is missing");           \
  const TElementProbe kElement_##C##_##E = {                                                       \
      #C,                                                                                          \
      #E,                                                                                          \
      [](TVKHL7Object& n) { return NodeOf(Typed<C>(n).E()); },                                     \
      nullptr,                                                                                     \
      nullptr,                                                                                     \
      [](TVKHL7Object& n) -> TVKValue* {                                                           \
        OwnedOf<T> value = NewOwned<T>();                                                          \
        TVKValue* node = value.Get();                                                              \
        return Typed<C>(n).Set##E(std::move(value)) ? node : nullptr;                              \
      }};

#define VK_SINGLE_RO(C, E, T)                                                                      \
  VK_SINGLE_READER(C, E, T)                                                                        \
  static_assert(!Writes_##C##_##E<TypedRef<C>, OwnedOf<T>>, #C "::Set" #E " should not exist");    \
  const TElementProbe kElement_##C##_##E = {                                                       \
      #C, #E, [](TVKHL7Object& n) { return NodeOf(Typed<C>(n).E()); }, nullptr, nullptr, nullptr};

// The indexed reader, the count and the array property of a repeating element E of class C
// whose type is T, and whether it has the indexed writer.
#define VK_REPEATING_READER(C, E, T)                                                               \
  static_assert(std::is_same_v<decltype(std::declval<TypedRef<C>>().Get##E(0)), ResultOf<T>>,      \
                #C "::Get" #E " does not return " #T);                                             \
  static_assert(std::is_same_v<decltype(std::declval<TypedRef<C>>().E(0)), ResultOf<T>>,           \
                #C "::" #E " does not return " #T);                                                \
  static_assert(std::is_same_v<decltype(std::declval<TypedRef<C>>().E##RepCount()), int>,          \
                #C "::" #E "RepCount does not return int");                                        \
  template <class X, class V>                                                                      \
  concept Writes_##C##_##E = requires(X x, V && v) {                                               \
    { x.Set##E(0, std::move(v)) } -> std::same_as<bool>;                                           \
  };

#define VK_REPEATING_PROBES(C, E)                                                                  \
#C, #E, [](TVKHL7Object& n) { return NodeOf(Typed<C>(n).Get##E(0)); },                          \
      [](TVKHL7Object& n) { return NodeOf(Typed<C>(n).E(0)); },                                   \
      [](TVKHL7Object& n) { return Typed<C>(n).E##RepCount(); }

#define VK_REPEATING(C, E, T)                                                                      \
  VK_REPEATING_READER(C, E, T)                                                                     \
  static_assert(Writes_##C##_##E<TypedRef<C>, OwnedOf<T>>, #C "::Set" #E " is missing");           \
  const TElementProbe kElement_##C##_##E = {                                                       \
      VK_REPEATING_PROBES(C, E), [](TVKHL7Object& n) -> TVKValue* {                                \
        OwnedOf<T> value = NewOwned<T>();                                                          \
        TVKValue* node = value.Get();                                                              \
        return Typed<C>(n).Set##E(0, std::move(value)) ? node : nullptr;                           \
      }};

#define VK_REPEATING_RO(C, E, T)                                                                   \
  VK_REPEATING_READER(C, E, T)                                                                     \
  static_assert(!Writes_##C##_##E<TypedRef<C>, OwnedOf<T>>, #C "::Set" #E " should not exist");    \
  const TElementProbe kElement_##C##_##E = {VK_REPEATING_PROBES(C, E), nullptr};
