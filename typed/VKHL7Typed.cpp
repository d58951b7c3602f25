// Views, owners and the element accessors shared by the generated typed classes.
#include "typed/VKHL7Typed.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "engine/VKHL7Nodes.h"
#include "value/vkErrors.h"

#include <algorithm>

namespace vk {

namespace detail {

// Remembers where the message keeps its generation counter and the value it has now; Check later
// compares the two. Because the counter is read through a pointer, the stamp can be checked only
// while the message lives.
TTreeStamp TTreeStamp::Of(const TVKValue* ANode) noexcept {
  const TVKHL7Message* message = nullptr;
  if (const TVKHL7Object* object = AsHL7Object(ANode))
    message = object->GetMessage();
  else if (const TVKHL7Value* value = AsHL7Value(ANode))
    message = value->GetMessage();
  // A node outside any message gets an empty stamp, whose null Counter makes Check pass at every
  // use.
  if (!message) return {};
  return {message->TreeGeneration(), *message->TreeGeneration()};
}

void TTreeStamp::ThrowReleased() {
  throw EVKError("Typed view used after its message read a new text");
}

} // namespace detail

TVKHL7ObjectView::TVKHL7ObjectView(TVKHL7Object* ANode) noexcept
    : FNode(ANode), FStamp(detail::TTreeStamp::Of(ANode)) {}

// Narrows the value first and then delegates, so a value of another kind ends as a view without a
// node.
TVKHL7ObjectView::TVKHL7ObjectView(TVKValue* AValue) noexcept
    : TVKHL7ObjectView(AsHL7Object(AValue)) {}

std::unique_ptr<TVKValue> TVKHL7SegmentView::NewNode() { return std::make_unique<TVKHL7Segment>(); }

std::unique_ptr<TVKValue> TVKHL7GroupView::NewNode() { return std::make_unique<TVKHL7Group>(); }

TVKHL7PrimitiveView::TVKHL7PrimitiveView(TVKHL7Value* ANode) noexcept
    : FNode(ANode), FStamp(detail::TTreeStamp::Of(ANode)) {}

TVKHL7PrimitiveView::TVKHL7PrimitiveView(TVKValue* AValue) noexcept
    : TVKHL7PrimitiveView(AsHL7Value(AValue)) {}

std::string TVKHL7PrimitiveView::GetAsString() const {
  // GetNode checks the stamp before it returns, so an outdated view raises here and the null test
  // handles only a view without a node.
  TVKHL7Value* node = GetNode();
  return node ? node->GetAsString() : std::string();
}

void TVKHL7PrimitiveView::SetAsString(std::string_view AValue) const {
  if (TVKHL7Value* node = GetNode()) node->SetAsString(AValue);
}

TVKOwnedNode::TVKOwnedNode(std::unique_ptr<TVKValue> ANode) noexcept : FNode(std::move(ANode)) {}
TVKOwnedNode::TVKOwnedNode(TVKOwnedNode&& AOther) noexcept = default;
TVKOwnedNode& TVKOwnedNode::operator=(TVKOwnedNode&& AOther) noexcept = default;
TVKOwnedNode::~TVKOwnedNode() = default;

TVKValue* TVKOwnedNode::Get() const noexcept { return FNode.get(); }

// Leaves the owner empty, so Get() gives null and the owner tests as false afterwards.
std::unique_ptr<TVKValue> TVKOwnedNode::Release() noexcept { return std::move(FNode); }

namespace detail {

// The friend through which the setters reach the owner's pointer itself, so that they can put a
// refused node back into it.
struct TOwnedAccess {
  static std::unique_ptr<TVKValue>& Slot(TVKOwnedNode& AOwner) { return AOwner.FNode; }
};

// Because this walk creates what is missing, even reading an element through a view can add a
// child to the tree.
TVKValue* AnyItem(TVKHL7Object* ANode, std::string_view AKey) {
  return ANode ? ANode->GetOrCreateObject(AKey) : nullptr;
}

TVKValue* AnyRep(TVKHL7Object* ANode, std::string_view AKey, int ARepCount) {
  return ANode ? ANode->GetOrCreateArrayObject(AKey, ARepCount) : nullptr;
}

TObjectRef ObjectItem(TVKHL7Object* ANode, std::string_view AKey) {
  // A child that is not a composite node gives a null Node, and with it a view without a node;
  // ValueItem does the same for a child that is not a primitive value.
  return {AsHL7Object(AnyItem(ANode, AKey))};
}

TValueRef ValueItem(TVKHL7Object* ANode, std::string_view AKey) {
  return {AsHL7Value(AnyItem(ANode, AKey))};
}

TObjectRef ObjectRep(TVKHL7Object* ANode, std::string_view AKey, int ARepCount) {
  return {AsHL7Object(AnyRep(ANode, AKey, ARepCount))};
}

TValueRef ValueRep(TVKHL7Object* ANode, std::string_view AKey, int ARepCount) {
  return {AsHL7Value(AnyRep(ANode, AKey, ARepCount))};
}

int RepCount(TVKHL7Object* ANode, std::string_view AKey) {
  // A negative length counts as 0, so a caller can use the result directly as a loop bound.
  return ANode ? std::max(ANode->GetArrayLen(AKey), 0) : 0;
}

bool Store(TVKHL7Object* ANode, std::string_view AKey, TVKOwnedNode& AValue) {
  std::unique_ptr<TVKValue>& slot = TOwnedAccess::Slot(AValue);
  if (!ANode || !slot) return false;
  // A null result means the tree took the node, so the emptied slot doubles as the success flag.
  // When nothing was stored, the node returns to the caller's owner and the result is false.
  slot = ANode->SetObject(AKey, std::move(slot)); // hands the node back when it stores nothing
  return !slot;
}

bool StoreRep(TVKHL7Object* ANode, std::string_view AKey, int ARepCount, TVKOwnedNode& AValue) {
  std::unique_ptr<TVKValue>& slot = TOwnedAccess::Slot(AValue);
  // A negative index is refused before the node is moved, so the caller's owner is not touched.
  if (!ANode || !slot || ARepCount < 0) return false;
  slot = ANode->SetArrayObject(AKey, ARepCount, std::move(slot));
  return !slot;
}

std::unique_ptr<TVKValue> NewComposite(std::string_view ACode, std::string_view AVersion) {
  return std::make_unique<TVKHL7Object>(ACode, AVersion, std::string_view());
}

std::unique_ptr<TVKValue> NewPrimitive(std::string_view ACode, std::string_view AVersion) {
  // The registry's object is used only if it is a primitive value. When the type is unknown or
  // gives another kind of node, the fallback is a default-constructed value, so the result is
  // never null.
  if (TVKHL7Definition* definition = HL7Library().GetType(ACode, AVersion, {}))
    if (std::unique_ptr<TVKValue> value = HL7Library().CreateObject(definition);
        AsHL7Value(value.get()))
      return value;
  return std::make_unique<TVKHL7Value>();
}

} // namespace detail
} // namespace vk
