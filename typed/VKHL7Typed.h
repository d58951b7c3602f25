// The common part of the generated typed classes: views that give names and types to the nodes
// of an HL7 tree, and the owner of a node a caller builds before handing it to a tree.
//
// A view is a small handle to a node that some tree owns. It owns nothing, copies freely, and is
// valid only as long as the node: releasing the message, reading a new text into it, or
// replacing the element through a setter, invalidates every view of the nodes that went away.
// A view made before a new read of its message (SetAsHL7, SetAsXML) is refused when used: its
// getters and setters raise EVKError "Typed view used after its message read a new text"
// instead of reaching released nodes; take new views from the message after each read. A view
// used after its message is destroyed, or after a setter replaced its element, is not detected.
// A view without a node (an element the node does not have) reads as false; its getters give
// views without a node, its setters store nothing and its counts are 0.
//
// A node a caller builds lives in a TVKOwned<T> until a setter takes it. Setters take the owner
// as an rvalue reference and move out of it only when they store: when they return false, the
// node stays with the caller.
#pragma once

#include "value/vkObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vk {

class TVKHL7Object;
class TVKHL7Value;

namespace detail {
// A node that an element accessor found, which converts to the view the accessor returns.
struct TObjectRef {
  TVKHL7Object* Node = nullptr;
};
struct TValueRef {
  TVKHL7Value* Node = nullptr;
};
struct TOwnedAccess;

// The message generation a view was made in (TVKHL7Message::TreeGeneration), checked at each use.
struct TTreeStamp {
  const uint32_t* Counter = nullptr; // null: a node outside any message
  uint32_t Seen = 0;
  static TTreeStamp Of(const TVKValue* ANode) noexcept;
  void Check() const {
    if (Counter && *Counter != Seen) ThrowReleased();
  }
  [[noreturn]] static void ThrowReleased();
};
} // namespace detail

// A view of a composite node: a segment, a group, or a composite data type.
class TVKHL7ObjectView {
public:
  TVKHL7ObjectView() = default;
  explicit TVKHL7ObjectView(TVKHL7Object* ANode) noexcept;
  // A view of AValue when it is an HL7 composite node, otherwise a view without a node.
  explicit TVKHL7ObjectView(TVKValue* AValue) noexcept;
  TVKHL7ObjectView(detail::TObjectRef ARef) noexcept : TVKHL7ObjectView(ARef.Node) {}

  // The node; raises EVKError when the message has read a new text since the view was made.
  TVKHL7Object* GetNode() const {
    FStamp.Check();
    return FNode;
  }
  explicit operator bool() const noexcept { return FNode != nullptr; }

private:
  TVKHL7Object* FNode = nullptr;
  detail::TTreeStamp FStamp;
};

// Views of composite data types. TVKOwned<T> of such a class holds a new node bound to the
// type's definition, with its components in place (none when the registry lacks the type).
class TVKHL7CompositeView : public TVKHL7ObjectView {
public:
  using TVKHL7ObjectView::TVKHL7ObjectView;
};

// Views of segments. TVKOwned<T> of such a class holds a segment node without a definition and
// so without elements.
class TVKHL7SegmentView : public TVKHL7ObjectView {
public:
  using TVKHL7ObjectView::TVKHL7ObjectView;
  [[nodiscard]] static std::unique_ptr<TVKValue> NewNode();
};

// Views of groups. TVKOwned<T> of such a class holds a group node without a definition and so
// without elements.
class TVKHL7GroupView : public TVKHL7ObjectView {
public:
  using TVKHL7ObjectView::TVKHL7ObjectView;
  [[nodiscard]] static std::unique_ptr<TVKValue> NewNode();
};

// A view of a primitive value.
class TVKHL7PrimitiveView {
public:
  TVKHL7PrimitiveView() = default;
  explicit TVKHL7PrimitiveView(TVKHL7Value* ANode) noexcept;
  // A view of AValue when it is an HL7 primitive value, otherwise a view without a node.
  explicit TVKHL7PrimitiveView(TVKValue* AValue) noexcept;
  TVKHL7PrimitiveView(detail::TValueRef ARef) noexcept : TVKHL7PrimitiveView(ARef.Node) {}

  // The node; raises EVKError when the message has read a new text since the view was made.
  TVKHL7Value* GetNode() const {
    FStamp.Check();
    return FNode;
  }
  explicit operator bool() const noexcept { return FNode != nullptr; }

  // The text, unescaped; empty without a node.
  std::string GetAsString() const;
  // Stores the text (escaped for the value's message); does nothing without a node.
  void SetAsString(std::string_view AValue) const;

private:
  TVKHL7Value* FNode = nullptr;
  detail::TTreeStamp FStamp;
};

// A node that no tree owns yet, of any class. The base of TVKOwned<T>; setters of elements
// without a fixed type take it as it is.
class TVKOwnedNode {
public:
  // Takes ANode (which may be null).
  explicit TVKOwnedNode(std::unique_ptr<TVKValue> ANode) noexcept;
  TVKOwnedNode(TVKOwnedNode&& AOther) noexcept;
  TVKOwnedNode& operator=(TVKOwnedNode&& AOther) noexcept;
  ~TVKOwnedNode();

  // The node while the caller owns it; null once a setter has taken it.
  TVKValue* Get() const noexcept;
  explicit operator bool() const noexcept { return Get() != nullptr; }
  // Hands the node over to the caller as a generic value.
  [[nodiscard]] std::unique_ptr<TVKValue> Release() noexcept;

private:
  friend struct detail::TOwnedAccess;
  std::unique_ptr<TVKValue> FNode;
};

// Holds a view for operator-> of TVKOwned.
template <class T> struct TVKViewArrow {
  T View;
  T* operator->() noexcept { return &View; }
};

// A new node of the typed class T, owned by the caller until a setter takes it:
//   TVKOwned<TvkSN_24> value;            // the SN components exist at once
//   value->Num1().SetAsString("182");
//   obx.SetObservationValue(0, std::move(value));
// The view is reached through * and ->, and only on an owner that outlives the expression: on a
// temporary owner they do not compile, since the node would die with it.
template <class T> class TVKOwned : public TVKOwnedNode {
public:
  TVKOwned() : TVKOwnedNode(T::NewNode()) {}

  T operator*() const& noexcept { return T(Get()); }
  T operator*() const&& = delete;
  TVKViewArrow<T> operator->() const& noexcept { return {T(Get())}; }
  TVKViewArrow<T> operator->() const&& = delete;
};

// The element accessors of the generated classes, in one place: each reaches the child named
// AKey of ANode (null: none) through the engine's creating walk, with 0-based repetitions.
namespace detail {

// The element, created if necessary.
TObjectRef ObjectItem(TVKHL7Object* ANode, std::string_view AKey);
TValueRef ValueItem(TVKHL7Object* ANode, std::string_view AKey);
TVKValue* AnyItem(TVKHL7Object* ANode, std::string_view AKey);
// Repetition ARepCount of the list element; at or past the end, one new repetition appended.
TObjectRef ObjectRep(TVKHL7Object* ANode, std::string_view AKey, int ARepCount);
TValueRef ValueRep(TVKHL7Object* ANode, std::string_view AKey, int ARepCount);
TVKValue* AnyRep(TVKHL7Object* ANode, std::string_view AKey, int ARepCount);
// The number of repetitions; 0 when there is no list element of that name. Creates nothing.
int RepCount(TVKHL7Object* ANode, std::string_view AKey);
// Replaces the element by the node of AValue; false (AValue unchanged) when there is none.
bool Store(TVKHL7Object* ANode, std::string_view AKey, TVKOwnedNode& AValue);
// Replaces repetition ARepCount, or appends at or past the end; false (AValue unchanged) for a
// negative index or when there is no list element of that name.
bool StoreRep(TVKHL7Object* ANode, std::string_view AKey, int ARepCount, TVKOwnedNode& AValue);

// New nodes for TVKOwned: a composite bound to the definition (ACode, AVersion) and a primitive
// value of that base type.
[[nodiscard]] std::unique_ptr<TVKValue> NewComposite(std::string_view ACode,
                                                     std::string_view AVersion);
[[nodiscard]] std::unique_ptr<TVKValue> NewPrimitive(std::string_view ACode,
                                                     std::string_view AVersion);

} // namespace detail
} // namespace vk
