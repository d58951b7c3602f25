// The ZIN segment: registration and typed accessors.
#include "custom/ZINSegUnit.h"

#include "engine/VKHL7Definition.h"

namespace vk {

using namespace detail;

void RegisterZINSegment() {
  if (HL7Library().Exists("ZIN", "24", kCustomVendor)) return;
  // The registry owns the definition once filed; the items are added through it afterwards.
  TVKHL7Definition* zin =
      HL7Library().AddType(std::make_unique<TVKHL7Definition>("ZIN", "2.4", kCustomVendor, 'S'));
  zin->Add("IFCONDITION", "ST", 0, 1);
  zin->Add("CONDITION", "ST", 0, 1);
}

std::unique_ptr<TVKValue> TvkZIN_24::NewNode() {
  return NewCustomSegment("ZIN", "2.4", kCustomVendor);
}

TvkST_24 TvkZIN_24::ifcondition() const { return ValueItem(GetNode(), "IFCONDITION"); }

bool TvkZIN_24::Setifcondition(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "IFCONDITION", Value);
}

TvkST_24 TvkZIN_24::condition() const { return ValueItem(GetNode(), "CONDITION"); }

bool TvkZIN_24::Setcondition(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "CONDITION", Value);
}

} // namespace vk
