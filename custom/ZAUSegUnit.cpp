// The ZAU segment: registration and typed accessors.
#include "custom/ZAUSegUnit.h"

#include "engine/VKHL7Definition.h"

namespace vk {

using namespace detail;

// Files the ZAU definition in the shared registry and gives typed access to the segment's fields.
// Registration has to come before NewNode, which builds its fields from that definition. Each
// getter wraps what ValueItem finds under an item name, and each setter returns the result of
// Store for the same name. Those name strings are the only link between accessors and definition,
// so a name changed in the list must change in its getter and setter too.
void RegisterZAUSegment() {
  // Asks with the dotless "24" although the definition is built with "2.4". Returning here keeps a
  // second call from adding the twelve items again.
  if (HL7Library().Exists("ZAU", "24", kCustomVendor)) return;
  // The registry takes ownership through the unique_ptr; zau is only borrowed, to add the items.
  TVKHL7Definition* zau =
      HL7Library().AddType(std::make_unique<TVKHL7Definition>("ZAU", "2.4", kCustomVendor, 'S'));
  // The order sets the field numbers: carrier n is ZAU-(2n-1) and its code ZAU-2n, so INSCARRIER3
  // is ZAU-5 and PREAUTHCD3 is ZAU-6. A name inserted in the middle would renumber all that
  // follow.
  for (const char* name :
       {"INSCARRIER1", "PREAUTHCD1", "INSCARRIER2", "PREAUTHCD2", "INSCARRIER3", "PREAUTHCD3",
        "INSCARRIER4", "PREAUTHCD4", "INSCARRIER5", "PREAUTHCD5", "INSCARRIER6", "PREAUTHCD6"})
    zau->Add(name, "ST", 0, 1);
}

// Name, version and vendor must stay those that RegisterZAUSegment files, or the segment comes
// back without fields.
std::unique_ptr<TVKValue> TvkZAU_24::NewNode() {
  return NewCustomSegment("ZAU", "2.4", kCustomVendor);
}

// The const covers the view alone; the tree behind GetNode() can still gain the field.
TvkST_24 TvkZAU_24::inscarrier1() const { return ValueItem(GetNode(), "INSCARRIER1"); }

// Value is a named reference and so reaches Store as an lvalue: the call itself moves nothing,
// which lets the caller keep the value on false.
bool TvkZAU_24::Setinscarrier1(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "INSCARRIER1", Value);
}

TvkST_24 TvkZAU_24::preauthcd1() const { return ValueItem(GetNode(), "PREAUTHCD1"); }

bool TvkZAU_24::Setpreauthcd1(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "PREAUTHCD1", Value);
}

TvkST_24 TvkZAU_24::inscarrier2() const { return ValueItem(GetNode(), "INSCARRIER2"); }

bool TvkZAU_24::Setinscarrier2(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "INSCARRIER2", Value);
}

TvkST_24 TvkZAU_24::preauthcd2() const { return ValueItem(GetNode(), "PREAUTHCD2"); }

bool TvkZAU_24::Setpreauthcd2(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "PREAUTHCD2", Value);
}

TvkST_24 TvkZAU_24::inscarrier3() const { return ValueItem(GetNode(), "INSCARRIER3"); }

bool TvkZAU_24::Setinscarrier3(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "INSCARRIER3", Value);
}

TvkST_24 TvkZAU_24::preauthcd3() const { return ValueItem(GetNode(), "PREAUTHCD3"); }

bool TvkZAU_24::Setpreauthcd3(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "PREAUTHCD3", Value);
}

TvkST_24 TvkZAU_24::inscarrier4() const { return ValueItem(GetNode(), "INSCARRIER4"); }

bool TvkZAU_24::Setinscarrier4(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "INSCARRIER4", Value);
}

TvkST_24 TvkZAU_24::preauthcd4() const { return ValueItem(GetNode(), "PREAUTHCD4"); }

bool TvkZAU_24::Setpreauthcd4(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "PREAUTHCD4", Value);
}

TvkST_24 TvkZAU_24::inscarrier5() const { return ValueItem(GetNode(), "INSCARRIER5"); }

bool TvkZAU_24::Setinscarrier5(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "INSCARRIER5", Value);
}

TvkST_24 TvkZAU_24::preauthcd5() const { return ValueItem(GetNode(), "PREAUTHCD5"); }

bool TvkZAU_24::Setpreauthcd5(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "PREAUTHCD5", Value);
}

TvkST_24 TvkZAU_24::inscarrier6() const { return ValueItem(GetNode(), "INSCARRIER6"); }

bool TvkZAU_24::Setinscarrier6(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "INSCARRIER6", Value);
}

// The last field. A further pair needs its names in the registration list, accessors here and in
// the class, and a higher kElementCount.
TvkST_24 TvkZAU_24::preauthcd6() const { return ValueItem(GetNode(), "PREAUTHCD6"); }

bool TvkZAU_24::Setpreauthcd6(TVKOwned<TvkST_24>&& Value) const {
  return Store(GetNode(), "PREAUTHCD6", Value);
}

} // namespace vk
