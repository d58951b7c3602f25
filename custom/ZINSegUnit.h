// The custom segment ZIN (insurance condition) of HL7 2.4 under the vendor "VOKA": its
// definition, registered in code, and its typed class.
#pragma once

#include "custom/VKHL7Custom.h"
#include "typed/v24/VKHL7DT24.h"

#include <memory>

namespace vk {

// Files the definition (ZIN, 24, VOKA) with its items IFCONDITION and CONDITION (both ST) in the
// registry, unless the registry holds it already. The items name the standard ST of 2.4, which
// is looked up only when a ZIN is built, so this may run before any library is loaded.
void RegisterZINSegment();

// The ZIN segment: a view of a segment node of a tree.
class TvkZIN_24 : public TVKHL7SegmentView {
public:
  using TVKHL7SegmentView::TVKHL7SegmentView;
  static constexpr int kElementCount = 2;
  // A new ZIN segment bound to (ZIN, 24, VOKA), with its two fields (for TVKOwned); without the
  // definition, a segment without fields.
  [[nodiscard]] static std::unique_ptr<TVKValue> NewNode();

  // ZIN-1 IFCONDITION (ST); creates it if necessary.
  TvkST_24 ifcondition() const;
  // ZIN-1 IFCONDITION := Value; false (Value kept) if absent.
  bool Setifcondition(TVKOwned<TvkST_24>&& Value) const;
  // ZIN-2 CONDITION (ST); creates it if necessary.
  TvkST_24 condition() const;
  // ZIN-2 CONDITION := Value; false (Value kept) if absent.
  bool Setcondition(TVKOwned<TvkST_24>&& Value) const;
};

} // namespace vk
